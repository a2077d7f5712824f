// The player's small services: the online version check against a local server, the GPU
// temperature tool, the board information, the C-array writer and the console buffers.
#include <gtest/gtest.h>

#include "kestrun_desktop_tools.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"

#include "kstest.h"
#include "kstest_log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A plain HTTP server on loopback that answers one request with `body` and keeps the request line.
class OneAnswerServer {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back for
    // url(). The socket listens before the constructor returns, so a client may connect even if
    // the thread has not reached accept yet.
    explicit OneAnswerServer(const std::string& body) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 1);
        // The body is captured by copy because the argument may be a temporary that is gone before
        // the thread answers. The thread starts in the constructor body, when request_ is already
        // constructed.
        thread_ = std::thread([this, body] {
            const int client = accept(fd_, nullptr, nullptr);
            // Accept fails when the destructor shuts the socket down before a client came; the
            // thread then just ends.
            if (client < 0) return;
            char buf[4096] = {0};
            const ssize_t n = recv(client, buf, sizeof(buf) - 1, 0);
            // Stored before the answer is sent, so a client that has received its answer finds the
            // request recorded.
            if (n > 0) request_ = std::string(buf, static_cast<size_t>(n));
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            // MSG_NOSIGNAL turns a connection closed by the client into an error return instead of
            // a SIGPIPE that would end the test process.
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        });
    }
    // The shutdown wakes a thread still blocked in accept, so the join can finish. Without the
    // join, destroying a running std::thread would terminate the process.
    ~OneAnswerServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/kestrun/ver.php"; }
    // Valid once the check has returned.
    const std::string& request() const { return request_; }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    std::string request_;
};

TEST(VersionCheck, AnswersOfALocalServerAreParsed) {
    kstest::LogCapture log;
    const struct {
        const char* body;
        int status;
    } cases[] = {
        {"<html>latest: [0.47.0.0]</html>", 1},
        {"[1.0.0.0]", 1},
        {"[0.46.0.1]", 1},
        {"[0.46.0.0]", 0},
        {"[0.45.9.9]", 0},
        {"latest: 0.47.0.0", -1},
        {"[0.47.0.0", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        // The server answers a single request, so each case needs its own, with its own port and
        // address.
        OneAnswerServer server(c.body);
        g_settings.version_check_url = server.url();
        // Reset so that a result of the previous case cannot pass for this one.
        g_settings.online_version = KSLAPP_OnlineVersion();
        EXPECT_EQ(c.status, check_online_version()) << c.body;
        EXPECT_NE(std::string::npos, server.request().find("GET /kestrun/ver.php?id=7 ")) << server.request();
    }
    g_settings.version_check_url.clear();
}

TEST(VersionCheck, NothingIsAskedWithoutAnAddress) {
    g_settings.version_check_url.clear();
    // The check is switched on, which leaves the empty address as the reason for not starting.
    g_settings.check_version = true;
    EXPECT_EQ(-1, check_online_version());
    EXPECT_EQ(0, version_check_start(g_settings));
    EXPECT_EQ(0, g_run.online_check_thread_running);
}

TEST(VersionCheck, TheThreadOnlyLogsWhatItLearnt) {
    kstest::LogCapture log;
    OneAnswerServer server("[0.47.1.2]");
    g_settings.version_check_url = server.url();
    g_settings.check_version = true;
    // ASSERT, because joining a thread that was never started is undefined. The join must also
    // come before the status is read, since the thread writes it.
    ASSERT_EQ(1, version_check_start(g_settings));
    pthread_join(g_run.online_check_thread, nullptr);
    g_run.online_check_thread_running = 0;
    EXPECT_EQ(1, g_settings.online_version.status);
    EXPECT_TRUE(log.contains("[CHECKVERSION] A new version is available online: 0.47.1.2"));
    g_settings.version_check_url.clear();
}

TEST(VersionCheck, AVersionNumberThatCannotBeReadKeepsItsValue) {
    KSLAPP_OnlineVersion v;
    // The 9 is a marker: "x" is no number, so the last part keeps it while the others are
    // overwritten, and the answer still counts as parsed.
    v.version[3] = 9;
    EXPECT_EQ(1, parse_version_answer("[0.47.0.x]", &v));
    EXPECT_EQ(0, v.version[0]);
    EXPECT_EQ(47, v.version[1]);
    EXPECT_EQ(9, v.version[3]);
    EXPECT_EQ(-1, parse_version_answer(nullptr, &v));
}

// A stand-in for the vendor's settings tool, found first on PATH.
class GpuTool : public ::testing::Test {
protected:
    void SetUp() override {
        old_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (dir.path() + ":" + old_path).c_str(), 1);
        // A failed query clears this flag in the global settings, so it is set again before and
        // after each test.
        g_settings.nvidia_settings_first = true;
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        g_settings.nvidia_settings_first = true;
    }
    // The text becomes the format of the shell's printf, so callers write \\n for a line break and
    // must avoid single quotes and percent signs. The script also saves its arguments in "args",
    // which shows whether and how it was called.
    void tool_prints(const std::string& lines) {
        const std::string path = dir.file("nvidia-settings");
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        fprintf(f, "#!/bin/sh\nprintf '%s'\necho \"$@\" > '%s'\n", lines.c_str(), dir.file("args").c_str());
        fclose(f);
        chmod(path.c_str(), 0755);
    }
    kstest::TempDir dir;
    std::string old_path;
};

