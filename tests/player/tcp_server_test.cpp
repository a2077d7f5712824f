// The remote-control server against a running demo: clients that present the token read and
// replace the demo's scripts, others are turned away, and floods leave the server serving. Every
// message goes framed, and a command is only ever the start of a message.
#include <gtest/gtest.h>

#include "kestrun_settings.h"
#include "kestrun_tcp_framing.h"
#include "kestrun_tcp_server.h"

#include "periphery/ksc_tcp_server.h"

#include "kstest.h"
#include "kstest_command.h"
#include "kstest_wait.h"
#include "player_process.h"
#include "player_tcp_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::tcp_frame;
using kstest::TCP_TOKEN;
using kstest::tcp_token_message;
using Client = kstest::TcpClient;

const char* const SCENE =
    "<script name=\"tick\" run_mode=\"FRAME\" language=\"LUA\"><raw_data><![CDATA["
    "print('tick frame')]]></raw_data></script>"
    "<gpu_program name=\"flat\">"
    "<raw_data_vs><![CDATA[#version 120\nvoid main() { gl_Position = gl_Vertex; }]]></raw_data_vs>"
    "<raw_data_ps><![CDATA[#version 120\nvoid main() { gl_FragColor = vec4(1.0); }]]></raw_data_ps>"
    "</gpu_program>";

class TcpServer : public kstest::TcpServerTest {
protected:
    TcpServer() : kstest::TcpServerTest(SCENE) {}

    // The id of the demo's only script, as a client learns it.
    int script_id() {
        Client c(port);
        EXPECT_TRUE(c.log_in());
        const std::string info = c.ask("/script_get_info_by_index 0");
        int id = 0, language = 0;
        char name[64] = {0};
        EXPECT_EQ(3, sscanf(info.c_str(), "%d_%d_%63s", &id, &language, name)) << info;
        EXPECT_EQ(1, language);
        EXPECT_STREQ("tick", name);
        return id;
    }

    // Runs `work` on another thread while this one renders frames: an update is answered once the
    // frame that tries it has run.
    template <typename Work> auto while_rendering(Work work) {
        auto done = std::async(std::launch::async, work);
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            EXPECT_EQ(1, demo.frame());
        return done.get();
    }
    std::string ask_rendering(Client& c, const std::string& message) {
        return while_rendering([&] { return c.ask(message); });
    }
};

// The numbers of one refusal report line.
struct RefusalReport {
    unsigned without = 0, wrong = 0, for_room = 0, no_thread = 0;
};

std::vector<RefusalReport> refusal_reports(const kstest::LogCapture& log) {
    std::vector<RefusalReport> reports;
    for (const std::string& line : log.lines()) {
        RefusalReport r;
        if (sscanf(line.c_str(),
                   "Tcp server - connections refused: %u did not present the token, %u presented a wrong "
                   "token, %u were closed to make room for newer ones without the token, %u came while all",
                   &r.without, &r.wrong, &r.for_room, &r.no_thread) == 4)
            reports.push_back(r);
    }
    return reports;
}

RefusalReport refusals_in_all(const kstest::LogCapture& log) {
    RefusalReport sum;
    for (const RefusalReport& r : refusal_reports(log)) {
        sum.without += r.without;
        sum.wrong += r.wrong;
        sum.for_room += r.for_room;
        sum.no_thread += r.no_thread;
    }
    return sum;
}

TEST_F(TcpServer, ClientWithTheTokenReadsTheDemoAndReplacesAScriptThatTheNextFrameRuns) {
    {
        Client c(port);
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(c.log_in());
        EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
        EXPECT_EQ("Kestrun Player|OK", c.ask("/get_app_name"));
        EXPECT_EQ("1", c.ask("/scripts_get_num"));
        EXPECT_EQ("1_", c.ask("/script_check_lua=x = 1"));
        // A check answers with Lua's message and writes no error to the log.
        EXPECT_EQ("0_[string \"ksl_lua_noname\"]:1: unexpected symbol near '='",
                  c.ask("/script_check_lua=x = = 1"));
        EXPECT_EQ(0, log.count("SYNTAX ERROR"));
        // A message with no command is answered with an error; the next command is still served.
        EXPECT_EQ("ERROR unknown command 'hello' (/help lists them)", c.ask("hello"));
        EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
    }
    const int id = script_id();
    {
        Client c(port);
        EXPECT_TRUE(c.log_in());
        const std::string code = c.ask("/script_get_code=" + std::to_string(id));
        // The engine keeps the scene's CDATA text as it stood.
        EXPECT_NE(std::string::npos, code.find("print('tick frame')")) << code;
        EXPECT_EQ("ERROR", c.ask("/script_get_code=9999"));
    }
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("tick frame"));
    {
        Client c(port);
        EXPECT_TRUE(c.log_in());
        // The text is kept whole: its last character is not taken for a line end. The answer comes
        // once a frame has run it.
        EXPECT_EQ("1", ask_rendering(c, "/script_update=" + std::to_string(id) + "&print('live edit')"));
    }
    EXPECT_TRUE(log.contains("live edit"));
    // Messages carry sources: they never reach the log.
    EXPECT_FALSE(log.contains("/script_update"));
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("live edit"));
    EXPECT_FALSE(log.contains("tick frame"));
}

