// The remote-control server against a running demo: clients that present the token read and
// replace the demo's scripts, others are turned away, and floods leave the server serving.
#include <gtest/gtest.h>

#include "kestrun_settings.h"
#include "kestrun_tcp_server.h"

#include "demo_engine.h"
#include "kstest.h"
#include "kstest_log.h"
#include "player_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>
#include <cstdio>
#include <string>
#include <thread>

namespace {

const char* const TOKEN = "s3cret-token";

const char* const SCENE =
    "<script name=\"tick\" run_mode=\"FRAME\" language=\"LUA\"><raw_data><![CDATA["
    "print('tick frame')]]></raw_data></script>"
    "<gpu_program name=\"flat\">"
    "<raw_data_vs><![CDATA[#version 120\nvoid main() { gl_Position = gl_Vertex; }]]></raw_data_vs>"
    "<raw_data_ps><![CDATA[#version 120\nvoid main() { gl_FragColor = vec4(1.0); }]]></raw_data_ps>"
    "</gpu_program>";

// A client of the server on loopback; every receive waits at most five seconds.
class Client {
public:
    explicit Client(unsigned short port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~Client() { close(fd_); }

    bool connected() const { return connected_; }

    bool send_all(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // What one receive brings; empty when the connection closed or nothing came.
    std::string receive() {
        char buf[4096];
        const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

    std::string ask(const std::string& text) { return send_all(text) ? receive() : std::string(); }

private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string token_line(const char* token = TOKEN) {
    return std::string("/token=") + token + "\n";
}

class TcpServer : public ::testing::Test {
protected:
    void SetUp() override {
        demo.open(64, 48, SCENE);
        if (HasFatalFailure()) return;
        g_settings.app_dir = dir.path() + "/";
        g_settings.tcpip_server_token_file.clear();
        g_settings.tcpip_server_address = "127.0.0.1";
        write_token(std::string(TOKEN) + "\n");
        start();
    }
    void TearDown() override {
        tcp_server_stop(g_settings);
        demo.close();
    }

    void write_token(const std::string& content) {
        FILE* f = fopen(tcp_server_token_path(g_settings).c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs(content.c_str(), f);
        fclose(f);
    }

    // Other test runs share the machine: the first free port of a range owned by this process.
    void start() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            port = static_cast<unsigned short>(46000 + (getpid() * 7 + attempt * 131) % 9000);
            ASSERT_EQ(1, tcp_server_start(g_settings, port));
            for (int i = 0; i < 200 && !tcp_server_is_listening(g_settings); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (tcp_server_is_listening(g_settings)) return;
            tcp_server_stop(g_settings);
        }
        FAIL() << "no free port";
    }

    // The id of the demo's only script, as a client learns it.
    int script_id() {
        Client c(port);
        const std::string info = c.ask(token_line() + "/script_get_info_by_index 0");
        int id = 0, language = 0;
        char name[64] = {0};
        EXPECT_EQ(3, sscanf(info.c_str(), "%d_%d_%63s", &id, &language, name)) << info;
        EXPECT_EQ(1, language);
        EXPECT_STREQ("tick", name);
        return id;
    }

    kstest::LogCapture log;
    kstest::TempDir dir;
    kstest::DemoEngine demo;
    unsigned short port = 0;
};

TEST_F(TcpServer, ClientWithTheTokenReadsTheDemoAndReplacesAScriptThatTheNextFrameRuns) {
    {
        Client c(port);
        ASSERT_TRUE(c.connected());
        EXPECT_EQ("0.46.0|OK", c.ask(token_line() + "/get_app_version"));
        EXPECT_EQ("Kestrun Player|OK", c.ask("/get_app_name"));
        EXPECT_EQ("1", c.ask("/scripts_get_num"));
        EXPECT_EQ("1_", c.ask("/script_check_lua=x = 1"));
        EXPECT_EQ("0_", c.ask("/script_check_lua=x = = 1"));
        // A text with no command gets no answer; the next command is still served.
        c.send_all("hello");
        EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
    }
    const int id = script_id();
    {
        Client c(port);
        const std::string code = c.ask(token_line() + "/script_get_code=" + std::to_string(id));
        // The engine keeps the scene's CDATA text as it stood.
        EXPECT_NE(std::string::npos, code.find("print('tick frame')")) << code;
        EXPECT_EQ("ERROR", c.ask("/script_get_code=9999"));
    }
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("tick frame"));
    {
        Client c(port);
        // The last character of the source is the client's own end mark; it becomes a line end.
        EXPECT_EQ("1", c.ask(token_line() + "/script_update=" + std::to_string(id) + "&print('live edit')X"));
    }
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("live edit"));
    EXPECT_FALSE(log.contains("tick frame"));
    // Command texts carry sources: they never reach the log.
    EXPECT_FALSE(log.contains("/script_update"));
}

TEST_F(TcpServer, MessagesOfClientsWithTheTokenReachTheScripts) {
    const int id = script_id();
    {
        Client c(port);
        EXPECT_EQ("1",
                  c.ask(token_line() + "/script_update=" + std::to_string(id) +
                        "&local n, t = kz_utils.network_message_pop() print('popped ' .. n .. ':' .. t)X"));
        c.send_all("/MSG=hello scripts");
        EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version")); // served after the message, so it is queued
    }
    {
        Client c(port);
        EXPECT_EQ("ERROR", c.ask("/MSG=intruder"));
    }
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("popped 13:hello scripts")) << ::testing::PrintToString(log.lines());
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("popped 0:"));
    EXPECT_FALSE(log.contains("intruder"));
}

TEST_F(TcpServer, ClientsWithoutTheTokenAreTurnedAwayAndTheDemoStaysAsItWas) {
    const int id = script_id();
    const std::string update = "/script_update=" + std::to_string(id) + "&print('intruder')X";
    const std::string openings[] = {
        update,                             // no token at all
        token_line("wrong-token") + update, // a wrong one
        token_line("s3cret-toke") + update, // a prefix of the right one
        token_line("s3cret-token-and-more") + update,
    };
    log.clear();
    for (const std::string& opening : openings) {
        Client c(port);
        ASSERT_TRUE(c.connected());
        EXPECT_EQ("ERROR", c.ask(opening)) << opening;
        EXPECT_EQ("", c.receive()) << "the connection is closed";
    }
    EXPECT_TRUE(log.contains("did not present the token"));
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("tick frame"));
    EXPECT_FALSE(log.contains("intruder"));
}

