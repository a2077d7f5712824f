// Utility calls of the scripting API around the desktop: the loading progress bar of a window, the
// files dropped onto it, message boxes and starting other programs. 1 on success and 0 on failure
// unless said otherwise.
#pragma once

#include "api/common/ksl_api_progress_bar.h"
#include "api/ksl_api_export.h"

#include <cwchar>

extern "C" {

KSL_API_C int ksl_utils_set_progress_bar_percent(int window_id, float percent);
// 0 also for a null caption.
KSL_API_C int ksl_utils_set_progress_bar_caption(int window_id, const char* caption);

// The names of the last drop: the narrow list, or the wide one when the narrow list is empty. 0 when
// both are empty (count untouched), without an engine core or for a null pointer.
KSL_API_C int ksl_utils_drop_files_get_num_files(unsigned* count);
// At most length - 1 characters and a terminator. 0 for a bad index or a null buffer.
KSL_API_C int ksl_utils_drop_files_get_file_by_index(unsigned index, char* buffer, unsigned length);
KSL_API_C int ksl_utils_drop_files_get_file_by_index_w(unsigned index, wchar_t* buffer, unsigned length);

// There is no dialog toolkit in this player: no box is shown. 1, or 0 for a null text; the answer
// of a question is left as it is.
KSL_API_C int ksl_utils_messagebox_info(const char* text);
KSL_API_C int ksl_utils_messagebox_warning(const char* text);
KSL_API_C int ksl_utils_messagebox_error(const char* text);
KSL_API_C int ksl_utils_messagebox_question(const char* text, int* answer);

// Program launches do nothing on this system: both return 0.
KSL_API_C int ksl_utils_sys_exec(const char* program, const char* arguments, const char* directory);
KSL_API_C int ksl_utils_shell_exe(const char* program, const char* arguments, const char* directory, int show,
                                  int wait);
// The desktop's opener with the URL as its one argument. 0 for a null or empty URL.
KSL_API_C int ksl_utils_open_url(const char* url);

} // extern "C"
