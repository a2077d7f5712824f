// The kz_utils wrappers written by hand: traces and other calls into the engine's own classes, what
// the host states about Lua, the demo directory (nil without an engine core), random numbers, and
// the getters whose outputs are pushed out of their C order or converted. The module's other
// wrappers are rows of ksl_api_utils_lua.inc.
#include "api/utils/ksl_api_utils_lua.h"

#include "api/utils/ksl_api_utils_app.h"
#include "api/utils/ksl_api_utils_desktop.h"
#include "api/utils/ksl_api_utils_scene.h"
#include "api/utils/ksl_api_twbar.h"
#include "api/utils/ksl_api_utils_threads.h"
#include "api/utils/ksl_api_utils_time.h"
#include "api/common/ksl_api_plugins.h"
#include "api/common/ksl_api_cpu_calls.h"
#include "api/common/ksl_api_app_calls.h"
#include "api/common/ksl_api_font_calls.h"
#include "api/utils/ksl_api_utils_buffer.h"
#include "api/utils/ksl_api_utils_cipher.h"
#include "api/utils/ksl_api_utils_clipboard.h"
#include "api/utils/ksl_api_utils_digest.h"
#include "api/utils/ksl_api_utils_download.h"
#include "api/utils/ksl_api_utils_dylib.h"
#include "api/utils/ksl_api_utils_files.h"
#include "api/utils/ksl_api_utils_ftgl.h"
#include "api/utils/ksl_api_utils_global_array.h"
#include "api/utils/ksl_api_utils_math.h"
#include "api/utils/ksl_api_utils_qrcode.h"
#include "api/utils/ksl_api_utils_queues.h"
#include "api/utils/ksl_api_utils_screenshot.h"
#include "api/utils/ksl_api_utils_scripts.h"
#include "api/utils/ksl_api_utils_shared.h"
#include "api/utils/ksl_api_utils_spirv.h"
#include "api/utils/ksl_api_utils_spout.h"
#include "ksl_utils.h"

#include "base/ksc_math.h"
#include "base/ksc_thread_stop.h"
#include "base/ksc_utils.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>

#define KSL_API_MODULE_NAME utils
#define KSL_API_MODULE_SUFFIX KSL_Utils
#define KSL_API_MODULE_CLASS LuaLibKslUtils
#define KSL_API_MODULE_ROWS "api/utils/ksl_api_utils_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/utils/ksl_api_utils_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

using api::push_int;
using api::push_string;

namespace {

constexpr unsigned kNameChars = 1023;

// Milliseconds to sleep: a negative time or no number sleeps 0, not the wrapped 49 days.
unsigned sleep_milliseconds(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= static_cast<double>(UINT_MAX)) return UINT_MAX;
    return static_cast<unsigned>(value);
}

int push_number(lua_State* state, double value) {
    lua_pushnumber(state, value);
    return 1;
}

int push_integer(lua_State* state, lua_Integer value) {
    lua_pushinteger(state, value);
    return 1;
}

} // namespace

// ---- Traces, the host, directories ----

