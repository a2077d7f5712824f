// kz_window and the window calls against a real engine window: size, colour, focus, the signal
// queue, the timer, the keyboard and its key-code map, and the module's listing.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_window.h"
#include "api/ksl_api_frame.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

// The module class, for its listing copy.
#include "api/scene/ksl_api_window_lua.h"

namespace {

using WindowApiTest = kstest::ApiTest;

// Id 0 and the window's own id must give the same size, while an id that names no window gives two
// zeros in Lua.
TEST_F(WindowApiTest, SizeIsTheRenderWindowsAndZerosWithoutWindow) {
    EXPECT_EQ((std::vector<double>{kWidth, kHeight}), numbers_of("return kz_window.getsize(0)"));
    EXPECT_EQ((std::vector<double>{kWidth, kHeight}),
              numbers_of("return kz_window.getsize(" + std::to_string(window->getid()) + ")"));
    EXPECT_EQ((std::vector<double>{0, 0}), numbers_of("return kz_window.getsize(999999)"));
    int width = -1;
    // Starting from -1 tells an untouched output from a written zero: for an unknown id the C call
    // returns 0 and leaves width alone, yet the Lua call answers 0, 0.
    EXPECT_EQ(0, KSL_C_Window_GetSize(999999, &width, nullptr));
    EXPECT_EQ(-1, width);
    // Both outputs are optional, so null pointers still count as success when the window exists.
    EXPECT_EQ(1, KSL_C_Window_GetSize(0, nullptr, nullptr));
    // This has to follow the kWidth by kHeight checks, because every later getsize on this window
    // reports 40 by 24.
    EXPECT_EQ(1, ksl_window_update_size(0, 40, 24));
    EXPECT_EQ((std::vector<double>{40, 24}), numbers_of("return kz_window.getsize(0)"));
    EXPECT_EQ(0, ksl_window_update_size(999999, 40, 24));
}

TEST_F(WindowApiTest, ColourAndFocusReachTheWindow) {
    ASSERT_TRUE(run("kz_window.set_bgcolor(0, 0.25, 0.5, 0.75, 1)")) << error;
    const ksc::vec4 colour = window->get_bgcolor();
    // The channels have different values, so a swapped red and blue would show up here.
    EXPECT_FLOAT_EQ(0.25f, colour.x);
    EXPECT_FLOAT_EQ(0.75f, colour.z);
    EXPECT_EQ(0, integer_of("return kz_window.has_focus(0)"));
    window->set_focus(true);
    EXPECT_EQ(1, integer_of("return kz_window.has_focus(0)"));
    // The window has focus by now, so the 0 comes from the null output and not from the focus
    // state.
    EXPECT_EQ(0, ksl_window_has_focus(0, nullptr));
}

TEST_F(WindowApiTest, SignalsComeOutInTheOrderPosted) {
    ASSERT_TRUE(run("kz_window.post_signal(0, 5); kz_window.post_signal(0, 7); kz_window.post_signal(0, 0)"))
        << error;
    // Peeking leaves the 5 queued, which is why the first get_signal below still returns it.
    EXPECT_EQ(5, integer_of("return kz_window.peek_signal(0)"));
    // Three reads drain two entries: 5, then 7, then the 0 that stands for an empty queue.
    EXPECT_EQ((std::vector<double>{5, 7, 0}),
              numbers_of("return kz_window.get_signal(0), kz_window.get_signal(0), kz_window.get_signal(0)"));
    EXPECT_EQ(1, ksl_window3d_post_signal(0, 0)) << "0 is accepted and not queued";
    int signal = -1;
    // An empty queue is still a success for peek, and it overwrites the -1 with 0.
    EXPECT_EQ(1, ksl_window3d_peek_signal(0, &signal));
    EXPECT_EQ(0, signal);
    EXPECT_EQ(0, ksl_window3d_get_signal(0, nullptr));
    EXPECT_EQ(0, ksl_window3d_post_signal(999999, 3));
}

TEST_F(WindowApiTest, TimerRunsFromItsReset) {
    const std::vector<double> t =
        numbers_of("kz_window.timer_reset(0);"
                   " return kz_window.timer_get_seconds(0), kz_window.timer_get_milliseconds(0)");
    ASSERT_EQ(2u, t.size());
    EXPECT_GE(t[0], 0.0);
    EXPECT_LT(t[0], 1.0);
    // The seconds are read first, so the later milliseconds reading cannot be smaller: 0.002 s
    // must be followed by at least 2 ms.
    EXPECT_GE(t[1], t[0] * 1000.0);
    EXPECT_EQ(0.0, number_of("return kz_window.timer_get_milliseconds(999999)"));
    EXPECT_EQ(0, ksl_window3d_timer_get_seconds(0, nullptr));
}

// Two numberings meet here. keyboard_is_key_down takes a key code and finds the state stored under
// the matching key symbol, so 28 reads what was set for XK_Return; the raw call takes the symbol
// itself, so 65 reads 'A'.
TEST_F(WindowApiTest, KeysAreHeldPerKeySymbolAndMappedByKeyCode) {
    // What the player does on key presses: states by X key symbol, letters as upper case.
    ksl_window3d_keyboard_set_virtual_key_state(0, XK_Return, 1);
    ksl_window3d_keyboard_set_virtual_key_state(0, 'A', 1);
    window->keyboard_frame_begin(); // the keys' changes show from the next frame on
    struct Case {
        const char* call;
        int expected;
    };
    const Case cases[] = {
        {"kz_window.keyboard_is_key_down(0, 28)", 1},     // Enter
        {"kz_window.keyboard_is_key_down_raw(0, 65)", 1}, // A
        {"kz_window.keyboard_is_key_down(0, 57)", 0},     // Space
        {"kz_window.keyboard_is_key_down(999999, 28)", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, integer_of(std::string("return ") + c.call)) << c.call;
    // Clearing works at once: the next check sees Enter released without another
    // keyboard_frame_begin.
    ASSERT_TRUE(run("kz_window.keyboard_clear_buffer(0)")) << error;
    EXPECT_EQ(0, integer_of("return kz_window.keyboard_is_key_down(0, 28)"));

    EXPECT_EQ(201, ksl_window3d_keyboard_convert_vk_to_kc(0, XK_Page_Up));
    // A symbol with no key code maps to 0.
    EXPECT_EQ(0, ksl_window3d_keyboard_convert_vk_to_kc(0, 0x12345));
    EXPECT_EQ(32, ksl_window3d_keyboard_convert_kc_to_vk(0, 57));
    EXPECT_EQ(0, ksl_window3d_keyboard_convert_kc_to_vk(999999, 57));
    // The state is set by key code 57 but read back below by symbol 32, so it passes through the
    // same map as the conversion above.
    EXPECT_EQ(1, ksl_window3d_keyboard_set_key_state(0, 57, 1));
    window->keyboard_frame_begin();
    EXPECT_EQ(1, integer_of("return kz_window.keyboard_is_key_down_raw(0, 32)"));
}

TEST_F(WindowApiTest, UnsettledEntriesChangeNothingAndAnswerZeros) {
    // select('#') counts returned values, and counts cannot be negative, so a sum of 0 proves that
    // each of the three calls returns nothing at all.
    EXPECT_EQ(0, integer_of(
                     "return select('#', kz_window.set_alpha(0, 0.5)) + select('#', kz_window.set_position(0,"
                     " 10, 10)) + select('#', kz_window.keyboard_update_buffer(0))"));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}),
              numbers_of("local a, b = kz_window.get_position(0); local c, d = kz_window.get_screen_size(0);"
                         " return a, b, c, d"));
    EXPECT_EQ(0, ksl_window_set_alpha(0, 0.5f));
    EXPECT_EQ(0, ksl_window3d_keyboard_update_buffer(0));
}

TEST_F(WindowApiTest, ModuleListsFiveNames) {
    // Three separate counts are pinned in this test: 20 in the class, five names in the listing
    // and 19 keys in the table scripts see. A change to the module's functions may need more than
    // one of them updated.
    EXPECT_EQ(20u, ksl::LuaLibKslWindow::_num_lua_funcs);
    // Vectors compare element by element, so the listing's order matters as well as its names.
    EXPECT_EQ((std::vector<std::string>{"kz_window.getsize", "kz_window.set_alpha",
                                        "kz_window.timer_get_milliseconds", "kz_window.timer_get_seconds",
                                        "kz_window.timer_reset"}),
              kstest::module_listing(log, "window"));
    EXPECT_EQ(19, integer_of("local n = 0; for _ in pairs(kz_window) do n = n + 1 end; return n"));
}

} // namespace
