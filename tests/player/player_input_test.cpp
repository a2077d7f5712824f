// The player's input on its way to the scripts and the UI: keys typed into the window reach the UI's
// input field, closing the main window ends the UI, and a script hides and shows the cursor and
// moves the pointer while the main thread reads the window's events.
#include "kestrun_main_loop.h"
#include "player_demo_fixture.h"
#include "player_client_fixture.h"
#include "player_process.h"
#include "kstest_command.h"
#include "kstest_run.h"
#include "kstest_bmp.h"
#include "player_x_client.h"

#include "fake_twbar.h"
#include "api/utils/ksl_api_twbar.h"
#include "ksl_core3d.h"
#include "ksl_kernel.h"

#include "base/ksc_utils.h"
#include "kernel/ksc_kernel.h"

#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_data.h"
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kstest::fake_key;
using kstest::type_text;

// Keys go where the pointer is, and the pointer goes into the window.
void point_into(Display* d, Window w, int x, int y) {
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XWarpPointer(d, None, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
}

class PlayerUiInput : public kstest::PlayerDemo {
protected:
    // A test that stopped early leaves the UI to end here, without its renderer's objects.
    void TearDown() override {
        if (ksc::imgui::is_initialized()) ksc::imgui::terminate(nullptr);
        PlayerDemo::TearDown();
    }

    // What the main loop does with the events that arrived on the player's connection.
    void pump_events() {
        while (XPending(g_run.x_display)) {
            XEvent e;
            XNextEvent(g_run.x_display, &e);
            handle_x_event(&e, g_run.x_display, e.xany.window);
        }
    }

    // One UI frame of a window holding the input field; `focus` puts the keyboard on it.
    void ui_frame(bool focus) {
        ksc::imgui::frame_begin(64, 48, 0, 0, false, false, 0.0f, 0.016f);
        ksc::imgui::begin("typing", 0, 0, 64, 48, 0, 0, 0, nullptr);
        if (focus) ksc::imgui::set_keyboard_focus_here(0);
        ksc::imgui::input_text("##field", sizeof(field), field, 0, nullptr);
        ksc::imgui::end();
        ksc::imgui::frame_end();
    }

    // Events and UI frames until the field holds `text`.
    bool field_becomes(const std::string& text) {
        return wait_until([&] {
            XSync(display, False);
            pump_events();
            ui_frame(false);
            return text == field;
        });
    }

    char field[64] = {0};
};

// The window renders on this thread, so the UI lives on this thread's context as a script's would.
TEST_F(PlayerUiInput, TypedTextReachesTheInputFieldAndClosingTheMainWindowEndsTheUi) {
    ASSERT_EQ(1, load(scene(window("main", "Typing", false))));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(w->render_ready);
    ASSERT_EQ(1, ksc::imgui::init(w->renderer, w->render_window));
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event_base, &error_base, &major, &minor));

    point_into(display, w->x_window, 20, 20);
    ui_frame(true);
    ui_frame(false);
    // Letters keep their case and Shift gives the shifted character.
    type_text(display, "Hi! ok");
    EXPECT_TRUE(field_becomes("Hi! ok")) << field;
    // Keys reach the UI by their engine key codes: Backspace is held until the UI took it.
    fake_key(display, XK_BackSpace, true);
    EXPECT_TRUE(field_becomes("Hi! o")) << field;
    fake_key(display, XK_BackSpace, false);
    // Ctrl with a letter types nothing.
    fake_key(display, XK_Control_L, true);
    type_text(display, "b");
    fake_key(display, XK_Control_L, false);
    type_text(display, "k");
    EXPECT_TRUE(field_becomes("Hi! ok")) << field;

    // The window manager's close button on the main window ends the run, and the end of the main
    // window's rendering ends the UI with it.
    kstest::send_close_request(display, w->x_window);
    XSync(display, False);
    EXPECT_TRUE(wait_until([&] {
        pump_events();
        return g_run.quit.load();
    }));
    ASSERT_TRUE(ksc::imgui::is_initialized());
    run_main_loop(g_run.demo);
    EXPECT_FALSE(ksc::imgui::is_initialized());
    EXPECT_FALSE(w->render_ready);
}

