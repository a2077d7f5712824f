// Positional Lua argument readers of the scripting modules: none raises a Lua error; a missing or
// unfitting argument reads 0, 0.0 or null.
#pragma once

#include <lua.hpp>

#include <cstdint>

namespace ksl {
namespace api {

// An integral number or numeric text, cut to 32 bits; anything else (1.5, true, nil) 0.
inline int arg_int(lua_State* L, int index) {
    return static_cast<int>(static_cast<uint32_t>(lua_tointegerx(L, index, nullptr)));
}

inline double arg_double(lua_State* L, int index) { return lua_tonumberx(L, index, nullptr); }

inline float arg_float(lua_State* L, int index) { return static_cast<float>(arg_double(L, index)); }

// Truncated toward zero; negative and NaN 0, 2^32 and above 4294967295.
inline unsigned int arg_uint(lua_State* L, int index) {
    const double d = arg_double(L, index);
    if (!(d > 0.0)) return 0u;
    if (d >= 4294967296.0) return 0xFFFFFFFFu;
    return static_cast<unsigned int>(d);
}

// Integers keep their bits; other numbers are truncated into 0 .. 2^64 - 1.
inline uint64_t arg_uint64(lua_State* L, int index) {
    if (lua_isinteger(L, index)) return static_cast<uint64_t>(lua_tointeger(L, index));
    const double d = arg_double(L, index);
    if (!(d > 0.0)) return 0u;
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(d);
}

// A string, or a number as its text; null for anything else.
inline const char* arg_string(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, index) : nullptr;
}

// A string only; numbers too give null.
inline const char* arg_string_only(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

// The bytes of a string argument with their full length (zero bytes included); null and 0 otherwise.
inline const char* arg_bytes(lua_State* L, int index, size_t* length) {
    *length = 0;
    return lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, length) : nullptr;
}

// The address a light or full userdata holds; null for anything else.
inline void* arg_pointer(lua_State* L, int index) { return lua_touserdata(L, index); }

// Consecutive number arguments into floats.
inline void arg_floats(lua_State* L, int first, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = arg_float(L, first + i);
}

} // namespace api
} // namespace ksl
