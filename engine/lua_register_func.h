// What the engine's Lua modules share: making a module table under a prefix, the Lua 5.1 module
// functions it rests on, the function listing and the table-field reader.
#pragma once

#include <lua.hpp>

namespace ksl {

// "prefix" + short name; "ksl_" + short name for a null prefix. Always 1.
int KSL_Lua_Register_lib(lua_State* state, const char* prefix, const char* short_name, const luaL_Reg* table);
// Gets or makes the module (the loaded-module entry and the global of that name) and sets the table's
// functions into it. 0 for a null state. Raises a Lua error on a name conflict: call it protected.
int _register_lib(lua_State* state, const char* module_name, const luaL_Reg* table);
int _register_func(lua_State* state, const char* name, lua_CFunction function);
// Entries before the first whose name is null or empty.
int _libsize(const luaL_Reg* table);
int _lua_libsize(const luaL_Reg* table);

const char* _lua_findtable(lua_State* state, int index, const char* name, int size_hint);
void _lua_pushmodule(lua_State* state, const char* module_name, int size_hint);
void _lua_openlib(lua_State* state, const char* module_name, const luaL_Reg* table, int upvalues);

// Whether `format` is one of the listing's formats: 0 plain, 1 with "()", 2 HTML items, 3 HTML links.
bool dump_format_known(int format);

// One line per function name in the format (0 to 3), stopping at the first name starting "_stop";
// nothing for another format.
void dump_funcs(unsigned count, const luaL_Reg* table, const char* prefix, const char* short_name,
                int format);

// Field `key` of the table on top of the stack as a float; 0 when it is not a number. The stack is
// left as it was.
float ksl_lua_utils_gettablefield_real(lua_State* state, const char* key);

} // namespace ksl
