// Threaded TCP server: accepts connections on one port and hands each to a client procedure,
// on the accepting thread or on a thread of its own.
#pragma once

#include "periphery/ksc_utils_socket.h"

#include <pthread.h>

namespace ksc {

class TcpServer;

// First form: called with the first message of the connection (at most 1023 bytes, zero-terminated).
typedef void (*TcpServerClientProc)(SocketCore* core, Socket* client, unsigned char* message,
                                    int message_size, void* user_data);
// Second form: `params` is the client's TcpServerClientThreadParams.
typedef void (*TcpServerClientProcV2)(SocketCore* core, Socket* client, void* params, void* user_data);
// Told of each connection run_v2 closes unserved because every client slot is taken.
typedef void (*TcpServerRefusedProc)(void* user_data);

// One record per client thread, handed to the procedure. The procedure may read every field and
// set `done`; the server closes `client_socket` itself once the procedure returns, so procedures
// must not close or release it.
struct TcpServerClientThreadParams {
    TcpServer* server = nullptr; // set by run_v2 only
    SocketCore* socket_core = nullptr;
    Socket* listen_socket = nullptr;
    unsigned short port = 0;
    bool done = false; // for the procedure's own use; the server never reads it
    // The connection's place in the order the server accepted its connections, from 1 (run_v2
    // only): the procedure's thread may start later than that of a connection accepted after it.
    unsigned long long accepted = 0;
    pthread_t thread = pthread_t();
    Socket* client_socket = nullptr;
    TcpServerClientProc client_proc = nullptr;
    TcpServerClientProcV2 client_proc_v2 = nullptr;
    void* user_data = nullptr;
    int message_size = 0;
    unsigned char* message = nullptr; // owned; null for run_v2
};

class TcpServer {
public:
    static const int MAX_CLIENT_THREADS = 128;

    TcpServer();
    // Releases the socket layer; owners call send_stop_message and stop first.
    ~TcpServer();

    int getid() const;
    bool init();
    bool is_running() const;

    void set_client_proc(TcpServerClientProc proc, void* user_data);
    void set_client_proc_v2(TcpServerClientProcV2 proc, void* user_data);
    // With a procedure, the owner reports the connections refused for want of a slot (a flood would
    // make a line each); without one, each is logged. Set before the run.
    void set_refused_proc(TcpServerRefusedProc proc, void* user_data);
    void threaded_client_callback(bool on);
    void set_stop_message(const char* text); // at most 127 characters are kept
    const char* get_stop_message() const;

    // Local address the listening socket binds to: "127.0.0.1" unless set ("0.0.0.0" for every
    // address). Applies to the next run. False for a null or unparsable address.
    bool set_bind_address(const char* address);
    const char* get_bind_address() const;

    // Longest time in milliseconds a connection may stay silent (30000 unless set, 0 for no limit),
    // for connections accepted afterwards. A connection of run whose first message has not come by
    // then is closed unserved; on a served connection, a receive or send that waits that long gives
    // up (answers -1), so an idle client does not hold its slot for ever. These are the socket's
    // receive and send timeouts: a procedure may lift them on a connection it trusts.
    void set_idle_timeout(unsigned milliseconds);
    unsigned get_idle_timeout() const;

    // Makes the listening socket now, so the owner learns at once whether the port can be had; the
    // next run or run_v2 on that port serves on it. False when the socket cannot be made (the port
    // is taken, or no socket layer). A stop request made before the run ends it at once.
    bool listen(unsigned short port);
    // Both runs block until stopped. run returns 1 when a client sent the stop message, both
    // return 0 when ended by send_stop_message or when the listening socket cannot be made.
    // run waits for first messages beside the accept loop, so a silent client holds up nobody.
    int run(unsigned short port);
    // Serves at most MAX_CLIENT_THREADS clients at once; the slot of a finished client is reused.
    int run_v2(unsigned short port);

    // From any thread: sets the stop flag, wakes the accept loop and shuts down the connections
    // being served. False when no run is listening.
    bool send_stop_message();
    // After the run has returned, on the owner's thread: joins every client thread.
    bool cleanup_client_threads();
    bool stop();

private:
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    struct TcpServerData;
    TcpServerData* _data;
};

} // namespace ksc
