// Utility calls of the scripting API for scripts on several threads: the engine core's table of
// locks shared by index, the script hosts of the first window, and the thread, registry, volume and
// per-core usage calls of other operating systems, which do nothing here and answer fixed values.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Locks shared by index (the engine core's table; indexes count from 0 in creation order) ----

// Appends a lock and writes its index; 1, or 0 without an engine core. The failure value 0 is also the
// first lock's index: creation fails only without an engine core (never in a running demo), and then
// every lock call fails too (thread_lock_acquire(0) answers 0), which tells the two apart.
KSL_API_C int ksl_thread_lock_create(unsigned* index);
// Releases the locks the calling thread holds and empties the table; 1 (0 without an engine core).
KSL_API_C int ksl_thread_lock_kill_all();
// Waits for and takes the lock; 0 for an index past the table or a lock the caller already holds.
KSL_API_C int ksl_thread_lock_acquire(unsigned index);
// 0 for an index past the table or a lock the caller does not hold.
KSL_API_C int ksl_thread_lock_release(unsigned index);

// ---- Script hosts ----

// set_param_1i(name, value) on the host of `language` (1 Lua, 2 Python 2, 3 Python 3) of the window
// when it has one; 1 (0 without the window).
KSL_API_C int ksl_utils_script_plugin_set_param_1i(int window, int language, const char* name, int value);
// The function names of every module to the log, one line each, in format 0 (plain), 1 (with "()"),
// 2 (HTML items) or 3 (HTML links), with a "<br>" line between modules in every format, from the Lua
// host, or the Python hosts, of window 0: 1. 0 without that window; 0 for another format, which
// lists nothing and writes one line saying so.
KSL_API_C int ksl_utils_dump_all_funcs_lua(int format);
KSL_API_C int ksl_utils_dump_all_funcs_python(int format);

// ---- Calls of other operating systems: no effect, fixed answers, outputs untouched ----

KSL_API_C int ksl_utils_set_thread_affinity_mask(unsigned mask);
KSL_API_C int ksl_utils_set_thread_affinity_mask_v2(void* thread, unsigned mask);
KSL_API_C void* ksl_utils_get_thread_handle();
KSL_API_C int ksl_utils_get_thread_id(int* id);
KSL_API_C int ksl_utils_suspend_thread(void* thread, unsigned* previous_count);
KSL_API_C int ksl_utils_resume_thread(void* thread, unsigned* previous_count);
KSL_API_C int ksl_utils_terminate_thread(void* thread, unsigned exit_code);
KSL_API_C int ksl_utils_win_registry_read_value_dword(const char* root, const char* key,
                                                      const char* value_name, unsigned* value);
KSL_API_C int ksl_utils_win_registry_read_value_string(const char* root, const char* key,
                                                       const char* value_name, char* text, unsigned max_len);
KSL_API_C int ksl_utils_win_registry_write_value_dword(const char* root, const char* key,
                                                       const char* value_name, unsigned value);
KSL_API_C int ksl_utils_win_registry_write_value_string(const char* root, const char* key,
                                                        const char* value_name, const char* text,
                                                        unsigned length);
KSL_API_C int ksl_utils_win_registry_create_key(const char* root, const char* key, const char* subkey);
KSL_API_C int ksl_utils_win_registry_delete_key(const char* root, const char* key);
KSL_API_C int ksl_utils_win32_audio_volume_control(const char* command);
KSL_API_C int ksl_utils_cpu_usage_init();
KSL_API_C void ksl_utils_cpu_usage_cleanup();
KSL_API_C void ksl_utils_cpu_usage_update();
KSL_API_C int ksl_utils_cpu_usage_get_core_count();
KSL_API_C int ksl_utils_cpu_usage_get_physical_core_count();
KSL_API_C float ksl_utils_cpu_usage_get_core_usage(unsigned core);

namespace ksl::api {
// The Lua form: the text's length up to its first zero byte.
int utils_win_registry_write_value_string(const char* root, const char* key, const char* value_name,
                                          const char* text);
} // namespace ksl::api
