// The real player plays a demo under the test display: a binary scene written by the test is given as
// /demofile, and a small X client of the test finds the player's window, reads its title, sends keys,
// close requests and drops to it.
#include "kestrun_demo.h"
#include "kestrun_tcp_server.h"
#include "kstest.h"
#include "kstest_command.h"
#include "kstest_files.h"
#include "kstest_run.h"
#include "player_process.h"

#include "ksl_app_engine.h"
#include "ksl_kernel.h"
#include "kernel/ksc_utils_desktop.h"

#include <gtest/gtest.h>

#include "player_tcp_client.h"
#include "player_x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::ProgramRun;

using kstest::send_client_message;
using kstest::wait_for_rendering_window;
using kstest::wait_until;

class PlayerRun : public kstest::PlayerProgramTest {
protected:
    void SetUp() override {
        display = kstest::open_display();
        ASSERT_NE(nullptr, display);
    }
    void TearDown() override {
        if (source) XDestroyWindow(display, source);
        if (display) XCloseDisplay(display);
    }

    // Writes the scene as the binary scene file the player loads.
    void write_demo(const std::string& body, const std::string& title = "Test demo",
                    const std::string& more = "", bool threaded = true) {
        const std::string xml =
            "<norrand><window name=\"main\" title=\"" + title +
            "\" width=\"96\" height=\"64\" separate_render_thread=\"" + (threaded ? "1" : "0") +
            "\" update_title_bar=\"1\" " + more + "/>" + body +
            "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[frames = 0]]></raw_data>"
            "</script><script name=\"frame\" run_mode=\"FRAME\"><raw_data><![CDATA["
            "frames = frames + 1]]></raw_data></script></norrand>";
        ksl::Kernel::get()->cleanup();
        {
            ksl::AppEngine app;
            app.set_xml_root_node_name("norrand");
            app.set_scripting_module_lib_prefix("kz_");
            ASSERT_EQ(1, app.init());
            ASSERT_EQ(1, app.core3d_start());
            ASSERT_EQ(1, app.core3d_load_xml_scene_graph_from_memory(
                             xml.c_str(), static_cast<unsigned>(xml.size()), 96, 64));
            ASSERT_EQ(1, app.core3d_export_binary_scene_file(
                             demo_path().c_str(), reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_1),
                             KSLAPP_SCENE_KEY_1_LENGTH,
                             reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_2),
                             KSLAPP_SCENE_KEY_2_LENGTH));
            app.core3d_stop();
            app.cleanup();
        }
    }

    // The settings' part files in the folder.
    std::vector<std::string> part_files() const {
        std::vector<std::string> names;
        glob_t found{};
        if (glob(dir.file("conf.xml.*.part").c_str(), 0, nullptr, &found) == 0)
            names.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        globfree(&found);
        return names;
    }

    std::string demo_path() const { return dir.file("demo.bin"); }
    std::string demo_option() const { return "/demofile=\"demo.bin\""; }
    bool log_has(const std::string& text) const { return log_text().find(text) != std::string::npos; }

    Atom atom(const char* name) { return XInternAtom(display, name, False); }

    Display* display = nullptr;
    Window source = 0;
};

TEST_F(PlayerRun, EscapeEndsTheRunAfterTheTitleShowedTheFrameRate) {
    write_demo("", "Escape me");
    ASSERT_TRUE(player.start({demo_option()}));
    const Window w = wait_for_rendering_window(display, "Escape me");
    ASSERT_NE(0ul, w) << log_text();

    kstest::send_key_press(display, w, XK_Escape);

    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("Scene compilation: SUCCESS.")) << log;
    EXPECT_NE(std::string::npos, log.find("Scene statistics:")) << log;
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
}

// The end screenshot asked for is taken when the user closes the window too, not only at a
// benchmark's end.
TEST_F(PlayerRun, AWindowManagersCloseMessageEndsTheRunWithTheEndScreenshot) {
    write_demo("", "Close me");
    ASSERT_TRUE(player.start({demo_option(), "/screenshot_at_demo_end"}));
    const Window w = wait_for_rendering_window(display, "Close me");
    ASSERT_NE(0ul, w) << log_text();
    kstest::send_close_request(display, w);
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, log_text().find("Exit from Kestrun Player."));
    const kstest::Picture shot = player.end_screenshot();
    EXPECT_EQ(96, shot.width) << log_text();
    EXPECT_EQ(64, shot.height);
}

// Another program destroys the player's window (as xdotool windowclose or a window manager's kill
// does): the X error this gives the drawing is logged, not fatal; the window is closed, its TERMINATE
// scripts run and the run ends normally with conf.xml written.
TEST_F(PlayerRun, AWindowDestroyedByAnotherProgramIsClosedAndTheRunEndsNormally) {
    write_demo("<script name=\"end\" run_mode=\"TERMINATE\"><raw_data><![CDATA["
               "kz_utils.trace('TERMINATE after ' .. frames .. ' frames')]]></raw_data></script>",
               "Destroy me");
    ASSERT_TRUE(player.start({demo_option()}));
    const Window w = wait_for_rendering_window(display, "Destroy me");
    ASSERT_NE(0ul, w) << log_text();
    XDestroyWindow(display, w);
    XSync(display, False);
    const ProgramRun r = player.finish(30000);
    EXPECT_EQ(0, r.signal) << r.err;
    EXPECT_EQ(0, r.status) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("TERMINATE after ")) << log;
    EXPECT_NE(std::string::npos, log.find("Window main - its X window was destroyed by another program"))
        << log;
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    EXPECT_NE(std::string::npos, kstest::read_file(dir.file("conf.xml")).find("<norrand_config"));
}