// A reader takes messages whatever the pieces the network cuts them into: the token and a command
// cut at each kind of place arrive whole.
TEST_F(TcpServer, MessagesCutIntoPiecesArriveWhole) {
    const std::string token = tcp_frame(tcp_token_message());
    const std::string command = tcp_frame("/get_app_version");
    const struct {
        const char* where;
        size_t cut; // in the token's frame
    } cases[] = {
        {"inside the length", 1},
        {"after the ':'", token.find(':') + 1},
        {"inside the token", token.size() - 6},
        {"before the ','", token.size() - 1},
    };
    for (const auto& k : cases) {
        Client c(port);
        ASSERT_TRUE(c.send_all(token.substr(0, k.cut))) << k.where;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(c.send_all(token.substr(k.cut) + command.substr(0, 3))) << k.where;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(c.send_all(command.substr(3))) << k.where;
        EXPECT_EQ("OK", c.receive()) << k.where; // the token's answer
        EXPECT_EQ("0.46.0|OK", c.receive()) << k.where;
    }
    // A byte at a time, and the token and three commands in one send.
    {
        Client c(port);
        for (char byte : token + command)
            ASSERT_TRUE(c.send_all(std::string(1, byte)));
        EXPECT_EQ("OK", c.receive());
        EXPECT_EQ("0.46.0|OK", c.receive());
    }
    Client c(port);
    ASSERT_TRUE(c.send_all(token + command + tcp_frame("/scripts_get_num") + command));
    EXPECT_EQ("OK", c.receive());
    EXPECT_EQ("0.46.0|OK", c.receive());
    EXPECT_EQ("1", c.receive());
    EXPECT_EQ("0.46.0|OK", c.receive());
}

// An update of a mebibyte, far more than a receive brings, is one message: the script gets the
// whole text, and reading it back gives the whole text in one reply.
TEST_F(TcpServer, AMebibyteScriptUpdateArrivesWhole) {
    const int id = script_id();
    std::string source = "print('big head')\n--[[";
    while (source.size() < (1u << 20) - 40)
        source += "0123456789abcdefghijklmnopqrstuvwxyz /stop /MSG=x STOP_KSC_TCP_SERVER\n";
    source += "]]\nprint('big tail')";
    Client c(port);
    EXPECT_TRUE(c.log_in());
    EXPECT_EQ("1", ask_rendering(c, "/script_update=" + std::to_string(id) + "&" + source));
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("big head"));
    EXPECT_TRUE(log.contains("big tail"));
    EXPECT_EQ(0, log.count("error"));
    source += '\n';
    const std::string code = c.ask("/script_get_code=" + std::to_string(id));
    EXPECT_EQ(source.size(), code.size());
    EXPECT_TRUE(code == source);
    EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
}

// A command is only the start of a message: a script whose text holds every command word runs
// none of them. Its update is answered once, the connection goes on, and the script runs whole.
TEST_F(TcpServer, AScriptWhoseTextHoldsEveryCommandWordRunsNone) {
    const int id = script_id();
    const char* const words[] = {"/MSG=planted message",
                                 "/init_gl2",
                                 "/init",
                                 "/get_app_name",
                                 "/get_app_version",
                                 "/gpu_programs_get_num",
                                 "/gpu_program_get_info_by_index 0",
                                 "/gpu_program_get_code_vs=1",
                                 "/gpu_program_check_vs=x",
                                 "/gpu_program_update_ps=1&planted",
                                 "/scripts_get_num",
                                 "/script_get_info_by_index 0",
                                 "/script_get_code=1",
                                 "/script_check_lua=x",
                                 "/script_check_python=x",
                                 "/script_update=1&print('planted update')X",
                                 "/token=s3cret-token-of-the-tests",
                                 "/stop",
                                 "STOP_KSC_TCP_SERVER"};
    std::string source = "local words = [[\n";
    for (const char* word : words)
        source += std::string(word) + "\n";
    source += "]]\nlocal n, t = kz_utils.network_message_pop() print('popped ' .. n .. ':' .. t .. ' after ' "
              ".. select(2, words:gsub('\\n', '')) .. ' words')";
    Client c(port);
    EXPECT_TRUE(c.log_in());
    EXPECT_EQ("1", ask_rendering(c, "/script_update=" + std::to_string(id) + "&" + source));
    // The next reply is that of the next command: nothing else was answered.
    EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
    EXPECT_FALSE(c.closed());
    EXPECT_EQ(0, tcp_server_get_num_gl_windows());
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("popped 0: after 19 words")) << ::testing::PrintToString(log.lines());
    // Sent as a message of its own, the same text is a command.
    EXPECT_EQ("OK", c.ask("/MSG=sent alone"));
    EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("popped 10:sent alone after 19 words")) << ::testing::PrintToString(log.lines());
}

TEST_F(TcpServer, MessagesOfClientsWithTheTokenReachTheScripts) {
    const int id = script_id();
    {
        Client c(port);
        EXPECT_TRUE(c.log_in());
        EXPECT_EQ("1", ask_rendering(c, "/script_update=" + std::to_string(id) +
                                            "&local n, t = kz_utils.network_message_pop() print('popped ' .. "
                                            "n .. ':' .. t)"));
        EXPECT_EQ("OK", c.ask("/MSG=hello scripts"));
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
    const std::string update = tcp_frame("/script_update=" + std::to_string(id) + "&print('intruder')X");
    const std::string token = tcp_token_message();
    const std::string openings[] = {
        update,                                                // no token at all
        tcp_frame("/token=wrong-token") + update,              // a wrong one
        tcp_frame(token.substr(0, token.size() - 1)) + update, // a prefix of the right one
        tcp_frame(token + "-and-more") + update,
        tcp_frame(token + "\n") + update,
        tcp_frame(token + update),          // the command inside the token's message
        token + update,                     // unframed
        "300:" + tcp_frame(token) + update, // longer than any token message
    };
    log.clear();
    int peer = 10;
    for (const std::string& opening : openings) {
        // Each from a loopback address of its own, so no wrong token waits for another's.
        const std::string from = "127.0.0." + std::to_string(peer++);
        Client c(port, from.c_str());
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(c.send_all(opening));
        EXPECT_EQ("ERROR", c.receive()) << opening;
        EXPECT_EQ("", c.receive()) << opening;
        EXPECT_TRUE(c.closed()) << opening;
    }
    tcp_server_stop(g_settings);
    EXPECT_EQ(3u, refusals_in_all(log).without);
    EXPECT_EQ(5u, refusals_in_all(log).wrong);
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("tick frame"));
    EXPECT_FALSE(log.contains("intruder"));
}

