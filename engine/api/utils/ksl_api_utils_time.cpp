/*
 * Reads the up-time from the engine core and the other clocks, the frame count and the rates from
 * the current window. current_window chooses that window, and store_from_window does the null
 * tests and the write for calls that answer through a pointer. The float forms of up-time and
 * elapsed time narrow what the double forms give, so both have one source. The hour split and the
 * vector functions need neither core nor window.
 */
#include "api/utils/ksl_api_utils_time.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"
#include "ksl_window3d.h"

#include "base/ksc_utils.h"

#include <cmath>
#include <cstdio>

namespace {

// "hh:mm:ss" takes 8 characters and its closing zero; the rest is room for longer hours, as in
// "100:00:00".
constexpr unsigned kTimeTextSize = 16;

ksl::Window3D* current_window() {
    if (ksl::Window3D* window = ksl::api::window(0)) return window;
    // Once the main window is gone, id 0 names no window; a window's own thread still reads its own
    // times and count (the last window to end runs its TERMINATE scripts then).
    ksl::CoreServices* engine = ksl::api::core();
    return engine ? engine->get_window3d_in_current_thread() : nullptr;
}

// Stores what the current window gives; 0 for a null pointer or without a window.
template <typename T, typename Get> int store_from_window(T* out, Get get) {
    // The getter runs only after both tests, so the lambdas passed in use the window without
    // testing it.
    ksl::Window3D* window = current_window();
    if (!out || !window) return 0;
    *out = get(window);
    return 1;
}

} // namespace

extern "C" {

int ksl_utils_time_to_hour_min_sec(float seconds, int* parts, char* text) {
    // Split into a local array first, so the text can be built when the caller passes no parts.
    int hms[3] = {};
    ksc::utils::time_to_hour_min_sec(seconds, hms);
    if (parts) {
        for (int i = 0; i < 3; ++i)
            parts[i] = hms[i];
    }
    if (text) snprintf(text, kTimeTextSize, "%.2d:%.2d:%.2d", hms[0], hms[1], hms[2]);
    return 1;
}

int ksl_utils_get_uptime(float* seconds) {
    double exact = 0.0;
    if (!seconds || !ksl::api::utils_get_uptime(&exact)) return 0;
    *seconds = static_cast<float>(exact);
    return 1;
}

int ksl_utils_get_time(float* seconds) {
    // Milliseconds to seconds: 2500 becomes 2.5.
    return store_from_window(seconds, [](ksl::Window3D* w) { return w->timer_get_milliseconds() * 0.001f; });
}

int ksl_utils_get_time_microseconds(double* microseconds) {
    return store_from_window(
        microseconds, [](ksl::Window3D* w) { return static_cast<double>(w->timer_get_microseconds()); });
}

int KSL_C_Utils_GetElapsedTime(float* seconds) {
    double exact = 0.0;
    if (!seconds || !ksl::api::utils_get_elapsed_time(&exact)) return 0;
    *seconds = static_cast<float>(exact);
    return 1;
}

int ksl_utils_get_time_step(float* seconds) {
    return store_from_window(seconds, [](ksl::Window3D* w) { return w->get_dt(); });
}

unsigned long long ksl_utils_get_frame_counter() {
    ksl::Window3D* window = current_window();
    return window ? window->get_frames_counter() : 0;
}

int ksl_utils_get_fps_avg() {
    ksl::Window3D* window = current_window();
    return window ? window->get_fps_avg() : 0;
}

int ksl_utils_get_fps_cur() {
    ksl::Window3D* window = current_window();
    return window ? window->get_fps_cur() : 0;
}

int ksl_utils_math_normalize_vec3(const float* v, float* out) {
    if (!v || !out) return 0;
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Keeps the division below away from zero. Squares too small for a float also end up here.
    if (squared == 0.0f) return 0;
    // Worked out before anything is written, so v and out may be the same array. (3, 0, 4) has
    // length 5 and gives (0.6, 0, 0.8).
    const float inverse = 1.0f / sqrtf(squared);
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * inverse;
    return 1;
}

int ksl_utils_math_length_vec3(const float* a, const float* b, float* length) {
    if (!length || (!a && !b)) return 0;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // With both points this runs from a to b. With one, it runs from the origin to that one: a
    // alone as (3, 4, 0) gives 5.
    const float* from = a && b ? a : zero;
    const float* to = b ? b : a;
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    *length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return 1;
}

} // extern "C"

namespace ksl::api {

int utils_get_uptime(double* seconds) {
    ksl::CoreServices* engine = core();
    if (!seconds || !engine) return 0;
    *seconds = engine->get_uptime();
    return 1;
}

int utils_get_elapsed_time(double* seconds) {
    return store_from_window(seconds, [](ksl::Window3D* w) { return w->get_elapsed_time(); });
}

} // namespace ksl::api