// The test is the drag source: it offers text/uri-list, owns XdndSelection and answers the player's
// conversion request with the list.
TEST_F(PlayerRun, ADroppedFileUriReachesTheDragAndDropScriptsAsALocalPath) {
    write_demo("<script name=\"dropped\" run_mode=\"DRAG_N_DROP\"><raw_data><![CDATA["
               "print('dropped [' .. kz_utils.drop_files_get_file_by_index(0) .. ']')]]></raw_data></script>",
               "Drop here");
    ASSERT_TRUE(player.start({demo_option()}));
    const Window target = wait_for_rendering_window(display, "Drop here");
    ASSERT_NE(0ul, target) << log_text();

    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
    const Atom uri_list = atom("text/uri-list");
    const long version = 5;
    // A stranger's messages in the middle of the drag are ignored.
    send_client_message(display, target, atom("XdndEnter"), static_cast<long>(source), version << 24,
                        static_cast<long>(uri_list));
    send_client_message(display, target, atom("XdndPosition"), static_cast<long>(source), 0, (10 << 16) | 10,
                        CurrentTime, static_cast<long>(atom("XdndActionCopy")));
    send_client_message(display, target, atom("XdndDrop"), static_cast<long>(DefaultRootWindow(display)), 0,
                        CurrentTime);
    send_client_message(display, target, atom("XdndDrop"), static_cast<long>(source), 0, CurrentTime);

    const std::string list = "# a comment\r\nfile:///tmp/a%20b.xml\r\n";
    bool answered = false, finished = false, status_seen = false;
    long finished_items = -1;
    wait_until(
        [&] {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == SelectionRequest) {
                    const XSelectionRequestEvent& req = e.xselectionrequest;
                    XChangeProperty(display, req.requestor, req.property, req.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()),
                                    static_cast<int>(list.size()));
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = req.requestor;
                    reply.xselection.selection = req.selection;
                    reply.xselection.target = req.target;
                    reply.xselection.property = req.property;
                    reply.xselection.time = req.time;
                    XSendEvent(display, req.requestor, False, NoEventMask, &reply);
                    XFlush(display);
                    answered = true;
                } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
                    status_seen = e.xclient.data.l[1] == 1;
                } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
                    finished = true;
                    finished_items = e.xclient.data.l[1];
                }
            }
            return finished && log_text().find("dropped [") != std::string::npos;
        },
        20000);
    EXPECT_TRUE(status_seen);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(finished);
    EXPECT_EQ(1, finished_items);

    kstest::send_close_request(display, target);
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("dropped [/tmp/a b.xml]")) << log;
    EXPECT_EQ(1, kstest::count_of(log, "dropped [")) << log;
}

// Scripts that kill their own nodes, at INIT and in every frame: the kills are refused with an
// error line, kz_node.kill answers 0 for them (1 for a script that is not running) and the run ends
// as usual.
TEST_F(PlayerRun, ScriptsKillingTheirOwnNodesAreRefusedAndTheRunGoesOn) {
    write_demo(
        "<script name=\"victim\" run_mode=\"FRAME\"><raw_data><![CDATA[x = 1]]></raw_data></script>"
        "<script name=\"once\" run_mode=\"INIT\"><raw_data><![CDATA["
        "kz_utils.trace('victim answers ' .. tostring(kz_node.kill(kz_node.getid('victim'))))\n"
        "kz_utils.trace('once answers ' .. tostring(kz_node.kill(kz_node.getid('once'))))]]></raw_data>"
        "</script><script name=\"every\" run_mode=\"FRAME\"><raw_data><![CDATA["
        "kz_utils.trace('every answers ' .. tostring(kz_node.kill(kz_node.getid('every'))))]]>"
        "</raw_data></script>",
        "Killer");
    const ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=5"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("kz_node.kill - script once is running: it is not killed.")) << log;
    EXPECT_NE(std::string::npos, log.find("kz_node.kill - script every is running: it is not killed."))
        << log;
    for (const char* answer : {"victim answers 1", "once answers 0", "every answers 0"})
        EXPECT_NE(std::string::npos, log.find(answer)) << answer << "\n" << log;
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
}

// A wall clock set forward by 2 hours or back by 30 seconds while the demo plays (NTP on a board
// without a battery-backed clock) moves no frame time: a benchmark of 3 s lasts 3 s, neither hours nor
// forever. A library preloaded into the player steps the wall clock every half second.
TEST_F(PlayerRun, AWallClockSetForwardOrBackMovesNoFrameTime) {
    write_demo("", "Stepped");
    player.preload(KSTEST_WALL_CLOCK_STEPS);
    for (const char* step : {"7200", "-30"}) {
        SCOPED_TRACE(std::string("steps of ") + step + " s");
        player.set_environment("KSTEST_WALL_CLOCK_STEP", std::string("500:") + step);
        const auto begin = std::chrono::steady_clock::now();
        const ProgramRun r = player.run({demo_option(), "/benchmark_duration_ms=3000"});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_GE(seconds, 3.0);
        const std::string log = log_text();
        const size_t line = log.find("[Benchmark_Score] - test: Stepped - Score: ");
        ASSERT_NE(std::string::npos, line) << log;
        const size_t at = log.find("duration:", line);
        ASSERT_NE(std::string::npos, at) << log;
        EXPECT_EQ(3000, atoll(log.c_str() + at + 9)) << log.substr(line, 120);
        // Ended by the first frame past 3 s, however long a loaded machine's frame; a frame time
        // taken from the stepped clock would be off by hours, or never reach the end.
        EXPECT_LT(seconds, 30.0);
    }
    player.preload("");
}

