// What the GPU-program, GPU-buffer and renderer modules need beyond the frame (ksl_api_frame.h):
// number readers with the modules' own conversions, and the written-out wrapper forms. No reader
// raises a Lua error; a missing or unfitting argument reads 0 or null.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

namespace ksl {
namespace api {

// Integers keep their bits; other numbers are truncated into 0 .. 2^64 - 1.
inline uint64_t read_uint64(lua_State* L, int index) {
    if (lua_isinteger(L, index)) return static_cast<uint64_t>(lua_tointeger(L, index));
    const double d = lua_tonumberx(L, index, nullptr);
    if (!(d > 0.0)) return 0u;
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(d);
}

// The bytes of a string argument with their full length, zero bytes included; null and 0 for
// anything that is not a string.
inline const char* read_bytes(lua_State* L, int index, size_t* length) {
    *length = 0;
    return lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, length) : nullptr;
}

// Consecutive number arguments from `first` on, narrowed to float (0 when not numeric).
inline void read_floats(lua_State* L, int first, float* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(lua_tonumberx(L, first + i, nullptr));
}

} // namespace api
} // namespace ksl

// Wrappers written out where an argument needs more than the frame's signature-made ones give:
// `call` reads its arguments from `L`.
#define KSL_LUA_CALL(fn, call)                                                                               \
    int fn(lua_State* L) {                                                                                   \
        call;                                                                                                \
        return 0;                                                                                            \
    }
// Pushes 1 when the call succeeded, else 0.
#define KSL_LUA_OK(fn, call)                                                                                 \
    int fn(lua_State* L) {                                                                                   \
        lua_pushinteger(L, (call) ? 1 : 0);                                                                  \
        return 1;                                                                                            \
    }
// `call` writes the new id through &id; 0 is pushed when it wrote none.
#define KSL_LUA_CREATE(fn, call)                                                                             \
    int fn(lua_State* L) {                                                                                   \
        int id = 0;                                                                                          \
        call;                                                                                                \
        lua_pushinteger(L, id);                                                                              \
        return 1;                                                                                            \
    }
