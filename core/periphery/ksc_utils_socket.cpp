/*
 * Wraps the BSD socket calls for IPv4 in heap records that carry a descriptor, its kind and the
 * local port. A record starts in create_socket or accept_connection, goes through bind and listen
 * or through connect, carries data with the send and receive calls, and ends in kill_socket, which
 * frees it. The server helpers chain these steps and undo them when one fails. The layer itself
 * shares just a started flag and the bind address among its sockets. Failures come back as false,
 * null or a negative count, with details going to the log.
 */
#include "periphery/ksc_utils_socket.h"

#include "base/ksc_log.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ksc {

namespace {

LogMgr* logmgr() {
    return LogMgr::get();
}

// First IPv4 address of a host name or dotted address; false when it does not resolve.
bool resolve_ipv4(const char* host, int socktype, struct sockaddr_in* out) {
    // The AF_INET hint makes the first result a sockaddr_in, so copying sizeof(*out) bytes fits
    // it. No service name is passed, so the port in the result means nothing: callers must set
    // sin_port afterwards.
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = socktype;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    // Copied out before the list is freed, since ai_addr points into that list.
    memcpy(out, found->ai_addr, sizeof(*out));
    freeaddrinfo(found);
    return true;
}

} // namespace

Socket::Socket() {
    snprintf(local.host, sizeof(local.host), "%s", "localhost");
}

struct SocketCore::SocketCoreData {
    // Read by every thread that uses the layer, written by start and stop.
    std::atomic<bool> started{false};
    // bind_address is what bind uses and bind_address_text is what callers read; set_bind_address
    // changes both together. Unlike the flag they are not atomic, so set the address before other
    // threads bind or read it.
    struct in_addr bind_address;
    char bind_address_text[INET_ADDRSTRLEN] = "127.0.0.1";

    // INADDR_LOOPBACK is 0x7f000001 in host order; htonl puts it in the network order s_addr
    // needs, matching the default text 127.0.0.1.
    SocketCoreData() { bind_address.s_addr = htonl(INADDR_LOOPBACK); }
};

SocketCore::SocketCore() : _data(new SocketCoreData) {}

// stop reads _data, so it must run before the delete. Called from a destructor, it is this class's
// stop that runs, not an override in a derived class. Socket records are not tracked here, so
// their holders must release them.
SocketCore::~SocketCore() {
    stop();
    delete _data;
}

bool SocketCore::start() {
    _data->started = true;
    return true;
}

// Only clears the flag; open sockets stay as they are. A second call in a row returns false.
bool SocketCore::stop() {
    if (!_data->started) return false;
    _data->started = false;
    return true;
}

bool SocketCore::is_started() const {
    return _data->started;
}

bool SocketCore::set_bind_address(const char* address) {
    if (!address) return false;
    // Parsed into a local first, so a refused address leaves the current one untouched. inet_pton
    // takes dotted decimal only, not host names.
    struct in_addr parsed;
    if (inet_pton(AF_INET, address, &parsed) != 1) return false;
    _data->bind_address = parsed;
    inet_ntop(AF_INET, &parsed, _data->bind_address_text, sizeof(_data->bind_address_text));
    return true;
}

// Points into the layer's own data: the text changes with the next successful set_bind_address and
// is gone once the layer is destroyed.
const char* SocketCore::get_bind_address() const {
    return _data->bind_address_text;
}