TEST_F(TcpServer, UpdatesWithoutASourceAreRefused) {
    const int id = script_id();
    Client c(port);
    EXPECT_TRUE(c.log_in());
    const std::string prefix = "/script_update=" + std::to_string(id);
    EXPECT_EQ("0_no source after '&'", c.ask(prefix));       // no '&'
    EXPECT_EQ("0_no source after '&'", c.ask(prefix + "&")); // nothing after it
    EXPECT_EQ("0_no source after '&'", c.ask("/gpu_program_update_vs=1"));
    EXPECT_EQ("0_no source after '&'", c.ask("/gpu_program_update_vs=1&"));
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
    const std::string text(10 * 1024 * 1024, 'x');
    {
        // Without the token a long message is refused by its length, before its bytes come.
        Client c(port);
        c.send_all(std::to_string(text.size()) + ":");
        EXPECT_EQ("ERROR", c.receive());
        EXPECT_TRUE(c.wait_closed(5));
    }
    {
        // With it, the message is read whole (it names no command, and is answered so) and the
        // connection goes on.
        Client c(port);
        EXPECT_TRUE(c.log_in());
        ASSERT_TRUE(c.send_message(text));
        EXPECT_EQ("ERROR unknown command '" + text.substr(0, 64) + "' (/help lists them)", c.receive());
        EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
        // One longer than any source is refused by its length, and ends the connection.
        c.send_all(std::to_string(KSLAPP_TCP_MESSAGE_MAX + 1) + ":");
        EXPECT_EQ("ERROR", c.receive());
        EXPECT_TRUE(c.wait_closed(5));
        // So does one that breaks the framing.
        Client d(port);
        EXPECT_TRUE(d.log_in());
        d.send_all("5:hello;");
        EXPECT_EQ("ERROR", d.receive());
        EXPECT_TRUE(d.wait_closed(5));
    }
    Client c(port);
    EXPECT_TRUE(c.log_in());
    EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
    EXPECT_FALSE(log.contains("xxxxxxxx"));
}

// How many of the clients the server has closed within `seconds` (at least `expected` of them).
int wait_until_closed(std::vector<std::unique_ptr<Client>>& clients, size_t expected, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        size_t closed = 0;
        for (auto& c : clients)
            closed += c->wait_closed(0) ? 1 : 0;
        if (closed >= expected || std::chrono::steady_clock::now() >= until) return static_cast<int>(closed);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The clients the server keeps open present the token and are served.
void expect_served(std::vector<std::unique_ptr<Client>>& clients, const char* what) {
    for (auto& c : clients) {
        if (c->wait_closed(0)) continue;
        EXPECT_TRUE(c->log_in());
        EXPECT_EQ("0.46.0|OK", c->ask("/get_app_version")) << what;
    }
}

// Connections that have not shown the token cannot keep the user out: each new one is let in and
// the oldest silent one of its peer is closed for it, long before the token time.
TEST_F(TcpServer, SilentConnectionsCannotKeepTheUserOut) {
    const unsigned kept = g_settings.tcpip_server_token_timeout_ms;
    tcp_server_stop(g_settings);
    g_settings.tcpip_server_token_timeout_ms = 60000;
    start();
    g_settings.tcpip_server_token_timeout_ms = kept;

    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 130; ++i) {
        silent.push_back(std::make_unique<Client>(port));
        EXPECT_TRUE(silent.back()->connected());
    }
    const int closed = wait_until_closed(silent, silent.size() - KSLAPP_TCP_MAX_GUESTS_PER_PEER, 20);
    EXPECT_EQ(static_cast<int>(silent.size()) - KSLAPP_TCP_MAX_GUESTS_PER_PEER, closed);
    // The user gets in at the first try.
    Client user(port);
    EXPECT_TRUE(user.log_in());
    EXPECT_EQ(g_settings.app_name + "|OK", user.ask("/get_app_name"));
    expect_served(silent, "a silent connection left open");
}

