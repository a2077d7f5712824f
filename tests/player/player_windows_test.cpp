// Demos of several windows played by the real player under the test display: whose scripts each
// window runs, which window an X event reaches, and windows rendered on the main thread beside
// windows with render threads of their own.
#include "kstest.h"
#include "kstest_command.h"
#include "kstest_run.h"
#include "player_client_fixture.h"
#include "player_process.h"
#include "kstest_bmp.h"
#include "kstest_files.h"

#include <gtest/gtest.h>

#include "player_x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <glob.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::ProgramRun;

using kstest::count_of;
using kstest::wait_for_rendering_window;
using kstest::wait_until;

// A Lua script element; `attributes` may give a layer.
std::string script(const std::string& name, const std::string& mode, const std::string& lua,
                   const std::string& attributes = "") {
    return "<script name=\"" + name + "\" run_mode=\"" + mode + "\" " + attributes + "><raw_data><![CDATA[" +
           lua + "]]></raw_data></script>";
}

// Each script counts its window's frames: the width of the window that runs it names the window, a
// run in a frame it did not count is reported, and the count is printed when the window ends.
std::string counting_scripts(const std::string& name, const std::string& attributes = "") {
    return script(name + "_init", "INIT",
                  "frames = 0\nbase = kz_utils.get_frame_counter()\nowner = kz_window.getsize(0)\n"
                  "print('init ' .. owner)",
                  attributes) +
           script(name + "_frame", "FRAME",
                  "frames = frames + 1\n"
                  "if kz_utils.get_frame_counter() - base ~= frames and not told then\n"
                  "  told = true\n  print('miscount in window ' .. owner)\nend",
                  attributes) +
           script(name + "_end", "TERMINATE",
                  "print('window ' .. owner .. ' ran ' .. frames .. ' frames, counted ' .. "
                  "(kz_utils.get_frame_counter() - base))",
                  attributes);
}

class PlayerWindows : public kstest::PlayerClientTest {
protected:
    // Packs a demo folder holding the scene with the real packer; the option names the archive.
    std::string pack(const std::string& name, const std::string& scene, bool binary) {
        const std::string folder = dir.file(name);
        mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/main.xml", std::ios::binary) << scene;
        const std::string command = std::string(KESTRUN_PACK_PROGRAM) + (binary ? " --binary " : " ") +
                                    folder + " " + dir.file(name + ".kslz");
        EXPECT_EQ(0, kstest::run_command(command)) << command;
        return "/demofile=\"" + name + ".kslz\"";
    }
};

// Windows without layers of their own (as every window of a binary scene) or sharing one: the first
// window takes the scripts and is the only one to run them, once in each of its frames.
TEST_F(PlayerWindows, WindowsWithoutOwnLayersLeaveTheScriptsToTheFirstWindow) {
    struct Case {
        const char* name;
        int windows;
        const char* layer;
        bool binary;
    };
    const Case cases[] = {
        {"no_layers", 2, "", false},
        {"one_layer", 2, "layer=\"1\"", false},
        {"binary", 3, "", true},
    };
    const int widths[] = {96, 80, 72};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scene = "<norrand>";
        for (int i = 0; i < c.windows; ++i)
            scene += "<window name=\"w" + std::to_string(i) + "\" title=\"" + c.name + std::to_string(i) +
                     "\" width=\"" + std::to_string(widths[i]) + "\" height=\"64\" " + c.layer + "/>";
        scene += counting_scripts("count", c.layer) + "</norrand>";
        // A frame limit, not a time: a busy machine may spend a whole second setting a window up.
        const ProgramRun r = player.run({pack(c.name, scene, c.binary), "/benchmark_max_frames=12"});
        kstest::expect_clean(r);
        const std::string log = log_text();
        EXPECT_EQ(std::string::npos, log.find("miscount")) << log;
        EXPECT_EQ(1, count_of(log, "init ")) << log;
        EXPECT_EQ(1, count_of(log, "init 96")) << log;
        EXPECT_EQ(1, count_of(log, " ran ")) << log;
        int frames = 0, counted = -1;
        const size_t at = log.find("window 96 ran ");
        ASSERT_NE(std::string::npos, at) << log;
        EXPECT_EQ(2, sscanf(log.c_str() + at, "window 96 ran %d frames, counted %d", &frames, &counted));
        EXPECT_EQ(12, frames) << "each window draws to its frame limit";
        EXPECT_EQ(frames, counted) << "the frame counter in TERMINATE";
    }
}