TEST_F(TcpServer, UpdatesWithoutASourceAreRefused) {
    const int id = script_id();
    Client c(port);
    EXPECT_EQ("0.46.0|OK", c.ask(token_line() + "/get_app_version"));
    const std::string prefix = "/script_update=" + std::to_string(id);
    EXPECT_EQ("0", c.ask(prefix));       // no '&'
    EXPECT_EQ("0", c.ask(prefix + "&")); // nothing after it
    EXPECT_EQ("0", c.ask("/gpu_program_update_vs=1"));
    EXPECT_EQ("0", c.ask("/gpu_program_update_vs=1&"));
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("tick frame"));
}

TEST_F(TcpServer, FloodsLeaveTheServerServing) {
    // A hundred connections that come and go at once.
    for (int i = 0; i < 100; ++i) {
        Client c(port);
        EXPECT_TRUE(c.connected());
    }
    const std::string line(10 * 1024 * 1024, 'x');
    {
        // Without the token the connection ends after its first piece.
        Client c(port);
        c.send_all(line + "\n");
    }
    {
        // With it, the line is read piece by piece and the connection goes on.
        Client c(port);
        ASSERT_TRUE(c.send_all(token_line() + line + "\n"));
        // A command is taken from what one read brings: one cut by the end of a read gets no
        // answer, so the client asks again.
        std::string reply;
        for (int i = 0; i < 3 && reply.empty(); ++i)
            reply = c.ask("/get_app_version");
        EXPECT_EQ("0.46.0|OK", reply);
    }
    Client c(port);
    EXPECT_EQ("0.46.0|OK", c.ask(token_line() + "/get_app_version"));
    EXPECT_FALSE(log.contains("xxxxxxxx"));
}

// Connections that never send the token are closed after the token time, so they do not hold
// the server's slots; one that has shown it may stay silent longer.
TEST_F(TcpServer, SilentConnectionsDoNotHoldTheSlots) {
    const unsigned kept = g_settings.tcpip_server_token_timeout_ms;
    tcp_server_stop(g_settings);
    g_settings.tcpip_server_token_timeout_ms = 200;
    start();
    g_settings.tcpip_server_token_timeout_ms = kept;

    Client trusted(port);
    EXPECT_EQ("0.46.0|OK", trusted.ask(token_line() + "/get_app_version"));
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 130; ++i) {
        silent.push_back(std::make_unique<Client>(port));
        EXPECT_TRUE(silent.back()->connected());
    }
    // Refused while every slot is held: the client tries again.
    const auto start_time = std::chrono::steady_clock::now();
    std::string reply;
    while (reply.empty() && std::chrono::steady_clock::now() - start_time < std::chrono::seconds(2)) {
        Client c(port);
        reply = c.ask(token_line() + "/get_app_name");
        if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(g_settings.app_name + "|OK", reply);
    EXPECT_EQ("OK", silent.front()->receive()); // ended by the server
    EXPECT_EQ("0.46.0|OK", trusted.ask("/get_app_version"));
}