// The guests of one peer take no room from another's; over all peers, the oldest make room.
TEST_F(TcpServer, ConnectionsWithoutTheTokenAreLimitedPerPeerAndInAll) {
    auto connect_from = [&](const char* address, int count) {
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < count; ++i)
            clients.push_back(std::make_unique<Client>(port, address));
        return clients;
    };
    std::vector<std::unique_ptr<Client>> a = connect_from("127.0.0.1", KSLAPP_TCP_MAX_GUESTS_PER_PEER);
    std::vector<std::unique_ptr<Client>> b = connect_from("127.0.0.2", 10);
    EXPECT_EQ(10 - KSLAPP_TCP_MAX_GUESTS_PER_PEER,
              wait_until_closed(b, 10 - KSLAPP_TCP_MAX_GUESTS_PER_PEER, 10));
    EXPECT_EQ(0, wait_until_closed(a, 1, 0));
    // Three more peers fill the room past its size: the first peer's, the oldest, are closed.
    std::vector<std::unique_ptr<Client>> more;
    for (const char* address : {"127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (auto& c : connect_from(address, KSLAPP_TCP_MAX_GUESTS_PER_PEER))
            more.push_back(std::move(c));
    EXPECT_EQ(KSLAPP_TCP_MAX_GUESTS_PER_PEER, wait_until_closed(a, KSLAPP_TCP_MAX_GUESTS_PER_PEER, 10));
    EXPECT_EQ(10 - KSLAPP_TCP_MAX_GUESTS_PER_PEER, wait_until_closed(b, 10, 0));
    EXPECT_EQ(0, wait_until_closed(more, 1, 0));
    expect_served(b, "the second peer's newest");
    expect_served(more, "the newer peers'");
}

// Silent connections are closed after the token time; one that has shown the token may stay
// silent for as long as its user likes.
TEST_F(TcpServer, OnlyConnectionsWithoutTheTokenHaveATimeLimit) {
    const unsigned kept = g_settings.tcpip_server_token_timeout_ms;
    tcp_server_stop(g_settings);
    g_settings.tcpip_server_token_timeout_ms = 200;
    start();
    g_settings.tcpip_server_token_timeout_ms = kept;

    Client trusted(port);
    EXPECT_TRUE(trusted.log_in());
    EXPECT_EQ("0.46.0|OK", trusted.ask("/get_app_version"));
    Client silent(port);
    EXPECT_TRUE(silent.wait_closed(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ("0.46.0|OK", trusted.ask("/get_app_version"));
}

// Lines of the log file above the debug level.
long lines_above_debug(const kstest::LogCapture& log) {
    const std::vector<std::string> messages = log.messages();
    return std::count_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.find("[debug]") == std::string::npos; });
}

// Refused connections are counted, and reported in one line at most once a second.
TEST_F(TcpServer, RefusalsAreReportedAtMostOnceASecond) {
    const int refusals = 2000;
    log.clear();
    const long lines_before = lines_above_debug(log);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < refusals; ++i) {
        Client c(port);
        c.send_message("hello");
        ASSERT_EQ("ERROR", c.receive()) << i;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    tcp_server_stop(g_settings); // reports what is left
    const std::vector<RefusalReport> reports = refusal_reports(log);
    EXPECT_LE(reports.size(), static_cast<size_t>(seconds) + 2);
    EXPECT_EQ(static_cast<unsigned>(refusals), refusals_in_all(log).without);
    EXPECT_EQ(static_cast<int>(reports.size()), log.count("refused"));
    // Nor does anything else log a line for each connection, but at the debug level.
    EXPECT_LE(lines_above_debug(log), lines_before + static_cast<long>(seconds) + 4);
}

// Connections past the thread limit are closed at once and counted with the other refusals, in one
// line at most once a second, instead of a line each.
TEST_F(TcpServer, ConnectionsPastTheThreadLimitAreCountedNotLoggedOneByOne) {
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < ksc::TcpServer::MAX_CLIENT_THREADS; ++i) {
        held.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(held.back()->log_in()) << i;
    }
    log.clear();
    const long lines_before = lines_above_debug(log);
    const int refusals = 300;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < refusals; ++i) {
        Client c(port);
        ASSERT_TRUE(c.wait_closed(60)) << i;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    tcp_server_stop(g_settings); // reports what is left
    EXPECT_EQ(static_cast<unsigned>(refusals), refusals_in_all(log).no_thread);
    EXPECT_EQ(0, log.count("max client threads"));
    EXPECT_LE(refusal_reports(log).size(), static_cast<size_t>(seconds) + 2);
    EXPECT_LE(lines_above_debug(log), lines_before + static_cast<long>(seconds) + 4);
}

