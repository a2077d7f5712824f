// kz_utils wrappers: clocks and frame counters, sleeping, random numbers, small vector math, the
// progress bar, dropped files, message boxes and other programs.
#include "ksl_api_modules.h"

#include "ksl_api_utils_desktop.h"
#include "ksl_api_utils_time.h"

#include "ksc_math.h"
#include "ksc_utils.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace ksl {

namespace {

// The longest dropped-file name passed to a script, not counting the terminator; the buffers below
// are one element larger to hold it.
constexpr unsigned kNameChars = 1023;

// Milliseconds to sleep: a negative time or no number sleeps 0, not the wrapped 49 days.
unsigned sleep_milliseconds(double value) {
    // The test is written as a negated comparison so that NaN, for which every ordering comparison
    // is false, also returns 0. With `value <= 0.0` it would get through to the cast, which is
    // undefined for NaN.
    if (!(value > 0.0)) return 0;
    // Converting a double beyond the range of unsigned is undefined, so large times stop at the
    // maximum: with 32 bits, 1e12 gives 4294967295. Below it the cast drops the fraction, and 2.9
    // sleeps 2.
    if (value >= static_cast<double>(UINT_MAX)) return UINT_MAX;
    return static_cast<unsigned>(value);
}

// Returns 1 because a Lua C function reports how many results it left on the stack; wrappers can
// therefore return this call directly.
int push_number(lua_State* state, double value) {
    lua_pushnumber(state, value);
    return 1;
}

int push_integer(lua_State* state, lua_Integer value) {
    lua_pushinteger(state, value);
    return 1;
}

// A float getter of the current window: 0 when it fails.
int push_float_from(lua_State* state, int (*get)(float*)) {
    // The getter's status is dropped, so a script cannot tell a failed read from a true 0.
    float value = 0.0f;
    get(&value);
    // The float is widened to double, which keeps its rounding: 0.1f reaches the script as about
    // 0.100000001, so scripts should not compare such values for equality.
    return push_number(state, value);
}

} // namespace

int LuaLibKslUtils::time_to_hour_min_sec(lua_State* state) {
    int parts[3] = {};
    char text[16] = {};
    ksl_utils_time_to_hour_min_sec(api::read_float(state, 1), parts, text);
    // The order of the pushes is the order of the Lua results: the text first, then parts[0],
    // parts[1] and parts[2]. The return value 4 has to match these pushes.
    api::push_string(state, text);
    for (int part : parts) api::push_int(state, part);
    return 4;
}

int LuaLibKslUtils::get_time(lua_State* state) { return push_float_from(state, ksl_utils_get_time); }

int LuaLibKslUtils::get_time_microseconds(lua_State* state) {
    // Kept in a double, unlike the float clocks around it: a float is exact for whole numbers only
    // up to 16,777,216, which is about 17 seconds in microseconds.
    double microseconds = 0.0;
    ksl_utils_get_time_microseconds(&microseconds);
    return push_number(state, microseconds);
}

int LuaLibKslUtils::get_uptime(lua_State* state) { return push_float_from(state, ksl_utils_get_uptime); }

int LuaLibKslUtils::get_elapsed_time(lua_State* state) { return push_float_from(state, KSL_C_Utils_GetElapsedTime); }

int LuaLibKslUtils::get_time_step(lua_State* state) { return push_float_from(state, ksl_utils_get_time_step); }

int LuaLibKslUtils::get_frame_counter(lua_State* state) {
    // Pushed as an integer, since a float could no longer count single frames past 2^24.
    return push_integer(state, static_cast<lua_Integer>(ksl_utils_get_frame_counter()));
}

int LuaLibKslUtils::get_fps_avg(lua_State* state) { return api::push_int(state, ksl_utils_get_fps_avg()); }

int LuaLibKslUtils::get_fps_cur(lua_State* state) { return api::push_int(state, ksl_utils_get_fps_cur()); }

int LuaLibKslUtils::thread_sleep(lua_State* state) {
    // The argument is read as a double so that the clamp sees the script's value before anything
    // narrows it.
    ksc::ThreadSleep(sleep_milliseconds(api::read_double(state, 1)));
    return 0;
}

// The range is fixed at 0 to 1 and the script's arguments are not read.
int LuaLibKslUtils::random(lua_State* state) { return push_number(state, ksc::Math::rnd(0.0f, 1.0f)); }

int LuaLibKslUtils::random32(lua_State* state) {
    return push_number(state, ksc::Math::rnd32(api::read_float(state, 1), api::read_float(state, 2)));
}

int LuaLibKslUtils::random16(lua_State* state) {
    return push_number(state, ksc::Math::rnd16(api::read_float(state, 1), api::read_float(state, 2)));
}

int LuaLibKslUtils::srandom(lua_State* state) {
    // The seed is read as an int and then converted, so negative seeds wrap and stay distinct: -1
    // becomes 4294967295 with 32 bits.
    ksc::Math::srnd(static_cast<unsigned>(api::read_int(state, 1)));
    return 0;
}

int LuaLibKslUtils::random_init(lua_State* state) {
    ksc::Math::random_init(static_cast<unsigned>(api::read_int(state, 1)));
    return 0;
}

int LuaLibKslUtils::random_uniform_real(lua_State* state) {
    return push_number(state, ksc::Math::random_uniform_real(api::read_float(state, 1), api::read_float(state, 2)));
}

