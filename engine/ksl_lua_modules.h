// Registration and listing entry points of the engine's Lua modules (the list is ksl_lua_modules.inc).
#pragma once

struct lua_State;

namespace ksl {

#define KSL_LUA_MODULE(short_name, suffix)                                                                   \
    int KmodLua_Register_lib_##suffix(lua_State* state, const char* prefix);                                 \
    namespace lua_module_##short_name {                                                                      \
        void dump_functions(const char* prefix, const char* name, int format);                               \
    }
#define KSL_LUA_MODULE_API(short_name, suffix) KSL_LUA_MODULE(short_name, suffix)
#include "ksl_lua_modules.inc"
#undef KSL_LUA_MODULE_API
#undef KSL_LUA_MODULE

struct LuaModule {
    const char* short_name;
    int (*register_lib)(lua_State* state, const char* prefix);
    void (*dump_functions)(const char* prefix, const char* name, int format);
};

// The modules in registration order.
const LuaModule* lua_modules(unsigned* count);
// The module of that short name, or null.
const LuaModule* lua_module_find(const char* short_name);

} // namespace ksl
