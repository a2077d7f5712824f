// The display the real player opens and what it says when it cannot show a window there: no display
// named, none answering at the name, a server without GLX; /x_display_name with DISPLAY unset; a
// fullscreen window on a server without a window manager. And the player under small limits of the
// account: too few processes for its threads, a small stack.
#include "kstest.h"
#include "kstest_bmp.h"
#include "kstest_command.h"
#include "kstest_files.h"
#include "player_client_fixture.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kstest::ProgramRun;

std::string script(const std::string& name, const std::string& mode, const std::string& lua) {
    return "<script name=\"" + name + "\" run_mode=\"" + mode + "\"><raw_data><![CDATA[" + lua +
           "]]></raw_data></script>";
}

// A window cleared blue each frame.
std::string blue_scene(const std::string& window_attributes = "") {
    return "<norrand><window name=\"blue\" title=\"blue\" width=\"96\" height=\"64\" " + window_attributes +
           "/>" + script("clear", "FRAME", "kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)") +
           "</norrand>";
}

// A display number no server serves: far above those servers started here take (the lowest free).
std::string unserved_display() {
    for (int n = 4000 + getpid() % 1000;; ++n) {
        struct stat info {};
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0)
            return ":" + std::to_string(n);
    }
}

// An Xvfb of the test's own with extra options and a screen of this size and depth; its display name
// once it serves, empty when it ended before. The server tells its number when it is ready: nothing
// is timed.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::vector<std::string>& options,
                            const std::string& screen = "640x480x24") {
        int told[2];
        if (pipe(told) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(told[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(told[1]);
            std::vector<std::string> words = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                              screen, "-nolisten",  "tcp", "-noreset"};
            words.insert(words.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(&w[0]);
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(told[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(told[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(told[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

class PlayerDisplay : public kstest::PlayerClientTest {};

// Each display that cannot show a window (none named, none answering, no GLX, no fitting visual) ends
// the run with status 6 and a line, in the log and on standard error, that names the display tried
// and why; no demo plays and the log closes.
TEST_F(PlayerDisplay, EachDisplayThatCannotShowAWindowIsNamedWithWhy) {
    PrivateXServer no_glx({"-extension", "GLX"});
    ASSERT_FALSE(no_glx.name().empty()) << "Xvfb without GLX did not start";
    // 16 bits a pixel, and without the compositing extension no 32-bit visual either: GLX is there,
    // but no visual with 8 bits a colour.
    PrivateXServer sixteen_bits({"-extension", "Composite"}, "640x480x16");
    ASSERT_FALSE(sixteen_bits.name().empty()) << "Xvfb of 16 bits did not start";
    const std::string unserved = unserved_display();
    const std::string here = DisplayString(display);
    struct Case {
        const char* name;
        const char* environment; // DISPLAY; null: unset
        std::string option;      // /x_display_name, empty: none
        std::string said;
    };
    const Case cases[] = {
        {"unset", nullptr, "", "no X display is named: DISPLAY is not set and no /x_display_name was given"},
        {"unserved", unserved.c_str(), "", "the X display " + unserved + " (DISPLAY) cannot be opened"},
        // The option wins over a DISPLAY that would work.
        {"unserved option", here.c_str(), unserved,
         "the X display " + unserved + " (/x_display_name) cannot be opened"},
        {"no GLX", no_glx.name().c_str(), "",
         "the X display " + no_glx.name() + " (DISPLAY) has no GLX extension"},
        {"no fitting visual", sixteen_bits.name().c_str(), "",
         "the X display " + sixteen_bits.name() +
             " (DISPLAY) offers no RGBA double-buffered visual with 8 bits a colour and a depth buffer"},
    };
    pack("blue", blue_scene());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kstest::TempDir run_dir;
        kstest::PlayerProcess player_here(run_dir);
        if (c.environment)
            player_here.set_environment("DISPLAY", c.environment);
        else
            player_here.unset_environment("DISPLAY");
        std::vector<std::string> args = {"/demofile=" + dir.file("blue.kslz"), "/demofile_abs_path=1",
                                         "/benchmark_max_frames=3"};
        if (!c.option.empty()) args.push_back("/x_display_name=" + c.option);
        const ProgramRun r = player_here.run(args);
        EXPECT_EQ(6, r.status) << r.err;
        EXPECT_EQ(0, r.signal) << r.err;
        const std::string log = player_here.log_text();
        EXPECT_NE(std::string::npos, log.find(c.said)) << log;
        EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
        EXPECT_NE(std::string::npos, log.find("Exit from ")) << log;
        EXPECT_EQ(std::string::npos, log.find("demo started with")) << log;
    }
}

// On a screen of 16 bits a pixel the player's window takes the server's 32-bit visual: the window's
// context, of either kind (a GL 2 one, or one made with a version asked), is of that depth too, so
// its frames reach the window; the server refuses each frame's image of another depth (an X error).
TEST_F(PlayerDisplay, AWindowOnAScreenOfAnotherDepthGetsAContextOfItsDepth) {
    PrivateXServer sixteen_bits({}, "640x480x16");
    ASSERT_FALSE(sixteen_bits.name().empty()) << "Xvfb of 16 bits did not start";
    for (const char* version : {"", "gl_version_major=\"4\" gl_version_minor=\"3\""}) {
        SCOPED_TRACE(version);
        kstest::TempDir run_dir;
        kstest::PlayerProcess player_here(run_dir);
        player_here.set_environment("DISPLAY", sixteen_bits.name().c_str());
        const std::string archive =
            kstest::pack_demo_folder(run_dir, "blue", {{"main.xml", blue_scene(version)}});
        const ProgramRun r = player_here.run({"/demofile=" + archive, "/demofile_abs_path=1",
                                              "/benchmark_max_frames=3", "/screenshot_at_demo_end"});
        kstest::expect_clean(r);
        const std::string log = player_here.log_text();
        EXPECT_NE(std::string::npos, log.find("[Benchmark_Score] - test: blue - Score: 3 points")) << log;
        EXPECT_EQ(std::string::npos, log.find("X error")) << log;
        const kstest::Picture shot = player_here.end_screenshot();
        ASSERT_EQ(96, shot.width) << log;
        EXPECT_EQ(255, shot.at(48, 32).b);
    }
}

// With DISPLAY unset, /x_display_name names the display the whole run uses.
TEST_F(PlayerDisplay, XDisplayNameNamesTheDisplayWithDisplayUnset) {
    player.unset_environment("DISPLAY");
    const ProgramRun r =
        player.run({pack("blue", blue_scene()), "/x_display_name=" + std::string(DisplayString(display)),
                    "/benchmark_max_frames=3", "/screenshot_at_demo_end"});
    kstest::expect_clean(r);
    const kstest::Picture shot = player.end_screenshot();
    ASSERT_EQ(96, shot.width) << log_text();
    const kstest::Picture::Rgb middle = shot.at(48, 32);
    EXPECT_EQ(0, middle.r);
    EXPECT_EQ(255, middle.b);
}

// Without a window manager to take the fullscreen state (as on this test's server), a fullscreen
// window still covers the screen: its frames and its end screenshot are of the screen's size.
TEST_F(PlayerDisplay, AFullscreenWindowCoversTheScreenWithoutAWindowManager) {
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    const int screen_height = DisplayHeight(display, DefaultScreen(display));
    for (const char* how : {"option", "scene"}) {
        SCOPED_TRACE(how);
        kstest::TempDir run_dir;
        kstest::PlayerProcess player_here(run_dir);
        const bool option = std::string(how) == "option";
        const std::string archive = kstest::pack_demo_folder(
            run_dir, "blue", {{"main.xml", blue_scene(option ? "" : "fullscreen=\"1\"")}});
        std::vector<std::string> args = {"/demofile=" + archive, "/demofile_abs_path=1",
                                         "/benchmark_max_frames=3", "/screenshot_at_demo_end"};
        if (option) args.push_back("/fullscreen");
        const ProgramRun r = player_here.run(args);
        kstest::expect_clean(r);
        const kstest::Picture shot = player_here.end_screenshot();
        ASSERT_EQ(screen_width, shot.width) << player_here.log_text();
        ASSERT_EQ(screen_height, shot.height);
        for (const auto& at : {std::make_pair(0, 0), std::make_pair(screen_width - 1, screen_height - 1)}) {
            const kstest::Picture::Rgb pixel = shot.at(at.first, at.second);
            EXPECT_EQ(0, pixel.r) << at.first << "," << at.second;
            EXPECT_EQ(255, pixel.b) << at.first << "," << at.second;
        }
    }
}

class PlayerLimits : public kstest::PlayerProgramTest {};

// A user of the test's own: a limit of processes counts every process of the user, and no other
// program here runs under this one.
uid_t lone_user() {
    return static_cast<uid_t>(70000 + getpid() % 20000);
}

// Too few processes for the player's threads: the thread that cannot start is named with the cause
// and the run ends with status 7, never with an abort or a word against the demo file. Under a
// small stack limit too, where the main thread's stack is first said to stay the account's.
TEST_F(PlayerLimits, AThreadThatCannotStartIsSaidWithItsCause) {
    const struct {
        rlim_t processes;
        rlim_t stack; // 0: the test's own
        const char* said;
        const char* also_said; // "" none
    } cases[] = {
        {1, 0, "The script watch thread cannot start", ""},
        {2, 0, "The render thread of the window blue cannot start", ""},
        {1, 256 * 1024, "The script watch thread cannot start",
         "The account's stack limit (ulimit -s) is 256 KB and no thread with a stack of its own could start"},
    };
    const std::string archive = kstest::pack_demo_folder(dir, "blue", {{"main.xml", blue_scene()}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processes);
        kstest::TempDir run_dir;
        kstest::PlayerProcess player_here(run_dir);
        player_here.run_as_user(lone_user());
        chmod(dir.path().c_str(), 0755);
        player_here.set_limit(RLIMIT_NPROC, c.processes);
        if (c.stack) player_here.set_limit(RLIMIT_STACK, c.stack);
        const ProgramRun r =
            player_here.run({"/demofile=" + archive, "/demofile_abs_path=1", "/benchmark_max_frames=3"});
        EXPECT_EQ(0, r.signal) << r.err;
        EXPECT_EQ(7, r.status) << r.err;
        const std::string log = player_here.log_text();
        EXPECT_NE(std::string::npos, log.find(c.said)) << log;
        EXPECT_NE(std::string::npos, log.find("ulimit -u")) << log;
        EXPECT_EQ(std::string::npos, log.find("is not a kind of file")) << log;
        EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
        if (*c.also_said)
            EXPECT_NE(std::string::npos, log.find(c.also_said)) << log;
        else
            EXPECT_EQ(std::string::npos, log.find("stack limit (ulimit -s)")) << log;
    }
}

// A small stack limit of the account is not the stack of the thread that runs a window's scripts,
// its render thread or, for a window drawn on the main thread, the main thread: a deep script is
// stopped by the script engine's own limit, as an error the script catches, and the run goes on.
TEST_F(PlayerLimits, ADeepScriptOnASmallStackLimitMeetsTheScriptEnginesLimit) {
    const std::string deep =
        "local function deep(s) return (string.gsub(s, 'x', function(c) return deep(c) end)) end\n"
        "local ok, why = pcall(deep, 'x')\n"
        "print('deep script: ' .. tostring(ok) .. ' ' .. tostring(why))";
    const struct {
        const char* name;
        const char* window_attributes;
    } cases[] = {
        {"render thread", ""},
        {"main thread", "separate_render_thread=\"0\" render_timer_interval=\"20\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kstest::TempDir run_dir;
        kstest::PlayerProcess player_here(run_dir);
        const std::string scene = "<norrand><window name=\"deep\" width=\"64\" height=\"64\" " +
                                  std::string(c.window_attributes) + "/>" + script("deep", "INIT", deep) +
                                  "</norrand>";
        const std::string archive = kstest::pack_demo_folder(run_dir, "deep", {{"main.xml", scene}});
        player_here.set_limit(RLIMIT_STACK, 256 * 1024);
        const ProgramRun r =
            player_here.run({"/demofile=" + archive, "/demofile_abs_path=1", "/benchmark_max_frames=3"});
        EXPECT_EQ(0, r.signal) << r.err;
        EXPECT_EQ(0, r.status) << r.err;
        const std::string log = player_here.log_text();
        EXPECT_NE(std::string::npos, log.find("deep script: false")) << log;
        EXPECT_NE(std::string::npos, log.find("stack overflow")) << log;
        EXPECT_EQ(std::string::npos, log.find("stack limit (ulimit -s)")) << log;
    }
}

} // namespace