// Every message gets exactly one answer, and a connection that ends gets none of its own: one
// silent for the token time, one whose peer stops sending, one that breaks the framing or sends a
// message past the limit after the token; /stop's OK is its only answer.
TEST_F(TcpServer, AConnectionThatEndsReadsNoAnswerOfItsOwn) {
    const struct {
        const char* what;
        bool log_in;
        std::string bytes;
        bool stop_sending;
        const char* answer; // null: none
    } cases[] = {
        {"silent for the token time", false, "", false, nullptr},
        {"its peer stops sending before the token", false, "", true, nullptr},
        {"its peer stops sending after the token", true, "", true, nullptr},
        {"a broken frame after the token", true, "5:hello;", false, "ERROR"},
        {"a message past the limit", true, std::to_string(KSLAPP_TCP_MESSAGE_MAX + 1) + ":", false, "ERROR"},
        {"/stop", true, tcp_frame("/stop"), false, "OK"},
        {"STOP_KSC_TCP_SERVER", true, tcp_frame("STOP_KSC_TCP_SERVER"), false, "OK"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Client c(port);
        ASSERT_TRUE(c.connected());
        if (k.log_in) {
            ASSERT_TRUE(c.log_in());
        }
        ASSERT_TRUE(c.send_all(k.bytes));
        if (k.stop_sending) {
            ASSERT_EQ(0, shutdown(c.fd(), SHUT_WR));
        }
        if (k.answer) {
            EXPECT_EQ(k.answer, c.receive());
        }
        EXPECT_EQ("", c.receive());
        EXPECT_TRUE(c.wait_closed(60));
    }
}

// The token time holds for the whole token message: one whose bytes come slower than that in all,
// though each well within it, is refused, and its connection reads no answer.
TEST_F(TcpServer, ATokenSentSlowerThanTheTokenTimeInAllIsRefused) {
    const std::string token = tcp_frame(tcp_token_message());
    ASSERT_GT(token.size() * 900, g_settings.tcpip_server_token_timeout_ms * 2);
    Client c(port);
    ASSERT_TRUE(c.connected());
    log.clear();
    for (size_t sent = 0; sent < token.size(); ++sent) {
        // A byte every 0.9 s, until the server has ended the connection.
        pollfd p{c.fd(), POLLIN, 0};
        if (poll(&p, 1, 900) != 0) break;
        ASSERT_TRUE(c.send_all(token.substr(sent, 1)));
    }
    EXPECT_EQ("", c.receive());
    EXPECT_TRUE(c.wait_closed(60));
    tcp_server_stop(g_settings);
    EXPECT_EQ(1u, refusals_in_all(log).without);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A wrong token is answered after a delay that doubles with each wrong token of its peer; while
// it runs, no token of that peer is compared, so commands sent behind a guess learn nothing
// sooner. Other peers do not wait for it, and the right token is still taken.
TEST_F(TcpServer, WrongTokensAreAnsweredAfterADelayThatGrowsPerPeer) {
    const double delay = KSLAPP_TCP_WRONG_TOKEN_DELAY_MS / 1000.0;
    for (int failures = 1; failures <= 3; ++failures) {
        Client c(port);
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ("ERROR", c.ask("/token=guess-" + std::to_string(failures)));
        EXPECT_GE(seconds_since(sent), delay * (1 << (failures - 1))) << failures;
    }
    // The fourth guess waits twice as long again. The right token, sent behind it from the same
    // peer, is compared only once that delay has passed; another peer's first guess is answered
    // before it.
    // The server reports refusals at once when its last report is a second old, else at the next
    // refusal or connection after that. Every guess is counted before it is answered, so once the
    // first three are all reported and a second has passed, the report counting a fourth tells
    // that the fourth guess has been compared.
    auto wrong_reported = [&] { return refusals_in_all(log).wrong; };
    kstest::let_time_pass(1100);
    Client guess(port); // its arrival reports what is left of the first three
    ASSERT_TRUE(kstest::wait_until([&] { return wrong_reported() == 3; })) << log.text();
    kstest::let_time_pass(1100);
    const auto sent = std::chrono::steady_clock::now();
    guess.send_message("/token=guess-4");
    ASSERT_TRUE(kstest::wait_until([&] { return wrong_reported() == 4; })) << log.text();
    Client right(port), other(port, "127.0.0.7");
    other.send_message("/token=guess-of-another-peer");
    EXPECT_EQ("ERROR", other.receive());
    char byte = 0;
    EXPECT_EQ(-1, recv(guess.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT))
        << "the fourth guess is answered later";
    right.send_message(tcp_token_message());
    right.send_message("/get_app_version");
    EXPECT_EQ("ERROR", guess.receive());
    EXPECT_GE(seconds_since(sent), delay * 8);
    EXPECT_EQ("OK", right.receive());
    EXPECT_EQ("0.46.0|OK", right.receive());
    EXPECT_GE(seconds_since(sent), delay * 8);
    tcp_server_stop(g_settings);
    EXPECT_EQ(5u, refusals_in_all(log).wrong);
}

// A server that stops does not wait out the delays of the guesses it has not answered yet.
TEST_F(TcpServer, StoppingDoesNotWaitForTheDelays) {
    std::vector<std::unique_ptr<Client>> first, second;
    for (int i = 0; i < KSLAPP_TCP_MAX_GUESTS_PER_PEER; ++i) {
        first.push_back(std::make_unique<Client>(port));
        first.back()->send_message("/token=guess");
    }
    for (auto& c : first)
        EXPECT_EQ("ERROR", c->receive());
    // Four more at once: answered after 4, 8, 16 and 16 s. The stop comes once the server has read
    // them all, so they wait their delays.
    const int read_before = log.count("TCP server client recv:");
    for (int i = 0; i < KSLAPP_TCP_MAX_GUESTS_PER_PEER; ++i) {
        second.push_back(std::make_unique<Client>(port));
        second.back()->send_message("/token=guess");
    }
    ASSERT_TRUE(kstest::wait_until([&] {
        return log.count("TCP server client recv:") >= read_before + KSLAPP_TCP_MAX_GUESTS_PER_PEER;
    })) << log.text();
    const auto begin = std::chrono::steady_clock::now();
    tcp_server_stop(g_settings);
    // Well short of the 16 s the last of them waits, with room for a busy machine's stop.
    EXPECT_LT(seconds_since(begin), 12.0);
    for (auto& c : second)
        EXPECT_TRUE(c->wait_closed(5));
}

TEST_F(TcpServer, GpuProgramsAreListedReadCheckedOnAHiddenWindowAndReplaced) {
    Client c(port);
    EXPECT_TRUE(c.log_in());
    EXPECT_EQ("1", c.ask("/gpu_programs_get_num"));
    const std::string info = c.ask("/gpu_program_get_info_by_index 0");
    int id = 0;
    char name[64] = {0};
    ASSERT_EQ(2, sscanf(info.c_str(), "%d_%63s", &id, name)) << info;
    EXPECT_STREQ("flat", name);
    EXPECT_EQ("0_", c.ask("/gpu_program_get_info_by_index 7"));
    const std::string ids = std::to_string(id);
    EXPECT_NE(std::string::npos, c.ask("/gpu_program_get_code_vs=" + ids).find("gl_Position = gl_Vertex"));
    EXPECT_EQ("ERROR", c.ask("/gpu_program_get_code_gs=" + ids)); // no geometry stage

    // The checks compile on a hidden window of the connection's own, which /init makes; a second
    // request makes no second one.
    EXPECT_EQ("ERROR no GL window to compile on: send /init first",
              c.ask("/gpu_program_check_vs=#version 120\nvoid main() { gl_Position = vec4(0.0); }"));
    EXPECT_EQ("OK", c.ask("/init_gl2"));
    EXPECT_EQ("OK", c.ask("/init"));
    EXPECT_EQ("1_", c.ask("/gpu_program_check_vs=#version 120\nvoid main() { gl_Position = vec4(0.0); }"));
    EXPECT_EQ(1, tcp_server_get_num_gl_windows());
    // A failed check answers with the compiler's message.
    const std::string failed =
        c.ask("/gpu_program_check_vs=#version 120\nvoid main() { gl_Position = nothing; }");
    EXPECT_EQ(0u, failed.rfind("0_", 0)) << failed;
    EXPECT_NE(std::string::npos, failed.find("nothing")) << failed;
    EXPECT_EQ("1_", c.ask("/gpu_program_check_ps=#version 120\nvoid main() { gl_FragColor = vec4(0.5); }"));
    // The stage is the one the command names, whatever command names its source holds.
    const std::string wrong_stage = c.ask("/gpu_program_check_ps=#version 120\n// /gpu_program_check_vs=\n"
                                          "void main() { gl_Position = vec4(0.0); }");
    EXPECT_EQ(0u, wrong_stage.rfind("0_", 0)) << wrong_stage;

    const std::string red = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
    // Answered once the next frame has linked it; reading it back then gives what runs.
    EXPECT_EQ("1", ask_rendering(c, "/gpu_program_update_ps=" + ids + "&" + red));
    EXPECT_EQ(red, c.ask("/gpu_program_get_code_ps=" + ids));
}

// An update is checked as a file edit is: a text that does not compile, a program that is not
// there, or a text that compiles but does not link when the next frame applies it is answered 0
// with the reason, and the program keeps running what it ran.
TEST_F(TcpServer, GpuProgramUpdatesThatFailAreAnsweredWithTheReasonAndLeaveTheProgram) {
    Client c(port);
    EXPECT_TRUE(c.log_in());
    const std::string info = c.ask("/gpu_program_get_info_by_index 0");
    const std::string ids = info.substr(0, info.find('_'));
    const std::string running = c.ask("/gpu_program_get_code_ps=" + ids);
    ASSERT_NE(std::string::npos, running.find("gl_FragColor = vec4(1.0)")) << running;

    // No /init: the update makes the connection's window itself.
    const std::string broken =
        c.ask("/gpu_program_update_ps=" + ids + "&#version 120\nvoid main() { gl_FragColor = nothing; }");
    EXPECT_EQ(0u, broken.rfind("0_", 0)) << broken;
    EXPECT_NE(std::string::npos, broken.find("nothing")) << broken;
    EXPECT_EQ(1, log.count_containing("[error]\tGPU program flat - pixel shader error: "));
    EXPECT_EQ("0_no GPU program 9999",
              c.ask("/gpu_program_update_ps=9999&#version 120\nvoid main() { gl_FragColor = vec4(0.0); }"));
    ASSERT_EQ(1, demo.frame());
    EXPECT_EQ(running, c.ask("/gpu_program_get_code_ps=" + ids));

    // Compiles, does not link: the stage calls a function nobody defines.
    const std::string unlinked =
        "#version 120\nvec4 declared_only();\nvoid main() { gl_FragColor = declared_only(); }";
    log.clear();
    const std::string refused = ask_rendering(c, "/gpu_program_update_ps=" + ids + "&" + unlinked);
    EXPECT_EQ(0u, refused.rfind("0_", 0)) << refused;
    EXPECT_NE(std::string::npos, refused.find("declared_only")) << refused;
    EXPECT_EQ(1, log.count_containing("[error]\tGPU program flat - link error (stages: Vertex, Pixel): "))
        << log.text();
    EXPECT_EQ(running, c.ask("/gpu_program_get_code_ps=" + ids));
    ASSERT_EQ(1, demo.frame());
    EXPECT_EQ(running, c.ask("/gpu_program_get_code_ps=" + ids));
}

// Every message is answered once: an unknown command, /help, /MSG, a check before /init, a script
// update that does not compile or names no script. A script update keeps its text whole.
TEST_F(TcpServer, EveryMessageGetsOneAnswer) {
    const int id = script_id();
    Client c(port);
    EXPECT_TRUE(c.log_in());
    const std::string help = c.ask("/help");
    for (const char* command :
         {"/get_app_name", "/get_app_version", "/MSG=", "/scripts_get_num", "/script_get_info_by_index",
          "/script_get_code=", "/script_check_lua=", "/script_check_python=", "/script_update=",
          "/gpu_programs_get_num", "/gpu_program_get_info_by_index", "/gpu_program_get_code_", "/init",
          "/init_gl2", "/gpu_program_check_", "/gpu_program_update_", "/stop"})
        EXPECT_NE(std::string::npos, help.find(command)) << command;
    EXPECT_EQ("ERROR unknown command '/hlep' (/help lists them)", c.ask("/hlep"));
    EXPECT_EQ("ERROR unknown command '/gpu_program_check_xs' (/help lists them)",
              c.ask("/gpu_program_check_xs=void main() {}"));
    EXPECT_EQ("ERROR no message after '='", c.ask("/MSG="));
    EXPECT_EQ("ERROR no GL window to compile on: send /init first", c.ask("/gpu_program_check_ps=x"));

    const std::string sid = std::to_string(id);
    EXPECT_EQ("0_no script 9999", c.ask("/script_update=9999&print('nowhere')"));
    const std::string refused = c.ask("/script_update=" + sid + "&print('half'");
    EXPECT_EQ(0u, refused.rfind("0_", 0)) << refused;
    EXPECT_NE(std::string::npos, refused.find("')' expected")) << refused;
    // One that fails in its first run is refused with its error once that run is over.
    const std::string failed = ask_rendering(c, "/script_update=" + sid + "&error('fails at once')");
    EXPECT_EQ(0u, failed.rfind("0_", 0)) << failed;
    EXPECT_NE(std::string::npos, failed.find("fails at once")) << failed;
    EXPECT_EQ("1", c.ask("/scripts_get_num")); // no script was added
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("tick frame")); // the last good text runs on
    // Its last character is the text's own: "render(q)" arrives as written.
    EXPECT_EQ("1", ask_rendering(c, "/script_update=" + sid + "&local q = 'whole' print(q)"));
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("whole"));
    EXPECT_EQ("local q = 'whole' print(q)\n", c.ask("/script_get_code=" + sid));
    // A zero byte would cut the text where it stands: the update is refused, and says where.
    EXPECT_EQ("0_the text holds a NUL byte at line 2, column 4",
              c.ask("/script_update=" + sid + "&print('a')\n-- " + std::string(1, '\0') + "\nprint('b')"));
    EXPECT_EQ("local q = 'whole' print(q)\n", c.ask("/script_get_code=" + sid));
    EXPECT_EQ(0, log.count("ERROR"));
    c.send_message("/stop");
    EXPECT_EQ("OK", c.receive());
    EXPECT_TRUE(c.wait_closed(5));
}

