// Utility calls of the scripting API: clocks and frame counters of the current window, the
// engine's up-time and two small vector functions. 1 on success and 0 on failure unless said
// otherwise; outputs are written only on success.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// Whole seconds split into hours, minutes and seconds (through a non-null `parts` of 3 ints) and
// "hh:mm:ss" with at least two digits each (into a non-null `text` of at least 16 bytes). Always 1.
KSL_API_C int ksl_utils_time_to_hour_min_sec(float seconds, int* parts, char* text);

// Each 0 for a null pointer or without an engine core or current window.
KSL_API_C int ksl_utils_get_uptime(float* seconds);
KSL_API_C int ksl_utils_get_time(float* seconds);
KSL_API_C int ksl_utils_get_time_microseconds(double* microseconds);
KSL_API_C int KSL_C_Utils_GetElapsedTime(float* seconds);
KSL_API_C int ksl_utils_get_time_step(float* seconds);
// 0 without a current window.
KSL_API_C unsigned long long ksl_utils_get_frame_counter();
KSL_API_C int ksl_utils_get_fps_avg();
KSL_API_C int ksl_utils_get_fps_cur();

// v over its length into out; 0 for a null pointer or the zero vector (out untouched).
KSL_API_C int ksl_utils_math_normalize_vec3(const float* v, float* out);
// The distance from a to b, or the length of the one that is given. 0 when `length` is null or
// both points are.
KSL_API_C int ksl_utils_math_length_vec3(const float* a, const float* b, float* length);

} // extern "C"

namespace ksl::api {

// What scripts read: seconds as a double, as the engine keeps them; a float holds a run of days only
// to a thirty-second part of a second. 0 as the exported calls above.
int utils_get_uptime(double* seconds);
int utils_get_elapsed_time(double* seconds);

} // namespace ksl::api
