/*
 * Answers mouse, keyboard and joystick queries by reading state held by window 0 or by the engine
 * core; nothing here polls a device. Window calls pass a lambda through on_window or
 * act_on_window, which turn a missing window into 0. Showing the cursor and warping the pointer go
 * one layer further, through on_x_window, which finds the X handles and holds the display lock
 * around the requests. The wheel and joystick readers need only the core, so they can answer
 * without a window.
 */
#include "api/scene/ksl_api_input.h"

#include "ksl_engine_services.h"
#include "ksl_window3d.h"

#include "base/ksc_joystick_data.h"
#include "gpu/ksc_renderer.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace {

// The answer of `op` on the current window, or 0 when there is none.
template <typename Op> int on_window(Op op) {
    ksl::Window3D* w = ksl::api::window(0);
    return w ? op(w) : 0;
}

// Wraps an `op` that has no result of its own: 1 means only that a window existed and `op` ran.
template <typename Op> int act_on_window(Op op) {
    return on_window([&](ksl::Window3D* w) {
        op(w);
        return 1;
    });
}

// The window's X display and the X window its GL context draws to; false when it has neither.
bool x_target(ksl::Window3D* w, Display** display, Window* window) {
    // The X window comes from the render window, the display from the window itself, so either can
    // be missing alone. Both outputs are written even when the answer is false.
    const ksc::RenderWindow* rw = w->get_render_window();
    *display = static_cast<Display*>(w->get_native_display());
    *window = rw ? static_cast<Window>(rw->get_native_window()) : 0;
    return *display && *window;
}

// The script runs on the window's render thread while the main thread reads events: the calls of
// one request go to the connection under its lock.
template <typename Op> int on_x_window(ksl::Window3D* w, Op op) {
    Display* display = nullptr;
    Window window = 0;
    if (!x_target(w, &display, &window)) return 0;
    XLockDisplay(display);
    op(display, window);
    // Xlib buffers requests on the client side, so without the flush the change could wait until
    // something else sends the buffer. It runs before the unlock so that it is covered by the same
    // lock.
    XFlush(display);
    XUnlockDisplay(display);
    return 1;
}

void define_invisible_cursor(Display* display, Window window) {
    static const char kEmpty[8] = {0};
    // The 8x8 bitmap serves as both shape and mask. A mask bit of 0 leaves the screen pixel alone,
    // so with no bit set nothing is drawn, and the black given for both colours never shows.
    Pixmap bitmap = XCreateBitmapFromData(display, window, kEmpty, 8, 8);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    XDefineCursor(display, window, cursor);
    // Freeing right after XDefineCursor is fine: the X server keeps the cursor until no window
    // uses it, and only the client's id goes away. This way repeated calls do not pile up cursors.
    XFreeCursor(display, cursor);
    XFreePixmap(display, bitmap);
}

void define_arrow_cursor(Display* display, Window window) {
    Cursor cursor = XCreateFontCursor(display, XC_left_ptr);
    XDefineCursor(display, window, cursor);
    XFreeCursor(display, cursor);
}

// The record of joystick 0 or 1; null for any other or without an engine core.
const ksc::joystick_data* joystick_record(int joystick) {
    ksl::CoreServices* core = ksl::api::core();
    // The index is checked before the core is asked, so callers have a single null test to make
    // for a missing core and a bad joystick number alike.
    if (!core || (joystick != 0 && joystick != 1)) return nullptr;
    return core->get_joystick_data(joystick);
}

} // namespace

// Either pointer may be null to skip that coordinate; the answer is still 1 when there is a
// window.
int KSL_C_Input_GetMousePos(int* x, int* y) {
    return act_on_window([&](ksl::Window3D* w) {
        if (x) *x = w->get_mouse_x();
        if (y) *y = w->get_mouse_y();
    });
}

int ksl_input_mouse_get_position(int* x, int* y) {
    return KSL_C_Input_GetMousePos(x, y);
}

