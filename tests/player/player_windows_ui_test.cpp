// Dashboards of several windows that each draw the UI, played by the real player: the UI serves the
// window that started it and refuses every other window once in the log, never ending the run; each
// window's kz_input reads its own window's mouse, with the windows on threads of their own or all on
// the main thread.
#include "kstest.h"
#include "kstest_bmp.h"
#include "kstest_files.h"
#include "kstest_run.h"
#include "player_client_fixture.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include "player_x_client.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <glob.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using kstest::count_of;
using kstest::ProgramRun;
using kstest::wait_until;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

std::string script(const std::string& name, const std::string& mode, const std::string& lua,
                   const std::string& layer) {
    return "<script name=\"" + name + "\" run_mode=\"" + mode + "\" layer=\"" + layer +
           "\"><raw_data><![CDATA[" + lua + "]]></raw_data></script>";
}

// A window cleared blue under a UI panel as large as the window, holding a button, a slider and a check
// box. The first window starts the UI; every window tells its mouse when it moves, where its button is
// and its button's clicks.
std::string dashboard_window(const std::string& name, int layer, bool threaded) {
    const std::string l = std::to_string(layer);
    const std::string size = std::to_string(kWidth) + ", " + std::to_string(kHeight);
    return "<window name=\"" + name + "\" title=\"dash " + name + "\" width=\"" + std::to_string(kWidth) +
           "\" height=\"" + std::to_string(kHeight) + "\" layer=\"" + l + "\" separate_render_thread=\"" +
           (threaded ? "1" : "0") + "\"" + (threaded ? "" : " render_timer_interval=\"20\"") + "/>" +
           script(name + "_init", "INIT",
                  "me = '" + name + "'\nclicks = 0\nspeed = 1\nlit = 0\n" +
                      (layer == 1 ? "print(me .. ' ui init ' .. kz_imgui.init())\n" : ""),
                  l) +
           script(name + "_frame", "FRAME",
                  "kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)\n"
                  "local mx, my = kz_input.mouse_get_position()\n"
                  "if mx ~= last_x or my ~= last_y then\n"
                  "  last_x, last_y = mx, my\n"
                  "  print(me .. ' mouse ' .. mx .. ' ' .. my)\n"
                  "end\n"
                  "local left = kz_input.mouse_get_button_state(1)\n"
                  "kz_imgui.frame_begin(" +
                      size +
                      ", mx, my, left, 0, 0.016)\n"
                      "kz_imgui.set_next_window_pos(0, 0, 0)\n"
                      "kz_imgui.set_next_window_size(" +
                      size +
                      ", 0)\n"
                      "if kz_imgui.window_begin_v3('panel ' .. me, 0, 1) == 1 then\n"
                      "  if kz_imgui.button('Press', 80, 30) == 1 then\n"
                      "    clicks = clicks + 1\n"
                      "    print(me .. ' clicked ' .. clicks)\n"
                      "  end\n"
                      "  local x0, y0 = kz_imgui.get_item_rect_min()\n"
                      "  local x1, y1 = kz_imgui.get_item_rect_max()\n"
                      "  if x1 > x0 and not told then\n"
                      "    told = true\n"
                      "    print(string.format('%s button at %d %d %d %d', me, x0, y0, x1, y1))\n"
                      "  end\n"
                      "  speed = kz_imgui.slider_1f('speed', speed, 0, 5, 1) * 1\n"
                      "  lit = kz_imgui.checkbox('lit', lit)\n"
                      "end\n"
                      "kz_imgui.window_end()\n"
                      "kz_imgui.frame_end()\n",
                  l) +
           script(name + "_end", "TERMINATE", "print(me .. ' ended')", l);
}

std::string dashboard(const std::vector<std::string>& names, bool threaded) {
    std::string scene = "<norrand>";
    for (size_t i = 0; i < names.size(); ++i)
        scene += dashboard_window(names[i], static_cast<int>(i) + 1, threaded);
    return scene + "</norrand>";
}

