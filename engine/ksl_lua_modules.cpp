#include "ksl_lua_modules.h"

#include "lua_register_func.h"

#include <cstring>
#include <iterator>

namespace ksl {

// Empty tables for the modules whose functions come later; listing them writes nothing. A module
// with its own table (KSL_LUA_MODULE_API) defines both functions in its family's file.
#define KSL_LUA_MODULE(short_name, suffix)                                                                   \
    namespace lua_module_##short_name {                                                                      \
        const luaL_Reg kFunctions[] = {{nullptr, nullptr}};                                                  \
        void dump_functions(const char* prefix, const char* name, int format) {                              \
            dump_funcs(static_cast<unsigned>(std::size(kFunctions)), kFunctions, prefix, name, format);      \
        }                                                                                                    \
    }                                                                                                        \
    int KmodLua_Register_lib_##suffix(lua_State* state, const char* prefix) {                                \
        KSL_Lua_Register_lib(state, prefix, #short_name, lua_module_##short_name::kFunctions);               \
        return 1;                                                                                            \
    }
#define KSL_LUA_MODULE_API(short_name, suffix)
#include "ksl_lua_modules.inc"
#undef KSL_LUA_MODULE_API
#undef KSL_LUA_MODULE

namespace {

const LuaModule kModules[] = {
#define KSL_LUA_MODULE(short_name, suffix)                                                                   \
    {#short_name, &KmodLua_Register_lib_##suffix, &lua_module_##short_name::dump_functions},
#define KSL_LUA_MODULE_API(short_name, suffix) KSL_LUA_MODULE(short_name, suffix)
#include "ksl_lua_modules.inc"
#undef KSL_LUA_MODULE_API
#undef KSL_LUA_MODULE
};

} // namespace

const LuaModule* lua_modules(unsigned* count) {
    if (count) *count = static_cast<unsigned>(std::size(kModules));
    return kModules;
}

const LuaModule* lua_module_find(const char* short_name) {
    if (!short_name) return nullptr;
    for (const LuaModule& module : kModules)
        if (strcmp(module.short_name, short_name) == 0) return &module;
    return nullptr;
}

} // namespace ksl
