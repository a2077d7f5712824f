// Utility calls of the scripting API: who and where the application is, the platform it runs on,
// path parts, dates, vendor names, traces and the raw renderer objects of a window.
// 1 on success and 0 on failure unless said otherwise; outputs are written only on success.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// Text lines to the default log at info level; the result carries no meaning.
KSL_API_C int ksl_utils_trace(const char* text);
// The same with the default log's write lock switched on (it stays on).
KSL_API_C int ksl_utils_trace_mt(const char* text);

KSL_API_C int ksl_utils_get_vertex_size(); // 64
// "YYYYMMDD.hhmmss" (buffer of at least 16 bytes): the character count, 0 for null.
KSL_API_C int ksl_utils_get_date_str(char* buffer);
// Mode 0 as above, mode 1 "YYYY.MM.DD@hh:mm:ss" (buffer of at least 20 bytes); other modes write
// nothing and give 0.
KSL_API_C int ksl_utils_get_date_str_v2(char* buffer, int mode);
// "unknown" for an id the table does not hold.
KSL_API_C const char* ksl_utils_vendor_name_from_vendor_id(int vendor_id);

KSL_API_C int ksl_utils_is_kestrun();
// Each non-null pointer gets its number. Always 1.
KSL_API_C int ksl_utils_get_app_version(int* major, int* minor, int* patch, int* build);
// Buffers of 128 bytes: at most 127 characters and a terminator. 0 for null or an empty text.
KSL_API_C int ksl_utils_get_app_build_date(char* buffer);
KSL_API_C int ksl_utils_get_app_name(char* buffer);

// The platform of the machine this runs on: 4 Raspberry Pi, 5 Tinker Board, 3 any other.
KSL_API_C int ksl_utils_get_platform();
KSL_API_C int ksl_utils_get_platform_name(char** name);
KSL_API_C int ksl_utils_is_rpi();
KSL_API_C int ksl_utils_is_tinker_board();
KSL_API_C int ksl_utils_is_sbc();
KSL_API_C int ksl_utils_is_64bit();
// Name and code name into 128-byte buffers, version numbers; each output only when non-null.
// Always 1.
KSL_API_C int ksl_utils_get_os_info(char* name, char* code_name, int* major, int* minor, int* build);

// Pointers to texts the engine keeps; 0 for a null out-pointer.
KSL_API_C int ksl_utils_get_host_app_dir(char** dir);
KSL_API_C int ksl_utils_get_scripting_libs_dir(char** dir);
KSL_API_C int ksl_utils_get_command_line(char** text);
// 0 also without an engine core.
KSL_API_C int KSL_C_Utils_GetScenegraphDirectory(char** dir);

// Copies of at most `length` characters plus a terminator: the buffer holds length + 1 bytes.
// 0 for a null buffer, without an engine core or when the demo came from no zip archive.
KSL_API_C int ksl_utils_get_demo_zip_filename(char* buffer, unsigned length);
// The part after the last '/' or '\\'. 0 for a null path or buffer.
KSL_API_C int ksl_utils_extract_file_name(const char* path, char* buffer, unsigned length);
// The directory part followed by '/'. 0 also for an empty path.
KSL_API_C int ksl_utils_extract_dir_from_filename(const char* path, char* buffer, unsigned length);

// The window's renderer or render window, null when the window does not exist. 0 only for a null
// out-pointer.
KSL_API_C int KSL_C_Utils_GetRendererPtr(int window_id, void** renderer);
KSL_API_C int KSL_C_Utils_GetRenderWindowPtr(int window_id, void** render_window);

} // extern "C"
