// What the GPU-program, GPU-buffer and renderer modules need beyond the frame (ksl_api_frame.h):
// number readers with the modules' own conversions, and the written-out wrapper forms. No reader
// raises a Lua error; a missing or unfitting argument reads 0 or null.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "ksl_api_frame.h"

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
