// Running code from scripts: a text, the bytes of a buffer, a zip entry or a database blob in a
// window's script host (1 Lua, in the window's script state; 2 and 3 Python 2 and 3), the scene's
// scripts by name (at once or in a thread), checks and replacements of script sources, the hosts'
// last error messages, and the script enumerator that host programs use.
#pragma once

#include "api/ksl_api_export.h"

#include "ksl_script.h"

extern "C" {

// 1 when the code compiled and ran without error; 0 otherwise, for null or empty code, a missing
// window or a language without a host.
KSL_API_C int ksl_utils_execute_string(int window_id, const char* code, int language);
// The bytes as code (they need no terminator); 0 for null data or size 0.
KSL_API_C int ksl_utils_execute_from_buffer(int window_id, unsigned char* data, unsigned size, int language);
// The last error text of the current window's host of the language; null when there is none.
KSL_API_C const char* ksl_utils_get_scripting_last_error_message(int language);

// The entry of the zip (the demo's archive for "::zip::" or ""), run as a buffer; 0 for a null
// name, a missing or empty entry, or no host, and 0 with an error line for a named archive that
// cannot be opened (the demo's archive is not read in its place).
KSL_API_C int ksl_utils_do_file_from_zip(int window_id, const char* zip_name, const char* file_name,
                                         int language);
// The blob of the column in the database's current row, run as a buffer; 0 when missing or empty.
KSL_API_C int ksl_utils_do_file_from_sqlite3_blob(int window_id, int database_id, int column, int language);
// Scripts kept in data libraries cannot be had here: always 0.
KSL_API_C int ksl_utils_exe_lua_script_dynlib(int window_id, const char* library, bool absolute,
                                              const char* script_name);

// The first scene script whose name matches on 127 characters, run in the window at once or in a
// thread of its own (with a worker window sharing the window's context when asked). 1 when it ran
// or its thread started; 0 without an engine core, for a null name or a name no script has.
KSL_API_C int ksl_utils_execute_script(const char* name, int window_id, bool in_thread, bool worker_window,
                                       unsigned reserved);
// ksl_utils_execute_script with a worker window (used only when the script runs in a thread).
KSL_API_C int KSL_C_Utils_Core3DExecuteScript(const char* name, int window_id, bool in_thread);

// The last error text of the scene's script of that name, a copy kept until the calling thread's
// next call; null when no script has the name or the script has no error text.
KSL_API_C const char* ksl_script_get_error_message(const char* name);
// 1 when the file compiles in the engine core's host of the language (nothing runs).
KSL_API_C int ksl_script_check_file_compilation(ksl::SCRIPT_LANGUAGE language, const char* file_name,
                                                const char* chunk_name);
// The file becomes the new source of the scene's script of that name, recompiled before its next
// run; 0 without the script, for an empty file name or a missing or empty file.
KSL_API_C int ksl_script_update_from_file(const char* name, const char* file_name);

// ---- The script enumerator: the current scene's script nodes in list order ----
KSL_API_C int KSL_C_Script_GetNumOf(unsigned* count);
// 0 for a null pointer or an index not below the count.
KSL_API_C int KSL_C_Script_GetId_ByIndex(unsigned index, int* id);
// At most 127 characters and a terminating zero into 128 bytes.
KSL_API_C int KSL_C_Script_GetName_ByIndex(unsigned index, char* name);
// Through each non-null pointer; 0 when no script node has the id.
KSL_API_C int KSL_C_Script_GetProperties(int id, ksl::SCRIPT_RUN_MODE* run_mode,
                                         ksl::SCRIPT_LANGUAGE* language);
// Asked with a null buffer, writes the source's length in bytes (no terminator counted). With a
// buffer, `length` also says how many bytes the buffer takes: min(that, the source's length) bytes
// are copied, with no terminator, and the source's length is written back. So the caller asks first,
// then hands length + 1 zero-filled bytes with the length it was given.
KSL_API_C int KSL_C_Script_GetSourceCode(int id, char* buffer, unsigned* length);
// 1 when the source compiles in the engine core's host of the language.
KSL_API_C int KSL_C_Script_IsValid(ksl::SCRIPT_LANGUAGE language, const char* source);
// Queues the source for the script node with the id, applied at the engine core's next live-update
// step; an existing node keeps its language, run mode and layer. 0 for a null source.
KSL_API_C int KSL_C_Script_Update(int id, const char* source, ksl::SCRIPT_LANGUAGE language,
                                  ksl::SCRIPT_RUN_MODE run_mode);

} // extern "C"