Socket* SocketCore::create_socket(SOCKET_TYPE type, SOCKET_PROTOCOL protocol) {
    // Type and protocol are mapped independently, so the caller must pass a matching pair:
    // DATAGRAM with UDP gives SOCK_DGRAM and IPPROTO_UDP, while DATAGRAM with TCP is refused by
    // the system and ends in null.
    int kind = SOCK_STREAM;
    if (type == SOCKET_TYPE_RAW)
        kind = SOCK_RAW;
    else if (type == SOCKET_TYPE_DATAGRAM)
        kind = SOCK_DGRAM;
    int proto = IPPROTO_TCP;
    if (protocol == SOCKET_PROTOCOL_RAW)
        proto = IPPROTO_RAW;
    else if (protocol == SOCKET_PROTOCOL_UDP)
        proto = IPPROTO_UDP;

    // Close-on-exec: descriptors must not leak into programs the process starts.
    int fd = socket(AF_INET, kind | SOCK_CLOEXEC, proto);
    if (fd < 0) {
        logmgr()->tracef_error("KSC::SocketCore::create_socket() - socket creation failed.");
        return nullptr;
    }
    Socket* s = new Socket();
    s->sock = fd;
    s->type = type;
    s->protocol = protocol;
    logmgr()->tracef_debug("KSC::SocketCore::create_socket() - socket %d: creation ok.", fd);
    return s;
}

bool SocketCore::close_socket(Socket* s) {
    if (!s) return false;
    if (s->sock > 0) close(s->sock);
    // Zero marks the record as closed, so a second call does not close a number the system may
    // have given to another descriptor since.
    s->sock = 0;
    return true;
}

// Ends traffic both ways but leaves the descriptor open and in the record; close_socket must still
// follow.
bool SocketCore::shutdown_socket(Socket* s) {
    if (!s || s->sock <= 0) return false;
    shutdown(s->sock, SHUT_RDWR);
    return true;
}

bool SocketCore::kill_socket(Socket* s) {
    if (!s) return false;
    // Shutdown comes first because close_socket zeroes the descriptor, after which there would be
    // nothing to shut down. Both results are ignored, so a record closed earlier is still freed.
    // The pointer is invalid after this call.
    shutdown_socket(s);
    close_socket(s);
    delete s;
    return true;
}

// Takes only the port from addr; its host is not used, as the local address comes from
// set_bind_address.
bool SocketCore::bind_socket(Socket* s, SockAddr* addr) {
    if (!s || !addr) return false;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(addr->port);
    sa.sin_addr = _data->bind_address;
    if (bind(s->sock, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) != 0) {
        logmgr()->tracef_error("KSC::SocketCore::bind_socket() - bind socket %d to port %d failed.", s->sock,
                               int(addr->port));
        return false;
    }
    s->local.port = addr->port;
    logmgr()->tracef_debug("KSC::SocketCore::bind_socket() - bind socket %d to port %d ok.", s->sock,
                           int(addr->port));
    return true;
}

bool SocketCore::listen_socket(Socket* s, int backlog) {
    if (!s) return false;
    if (listen(s->sock, backlog) != 0) {
        logmgr()->tracef_error("KSC::SocketCore::listen_socket() - listen on port %d failed.",
                               int(s->local.port));
        return false;
    }
    logmgr()->tracef_debug("KSC::SocketCore::listen_socket() - listen on port %d ok.", int(s->local.port));
    return true;
}

Socket* SocketCore::create_tcp_server_socket(unsigned short port) {
    Socket* s = create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
    if (s) {
        // Must precede the bind to have effect: it lets a restarted server take a port that still
        // has old connections in TIME_WAIT.
        set_socket_option(s, SOCKET_OPTION_REUSEADDR);
        SockAddr addr;
        addr.port = port;
        // Listening is tried only after a successful bind. Up to about 10 connections may wait to
        // be accepted.
        if (bind_socket(s, &addr) && listen_socket(s, 10)) {
            logmgr()->tracef_debug("KSC::SocketCore::create_tcp_server_socket() - listening on port %d ok.",
                                   int(port));
            return s;
        }
        // Releases descriptor and record together, so a failed attempt leaks neither.
        kill_socket(s);
    }
    logmgr()->tracef_error(
        "KSC::SocketCore::create_tcp_server_socket() - create server socket on port [%d] failed.", int(port));
    return nullptr;
}

