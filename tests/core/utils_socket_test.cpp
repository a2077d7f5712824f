/*
 * Drives ksc::SocketCore over real loopback sockets and checks its results twice: through raw
 * system calls on the descriptor in Socket::sock, and through the exact text of captured log
 * messages. The fixture gives each test its own started core. Tests take a port from
 * periph::free_port(), make sockets through the core and hand each one back with kill_socket,
 * which also releases the record. Connected tests create the listening socket first, then connect
 * the client, then accept.
 */
#include "periphery/ksc_utils_socket.h"

#include "periph_helpers.h"
#include "kstest_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class SocketCoreTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a core that didn't
    // start.
    void SetUp() override { ASSERT_TRUE(core.start()); }

    // A connected pair: `client` made by the layer, `peer` the accepted end as a raw descriptor.
    void connect_pair(ksc::Socket** listening, ksc::Socket** client, ksc::Socket** accepted) {
        // The ASSERT macros need a function returning void, so the three sockets go out through
        // pointers. The caller kills all of them.
        unsigned short port = periph::free_port();
        *listening = core.create_tcp_server_socket(port);
        ASSERT_NE(*listening, nullptr);
        *client = core.create_socket(ksc::SOCKET_TYPE_STREAM, ksc::SOCKET_PROTOCOL_TCP);
        ASSERT_NE(*client, nullptr);
        // One thread is enough: the kernel completes the handshake for a listening socket and
        // queues the connection, so connecting returns before accept_connection is called.
        ASSERT_TRUE(core.connect_socket(*client, "127.0.0.1", port));
        *accepted = core.accept_connection(*listening);
        ASSERT_NE(*accepted, nullptr);
    }

    // Declared before core, so the capture is constructed first and destroyed last, and covers the
    // core's whole lifetime.
    kstest::LogCapture logs;
    ksc::SocketCore core;
};

int socket_int_option(int fd, int level, int name) {
    // Stays -1 when getsockopt fails, which equals none of the option values expected in these
    // tests.
    int value = -1;
    socklen_t len = sizeof(value);
    getsockopt(fd, level, name, &value, &len);
    return value;
}

TEST_F(SocketCoreTest, CreateSocketMapsKindsAndKeepsTheGivenValues) {
    struct Case {
        int type, protocol;
        int sys_type, sys_protocol;
    };
    const Case cases[] = {
        {1, 1, SOCK_STREAM, IPPROTO_TCP},
        {3, 3, SOCK_DGRAM, IPPROTO_UDP},
        {7, 9, SOCK_STREAM, IPPROTO_TCP}, // unknown values open a TCP stream but are recorded as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The casts let values such as 7 and 9 through, to show that the record and the opened
        // socket can differ.
        ksc::Socket* s = core.create_socket(ksc::SOCKET_TYPE(c.type), ksc::SOCKET_PROTOCOL(c.protocol));
        ASSERT_NE(s, nullptr);
        // 0 marks a closed socket in this layer, so an open one has to be above it.
        EXPECT_GT(s->sock, 0);
        EXPECT_EQ(int(s->type), c.type);
        EXPECT_EQ(int(s->protocol), c.protocol);
        EXPECT_EQ(s->local.port, 0);
        EXPECT_STREQ(s->local.host, "localhost");
        // Asks the kernel what was really opened; the record would only repeat the requested type.
        EXPECT_EQ(socket_int_option(s->sock, SOL_SOCKET, SO_TYPE), c.sys_type);
        EXPECT_EQ(socket_int_option(s->sock, SOL_SOCKET, SO_PROTOCOL), c.sys_protocol);
        EXPECT_TRUE(logs.contains("KSC::SocketCore::create_socket() - socket " + std::to_string(s->sock) +
                                  ": creation ok."));
        // The record is gone after this, so s must not be used again.
        EXPECT_TRUE(core.kill_socket(s));
    }
}

