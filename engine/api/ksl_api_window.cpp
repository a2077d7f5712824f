/*
 * Translates a window id into an engine window and forwards one request to it. Apart from the two
 * stubs that answer 0, a call looks the window up afresh, so no window pointer is kept between
 * calls. Some calls return their own 1 once the request is forwarded, while others pass on the
 * window's own result, so 0 there may also mean that the window refused.
 */
#include "ksl_api_window.h"

#include "ksl_api_frame.h"
#include "ksl_window3d.h"

using ksl::api::window;

int ksl_window_has_focus(int window_id, int* focused) {
    ksl::Window3D* w = window(window_id);
    if (!w || !focused) return 0;
    *focused = w->get_focus() ? 1 : 0;
    return 1;
}

int KSL_C_Window_SetBgColor(int window_id, float r, float g, float b, float a) {
    ksl::Window3D* w = window(window_id);
    if (!w) return 0;
    w->set_bgcolor(r, g, b, a);
    return 1;
}

// The native window's alpha is not settled: the entry exists and answers 0.
int ksl_window_set_alpha(int, float) {
    return 0;
}

int ksl_window_update_size(int window_id, int width, int height) {
    ksl::Window3D* w = window(window_id);
    // 0 covers both a missing window and a resize that the window turned down.
    return w ? w->update_size(width, height) : 0;
}

int KSL_C_Window_GetSize(int window_id, int* width, int* height) {
    ksl::Window3D* w = window(window_id);
    if (!w) return 0;
    // Each output is tested by itself, so a caller can ask for the width alone.
    if (width) *width = w->get_width();
    if (height) *height = w->get_height();
    return 1;
}

int ksl_window_get_screen_size(int window_id, int* width, int* height) {
    ksl::Window3D* w = window(window_id);
    return w ? w->get_screen_size(width, height) : 0;
}

int ksl_window_set_position(int window_id, int x, int y) {
    ksl::Window3D* w = window(window_id);
    return w ? w->set_position(x, y) : 0;
}

int ksl_window_get_position(int window_id, int* x, int* y) {
    ksl::Window3D* w = window(window_id);
    return w ? w->get_position(x, y) : 0;
}

int ksl_window3d_post_signal(int window_id, int signal) {
    ksl::Window3D* w = window(window_id);
    if (!w) return 0;
    w->post_signal(signal);
    return 1;
}

int ksl_window3d_peek_signal(int window_id, int* signal) {
    ksl::Window3D* w = window(window_id);
    if (!w || !signal) return 0;
    *signal = w->peek_signal();
    return 1;
}

int ksl_window3d_get_signal(int window_id, int* signal) {
    ksl::Window3D* w = window(window_id);
    // The pointer is tested before get_signal runs, so a call with nowhere to store the value does
    // not touch the queue.
    if (!w || !signal) return 0;
    *signal = w->get_signal();
    return 1;
}

int ksl_window3d_timer_reset(int window_id) {
    ksl::Window3D* w = window(window_id);
    if (!w) return 0;
    w->timer_reset();
    return 1;
}

// Scales the timer's microseconds by 0.001: 2,500,000 becomes 2500. The count is turned into a
// float first, so beyond 16,777,216 microseconds, about 17 seconds, single microseconds are
// rounded away.
int ksl_window3d_timer_get_milliseconds(int window_id, float* ms) {
    ksl::Window3D* w = window(window_id);
    if (!w || !ms) return 0;
    *ms = static_cast<float>(w->timer_get_microseconds()) * 0.001f;
    return 1;
}

// Scales by 0.001 twice, from microseconds to milliseconds to seconds: 2,500,000 becomes 2500 and
// then 2.5. It reads the same timer as the milliseconds call, so one reset restarts both.
int ksl_window3d_timer_get_seconds(int window_id, float* s) {
    ksl::Window3D* w = window(window_id);
    if (!w || !s) return 0;
    *s = static_cast<float>(w->timer_get_microseconds()) * 0.001f * 0.001f;
    return 1;
}

// The keyboard has no buffer of its own to update.
int ksl_window3d_keyboard_update_buffer(int) {
    return 0;
}

int ksl_window3d_keyboard_clear_buffer(int window_id) {
    ksl::Window3D* w = window(window_id);
    if (!w) return 0;
    w->keyboard_clear_key_buffer();
    return 1;
}

int ksl_window3d_keyboard_is_key_down(int window_id, int key, int* down) {
    ksl::Window3D* w = window(window_id);
    if (!w) return 0;
    // The return value says only that the window was found; whether the key is down is known from
    // this output alone.
    if (down) *down = w->keyboard_is_key_down(key) ? 1 : 0;
    return 1;
}

int ksl_window3d_keyboard_is_key_down_raw(int window_id, int raw, int* down) {
    ksl::Window3D* w = window(window_id);
    if (!w) return 0;
    if (down) *down = w->keyboard_is_key_down_raw(raw) ? 1 : 0;
    return 1;
}

int ksl_window3d_keyboard_set_key_state(int window_id, int key, char state) {
    ksl::Window3D* w = window(window_id);
    return w ? w->keyboard_set_key_state(static_cast<ksc::KeyCode>(key), state) : 0;
}

int ksl_window3d_keyboard_set_virtual_key_state(int window_id, int symbol, char state) {
    ksl::Window3D* w = window(window_id);
    // Takes a symbol and not an engine key code as the call above does; the two numberings are not
    // interchangeable, and the two convert calls below translate between them.
    return w ? w->keyboard_set_virtual_key_state(symbol, state) : 0;
}

int ksl_window3d_keyboard_convert_vk_to_kc(int window_id, int symbol) {
    ksl::Window3D* w = window(window_id);
    // The return value is the converted code itself, not a status, so a caller must not test it
    // against 1.
    return w ? w->keyboard_convert_vk_to_kc(static_cast<unsigned>(symbol)) : 0;
}

int ksl_window3d_keyboard_convert_kc_to_vk(int window_id, int key) {
    ksl::Window3D* w = window(window_id);
    return w ? w->keyboard_convert_kc_to_vk(static_cast<unsigned>(key)) : 0;
}