// The client that docs/command_server.md shows runs as written there and gets an answer to every
// message it sends; its update reaches the script.
TEST_F(TcpServer, TheDocumentedClientRunsAsWritten) {
    const std::string doc = kstest::read_file(KESTRUN_DEMOS_SOURCE_DIR "/../docs/command_server.md");
    const size_t marker = doc.find("<!-- client example -->");
    ASSERT_NE(std::string::npos, marker);
    const size_t start = doc.find("```python\n", marker);
    ASSERT_NE(std::string::npos, start);
    const size_t end = doc.find("\n```", start + 10);
    ASSERT_NE(std::string::npos, end);
    std::ofstream(dir.file("client.py")) << doc.substr(start + 10, end + 1 - (start + 10));
    const std::string command = "cd " + dir.path() + " && timeout 60 python3 client.py " +
                                std::to_string(port) + " " + tcp_server_token_path(g_settings) +
                                " >client_out.txt 2>&1";
    const int status = while_rendering([&] { return kstest::run_command(command); });
    const std::string out = kstest::read_file(dir.file("client_out.txt"));
    ASSERT_EQ(0, status) << out;
    for (const char* line :
         {"token: OK\n", "script: ", "_1_tick\n", "check: 1_\n", "update: 1\n", "stop: OK\n"})
        EXPECT_NE(std::string::npos, out.find(line)) << line << "\n" << out;
    log.clear();
    ASSERT_EQ(1, demo.frame());
    EXPECT_TRUE(log.contains("sent by the client"));
}