class PlayerWindowsUi : public kstest::PlayerClientTest {
protected:
    void SetUp() override {
        PlayerClientTest::SetUp();
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor))
            << "the display has no XTEST";
    }

    bool logged(const std::string& text) const { return log_text().find(text) != std::string::npos; }

    // The pointer on (x, y) of the window, as the user moves it there.
    void point(Window w, int x, int y) {
        int root_x = 0, root_y = 0;
        Window child = 0;
        XRaiseWindow(display, w);
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
        XFlush(display);
    }

    // The window's end screenshot (img_..._<name>.bmp).
    kstest::Picture end_picture(const std::string& name) const {
        glob_t found{};
        kstest::Picture picture;
        if (glob(dir.file("img_*_" + name + ".bmp").c_str(), 0, nullptr, &found) == 0 && found.gl_pathc == 1)
            picture = kstest::Picture::from_bmp(kstest::read_file(found.gl_pathv[0]));
        globfree(&found);
        return picture;
    }

    // Plays the dashboard until every window moved its mouse as the user moved the pointer into it and
    // the first window's button took a click; then closes the first window, which ends the run.
    void play(const std::vector<std::string>& names, bool threaded) {
        ASSERT_TRUE(player.start({pack("dash", dashboard(names, threaded)), "/screenshot_at_demo_end"}));
        std::vector<Window> windows;
        for (const std::string& name : names) {
            // Windows on the render timer keep their title: their first frame tells the mouse.
            windows.push_back(threaded ? kstest::wait_for_rendering_window(display, "dash " + name, 60000)
                                       : kstest::wait_for_window(display, "dash " + name, 60000));
            ASSERT_NE(0ul, windows.back()) << log_text();
            ASSERT_TRUE(wait_until([&] { return logged(name + " mouse "); }, 60000)) << log_text();
        }
        ASSERT_TRUE(wait_until([&] { return logged("one ui init 1"); }, 30000)) << log_text();

        // Each window's kz_input reads the pointer in that window, at its own place in each.
        for (size_t i = 0; i < names.size(); ++i) {
            const int x = 20 + 7 * static_cast<int>(i), y = 90 - 5 * static_cast<int>(i);
            const std::string seen =
                names[i] + " mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
            EXPECT_TRUE(wait_until(
                [&] {
                    point(windows[i], x, y);
                    return logged(seen);
                },
                30000))
                << seen << log_text();
        }

        // A click on the first window's button reaches the UI: the pointer rests on it until the
        // script sees it there, then the button goes down and up, each held until a frame saw it.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(wait_until(
            [&] {
                const std::string log = log_text();
                const size_t at = log.find("one button at ");
                return at != std::string::npos &&
                       sscanf(log.c_str() + at, "one button at %d %d %d %d", &x0, &y0, &x1, &y1) == 4;
            },
            30000))
            << log_text();
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const std::string on_button = "one mouse " + std::to_string(cx) + " " + std::to_string(cy) + "\n";
        ASSERT_TRUE(wait_until(
            [&] {
                point(windows[0], cx, cy);
                return logged(on_button);
            },
            30000))
            << log_text();
        for (int attempt = 0; attempt < 5 && !logged("one clicked 1"); ++attempt) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XFlush(display);
            wait_until([&] { return logged("one clicked 1"); }, 1500);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            wait_until([&] { return logged("one clicked 1"); }, 3000);
        }
        EXPECT_TRUE(logged("one clicked 1")) << log_text();
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_FALSE(logged(names[i] + " clicked")) << log_text();

        kstest::send_close_request(display, windows[0]);
        const ProgramRun r = player.finish();
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal) << r.err;

        const std::string log = log_text();
        // The other windows are told once each, naming both windows.
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_EQ(1,
                      count_of(log, "The UI serves window \"one\", which started it: calls from window \"" +
                                        names[i] + "\" are refused"))
                << log;
        EXPECT_EQ(static_cast<int>(names.size()) - 1, count_of(log, "The UI serves ")) << log;

        // The UI is drawn in the first window's picture only: its panel covers the blue clear colour.
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const kstest::Picture picture = end_picture(names[i]);
            ASSERT_EQ(kWidth, picture.width) << log;
            const kstest::Picture::Rgb corner = picture.at(6, kHeight - 6);
            if (i == 0) {
                EXPECT_LT(corner.b, 128) << "the panel over the clear colour";
            } else {
                EXPECT_EQ(0, corner.r);
                EXPECT_EQ(0, corner.g);
                EXPECT_EQ(255, corner.b);
            }
        }
    }
};