// Two benchmark runs: the score file gets its header once and one line per run, with the title
// quoted as CSV quotes it.
TEST_F(PlayerRun, BenchmarkRunsEndAfterTheirDurationAndAppendTheirScoreLines) {
    write_demo("", "Bench &quot;fast&quot;, really");
    for (int run = 0; run < 2; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(player.start({demo_option(), "/benchmark_duration_ms=700", "/benchmark_log_score"}));
        const ProgramRun r = player.finish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_GE(seconds, 0.7);
        EXPECT_NE(std::string::npos,
                  log_text().find("[Benchmark_Score] - test: Bench \"fast\", really - Score: "))
            << log_text();
    }
    const std::string csv = kstest::read_file(dir.file("_kestrun_scores.csv"));
    const std::string header = "DemoName,Platform,Renderer,ApiVersion,Width,Height,Fullscreen,AntiAliasing,"
                               "Duration,Score,AvgFPS,MinFPS,"
                               "MaxFPS\n";
    ASSERT_EQ(0u, csv.find(header)) << csv;
    EXPECT_EQ(std::string::npos, csv.find(header, 1)) << csv;
    std::vector<std::string> lines;
    for (size_t at = header.size(); at < csv.size();) {
        const size_t end = csv.find('\n', at);
        lines.push_back(csv.substr(at, end - at));
        at = end == std::string::npos ? csv.size() : end + 1;
    }
    ASSERT_EQ(2u, lines.size()) << csv;
    for (const std::string& line : lines) {
        EXPECT_EQ(0u, line.find("\"Bench \"\"fast\"\", really\",\"")) << line;
        EXPECT_NE(std::string::npos, line.find(",96,64,\"NO\",\"\",700,")) << line;
        // Score and three frame rates follow the duration.
        const std::string tail = line.substr(line.find(",700,") + 5);
        int score = 0;
        float avg = 0, low = 0, high = 0;
        ASSERT_EQ(4, sscanf(tail.c_str(), "%d,%f,%f,%f", &score, &avg, &low, &high)) << line;
        EXPECT_GT(score, 1) << line;
    }
}

// The fields of a CSV line, quoted fields with their commas taken whole.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// A demo sets the user's locale, as one does for local dates, under a locale that writes decimal
// commas: the score line, conf.xml, the log's figures and the command server's answers keep the C
// form of their numbers. The comma locale is made for the test from the system's locale sources.
TEST_F(PlayerRun, NumbersKeepTheirFormWhenAScriptSetsACommaLocale) {
    const std::string locales = dir.file("locales");
    ASSERT_EQ(0, mkdir(locales.c_str(), 0700));
    const int made = kstest::run_command("localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' 2>&1");
    ASSERT_EQ(0, made) << "no comma locale for the test: localedef " << kstest::command_status_text(made);
    player.set_environment("LOCPATH", locales);
    player.set_environment("LC_ALL", "de_DE.UTF-8");
    write_demo("<script name=\"locale\" run_mode=\"INIT\"><raw_data><![CDATA["
               "kz_utils.trace('script locale: ' .. tostring(os.setlocale('')) .. ' writes ' .. "
               "string.format('%.1f', 1.5))]]></raw_data></script>",
               "Locale demo");

    // A benchmark run: its score line and conf.xml.
    ASSERT_TRUE(player.start({demo_option(), "/benchmark_duration_ms=700", "/benchmark_log_score"}));
    ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    // The script did set the comma locale.
    ASSERT_TRUE(log_has("script locale: de_DE.UTF-8 writes 1,5")) << log_text();
    const std::string csv = kstest::read_file(dir.file("_kestrun_scores.csv"));
    const size_t header_end = csv.find('\n');
    ASSERT_NE(std::string::npos, header_end) << csv;
    const std::string line = csv.substr(header_end + 1, csv.find('\n', header_end + 1) - header_end - 1);
    const std::vector<std::string> fields = csv_fields(line);
    ASSERT_EQ(13u, fields.size()) << line;
    EXPECT_EQ(csv_fields(csv.substr(0, header_end)).size(), fields.size());
    for (size_t i = 10; i < 13; ++i)
        EXPECT_TRUE(std::regex_match(fields[i], std::regex("-?[0-9]+\\.[0-9]{3}"))) << fields[i];
    EXPECT_TRUE(std::regex_search(log_text(), std::regex("frames rendered during [0-9]+\\.[0-9]{3} seconds")))
        << log_text();
    const std::string conf = kstest::read_file(dir.file("conf.xml"));
    for (const char* name : {"window_offset_x", "window_offset_y", "lts"})
        EXPECT_TRUE(std::regex_search(conf, std::regex(std::string(name) + "=\"-?[0-9]+\""))) << conf;

    // A run with the command server: its answers after the script set the locale.
    kstest::write_token_file(dir.file(KSLAPP_TCP_TOKEN_FILE_NAME), std::string(kstest::TCP_TOKEN) + "\n");
    player.move_command_server();
    unlink(dir.file("_kestrun_log.txt").c_str()); // the wait below reads this run's lines only
    ASSERT_TRUE(player.start({demo_option(), "/start_tcpip_server", "/benchmark_duration_ms=3600000"}));
    const unsigned short port = player.command_server_port(120000);
    ASSERT_NE(0, port) << log_text();
    ASSERT_TRUE(wait_until([&] { return log_has("writes 1,5"); }, 120000)) << log_text();
    kstest::TcpClient client(port);
    ASSERT_TRUE(client.log_in());
    EXPECT_EQ("0.46.0|OK", client.ask("/get_app_version"));
    EXPECT_TRUE(std::regex_match(client.ask("/scripts_get_num"), std::regex("[0-9]+")));
    EXPECT_TRUE(std::regex_match(client.ask("/script_get_info_by_index 0"), std::regex("[0-9]+_1_.*")));
    ASSERT_TRUE(player.send_signal(SIGTERM));
    r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
}