// Datagram sockets need no listen: once bound, the socket can go straight to receive_udp.
Socket* SocketCore::create_udp_server_socket(unsigned short port) {
    Socket* s = create_socket(SOCKET_TYPE_DATAGRAM, SOCKET_PROTOCOL_UDP);
    if (s) {
        SockAddr addr;
        addr.port = port;
        if (bind_socket(s, &addr)) {
            logmgr()->tracef_debug(
                "KSC::SocketCore::create_udp_server_socket() - bind server socket [%d] to port [%d] ok.",
                s->sock, int(port));
            return s;
        }
        kill_socket(s);
    }
    logmgr()->tracef_error(
        "KSC::SocketCore::create_udp_server_socket() - create server socket on port [%d] failed.", int(port));
    return nullptr;
}

Socket* SocketCore::accept_connection(Socket* listening) {
    if (!listening) return nullptr;
    // Waits for a client unless the listening socket is non-blocking. The close-on-exec flag is
    // asked for again because an accepted descriptor does not inherit it. The peer's address is
    // not requested.
    int fd = accept4(listening->sock, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        logmgr()->tracef_error("KSC::SocketCore::accept_connection() - accept client on port [%d] failed.",
                               int(listening->local.port));
        return nullptr;
    }
    // The new record is separate from the listening one and needs its own kill_socket. Its local
    // port stays 0; the log line takes the port from the listening record.
    Socket* s = new Socket();
    s->sock = fd;
    s->type = listening->type;
    s->protocol = listening->protocol;
    logmgr()->tracef_debug("KSC::SocketCore::accept_connection() - accept client socket %d on port %d ok.",
                           fd, int(listening->local.port));
    return s;
}

// Resolves the host on each call, which may wait on a name server. Set SOCKET_OPTION_NONBLOCKING
// only afterwards: on a non-blocking socket a connect still in progress returns -1 and is reported
// as a failure.
bool SocketCore::connect_socket(Socket* s, const char* host, unsigned short port) {
    if (!s || !host) return false;
    struct sockaddr_in sa;
    bool ok = resolve_ipv4(host, SOCK_STREAM, &sa);
    if (ok) {
        sa.sin_port = htons(port);
        ok = connect(s->sock, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) == 0;
    }
    if (!ok) {
        logmgr()->tracef_error(
            "KSC::SocketCore::connect_socket() - socket connection to server %s on port %d failed.", host,
            int(port));
        return false;
    }
    logmgr()->tracef_debug(
        "KSC::SocketCore::connect_socket() - socket connection to server %s on port %d ok.", host, int(port));
    return true;
}

bool SocketCore::connect_socket(Socket* s, SockAddr* addr) {
    if (!s || !addr) return false;
    return connect_socket(s, addr->host, addr->port);
}

bool SocketCore::close_connection(Socket* s) {
    if (!s) return false;
    logmgr()->tracef_debug("KSC::SocketCore::close_connection() - socket %d closed ok.", s->sock);
    if (s->sock > 0) close(s->sock);
    s->sock = 0;
    return true;
}

// Returns the count the system accepted, which may be less than len, so callers must send the rest
// themselves. 0 means refused arguments, -1 an error.
int SocketCore::send_socket(Socket* s, unsigned char* data, int len) {
    if (!s || !data || len <= 0) return 0;
    // No SIGPIPE: a peer that went away is an error result, not the end of the process.
    return int(send(s->sock, data, size_t(len), MSG_NOSIGNAL));
}

int SocketCore::receive_socket_get_data_len(Socket* s) {
    if (!s) return 0;
    unsigned char scratch[1024];
    // With 5000 bytes waiting on a stream the result is 1023, so treat it as a lower bound. 0
    // means the peer closed, -1 an error.
    return int(recv(s->sock, scratch, 1023, MSG_PEEK));
}