// Unlike the position call, this one needs both pointers: with either null, neither is written.
int ksl_input_mouse_get_position_delta(int* dx, int* dy) {
    if (!dx || !dy) return 0;
    return act_on_window([&](ksl::Window3D* w) {
        *dx = w->get_mouse_dx();
        *dy = w->get_mouse_dy();
    });
}

int ksl_input_mouse_reset_position_delta() {
    return act_on_window([](ksl::Window3D* w) { w->set_mouse_delta(0, 0); });
}

int KSL_C_Input_GetMouseWheelDelta(int* delta) {
    ksl::CoreServices* core = ksl::api::core();
    if (!delta || !core) return 0;
    *delta = core->get_mouse_wheel_delta();
    return 1;
}

int KSL_C_Input_ResetMouseWheelDelta() {
    return 1;
}

int KSL_C_Input_GetMouseButtonState(int button, int* down) {
    if (!down) return 0;
    return act_on_window([&](ksl::Window3D* w) {
        if (button == ksl::INPUT_MOUSE_BUTTON_LEFT) *down = w->get_frame_mouse_left_button() ? 1 : 0;
        if (button == ksl::INPUT_MOUSE_BUTTON_RIGHT) *down = w->get_frame_mouse_right_button() ? 1 : 0;
    });
}

int KSL_C_Input_MouseShowCursor(int show) {
    return on_window([&](ksl::Window3D* w) {
        w->set_mouse_cursor_mode(show);
        // Both functions share one signature, so the conditional yields a plain function pointer
        // that on_x_window can call. The mode was stored just before, so it stays changed even if
        // this step answers 0.
        return on_x_window(w, show == 0 ? &define_invisible_cursor : &define_arrow_cursor);
    });
}

int ksl_input_mouse_set_position(int x, int y) {
    return on_window([&](ksl::Window3D* w) {
        return on_x_window(w, [&](Display* display, Window window) {
            // With None as the source window the move happens wherever the pointer is now, and the
            // zero source rectangle is not used. Naming the destination window makes x and y
            // relative to its origin.
            XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
        });
    });
}

int ksl_input_mouse_lock_position_to_screen_center(int) {
    return 0;
}

int ksl_input_keyboard_is_key_down(int key, int* down) {
    return act_on_window([&](ksl::Window3D* w) {
        if (down) *down = w->keyboard_is_key_down(key) ? 1 : 0;
    });
}

int ksl_input_keyboard_clear_key_buffer() {
    return act_on_window([](ksl::Window3D* w) { w->keyboard_clear_key_buffer(); });
}

int ksl_input_joystick_get_num() {
    return 0;
}

int ksl_input_joystick_initialize(int) {
    return 0;
}

int ksl_input_joystick_terminate(int) {
    return 0;
}

int ksl_input_joystick_is_plugged(int) {
    return 0;
}

int ksl_input_joystick_get_status(int joystick, int* status) {
    const ksc::joystick_data* js = joystick_record(joystick);
    if (!js || !status) return 0;
    *status = js->status;
    return 1;
}

int ksl_input_joystick_get_button_state(int joystick, int button, int* state) {
    const ksc::joystick_data* js = joystick_record(joystick);
    // The range check must come before the array read: button 3 is the last one accepted, while 4
    // or -1 answers 0 and leaves *state as it was.
    if (!js || !state || button < 0 || button > 3) return 0;
    *state = js->buttons[button];
    return 1;
}

// `xyz` must have room for three floats; it is left untouched when the answer is 0.
int ksl_input_joystick_get_position(int joystick, float* xyz) {
    const ksc::joystick_data* js = joystick_record(joystick);
    if (!js || !xyz) return 0;
    xyz[0] = js->x;
    xyz[1] = js->y;
    xyz[2] = js->z;
    return 1;
}

int ksl_input_dxi_joystick_init(int) {
    return 0;
}

int ksl_input_dxi_joystick_terminate(int) {
    return 0;
}

int ksl_input_dxi_joystick_poll(int) {
    return 0;
}
