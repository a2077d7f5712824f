// The process-wide arrays of the scripting API: one of integers, one of floats and one of
// fixed-length strings, which scripts of every state and thread read and write. Each array has a
// lock. Allocation replaces the array with zeros (a count or length of 0 keeps it); large arrays
// cost no memory until used. Setters and getters answer 0 when the array is not allocated or the
// index is not below its count.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// 0 when the array would exceed 1 GiB or the memory cannot be had.
KSL_API_C int ksl_utils_global_array_int_alloc(unsigned count);
KSL_API_C int ksl_utils_global_array_int_set(unsigned index, int value);
KSL_API_C int ksl_utils_global_array_int_get(unsigned index, int* value);
KSL_API_C int ksl_utils_global_array_float_alloc(unsigned count);
KSL_API_C int ksl_utils_global_array_float_set(unsigned index, float value);
KSL_API_C int ksl_utils_global_array_float_get(unsigned index, float* value);
// `count` strings of `length` bytes each (at most length - 1 characters and a terminator).
KSL_API_C int ksl_utils_global_array_char_alloc(unsigned count, unsigned length);
KSL_API_C int ksl_utils_global_array_char_set(unsigned index, const char* text);
// `text` holds the array's string length.
KSL_API_C int ksl_utils_global_array_char_get(unsigned index, char* text);

} // extern "C"

namespace ksl::api {

// As ksl_utils_global_array_char_get into a buffer of `size` bytes (at most size - 1 characters).
int global_array_char_get_bounded(unsigned index, char* text, unsigned size);

} // namespace ksl::api
