// Live coding through the real player: a demo's shader and FRAME script are edited beside its archive
// while it plays, and the test reads the window's pixels and the player's standard error.
#include "kestrun_archive.h"
#include "kestrun_tcp_server.h"
#include "kstest.h"
#include "kstest_run.h"
#include "kstest_wait.h"
#include "player_archive.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include "player_tcp_client.h"
#include "player_x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using kstest::ProgramRun;
using Client = kstest::TcpClient;

const char* const kLiveScene =
    "<norrand><window name=\"main\" title=\"Live edits\" width=\"96\" height=\"64\" gl_version_major=\"3\" "
    "gl_version_minor=\"2\" update_title_bar=\"1\"/>"
    "<gpu_program name=\"fill\" filename_vs=\"fill.vert\" filename_ps=\"fill.frag\" livecoding_vs=\"1\" "
    "livecoding_ps=\"1\" livecoding_update_delay=\"0.05\"/>"
    "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA["
    "win_w, win_h = kz_window.getsize(0)\n"
    "camera = kz_camera.create_persp(60, win_w / win_h, 0.1, 100.0)\n"
    "kz_camera.set_viewport(camera, 0, 0, win_w, win_h)\n"
    "kz_camera.set_position(camera, 0, 0, 3)\n"
    "kz_camera.set_lookat(camera, 0, 0, 0, 1)\n"
    "box = kz_mesh.create_box(1.0, 1.0, 1.0, 1, 1, 1)\n"
    "fill = kz_node.getid('fill')\n"
    "]]></raw_data></script>"
    "<script name=\"frame\" run_mode=\"FRAME\" filename=\"frame.lua\" livecoding=\"1\" "
    "livecoding_interval=\"0.05\"/></norrand>";

const char* const kVertex =
    "#version 150\nin vec4 ksl3d_Position;\nuniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
    "void main() { gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position; }\n";

std::string fragment(const char* body) {
    return std::string("#version 150\nout vec4 colour;\n") + body + "\n";
}

// The FRAME script: clears to the colour, then draws the box with the watched program.
std::string frame_script(const char* clear) {
    return std::string("kz_renderer.clear_color_depth_buffers(") + clear +
           ", 1.0, 1.0)\nkz_camera.bind(camera)\nkz_gpu_program.bind(fill)\nkz_object.render(box)\n";
}