// A window drawn on the main thread without a render timer draws a frame per X event; a benchmark
// limited by frames draws its frames without waiting for events, and ends at its count.
TEST_F(PlayerWindows, AMainThreadWindowWithoutATimerReachesItsFrameLimit) {
    const std::string scene = "<norrand><window name=\"main\" title=\"main\" width=\"96\" height=\"64\" "
                              "separate_render_thread=\"0\"/>" +
                              counting_scripts("count") + "</norrand>";
    const ProgramRun r = player.run({pack("untimed", scene, false), "/benchmark_max_frames=40"});
    kstest::expect_clean(r);
    EXPECT_FALSE(r.killed_at_limit);
    const std::string log = log_text();
    int frames = 0, counted = -1;
    const size_t at = log.find("window 96 ran ");
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_EQ(2, sscanf(log.c_str() + at, "window 96 ran %d frames, counted %d", &frames, &counted));
    EXPECT_EQ(40, frames) << log;
    EXPECT_NE(std::string::npos, log.find("Score: 40 points")) << log;
}

// Two windows on render threads of their own: a resize or a close request of the second window is
// that window's alone, and each window keeps the last size it was given.
TEST_F(PlayerWindows, EventsOfTheSecondWindowReachTheSecondWindowOnly) {
    std::string scene = "<norrand>";
    const char* const names[] = {"one", "two"};
    for (int i = 0; i < 2; ++i) {
        const std::string layer = "layer=\"" + std::to_string(i + 1) + "\"";
        const std::string name = names[i];
        scene +=
            "<window name=\"" + name + "\" title=\"" + name + "\" width=\"96\" height=\"64\" " + layer +
            "/>" +
            script(name + "_size", "SIZE",
                   "local w, h = kz_window.getsize(0)\nprint('size " + name + " ' .. w .. 'x' .. h)", layer) +
            script(name + "_end", "TERMINATE", "print('end " + name + "')", layer);
    }
    scene += "</norrand>";
    ASSERT_TRUE(player.start({pack("events", scene, false)}));
    const Window one = wait_for_rendering_window(display, "one");
    const Window two = wait_for_rendering_window(display, "two");
    ASSERT_NE(0ul, one) << log_text();
    ASSERT_NE(0ul, two) << log_text();

    XResizeWindow(display, two, 123, 77);
    XFlush(display);
    EXPECT_TRUE(wait_until([&] { return log_text().find("size two 123x77") != std::string::npos; }))
        << log_text();
    // The same size for the first window is a resize of that window.
    XResizeWindow(display, one, 123, 77);
    XFlush(display);
    EXPECT_TRUE(wait_until([&] { return log_text().find("size one 123x77") != std::string::npos; }))
        << log_text();
    EXPECT_EQ(1, count_of(log_text(), "size one 123x77"));

    kstest::send_close_request(display, two);
    EXPECT_TRUE(wait_until([&] { return log_text().find("end two") != std::string::npos; })) << log_text();
    EXPECT_TRUE(wait_until([&] { return kstest::find_top_level_window(display, "two | ") == 0; }));
    // The first window goes on rendering: its title shows frame rates again.
    XChangeProperty(display, one, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("waiting"), 7);
    XFlush(display);
    EXPECT_NE(0ul, wait_for_rendering_window(display, "one")) << log_text();
    EXPECT_EQ(std::string::npos, log_text().find("end one"));

    // The last window closing ends the run.
    kstest::send_close_request(display, one);
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
    EXPECT_NE(std::string::npos, log_text().find("end one"));
}