TEST_F(PlayerWindowsUi, TwoThreadedWindowsDrawingTheUiLeaveItToTheWindowThatStartedIt) {
    play({"one", "two"}, true);
}

TEST_F(PlayerWindowsUi, TwoMainThreadWindowsDrawingTheUiLeaveItToTheWindowThatStartedIt) {
    play({"one", "two"}, false);
}

TEST_F(PlayerWindowsUi, ThreeThreadedWindowsDrawingTheUiLeaveItToTheWindowThatStartedIt) {
    play({"one", "two", "three"}, true);
}

// Scopes a script leaves open are closed at each frame's end and told once per place, and UI calls
// before kz_imgui.init() are told once, over many frames.
TEST_F(PlayerWindowsUi, ScopesLeftOpenAndCallsBeforeTheStartAreToldOnce) {
    const std::string scene =
        "<norrand><window name=\"solo\" title=\"solo\" width=\"96\" height=\"64\" layer=\"1\"/>" +
        script("solo_init", "INIT", "frames = 0", "1") +
        script("solo_frame", "FRAME",
               "frames = frames + 1\n"
               "if frames == 30 then kz_imgui.init() end\n"
               "kz_imgui.frame_begin(96, 64, 0, 0, 0, 0, 0.016)\n"
               "if frames == 2 then print('early plot line ' .. kz_imgui.plotline_create('early', 8)) end\n"
               "kz_imgui.window_begin_v3('left open', 0, 1)\n"
               "kz_imgui.tree_node_leaf_v2('branch', 256)\n"
               "if frames > 100 then kz_imgui.window_begin_v3('late', 0, 1) end\n"
               "kz_imgui.frame_end()\n"
               "if frames == 200 then print('frames done') end\n",
               "1") +
        "</norrand>";
    ASSERT_TRUE(player.start({pack("scopes", scene), "/benchmark_max_frames=220"}));
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
    const std::string log = log_text();
    ASSERT_NE(std::string::npos, log.find("frames done")) << log;
    EXPECT_EQ(1, count_of(log, "kz_imgui.frame_begin called while the UI is not started")) << log;
    EXPECT_EQ(1, count_of(log, "called while the UI is not started")) << log;
    // The line says what such calls do: a plot line is made before the UI starts.
    EXPECT_EQ(1, count_of(log, "not started (before kz_imgui.init() or after its end): what draws or needs "
                               "the UI does nothing and answers failure; plot lines, data plots and "
                               "editors are still made"))
        << log;
    EXPECT_EQ(1, count_of(log, "early plot line 0")) << log;
    EXPECT_NE(std::string::npos, log.find("solo_frame\"]:4: kz_imgui.frame_begin called"))
        << "the script's line" << log;
    EXPECT_EQ(1, count_of(log, "a window still open, begun by kz_imgui.window_begin(\"left open\")")) << log;
    EXPECT_EQ(1, count_of(log, "a tree node still open, begun by kz_imgui.tree_node(\"branch\")")) << log;
    EXPECT_EQ(1, count_of(log, "a window still open, begun by kz_imgui.window_begin(\"late\")")) << log;
    EXPECT_EQ(3, count_of(log, "UI - a frame ended with ")) << log;
}

} // namespace
