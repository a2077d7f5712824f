// Stand-ins for the shared Lua argument readers until they are merged.
#pragma once
#include <lua.hpp>
#include <cmath>
namespace ksl {
// A missing or non-numeric argument leaves ok at 0 and reads 0.
inline int arg_int(lua_State* s, int i) { lua_Integer v = 0; int ok = 0; v = lua_tointegerx(s, i, &ok); return ok ? static_cast<int>(v) : 0; }
inline double arg_number(lua_State* s, int i) { return lua_tonumber(s, i); }
inline float arg_float(lua_State* s, int i) { return static_cast<float>(lua_tonumber(s, i)); }
inline const char* arg_text(lua_State* s, int i) { return lua_tostring(s, i); }
// Tests the type first, so a number reads null, whereas arg_text would convert it to a string in
// place on the Lua stack.
inline const char* arg_text_or_nil(lua_State* s, int i) { return lua_type(s, i) == LUA_TSTRING ? lua_tostring(s, i) : nullptr; }
inline void* arg_pointer(lua_State* s, int i) { return lua_touserdata(s, i); }
}