// A key pressed and released with no UI frame between them still reaches the UI, once.
TEST_F(PlayerUiInput, AKeyPressedAndReleasedBetweenTwoFramesReachesTheUiOnce) {
    ASSERT_EQ(1, load(scene(window("main", "Typing", false))));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(1, ksc::imgui::init(w->renderer, w->render_window));
    ImGui::GetIO().IniFilename = nullptr;
    point_into(display, w->x_window, 20, 20);
    ui_frame(true);
    ui_frame(false);
    type_text(display, "abc");
    ASSERT_TRUE(field_becomes("abc")) << field;
    fake_key(display, XK_BackSpace, true);
    fake_key(display, XK_BackSpace, false);
    XSync(display, False);
    ASSERT_TRUE(wait_until([&] {
        pump_events();
        return !XPending(g_run.x_display) && ksc::g_imgui_KeysDown_counter > 1;
    })) << "the press and the release arrive before the next frame";
    for (int frame = 0; frame < 5; ++frame)
        ui_frame(false);
    EXPECT_STREQ("ab", field);
    ksc::imgui::terminate(w->renderer);
}

// A window whose record is gone takes no key to the UI.
TEST_F(PlayerUiInput, KeysOfAnUnknownWindowDoNotReachTheUi) {
    ASSERT_EQ(1, load(scene(window("main", "Typing", false))));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(1, ksc::imgui::init(w->renderer, w->render_window));
    ImGui::GetIO().IniFilename = nullptr;
    ui_frame(true);
    ui_frame(false);
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = g_run.x_display;
    key.xkey.window = w->x_window + 12345;
    key.xkey.keycode = XKeysymToKeycode(g_run.x_display, XK_q);
    handle_x_event(&key, g_run.x_display, key.xkey.window);
    key.xkey.window = w->x_window;
    key.xkey.keycode = XKeysymToKeycode(g_run.x_display, XK_z);
    handle_x_event(&key, g_run.x_display, key.xkey.window);
    ui_frame(false);
    EXPECT_STREQ("z", field);
    ksc::imgui::terminate(w->renderer);
}

// A loaded tweak bar sees every X event first, and an event it takes goes no further; the bars end
// before their window does.
TEST_F(PlayerUiInput, ATweakBarTakesEventsFirstAndEndsBeforeItsWindow) {
    ASSERT_EQ(1, load(scene(window("main", "Typing", false))));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    ksl::Kernel* kernel = ksl::Kernel::get();
    ksc::Kernel::get()->plugin_search_path_add_dir(ksc::utils::get_app_directory());
    ASSERT_EQ(1,
              kernel->get_core3d()->register_plugin_filename("AntTweakBar", "plugin_ksc_faketwbar_x32.so"));
    ksl_twbar_init(true);
    FakeTwbar* fake = kstest::fake<FakeTwbar>(ksl_twbar_peek_plugin());
    ASSERT_NE(nullptr, fake);
    ASSERT_EQ(1, ksc::imgui::init(w->renderer, w->render_window));
    ImGui::GetIO().IniFilename = nullptr;
    ui_frame(true);
    ui_frame(false);
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = g_run.x_display;
    key.xkey.window = w->x_window;
    key.xkey.keycode = XKeysymToKeycode(g_run.x_display, XK_q);
    fake->answers["process_messages"] = 1;
    handle_x_event(&key, g_run.x_display, key.xkey.window);
    fake->answers["process_messages"] = 0;
    key.xkey.keycode = XKeysymToKeycode(g_run.x_display, XK_z);
    handle_x_event(&key, g_run.x_display, key.xkey.window);
    ui_frame(false);
    EXPECT_STREQ("z", field);
    EXPECT_EQ(2u, fake->calls_of("process_messages").size());
    ksc::imgui::terminate(w->renderer);

    // The window's end asks the bars to end while the window still exists.
    bool window_alive_at_terminate = false;
    const int window_id = w->window3d_id;
    fake->on_terminate_bars = [&] {
        window_alive_at_terminate = kernel->get_core3d()->get_window3d(window_id) != nullptr;
    };
    g_run.demo->kill_window3d(w);
    EXPECT_TRUE(window_alive_at_terminate);
    fake->on_terminate_bars = nullptr;
    ksc::Kernel::get()->plugin_search_path_clear();
}

