/*
 * Script entry points for one engine window, each of which packs its work into a callable and has
 * the engine core run it on the window with the given id. The three templates build on each other:
 * on_window hands back the callable's own answer, act_on_window answers 1 once the window was
 * reached, and store_from_window adds a required output. No state is kept between calls, so the
 * core and the window are looked up anew each time. Two entries, the alpha and the key buffer
 * update, answer 0 without looking for a window.
 */
#include "api/scene/ksl_api_window.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"
#include "ksl_window3d.h"

namespace {

// The answer of `op` on the window, or 0 when there is none. Another thread's window is held alive
// meanwhile: its end cleans it up while it is still registered.
template <typename Op> int on_window(int window_id, Op op) {
    // The core is fetched per call, so an entry called without one answers 0 instead of failing.
    ksl::CoreServices* engine = ksl::api::core();
    if (!engine) return 0;
    // The lambda captures nothing, so it converts to a plain function pointer, and `op` travels
    // beside it as untyped context. That context points at this call's own parameter, so it may be
    // used only until on_window3d returns.
    return engine->on_window3d(
        window_id,
        [](ksl::Window3D* w, void* context) { return static_cast<int>((*static_cast<Op*>(context))(w)); },
        &op);
}

// Like on_window for an action that answers nothing of its own: 1.
template <typename Op> int act_on_window(int window_id, Op op) {
    return on_window(window_id, [&](ksl::Window3D* w) {
        // Whatever `op` returns is dropped, so a 0 from such an entry means that the window was
        // not reached.
        op(w);
        return 1;
    });
}

// Stores what `read` gives for the window into a required output.
template <typename T, typename Read> int store_from_window(int window_id, T* out, Read read) {
    // Tested before the window is looked up, so a null output changes nothing:
    // ksl_window3d_get_signal with null takes no signal off the queue.
    if (!out) return 0;
    return act_on_window(window_id, [&](ksl::Window3D* w) { *out = read(w); });
}

// Elapsed time of the window timer in milliseconds.
float timer_milliseconds(ksl::Window3D* w) {
    // Scales by a thousandth: 2,500,000 microseconds give 2500 milliseconds, which
    // ksl_window3d_timer_get_seconds scales again to 2.5.
    return static_cast<float>(w->timer_get_microseconds()) * 0.001f;
}

} // namespace

int ksl_window_has_focus(int window_id, int* focused) {
    return store_from_window(window_id, focused, [](ksl::Window3D* w) { return w->get_focus() ? 1 : 0; });
}

int KSL_C_Window_SetBgColor(int window_id, float r, float g, float b, float a) {
    return act_on_window(window_id, [&](ksl::Window3D* w) { w->set_bgcolor(r, g, b, a); });
}

// The native window's alpha is not settled: the entry exists and answers 0.
int ksl_window_set_alpha(int, float) {
    return 0;
}

int ksl_window_update_size(int window_id, int width, int height) {
    // The window's own answer is returned, so 0 can mean a missing window as well as a refused
    // size.
    return on_window(window_id, [&](ksl::Window3D* w) { return w->update_size(width, height); });
}

int KSL_C_Window_GetSize(int window_id, int* width, int* height) {
    return act_on_window(window_id, [&](ksl::Window3D* w) {
        // Each output is optional, and with both null the call still answers 1 for a window that
        // exists.
        if (width) *width = w->get_width();
        if (height) *height = w->get_height();
    });
}

int ksl_window_get_screen_size(int window_id, int* width, int* height) {
    return on_window(window_id, [&](ksl::Window3D* w) { return w->get_screen_size(width, height); });
}

int ksl_window_set_position(int window_id, int x, int y) {
    return on_window(window_id, [&](ksl::Window3D* w) { return w->set_position(x, y); });
}

int ksl_window_get_position(int window_id, int* x, int* y) {
    return on_window(window_id, [&](ksl::Window3D* w) { return w->get_position(x, y); });
}

int ksl_window3d_post_signal(int window_id, int signal) {
    return act_on_window(window_id, [&](ksl::Window3D* w) { w->post_signal(signal); });
}

int ksl_window3d_peek_signal(int window_id, int* signal) {
    return store_from_window(window_id, signal, [](ksl::Window3D* w) { return w->peek_signal(); });
}

int ksl_window3d_get_signal(int window_id, int* signal) {
    return store_from_window(window_id, signal, [](ksl::Window3D* w) { return w->get_signal(); });
}

int ksl_window3d_timer_reset(int window_id) {
    return act_on_window(window_id, [](ksl::Window3D* w) { w->timer_reset(); });
}

int ksl_window3d_timer_get_milliseconds(int window_id, float* ms) {
    // A plain function serves as `read` here; the seconds entry calls the same one so that both
    // units come from one reading path.
    return store_from_window(window_id, ms, &timer_milliseconds);
}

int ksl_window3d_timer_get_seconds(int window_id, float* s) {
    return store_from_window(window_id, s, [](ksl::Window3D* w) { return timer_milliseconds(w) * 0.001f; });
}

// The keyboard has no buffer of its own to update.
int ksl_window3d_keyboard_update_buffer(int) {
    return 0;
}

int ksl_window3d_keyboard_clear_buffer(int window_id) {
    return act_on_window(window_id, [](ksl::Window3D* w) { w->keyboard_clear_key_buffer(); });
}

int ksl_window3d_keyboard_is_key_down(int window_id, int key, int* down) {
    return act_on_window(window_id, [&](ksl::Window3D* w) {
        // A null output still answers 1 here, unlike the entries built on store_from_window.
        if (down) *down = w->keyboard_is_key_down(key) ? 1 : 0;
    });
}

int ksl_window3d_keyboard_is_key_down_raw(int window_id, int raw, int* down) {
    return act_on_window(window_id, [&](ksl::Window3D* w) {
        if (down) *down = w->keyboard_is_key_down_raw(raw) ? 1 : 0;
    });
}

int ksl_window3d_keyboard_set_key_state(int window_id, int key, char state) {
    return on_window(window_id, [&](ksl::Window3D* w) {
        return w->keyboard_set_key_state(static_cast<ksc::KeyCode>(key), state);
    });
}

int ksl_window3d_keyboard_set_virtual_key_state(int window_id, int symbol, char state) {
    return on_window(window_id,
                     [&](ksl::Window3D* w) { return w->keyboard_set_virtual_key_state(symbol, state); });
}

int ksl_window3d_keyboard_convert_vk_to_kc(int window_id, int symbol) {
    return on_window(window_id, [&](ksl::Window3D* w) {
        // A negative symbol wraps to a large unsigned value, -1 to 4294967295. The converted code
        // is itself the answer.
        return w->keyboard_convert_vk_to_kc(static_cast<unsigned>(symbol));
    });
}

int ksl_window3d_keyboard_convert_kc_to_vk(int window_id, int key) {
    return on_window(window_id, [&](ksl::Window3D* w) {
        return w->keyboard_convert_kc_to_vk(static_cast<unsigned>(key));
    });
}
