/*
 * Connects scripts and the player to the desktop. The clipboard text itself lives in the ksc
 * library, while this code makes a window the X11 owner of the CLIPBOARD selection, using a
 * display connection that must have been registered beforehand. That connection and the scene
 * check flag are process-wide atomics; the other calls forward to the engine core or the kernel
 * services, or work on the caller's text alone.
 */
#include "api/utils/ksl_api_utils_clipboard.h"

#include "ksl_engine_services.h"
#include "ksl_window3d.h"

#include "kernel/ksc_utils_desktop.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>

using namespace ksl;

namespace {

// Borrowed: nothing here opens or closes the connection, and it is null until it is registered.
std::atomic<Display*> g_global_display{nullptr};
// Kept here while there is no engine core to hold it: the player asks before any demo is loaded.
std::atomic<bool> g_check_scene_file{true};

// The owner of the CLIPBOARD selection becomes `window` on the player's connection.
int set_clipboard_owner(Window window) {
    // Loaded once, so the pointer tested is the pointer used even if another thread replaces it
    // meanwhile.
    Display* display = g_global_display.load();
    if (!display) return 0;
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    // Xlib only queues the request; without the flush it could sit in the output buffer until
    // later traffic. The 1 below means that it was sent, not that the server granted it.
    XFlush(display);
    return 1;
}

bool is_word_char(unsigned char c) {
    // Plain ASCII ranges keep the result independent of the locale, and bytes above 127 never
    // pass.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

std::string ksl::api::clipboard_data_copy() {
    return ksc::utils::clipboard_get_data_copy();
}

void ksl_utils_clipboard_set_data(const char* text) {
    ksc::utils::clipboard_set_data(text);
}

const char* ksl_utils_clipboard_get_data() {
    return ksc::utils::clipboard_get_data();
}

void ksl_utils_x11_set_global_display(void* display) {
    g_global_display.store(static_cast<Display*>(display));
}

void ksl_utils_x11_set_selection_owner_none() {
    // None leaves the selection without an owner; the stored text is not touched.
    set_clipboard_owner(None);
}

int ksl_utils_clipboard_set_text(const char* text) {
    if (!text) return 0;
    // The text is stored before ownership is requested, because other clients may ask for it as
    // soon as the window owns the selection.
    ksc::utils::clipboard_set_data(text);
    Window3D* first = api::window(0);
    // The native window arrives as the address of an X11 window id, hence the dereference below.
    const void* native = first ? first->get_native_window() : nullptr;
    if (!native) return 0;
    return set_clipboard_owner(*static_cast<const Window*>(native));
}

int ksl_utils_clipboard_get_text(char** text, unsigned* length) {
    if (!text) return 0;
    unsigned n = 0;
    *text = ksc::utils::clipboard_get_text_v2(&n, nullptr, nullptr);
    // The length is forced to 0 when there is no text. The result is still 1 then, so the caller
    // has to test the pointer.
    if (length) *length = *text ? n : 0;
    return 1;
}

int ksl_utils_clipboard_free_ptr(unsigned char* text) {
    ksc::utils::clipboard_free_ptr(text);
    return 1;
}

int ksl_utils_drag_n_drop_set_check_scene_file(bool check) {
    g_check_scene_file.store(check);
    return 1;
}

int ksl_utils_drag_n_drop_get_check_scene_file() {
    return g_check_scene_file.load() ? 1 : 0;
}

int ksl_utils_set_new_scene_data(const char* filename, int width, int height, int fullscreen,
                                 const char* msaa) {
    CoreServices* engine = api::core();
    if (!engine) return 0;
    engine->load_new_scene_set_data(filename, width, height, fullscreen, msaa);
    return 1;
}

int ksl_utils_set_keyboard_key_enabled_state(int key, int enabled) {
    CoreServices* engine = api::core();
    // An ignored key or a missing core is not reported; the result is 1 either way.
    if (engine && key >= 0 && key <= 255) engine->keyboard_set_key_enabled_state(key, enabled);
    return 1;
}

int ksl_utils_get_desktop_resolution(int* width, int* height) {
    // Local variables keep the outputs untouched on failure and let either pointer be null.
    int w = 0, h = 0;
    if (!ksc::utils::get_desktop_resolution(&w, &h)) return 0;
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

int ksl_utils_get_hw_platform(char* text) {
    const char* name = KernelServices::get()->get_hw_platform();
    if (!text || !name || !*name) return 0;
    snprintf(text, 128, "%s", name);
    return 1;
}

int ksl_utils_print_to_console(const char* text) {
    if (!text) return 0;
    fputs(text, stdout);
    // Text without a line end could otherwise stay in the stdout buffer.
    fflush(stdout);
    return 1;
}

// Flag 1 takes precedence over flag 8, and both over the range test. The number of bytes kept is
// not reported, so `dst` should be zeroed beforehand for its end to be found.
int ksl_utils_sanitize_string(const char* src, char* dst, unsigned max_len, int flags) {
    if (!src || !dst) return 0;
    unsigned n = 0;
    // `low` is inclusive and `high` exclusive: flags 0 keep 32 to 126, and flags 2 and 4 together
    // do the same.
    const unsigned low = (flags == 0 || (flags & 2)) ? 32 : 0;
    const unsigned high = (flags == 0 || (flags & 4)) ? 127 : 255;
    // Read as unsigned, since bytes above 127 would be negative in a signed char and fail the
    // range test.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p && n < max_len; ++p) {
        const unsigned char c = *p;
        if (flags & 1) {
            if (is_word_char(c)) dst[n++] = char(c);
        } else if (flags & 8) {
            if (c != '%') {
                dst[n++] = char(c);
            } else if (n + 2 <= max_len) {
                dst[n++] = '%';
                dst[n++] = '%';
            } else {
                // A doubled "%" is never split. "a%" with max_len 3 gives "a%%", but with max_len
                // 2 it stops after "a", so the output stays a clean prefix.
                break;
            }
        } else if (c >= low && c < high) {
            dst[n++] = char(c);
        }
    }
    return 1;
}