// The real player: a script hides and shows the cursor in every frame and moves the pointer while the
// main thread reads motion, key and wheel events of the same window.
class PlayerCursor : public kstest::PlayerClientTest {
protected:
    bool log_has(const std::string& text, int timeout_ms = 10000) {
        return kstest::wait_until([&] { return log_text().find(text) != std::string::npos; }, timeout_ms);
    }
};

TEST_F(PlayerCursor, CursorAndPointerCallsGiveNoXErrorWhileEventsArrive) {
    const std::string frame_script = R"lua(
n = n + 1
kz_input.mouse_show_cursor(n % 2)
local wheel = kz_input.mouse_get_wheel_delta()
if wheel ~= 0 then print('wheel ' .. wheel) end
if not warped and kz_input.keyboard_is_key_down(17) == 1 then
  warped = true
  kz_input.mouse_set_position(0, 0)
  print('warped at frame ' .. n)
end
)lua";
    const std::string scene =
        "<norrand><window name=\"main\" title=\"Cursor\" width=\"96\" height=\"64\"/>"
        "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[n = 0 warped = false]]></raw_data>"
        "</script><script name=\"frame\" run_mode=\"FRAME\"><raw_data><![CDATA[" +
        frame_script + "]]></raw_data></script></norrand>";
    const std::string folder = dir.file("cursor");
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/main.xml", std::ios::binary) << scene;
    const std::string pack = std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file("cursor.kslz");
    ASSERT_EQ(0, kstest::run_command(pack)) << pack;
    player.check_leaks_at_exit();
    ASSERT_TRUE(player.start({"/demofile=\"cursor.kslz\""}));

    const Window w = kstest::wait_for_rendering_window(display, "Cursor");
    ASSERT_NE(0ul, w) << log_text();
    point_into(display, w, 10, 10);
    for (int i = 0; i < 200; ++i) {
        XWarpPointer(display, None, w, 0, 0, 0, 0, 5 + i % 80, 5 + (i * 7) % 50);
        if (i % 20 == 0) type_text(display, "a");
        XFlush(display);
        usleep(2000);
    }
    XTestFakeButtonEvent(display, 4, True, CurrentTime);
    XTestFakeButtonEvent(display, 4, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(log_has("wheel 1")) << log_text();

    point_into(display, w, 40, 30);
    fake_key(display, XK_w, true);
    EXPECT_TRUE(log_has("warped at frame")) << log_text();
    fake_key(display, XK_w, false);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = -1, win_y = -1;
    unsigned mask = 0;
    XQueryPointer(display, w, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    EXPECT_EQ(0, win_x);
    EXPECT_EQ(0, win_y);

    kstest::send_close_request(display, w);
    const kstest::ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("X Error")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Xlib")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
}

// Steps and taps quicker than the frames: the script's frames take 60 ms, and the X events come
// back to back between two of them. Wheel steps add up, and a key pressed and released between two
// frames reads down for one frame and up for the next: each tap, sent as soon as the one before it was
// counted (while the frame that counted it still runs), counts once; so does each click.
TEST_F(PlayerCursor, WheelStepsAndKeyTapsBetweenTwoFramesAllReachTheScript) {
    const std::string frame_script = R"lua(
local wheel = kz_input.mouse_get_wheel_delta()
if wheel ~= 0 then
  wheel_total = wheel_total + wheel
  print('wheel total ' .. wheel_total)
end
for code, name in pairs({[28] = 'return', [14] = 'backspace'}) do
  local down = kz_input.keyboard_is_key_down(code) == 1
  if down and not was_down[code] then
    taps[code] = taps[code] + 1
    print(name .. ' taps ' .. taps[code])
  end
  was_down[code] = down
end
local left = kz_input.mouse_get_button_state(1) == 1
if left and not was_left then
  clicks = clicks + 1
  print('clicks ' .. clicks)
end
was_left = left
kz_utils.thread_sleep(60)
)lua";
    const std::string scene =
        "<norrand><window name=\"main\" title=\"Taps\" width=\"96\" height=\"64\"/>"
        "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[wheel_total = 0 taps = {[28] = 0, [14] = "
        "0} "
        "was_down = {} clicks = 0]]></raw_data></script><script name=\"frame\" "
        "run_mode=\"FRAME\"><raw_data><![CDATA[" +
        frame_script + "]]></raw_data></script></norrand>";
    const std::string folder = dir.file("taps");
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/main.xml", std::ios::binary) << scene;
    const std::string pack = std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file("taps.kslz");
    ASSERT_EQ(0, kstest::run_command(pack)) << pack;
    ASSERT_TRUE(player.start({"/demofile=\"taps.kslz\""}));
    const Window w = kstest::wait_for_rendering_window(display, "Taps");
    ASSERT_NE(0ul, w) << log_text();
    point_into(display, w, 40, 30);

    for (int step = 0; step < 5; ++step) {
        XTestFakeButtonEvent(display, 4, True, CurrentTime);
        XTestFakeButtonEvent(display, 4, False, CurrentTime);
    }
    XFlush(display);
    EXPECT_TRUE(log_has("wheel total 5")) << log_text();

    const struct {
        KeySym key;
        const char* line;
        int taps;
    } keys[] = {{XK_Return, "return taps ", 20}, {XK_BackSpace, "backspace taps ", 3}};
    for (const auto& key : keys)
        for (int tap = 1; tap <= key.taps; ++tap) {
            fake_key(display, key.key, true);
            fake_key(display, key.key, false);
            ASSERT_TRUE(log_has(key.line + std::to_string(tap))) << log_text();
        }
    // The same for the left button's clicks.
    for (int click = 1; click <= 10; ++click) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        ASSERT_TRUE(log_has("clicks " + std::to_string(click))) << log_text();
    }
    // No step, tap or click counts twice.
    usleep(300 * 1000);
    EXPECT_EQ(std::string::npos, log_text().find("clicks 11")) << log_text();
    EXPECT_EQ(std::string::npos, log_text().find("return taps 21")) << log_text();
    EXPECT_EQ(std::string::npos, log_text().find("backspace taps 4")) << log_text();
    EXPECT_EQ(std::string::npos, log_text().find("wheel total 6")) << log_text();

    kstest::send_close_request(display, w);
    const kstest::ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
}

