// Shared variables of the scripting API: named, typed values and arrays kept once per engine core,
// which scripts of every state and thread and host programs create, write, read and kill under the
// engine core's shared-variable lock. The first int of every call is not used (callers pass 0);
// the _v2 calls find the variable by id instead of by name. 1 when the variable was found (or
// made, or killed), 0 without engine core, for a null name or when no variable has the name or id.
// Array elements out of range are not written and read as their kind's default (still 1).
#pragma once

#include "api/ksl_api_export.h"

#include <string>

extern "C" {

KSL_API_C int ksl_utils_shared_variable_create(int, int* id, const char* name);
// Kind word "integer", "float", "real", "string" or "pointer"; another word makes no array.
// 0 for a null kind word or a count of 0.
KSL_API_C int ksl_utils_shared_variable_create_v2(int, int* id, const char* name, const char* kind,
                                                  unsigned count);
KSL_API_C int ksl_utils_shared_variable_kill(int, const char* name);
KSL_API_C int ksl_utils_shared_variable_killall(int);
KSL_API_C int ksl_utils_shared_variable_is_exist(int, const char* name);
KSL_API_C int ksl_utils_shared_variable_get_id(int, const char* name, int* id);

KSL_API_C int ksl_utils_shared_variable_set_value_4f(int, const char* name, float x, float y, float z,
                                                     float w);
KSL_API_C int ksl_utils_shared_variable_get_value_4f(int, const char* name, float* out);
KSL_API_C int ksl_utils_shared_variable_set_value_4i(int, const char* name, int x, int y, int z, int w);
KSL_API_C int ksl_utils_shared_variable_get_value_4i(int, const char* name, int* out);
KSL_API_C int ksl_utils_shared_variable_set_value_str(int, const char* name, const char* value);
// The pointer is the variable's own text: valid only while nothing changes the variable.
KSL_API_C int ksl_utils_shared_variable_get_value_str(int, const char* name, char** out);
KSL_API_C int ksl_utils_shared_variable_set_value_ptr(int, const char* name, void* value);
KSL_API_C int ksl_utils_shared_variable_get_value_ptr(int, const char* name, void** out);
KSL_API_C int ksl_utils_shared_variable_set_value_buffer(int, const char* name, void* address, unsigned size);
KSL_API_C int ksl_utils_shared_variable_get_value_buffer(int, const char* name, void** address,
                                                         unsigned* size);
KSL_API_C int ksl_utils_shared_variable_set_array_value_1f(int, const char* name, unsigned index,
                                                           float value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_1f(int, const char* name, unsigned index, float* out);
KSL_API_C int ksl_utils_shared_variable_set_array_value_1i(int, const char* name, unsigned index, int value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_1i(int, const char* name, unsigned index, int* out);
KSL_API_C int ksl_utils_shared_variable_set_array_value_str(int, const char* name, unsigned index,
                                                            const char* value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_str(int, const char* name, unsigned index,
                                                            char** out);
KSL_API_C int ksl_utils_shared_variable_set_array_value_ptr(int, const char* name, unsigned index,
                                                            void* value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_ptr(int, const char* name, unsigned index,
                                                            void** out);

KSL_API_C int ksl_utils_shared_variable_set_value_4f_v2(int, int id, float x, float y, float z, float w);
KSL_API_C int ksl_utils_shared_variable_get_value_4f_v2(int, int id, float* out);
KSL_API_C int ksl_utils_shared_variable_set_value_4i_v2(int, int id, int x, int y, int z, int w);
KSL_API_C int ksl_utils_shared_variable_get_value_4i_v2(int, int id, int* out);
KSL_API_C int ksl_utils_shared_variable_set_value_str_v2(int, int id, const char* value);
KSL_API_C int ksl_utils_shared_variable_get_value_str_v2(int, int id, char** out);
KSL_API_C int ksl_utils_shared_variable_set_value_ptr_v2(int, int id, void* value);
KSL_API_C int ksl_utils_shared_variable_get_value_ptr_v2(int, int id, void** out);
KSL_API_C int ksl_utils_shared_variable_set_array_value_1f_v2(int, int id, unsigned index, float value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_1f_v2(int, int id, unsigned index, float* out);
KSL_API_C int ksl_utils_shared_variable_set_array_value_1i_v2(int, int id, unsigned index, int value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_1i_v2(int, int id, unsigned index, int* out);
KSL_API_C int ksl_utils_shared_variable_set_array_value_str_v2(int, int id, unsigned index,
                                                               const char* value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_str_v2(int, int id, unsigned index, char** out);
KSL_API_C int ksl_utils_shared_variable_set_array_value_ptr_v2(int, int id, unsigned index, void* value);
KSL_API_C int ksl_utils_shared_variable_get_array_value_ptr_v2(int, int id, unsigned index, void** out);

} // extern "C"

namespace ksl::api {

// A copy of the variable's text (index < 0) or of its text element, taken under the lock, so a
// writer on another thread cannot free it meanwhile. False when the variable is not found.
bool shared_variable_copy_text(const char* name, int id, bool by_id, long long index, std::string& out);

} // namespace ksl::api