class LiveCoding : public kstest::PlayerProgramTest {
protected:
    void SetUp() override {
        display = kstest::open_display();
        ASSERT_NE(nullptr, display);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // Written whole under another name, then renamed over the file, as editors save: the player never
    // reads half a text.
    void save(const std::string& name, const std::string& text) {
        const std::string part = dir.file(name + ".saving");
        std::ofstream(part, std::ios::binary) << text;
        ASSERT_EQ(0, rename(part.c_str(), dir.file(name).c_str())) << name;
    }

    std::string err() const { return kstest::read_file(dir.file("stderr.txt")); }

    // Waits until standard error holds the text.
    bool told(const std::string& text) {
        return kstest::wait_until([&] { return err().find(text) != std::string::npos; }, 30000);
    }

    // 0xRRGGBB of a pixel of the window.
    unsigned long pixel(int x, int y) {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFFul;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }
    // The box in the middle and the clear colour in a corner.
    unsigned long box() { return pixel(48, 32); }
    unsigned long background() { return pixel(3, 3); }

    // Waits until the window shows the box and the background in these colours.
    bool shows(unsigned long box_colour, unsigned long background_colour) {
        return kstest::wait_until([&] { return box() == box_colour && background() == background_colour; },
                                  30000);
    }

    // Packs the scene and writes the watched files: the program's red fill, the script's green clear.
    void write_demo() {
        build_archive_key();
        kstest::write_archive(dir.file("live.kslz"),
                              {{"main.xml", {kLiveScene, kLiveScene + strlen(kLiveScene)}}});
        save("fill.vert", kVertex);
        save("fill.frag", fragment("void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }"));
    }

    // The id the server gives the script or GPU program of that name ("script" or "gpu_program").
    static std::string id_of(Client& c, const std::string& kind, const std::string& name) {
        for (int i = 0; i < 8; ++i) {
            const std::string info = c.ask("/" + kind + "_get_info_by_index " + std::to_string(i));
            const size_t end = info.rfind('_');
            if (end != std::string::npos && info.substr(end + 1) == name)
                return info.substr(0, info.find('_'));
        }
        return "";
    }

    Display* display = nullptr;
    Window window = 0;
};

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kMagenta = 0xFF00FF;

// Each failed edit is told once on standard error with its stage or line while the window goes on
// showing the last good version; each fix shows at once, and the same run ends cleanly.
TEST_F(LiveCoding, FailedEditsKeepTheLastGoodVersionOnScreenAndFixesRecoverWithoutARestart) {
    build_archive_key();
    kstest::write_archive(dir.file("live.kslz"),
                          {{"main.xml", {kLiveScene, kLiveScene + strlen(kLiveScene)}}});
    save("fill.vert", kVertex);
    save("fill.frag", fragment("void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }"));
    save("frame.lua", frame_script("0.0, 1.0, 0.0"));
    ASSERT_TRUE(player.start({"/demofile=\"live.kslz\""}));
    window = kstest::wait_for_rendering_window(display, "Live edits");
    ASSERT_NE(0ul, window) << err();
    ASSERT_TRUE(shows(kRed, kGreen)) << std::hex << box() << " " << background() << "\n" << err();

    // The pixel shader: a compile error, a link error (it has no main), a fix.
    save("fill.frag", fragment("void main() { colour = vec4(undeclared_red); }"));
    ASSERT_TRUE(told("GPU program fill - pixel shader error: ")) << err();
    EXPECT_NE(std::string::npos, err().find("0:3(")) << err(); // the line of the stage's text
    EXPECT_EQ(kRed, box());
    save("fill.frag", fragment("void helper() { colour = vec4(1.0); }"));
    ASSERT_TRUE(told("GPU program fill - link error (stages: Vertex, Pixel): ")) << err();
    EXPECT_EQ(kRed, box());
    save("fill.frag", fragment("void main() { colour = vec4(0.0, 0.0, 1.0, 1.0); }"));
    ASSERT_TRUE(shows(kBlue, kGreen)) << std::hex << box() << " " << background() << "\n" << err();
    // The fix is told where the failures were.
    ASSERT_TRUE(told("GPU program fill - pixel shader: the edit compiles and links, the program runs it."))
        << err();

    // The FRAME script: a syntax error, two runtime errors (each text clears to yellow before it
    // fails), a fix.
    save("frame.lua", "kz_renderer.clear_color_depth_buffers(1.0, 1.0, 0.0, 1.0, 1.0)\nlocal = 1\n");
    ASSERT_TRUE(told("frame.lua:2: <name> expected near '='")) << err();
    EXPECT_NE(std::string::npos, err().find("*** SYNTAX ERROR *** > SCRIPT:[\"frame\"] > ")) << err();
    EXPECT_EQ(kGreen, background());
    save("frame.lua", "kz_renderer.clear_color_depth_buffers(1.0, 1.0, 0.0, 1.0, 1.0)\nlocal missing = nil\n"
                      "missing.draw()\n");
    ASSERT_TRUE(told("frame.lua:3: attempt to index a nil value (local 'missing')")) << err();
    EXPECT_EQ(kGreen, background());
    save("frame.lua", "kz_renderer.clear_color_depth_buffers(1.0, 1.0, 0.0, 1.0, 1.0)\n"
                      "error('second runtime failure')\n");
    ASSERT_TRUE(told("frame.lua:2: second runtime failure")) << err();
    EXPECT_EQ(kGreen, background());
    EXPECT_EQ(kBlue, box());
    save("frame.lua", frame_script("1.0, 0.0, 1.0"));
    ASSERT_TRUE(shows(kBlue, kMagenta)) << std::hex << box() << " " << background() << "\n" << err();
    ASSERT_TRUE(told("SCRIPT:[\"frame\"] runs the edit: its error is over.")) << err();

    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
    for (const char* once :
         {"GPU program fill - pixel shader error: ", "GPU program fill - link error", "SYNTAX ERROR",
          "(local 'missing')", "second runtime failure", "the edit compiles and links", "runs the edit"})
        EXPECT_EQ(1, kstest::count_of(r.err, once)) << once << "\n" << r.err;
    // No frame failed: the window never turned to the red error picture.
    EXPECT_EQ(std::string::npos, r.err.find("red error image")) << r.err;
}

// The command server's updates follow the rule of file edits: a script text that fails in its first
// run and a pixel stage that compiles but does not link are answered 0_ with the error, the window
// goes on showing the last good version, and the benchmark run ends as a good one; good texts are
// answered 1 once they run.
TEST_F(LiveCoding, ServerUpdatesThatFailInTheirFirstRunOrDoNotLinkAreRefusedAndTheLastGoodVersionRuns) {
    write_demo();
    save("frame.lua", frame_script("0.0, 1.0, 0.0"));
    kstest::write_token_file(dir.file(KSLAPP_TCP_TOKEN_FILE_NAME), std::string(kstest::TCP_TOKEN) + "\n");
    player.move_command_server();
    // A benchmark the test ends: its status tells whether the run counts as a good one.
    ASSERT_TRUE(
        player.start({"/demofile=\"live.kslz\"", "/start_tcpip_server", "/benchmark_duration_ms=3600000"}));
    window = kstest::wait_for_rendering_window(display, "Live edits");
    ASSERT_NE(0ul, window) << err();
    ASSERT_TRUE(shows(kRed, kGreen)) << std::hex << box() << " " << background() << "\n" << err();
    const unsigned short port = player.command_server_port(120000);
    ASSERT_NE(0, port) << err();
    Client c(port);
    ASSERT_TRUE(c.log_in());
    const std::string script = id_of(c, "script", "frame");
    const std::string program = id_of(c, "gpu_program", "fill");
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(program.empty());
    const std::string running_script = c.ask("/script_get_code=" + script);
    const std::string running_stage = c.ask("/gpu_program_get_code_ps=" + program);

    // Compiles, fails in its first run (after clearing to yellow): refused with Lua's message.
    const std::string failing = c.ask("/script_update=" + script +
                                      "&kz_renderer.clear_color_depth_buffers(1.0, 1.0, 0.0, 1.0, 1.0)\n"
                                      "error('fails in its first run')");
    EXPECT_EQ(0u, failing.rfind("0_", 0)) << failing;
    EXPECT_NE(std::string::npos, failing.find("fails in its first run")) << failing;
    EXPECT_EQ(running_script, c.ask("/script_get_code=" + script));
    // Compiles, does not link (the stage has no main): refused with the linker's message.
    const std::string unlinked =
        c.ask("/gpu_program_update_ps=" + program + "&" + fragment("void helper() { colour = vec4(1.0); }"));
    EXPECT_EQ(0u, unlinked.rfind("0_", 0)) << unlinked;
    EXPECT_GT(unlinked.size(), 2u) << unlinked;
    EXPECT_EQ(running_stage, c.ask("/gpu_program_get_code_ps=" + program));
    EXPECT_TRUE(told("GPU program fill - link error (stages: Vertex, Pixel): ")) << err();
    EXPECT_TRUE(shows(kRed, kGreen)) << std::hex << box() << " " << background() << "\n" << err();

    // Good texts: answered 1 once a frame runs them, and shown.
    EXPECT_EQ("1", c.ask("/script_update=" + script + "&" + frame_script("1.0, 0.0, 1.0")));
    EXPECT_EQ("1", c.ask("/gpu_program_update_ps=" + program + "&" +
                         fragment("void main() { colour = vec4(0.0, 0.0, 1.0, 1.0); }")));
    EXPECT_TRUE(shows(kBlue, kMagenta)) << std::hex << box() << " " << background() << "\n" << err();

    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    // Refused updates are no failure of the run: the benchmark ends with status 0.
    kstest::expect_clean(r);
    EXPECT_EQ(1, kstest::count_of(r.err, "fails in its first run")) << r.err;
}

// A watched FRAME script whose file does not compile as the demo starts runs nothing, and runs its
// file's text once the file is fixed, as after any refused edit: the window never turns red.
// A watched shader and a watched script that the archive holds start with the archive's texts and
// are then watched on disk at their places in the demo's folder, both alike; the log says so once
// for each.
TEST_F(LiveCoding, WatchedFilesTheArchiveHoldsAreWatchedOnDiskAlike) {
    build_archive_key();
    const std::string frame = frame_script("0.0, 1.0, 0.0");
    const std::string frag = fragment("void main() { colour = vec4(1.0, 0.0, 0.0, 1.0); }");
    kstest::write_archive(dir.file("live.kslz"), {{"main.xml", {kLiveScene, kLiveScene + strlen(kLiveScene)}},
                                                  {"frame.lua", {frame.begin(), frame.end()}},
                                                  {"fill.frag", {frag.begin(), frag.end()}},
                                                  {"fill.vert", {kVertex, kVertex + strlen(kVertex)}}});
    ASSERT_TRUE(player.start({"/demofile=\"live.kslz\""}));
    window = kstest::wait_for_rendering_window(display, "Live edits");
    ASSERT_NE(0ul, window) << err();
    ASSERT_TRUE(shows(kRed, kGreen)) << std::hex << box() << " " << background() << "\n" << err();

    save("fill.frag", fragment("void main() { colour = vec4(0.0, 0.0, 1.0, 1.0); }"));
    save("frame.lua", frame_script("1.0, 0.0, 1.0"));
    ASSERT_TRUE(shows(kBlue, kMagenta)) << std::hex << box() << " " << background() << "\n" << err();

    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
    const std::string log = log_text();
    EXPECT_EQ(1, kstest::count_of(log, "Live coding: script frame - frame.lua was read from the demo's "
                                       "archive; its edits are read from " +
                                           dir.file("frame.lua") + " on disk."))
        << log;
    EXPECT_EQ(1, kstest::count_of(log, "Live coding: GPU program fill - pixel shader fill.frag was read from "
                                       "the demo's archive; its edits are read from " +
                                           dir.file("fill.frag") + " on disk."))
        << log;
    EXPECT_EQ(1, kstest::count_of(log, "Live coding: GPU program fill - vertex shader fill.vert")) << log;
}

TEST_F(LiveCoding, AWatchedFrameScriptBrokenAtTheStartRunsOnceItsFileIsFixed) {
    write_demo();
    save("frame.lua", "kz_renderer.clear_color_depth_buffers(1.0, 1.0, 0.0, 1.0, 1.0)\nlocal = 1\n");
    ASSERT_TRUE(player.start({"/demofile=\"live.kslz\""}));
    window = kstest::wait_for_rendering_window(display, "Live edits");
    ASSERT_NE(0ul, window) << err();
    ASSERT_TRUE(told("frame.lua\"]:2: <name> expected near '='")) << err();
    EXPECT_TRUE(told("Script frame does not compile: it runs once its file ")) << err();
    save("frame.lua", frame_script("0.0, 1.0, 0.0"));
    ASSERT_TRUE(shows(kRed, kGreen)) << std::hex << box() << " " << background() << "\n" << err();
    save("frame.lua", frame_script("1.0, 0.0, 1.0"));
    ASSERT_TRUE(shows(kRed, kMagenta)) << std::hex << box() << " " << background() << "\n" << err();

    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
    EXPECT_EQ(std::string::npos, r.err.find("red error image")) << r.err;
}

// A watched shader stage and a watched script each replaced by a folder while the demo plays: each
// refusal is told once however many times the files are looked at, the window goes on showing the
// last good version meanwhile, and the files put back are read again.
TEST_F(LiveCoding, AFolderInPlaceOfAWatchedFileIsToldOnceAndTheFilePutBackIsReadAgain) {
    write_demo();
    save("frame.lua", frame_script("0.0, 1.0, 0.0"));
    ASSERT_TRUE(player.start({"/demofile=\"live.kslz\""}));
    window = kstest::wait_for_rendering_window(display, "Live edits");
    ASSERT_NE(0ul, window) << err();
    ASSERT_TRUE(shows(kRed, kGreen)) << std::hex << box() << " " << background() << "\n" << err();

    for (const char* name : {"fill.frag", "frame.lua"}) {
        ASSERT_EQ(0, remove(dir.file(name).c_str())) << name;
        ASSERT_EQ(0, mkdir(dir.file(name).c_str(), 0755)) << name;
    }
    const std::string frag_refused = "fill.frag is a folder, not a regular file: refused";
    const std::string script_refused = "frame.lua is a folder, not a regular file: refused";
    ASSERT_TRUE(told(frag_refused)) << err();
    ASSERT_TRUE(told(script_refused)) << err();
    // The other stage's edits show, and go back: the program's files were looked at again since,
    // the folder's place with them, as the script's on every frame drawn meanwhile.
    save("fill.vert",
         std::string(kVertex).replace(std::string(kVertex).rfind(';'), 1, " + vec4(8.0, 0.0, 0.0, 0.0);"));
    ASSERT_TRUE(shows(kGreen, kGreen)) << std::hex << box() << " " << background() << "\n" << err();
    save("fill.vert", kVertex);
    ASSERT_TRUE(shows(kRed, kGreen)) << std::hex << box() << " " << background() << "\n" << err();
    EXPECT_EQ(1, kstest::count_of(err(), frag_refused)) << err();
    EXPECT_EQ(1, kstest::count_of(err(), script_refused)) << err();

    // Put back, each file is read again.
    for (const char* name : {"fill.frag", "frame.lua"})
        ASSERT_EQ(0, rmdir(dir.file(name).c_str())) << name;
    save("fill.frag", fragment("void main() { colour = vec4(0.0, 0.0, 1.0, 1.0); }"));
    save("frame.lua", frame_script("1.0, 0.0, 1.0"));
    ASSERT_TRUE(shows(kBlue, kMagenta)) << std::hex << box() << " " << background() << "\n" << err();

    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
    EXPECT_EQ(1, kstest::count_of(r.err, frag_refused)) << r.err;
    EXPECT_EQ(1, kstest::count_of(r.err, script_refused)) << r.err;
}

} // namespace