// Keys and the keyboard focus in scenes of several windows, with real X key events: the window that
// has the focus reads the key, whichever thread renders it, and no other window does.
class PlayerKeys : public kstest::PlayerClientTest {
protected:
    // Waits until the log holds `text` at least `times` times.
    bool log_count_reaches(const std::string& text, int times) {
        return kstest::wait_until([&] { return kstest::count_of(log_text(), text) >= times; });
    }
};

// Window i, on layer i + 1 and beside the others, prints every change of the Left arrow (engine key code 203)
// and of its focus as its own script reads them.
std::string key_reading_window(int i, bool main_thread) {
    const std::string n = std::to_string(i), layer = "layer=\"" + std::to_string(i + 1) + "\"";
    return "<window name=\"w" + n + "\" title=\"Keys" + n + "\" width=\"96\" height=\"64\" x_offset=\"" +
           std::to_string(20 + 120 * i) + "\" y_offset=\"20\" " + layer +
           (main_thread ? " separate_render_thread=\"0\" render_timer_interval=\"20\"" : "") +
           "/><script name=\"keys" + n + "\" run_mode=\"FRAME\" " + layer +
           "><raw_data><![CDATA[\n"
           "local down, focus = kz_input.keyboard_is_key_down(203), kz_window.has_focus(0)\n"
           "if down ~= last_down or focus ~= last_focus then\n"
           "  last_down, last_focus = down, focus\n"
           "  print('w" +
           n +
           " left ' .. down .. ' focus ' .. focus)\n"
           "end\n]]></raw_data></script>";
}

