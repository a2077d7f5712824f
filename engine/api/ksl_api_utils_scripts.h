// Running code from scripts: a text or the bytes of a buffer in a window's script host (1 Lua, in
// the window's script state; 2 and 3 Python 2 and 3), and the host's last error message.
#pragma once

extern "C" {

// 1 when the code compiled and ran without error; 0 otherwise, for null or empty code, a missing
// window or a language without a host.
int ksl_utils_execute_string(int window_id, const char* code, int language);
// The bytes as code (they need no terminator); 0 for null data or size 0.
int ksl_utils_execute_from_buffer(int window_id, unsigned char* data, unsigned size, int language);
// The last error text of the current window's host of the language; null when there is none.
const char* ksl_utils_get_scripting_last_error_message(int language);

} // extern "C"