int LuaLibKslUtils::trace(lua_State* state) {
    Utils::trace(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::trace_v2(lua_State* state) {
    Utils::trace_v2(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::trace_p(lua_State* state) {
    Utils::trace_mt(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::is_kestrun(lua_State* state) {
    lua_pushboolean(state, ksl_utils_is_kestrun());
    return 1;
}

int LuaLibKslUtils::is_luajit(lua_State* state) {
    return push_int(state, 0);
}

int LuaLibKslUtils::get_lua_version(lua_State* state) {
    push_int(state, LUA_VERSION_NUM / 100);
    push_int(state, LUA_VERSION_NUM % 100);
    push_int(state, LUA_VERSION_RELEASE_NUM % 100);
    return 3;
}

// The folder of the demo being played, with a '/' at its end; nil without an engine core.
int LuaLibKslUtils::get_demo_dir(lua_State* state) {
    char* dir = nullptr;
    // nil tells a script that no engine core is running.
    if (KSL_C_Utils_GetScenegraphDirectory(&dir) == 0)
        lua_pushnil(state);
    else
        push_string(state, dir);
    return 1;
}

// The marker that is an ordinary entry: nothing happens, nothing is returned.
int LuaLibKslUtils::nop(lua_State*) {
    return 0;
}

// ---- Time, random numbers, dropped files ----

int LuaLibKslUtils::time_to_hour_min_sec(lua_State* state) {
    int parts[3] = {};
    char text[16] = {};
    ksl_utils_time_to_hour_min_sec(api::read_float(state, 1), parts, text);
    api::push_string(state, text);
    for (int part : parts)
        api::push_int(state, part);
    return 4;
}

int LuaLibKslUtils::get_frame_counter(lua_State* state) {
    return push_integer(state, static_cast<lua_Integer>(ksl_utils_get_frame_counter()));
}

int LuaLibKslUtils::thread_sleep(lua_State* state) {
    ksc::thread_sleep_unless_stopped(sleep_milliseconds(api::read_double(state, 1)));
    return 0;
}

int LuaLibKslUtils::random(lua_State* state) {
    return push_number(state, ksc::Math::rnd(0.0f, 1.0f));
}

int LuaLibKslUtils::random32(lua_State* state) {
    return push_number(state, ksc::Math::rnd32(api::read_float(state, 1), api::read_float(state, 2)));
}

int LuaLibKslUtils::random16(lua_State* state) {
    return push_number(state, ksc::Math::rnd16(api::read_float(state, 1), api::read_float(state, 2)));
}

int LuaLibKslUtils::srandom(lua_State* state) {
    ksc::Math::srnd(static_cast<unsigned>(api::read_int(state, 1)));
    return 0;
}

int LuaLibKslUtils::random_init(lua_State* state) {
    ksc::Math::random_init(static_cast<unsigned>(api::read_int(state, 1)));
    return 0;
}

int LuaLibKslUtils::random_uniform_real(lua_State* state) {
    return push_number(state,
                       ksc::Math::random_uniform_real(api::read_float(state, 1), api::read_float(state, 2)));
}

int LuaLibKslUtils::random_uniform_int(lua_State* state) {
    // A bound an int cannot hold (NaN and infinities included) refuses the call rather than drawing
    // from some other range.
    int low = 0, high = 0;
    if (!api::read_int_checked(state, 1, &low) || !api::read_int_checked(state, 2, &high))
        return api::push_int(state, 0);
    return api::push_int(state, ksc::Math::random_uniform_int(low, high));
}

int LuaLibKslUtils::random_poisson(lua_State* state) {
    return push_number(state, ksc::Math::random_poisson(api::read_float(state, 1)));
}

int LuaLibKslUtils::random_normal(lua_State* state) {
    return push_number(state, ksc::Math::random_normal(api::read_float(state, 1), api::read_float(state, 2)));
}

int LuaLibKslUtils::math_sqrt(lua_State* state) {
    return push_number(state, sqrtf(api::read_float(state, 1)));
}

int LuaLibKslUtils::drop_files_get_file_by_index_w(lua_State* state) {
    wchar_t wide[kNameChars + 1] = {};
    char name[kNameChars + 1] = {};
    unsigned index = 0;
    if (api::read_uint_checked(state, 1, &index) &&
        ksl_utils_drop_files_get_file_by_index_w(index, wide, kNameChars + 1)) {
        // A name the current encoding cannot express comes back empty rather than cut mid-character.
        if (wcstombs(name, wide, kNameChars) == static_cast<size_t>(-1)) name[0] = 0;
    }
    return api::push_string(state, name);
}

// ---- Ray casts: object id, origin, direction (and the sphere test); a hit pushes the triangle, t and
// the point, a miss the single integer -1 (0 would read as triangle 0) ----

namespace {
using namespace api;

int cast_ray(lua_State* state, bool sphere_test) {
    float origin[3], direction[3], point[3] = {};
    read_floats(state, 2, origin, 3);
    read_floats(state, 5, direction, 3);
    unsigned triangle = 0;
    float t = 0.0f;
    if (!ksl_utils_raycast_object(0, origin, direction, read_int(state, 1), &triangle, &t, point,
                                  sphere_test))
        return push_int(state, -1);
    push_uint(state, triangle);
    push_float(state, t);
    return 2 + push_floats(state, point, 3);
}
} // namespace

// The nearest hit on the mesh object of a ray from `origin` along `direction`: the triangle's index,
// the distance t along the ray and the point x, y, z; -1 alone for a miss or an id that names no mesh.
int LuaLibKslUtils::raycast_cast_ray(lua_State* state) {
    return cast_ray(state, true);
}
// As raycast_cast_ray; the eighth argument, when not 0, first tests the object's bounding sphere.
int LuaLibKslUtils::raycast_cast_ray_v2(lua_State* state) {
    return cast_ray(state, api::read_int(state, 8) != 0);
}

} // namespace ksl