// The first window renders on the main thread, the second on a thread of its own: both run their
// INIT scripts and render until the benchmark ends. Each window ends at its own frame limit, so the
// verdict holds however long a busy machine takes to set the other window up.
TEST_F(PlayerWindows, AMainThreadWindowRendersBesideAWindowWithItsOwnThread) {
    const std::string scene =
        "<norrand>"
        "<window name=\"main\" title=\"main\" width=\"96\" height=\"64\" layer=\"1\" "
        "separate_render_thread=\"0\" "
        "render_timer_interval=\"20\"/>"
        "<window name=\"other\" title=\"other\" width=\"80\" height=\"64\" layer=\"2\"/>" +
        counting_scripts("a", "layer=\"1\"") + counting_scripts("b", "layer=\"2\"") + "</norrand>";
    const ProgramRun r = player.run({pack("mixed", scene, false), "/benchmark_max_frames=12"});
    kstest::expect_clean(r);
    const std::string log = log_text();
    EXPECT_EQ(std::string::npos, log.find("miscount")) << log;
    for (const char* width : {"96", "80"}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(1, count_of(log, std::string("init ") + width)) << log;
        int frames = 0, counted = -1;
        const std::string ran = std::string("window ") + width + " ran ";
        const size_t at = log.find(ran);
        ASSERT_NE(std::string::npos, at) << log;
        EXPECT_EQ(2, sscanf(log.c_str() + at + ran.size(), "%d frames, counted %d", &frames, &counted));
        EXPECT_EQ(12, frames) << "each window draws to its frame limit";
        // Each window keeps its own count in TERMINATE, the last one to end too.
        EXPECT_EQ(frames, counted) << "the frame counter in TERMINATE";
    }
}

