#include "periphery/ksc_tcp_server.h"

#include "periph_helpers.h"

#include "kstest_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kstest::wait_until;

struct Stats {
    std::atomic<int> served{0};
    std::atomic<int> active{0};
    std::atomic<int> max_active{0};
    std::mutex mutex;
    std::vector<std::string> messages; // first messages of the first run form
};

// Echoes until the peer closes or the connection is shut down.
void echo_v2(ksc::SocketCore* core, ksc::Socket* client, void* params, void* user) {
    auto* p = static_cast<ksc::TcpServerClientThreadParams*>(params);
    auto* st = static_cast<Stats*>(user);
    EXPECT_EQ(p->client_socket, client);
    EXPECT_EQ(p->socket_core, core);
    EXPECT_NE(p->server, nullptr);
    st->served++;
    int now = ++st->active;
    int seen = st->max_active;
    while (now > seen && !st->max_active.compare_exchange_weak(seen, now)) {
    }
    while (!p->done) {
        if (core->receive_socket_get_data_len(client) <= 0) {
            p->done = true;
            break;
        }
        unsigned char buf[2048];
        int got = core->receive_socket(client, buf, int(sizeof(buf)));
        if (got <= 0) break;
        core->send_socket(client, buf, got);
    }
    --st->active;
}

// First form: records the message and answers "ack:" + message.
void record_v1(ksc::SocketCore* core, ksc::Socket* client, unsigned char* message, int size, void* user) {
    auto* st = static_cast<Stats*>(user);
    std::string text(reinterpret_cast<char*>(message));
    EXPECT_EQ(size, int(text.size()) + 1);
    {
        std::lock_guard<std::mutex> guard(st->mutex);
        st->messages.push_back(text);
    }
    st->served++;
    std::string reply = "ack:" + text;
    core->send_socket(client, reinterpret_cast<unsigned char*>(&reply[0]), int(reply.size()));
}