TEST_F(SocketCoreTest, NullArgumentsGiveTheFailureValue) {
    unsigned char b[4] = {};
    ksc::SockAddr addr;
    EXPECT_FALSE(core.close_socket(nullptr));
    EXPECT_FALSE(core.shutdown_socket(nullptr));
    EXPECT_FALSE(core.kill_socket(nullptr));
    EXPECT_FALSE(core.bind_socket(nullptr, &addr));
    EXPECT_FALSE(core.listen_socket(nullptr, 1));
    EXPECT_EQ(core.accept_connection(nullptr), nullptr);
    EXPECT_FALSE(core.connect_socket(nullptr, "localhost", 1));
    EXPECT_FALSE(core.connect_socket(nullptr, &addr));
    EXPECT_FALSE(core.close_connection(nullptr));
    // Null arguments give a count of 0, unlike a send that fails on a real socket, which gives -1.
    EXPECT_EQ(core.send_socket(nullptr, b, 4), 0);
    EXPECT_EQ(core.receive_socket_get_data_len(nullptr), 0);
    EXPECT_EQ(core.receive_socket(nullptr, b, 4), 0);
    EXPECT_EQ(core.send_udp(nullptr, "localhost", 1, b, 4), 0);
    EXPECT_EQ(core.receive_udp(nullptr, nullptr, b, 4), 0);

    // A live socket is needed from here on, otherwise the check for a null socket would answer
    // before the other arguments matter.
    ksc::Socket* s = core.create_socket(ksc::SOCKET_TYPE_STREAM, ksc::SOCKET_PROTOCOL_TCP);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(core.bind_socket(s, nullptr));
    EXPECT_FALSE(core.connect_socket(s, static_cast<const char*>(nullptr), 1));
    EXPECT_EQ(core.send_socket(s, nullptr, 4), 0);
    EXPECT_EQ(core.send_socket(s, b, 0), 0);
    EXPECT_EQ(core.receive_socket(s, nullptr, 4), 0);
    EXPECT_EQ(core.receive_socket(s, b, 0), 0);
    EXPECT_EQ(core.send_udp(s, nullptr, 1, b, 4), 0);
    core.kill_socket(s);
}

TEST_F(SocketCoreTest, StartAndStopOnlyFlipTheFlag) {
    // A separate core, because SetUp has already started the fixture's one.
    ksc::SocketCore fresh;
    EXPECT_FALSE(fresh.is_started());
    // stop() reports whether the core was running, so it is false both before the first start and
    // on a second stop.
    EXPECT_FALSE(fresh.stop());
    EXPECT_TRUE(fresh.start());
    EXPECT_TRUE(fresh.is_started());
    EXPECT_TRUE(fresh.stop());
    EXPECT_FALSE(fresh.stop());
}

TEST_F(SocketCoreTest, KillOfAClosedSocketStillReleasesTheRecord) {
    ksc::Socket* s = core.create_socket(ksc::SOCKET_TYPE_STREAM, ksc::SOCKET_PROTOCOL_TCP);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(core.close_socket(s));
    // Closing resets the descriptor to 0 but keeps the record. Shutdown then fails, while another
    // close still succeeds.
    EXPECT_EQ(s->sock, 0);
    EXPECT_FALSE(core.shutdown_socket(s));
    EXPECT_TRUE(core.close_socket(s)); // twice is harmless
    EXPECT_TRUE(core.kill_socket(s));  // AddressSanitizer reports a leak if the record stays
}