int LuaLibKslUtils::random_uniform_int(lua_State* state) {
    // The bounds travel as floats, so they are exact up to 2^24 in magnitude.
    const int low = static_cast<int>(api::read_float(state, 1));
    // Both casts cut toward zero instead of rounding: bounds of -2.9 and 2.9 become -2 and 2.
    const int high = static_cast<int>(api::read_float(state, 2));
    return api::push_int(state, ksc::Math::random_uniform_int(low, high));
}

int LuaLibKslUtils::random_poisson(lua_State* state) {
    return push_number(state, ksc::Math::random_poisson(api::read_float(state, 1)));
}

int LuaLibKslUtils::random_normal(lua_State* state) {
    return push_number(state, ksc::Math::random_normal(api::read_float(state, 1), api::read_float(state, 2)));
}

// A negative argument yields NaN, which goes to the script as a number and raises no Lua error.
int LuaLibKslUtils::math_sqrt(lua_State* state) { return push_number(state, sqrtf(api::read_float(state, 1))); }

int LuaLibKslUtils::math_normalize_vec3(lua_State* state) {
    const float v[3] = {api::read_float(state, 1), api::read_float(state, 2), api::read_float(state, 3)};
    // Zero-filled because the status of the call below is not checked: if it writes nothing, the
    // script gets 0, 0, 0.
    float unit[3] = {};
    ksl_utils_math_normalize_vec3(v, unit);
    return api::push_floats(state, unit, 3);
}

int LuaLibKslUtils::math_length_vec3(lua_State* state) {
    // Arguments 1 to 3 fill a and 4 to 6 fill b, so the script passes six plain numbers, not two
    // tables.
    const float a[3] = {api::read_float(state, 1), api::read_float(state, 2), api::read_float(state, 3)};
    const float b[3] = {api::read_float(state, 4), api::read_float(state, 5), api::read_float(state, 6)};
    float length = 0.0f;
    ksl_utils_math_length_vec3(a, b, &length);
    return push_number(state, length);
}

int LuaLibKslUtils::progress_bar_set(lua_State* state) {
    ksl_utils_progress_bar_set_params(api::read_float(state, 1), api::read_string_only(state, 2));
    return 0;
}

int LuaLibKslUtils::progress_bar_inc(lua_State* state) {
    ksl_utils_progress_bar_inc(api::read_float(state, 1), api::read_string_only(state, 2));
    return 0;
}

int LuaLibKslUtils::progress_bar_set_percent(lua_State* state) {
    // The first parameter is fixed at 0, so the script's argument 1 lands in the second one.
    ksl_utils_set_progress_bar_percent(0, api::read_float(state, 1));
    return 0;
}

int LuaLibKslUtils::progress_bar_set_caption(lua_State* state) {
    ksl_utils_set_progress_bar_caption(0, api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::drop_files_get_num_files(lua_State* state) {
    unsigned count = 0;
    ksl_utils_drop_files_get_num_files(&count);
    return api::push_uint(state, count);
}

int LuaLibKslUtils::drop_files_get_file_by_index(lua_State* state) {
    // Starts empty, so an index for which the call writes nothing comes back as an empty string
    // and not as leftover stack bytes.
    char name[kNameChars + 1] = {};
    ksl_utils_drop_files_get_file_by_index(api::read_uint_number(state, 1), name, sizeof(name));
    return api::push_string(state, name);
}

int LuaLibKslUtils::drop_files_get_file_by_index_w(lua_State* state) {
    wchar_t wide[kNameChars + 1] = {};
    // The conversion below writes at most kNameChars bytes and adds no terminator when it fills
    // them, so the last zero of this array ends a long name. The limit counts bytes, not letters:
    // in UTF-8, 600 two-byte letters need 1200 bytes and stop after 511.
    char name[kNameChars + 1] = {};
    // The size here is a count of wide characters, terminator included, while the narrow variant
    // passes bytes. Using sizeof(wide) would claim several times the room there is.
    if (ksl_utils_drop_files_get_file_by_index_w(api::read_uint_number(state, 1), wide, kNameChars + 1)) {
        // A name the current encoding cannot express comes back empty rather than cut mid-character.
        if (wcstombs(name, wide, kNameChars) == static_cast<size_t>(-1)) name[0] = 0;
    }
    return api::push_string(state, name);
}

int LuaLibKslUtils::messagebox_info(lua_State* state) {
    ksl_utils_messagebox_info(api::read_string(state, 1));
    return 0;
}

int LuaLibKslUtils::messagebox_warning(lua_State* state) {
    ksl_utils_messagebox_warning(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::messagebox_error(lua_State* state) {
    ksl_utils_messagebox_error(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::messagebox_question(lua_State* state) {
    // Stays 0 when the call stores no answer, so the script always receives an integer.
    int answer = 0;
    ksl_utils_messagebox_question(api::read_string_only(state, 1), &answer);
    return api::push_int(state, answer);
}

int LuaLibKslUtils::sys_exec(lua_State* state) {
    // The result is dropped and nothing is pushed, so a script is not told whether the program
    // started; the same holds for shell_exe and open_url.
    ksl_utils_sys_exec(api::read_string_only(state, 1), api::read_string_only(state, 2), api::read_string_only(state, 3));
    return 0;
}

int LuaLibKslUtils::shell_exe(lua_State* state) {
    ksl_utils_shell_exe(api::read_string_only(state, 1), api::read_string_only(state, 2), api::read_string_only(state, 3),
                        api::read_int(state, 4), api::read_int(state, 5));
    return 0;
}

int LuaLibKslUtils::open_url(lua_State* state) {
    ksl_utils_open_url(api::read_string_only(state, 1));
    return 0;
}

} // namespace ksl
