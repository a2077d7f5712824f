// kz_input: the current window's mouse and keyboard state as the host's events left it, the joystick
// records, and the pointer and cursor of the window's X display.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_input.h"
#include "api/scene/ksl_api_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// Both readers hand their snippet to with_server_grabbed and differ only in the lambda that asks
// the X server for the result, so the grab, the wait and the release stand in one place.
class InputApiTest : public kstest::ApiTest {
protected:
    // Runs the snippet and reads back what the server holds with no other client in between (tests
    // beside this one move the pointer and map windows on the same display); the test window is
    // raised first so that the cursor over it is its own.
    template <typename Read> auto with_server_grabbed(const std::string& snippet, Read read) {
        // Until the ungrab the server handles requests from this connection alone. Code in the
        // snippet that waited for a reply on another connection would therefore hang.
        XGrabServer(display);
        XRaiseWindow(display, x.xwindow());
        // A failed snippet must not leave early: XUngrabServer would be skipped and other clients
        // would stay blocked. Hence EXPECT, which carries on to the release.
        EXPECT_TRUE(run(snippet)) << error;
        // Sends the buffered requests and waits until the server has handled them, so read() sees
        // their outcome. False keeps the queued events for the window's own handling.
        XSync(display, False);
        auto value = read();
        XUngrabServer(display);
        // XUngrabServer is only buffered by Xlib; without the flush other clients could stay
        // blocked until this connection next sends something.
        XFlush(display);
        return value;
    }