TEST_F(SocketCoreTest, ServerSocketsBindLoopbackUnlessTold) {
    unsigned short port = periph::free_port();
    ksc::Socket* s = core.create_tcp_server_socket(port);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->local.port, port);
    struct sockaddr_in sa;
    socklen_t len = sizeof(sa);
    // Reads the address the kernel bound, independently of the port kept in the record.
    ASSERT_EQ(getsockname(s->sock, reinterpret_cast<struct sockaddr*>(&sa), &len), 0);
    // The address arrives in network byte order while INADDR_LOOPBACK is in host order, hence the
    // conversion.
    EXPECT_EQ(ntohl(sa.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(socket_int_option(s->sock, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_TRUE(logs.contains("KSC::SocketCore::create_tcp_server_socket() - listening on port " +
                              std::to_string(port) + " ok."));
    core.kill_socket(s);

    EXPECT_STREQ(core.get_bind_address(), "127.0.0.1");
    // A refused address leaves the current one in force, as the second read shows.
    EXPECT_FALSE(core.set_bind_address("not an address"));
    EXPECT_FALSE(core.set_bind_address(nullptr));
    EXPECT_STREQ(core.get_bind_address(), "127.0.0.1");
    ASSERT_TRUE(core.set_bind_address("0.0.0.0"));
    // The port number can be used again: the TCP socket is gone, and UDP ports are a separate
    // space. The new bind address applies to sockets created after it was set.
    s = core.create_udp_server_socket(port);
    ASSERT_NE(s, nullptr);
    // getsockname overwrites len with the size it stored, so it is set again before reuse.
    len = sizeof(sa);
    ASSERT_EQ(getsockname(s->sock, reinterpret_cast<struct sockaddr*>(&sa), &len), 0);
    EXPECT_EQ(ntohl(sa.sin_addr.s_addr), INADDR_ANY);
    EXPECT_EQ(socket_int_option(s->sock, SOL_SOCKET, SO_TYPE), SOCK_DGRAM);
    core.kill_socket(s);
}

TEST_F(SocketCoreTest, BindToAPortInUseFailsAndKeepsTheLocalPort) {
    unsigned short port = periph::free_port();
    // Stays open and listening through both attempts below; that is what makes them fail.
    ksc::Socket* first = core.create_tcp_server_socket(port);
    ASSERT_NE(first, nullptr);

    ksc::Socket* s = core.create_socket(ksc::SOCKET_TYPE_STREAM, ksc::SOCKET_PROTOCOL_TCP);
    ASSERT_NE(s, nullptr);
    ksc::SockAddr addr;
    addr.port = port;
    EXPECT_FALSE(core.bind_socket(s, &addr));
    // The port goes into the record only once the bind has succeeded.
    EXPECT_EQ(s->local.port, 0);
    EXPECT_TRUE(logs.contains("KSC::SocketCore::bind_socket() - bind socket " + std::to_string(s->sock) +
                              " to port " + std::to_string(port) + " failed."));
    core.kill_socket(s);

    // The failure gives null, so the caller has no socket to kill.
    EXPECT_EQ(core.create_tcp_server_socket(port), nullptr);
    EXPECT_TRUE(logs.contains("KSC::SocketCore::create_tcp_server_socket() - create server socket on port [" +
                              std::to_string(port) + "] failed."));
    core.kill_socket(first);
}

TEST_F(SocketCoreTest, StreamRoundTripPeekAndAcceptedPort) {
    ksc::Socket *listening = nullptr, *client = nullptr, *accepted = nullptr;
    connect_pair(&listening, &client, &accepted);
    // The accepted record takes its type from the listening socket, but its local port stays 0.
    EXPECT_EQ(accepted->local.port, 0);
    EXPECT_EQ(accepted->type, listening->type);

    // 5000 bytes waiting: the peek sees at most 1023 and consumes nothing.
    std::string big(5000, 'q');
    // Repeating the alphabet makes lost or repeated data visible. 1023 is 39*26 + 9, so dropping
    // one full peek's worth would shift the letters that follow by nine.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    ASSERT_TRUE(periph::send_all(client->sock, big));
    std::string got;
    // TCP keeps the order of bytes but not the boundaries of sends, so the data may take several
    // reads to arrive.
    while (got.size() < big.size()) {
        int peek = core.receive_socket_get_data_len(accepted);
        // 0 would mean the stream had ended, and going on would loop without progress.
        ASSERT_GT(peek, 0);
        if (got.empty()) {
            // The first peek may come before every byte has arrived; it never exceeds 1023.
            EXPECT_LE(peek, 1023);
        }
        unsigned char buf[8192];
        int n = core.receive_socket(accepted, buf, int(sizeof(buf)));
        ASSERT_GE(n, peek); // the peek consumed nothing
        got.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    EXPECT_EQ(got, big);

    // A full 1023-byte peek when enough is waiting.
    ASSERT_TRUE(periph::send_all(client->sock, big));
    // send_all returning doesn't mean the bytes have reached the other end, so this polls until
    // the peek is full.
    EXPECT_TRUE(kstest::wait_until([&] { return core.receive_socket_get_data_len(accepted) == 1023; }));
    // Repeated peeks must give the same count, because none of them takes data out.
    EXPECT_EQ(core.receive_socket_get_data_len(accepted), 1023);
    EXPECT_EQ(core.receive_socket_get_data_len(accepted), 1023);

    core.kill_socket(accepted);
    core.kill_socket(client);
    core.kill_socket(listening);
}

TEST_F(SocketCoreTest, ReceiveLogsOnlyTheBytesReceived) {
    ksc::Socket *listening = nullptr, *client = nullptr, *accepted = nullptr;
    connect_pair(&listening, &client, &accepted);
    unsigned char hello[] = {'h', 'e', 'y'};
    EXPECT_EQ(core.send_socket(client, hello, 3), 3);
    unsigned char buf[16];
    memset(buf, 'X', sizeof(buf)); // no terminator after what arrives
    ASSERT_EQ(core.receive_socket(accepted, buf, int(sizeof(buf))), 3);
    std::string expected = "KSC::SocketCore::receive_socket() - received 3 bytes on socket " +
                           std::to_string(accepted->sock) + " - buffer: hey";
    EXPECT_TRUE(logs.contains(expected));
    // If the buffer were logged as a C string, the fill would follow "hey" in the message.
    EXPECT_FALSE(logs.contains(expected + "X"));

    // End of stream after the peer closes.
    core.kill_socket(client);
    // Nothing is left unread, so once the client's close arrives both the peek and the read give
    // 0.
    EXPECT_EQ(core.receive_socket_get_data_len(accepted), 0);
    EXPECT_EQ(core.receive_socket(accepted, buf, int(sizeof(buf))), 0);
    core.kill_socket(accepted);
    core.kill_socket(listening);
}

TEST_F(SocketCoreTest, SendingToAClosedPeerFailsWithoutEndingTheProcess) {
    ksc::Socket *listening = nullptr, *client = nullptr, *accepted = nullptr;
    connect_pair(&listening, &client, &accepted);
    core.kill_socket(accepted);
    unsigned char data[512] = {};
    int last = 0;
    // Until the peer's reset has come back, however long a loaded machine takes.
    EXPECT_TRUE(kstest::wait_until([&] {
        // The first sends may succeed, since the kernel accepts the bytes before the peer's reset
        // returns. Once it has, a write would raise SIGPIPE, which ends the process by default;
        // the layer must give -1 instead.
        last = core.send_socket(client, data, int(sizeof(data)));
        return last < 0;
    }));
    EXPECT_EQ(last, -1);
    core.kill_socket(client);
    core.kill_socket(listening);
}

TEST_F(SocketCoreTest, ConnectFailureAndCloseConnection) {
    unsigned short port = periph::free_port();
    ksc::Socket* s = core.create_socket(ksc::SOCKET_TYPE_STREAM, ksc::SOCKET_PROTOCOL_TCP);
    ASSERT_NE(s, nullptr);
    ksc::SockAddr addr;
    addr.port = port;
    snprintf(addr.host, sizeof(addr.host), "%s", "127.0.0.1");
    // Nothing listens on the port, so loopback refuses the connection at once.
    EXPECT_FALSE(core.connect_socket(s, &addr));
    EXPECT_TRUE(
        logs.contains("KSC::SocketCore::connect_socket() - socket connection to server 127.0.0.1 on port " +
                      std::to_string(port) + " failed."));
    // Saved because close_connection sets sock to 0, and both the descriptor check and the log
    // text need the old number.
    int fd = s->sock;
    EXPECT_TRUE(core.close_connection(s));
    EXPECT_EQ(s->sock, 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // the descriptor is really closed
    EXPECT_TRUE(
        logs.contains("KSC::SocketCore::close_connection() - socket " + std::to_string(fd) + " closed ok."));
    // close_connection leaves the record allocated, so it still has to be killed.
    core.kill_socket(s);
}

TEST_F(SocketCoreTest, UdpDatagramsCarryTheSenderAddress) {
    unsigned short port = periph::free_port();
    ksc::Socket* server = core.create_udp_server_socket(port);
    ASSERT_NE(server, nullptr);
    ksc::Socket* sender = core.create_socket(ksc::SOCKET_TYPE_DATAGRAM, ksc::SOCKET_PROTOCOL_UDP);
    ASSERT_NE(sender, nullptr);
    unsigned char ping[] = {'p', 'i', 'n', 'g'};
    // The sender was never bound; this first send makes the kernel choose its port, which is
    // compared further down.
    EXPECT_EQ(core.send_udp(sender, "localhost", port, ping, 4), 4);
    EXPECT_TRUE(logs.contains("KSC::SocketCore::send_udp() - sent 4 bytes on socket " +
                              std::to_string(sender->sock)));

    ksc::SockAddr from;
    // Filling the host with non-zero bytes means any terminator found later was written by
    // receive_udp.
    memset(from.host, 'Z', sizeof(from.host));
    unsigned char buf[32] = {};
    ASSERT_EQ(core.receive_udp(server, &from, buf, int(sizeof(buf))), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "ping");
    EXPECT_STREQ(from.host, "127.0.0.1");
    EXPECT_EQ(from.host[sizeof(from.host) - 1], '\0');
    struct sockaddr_in sa;
    socklen_t len = sizeof(sa);
    // Works only after the send, when the sender has its port. sin_port is in network order, while
    // the record holds host order.
    ASSERT_EQ(getsockname(sender->sock, reinterpret_cast<struct sockaddr*>(&sa), &len), 0);
    EXPECT_EQ(from.port, ntohs(sa.sin_port));
    EXPECT_TRUE(logs.contains("received 4 bytes from 127.0.0.1."));

    EXPECT_EQ(core.send_udp(sender, "localhost", port, ping, 2), 2);
    // The sender's address is optional: with null the data still arrives, and the log line leaves
    // the address out.
    ASSERT_EQ(core.receive_udp(server, nullptr, buf, int(sizeof(buf))), 2);
    EXPECT_TRUE(logs.contains("KSC::SocketCore::receive_udp() - socket " + std::to_string(server->sock) +
                              " - received 2 bytes."));
    core.kill_socket(sender);
    core.kill_socket(server);
}

TEST_F(SocketCoreTest, SocketOptions) {
    ksc::Socket* s = core.create_socket(ksc::SOCKET_TYPE_STREAM, ksc::SOCKET_PROTOCOL_TCP);
    ASSERT_NE(s, nullptr);
    core.set_socket_option(s, ksc::SOCKET_OPTION_REUSEADDR);
    core.set_socket_option(s, ksc::SOCKET_OPTION_TCPNODELAY);
    core.set_socket_option(s, ksc::SOCKET_OPTION_BROADCAST);
    EXPECT_EQ(socket_int_option(s->sock, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(socket_int_option(s->sock, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(socket_int_option(s->sock, SOL_SOCKET, SO_BROADCAST), 1);
    // Confirms that the socket blocks by default, so the flag seen afterwards comes from the
    // option.
    EXPECT_EQ(fcntl(s->sock, F_GETFL) & O_NONBLOCK, 0);
    core.set_socket_option(s, ksc::SOCKET_OPTION_NONBLOCKING);
    EXPECT_NE(fcntl(s->sock, F_GETFL) & O_NONBLOCK, 0);

    int flags_before = fcntl(s->sock, F_GETFL);
    // An unknown option must leave the descriptor's flags as they were, O_NONBLOCK included, and
    // only log its number.
    core.set_socket_option(s, ksc::SOCKET_OPTION(9));
    EXPECT_EQ(fcntl(s->sock, F_GETFL), flags_before);
    EXPECT_TRUE(logs.contains("KSC::SocketCore::set_socket_option() - socket " + std::to_string(s->sock) +
                              " - unknown option (9)."));
    core.kill_socket(s);
}

} // namespace