TEST_F(PlayerKeys, TheFocusedWindowAloneReadsTheKeyWhicheverThreadRendersIt) {
    struct Case {
        const char* name;
        int windows;
        bool first_on_main_thread;
    };
    const Case cases[] = {
        {"two_threads", 2, false},
        {"three_threads", 3, false},
        {"main_thread_and_two_threads", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scene = "<norrand>";
        for (int i = 0; i < c.windows; ++i)
            scene += key_reading_window(i, i == 0 && c.first_on_main_thread);
        // The focus and the pointer start away from the windows, before they open: the last case
        // left the pointer in its windows' places, and a window opened under it starts focused.
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, 0) - 1,
                     DisplayHeight(display, 0) - 1);
        XSync(display, False);
        ASSERT_TRUE(player.start({pack(c.name, scene + "</norrand>")}));
        std::vector<Window> windows;
        for (int i = 0; i < c.windows; ++i) {
            // A window on the render timer keeps its title: its first frame says where the key is.
            const std::string title = "Keys" + std::to_string(i);
            windows.push_back(i == 0 && c.first_on_main_thread
                                  ? kstest::wait_for_window(display, title)
                                  : kstest::wait_for_rendering_window(display, title));
            ASSERT_NE(0ul, windows.back()) << log_text();
            ASSERT_TRUE(kstest::wait_until(
                [&] { return log_text().find("w" + std::to_string(i) + " left ") != std::string::npos; },
                20000))
                << log_text();
        }
        std::vector<int> gained(c.windows, 0), lost(c.windows, 1), presses(c.windows, 0);
        // First as a window manager gives the focus, then following the pointer as X does without one.
        for (bool pointer_focus : {false, true}) {
            SCOPED_TRACE(pointer_focus ? "the focus follows the pointer" : "the focus is set on the window");
            for (int k = 0; k < c.windows; ++k) {
                const std::string w = "w" + std::to_string(k);
                if (pointer_focus)
                    point_into(display, windows[k], 20, 20);
                else
                    XSetInputFocus(display, windows[k], RevertToPointerRoot, CurrentTime);
                XSync(display, False);
                gained[k] += 1;
                EXPECT_TRUE(log_count_reaches(w + " left 0 focus 1", 2 * gained[k] - 1)) << log_text();
                const int before = (k + c.windows - 1) % c.windows;
                if (gained[before] > 0) {
                    lost[before] += 1;
                    EXPECT_TRUE(
                        log_count_reaches("w" + std::to_string(before) + " left 0 focus 0", lost[before]))
                        << log_text();
                }
                fake_key(display, XK_Left, true);
                presses[k] += 1;
                EXPECT_TRUE(log_count_reaches(w + " left 1 focus 1", presses[k])) << log_text();
                fake_key(display, XK_Left, false);
                EXPECT_TRUE(log_count_reaches(w + " left 0 focus 1", 2 * gained[k])) << log_text();
                const std::string log = log_text();
                for (int j = 0; j < c.windows; ++j)
                    EXPECT_EQ(presses[j], kstest::count_of(log, "w" + std::to_string(j) + " left 1"))
                        << "window " << j << "\n"
                        << log;
            }
        }
        for (Window w : windows)
            kstest::send_close_request(display, w);
        const kstest::ProgramRun r = player.finish();
        kstest::expect_clean(r);
    }
}