// A full disk at the benchmark's end: the score line and the 640x480 end screenshot (921,654 bytes)
// do not fit. The score file keeps its old bytes, no cut picture is left, each failure is an error
// line and the status says the score is missing. With room again both are written, and the log names
// the screenshot.
TEST_F(PlayerRun, AFullDiskLeavesNoCutScoreLineOrScreenshotAndTheStatusSaysSo) {
    write_demo("", "Full disk");
    std::string scores =
        "DemoName,Platform,Renderer,ApiVersion,Width,Height,Fullscreen,AntiAliasing,Duration,"
        "Score,AvgFPS,MinFPS,MaxFPS\n";
    while (scores.size() < 300000)
        scores += "\"Old\",\"Linux\",\"llvmpipe\",\"4.5\",96,64,\"NO\",\"\",700,70,100.000,99.000,101.000\n";
    kstest::write_file(dir.file("_kestrun_scores.csv"), scores);
    const std::vector<std::string> args = {demo_option(),          "/benchmark_duration_ms=700",
                                           "/benchmark_log_score", "/screenshot_at_demo_end",
                                           "/width=640",           "/height=480"};
    player.set_file_size_limit(scores.size() + 30);
    ProgramRun r = player.run(args);
    EXPECT_EQ(4, r.status) << r.err;
    EXPECT_EQ(scores, kstest::read_file(dir.file("_kestrun_scores.csv")));
    EXPECT_NE(std::string::npos, r.err.find("*** The benchmark score was not written: unable to write the "
                                            "score line to the file " +
                                            dir.file("_kestrun_scores.csv") + " (File too large)"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("*** The end screenshot " + dir.path() + "/img_")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(".bmp could not be written whole: no file of it is left."))
        << r.err;
    glob_t found{};
    EXPECT_NE(0, glob(dir.file("img_*").c_str(), 0, nullptr, &found)) << found.gl_pathv[0];
    globfree(&found);

    player.set_file_size_limit(0);
    r = player.run(args);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string csv = kstest::read_file(dir.file("_kestrun_scores.csv"));
    ASSERT_EQ(0u, csv.find(scores));
    const std::string line = csv.substr(scores.size());
    EXPECT_EQ(0u, line.find("\"Full disk\",")) << line;
    EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;
    EXPECT_NE(std::string::npos, line.find(",640,480,\"NO\",\"\",700,")) << line;
    const std::string shot = kstest::end_screenshot_file(dir);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(640, player.end_screenshot().width);
    EXPECT_NE(std::string::npos, log_text().find("End screenshot written: " + shot)) << log_text();
}

// A player folder that takes no file: the run ends as before with the status that says the score is
// missing, and standard error also says, once, that the log is lost and why.
TEST_F(PlayerRun, AReadOnlyPlayerFolderSaysTheLogIsLost) {
    write_demo("", "Read-only");
    player.obey_file_modes();
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0555));
    const ProgramRun r = player.run({demo_option(), "/benchmark_duration_ms=300", "/benchmark_log_score"});
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(4, r.status) << r.err;
    const std::string lost =
        "*** The log file cannot be opened, so its lines are lost: unable to create the file " +
        dir.file("_kestrun_log.txt") + " (Permission denied).\n";
    const size_t at = r.err.find(lost);
    EXPECT_NE(std::string::npos, at) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find(lost, at + 1)) << r.err;
    EXPECT_FALSE(kstest::file_exists(dir.file("_kestrun_log.txt")));
}

