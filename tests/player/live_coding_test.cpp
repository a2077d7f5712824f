// Live coding through the real player: a demo's shader and FRAME script are edited beside its archive
// while it plays, and the test reads the window's pixels and the player's standard error.
#include "kestrun_archive.h"
#include "kstest.h"
#include "kstest_run.h"
#include "kstest_wait.h"
#include "player_archive.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include "player_x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using kstest::ProgramRun;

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

    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
    for (const char* once : {"GPU program fill - pixel shader error: ", "GPU program fill - link error",
                             "SYNTAX ERROR", "(local 'missing')", "second runtime failure"})
        EXPECT_EQ(1, kstest::count_of(r.err, once)) << once << "\n" << r.err;
    // No frame failed: the window never turned to the red error picture.
    EXPECT_EQ(std::string::npos, r.err.find("red error image")) << r.err;
}

} // namespace