TEST_F(GpuTool, TheFirstPositiveLineIsTheTemperature) {
    // "no reading" and 0 are passed over, 61 is the first positive value and is taken, and 70 is
    // ignored.
    tool_prints("no reading\\n0\\n61\\n70\\n");
    EXPECT_FLOAT_EQ(61.0f, query_gpu_temperature(1));
    EXPECT_EQ("-q [gpu:1]/GPUCoreTemp -t\n", kstest::read_file(dir.file("args")));
    EXPECT_TRUE(g_settings.nvidia_settings_first);
}

TEST_F(GpuTool, AfterOneFailureTheToolIsNotAskedAgain) {
    tool_prints("0\\n");
    EXPECT_FLOAT_EQ(0.0f, query_gpu_temperature(0));
    EXPECT_FALSE(g_settings.nvidia_settings_first);
    // With the old record removed, "args" can reappear only if the tool runs again. The tool would
    // now print 55, so the 0 below also shows that it was not asked.
    remove(dir.file("args").c_str());
    tool_prints("55\\n");
    EXPECT_FLOAT_EQ(0.0f, query_gpu_temperature(0));
    EXPECT_FALSE(kstest::file_exists(dir.file("args")));
}

TEST_F(GpuTool, AMissingToolIsAFailure) {
    // PATH is cut down to the empty test directory, so a tool installed on the machine cannot be
    // found.
    setenv("PATH", dir.path().c_str(), 1);
    EXPECT_FLOAT_EQ(0.0f, query_gpu_temperature(0));
    EXPECT_FALSE(g_settings.nvidia_settings_first);
}

TEST(BoardInfo, FirstLineWithoutItsLineEnd) {
    kstest::TempDir dir;
    char buffer[128];
    const std::string path = dir.file("board_info");
    FILE* f = fopen(path.c_str(), "w");
    fputs("Board rev 1.2\r\nsecond line\n", f);
    fclose(f);
    EXPECT_EQ(1, read_board_info_file(path.c_str(), buffer));
    EXPECT_STREQ("Board rev 1.2", buffer);

    f = fopen(path.c_str(), "w");
    // A line longer than the buffer is cut: of 300 characters 126 arrive in the 128 bytes, still
    // terminated.
    fputs(std::string(300, 'b').c_str(), f);
    fclose(f);
    EXPECT_EQ(1, read_board_info_file(path.c_str(), buffer));
    EXPECT_EQ(std::string(126, 'b'), buffer);

    // Opening for writing and closing at once leaves an empty file, which has no first line and
    // fails like a missing one.
    f = fopen(path.c_str(), "w");
    fclose(f);
    EXPECT_EQ(0, read_board_info_file(path.c_str(), buffer));
    EXPECT_EQ(0, read_board_info_file(dir.file("missing").c_str(), buffer));
    EXPECT_EQ(0, read_board_info(nullptr));
}

TEST(CArraySource, OneAssignmentPerCharacter) {
    kstest::TempDir dir;
    const std::string path = dir.file("key.c");
    ASSERT_EQ(1, write_c_array_source("ab", path.c_str()));
    // The size is the text length plus one, 2 + 1 = 3, and the zero initialiser supplies the
    // terminator that gets no assignment of its own.
    EXPECT_EQ("char KEY[3] = { 0 };\nKEY[0] = 'a';\nKEY[1] = 'b';", kstest::read_file(path));
    EXPECT_EQ(0, write_c_array_source(nullptr, path.c_str()));
    EXPECT_EQ(0, write_c_array_source("ab", dir.file("no/such/dir/key.c").c_str()));
}

TEST(Console, BuffersCollectTextAndLines) {
    console_clear();
    console_append("one", true);
    // The text gains a line break with either value of the flag, and the null append that follows
    // adds neither text nor a line.
    console_append("two", false);
    console_append(nullptr, true);
    EXPECT_STREQ("one\ntwo\n", console_get_text());
    EXPECT_EQ(2u, g_settings.console_lines.size());
    console_clear();
    EXPECT_STREQ("", console_get_text());
    EXPECT_TRUE(g_settings.console_lines.empty());

    console2_append("x", true);
    EXPECT_STREQ("x\n", console2_get_text());
    console2_clear();
    EXPECT_STREQ("", console2_get_text());
    EXPECT_EQ(0, console_print(nullptr));
    EXPECT_EQ(0, open_with_desktop(""));
    EXPECT_EQ(0, open_with_desktop(nullptr));
}

// Render threads append while another thread clears: the lock keeps the buffer whole.
TEST(Console, AppendsFromManyThreads) {
    console_clear();
    std::thread threads[4];
    for (std::thread& t : threads)
        t = std::thread([] {
            for (int i = 0; i < 500; ++i)
                console_append("abc", true);
        });
    for (std::thread& t : threads)
        t.join();
    // Four threads append 500 times, giving 2000 entries of four bytes, "abc" and a line break:
    // 8000 in all. A lost append would lower one of the two counts.
    EXPECT_EQ(2000u * 4u, std::string(console_get_text()).size());
    EXPECT_EQ(2000u, g_settings.console_lines.size());
    console_clear();
}

} // namespace
