// Desktop hooks of the scripting API shared by scripts and the player: the text clipboard (the
// player's display owns the CLIPBOARD selection and serves the text), the dropped-file scene check,
// a request to load another demo, the keys the player may act on, and a few desktop queries and text
// utilities. 1 on success and 0 on failure unless said otherwise.
#pragma once

#include "api/ksl_api_frame.h"

#include <string>

// ---- The clipboard text (a copy held by the core library, under its lock) ----
KSL_API_C void ksl_utils_clipboard_set_data(const char* text);
// Valid until the next set; a reader on another thread takes ksl::api::clipboard_data_copy instead.
KSL_API_C const char* ksl_utils_clipboard_get_data();
// The player's connection, on which the selection is taken and its requests arrive.
KSL_API_C void ksl_utils_x11_set_global_display(void* display);
KSL_API_C void ksl_utils_x11_set_selection_owner_none();
// Stores the text and makes the first engine window the owner of the selection: 0 for a null text,
// and 0 (the text still stored) without the player's display or an engine window.
KSL_API_C int ksl_utils_clipboard_set_text(const char* text);
// The owner's text in a new buffer (null when there is none; free it with ksl_utils_clipboard_free_ptr)
// and its length. With no owner it answers at once; an owner that does not answer is given up after
// a few seconds. 0 for a null `text`.
KSL_API_C int ksl_utils_clipboard_get_text(char** text, unsigned* length);
KSL_API_C int ksl_utils_clipboard_free_ptr(unsigned char* text);

// ---- Player hooks ----
KSL_API_C int ksl_utils_drag_n_drop_set_check_scene_file(bool check);
// 1 when there is no engine core.
KSL_API_C int ksl_utils_drag_n_drop_get_check_scene_file();
KSL_API_C int ksl_utils_set_new_scene_data(const char* filename, int width, int height, int fullscreen,
                                           const char* msaa);
// Key codes outside 0 to 255 are ignored.
KSL_API_C int ksl_utils_set_keyboard_key_enabled_state(int key, int enabled);

// ---- Queries and text utilities ----
KSL_API_C int ksl_utils_get_desktop_resolution(int* width, int* height);
// `text` holds 128 bytes.
KSL_API_C int ksl_utils_get_hw_platform(char* text);
// The text as it is, with no line end added.
KSL_API_C int ksl_utils_print_to_console(const char* text);
// Appends the kept bytes of `src` to `dst`, at most `max_len` of them; `dst` is not terminated here.
// Flag 1: letters, digits, "_" and "-"; else flag 8: every byte, "%" doubled; else printable ASCII,
// flag 2 alone keeping the bytes above 127 and flag 4 alone the control characters.
KSL_API_C int ksl_utils_sanitize_string(const char* src, char* dst, unsigned max_len, int flags);

namespace ksl {
namespace api {
// A copy of the clipboard text taken under its lock: what the player serves to other clients.
std::string clipboard_data_copy();
} // namespace api
} // namespace ksl