TEST_F(TcpServer, HiddenGlWindowsAreBoundedOverAllConnections) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < KSLAPP_TCP_MAX_SERVER_GL_WINDOWS + 1; ++i) {
        clients.emplace_back(new Client(port));
        EXPECT_TRUE(clients.back()->log_in());
        // The one past the bound is told so.
        EXPECT_EQ(i < KSLAPP_TCP_MAX_SERVER_GL_WINDOWS
                      ? "OK"
                      : "ERROR no GL window: at most 4 at a time over all connections",
                  clients.back()->ask("/init_gl2"));
        EXPECT_EQ("0.46.0|OK", clients.back()->ask("/get_app_version"));
    }
    EXPECT_EQ(1, log.count("no server GL window: at most"));
    // Every connection frees its window when it ends: a new one gets one again.
    EXPECT_EQ(KSLAPP_TCP_MAX_SERVER_GL_WINDOWS, tcp_server_get_num_gl_windows());
    clients.clear();
    // The server threads free the windows once they see their connections end.
    const auto freeing = std::chrono::steady_clock::now();
    while (tcp_server_get_num_gl_windows() > 0 && seconds_since(freeing) < 60.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(0, tcp_server_get_num_gl_windows());
    Client c(port);
    EXPECT_TRUE(c.log_in());
    EXPECT_EQ("OK", c.ask("/init_gl2"));
    EXPECT_EQ("1_", c.ask("/gpu_program_check_vs=#version 120\nvoid main() { gl_Position = vec4(0.0); }"));
}

// A token file the server does not take: missing, empty, readable or writable by others, or a
// token short enough to guess.
TEST_F(TcpServer, ATokenFileThatIsMissingEmptyOpenToOthersOrShortIsRefusedAndSaysWhy) {
    tcp_server_stop(g_settings);
    const std::string token = std::string(TCP_TOKEN) + "\n";
    const struct {
        const char* content; // null: no file
        mode_t mode;
        const char* why;
    } cases[] = {
        {nullptr, 0600, "the token file cannot be read"},
        {"\n", 0600, "the token file holds no token"},
        {"   \r\n", 0600, "the token file holds no token"},
        {token.c_str(), 0644, "(mode 0644): chmod 600"},
        {token.c_str(), 0640, "(mode 0640): chmod 600"},
        {token.c_str(), 0604, "(mode 0604): chmod 600"},
        {token.c_str(), 0620, "(mode 0620): chmod 600"},
        {token.c_str(), 0602, "(mode 0602): chmod 600"},
        {"s3cret-token\n", 0600, "the token is shorter than 16 characters"},
        {"fifteen-chars-x\n", 0600, "the token is shorter than 16 characters"},
    };
    for (const auto& c : cases) {
        remove(tcp_server_token_path(g_settings).c_str());
        if (c.content) kstest::write_token_file(tcp_server_token_path(g_settings), c.content, c.mode);
        log.clear();
        EXPECT_EQ(0, tcp_server_start(g_settings, port)) << c.why;
        EXPECT_TRUE(log.contains(c.why)) << c.why << ::testing::PrintToString(log.lines());
        EXPECT_TRUE(log.contains(tcp_server_token_path(g_settings)));
        EXPECT_FALSE(tcp_server_is_listening(g_settings));
        tcp_server_stop(g_settings);
    }
    // A directory or a FIFO at the token's path holds no token; the FIFO is not waited on.
    for (const bool fifo : {false, true}) {
        const std::string path = tcp_server_token_path(g_settings);
        remove(path.c_str());
        ASSERT_EQ(0, fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0755));
        log.clear();
        EXPECT_EQ(0, tcp_server_start(g_settings, port));
        EXPECT_TRUE(log.contains(fifo ? "the token file is not a regular file (" + path + ")"
                                      : "the token file is a directory, not a regular file (" + path + ")"))
            << ::testing::PrintToString(log.lines());
        EXPECT_FALSE(log.contains("chmod 600 it"));
        EXPECT_FALSE(tcp_server_is_listening(g_settings));
        tcp_server_stop(g_settings);
        remove(path.c_str());
    }
    // Sixteen characters, readable by its owner: served.
    kstest::write_token_file(tcp_server_token_path(g_settings), "sixteen-chars-xy\n", 0400);
    start();
    Client c(port);
    EXPECT_EQ("OK", c.ask("/token=sixteen-chars-xy"));
    EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
}

// The protocol carries the token and the sources as they are: an address other hosts can reach is
// warned about.
TEST_F(TcpServer, AnAddressBeyondLoopbackIsWarnedAboutAsUnencrypted) {
    const struct {
        const char* address;
        bool warned;
    } cases[] = {{"127.0.0.1", false}, {"127.0.0.2", false}, {"0.0.0.0", true}};
    for (const auto& k : cases) {
        tcp_server_stop(g_settings);
        g_settings.tcpip_server_address = k.address;
        log.clear();
        start();
        EXPECT_EQ(k.warned, log.contains("unencrypted")) << k.address;
    }
    g_settings.tcpip_server_address = "127.0.0.1";
}