// A small game of two windows on render threads of their own: the arrow keys move the first
// window's box while the first window has the focus, the second window reads no arrow, and each
// window's end screenshot shows what it drew, the box where the keys left it.
TEST_F(PlayerKeys, TheArrowKeysMoveTheFirstWindowsBoxWithBothWindowsOnTheirOwnThreads) {
    const std::string scene = R"xml(<norrand>
<window name="arena" title="Arena" width="96" height="64" x_offset="20" y_offset="20" layer="1"
        gl_version_major="3" gl_version_minor="2"/>
<window name="map" title="Map" width="80" height="64" x_offset="160" y_offset="20" layer="2"/>
<gpu_program name="flat" layer="1">
<raw_data_vs><![CDATA[#version 150
in vec4 ksl3d_Position;
uniform mat4 ksl3d_ModelMatrix;
uniform mat4 ksl3d_ViewMatrix;
uniform mat4 ksl3d_ProjectionMatrix;
void main() { gl_Position = ksl3d_ProjectionMatrix * ksl3d_ViewMatrix * ksl3d_ModelMatrix * ksl3d_Position; }
]]></raw_data_vs>
<raw_data_ps><![CDATA[#version 150
out vec4 frag_color;
void main() { frag_color = vec4(1.0); }
]]></raw_data_ps>
</gpu_program>
<script name="arena_init" run_mode="INIT" layer="1"><raw_data><![CDATA[
camera = kz_camera.create_ortho(0, 96, 0, 64, -1, 1)
kz_camera.set_viewport(camera, 0, 0, 96, 64)
kz_camera.set_position(camera, 0, 0, 0)
box = kz_mesh.create_box(16, 16, 1, 1, 1, 1)
flat = kz_node.getid("flat")
x = 0
was = {}
]]></raw_data></script>
<script name="arena_frame" run_mode="FRAME" layer="1"><raw_data><![CDATA[
for code, step in pairs({[203] = -1, [205] = 1}) do
  local down = kz_input.keyboard_is_key_down(code) == 1
  if down and not was[code] then
    x = x + step
    print('box at ' .. x)
  end
  was[code] = down
end
kz_object.set_position(box, 48 + 24 * x, 32, 0)
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
kz_camera.bind(camera)
kz_gpu_program.bind(flat)
kz_object.render(box)
]]></raw_data></script>
<script name="map_frame" run_mode="FRAME" layer="2"><raw_data><![CDATA[
kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)
for _, code in ipairs({200, 203, 205, 208}) do
  if kz_input.keyboard_is_key_down(code) == 1 and not told then
    told = true
    print('the map read an arrow')
  end
end
]]></raw_data></script>
</norrand>)xml";
    ASSERT_TRUE(player.start({pack("game", scene), "/screenshot_at_demo_end"}));
    const Window arena = kstest::wait_for_rendering_window(display, "Arena");
    const Window map = kstest::wait_for_rendering_window(display, "Map");
    ASSERT_NE(0ul, arena) << log_text();
    ASSERT_NE(0ul, map) << log_text();
    XSetInputFocus(display, arena, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    const struct {
        KeySym key;
        const char* line;
        int times; // the line's count in the log after the press
    } presses[] = {{XK_Right, "box at 1\n", 1}, {XK_Right, "box at 2\n", 1}, {XK_Left, "box at 1\n", 2}};
    for (const auto& press : presses) {
        fake_key(display, press.key, true);
        fake_key(display, press.key, false);
        EXPECT_TRUE(log_count_reaches(press.line, press.times)) << log_text();
    }
    // A few frames with the box at its last place before the window ends.
    usleep(300 * 1000);
    kstest::send_close_request(display, arena);
    const kstest::ProgramRun r = player.finish();
    kstest::expect_clean(r);
    EXPECT_EQ(std::string::npos, log_text().find("the map read an arrow")) << log_text();

    struct Shot {
        const char* window;
        int width;
        std::vector<std::pair<int, int>> white, black; // pixels (x, y) from the top-left corner
        bool blue;
    };
    const Shot shots[] = {
        {"arena", 96, {{72, 32}, {66, 26}, {78, 38}}, {{48, 32}, {24, 32}, {90, 32}}, false},
        {"map", 80, {}, {}, true},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.window);
        glob_t found{};
        ASSERT_EQ(0, glob(dir.file(std::string("img_*_") + shot.window + ".bmp").c_str(), 0, nullptr, &found))
            << log_text();
        const std::string file = found.gl_pathv[0];
        EXPECT_EQ(1u, found.gl_pathc);
        globfree(&found);
        const kstest::Picture picture = kstest::Picture::from_bmp(kstest::read_file(file));
        ASSERT_EQ(shot.width, picture.width);
        for (const auto& [px, py] : shot.white)
            EXPECT_EQ(255, picture.at(px, py).g) << px << ", " << py;
        for (const auto& [px, py] : shot.black)
            EXPECT_EQ(0, picture.at(px, py).g) << px << ", " << py;
        if (shot.blue) {
            EXPECT_EQ(255, picture.at(40, 32).b);
        }
    }
}

} // namespace