TEST_F(TcpServer, GpuProgramsAreListedReadCheckedOnAHiddenWindowAndReplaced) {
    Client c(port);
    EXPECT_EQ("1", c.ask(token_line() + "/gpu_programs_get_num"));
    const std::string info = c.ask("/gpu_program_get_info_by_index 0");
    int id = 0;
    char name[64] = {0};
    ASSERT_EQ(2, sscanf(info.c_str(), "%d_%63s", &id, name)) << info;
    EXPECT_STREQ("flat", name);
    EXPECT_EQ("0_", c.ask("/gpu_program_get_info_by_index 7"));
    const std::string ids = std::to_string(id);
    EXPECT_NE(std::string::npos, c.ask("/gpu_program_get_code_vs=" + ids).find("gl_Position = gl_Vertex"));
    EXPECT_EQ("ERROR", c.ask("/gpu_program_get_code_gs=" + ids)); // no geometry stage

    // The checks compile on a hidden window of the connection's own; "/init" inside
    // "/init_gl2" makes no second one.
    EXPECT_EQ("OK", c.ask("/init_gl2"));
    EXPECT_EQ("1_", c.ask("/gpu_program_check_vs=#version 120\nvoid main() { gl_Position = vec4(0.0); }"));
    EXPECT_EQ("0_", c.ask("/gpu_program_check_vs=#version 120\nvoid main() { gl_Position = nothing; }"));
    EXPECT_EQ("1_", c.ask("/gpu_program_check_ps=#version 120\nvoid main() { gl_FragColor = vec4(0.5); }"));

    const std::string red = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
    EXPECT_EQ("1", c.ask("/gpu_program_update_ps=" + ids + "&" + red));
    // Applied to the compiled program at the next frame; the scene keeps the text it was read with.
    ASSERT_EQ(1, demo.frame());
}

TEST_F(TcpServer, HiddenGlWindowsAreBoundedOverAllConnections) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < KSLAPP_TCP_MAX_SERVER_GL_WINDOWS + 1; ++i) {
        clients.emplace_back(new Client(port));
        EXPECT_EQ("OK", clients.back()->ask(token_line() + "/init_gl2"));
        // The reply comes before the window: a next command waits until it is made.
        EXPECT_EQ("0.46.0|OK", clients.back()->ask("/get_app_version"));
    }
    EXPECT_EQ(1, log.count("no server GL window: at most"));
    // Every connection frees its window when it ends: a new one gets one again.
    EXPECT_EQ(KSLAPP_TCP_MAX_SERVER_GL_WINDOWS, tcp_server_get_num_gl_windows());
    clients.clear();
    for (int i = 0; i < 500 && tcp_server_get_num_gl_windows() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(0, tcp_server_get_num_gl_windows());
    Client c(port);
    EXPECT_EQ("OK", c.ask(token_line() + "/init_gl2"));
    EXPECT_EQ("1_", c.ask("/gpu_program_check_vs=#version 120\nvoid main() { gl_Position = vec4(0.0); }"));
}

TEST_F(TcpServer, WithoutATokenFileTheServerDoesNotStartAndSaysWhy) {
    tcp_server_stop(g_settings);
    const struct {
        const char* content; // null: no file
        const char* why;
    } cases[] = {
        {nullptr, "the token file cannot be read"},
        {"\n", "the token file holds no token"},
        {"   \r\n", "the token file holds no token"},
    };
    for (const auto& c : cases) {
        remove(tcp_server_token_path(g_settings).c_str());
        if (c.content) write_token(c.content);
        log.clear();
        EXPECT_EQ(0, tcp_server_start(g_settings, port));
        EXPECT_TRUE(log.contains(c.why)) << c.why;
        EXPECT_TRUE(log.contains(tcp_server_token_path(g_settings)));
        EXPECT_FALSE(tcp_server_is_listening(g_settings));
    }
}

TEST(TcpToken, ComparedWhole) {
    const std::string token = "abc";
    EXPECT_TRUE(tcp_token_equals("abc", 3, token));
    EXPECT_FALSE(tcp_token_equals("abd", 3, token));
    EXPECT_FALSE(tcp_token_equals("ab", 2, token));
    EXPECT_FALSE(tcp_token_equals("abcd", 4, token));
    EXPECT_FALSE(tcp_token_equals("", 0, std::string()));
    EXPECT_FALSE(tcp_token_equals(nullptr, 0, token));
}

// The real player with the server started ends clean under the leak check: a client has read from
// it, has a hidden GL window open and is still connected when the run ends.
TEST(TcpServerProgram, ARunWithTheServerStartedEndsCleanUnderTheLeakCheck) {
    kstest::TempDir dir;
    kstest::PlayerProcess player{dir};
    if (!player.check_leaks_at_exit()) GTEST_SKIP() << "a build without the sanitizers has no leak check";
    std::ifstream demo(KESTRUN_DEMOS_DIR "/hello.kslz", std::ios::binary);
    ASSERT_TRUE(demo.good());
    std::ofstream(dir.file("hello.kslz"), std::ios::binary) << demo.rdbuf();
    std::ofstream(dir.file(KSLAPP_TCP_TOKEN_FILE_NAME)) << TOKEN << "\n";
    ASSERT_TRUE(
        player.start({"/demofile=\"hello.kslz\"", "/start_tcpip_server", "/benchmark_duration_ms=4000"}));

    std::unique_ptr<Client> client;
    for (int i = 0; i < 300 && !(client && client->connected()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        client = std::make_unique<Client>(KSLAPP_TCP_SERVER_PORT);
    }
    ASSERT_TRUE(client && client->connected());
    EXPECT_EQ("Kestrun Player|OK", client->ask(token_line() + "/get_app_name"));
    EXPECT_EQ("OK", client->ask("/init"));

    const kstest::ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("LeakSanitizer")) << r.err;
}

} // namespace