int SocketCore::receive_socket(Socket* s, unsigned char* buf, int size) {
    if (!s || !buf || size <= 0) return 0;
    // A result of 0 is either refused arguments or, on a stream, a peer that has finished sending;
    // -1 is an error.
    int n = int(recv(s->sock, buf, size_t(size), 0));
    if (n > 0) {
        // The precision n bounds the printed text, because received bytes carry no terminator.
        logmgr()->tracef_debug(
            "KSC::SocketCore::receive_socket() - received %d bytes on socket %d - buffer: %.*s", n, s->sock,
            n, reinterpret_cast<const char*>(buf));
    }
    return n;
}

int SocketCore::send_udp(Socket* s, const char* host, unsigned short port, unsigned char* data, int len) {
    if (!s || !host || !data || len <= 0) return 0;
    struct sockaddr_in sa;
    // -1 tells an unresolved host from the 0 of refused arguments.
    if (!resolve_ipv4(host, SOCK_DGRAM, &sa)) return -1;
    sa.sin_port = htons(port);
    int n = int(sendto(s->sock, data, size_t(len), MSG_NOSIGNAL, reinterpret_cast<struct sockaddr*>(&sa),
                       sizeof(sa)));
    logmgr()->tracef_debug("KSC::SocketCore::send_udp() - sent %d bytes on socket %d.", n, s->sock);
    return n;
}

int SocketCore::receive_udp(Socket* s, SockAddr* from, unsigned char* buf, int size) {
    if (!s || !buf || size <= 0) return 0;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    socklen_t sa_len = sizeof(sa);
    // One call takes one datagram; whatever exceeds size is discarded, not kept for the next call.
    int n = int(recvfrom(s->sock, buf, size_t(size), 0, reinterpret_cast<struct sockaddr*>(&sa), &sa_len));
    if (from) {
        memset(from->host, 0, sizeof(from->host));
        inet_ntop(AF_INET, &sa.sin_addr, from->host, sizeof(from->host) - 1);
        from->port = ntohs(sa.sin_port);
        logmgr()->tracef_debug("KSC::SocketCore::receive_udp() - socket %d - received %d bytes from %s.",
                               s->sock, n, from->host);
    } else {
        logmgr()->tracef_debug("KSC::SocketCore::receive_udp() - socket %d - received %d bytes.", s->sock, n);
    }
    return n;
}

// Options can only be switched on here, and a failure reaches the log but not the caller.
void SocketCore::set_socket_option(Socket* s, SOCKET_OPTION option) {
    if (!s) return;
    int one = 1;
    switch (option) {
    case SOCKET_OPTION_REUSEADDR:
        if (setsockopt(s->sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
            logmgr()->tracef_debug(
                "KSC::SocketCore::set_socket_option() - socket %d - unable to set socket option "
                "SOCKET_OPTION_REUSEADDR.",
                s->sock);
        }
        break;
    // Turns off Nagle's algorithm, so small writes go out without waiting for earlier data to be
    // acknowledged.
    case SOCKET_OPTION_TCPNODELAY:
        if (setsockopt(s->sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0) {
            logmgr()->tracef_debug(
                "KSC::SocketCore::set_socket_option() - socket %d - unable to set socket option "
                "SOCKET_OPTION_TCPNODELAY.",
                s->sock);
        }
        break;
    case SOCKET_OPTION_NONBLOCKING:
        fcntl(s->sock, F_SETFL, O_NONBLOCK);
        break;
    // Without this option the system refuses a send_udp to a broadcast address.
    case SOCKET_OPTION_BROADCAST:
        if (setsockopt(s->sock, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0) {
            logmgr()->tracef_error(
                "KSC::SocketCore::set_socket_option() - socket %d - unable to set socket option "
                "SOCKET_OPTION_BROADCAST.",
                s->sock);
        }
        break;
    default:
        logmgr()->tracef_error("KSC::SocketCore::set_socket_option() - socket %d - unknown option (%d).",
                               s->sock, int(option));
        break;
    }
}

} // namespace ksc