std::string echo_once(int fd, const std::string& text) {
    if (!periph::send_all(fd, text)) return std::string();
    std::string got;
    char buf[256];
    while (got.size() < text.size()) {
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

// Runs a server on its own thread, the way owners do, and ends it the documented way.
class ServerRun {
public:
    ServerRun(ksc::TcpServer& server, bool v2) : server_(server), port_(periph::free_port()) {
        thread_ = std::thread([this, v2] { result_ = v2 ? server_.run_v2(port_) : server_.run(port_); });
        EXPECT_TRUE(wait_until([this] { return server_.is_running(); }));
    }
    ~ServerRun() { end(); }

    unsigned short port() const { return port_; }
    int result() const { return result_; }

    // send_stop_message, then stop once the run has returned.
    void end() {
        if (!thread_.joinable()) return;
        if (server_.is_running()) {
            EXPECT_TRUE(server_.send_stop_message());
        }
        thread_.join();
        EXPECT_FALSE(server_.is_running());
        EXPECT_TRUE(server_.stop());
    }
    void join() { thread_.join(); }

private:
    ksc::TcpServer& server_;
    unsigned short port_;
    std::thread thread_;
    std::atomic<int> result_{-1};
};

// A client that gives up reading after `limit`, so a server that never answers fails the test
// instead of hanging it.
int connect_with_limit(unsigned short port, std::chrono::milliseconds limit) {
    int fd = periph::connect_loopback(port);
    if (fd < 0) return fd;
    struct timeval tv;
    tv.tv_sec = time_t(limit.count() / 1000);
    tv.tv_usec = suseconds_t(limit.count() % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return fd;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class TcpServerTest : public ::testing::Test {
protected:
    kstest::LogCapture logs;
    Stats stats;
    ksc::TcpServer server;
};

TEST_F(TcpServerTest, EchoServerServesConcurrentClientsAndStopsCleanly) {
    ASSERT_TRUE(server.init());
    server.set_client_proc_v2(&echo_v2, &stats);
    server.threaded_client_callback(true);
    EXPECT_FALSE(server.is_running());
    EXPECT_FALSE(server.send_stop_message()); // no run yet

    ServerRun run(server, true);
    constexpr int kClients = 8;
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) {
        int fd = periph::connect_loopback(run.port());
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    // Answered from the last connection to the first: only concurrent service can do that.
    for (int i = kClients - 1; i >= 0; --i) {
        std::string text = "hello " + std::to_string(i);
        EXPECT_EQ(echo_once(fds[size_t(i)], text), text);
    }
    EXPECT_EQ(stats.max_active.load(), kClients);

    // Clients still connected: the stop shuts their connections down and joins every thread.
    run.end();
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(stats.served.load(), kClients);
    EXPECT_EQ(stats.active.load(), 0);
    for (int fd : fds) {
        EXPECT_EQ(periph::read_to_end(fd), ""); // closed by the server
        close(fd);
    }
    EXPECT_FALSE(server.send_stop_message());
}

// Each procedure learns its connection's place in the order of acceptance, whenever its thread
// starts.
TEST_F(TcpServerTest, EachConnectionKnowsItsPlaceInTheOrderOfAcceptance) {
    ASSERT_TRUE(server.init());
    server.set_client_proc_v2(
        [](ksc::SocketCore* core, ksc::Socket* client, void* params, void*) {
            std::string place =
                std::to_string(static_cast<ksc::TcpServerClientThreadParams*>(params)->accepted);
            core->send_socket(client, reinterpret_cast<unsigned char*>(&place[0]), int(place.size()));
        },
        nullptr);
    server.threaded_client_callback(true);
    ServerRun run(server, true);
    std::vector<int> fds;
    for (int i = 0; i < 12; ++i) {
        fds.push_back(connect_with_limit(run.port(), 5000ms));
        ASSERT_GE(fds.back(), 0);
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        EXPECT_EQ(std::to_string(i + 1), periph::read_to_end(fds[i]));
        close(fds[i]);
    }
}

TEST_F(TcpServerTest, FinishedClientsFreeTheirSlotsButNoMoreThan128AtOnce) {
    server.set_client_proc_v2(&echo_v2, &stats);
    server.threaded_client_callback(true);
    ServerRun run(server, true);

    // Many more than 128 clients over one run, one after the other.
    for (int i = 0; i < 200; ++i) {
        int fd = periph::connect_loopback(run.port());
        ASSERT_GE(fd, 0);
        std::string text = "client " + std::to_string(i);
        ASSERT_EQ(echo_once(fd, text), text) << "client " << i;
        close(fd);
    }
    EXPECT_EQ(stats.served.load(), 200);
    ASSERT_TRUE(wait_until([this] { return stats.active.load() == 0; }));

    // 128 at once are served; the 129th is refused and closed while they stay.
    std::vector<int> held;
    for (int i = 0; i < ksc::TcpServer::MAX_CLIENT_THREADS; ++i) {
        int fd = periph::connect_loopback(run.port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(echo_once(fd, "x"), "x");
        held.push_back(fd);
    }
    int extra = periph::connect_loopback(run.port());
    ASSERT_GE(extra, 0);
    EXPECT_EQ(periph::read_to_end(extra), "");
    close(extra);
    EXPECT_TRUE(logs.contains(
        "KSC::TcpServer::run() - unable to handle new TCP connection: max client threads (128) reached."));

    // One leaves, and a new client gets its slot.
    close(held.back());
    held.pop_back();
    ASSERT_TRUE(wait_until([this] { return stats.active.load() == ksc::TcpServer::MAX_CLIENT_THREADS - 1; }));
    int again = periph::connect_loopback(run.port());
    ASSERT_GE(again, 0);
    EXPECT_EQ(echo_once(again, "back"), "back");
    held.push_back(again);

    run.end();
    for (int fd : held)
        close(fd);
    EXPECT_EQ(stats.active.load(), 0);
}

TEST_F(TcpServerTest, WithoutThreadingTheSecondRunServesNobody) {
    server.set_client_proc_v2(&echo_v2, &stats);
    ServerRun run(server, true);
    int fd = periph::connect_loopback(run.port());
    ASSERT_GE(fd, 0);
    periph::send_all(fd, "anyone?");
    EXPECT_EQ(periph::read_to_end(fd), "");
    close(fd);
    run.end();
    EXPECT_EQ(stats.served.load(), 0);
}

TEST_F(TcpServerTest, FirstRunFormStopMessage) {
    server.set_client_proc(&record_v1, &stats);
    ServerRun run(server, false);

    // Shorter than the stop message, only a prefix of it, or as long but with its last byte off:
    // an ordinary message. The whole stop message is compared.
    for (const char* text : {"STOP", "STOP_KSC_TCP_SERVE", "STOP_KSC_TCP_SERVEX"}) {
        int fd = periph::connect_loopback(run.port());
        ASSERT_GE(fd, 0);
        periph::send_all(fd, text);
        EXPECT_EQ(periph::read_to_end(fd), std::string("ack:") + text);
        close(fd);
    }
    EXPECT_TRUE(server.is_running());

    int fd = periph::connect_loopback(run.port());
    ASSERT_GE(fd, 0);
    periph::send_all(fd, "STOP_KSC_TCP_SERVER and more");
    run.join();
    EXPECT_EQ(run.result(), 1);
    EXPECT_FALSE(server.is_running());
    EXPECT_TRUE(logs.contains("KSC::TcpServer::run() - received stop message. Exit from tcp svr loop."));
    EXPECT_EQ(periph::read_to_end(fd), "");
    close(fd);
    EXPECT_TRUE(server.stop());
    EXPECT_EQ(stats.messages,
              (std::vector<std::string>{"STOP", "STOP_KSC_TCP_SERVE", "STOP_KSC_TCP_SERVEX"}));
    EXPECT_EQ(periph::connect_loopback(run.port()), -1); // the listening socket is gone
}

TEST_F(TcpServerTest, FirstRunFormOnThreadsAndAFreshRunAfterStop) {
    server.set_client_proc(&record_v1, &stats);
    server.threaded_client_callback(true);
    server.set_stop_message("bye");
    {
        ServerRun run(server, false);
        std::vector<int> fds;
        for (int i = 0; i < 5; ++i) {
            int fd = periph::connect_loopback(run.port());
            ASSERT_GE(fd, 0);
            periph::send_all(fd, "m" + std::to_string(i));
            fds.push_back(fd);
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(periph::read_to_end(fds[size_t(i)]), "ack:m" + std::to_string(i));
            close(fds[size_t(i)]);
        }
        // A silent connection is never handed to the procedure.
        int silent = periph::connect_loopback(run.port());
        ASSERT_GE(silent, 0);
        shutdown(silent, SHUT_WR);
        EXPECT_EQ(periph::read_to_end(silent), "");
        close(silent);
        run.end();
        EXPECT_EQ(run.result(), 0);
    }
    EXPECT_EQ(stats.served.load(), 5);

    // The same server runs again with a new layer and stops on its own stop message.
    ServerRun again(server, false);
    int fd = periph::connect_loopback(again.port());
    ASSERT_GE(fd, 0);
    periph::send_all(fd, "bye");
    again.join();
    EXPECT_EQ(again.result(), 1);
    close(fd);
    EXPECT_TRUE(server.stop());
}

// Sends `text` on a new connection and returns the reply: the echo of the second form, the
// acknowledgement of the first. Empty when the connection is refused or nothing comes within a second.
std::string exchange(unsigned short port, bool v2, const std::string& text) {
    int fd = connect_with_limit(port, 1000ms);
    if (fd < 0) return std::string();
    std::string reply;
    if (v2) {
        reply = echo_once(fd, text);
    } else {
        periph::send_all(fd, text);
        reply = periph::read_to_end(fd);
    }
    close(fd);
    return reply;
}

// Silent clients, in both forms: the first form waits for first messages beside its accept loop,
// so they do not keep the next client from being served, and a stop ends either run within a
// second while more of them than there are slots stay connected.
TEST_F(TcpServerTest, SilentClientsHoldUpNeitherOthersNorAStop) {
    server.set_client_proc(&record_v1, &stats);
    server.set_client_proc_v2(&echo_v2, &stats);
    server.threaded_client_callback(true);
    EXPECT_EQ(server.get_idle_timeout(), 30000u); // far longer than this test
    for (const bool v2 : {false, true}) {
        SCOPED_TRACE(v2 ? "run_v2" : "run");
        ServerRun run(server, v2);
        std::vector<int> silent;
        auto connect_silent = [&](int count) {
            for (int i = 0; i < count; ++i) {
                silent.push_back(periph::connect_loopback(run.port()));
                ASSERT_GE(silent.back(), 0);
            }
        };
        connect_silent(5);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(exchange(run.port(), v2, "next"), v2 ? "next" : "ack:next");
        // Far below the idle time-out the silent clients would hold a served thread for.
        EXPECT_LT(seconds_since(start), 10.0);

        connect_silent(ksc::TcpServer::MAX_CLIENT_THREADS + 2 - 5);
        const auto stopping = std::chrono::steady_clock::now();
        run.end();
        EXPECT_LT(seconds_since(stopping), 10.0);
        EXPECT_EQ(run.result(), 0);
        for (int s : silent) {
            EXPECT_EQ(periph::read_to_end(s), ""); // closed, never served
            close(s);
        }
    }
    EXPECT_EQ(stats.messages, std::vector<std::string>{"next"});
}

// More silent clients than the server has room for, in both forms: with a short idle time (0.1 s)
// they are closed soon, so a new client is served within seconds, not after the default idle time
// of 30 s; a stop then ends the run as soon. Twenty runs in a row. The bounds, half the default
// idle time, leave a loaded (thread-sanitized, two-core) machine room.
TEST_F(TcpServerTest, SilentClientsAreClosedAfterTheIdleTime) {
    server.set_client_proc(&record_v1, &stats);
    server.set_client_proc_v2(&echo_v2, &stats);
    server.threaded_client_callback(true);
    server.set_idle_timeout(100);
    EXPECT_EQ(server.get_idle_timeout(), 100u);
    for (int round = 0; round < 20; ++round) {
        const bool v2 = round % 2 == 1;
        SCOPED_TRACE((v2 ? "run_v2, round " : "run, round ") + std::to_string(round));
        ServerRun run(server, v2);
        std::vector<int> silent;
        for (int i = 0; i < ksc::TcpServer::MAX_CLIENT_THREADS + 2; ++i) {
            silent.push_back(periph::connect_loopback(run.port()));
            ASSERT_GE(silent.back(), 0);
        }
        // The second form refuses a client while every slot is held: it tries again.
        const auto start = std::chrono::steady_clock::now();
        const std::string text = "round " + std::to_string(round);
        std::string reply;
        while (reply.empty() && seconds_since(start) < 15.0) {
            reply = exchange(run.port(), v2, text);
            if (reply.empty()) std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(reply, v2 ? text : "ack:" + text);
        EXPECT_LT(seconds_since(start), 15.0);

        const auto stopping = std::chrono::steady_clock::now();
        run.end();
        EXPECT_LT(seconds_since(stopping), 15.0);
        for (int s : silent)
            close(s);
    }
}

TEST_F(TcpServerTest, StopMessageIsTakenFromLocalPeersOnly) {
    // A local address other than loopback, to connect from.
    std::string other;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (struct ifaddrs* a = list; a && other.empty(); a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            auto* sin = reinterpret_cast<struct sockaddr_in*>(a->ifa_addr);
            if ((ntohl(sin->sin_addr.s_addr) >> 24) == 127) continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text));
            other = text;
        }
        freeifaddrs(list);
    }
    if (other.empty()) GTEST_SKIP() << "this machine has no IPv4 address besides loopback";

    server.set_client_proc(&record_v1, &stats);
    ASSERT_TRUE(server.set_bind_address(other.c_str()));
    EXPECT_STREQ(server.get_bind_address(), other.c_str());
    ServerRun run(server, false);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(run.port());
    inet_pton(AF_INET, other.c_str(), &sa.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)), 0);
    periph::send_all(fd, "STOP_KSC_TCP_SERVER");
    EXPECT_EQ(periph::read_to_end(fd), "ack:STOP_KSC_TCP_SERVER");
    close(fd);
    EXPECT_TRUE(server.is_running());
    run.end(); // the wake-up reaches a server bound to another address too
    EXPECT_EQ(run.result(), 0);
}

TEST_F(TcpServerTest, StopMessageSettings) {
    EXPECT_STREQ(server.get_stop_message(), "STOP_KSC_TCP_SERVER");
    std::string longer(200, 'a');
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = char('a' + i % 26);
    server.set_stop_message(longer.c_str());
    EXPECT_EQ(std::string(server.get_stop_message()), longer.substr(0, 127));
    EXPECT_TRUE(logs.contains("length=127."));
    server.set_stop_message(nullptr);
    EXPECT_EQ(std::string(server.get_stop_message()), longer.substr(0, 127));
    server.set_stop_message("short");
    EXPECT_STREQ(server.get_stop_message(), "short");
    EXPECT_TRUE(logs.contains("KSC::TcpServer::set_stop_message() - new stop message: short - length=5."));

    server.set_idle_timeout(0); // no limit
    EXPECT_EQ(server.get_idle_timeout(), 0u);

    EXPECT_STREQ(server.get_bind_address(), "127.0.0.1");
    EXPECT_FALSE(server.set_bind_address("nowhere"));
    EXPECT_STREQ(server.get_bind_address(), "127.0.0.1");

    ksc::TcpServer other;
    EXPECT_NE(other.getid(), server.getid());
    EXPECT_FALSE(other.cleanup_client_threads()); // no layer yet
    EXPECT_TRUE(other.stop());
}

// listen makes the socket before the run, so its owner learns at once whether it has the port.
TEST_F(TcpServerTest, ListenTakesThePortBeforeTheRun) {
    ASSERT_TRUE(server.init());
    server.set_client_proc_v2(&echo_v2, &stats);
    server.threaded_client_callback(true);
    const unsigned short port = periph::free_port();
    ASSERT_TRUE(server.listen(port));
    EXPECT_TRUE(server.is_running());
    EXPECT_FALSE(server.listen(port)); // already listening
    ksc::TcpServer other;
    EXPECT_FALSE(other.listen(port)); // held by the first
    // A client may connect before the run: it is served once the run starts.
    const int early = connect_with_limit(port, 5000ms);
    ASSERT_GE(early, 0);
    std::atomic<int> result{-1};
    std::thread run([&] { result = server.run_v2(port); });
    EXPECT_EQ(echo_once(early, "early"), "early");
    close(early);
    EXPECT_TRUE(server.send_stop_message());
    run.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(server.is_running());
    EXPECT_TRUE(server.stop());

    // A stop request made before the run ends the run at once, on that port or another.
    for (const unsigned short run_port : {port, periph::free_port()}) {
        ASSERT_TRUE(server.init());
        ASSERT_TRUE(server.listen(port));
        EXPECT_TRUE(server.send_stop_message());
        EXPECT_EQ(server.run(run_port), 0);
        EXPECT_FALSE(server.is_running());
        EXPECT_TRUE(server.stop());
    }

    // A socket no run took is let go by stop, or by a run on another port.
    ASSERT_TRUE(server.init());
    ASSERT_TRUE(server.listen(port));
    EXPECT_TRUE(server.stop());
    EXPECT_FALSE(server.is_running());
    ASSERT_TRUE(other.listen(port));
    EXPECT_TRUE(other.stop());
    ASSERT_TRUE(server.init());
    ASSERT_TRUE(server.listen(port));
    const unsigned short elsewhere = periph::free_port();
    std::thread run_elsewhere([&] { server.run_v2(elsewhere); });
    EXPECT_TRUE(wait_until([&] { return other.listen(port); }));
    EXPECT_TRUE(other.stop());
    // A stop request finds the run once it listens on its own port.
    EXPECT_TRUE(wait_until([&] { return server.send_stop_message(); }));
    run_elsewhere.join();
    EXPECT_FALSE(server.is_running());
    EXPECT_TRUE(server.stop());
}

TEST_F(TcpServerTest, RunFailsWhenThePortIsTaken) {
    unsigned short port = periph::free_port();
    ksc::SocketCore core;
    ksc::Socket* taken = core.create_tcp_server_socket(port);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(server.run_v2(port), 0);
    EXPECT_EQ(server.run(port), 0);
    EXPECT_FALSE(server.is_running());
    EXPECT_TRUE(logs.contains("KSC::TcpServer::run() - unable to create a TCP socket."));
    EXPECT_FALSE(server.listen(port));
    EXPECT_FALSE(server.is_running());
    EXPECT_FALSE(server.send_stop_message());
    core.kill_socket(taken);
    EXPECT_TRUE(server.stop());
}

} // namespace
