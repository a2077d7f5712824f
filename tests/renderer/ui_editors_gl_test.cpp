// The text editor, memory editor and node editor drawn together by the OpenGL back end of the UI,
// read back from a real Mesa context.
#include <gtest/gtest.h>

#include "gl_test_pixels.h"
#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_editors.h"
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"

#include <imgui.h>

#include <GL/gl.h>

namespace {

namespace im = ksc::imgui;
using kstest::Rgb;

// Builds a text editor, a memory editor and a two-node graph once, then draws them into one window
// and judges the result by its pixels. Three windows tile the frame over a red clear colour, so
// red in a sample means a spot nothing painted. The editors' handles and node positions outlive
// the frame loop, while windows, nodes and the link are submitted again each frame. Checks run
// after the loop and see the last frame only.
constexpr int kWidth = 480, kHeight = 320;

// Takes y counted down from the top and flips it, since GL rows count from the bottom: y = 140
// reads row 179 of 320.
Rgb at(ksc::Renderer* r, int x, int y_from_top) {
    return kstest::pixel_rgb(r, x, kHeight - 1 - y_from_top);
}

TEST(UiEditorsGl, TextMemoryAndNodeEditorsShareOneScreen) {
    kstest::GLTestWindow w(kstest::gl_window(2, 1, kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ASSERT_EQ(im::init(w.renderer(), w.window()), 1);
    // Has to follow init, which sets up the context behind GetIO. With no ini file, a layout saved
    // by an earlier run cannot move the windows.
    ImGui::GetIO().IniFilename = nullptr;

    const int text = im::color_text_editor_create();
    im::color_text_editor_set_language(text, "lua");
    im::color_text_editor_set_text(text, "-- a script\nlocal x = 1\nprint(x)");
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    im::color_text_editor_palette_set_color(text, "Background", green);
    const int memory = im::memory_editor_create(128);
    const unsigned char bytes[4] = {0x41, 0x42, 0xFF, 0x00};
    im::memory_editor_set_data(memory, bytes, 4);
    im::imnodes_set_node_grid_space_pos(1, 20.0f, 20.0f);
    im::imnodes_set_node_grid_space_pos(3, 250.0f, 30.0f);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};

    for (int frame = 0; frame < 3; ++frame) {
        // glClear obeys the scissor test, so a rectangle left enabled by the previous frame's UI
        // drawing would limit the clear to part of the window.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        im::frame_begin(kWidth, kHeight, -100, -100, false, false, 0.0f, 0.0f);
        // 240x160 at (0, 0), 240x160 at (240, 0) and 480x160 at (0, 160) fill 480x320 exactly; the
        // fixed sample points below depend on this.
        im::set_next_window_pos(0, 0, 0);
        im::set_next_window_size(240, 160, 0);
        im::begin_v2("text editor", 0, nullptr);
        im::color_text_editor_render(text, "code", 0.0f, 0.0f, false);
        im::end();
        im::set_next_window_pos(240, 0, 0);
        im::set_next_window_size(240, 160, 0);
        im::memory_editor_draw_window(memory, "memory editor");
        im::set_next_window_pos(0, 160, 0);
        im::set_next_window_size(480, 160, 0);
        im::begin_v2("node editor", 0, nullptr);
        im::imnodes_begin_node_editor();
        im::imnodes_push_color_style(4, blue); // title bars
        im::imnodes_begin_node(1);
        im::imnodes_begin_node_title_bar();
        im::text("source");
        im::imnodes_end_node_title_bar();
        im::imnodes_begin_output_attribute(2, -1);
        im::text("value");
        im::imnodes_end_output_attribute();
        im::imnodes_end_node();
        im::imnodes_begin_node(3);
        im::imnodes_begin_node_title_bar();
        im::text("sink");
        im::imnodes_end_node_title_bar();
        im::imnodes_begin_input_attribute(5, -1);
        im::text("value");
        im::imnodes_end_input_attribute();
        im::imnodes_end_node();
        im::imnodes_pop_color_style();
        // Link 7 joins node 1's output attribute 2 to node 3's input attribute 5.
        im::imnodes_link(7, 2, 5);
        im::imnodes_minimap(0.2f, 1); // bottom right, clear of the nodes
        im::imnodes_end_node_editor();
        im::end();
        im::frame_end();
        im::frame_render(w.renderer());
        glFinish();
    }

    // The text editor's background, below its three lines.
    EXPECT_EQ(at(w.renderer(), 200, 140), (Rgb{0, 255, 0}));
    // Its text: pixels of other colours on the lines.
    int text_pixels = 0;
    for (int x = 40; x < 200; ++x)
        for (int y = 30; y < 90; ++y)
            if (!(at(w.renderer(), x, y) == Rgb{0, 255, 0})) ++text_pixels;
    EXPECT_GT(text_pixels, 50);
    // The memory editor's first row holds "41 42 FF": bright pixels beside the address.
    int bright = 0;
    for (int x = 250; x < 470; ++x)
        for (int y = 25; y < 45; ++y) {
            const Rgb c = at(w.renderer(), x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) ++bright;
        }
    EXPECT_GT(bright, 30);
    // The node editor: a blue title bar where node 1 stands, none of the red background anywhere.
    float node[2] = {0, 0};
    // The node was placed in grid space, so its screen position is asked for rather than computed
    // from the window's layout.
    im::imnodes_get_node_screen_space_pos(1, node);
    const Rgb title = at(w.renderer(), static_cast<int>(node[0]) + 12, static_cast<int>(node[1]) + 5);
    EXPECT_EQ(title, (Rgb{0, 0, 255}));
    // Samples 24 by 16 points, and the assertion stops at the first red one.
    for (int y = 0; y < kHeight; y += 20)
        for (int x = 0; x < kWidth; x += 20)
            ASSERT_FALSE(at(w.renderer(), x, y) == (Rgb{255, 0, 0})) << x << ", " << y;
    // Runs while w still owns the renderer; w is destroyed on leaving the test.
    im::terminate(w.renderer());
}

} // namespace