// A port another program holds: the server says it did not start, and never that it listens.
TEST_F(TcpServer, APortAnotherProgramHoldsIsAServerThatDidNotStart) {
    tcp_server_stop(g_settings);
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(holder, 1));
    log.clear();
    EXPECT_EQ(0, tcp_server_start(g_settings, port));
    EXPECT_FALSE(tcp_server_is_listening(g_settings));
    EXPECT_TRUE(
        log.contains("Tcp server - not started: cannot listen on 127.0.0.1 port " + std::to_string(port)))
        << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("listening on"));
    // Once the port is free again, a new start serves on it.
    close(holder);
    ASSERT_EQ(1, tcp_server_start(g_settings, port));
    Client c(port);
    EXPECT_TRUE(c.log_in());
    EXPECT_EQ("0.46.0|OK", c.ask("/get_app_version"));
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

// The reader of the server's messages, fed as the network cuts them.
TEST(TcpFraming, MessagesAreTakenWholeWhereverTheyAreCut) {
    const std::string stream = kslapp_frame(std::string("/get_app_version")) + kslapp_frame(std::string()) +
                               kslapp_frame(std::string("a,b:c\0d", 7)) +
                               kslapp_frame(std::string(100000, 'q'));
    const std::vector<std::string> expected = {"/get_app_version", "", std::string("a,b:c\0d", 7),
                                               std::string(100000, 'q')};
    EXPECT_EQ("16:/get_app_version,", kslapp_frame(std::string("/get_app_version")));
    EXPECT_EQ("0:,", kslapp_frame(nullptr, 5));
    for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(4096), stream.size()}) {
        KSLAPP_FrameReader reader(1u << 20);
        std::vector<std::string> got;
        std::string message;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
            KSLAPP_FrameStatus status;
            while ((status = reader.next(&message)) == KSLAPP_FrameStatus::message)
                got.push_back(message);
            ASSERT_EQ(KSLAPP_FrameStatus::more, status) << piece << ": " << reader.error();
        }
        EXPECT_TRUE(got == expected) << "pieces of " << piece;
    }
}

TEST(TcpFraming, AStreamThatBreaksTheFramingStaysBroken) {
    const struct {
        const char* bytes;
        size_t max_payload;
        KSLAPP_FrameStatus status; // of the first message
        const char* error;
    } cases[] = {
        {"5:hello,", 5, KSLAPP_FrameStatus::message, ""},
        {"5:hel", 5, KSLAPP_FrameStatus::more, ""},
        {"12345", 99999, KSLAPP_FrameStatus::more, ""},
        {"5:hello;", 5, KSLAPP_FrameStatus::broken, "does not end with ','"},
        {"5:hello world", 5, KSLAPP_FrameStatus::broken, "does not end with ','"},
        {":hello,", 5, KSLAPP_FrameStatus::broken, "does not start with its length"},
        {"hello", 5, KSLAPP_FrameStatus::broken, "does not start with its length"},
        {" 5:hello,", 5, KSLAPP_FrameStatus::broken, "does not start with its length"},
        {"-5:hello,", 5, KSLAPP_FrameStatus::broken, "does not start with its length"},
        {"05:hello,", 5, KSLAPP_FrameStatus::broken, "leading zero"},
        {"6:hello!,", 5, KSLAPP_FrameStatus::broken, "longer than 5 bytes"},
        // Refused by the length alone, before the colon and the bytes.
        {"100", 5, KSLAPP_FrameStatus::broken, "longer than 5 bytes"},
        {"99999999999999999999:", ~size_t(0), KSLAPP_FrameStatus::broken, "too many digits"},
    };
    for (const auto& k : cases) {
        KSLAPP_FrameReader reader(k.max_payload);
        reader.feed(k.bytes, strlen(k.bytes));
        std::string message;
        EXPECT_EQ(k.status, reader.next(&message)) << k.bytes;
        EXPECT_NE(std::string::npos, reader.error().find(k.error)) << k.bytes << ": " << reader.error();
        if (k.status != KSLAPP_FrameStatus::broken) continue;
        // Nothing fed afterwards mends it.
        reader.feed("2:ok,", 5);
        EXPECT_EQ(KSLAPP_FrameStatus::broken, reader.next(&message)) << k.bytes;
    }
    // A limit raised after the first message applies to those already received but not taken.
    KSLAPP_FrameReader reader(5);
    const std::string both = kslapp_frame(std::string("short")) + kslapp_frame(std::string(50, 'L'));
    reader.feed(both.data(), both.size());
    std::string message;
    ASSERT_EQ(KSLAPP_FrameStatus::message, reader.next(&message));
    reader.set_max_payload(50);
    ASSERT_EQ(KSLAPP_FrameStatus::message, reader.next(&message));
    EXPECT_EQ(std::string(50, 'L'), message);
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
    kstest::write_token_file(dir.file(KSLAPP_TCP_TOKEN_FILE_NAME), std::string(TCP_TOKEN) + "\n");
    player.move_command_server();
    // The run lasts long enough after its first frame for a loaded machine's client to log in and ask;
    // a sanitizer build on a busy machine may take many seconds to reach its server.
    ASSERT_TRUE(
        player.start({"/demofile=\"hello.kslz\"", "/start_tcpip_server", "/benchmark_duration_ms=10000"}));
    const unsigned short port = player.command_server_port(120000);
    ASSERT_NE(0, port) << player.log_text() << player.finish(1000).err;

    std::unique_ptr<Client> client;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(client && client->connected()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        client = std::make_unique<Client>(port);
    }
    ASSERT_TRUE(client && client->connected()) << player.log_text() << player.finish(1000).err;
    EXPECT_TRUE(client->log_in());
    EXPECT_EQ("Kestrun Player|OK", client->ask("/get_app_name"));
    EXPECT_EQ("OK", client->ask("/init"));

    const kstest::ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("LeakSanitizer")) << r.err;
}

} // namespace