    // The pointer's position in the test window after the snippet.
    std::vector<int> pointer_after(const std::string& snippet) {
        return with_server_grabbed(snippet, [&] {
            Window root = 0, child = 0;
            // The window coordinates start at -1, which no test expects, so a query that wrote
            // nothing cannot pass for a pointer at {0, 0}.
            int root_x = 0, root_y = 0, win_x = -1, win_y = -1;
            unsigned mask = 0;
            XQueryPointer(display, x.xwindow(), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
            return std::vector<int>{win_x, win_y};
        });
    }

    // Whether the cursor shown after the snippet has a pixel that is not fully transparent.
    bool cursor_visible_after(const std::string& snippet) {
        return with_server_grabbed(snippet, [&] {
            // This is the image the server shows at the pointer, whichever window is under it, so
            // the snippets first move the pointer into the test window.
            XFixesCursorImage* image = XFixesGetCursorImage(display);
            if (!image) return false;
            bool visible = false;
            // Each pixel is ARGB with alpha in bits 24 to 31: 0xFF000000, opaque black, shifts to
            // 255 and counts as visible, while 0x00000000 gives 0. The loop ends at the first
            // visible pixel.
            for (int i = 0; i < image->width * image->height && !visible; ++i)
                visible = (image->pixels[i] >> 24) != 0;
            XFree(image);
            return visible;
        });
    }
};

TEST_F(InputApiTest, ListingStopsBeforeTheTwoEntriesAfterItsEnd) {
    const std::vector<std::string> expected = {"kz_input.keyboard_clear_key_buffer",
                                               "kz_input.keyboard_is_key_down",
                                               "kz_input.keyboard_update_buffer",
                                               "kz_input.mouse_get_button_state",
                                               "kz_input.mouse_get_position",
                                               "kz_input.mouse_get_position_delta",
                                               "kz_input.mouse_reset_position_delta",
                                               "kz_input.mouse_get_position_v2",
                                               "kz_input.mouse_set_position",
                                               "kz_input.mouse_get_wheel_delta",
                                               "kz_input.mouse_reset_wheel_delta",
                                               "kz_input.mouse_show_cursor",
                                               "kz_input.joystick_get_num_supported",
                                               "kz_input.joystick_get_status",
                                               "kz_input.joystick_get_button_state",
                                               "kz_input.joystick_get_position",
                                               "kz_input.joystick_init_di",
                                               "kz_input.joystick_terminate_di",
                                               "kz_input.joystick_poll_di"};
    // Whole vectors are compared, so a change of order fails as well as a missing or an added
    // entry. In the check below, the chain of "and" yields 2 only if both type tests hold, and
    // false otherwise.
    EXPECT_EQ(expected, kstest::module_listing(log, "input"));
    // The two entries after the end of the listing are there all the same.
    EXPECT_EQ(2, integer_of("return type(kz_input.mouse_getpos) == 'function' and "
                            "type(kz_input.mouse_lock_position_to_screen_center) == 'function' and 2"));
}

TEST_F(InputApiTest, MouseStateIsWhatTheHostsEventsLeft) {
    const int id = window->getid();
    // The press carries the position too: 3, 4 is read back below although no move event has been
    // sent.
    core->event_mouse_down(id, ksl::INPUT_MOUSE_BUTTON_LEFT, 3, 4, 0);
    window->mouse_buttons_frame_begin(); // the buttons' changes show from the next frame on
    EXPECT_EQ((std::vector<double>{3, 4}), numbers_of("return kz_input.mouse_get_position()"));
    EXPECT_EQ((std::vector<double>{3, 4}), numbers_of("return kz_input.mouse_get_position_v2()"));
    EXPECT_EQ((std::vector<double>{3, 4}), numbers_of("return kz_input.mouse_getpos()"));
    struct Case {
        const char* call;
        int expected;
    };
    // Script button 1 stands for the left button and 2 for the right. Numbers outside the known
    // ones, on either side, read as 0 and not as an error.
    const Case buttons[] = {
        {"kz_input.mouse_get_button_state(1)", 1},
        {"kz_input.mouse_get_button_state(2)", 0},
        {"kz_input.mouse_get_button_state(3)", 0}, // no state: nothing stored
        {"kz_input.mouse_get_button_state(-1)", 0},
    };
    for (const Case& c : buttons)
        EXPECT_EQ(c.expected, integer_of(std::string("return ") + c.call)) << c.call;
    // The right button goes down and the left comes up before a single frame begin, so both
    // changes must show together: 1 turns to 0 and 2 turns to 1.
    core->event_mouse_down(id, ksl::INPUT_MOUSE_BUTTON_RIGHT, 3, 4, 0);
    core->event_mouse_up(id, ksl::INPUT_MOUSE_BUTTON_LEFT, 3, 4, 0);
    window->mouse_buttons_frame_begin();
    EXPECT_EQ(0, integer_of("return kz_input.mouse_get_button_state(1)"));
    EXPECT_EQ(1, integer_of("return kz_input.mouse_get_button_state(2)"));

    // The last two arguments are the delta. The move from (3, 4) to (5, 6) would itself give (2,
    // 2), so reading -2, 7 shows that the host's own figures are passed on.
    core->event_mouse_move_with_delta(id, 5, 6, 0, -2, 7);
    EXPECT_EQ((std::vector<double>{-2, 7}), numbers_of("return kz_input.mouse_get_position_delta()"));
    ASSERT_TRUE(run("kz_input.mouse_reset_position_delta()")) << error;
    EXPECT_EQ((std::vector<double>{0, 0}), numbers_of("return kz_input.mouse_get_position_delta()"));

    // Outside a frame the frame's wheel delta is 0, and the reset changes nothing.
    core->event_mouse_wheel(id, 5, 6, 2, 0);
    EXPECT_EQ((std::vector<double>{0}),
              numbers_of("kz_input.mouse_reset_wheel_delta() return kz_input.mouse_get_wheel_delta()"));

    // One null pointer makes the whole call fail: it returns 0 and leaves the valid output alone,
    // which the starting 9 makes visible.
    int dx = 9;
    EXPECT_EQ(0, ksl_input_mouse_get_position_delta(&dx, nullptr));
    EXPECT_EQ(9, dx);
    EXPECT_EQ(0, KSL_C_Input_GetMouseButtonState(1, nullptr));
    EXPECT_EQ(0, KSL_C_Input_GetMouseWheelDelta(nullptr));
    // In contrast to the calls above, the position call accepts null for both outputs and still
    // returns 1.
    EXPECT_EQ(1, KSL_C_Input_GetMousePos(nullptr, nullptr));
}

TEST_F(InputApiTest, KeysAreThoseOfWindowZeroWhateverTheScriptPasses) {
    // The host side sets an X keysym while scripts ask by a different code, 28 for this key, so
    // the reads below also cover the translation between the two.
    ksl_window3d_keyboard_set_virtual_key_state(0, XK_Return, 1);
    window->keyboard_frame_begin(); // the keys' changes show from the next frame on
    EXPECT_EQ(1, integer_of("return kz_input.keyboard_is_key_down(28)")); // Enter
    EXPECT_EQ(0, integer_of("return kz_input.keyboard_is_key_down(57)")); // Space
    // The return value tells whether the call worked and the output holds the key's state.
    // Starting at 5 shows that the 1 was really written.
    int down = 5;
    EXPECT_EQ(1, ksl_input_keyboard_is_key_down(28, &down));
    EXPECT_EQ(1, down);
    // Neither 7 nor 99 is window 0, yet its key is cleared. The key reads 0 with no
    // keyboard_frame_begin in between, whereas the press needed one to show.
    ASSERT_TRUE(run("kz_input.keyboard_update_buffer(7) kz_input.keyboard_clear_key_buffer(99)")) << error;
    EXPECT_EQ(0, integer_of("return kz_input.keyboard_is_key_down(28)"));
}

TEST_F(InputApiTest, JoysticksAnswerTheirRecordsOrTheirFailureValues) {
    struct Case {
        const char* call;
        std::vector<double> expected;
    };
    // These rows must run before any event is fed. They probe the edges: joystick 2 and button 4
    // answer -1, while 0 and 3 are still in range. Position has no failure mark, so joystick 7
    // gives the same zeros as the unmoved joystick 1.
    const Case untouched[] = {
        {"kz_input.joystick_get_num_supported()", {0}},
        {"kz_input.joystick_get_status(0)", {0}},
        {"kz_input.joystick_get_status(2)", {-1}},
        {"kz_input.joystick_get_status(-1)", {-1}},
        {"kz_input.joystick_get_button_state(0, 3)", {0}},
        {"kz_input.joystick_get_button_state(0, 4)", {-1}},
        {"kz_input.joystick_get_button_state(5, 0)", {-1}},
        {"kz_input.joystick_get_position(1)", {0, 0, 0}},
        {"kz_input.joystick_get_position(7)", {0, 0, 0}},
        {"kz_input.joystick_init_di(1)", {0}},
        {"kz_input.joystick_terminate_di()", {0}},
        {"kz_input.joystick_poll_di('x')", {0}},
    };
    for (const Case& c : untouched)
        EXPECT_EQ(c.expected, numbers_of(std::string("return ") + c.call)) << c.call;

    // Here the joystick comes first and the state second, so status(0) reads 3. In the events
    // below the joystick is the second argument: joystick 1 gets the values and joystick 0 stays
    // at rest.
    core->joystick_set_initialized_state(0, 3);
    core->event_joystick_button_state(0, 1, 2, 1);
    core->event_joystick_button_state(0, 1, 4, 1); // kept, but beyond what scripts read
    // X and y come from this event and z from the next. All three values are exact in binary, so
    // the float to double conversion needs no tolerance in the comparison.
    core->event_joystick_move(0, 1, 0.5f, -0.25f);
    core->event_joystick_zmove(0, 1, 0.75f);
    const Case fed[] = {
        {"kz_input.joystick_get_status(0)", {3}},
        {"kz_input.joystick_get_button_state(1, 2)", {1}},
        {"kz_input.joystick_get_button_state(1, 4)", {-1}},
        {"kz_input.joystick_get_position(1)", {0.5, -0.25, 0.75}},
        {"kz_input.joystick_get_position(0)", {0, 0, 0}},
    };
    for (const Case& c : fed)
        EXPECT_EQ(c.expected, numbers_of(std::string("return ") + c.call)) << c.call;

    for (int (*no_effect)(int) : {ksl_input_joystick_initialize, ksl_input_joystick_terminate,
                                  ksl_input_joystick_is_plugged, ksl_input_dxi_joystick_init})
        EXPECT_EQ(0, no_effect(0));
    // Joystick 2 is out of range: the C call returns 0 and leaves the array as it was, where the
    // script function answers such an index with three zeros.
    float xyz[3] = {9, 9, 9};
    EXPECT_EQ(0, ksl_input_joystick_get_position(2, xyz));
    EXPECT_EQ(9.0f, xyz[0]);
    EXPECT_EQ(0, ksl_input_joystick_get_status(0, nullptr));
}

TEST_F(InputApiTest, SetPositionMovesThePointerInTheWindow) {
    // A position other than the origin goes first, so that {0, 0} on the next line needs a real
    // move.
    EXPECT_EQ((std::vector<int>{5, 7}), pointer_after("kz_input.mouse_set_position(5, 7)"));
    EXPECT_EQ((std::vector<int>{0, 0}), pointer_after("kz_input.mouse_set_position(0, 0)"));
    // The lock to the screen centre has no effect.
    EXPECT_EQ(
        (std::vector<int>{0, 0}),
        pointer_after("kz_input.mouse_set_position(0, 0) kz_input.mouse_lock_position_to_screen_center(1)"));
    EXPECT_EQ(0, ksl_input_mouse_lock_position_to_screen_center(1));
}

TEST_F(InputApiTest, ShowCursorHidesAndRestoresTheArrowOverTheWindow) {
    int event_base = 0, error_base = 0;
    // Reading the cursor image depends on XFixes, so the test stops here if the display lacks it.
    ASSERT_TRUE(XFixesQueryExtension(display, &event_base, &error_base));
    EXPECT_EQ(1, window->get_mouse_cursor_mode());
    EXPECT_FALSE(cursor_visible_after("kz_input.mouse_set_position(10, 10) kz_input.mouse_show_cursor(0)"));
    EXPECT_EQ(0, window->get_mouse_cursor_mode());
    // The pointer is placed again because the grab ended after the previous check, and another
    // client may have moved it since.
    EXPECT_TRUE(cursor_visible_after("kz_input.mouse_set_position(10, 10) kz_input.mouse_show_cursor(1)"));
    EXPECT_EQ(1, window->get_mouse_cursor_mode());
}

// With two windows a thread that owns neither has no current window: nothing is read or changed.
TEST_F(InputApiTest, WithoutACurrentWindowNothingIsReadOrChanged) {
    // Gives the window a position other than zero, so the zeros read from the other thread cannot
    // be this window's own values.
    core->event_mouse_move(window->getid(), 9, 11, 0);
    ASSERT_NE(nullptr, open_second_window());
    ASSERT_TRUE(run_on_other_thread("return kz_input.mouse_get_position()")) << error;
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(0, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    // Starts at -1 so that 0 can only come from the call. The join must precede the read, as the
    // thread writes this variable by reference.
    int result = -1;
    std::thread other([&] { result = KSL_C_Input_MouseShowCursor(0); });
    other.join();
    EXPECT_EQ(0, result);
    EXPECT_EQ(1, window->get_mouse_cursor_mode());
    std::thread warp([&] { result = ksl_input_mouse_set_position(1, 1); });
    warp.join();
    EXPECT_EQ(0, result);
}

} // namespace
