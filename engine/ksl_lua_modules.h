// The engine's Lua modules. The engine names none of them: the scripting API hands its family list
// over when the library loads (api/ksl_api_families.cpp, from ksl_families.inc), and the engine
// registers and lists the modules through it.
#pragma once

struct lua_State;

namespace ksl {

struct LuaModule {
    const char* short_name;
    int (*register_lib)(lua_State* state, const char* prefix);
    void (*dump_functions)(const char* prefix, const char* name, int format);
    // Place in the full listing, 1 first; 0: never listed.
    unsigned listing_position;
};

// Takes the modules, in registration order; the array must live as long as the library. Until then
// there are no modules.
void lua_modules_install(const LuaModule* modules, unsigned count);

// The modules in registration order.
const LuaModule* lua_modules(unsigned* count);
// The module of that short name, or null.
const LuaModule* lua_module_find(const char* short_name);

} // namespace ksl