// The end screenshots of a demo of three windows: each window's picture under its own name (the
// window's name made safe for a file name; the engine names a window that main.xml does not), each
// showing that window, and the log names each once. The windows draw on the main thread, so each
// has a render timer: without one, a window draws only when an X event comes. The run ends once
// every window has drawn three frames, not at a time a window on a busy machine may not have drawn by.
TEST_F(PlayerWindows, EachWindowsEndScreenshotHasANameOfItsOwn) {
    struct Shown {
        const char* name_attribute; // empty: none
        const char* file_end;       // the name's end, or a part of it that ends in '_'
        int width;
        int r, g, b;
    };
    const Shown shown[] = {
        {"name=\"arena\"", "_arena.bmp", 96, 255, 0, 0},
        {"name=\"top view/../map\"", "_top_view____map.bmp", 80, 0, 255, 0},
        {"", "_node_window_", 72, 0, 0, 255},
    };
    std::string scene = "<norrand>";
    for (int i = 0; i < 3; ++i) {
        const Shown& w = shown[i];
        const std::string layer = "layer=\"" + std::to_string(i + 1) + "\"";
        const std::string colour =
            std::to_string(w.r / 255) + ", " + std::to_string(w.g / 255) + ", " + std::to_string(w.b / 255);
        const std::string me = std::to_string(i);
        scene +=
            "<window " + std::string(w.name_attribute) + " title=\"shot" + me + "\" width=\"" +
            std::to_string(w.width) + "\" height=\"64\" " + layer + " render_timer_interval=\"20\"/>" +
            script("clear" + me, "FRAME",
                   "kz_renderer.clear_color_depth_buffers(" + colour +
                       ", 1, 1)\n"
                       "frames = (frames or 0) + 1\n"
                       "if frames == 3 then kz_utils.shared_variable_create('drawn" +
                       me +
                       "') end\n"
                       "local all = 0\n"
                       "for k = 0, 2 do all = all + kz_utils.shared_variable_is_exist('drawn' .. k) end\n"
                       "if all == 3 then kz_app.stop_demo(1) end",
                   layer);
    }
    scene += "</norrand>";
    // The duration only bounds a run that goes wrong.
    const ProgramRun r =
        player.run({pack("shots", scene, false), "/benchmark_duration_ms=120000", "/screenshot_at_demo_end"});
    kstest::expect_clean(r);
    glob_t found{};
    ASSERT_EQ(0, glob(dir.file("img_*").c_str(), 0, nullptr, &found)) << log_text();
    std::vector<std::string> files(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    ASSERT_EQ(3u, files.size()) << log_text();
    const std::string log = log_text();
    for (const Shown& w : shown) {
        SCOPED_TRACE(w.file_end);
        const auto file = std::find_if(files.begin(), files.end(), [&](const std::string& f) {
            const std::string end = w.file_end;
            return end.back() == '_'
                       ? f.find(end) != std::string::npos
                       : f.size() > end.size() && f.compare(f.size() - end.size(), end.size(), end) == 0;
        });
        ASSERT_NE(files.end(), file);
        EXPECT_EQ(0u, file->find(dir.path() + "/img_")) << *file;
        EXPECT_EQ(1, count_of(log, "End screenshot written: " + *file + "\n")) << log;
        const kstest::Picture picture = kstest::Picture::from_bmp(kstest::read_file(*file));
        ASSERT_EQ(w.width, picture.width);
        const kstest::Picture::Rgb middle = picture.at(w.width / 2, 32);
        EXPECT_EQ(w.r, middle.r);
        EXPECT_EQ(w.g, middle.g);
        EXPECT_EQ(w.b, middle.b);
    }
}

// Pictures of another run are already there under every name this run could give for the next two
// minutes: the run's picture takes the next free name and none of theirs changes.
TEST_F(PlayerWindows, AnEndScreenshotNeverReplacesAnotherRunsPicture) {
    const std::string scene =
        "<norrand><window name=\"main\" title=\"again\" width=\"96\" height=\"64\"/>" +
        script("clear", "FRAME", "kz_renderer.clear_color_depth_buffers(1, 1, 0, 1, 1)") + "</norrand>";
    const std::string option = pack("again", scene, false);
    std::vector<std::string> planted;
    const time_t now = time(nullptr);
    for (time_t t = now - 1; t < now + 120; ++t) {
        struct tm local {};
        localtime_r(&t, &local);
        char date[32] = {0};
        strftime(date, sizeof(date), "%Y%m%d.%H%M%S", &local);
        planted.push_back(dir.file(std::string("img_") + date + "_main.bmp"));
        kstest::write_file(planted.back(), "another run's picture");
    }
    const ProgramRun r = player.run({option, "/benchmark_max_frames=5", "/screenshot_at_demo_end"});
    kstest::expect_clean(r);
    for (const std::string& file : planted)
        EXPECT_EQ("another run's picture", kstest::read_file(file)) << file;
    glob_t found{};
    ASSERT_EQ(0, glob(dir.file("img_*_main-2.bmp").c_str(), 0, nullptr, &found)) << log_text();
    ASSERT_EQ(1u, found.gl_pathc);
    const std::string file = found.gl_pathv[0];
    globfree(&found);
    EXPECT_EQ(96, kstest::Picture::from_bmp(kstest::read_file(file)).width);
    EXPECT_EQ(1, count_of(log_text(), "End screenshot written: " + file + "\n")) << log_text();
    EXPECT_EQ(GLOB_NOMATCH, glob(dir.file("*.part").c_str(), 0, nullptr, &found));
    globfree(&found);
}

// A window larger than a picture may be (each side 1 to 16384 pixels) ends its run without an end
// screenshot, as a script's screenshot of that size is refused: one line says so and no file of it is
// left, not even the part written first. The X errors a server gives for such a size every frame are
// said once and then counted, not once a frame. The window's size is the one the server gave it from
// the start (its scripts' first frame on), whenever the server's events about it come.
TEST_F(PlayerWindows, AWindowLargerThanAPictureEndsWithoutAScreenshotOrAnXErrorEachFrame) {
    const struct {
        const char* name;
        int width, height;
    } cases[] = {{"wide", 16385, 64}, {"huge", 100000, 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scene =
            "<norrand><window name=\"" + std::string(c.name) + "\" width=\"" + std::to_string(c.width) +
            "\" height=\"" + std::to_string(c.height) + "\"/>" +
            script("size", "INIT",
                   "local w, h = kz_window.getsize(0)\nprint('size at INIT ' .. w .. ' x ' .. h)") +
            script("clear", "FRAME", "kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)") + "</norrand>";
        const ProgramRun r =
            player.run({pack(c.name, scene, false), "/benchmark_max_frames=40", "/screenshot_at_demo_end"});
        EXPECT_EQ(0, r.signal) << r.err;
        kstest::expect_clean(r);
        const std::string log = log_text();
        // The X server keeps 16 bits of a side: the window read back is the size refused.
        const std::string size = std::to_string(c.width % 65536) + " x " + std::to_string(c.height % 65536);
        EXPECT_EQ(1, count_of(log, "size at INIT " + size)) << log;
        const std::string refused =
            " not saved: the rectangle " + size + " is refused (each side 1 to 16384 pixels";
        EXPECT_EQ(1, count_of(log, refused)) << log;
        EXPECT_EQ(1, count_of(log, "could not be written whole: no file of it is left.")) << log;
        glob_t found{};
        EXPECT_EQ(GLOB_NOMATCH, glob(dir.file("img_*").c_str(), 0, nullptr, &found)) << found.gl_pathv[0];
        globfree(&found);
        EXPECT_LE(count_of(log, "X error"), 3) << log;
        EXPECT_LE(count_of(r.err, "X error"), 3) << r.err;
    }
}

// A scene window of a negative size is refused with a line and keeps the default size, in the XML
// scene and in the binary one, instead of reaching the window as a size the X server reads as a huge
// one.
TEST_F(PlayerWindows, ANegativeWindowSizeKeepsTheDefaultSize) {
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary scene" : "XML scene");
        const std::string name = binary ? "negbin" : "negxml";
        const std::string scene = "<norrand>\n<window name=\"neg\" width=\"-5\" height=\"-2147483648\"/>\n" +
                                  script("init", "INIT",
                                         "local w, h = kz_window.getsize(0)\n"
                                         "print('window size ' .. w .. ' x ' .. h)") +
                                  "\n</norrand>\n";
        const ProgramRun r = player.run({pack(name, scene, binary), "/benchmark_max_frames=3"});
        kstest::expect_clean(r);
        const std::string log = log_text();
        EXPECT_EQ(1, count_of(log, "window size 800 x 600")) << log;
        EXPECT_EQ(0, count_of(log, "X error")) << log;
        if (!binary) {
            EXPECT_NE(std::string::npos,
                      r.err.find("main.xml:2: <window> width=\"-5\" is below 1, so it is ignored"))
                << r.err;
            EXPECT_NE(std::string::npos,
                      r.err.find("main.xml:2: <window> height=\"-2147483648\" is below 1, so it is ignored"))
                << r.err;
        }
    }
}

// The first window's scripts make nodes while the other two windows start and compile the scene:
// its INIT, before the others start, a texture that shows a render target and an empty program (a
// script's nodes that are never marked compiled), and its frames a texture, a quad and an object
// each, which the others draw. Each window's compilation takes the scene's own nodes (a texture
// file and a program of its layer) and leaves every node a script made alone, so each compiles,
// runs its scripts and draws. Played a few times: a compile may also meet a node mid-making.
TEST_F(PlayerWindows, ACompilationLeavesAloneTheNodesAnotherWindowsScriptsMake) {
    const std::string flat =
        "<raw_data_vs><![CDATA[#version 120\nattribute vec4 ksl3d_Position;\n"
        "void main() { gl_Position = vec4(ksl3d_Position.xy, 0.0, 1.0); }]]></raw_data_vs>"
        "<raw_data_ps><![CDATA[#version 120\nuniform sampler2D tex;\n"
        "void main() { gl_FragColor = texture2D(tex, vec2(0.5)); }]]></raw_data_ps>";
    std::string scene = "<norrand>";
    for (int i = 0; i < 3; ++i) {
        const std::string me = "w" + std::to_string(i), layer = "layer=\"" + std::to_string(i + 1) + "\"";
        scene += "<window name=\"" + me + "\" title=\"making " + me +
                 "\" width=\"96\" height=\"64\" x_offset=\"" + std::to_string(i * 120) + "\" " + layer +
                 (i > 0 ? " shared_window=\"w0\"" : "") + "/>";
        if (i == 0) {
            scene +=
                script(
                    "w0_init", "INIT",
                    "kz_utils.shared_variable_create('made')\nmade = 0\n"
                    "local rt = kz_render_target.create(16, 16)\n"
                    "local shown = kz_texture.create_2d_from_rt(rt, 0)\n"
                    "local empty = kz_gpu_program.create_empty('empty')\n"
                    "print('w0 made its first nodes: ' .. tostring(rt ~= 0 and shown ~= 0 and empty ~= 0))",
                    layer) +
                script("w0_frame", "FRAME",
                       "kz_renderer.clear_color_buffer(0, 0, 1, 1)\n"
                       "if made >= 300 then return end\n"
                       "local tex = kz_texture.create_2d(8, 8, 3)\n"
                       "local mesh = kz_mesh.create_quad(2, 2)\nlocal obj = kz_object.create()\n"
                       "made = made + 1\n"
                       "kz_utils.shared_variable_set_value_4i('made', tex, mesh, obj, made)",
                       layer) +
                script("w0_end", "TERMINATE", "print('w0 ends')", layer);
            continue;
        }
        scene += "<texture name=\"pic" + me + "\" filename=\"pic.bmp\" " + layer + "/>" +
                 "<gpu_program name=\"flat" + me + "\" " + layer + ">" + flat + "</gpu_program>" +
                 script(me + "_init", "INIT",
                        "me = '" + me +
                            "'\ndrawn = 0\n"
                            "local w, h = kz_texture.get_size(kz_node.getid('pic' .. me))\n"
                            "print(string.format('%s init, scene texture %dx%d', me, w, h))",
                        layer) +
                 script(me + "_frame", "FRAME",
                        "kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
                        "local tex, mesh, obj, n = kz_utils.shared_variable_get_value_4i('made')\n"
                        "if tex == 0 then return end\n"
                        "-- A node made on another thread is in this window's view from its next frame.\n"
                        "if kz_texture.get_size(tex) ~= 8 then return end\n"
                        "kz_texture.bind(tex, 0)\nlocal prog = kz_node.getid('flat' .. me)\n"
                        "kz_gpu_program.bind(prog)\nkz_object.set_position(obj, 0, 0, 0)\n"
                        "kz_object.render(mesh)\ndrawn = drawn + 1\n"
                        "if drawn <= 5 then print(me .. ' drew set ' .. n) end",
                        layer) +
                 script(me + "_end", "TERMINATE", "print(me .. ' ends, drew ' .. drawn)", layer);
    }
    scene += "</norrand>";
    const std::string folder = dir.file("making");
    mkdir(folder.c_str(), 0755);
    kstest::write_file(folder + "/pic.bmp", kstest::grey_bmp(4, 2));
    const std::string demo = pack("making", scene, false);

    const int runs = 5;
    int compiled = 0;
    for (int run = 0; run < runs && !HasFailure(); ++run) {
        SCOPED_TRACE(run);
        unlink(dir.file("_kestrun_log.txt").c_str());
        ASSERT_TRUE(player.start({demo}));
        // Until both drew with the first window's nodes, or a window failed to start.
        const auto log_has = [&](const char* text) { return log_text().find(text) != std::string::npos; };
        EXPECT_TRUE(wait_until(
            [&] {
                const std::string log = log_text();
                return log.find("Scene compilation: FAILED") != std::string::npos ||
                       (count_of(log, "w1 drew set") >= 5 && count_of(log, "w2 drew set") >= 5);
            },
            120000));
        ASSERT_TRUE(player.send_signal(SIGTERM)) << log_text();
        const ProgramRun r = player.finish(60000);
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal);
        const std::string log = log_text();
        EXPECT_FALSE(log_has("Scene compilation: FAILED")) << log;
        EXPECT_EQ(0, count_of(log, "loading failed")) << log;
        EXPECT_EQ(0, count_of(log, "has no stage")) << log;
        EXPECT_EQ(1, count_of(log, "w0 made its first nodes: true")) << log;
        for (const char* me : {"w1", "w2"}) {
            EXPECT_EQ(1, count_of(log, std::string(me) + " init, scene texture 4x2")) << log;
            EXPECT_EQ(5, count_of(log, std::string(me) + " drew set")) << log;
            EXPECT_EQ(1, count_of(log, std::string(me) + " ends, drew ")) << log;
        }
        EXPECT_EQ(1, count_of(log, "w0 ends")) << log;
        if (count_of(log, "Scene compilation: SUCCESS.") == 3) ++compiled;
    }
    EXPECT_EQ(runs, compiled) << "runs in which every window compiled";
}

} // namespace
