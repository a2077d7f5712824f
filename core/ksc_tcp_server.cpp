/*
 * Accepts TCP connections in a blocking loop and hands them to a user procedure, either on the
 * accepting thread or on a thread per connection. run() reads the first message itself and checks
 * it for the stop text, while run_v2() passes on the bare socket and leaves the receiving to the
 * procedure. Stopping takes two parts: send_stop_message() raises the quit flag and wakes the
 * blocked accept, then stop() joins the client threads and deletes the socket core. Client records
 * are taken out of the shared lists under the lock, then joined and freed outside it.
 */
#include "ksc_tcp_server.h"

#include "ksc_global_id.h"
#include "ksc_log.h"
#include "ksc_thread.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace ksc {

namespace {

LogMgr* logmgr() {
    return LogMgr::get();
}

const char* const kDefaultStopMessage = "STOP_KSC_TCP_SERVER";
// Characters without the terminator: the buffer holds 128 bytes, and a longer stop text is cut to
// 127.
constexpr size_t kStopMessageMax = 127;

bool peer_is_loopback(const Socket* s) {
    struct sockaddr_in peer;
    memset(&peer, 0, sizeof(peer));
    socklen_t len = sizeof(peer);
    if (getpeername(s->sock, reinterpret_cast<struct sockaddr*>(&peer), &len) != 0) return false;
    if (peer.sin_family != AF_INET) return false;
    return (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

// Releases the lock on each way out of a block, including the early return in send_stop_message().
class LockScope {
public:
    explicit LockScope(ThreadLock& lock) : _lock(lock) { _lock.acquire(); }
    ~LockScope() { _lock.release(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    ThreadLock& _lock;
};

} // namespace

struct TcpServer::TcpServerData {
    // One served connection. The procedure sees `params`; `socket` is the server's own pointer to
    // the connection, so it stays valid whatever the procedure does with its copy, and is freed
    // only after the thread has been joined.
    struct Client {
        TcpServerData* owner = nullptr;
        TcpServerClientThreadParams params;
        Socket* socket = nullptr;
        bool finished = false; // the procedure returned and the descriptor is closed
    };

    int id = 0;
    SocketCore* socket_core = nullptr;
    Socket* listen_socket = nullptr;
    unsigned short listen_port = 0;
    // Both flags are atomic because the accept loop reads or writes them while other threads call
    // is_running() or send_stop_message().
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
    char stop_message[kStopMessageMax + 1] = {};
    unsigned int stop_message_len = 0;
    TcpServerClientProc client_proc = nullptr;
    TcpServerClientProcV2 client_proc_v2 = nullptr;
    void* user_data = nullptr;
    // In run() this chooses between a thread and an inline call; in run_v2() false means that
    // accepted connections are closed unserved.
    bool threaded = false;
    std::string bind_address = "127.0.0.1";

    // Guards the slots, the run clients, the inline client, the listening socket pointer and every
    // client descriptor: a descriptor is shut down by other threads and closed by its own thread
    // only under this lock, so a closed descriptor number is never shut down after reuse.
    ThreadLock lock;
    // Used by run_v2(). Null marks a free slot, and a finished client keeps its slot until
    // reap_finished() or cleanup_client_threads() takes it out.
    Client* slots[MAX_CLIENT_THREADS] = {};
    std::vector<Client*> run_clients; // threads of the first run form
    Socket* inline_client = nullptr;  // connection served on the accepting thread

    bool ensure_core();
    Socket* open_listen_socket(unsigned short port);
    void close_listen_socket();
    bool start_client(Client* c, bool v2);
    void reap_finished();
    void join_and_free(Client* c);
    static void* client_thread(void* arg);
    static void* client_thread_v2(void* arg);
    void finish_client(Client* c);
};

// Creates the core on first use or after stop(). The bind address is passed on at each call, so a
// change made after init() still reaches the next listening socket.
bool TcpServer::TcpServerData::ensure_core() {
    if (!socket_core) {
        socket_core = new SocketCore();
        if (!socket_core->start()) {
            logmgr()->tracef_error("KSC::TcpServer::run() - unable to start the socket core.");
            delete socket_core;
            socket_core = nullptr;
            return false;
        }
    }
    socket_core->set_bind_address(bind_address.c_str());
    return true;
}

// Clears quit so that a stop request from an earlier run does not end the new loop at once. On
// failure running stays false and null is returned.
Socket* TcpServer::TcpServerData::open_listen_socket(unsigned short port) {
    running = false;
    if (!ensure_core()) return nullptr;
    Socket* ls = socket_core->create_tcp_server_socket(port);
    if (!ls) {
        logmgr()->tracef_error("KSC::TcpServer::run() - unable to create a TCP socket.");
        return nullptr;
    }
    {
        LockScope guard(lock);
        listen_socket = ls;
        listen_port = port;
    }
    running = true;
    quit = false;
    return ls;
}

// The pointer is cleared under the lock before the socket is killed, so send_stop_message() finds
// either a live listener or none. A second call finds null and does nothing.
void TcpServer::TcpServerData::close_listen_socket() {
    Socket* ls;
    {
        LockScope guard(lock);
        ls = listen_socket;
        listen_socket = nullptr;
    }
    if (ls) socket_core->kill_socket(ls);
}

// Last step of a client thread. It closes the descriptor but leaves the Socket object to
// join_and_free(); finished is set within the same locked section, so a reaper cannot see it
// before the close.
void TcpServer::TcpServerData::finish_client(Client* c) {
    LockScope guard(lock);
    socket_core->shutdown_socket(c->socket);
    socket_core->close_socket(c->socket);
    c->finished = true;
}

void* TcpServer::TcpServerData::client_thread(void* arg) {
    Client* c = static_cast<Client*>(arg);
    TcpServerClientThreadParams& p = c->params;
    if (p.client_proc) p.client_proc(p.socket_core, c->socket, p.message, p.message_size, p.user_data);
    free(p.message);
    // join_and_free() frees this field again; null turns that into a no-op.
    p.message = nullptr;
    c->owner->finish_client(c);
    return nullptr;
}

// No message has been read at this point. The procedure gets the parameter block itself, while the
// cleanup relies on c->socket, which the procedure cannot reach through that block.
void* TcpServer::TcpServerData::client_thread_v2(void* arg) {
    Client* c = static_cast<Client*>(arg);
    TcpServerClientThreadParams& p = c->params;
    if (p.client_proc_v2) p.client_proc_v2(p.socket_core, c->socket, &p, p.user_data);
    c->owner->finish_client(c);
    return nullptr;
}

// Called with the lock held, so no cleanup or stop request can see a slot whose thread is not
// there yet.
bool TcpServer::TcpServerData::start_client(Client* c, bool v2) {
    pthread_t th;
    // On failure nothing has been taken over: the caller still owns the record, the socket and any
    // message buffer.
    if (pthread_create(&th, nullptr, v2 ? &client_thread_v2 : &client_thread, c) != 0) return false;
    c->params.thread = th;
    return true;
}

// Must be called without the lock: the thread needs it in finish_client(), so joining while
// holding it would deadlock. The record must already be out of the shared lists, so that nobody
// joins it twice, and the caller must not be the client thread itself.
void TcpServer::TcpServerData::join_and_free(Client* c) {
    pthread_join(c->params.thread, nullptr);
    socket_core->kill_socket(c->socket);
    c->params.client_socket = nullptr;
    free(c->params.message);
    delete c;
}

// Joins the client threads whose procedure has returned and frees their slots.
void TcpServer::TcpServerData::reap_finished() {
    std::vector<Client*> done;
    {
        LockScope guard(lock);
        for (Client*& slot : slots) {
            if (slot && slot->finished) {
                done.push_back(slot);
                slot = nullptr;
            }
        }
        // The index moves on only when nothing was erased, because erasing shifts the rest down:
        // with entry 1 of 3 finished, the old entry 2 becomes entry 1 and is tested next.
        for (size_t i = 0; i < run_clients.size();) {
            if (run_clients[i]->finished) {
                done.push_back(run_clients[i]);
                run_clients.erase(run_clients.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    // These threads have already marked themselves finished, so the joins wait only for their last
    // few instructions.
    for (Client* c : done) join_and_free(c);
}

TcpServer::TcpServer() : _data(new TcpServerData) {
    _data->id = GenId();
    snprintf(_data->stop_message, sizeof(_data->stop_message), "%s", kDefaultStopMessage);
    _data->stop_message_len = unsigned(strlen(_data->stop_message));
}

TcpServer::~TcpServer() {
    // Client threads still running would use the layer after it is gone: end them first.
    if (_data->socket_core) cleanup_client_threads();
    delete _data->socket_core;
    delete _data;
}

int TcpServer::getid() const {
    return _data->id;
}

// Optional before run(), which creates the core itself. An existing core is left as it is.
bool TcpServer::init() {
    if (_data->socket_core) return true;
    return _data->ensure_core();
}

bool TcpServer::is_running() const {
    return _data->running;
}

// user_data is shared with set_client_proc_v2(), so the later of the two calls decides the value
// for both procedures. Threaded clients get a copy when they are accepted and do not see later
// changes.
void TcpServer::set_client_proc(TcpServerClientProc proc, void* user_data) {
    _data->client_proc = proc;
    _data->user_data = user_data;
}

void TcpServer::set_client_proc_v2(TcpServerClientProcV2 proc, void* user_data) {
    _data->client_proc_v2 = proc;
    _data->user_data = user_data;
}

void TcpServer::threaded_client_callback(bool on) {
    _data->threaded = on;
}

// Null keeps the current text. The length is measured after truncation, since run() compares
// exactly that many bytes.
void TcpServer::set_stop_message(const char* text) {
    if (!text) return;
    memset(_data->stop_message, 0, sizeof(_data->stop_message));
    snprintf(_data->stop_message, sizeof(_data->stop_message), "%s", text);
    _data->stop_message_len = unsigned(strlen(_data->stop_message));
    logmgr()->tracef_debug("KSC::TcpServer::set_stop_message() - new stop message: %s - length=%d.",
                           _data->stop_message, int(_data->stop_message_len));
}

const char* TcpServer::get_stop_message() const {
    return _data->stop_message;
}

// Takes dotted IPv4 only: "localhost" or an IPv6 address is refused and the old value stays. The
// text is stored in its normalised form and is applied the next time a run opens its listening
// socket.
bool TcpServer::set_bind_address(const char* address) {
    if (!address) return false;
    struct in_addr parsed;
    if (inet_pton(AF_INET, address, &parsed) != 1) return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &parsed, text, sizeof(text));
    _data->bind_address = text;
    return true;
}

const char* TcpServer::get_bind_address() const {
    return _data->bind_address.c_str();
}

// Returns 1 when a stop text ended the loop, and 0 when the listener could not be opened or the
// quit flag ended it.
int TcpServer::run(unsigned short port) {
    TcpServerData* d = _data;
    Socket* ls = d->open_listen_socket(port);
    if (!ls) return 0;
    SocketCore* core = d->socket_core;

    while (!d->quit) {
        // Finished threads are collected only when the loop comes round, so they may stay unjoined
        // while accept blocks.
        d->reap_finished();
        Socket* client = core->accept_connection(ls);
        if (!client) continue;
        // This may be the wake-up connection from send_stop_message(), which must not be served.
        if (d->quit) {
            core->kill_socket(client);
            break;
        }
        {
            // Published before the first receive, so that a stop request can shut this socket down
            // and unblock the accepting thread.
            LockScope guard(d->lock);
            d->inline_client = client;
        }
        unsigned char* buf = nullptr;
        int got = 0;
        int n = core->receive_socket_get_data_len(client);
        if (n >= 1) {
            // The extra zeroed byte ends the data as a string. For 5 received bytes the buffer has
            // 6, and the procedure is told a size of 6.
            buf = static_cast<unsigned char*>(calloc(size_t(n) + 1, 1));
            if (buf) got = core->receive_socket(client, buf, n);
        }
        // Covers no data, a failed allocation and a failed receive alike.
        if (got < 1) {
            // Nothing to serve: the connection is closed at once.
            {
                LockScope guard(d->lock);
                d->inline_client = nullptr;
            }
            free(buf);
            core->kill_socket(client);
            continue;
        }

        // Only what was received is compared, and only a local peer may stop the server.
        bool stop_text = unsigned(got) >= d->stop_message_len &&
                         memcmp(buf, d->stop_message, d->stop_message_len) == 0 && peer_is_loopback(client);
        // A matching start is enough: with the default text of 19 characters, 18 bytes never
        // match, while 25 bytes that begin with it do.
        if (stop_text) {
            logmgr()->tracef_debug("KSC::TcpServer::run() - received stop message. Exit from tcp svr loop.");
            d->quit = true;
            {
                LockScope guard(d->lock);
                d->inline_client = nullptr;
            }
            core->kill_socket(client);
            // This path returns directly, so it repeats the closing steps found after the loop.
            // Client threads keep running until cleanup_client_threads() joins them.
            d->close_listen_socket();
            free(buf);
            d->running = false;
            return 1;
        }

        if (d->threaded) {
            // From here the record carries both the socket and the buffer; a started thread frees
            // the buffer, and join_and_free() the rest.
            TcpServerData::Client* c = new TcpServerData::Client();
            c->owner = d;
            c->socket = client;
            c->params.socket_core = core;
            c->params.listen_socket = ls;
            c->params.port = port;
            c->params.client_socket = client;
            c->params.client_proc = d->client_proc;
            c->params.user_data = d->user_data;
            c->params.message_size = got + 1;
            c->params.message = buf;
            bool started;
            {
                // The socket moves from inline_client to run_clients in one locked section, so a
                // stop request cannot miss it in between.
                LockScope guard(d->lock);
                d->inline_client = nullptr;
                started = d->start_client(c, false);
                if (started) d->run_clients.push_back(c);
            }
            if (!started) {
                core->kill_socket(client);
                free(buf);
                delete c;
            }
        } else {
            // No further connection is accepted until the procedure returns.
            if (d->client_proc) d->client_proc(core, client, buf, got + 1, d->user_data);
            free(buf);
            {
                // Cleared before the socket is killed, otherwise a stop request could shut down a
                // freed socket.
                LockScope guard(d->lock);
                d->inline_client = nullptr;
            }
            core->kill_socket(client);
        }
    }

    d->close_listen_socket();
    d->running = false;
    return 0;
}

// Ends only through the quit flag and returns 0 in each case; the stop text is not looked for
// here.
int TcpServer::run_v2(unsigned short port) {
    TcpServerData* d = _data;
    Socket* ls = d->open_listen_socket(port);
    if (!ls) return 0;
    SocketCore* core = d->socket_core;

    while (!d->quit) {
        Socket* client = core->accept_connection(ls);
        if (d->quit) {
            if (client) core->kill_socket(client);
            break;
        }
        if (!client) continue;
        if (!d->threaded) {
            // Not served: closed at once.
            core->kill_socket(client);
            continue;
        }
        // Done after the accept, so slots whose clients finished while it was blocking are
        // available to this connection.
        d->reap_finished();

        TcpServerData::Client* c = new TcpServerData::Client();
        c->owner = d;
        c->socket = client;
        c->params.server = this;
        c->params.socket_core = core;
        c->params.listen_socket = ls;
        c->params.port = port;
        c->params.client_socket = client;
        c->params.client_proc_v2 = d->client_proc_v2;
        c->params.user_data = d->user_data;
        // Two separate outcomes: full stays true only if no slot was free. If a slot was free but
        // the thread did not start, both are false and the connection is closed without the limit
        // message.
        bool placed = false, full = true;
        {
            LockScope guard(d->lock);
            for (TcpServerData::Client*& slot : d->slots) {
                if (slot) continue;
                full = false;
                if (d->start_client(c, true)) {
                    slot = c;
                    placed = true;
                }
                // Only the first free slot is tried; a failed thread start is not repeated with
                // another.
                break;
            }
        }
        if (full) {
            logmgr()->tracef_error(
                "KSC::TcpServer::run() - unable to handle new TCP connection: max client threads (%d) reached.",
                MAX_CLIENT_THREADS);
        }
        if (!placed) {
            core->kill_socket(client);
            delete c;
        }
    }

    d->close_listen_socket();
    d->running = false;
    return 0;
}

// Called from another thread while a run is blocked. True means that the request was made, not
// that the loop has ended; false is returned at once if nothing is listening.
bool TcpServer::send_stop_message() {
    TcpServerData* d = _data;
    unsigned short port;
    std::string address;
    {
        // Port and address are copied so that the connection below can be made without the lock,
        // which the loop needs to finish.
        LockScope guard(d->lock);
        if (!d->socket_core || !d->listen_socket) return false;
        port = d->listen_port;
        address = d->bind_address;
        // Procedures blocked in a receive return; their threads still close their own sockets.
        for (TcpServerData::Client* c : d->slots) {
            if (c) d->socket_core->shutdown_socket(c->socket);
        }
        for (TcpServerData::Client* c : d->run_clients) d->socket_core->shutdown_socket(c->socket);
        if (d->inline_client) d->socket_core->shutdown_socket(d->inline_client);
    }

    // A layer of its own: the server's may be released by its owner as soon as the loop ends.
    SocketCore waker;
    waker.start();
    Socket* s = waker.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    if (!s) return false;
    // Set before connecting: the accept returns because of this connection, and the loop must then
    // already see the flag.
    d->quit = true;
    const char* host = (address == "0.0.0.0" || address == "127.0.0.1") ? "localhost" : address.c_str();
    waker.connect_socket(s, host, port);
    waker.kill_socket(s);
    return true;
}

// Blocks until each client procedure has returned. A connection served on the accepting thread is
// not touched.
bool TcpServer::cleanup_client_threads() {
    TcpServerData* d = _data;
    std::vector<TcpServerData::Client*> all;
    {
        LockScope guard(d->lock);
        if (!d->socket_core) return false;
        for (TcpServerData::Client*& slot : d->slots) {
            if (!slot) continue;
            all.push_back(slot);
            slot = nullptr;
        }
        all.insert(all.end(), d->run_clients.begin(), d->run_clients.end());
        d->run_clients.clear();
        // Wakes procedures blocked in a receive; without it the joins below could wait for as long
        // as a peer stays silent.
        for (TcpServerData::Client* c : all) d->socket_core->shutdown_socket(c->socket);
    }
    for (TcpServerData::Client* c : all) d->join_and_free(c);
    return true;
}

// The run loop must have returned first, since it keeps its own pointer to the core. Threads are
// joined before the core goes because they use it to close their sockets; a later init() or run()
// creates a new one.
bool TcpServer::stop() {
    cleanup_client_threads();
    if (_data->socket_core) {
        _data->socket_core->stop();
        delete _data->socket_core;
        _data->socket_core = nullptr;
    }
    return true;
}

} // namespace ksc