// Links another user planted at every name the end screenshot's part file could take in the run's
// next half minute (as the player named it before, and as it names it now) are not written
// through: the file they point to keeps its bytes, and the screenshot is a file of its own.
TEST_F(PlayerRun, TheEndScreenshotIsNeverWrittenThroughALinkPlantedAtItsPartFilesName) {
    write_demo("", "Planted");
    const std::string victim = dir.file("victim.txt");
    kstest::write_file(victim, "the user's own bytes");
    ASSERT_TRUE(player.start({demo_option(), "/benchmark_duration_ms=1500", "/screenshot_at_demo_end"}));
    std::vector<std::string> planted;
    const time_t now = time(nullptr);
    for (time_t t = now - 1; t < now + 30; ++t) {
        struct tm local {};
        localtime_r(&t, &local);
        char date[32] = {0};
        snprintf(date, sizeof(date), "%.4i%.2i%.2i.%.2i%.2i%.2i", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        const std::string shot = dir.file(std::string("img_") + date + ".bmp");
        const std::string window_part =
            dir.file(std::string("img_") + date + "_main." + std::to_string(player.pid()) + ".0.part");
        for (const std::string& part :
             {shot + ".part", shot + "." + std::to_string(player.pid()) + ".part", window_part})
            if (symlink(victim.c_str(), part.c_str()) == 0) planted.push_back(part);
    }
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("the user's own bytes", kstest::read_file(victim));
    const std::string shot = kstest::end_screenshot_file(dir);
    ASSERT_FALSE(shot.empty()) << log_text();
    struct stat st {};
    ASSERT_EQ(0, lstat(shot.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(96, player.end_screenshot().width);
    for (const std::string& part : planted)
        unlink(part.c_str());
}

// /windows_log_file_in_user_temp_folder puts the log in $TMPDIR (/tmp without it), not beside the
// player; a link planted at its name there is not written through.
TEST_F(PlayerRun, TheLogInTheTemporaryFolderGoesToTmpdirAndNeverThroughALink) {
    write_demo("", "Temporary");
    const std::string temp = dir.file("tmp");
    ASSERT_EQ(0, mkdir(temp.c_str(), 0700));
    player.set_environment("TMPDIR", temp);
    const std::vector<std::string> args = {demo_option(), "/benchmark_max_frames=1",
                                           "/windows_log_file_in_user_temp_folder"};
    ProgramRun r = player.run(args);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string log = kstest::read_file(temp + "/_kestrun_log.txt");
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    EXPECT_FALSE(kstest::file_exists(dir.file("_kestrun_log.txt")));

    const std::string victim = dir.file("victim.txt");
    kstest::write_file(victim, "the user's own bytes");
    ASSERT_EQ(0, unlink((temp + "/_kestrun_log.txt").c_str()));
    ASSERT_EQ(0, symlink(victim.c_str(), (temp + "/_kestrun_log.txt").c_str()));
    r = player.run(args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("the user's own bytes", kstest::read_file(victim));
}

// A window drawn on the main thread without a render timer draws only when an X event comes; its
// benchmark's time limit ends the run all the same when none comes, with its score line.
TEST_F(PlayerRun, ABenchmarkOfAWindowThatDrawsOnlyOnEventsEndsAtItsTimeLimit) {
    write_demo("", "On events", "", false);
    const auto begin = std::chrono::steady_clock::now();
    const ProgramRun r = player.run({demo_option(), "/benchmark_duration_ms=1500"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_GE(seconds, 1.5);
    EXPECT_TRUE(log_has("[Benchmark_Score] - test: On events - Score: ")) << log_text();
    EXPECT_TRUE(log_has("Exit from Kestrun Player.")) << log_text();
}

// xkill (or an X server that goes away) breaks the player's connection: the loss and the log's
// closing line are logged, conf.xml is written and the status says what happened.
TEST_F(PlayerRun, ALostXConnectionEndsTheRunWithItsOwnStatusAndItsSettingsWritten) {
    write_demo("", "Kill me");
    ASSERT_TRUE(player.start({demo_option()}));
    const Window w = wait_for_rendering_window(display, "Kill me");
    ASSERT_NE(0ul, w) << log_text();
    XKillClient(display, w);
    XSync(display, False);
    const ProgramRun r = player.finish(30000);
    EXPECT_EQ(0, r.signal) << r.err;
    EXPECT_EQ(5, r.status) << r.err;
    const std::string log = log_text();
    const size_t lost = log.find("*** The connection to the X server ");
    EXPECT_NE(std::string::npos, lost) << log << r.err;
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.", lost)) << log;
    EXPECT_NE(std::string::npos, kstest::read_file(dir.file("conf.xml")).find("<norrand_config"));
}

// The player killed in the middle of writing conf.xml (half of the bytes in, then SIGKILL) leaves
// the old file whole, and the next start reads it: its time of the last online check comes back.
TEST_F(PlayerRun, ARunKilledWhileWritingConfXmlLeavesTheOldFileWhole) {
    write_demo("", "Settings");
    // A check a minute ago: the next start keeps its time whether it checks for a new version or not.
    const std::string lts = "lts=\"" + std::to_string(time(nullptr) - 60) + "\"";
    const std::string old = "<?xml version=\"1.0\"?>\n<norrand_config \n\t\twindow_offset_x=\"-1\"\n\t\t"
                            "window_offset_y=\"-1\"\n\t\t" +
                            lts + "\n/>";
    kstest::write_file(dir.file("conf.xml"), old);
    player.preload(KSTEST_KILL_AT_CONF_WRITE);
    ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=3"});
    ASSERT_EQ(SIGKILL, r.signal) << r.status << r.err;
    EXPECT_TRUE(log_has("Exit from Kestrun Player.")) << log_text();
    EXPECT_EQ(old, kstest::read_file(dir.file("conf.xml")));
    // The killed run's part file is left; the next start removes it, and leaves the part file of a
    // process that still runs (this one's).
    EXPECT_EQ(1u, part_files().size());
    const std::string living = dir.file("conf.xml." + std::to_string(getpid()) + ".part");
    kstest::write_file(living, "being written");

    player.preload("");
    r = player.run({demo_option(), "/benchmark_max_frames=3"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(log_has("cannot be read")) << log_text();
    EXPECT_NE(std::string::npos, kstest::read_file(dir.file("conf.xml")).find(lts));
    EXPECT_EQ(std::vector<std::string>{living}, part_files());
}

// An empty, cut or garbled conf.xml is named in one warning line and the run goes on from the
// defaults, writing a sound file at its end; at a first start, when there is none, nothing is said.
TEST_F(PlayerRun, AConfXmlThatCannotBeReadIsNamedInOneWarningLine) {
    write_demo("", "Settings");
    const std::string warning = "The settings file " + dir.file("conf.xml") + " cannot be read";
    for (const std::string& text :
         {std::string(), std::string("<?xml version=\"1.0\"?>\n<norrand_config \n\t\twin"),
          std::string("\x01\x7f garbage \xff")}) {
        SCOPED_TRACE(text);
        kstest::write_file(dir.file("conf.xml"), text);
        const ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=1"});
        EXPECT_EQ(0, r.status) << r.err;
        const std::string log = log_text();
        const size_t at = log.find(warning);
        EXPECT_NE(std::string::npos, at) << log;
        EXPECT_EQ(std::string::npos, log.find(warning, at + 1)) << log;
        EXPECT_NE(std::string::npos, kstest::read_file(dir.file("conf.xml")).find("<norrand_config"));
    }
    unlink(dir.file("conf.xml").c_str());
    const ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(log_has("cannot be read")) << log_text();
}

// SIGTERM and SIGHUP (a closed terminal), as SIGINT, end the run as closing the window does: the
// TERMINATE scripts run, conf.xml is written and the status is 0. When the end takes its time, a
// second signal ends the process at once.
TEST_F(PlayerRun, StopSignalsEndTheRunAsClosingTheWindowDoes) {
    write_demo("<script name=\"end\" run_mode=\"TERMINATE\"><raw_data><![CDATA["
               "kz_utils.trace('TERMINATE after frames: ' .. tostring(frames > 0))\n"
               "local slow = io.open('slow.txt')\n"
               "if slow then slow:close() kz_utils.trace('TERMINATE takes its time')\n"
               "  local t = os.clock() while os.clock() - t < 60 do end end]]></raw_data></script>",
               "Stop me");
    ProgramRun r;
    for (int stop : {SIGTERM, SIGHUP}) {
        unlink(dir.file("conf.xml").c_str());
        ASSERT_TRUE(player.start({demo_option()}));
        ASSERT_NE(0ul, wait_for_rendering_window(display, "Stop me")) << log_text();
        ASSERT_TRUE(player.send_signal(stop));
        r = player.finish();
        EXPECT_EQ(0, r.status) << stop << r.err;
        EXPECT_EQ(0, r.signal) << stop;
        EXPECT_TRUE(log_has("TERMINATE after frames: true")) << stop << log_text();
        EXPECT_TRUE(log_has("Exit from Kestrun Player.")) << stop << log_text();
        EXPECT_NE(std::string::npos, kstest::read_file(dir.file("conf.xml")).find("<norrand_config")) << stop;
    }

    std::ofstream(dir.file("slow.txt")) << "1";
    ASSERT_TRUE(player.start({demo_option()}));
    ASSERT_NE(0ul, wait_for_rendering_window(display, "Stop me")) << log_text();
    ASSERT_TRUE(player.send_signal(SIGINT));
    ASSERT_TRUE(wait_until([&] { return log_has("TERMINATE takes its time"); }, 20000)) << log_text();
    const auto second = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.send_signal(SIGTERM)); // the other of the two ends it as well
    // At once, not after the TERMINATE script's minute of processor time.
    r = player.finish(50000);
    EXPECT_EQ(SIGTERM, r.signal) << r.status;
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(40));
}

// A script in a language without a loaded host, and a first frame whose script fails (the window
// turns red), each leave a line in the log that says why.
TEST_F(PlayerRun, AScriptWithoutItsHostAndAFailedFirstFrameSayWhy) {
    write_demo("<script name=\"py\" run_mode=\"INIT\" language=\"PYTHON\"><raw_data><![CDATA[print('hi')]]>"
               "</raw_data></script><script name=\"boom\" run_mode=\"FRAME\"><raw_data><![CDATA["
               "error('boom')]]></raw_data></script>",
               "Red");
    const ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=3"});
    // A benchmark whose scripts failed does not pass for a good run.
    EXPECT_EQ(3, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Window main - frame 1 failed")) << r.err;
    const std::string log = log_text();
    EXPECT_NE(
        std::string::npos,
        log.find("Script py (Python 2.7): no host for its language is loaded, so the script does not run.\n"))
        << log;
    const size_t failed =
        log.find("Window main - frame 1 failed: a script or the renderer reported an error in the "
                 "first frame, so the window shows the red error image");
    EXPECT_NE(std::string::npos, failed) << log;
    EXPECT_LT(log.find("boom"), failed) << "the script's own error comes first";
}

// A FRAME script failing at frame 10 leaves the demo running to its frame limit, but the benchmark
// does not pass for a good run; the score line gives the run's own frame rate, and no duration was set.
TEST_F(PlayerRun, AScriptFailingAtFrameTenFailsTheBenchmarkWhoseScoreLineGivesTheRunsRate) {
    write_demo("<script name=\"late\" run_mode=\"FRAME\"><raw_data><![CDATA["
               "n = (n or 0) + 1 if n == 10 then error('late boom') end]]></raw_data></script>",
               "Late");
    const auto begin = std::chrono::steady_clock::now();
    const ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=40"});
    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(3, r.status) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("late boom")) << log;
    const std::string head = "[Benchmark_Score] - test: Late - Score: 40 points, ";
    const size_t at = log.find(head);
    ASSERT_NE(std::string::npos, at) << log;
    int fps = 0, duration = 0;
    ASSERT_EQ(
        2, sscanf(log.c_str() + at + head.size(), "%dFPS (96x64 windowed, duration:%d ms).", &fps, &duration))
        << log.substr(at, 120);
    EXPECT_EQ(0, duration);
    // Forty frames over the run's own time, which is shorter than the player's whole life.
    EXPECT_GE(fps, 40000.0 / wall_ms - 1) << log.substr(at, 120);
}

// The end screenshot read by the BMP rules (rows bottom-up when the height is positive): a quad the
// scene clears in the window's top-left corner is in the picture's top-left corner.
TEST_F(PlayerRun, TheEndScreenshotKeepsTheTopLeftCornerTopLeft) {
    write_demo("<script name=\"corner\" run_mode=\"FRAME\"><raw_data><![CDATA["
               "kz_renderer.set_scissor_state(0)\n"
               "kz_renderer.clear_color_buffer(0, 0, 1, 1)\n"
               "kz_renderer.set_scissor_state(1)\n"
               "kz_renderer.set_scissor(0, 64 - 16, 24, 16)\n" // GL counts rows from the bottom
               "kz_renderer.clear_color_buffer(1, 0, 0, 1)\n"
               "kz_renderer.set_scissor_state(0)]]></raw_data></script>",
               "Corner");
    const ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=3", "/screenshot_at_demo_end"});
    ASSERT_EQ(0, r.status) << r.err;
    const kstest::Picture shot = player.end_screenshot();
    ASSERT_EQ(96, shot.width) << log_text();
    ASSERT_EQ(64, shot.height);
    auto rgb = [&](int x, int y) {
        const kstest::Picture::Rgb p = shot.at(x, y);
        return std::vector<int>{p.r, p.g, p.b};
    };
    const std::vector<int> red = {255, 0, 0}, blue = {0, 0, 255};
    EXPECT_EQ(red, rgb(2, 2));
    EXPECT_EQ(red, rgb(21, 13));
    EXPECT_EQ(blue, rgb(2, 61)) << "bottom-left";
    EXPECT_EQ(blue, rgb(93, 2)) << "top-right";
    EXPECT_EQ(blue, rgb(30, 2));
}

} // namespace

// A script's clipboard text is served by the player's window to another client, which reads it as
// any desktop program would.
TEST_F(PlayerRun, ClipboardTextOfAScriptIsServedToOtherClients) {
    write_demo("<script name=\"copy\" run_mode=\"INIT\"><raw_data><![CDATA["
               "kz_utils.clipboard_set_text('from the demo')]]></raw_data></script>",
               "Clipboard");
    ASSERT_TRUE(player.start({demo_option()}));
    ASSERT_NE(0ul, wait_for_rendering_window(display, "Clipboard")) << log_text();
    std::string pasted;
    EXPECT_TRUE(wait_until(
        [&] {
            unsigned length = 0;
            char* text = ksc::utils::clipboard_get_text_v2(&length, nullptr, nullptr);
            pasted = text ? std::string(text, length) : "";
            ksc::utils::clipboard_free_ptr(reinterpret_cast<unsigned char*>(text));
            return pasted == "from the demo";
        },
        20000))
        << pasted;
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
}

namespace {

// The desktop's clipboard text as another client reads it; "" when there is none.
std::string desktop_clipboard() {
    unsigned length = 0;
    char* text = ksc::utils::clipboard_get_text_v2(&length, nullptr, nullptr);
    const std::string pasted = text ? std::string(text, length) : "";
    ksc::utils::clipboard_free_ptr(reinterpret_cast<unsigned char*>(text));
    return pasted;
}

// Keys held together, pressed in order and released in the reverse order, each held long enough
// for a slow (sanitized, software-rendered) player to draw a frame.
void press_together(Display* d, std::initializer_list<KeySym> keys) {
    for (KeySym k : keys) {
        kstest::fake_key(d, k, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
        kstest::fake_key(d, *k, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace

// The UI's text fields copy and paste through the desktop's clipboard: text another client offers
// is pasted into a field with Ctrl+V, and the field's text copied with Ctrl+A, Ctrl+C is read by
// another client.
TEST_F(PlayerRun, AUiFieldPastesAndCopiesThroughTheDesktopClipboard) {
    write_demo("<script name=\"ui_init\" run_mode=\"INIT\"><raw_data><![CDATA["
               "kz_imgui.init() field = '' ui_frames = 0]]></raw_data></script>"
               "<script name=\"ui\" run_mode=\"FRAME\"><raw_data><![CDATA["
               "ui_frames = ui_frames + 1\n"
               "local w, h = kz_window.getsize(0)\n"
               "kz_imgui.frame_begin(w, h, -100, -100, 0, 0, 0.016)\n"
               "kz_imgui.window_begin('clip', w, h, 0, 0, 0, 0, 0)\n"
               "if ui_frames < 4 then kz_imgui.set_keyboard_focus_here(0) end\n"
               "field = kz_imgui.input_text('##field', 64, field, 0)\n"
               "kz_imgui.window_end()\n"
               "kz_imgui.frame_end()\n"
               "if field ~= shown then kz_utils.trace('field: <' .. field .. '>') shown = field end"
               "]]></raw_data></script>",
               "Clip field");
    ASSERT_TRUE(player.start({demo_option()}));
    const Window w = wait_for_rendering_window(display, "Clip field");
    ASSERT_NE(0ul, w) << log_text();
    ASSERT_TRUE(wait_until([&] { return log_has("field: <>"); }, 20000)) << log_text();

    // Another client owns the clipboard and serves its text to the first paste.
    const std::string offered = "from another client";
    std::atomic<bool> taken{false};
    std::thread other([&] {
        Display* d = XOpenDisplay(nullptr);
        Window ow = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        ksc::utils::XCopy(d, ow, offered.c_str(), static_cast<unsigned>(offered.size()));
        taken = true;
        XDestroyWindow(d, ow);
        XCloseDisplay(d);
    });
    const Atom clipboard = atom("CLIPBOARD");
    ASSERT_TRUE(wait_until([&] { return XGetSelectionOwner(display, clipboard) != None; }));

    XSetInputFocus(display, w, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    const std::string pasted = "field: <" + offered + ">";
    for (int attempt = 0; attempt < 3 && !log_has(pasted); ++attempt) {
        press_together(display, {XK_Control_L, XK_v});
        wait_until([&] { return log_has(pasted); }, 5000);
    }
    EXPECT_TRUE(log_has(pasted)) << log_text();
    EXPECT_TRUE(wait_until([&] { return taken.load(); }));
    // A paste that never came leaves the other client waiting: taking the selection ends it.
    if (!taken) {
        source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, clipboard, source, CurrentTime);
        XSync(display, False);
    }
    other.join();

    // The field's text, changed, is copied for the other clients.
    kstest::type_text(display, "!");
    EXPECT_TRUE(wait_until([&] { return log_has("field: <" + offered + "!>"); })) << log_text();
    press_together(display, {XK_Control_L, XK_a});
    press_together(display, {XK_Control_L, XK_c});
    std::string copied;
    EXPECT_TRUE(wait_until([&] { return (copied = desktop_clipboard()) == offered + "!"; }, 20000)) << copied;

    kstest::send_close_request(display, w);
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
}

// Scripts and the UI use one clipboard: what kz_utils puts there the UI reads, and what the UI puts
// there kz_utils and other clients read.
TEST_F(PlayerRun, ScriptsAndTheUiShareTheDesktopClipboard) {
    write_demo(
        "<script name=\"ui_init\" run_mode=\"INIT\"><raw_data><![CDATA["
        "kz_imgui.init() f = 0]]></raw_data></script>"
        "<script name=\"clip\" run_mode=\"FRAME\"><raw_data><![CDATA["
        "f = f + 1\n"
        "if f == 3 then kz_utils.clipboard_set_text('set by kz_utils') end\n"
        "if f == 6 then kz_utils.trace('the UI reads <' .. kz_imgui.clipboard_get_text_64k() .. '>') end\n"
        "if f == 9 then kz_imgui.clipboard_set_text('set by the UI') end\n"
        "if f == 12 then local t = kz_utils.clipboard_get_text() "
        "kz_utils.trace('kz_utils reads <' .. t .. '>') end"
        "]]></raw_data></script>",
        "Clip share");
    ASSERT_TRUE(player.start({demo_option()}));
    ASSERT_NE(0ul, wait_for_rendering_window(display, "Clip share")) << log_text();
    EXPECT_TRUE(wait_until([&] { return log_has("kz_utils reads <"); }, 30000)) << log_text();
    EXPECT_TRUE(log_has("the UI reads <set by kz_utils>")) << log_text();
    EXPECT_TRUE(log_has("kz_utils reads <set by the UI>")) << log_text();
    EXPECT_EQ("set by the UI", desktop_clipboard());
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
}

// No optional plug-in file is installed: the image-processing, lighting, artifact-scanner and
// demo-library modules answer their failure values, every frame, and the demo runs on.
TEST_F(PlayerRun, ModulesOfAbsentPluginsAnswerTheirFailureValuesAndTheDemoRunsOn) {
    write_demo(
        "<script name=\"absent\" run_mode=\"FRAME\"><raw_data><![CDATA["
        "local w, h, f = kz_imagemagick.file_ping('a.png')\n"
        "local r = {kz_imagemagick.texture_create_from_file('a.png', 3, 1, 1, 1), w, h, '[' .. f .. ']',\n"
        "  kz_imagemagick.texture_blur(1, 1, 1), kz_asus_aura.get_num_mb_light_ctrl(),\n"
        "  kz_logiled.set_lighting(1, 2, 3), kz_as.create(), kz_as.scan(1, 1),\n"
        "  kz_dl.strovik_init(1, 1, 1, 1, 1, 'x', 0, 1, 1, 1, 1), kz_dl.julia4d_get_num_cl_platforms()}\n"
        "if frames == 2 then kz_utils.trace('absent: ' .. table.concat(r, ' ')) end]]></raw_data></script>",
        "Absent");
    const ProgramRun r = player.run({demo_option(), "/benchmark_max_frames=5"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
    EXPECT_TRUE(log_has("absent: 0 0 0 [] 0 0 0 0 0 0 0")) << log_text();
    EXPECT_TRUE(log_has("Exit from Kestrun Player.")) << log_text();
}

namespace {

// A script that never ends holds no run: a benchmark ends at its time (status 3, the script's line
// on standard error), on the main thread as on a render thread.
TEST_F(PlayerRun, ABenchmarkOfAnEndlessInitEndsAtItsTimeWithTheScriptsLine) {
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "render thread" : "main thread");
        write_demo("<script name=\"spin\" run_mode=\"INIT\"><raw_data><![CDATA[local n = 0\n"
                   "while true do n = n + 1 end]]></raw_data></script>",
                   "Spin", "", threaded);
        player.start({demo_option(), "/benchmark_duration_ms=1000"});
        const ProgramRun r = player.finish(60000);
        EXPECT_EQ(0, r.signal);
        EXPECT_EQ(3, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(":3: script interrupted")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("spin")) << r.err;
        EXPECT_TRUE(log_has("Exit from Kestrun Player.")) << log_text();
    }
}

// SIGTERM while a FRAME script never returns: the script is interrupted at its line and the run
// ends as a stop signal ends it.
TEST_F(PlayerRun, AStopSignalEndsAFrameScriptThatNeverReturns) {
    write_demo("<script name=\"stuck\" run_mode=\"FRAME\"><raw_data><![CDATA["
               "local spin = io.open('spin.txt')\n"
               "if spin then spin:close() kz_utils.trace('stuck from now on')\n"
               "  while true do end end]]></raw_data></script>",
               "Stuck");
    ASSERT_TRUE(player.start({demo_option()}));
    ASSERT_NE(0ul, wait_for_rendering_window(display, "Stuck")) << log_text();
    std::ofstream(dir.file("spin.txt")) << "1";
    ASSERT_TRUE(wait_until([&] { return log_has("stuck from now on"); }, 20000)) << log_text();
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(60000);
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(":4: script interrupted")) << r.err;
    EXPECT_TRUE(log_has("Exit from Kestrun Player.")) << log_text();
}

// The title is written as UTF-8 to _NET_WM_NAME, with WM_NAME beside it.
TEST_F(PlayerRun, AWindowTitleIsSetAsUtf8) {
    write_demo("", "caf\xc3\xa9 \xe2\x98\x95");
    ASSERT_TRUE(player.start({demo_option()}));
    const Window w = wait_for_rendering_window(display, "caf\xc3\xa9 \xe2\x98\x95");
    ASSERT_NE(0ul, w) << log_text();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(display, w, atom("_NET_WM_NAME"), 0, 1024, False, AnyPropertyType,
                                          &type, &format, &count, &after, &bytes));
    const std::string title = bytes ? std::string(reinterpret_cast<char*>(bytes), count) : "";
    if (bytes) XFree(bytes);
    EXPECT_EQ(atom("UTF8_STRING"), type);
    EXPECT_EQ(8, format);
    EXPECT_EQ(0u, title.find("caf\xc3\xa9 \xe2\x98\x95 | Kestrun Player 0.46.0.0 | ")) << title;
    player.send_signal(SIGTERM);
    EXPECT_EQ(0, player.finish().status);
}

} // namespace
