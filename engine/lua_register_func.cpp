/*
 * Makes Lua module tables that are reachable both from the loaded-module registry and as globals,
 * and fills them with C functions. A registration composes the module name, finds or makes its
 * table on the Lua stack, sets the functions into it and pops it. Two smaller helpers write
 * function names to the trace and read a number field. Nothing is kept here between calls: the Lua
 * stack carries the state, so the push and pop order matters.
 */
#include "lua_register_func.h"

#include "ksl_utils.h"

#include <cstring>
#include <string>

namespace ksl {

int _libsize(const luaL_Reg* table) {
    int count = 0;
    if (!table) return 0;
    for (; table->name && table->name[0]; ++table)
        ++count;
    return count;
}

int _lua_libsize(const luaL_Reg* table) {
    return _libsize(table);
}

// Walks a dotted name down from a table, making missing levels. With index 0 the start table must
// already be on top of the stack and is used up: success leaves the found table in its place and
// returns null. A level holding something else pops both and returns the rest of the name, so
// "a.b.c" with a number in b gives "b.c".
const char* _lua_findtable(lua_State* state, int index, const char* name, int size_hint) {
    if (index) lua_pushvalue(state, index);
    do {
        const char* end = strchr(name, '.');
        if (!end) end = name + strlen(name);
        lua_pushlstring(state, name, static_cast<size_t>(end - name));
        if (lua_rawget(state, -2) == LUA_TNIL) {
            lua_pop(state, 1);
            lua_createtable(state, 0, *end == '.' ? 1 : size_hint);
            lua_pushlstring(state, name, static_cast<size_t>(end - name));
            // lua_settable uses up this copy, while the first reference stays on top as the next
            // parent.
            lua_pushvalue(state, -2);
            lua_settable(state, -4);
        } else if (!lua_istable(state, -1)) {
            lua_pop(state, 2);
            return name;
        }
        lua_remove(state, -2);
        // After the last part this points past the terminator; the break comes before it is read.
        name = end + 1;
        if (*end != '.') break;
    } while (true);
    return nullptr;
}

void _lua_pushmodule(lua_State* state, const char* module_name, int size_hint) {
    luaL_getsubtable(state, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    // A loaded entry that is not a table counts as missing and is replaced below.
    if (lua_getfield(state, -1, module_name) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_pushglobaltable(state);
        if (_lua_findtable(state, 0, module_name, size_hint) != nullptr)
            luaL_error(state, "name conflict for module '%s'", module_name);
        lua_pushvalue(state, -1);
        lua_setfield(state, -3, module_name);
    }
    lua_remove(state, -2);
}

void _lua_openlib(lua_State* state, const char* module_name, const luaL_Reg* table, int upvalues) {
    luaL_checkversion(state);
    if (module_name) {
        _lua_pushmodule(state, module_name, _libsize(table));
        // luaL_setfuncs wants the table beneath the upvalues: with 2 of them, it moves to -3.
        lua_insert(state, -(upvalues + 1));
    }
    if (table)
        luaL_setfuncs(state, table, upvalues);
    else
        lua_pop(state, upvalues);
}

int _register_lib(lua_State* state, const char* module_name, const luaL_Reg* table) {
    if (!state) return 0;
    if (module_name) {
        _lua_pushmodule(state, module_name, _libsize(table));
        if (table) luaL_setfuncs(state, table, 0);
        lua_pop(state, 1);
    } else if (table) {
        // No module: the functions go into the table the caller left on the stack.
        luaL_setfuncs(state, table, 0);
    }
    return 1;
}

int _register_func(lua_State* state, const char* name, lua_CFunction function) {
    if (!state) return 0;
    lua_register(state, name, function);
    return 1;
}

int KSL_Lua_Register_lib(lua_State* state, const char* prefix, const char* short_name,
                         const luaL_Reg* table) {
    const std::string module_name = std::string(prefix ? prefix : "ksl_") + (short_name ? short_name : "");
    _register_lib(state, module_name.c_str(), table);
    return 1;
}

bool dump_format_known(int format) {
    return format >= 0 && format <= 3;
}

void dump_funcs(unsigned count, const luaL_Reg* table, const char* prefix, const char* short_name,
                int format) {
    if (!table || !dump_format_known(format)) return;
    if (!prefix) prefix = "";
    if (!short_name) short_name = "";
    for (unsigned i = 0; i < count; ++i) {
        const char* name = table[i].name;
        if (!name) continue;
        // Only five characters are compared, so "_stopped" ends the listing too.
        if (strncmp(name, "_stop", 5) == 0) break;
        switch (format) {
        case 0:
            Utils::trace_simplef("%s%s.%s", prefix, short_name, name);
            break;
        case 1:
            Utils::trace_simplef("%s%s.%s()", prefix, short_name, name);
            break;
        case 2:
            Utils::trace_simplef("<li>%s%s.%s()</li>", prefix, short_name, name);
            break;
        default:
            Utils::trace_simplef("<li><a href=\"scripting_%s.php#%s\">%s%s.%s()</a></li>", short_name, name,
                                 prefix, short_name, name);
            break;
        }
    }
}

float ksl_lua_utils_gettablefield_real(lua_State* state, const char* key) {
    lua_getfield(state, -1, key);
    int is_number = 0;
    // A string that converts counts as a number: "2.5" gives 2.5.
    const lua_Number value = lua_tonumberx(state, -1, &is_number);
    lua_pop(state, 1);
    return is_number ? static_cast<float>(value) : 0.0f;
}

} // namespace ksl
