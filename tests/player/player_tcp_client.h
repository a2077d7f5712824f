// A client of the player's command server, speaking its framing with a reader of its own, and
// the fixture that starts the server beside a demo whose frames the test renders.
#pragma once

#include <gtest/gtest.h>

#include "kestrun_settings.h"
#include "kestrun_tcp_server.h"

#include "demo_engine.h"
#include "kstest.h"
#include "kstest_log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace kstest {

const char* const TCP_TOKEN = "s3cret-token-of-the-tests";

// `payload` framed as the server reads it.
inline std::string tcp_frame(const std::string& payload) {
    return std::to_string(payload.size()) + ":" + payload + ",";
}

inline std::string tcp_token_message(const char* token = TCP_TOKEN) {
    return std::string("/token=") + token;
}

// A connection to the server on loopback, from `local_address` when one is given (any address of
// 127.0.0.0/8 is this machine); every receive waits at most `wait_seconds` (long: a reply that makes
// a GL window or compiles takes seconds under the thread checker on busy cores).
class TcpClient {
public:
    explicit TcpClient(unsigned short port, const char* local_address = nullptr, int wait_seconds = 60) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{wait_seconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        if (local_address) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, local_address, &local.sin_addr);
            if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~TcpClient() { close(fd_); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    // Bytes as they stand, unframed.
    bool send_all(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    bool send_message(const std::string& payload) { return send_all(tcp_frame(payload)); }

    // The next whole reply; empty when the connection ended, the reply broke the framing or none
    // came in time (closed() tells which).
    std::string receive() {
        for (;;) {
            size_t colon = 0;
            while (colon < buffer_.size() && buffer_[colon] >= '0' && buffer_[colon] <= '9')
                ++colon;
            if (colon < buffer_.size()) {
                if (colon == 0 || buffer_[colon] != ':') return broken();
                const size_t length = std::strtoul(buffer_.substr(0, colon).c_str(), nullptr, 10);
                if (buffer_.size() >= colon + 1 + length + 1) {
                    if (buffer_[colon + 1 + length] != ',') return broken();
                    std::string reply = buffer_.substr(colon + 1, length);
                    buffer_.erase(0, colon + 1 + length + 1);
                    return reply;
                }
            }
            char chunk[65536];
            const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
            if (n == 0) closed_ = true;
            if (n <= 0) return std::string();
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    std::string ask(const std::string& payload) { return send_message(payload) ? receive() : std::string(); }
    // Presents the token; true when the server answers it with OK.
    bool log_in(const char* token = TCP_TOKEN) { return ask(tcp_token_message(token)) == "OK"; }

    // True once the server has ended the connection (a receive found its end).
    bool closed() const { return closed_; }
    // Waits until the server ends the connection, reading what comes before; false when it stays
    // open for `seconds` (0: looks once).
    bool wait_closed(int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!closed_) {
            char chunk[4096];
            const ssize_t n = recv(fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
            if (n > 0 || closed_) continue;
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return closed_;
    }

private:
    std::string broken() {
        buffer_.clear();
        return "<broken framing>";
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string buffer_;
};

// Writes a token file with the given mode, whatever the process's umask.
inline void write_token_file(const std::string& path, const std::string& content, mode_t mode = 0600) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_LE(0, fd) << path;
    ASSERT_EQ(0, fchmod(fd, mode));
    ASSERT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
    close(fd);
}

// The command server of a demo whose frames the test renders; the token file holds TCP_TOKEN.
class TcpServerTest : public ::testing::Test {
protected:
    explicit TcpServerTest(const std::string& scene) : scene_(scene) {}

    void SetUp() override {
        demo.open(64, 48, scene_);
        if (HasFatalFailure()) return;
        g_settings.app_dir = dir.path() + "/";
        g_settings.tcpip_server_token_file.clear();
        g_settings.tcpip_server_address = "127.0.0.1";
        write_token_file(tcp_server_token_path(g_settings), std::string(TCP_TOKEN) + "\n");
        start();
    }
    void TearDown() override {
        tcp_server_stop(g_settings);
        demo.close();
    }

    // Other test runs share the machine: the first free port of a range owned by this process. The
    // server listens once started.
    void start() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            port = static_cast<unsigned short>(46000 + (getpid() * 7 + attempt * 131) % 9000);
            if (tcp_server_start(g_settings, port) == 1) {
                EXPECT_TRUE(tcp_server_is_listening(g_settings));
                return;
            }
        }
        FAIL() << "no free port";
    }

    LogCapture log;
    TempDir dir;
    DemoEngine demo;
    unsigned short port = 0;

private:
    std::string scene_;
};

} // namespace kstest
