// The command server's clients read and replace the demo's scripts on their own threads while the
// test's thread renders its frames, which apply the replacements: every source read is one whole
// version, and nothing reads a source while it is freed (the thread sanitizer's run selects this
// suite by its name).
#include <gtest/gtest.h>

#include "kestrun_tcp_server.h"

#include "player_tcp_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int SCRIPTS = 4;
constexpr int CLIENTS = 20;
constexpr int ROUNDS = 200;

std::string scene() {
    std::string xml;
    for (int i = 0; i < SCRIPTS; ++i)
        xml += "<script name=\"s" + std::to_string(i) +
               "\" run_mode=\"FRAME\" language=\"LUA\"><raw_data><![CDATA[print('s" + std::to_string(i) +
               " as loaded')]]></raw_data></script>";
    return xml;
}

// One version of a script: its first line holds its whole length, and its sizes differ from one
// version to the next, so that every replacement frees a buffer of another size.
std::string version(int script, int client, int round) {
    const size_t pad = static_cast<size_t>(client * 7919 + round * 104729) % 40000;
    const std::string body = " s" + std::to_string(script) + "\nprint('s" + std::to_string(script) + " by c" +
                             std::to_string(client) + " r" + std::to_string(round) + "')\n--[[" +
                             std::string(pad, static_cast<char>('a' + client % 26)) + "]]\n";
    char head[16] = {0};
    snprintf(head, sizeof(head), "-- %08zu", body.size() + 11);
    return head + body;
}

// True for the text a script was loaded with, or for one whole version of it.
bool is_whole(const std::string& code, int script, const std::string& loaded) {
    if (code == loaded) return true;
    size_t length = 0;
    if (sscanf(code.c_str(), "-- %8zu", &length) != 1 || code.size() != length) return false;
    return code.compare(11, 4, " s" + std::to_string(script) + "\n") == 0 &&
           code.compare(length - 3, 3, "]]\n") == 0;
}

class TcpServerThreads : public kstest::TcpServerTest {
protected:
    TcpServerThreads() : kstest::TcpServerTest(scene()) {}

    // The scripts' ids and their texts as loaded, as a client learns them.
    void read_scripts(std::vector<int>* ids, std::vector<std::string>* loaded) {
        kstest::TcpClient c(port);
        EXPECT_TRUE(c.log_in());
        for (int i = 0; i < SCRIPTS; ++i) {
            int id = 0, language = 0;
            char name[64] = {0};
            const std::string info = c.ask("/script_get_info_by_index " + std::to_string(i));
            EXPECT_EQ(3, sscanf(info.c_str(), "%d_%d_%63s", &id, &language, name)) << info;
            ids->push_back(id);
            loaded->push_back(c.ask("/script_get_code=" + std::to_string(id)));
            EXPECT_NE(std::string::npos, loaded->back().find(" as loaded")) << loaded->back();
        }
    }
};

TEST_F(TcpServerThreads, TwentyClientsReadAndReplaceScriptsWhileFramesRender) {
    std::vector<int> ids;
    std::vector<std::string> loaded;
    read_scripts(&ids, &loaded);
    ASSERT_EQ(static_cast<size_t>(SCRIPTS), ids.size());
    std::atomic<int> running{CLIENTS};
    std::mutex faults_lock;
    std::vector<std::string> faults;
    auto fault = [&](const std::string& what) {
        std::lock_guard<std::mutex> guard(faults_lock);
        if (faults.size() < 10) faults.push_back(what);
    };

    // The connections show the token one after another: no more wait at the door at once than
    // it lets in.
    std::vector<std::unique_ptr<kstest::TcpClient>> connections;
    for (int client = 0; client < CLIENTS; ++client) {
        connections.push_back(std::make_unique<kstest::TcpClient>(port, nullptr, 60));
        EXPECT_TRUE(connections.back()->log_in());
        ASSERT_EQ(std::to_string(SCRIPTS), connections.back()->ask("/scripts_get_num"));
    }
    std::vector<std::thread> clients;
    for (int client = 0; client < CLIENTS; ++client) {
        clients.emplace_back([&, client] {
            kstest::TcpClient& c = *connections[static_cast<size_t>(client)];
            for (int round = 0; round < ROUNDS; ++round) {
                const int script = (client + round) % SCRIPTS;
                const std::string id = std::to_string(ids[static_cast<size_t>(script)]);
                std::string text = version(script, client, round);
                text.pop_back(); // the server adds the line end
                // Updates of one script that meet in one frame: the newest is tried, the others refused.
                const std::string answer = c.ask("/script_update=" + id + "&" + text);
                if (answer != "1" && answer != "0_a newer update replaced it before the script ran")
                    fault("an update was answered " + answer);
                for (int other = 0; other < SCRIPTS; ++other) {
                    const std::string code =
                        c.ask("/script_get_code=" + std::to_string(ids[static_cast<size_t>(other)]));
                    if (!is_whole(code, other, loaded[static_cast<size_t>(other)]))
                        fault("script " + std::to_string(other) + " read as " + code.substr(0, 40) +
                              "... of " + std::to_string(code.size()) + " bytes");
                }
                if (c.ask("/scripts_get_num") != std::to_string(SCRIPTS)) fault("a wrong count of scripts");
            }
            --running;
        });
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int frames = 0;
    while (running > 0 && std::chrono::steady_clock::now() < give_up) {
        EXPECT_EQ(1, demo.frame());
        ++frames;
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    EXPECT_GT(frames, 0);

    // The newest versions run whole.
    log.clear();
    ASSERT_EQ(1, demo.frame());
    for (int script = 0; script < SCRIPTS; ++script)
        EXPECT_EQ(1, log.count("s" + std::to_string(script) + " by c")) << script;
    EXPECT_EQ(0, log.count("error")) << ::testing::PrintToString(log.lines());
}

} // namespace
