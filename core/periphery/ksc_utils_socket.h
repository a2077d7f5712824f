// Thin IPv4 socket layer over the BSD socket calls. Every success is logged at debug level and
// every failure as an error naming the operation.
#pragma once

namespace ksc {

// Values outside the named ones are kept in the record and opened as a stream / TCP socket.
enum SOCKET_TYPE : int {
    SOCKET_TYPE_STREAM = 1,
    SOCKET_TYPE_RAW = 2,
    SOCKET_TYPE_DATAGRAM = 3,
};

enum SOCKET_PROTOCOL : int {
    SOCKET_PROTOCOL_TCP = 1,
    SOCKET_PROTOCOL_RAW = 2,
    SOCKET_PROTOCOL_UDP = 3,
};

enum SOCKET_OPTION : int {
    SOCKET_OPTION_REUSEADDR = 1,
    SOCKET_OPTION_TCPNODELAY = 2,
    SOCKET_OPTION_NONBLOCKING = 3,
    SOCKET_OPTION_BROADCAST = 4,
};

struct SockAddr {
    unsigned short port = 0; // host byte order
    char host[128] = {};     // host name or dotted IPv4 address, zero-terminated
};

// Plain record created by the layer and released only by SocketCore::kill_socket.
struct Socket {
    Socket();

    int sock = 0; // system descriptor, 0 when closed
    SOCKET_TYPE type = SOCKET_TYPE_STREAM;
    SOCKET_PROTOCOL protocol = SOCKET_PROTOCOL_TCP;
    SockAddr local; // port 0 and "localhost" at construction; bind_socket stores the bound port
};

// Holds no per-call state: one layer serves several threads at once, each on its own sockets.
// The order of the virtual operations is an interface: other libraries call them through the table.
class SocketCore {
public:
    SocketCore();
    virtual ~SocketCore(); // calls stop

    virtual bool start();
    virtual bool stop();
    virtual Socket* create_socket(SOCKET_TYPE type, SOCKET_PROTOCOL protocol);
    virtual bool close_socket(Socket* s);
    virtual bool shutdown_socket(Socket* s);
    virtual bool kill_socket(Socket* s); // shutdown, close, then releases the record
    virtual bool bind_socket(Socket* s, SockAddr* addr);
    virtual bool listen_socket(Socket* s, int backlog);
    virtual Socket* create_tcp_server_socket(unsigned short port);
    virtual Socket* create_udp_server_socket(unsigned short port);
    virtual Socket* accept_connection(Socket* listening);
    virtual bool connect_socket(Socket* s, const char* host, unsigned short port);
    virtual bool connect_socket(Socket* s, SockAddr* addr);
    virtual bool close_connection(Socket* s); // closes the descriptor, keeps the record
    virtual int send_socket(Socket* s, unsigned char* data, int len);
    // Peeks at most 1023 waiting bytes without consuming them; blocks until data arrive.
    virtual int receive_socket_get_data_len(Socket* s);
    virtual int receive_socket(Socket* s, unsigned char* buf, int size);
    virtual int send_udp(Socket* s, const char* host, unsigned short port, unsigned char* data, int len);
    virtual int receive_udp(Socket* s, SockAddr* from, unsigned char* buf, int size);
    virtual void set_socket_option(Socket* s, SOCKET_OPTION option);

    bool is_started() const;

    // Local address that bind_socket (and so both server-socket helpers) binds to: "127.0.0.1"
    // by default, so servers are reachable from this machine only; "0.0.0.0" means every address.
    // A null or unparsable address is refused and the current one kept.
    bool set_bind_address(const char* address);
    const char* get_bind_address() const;

private:
    SocketCore(const SocketCore&) = delete;
    SocketCore& operator=(const SocketCore&) = delete;

    struct SocketCoreData;
    SocketCoreData* _data;
};

} // namespace ksc
