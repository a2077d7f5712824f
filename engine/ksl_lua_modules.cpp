#include "ksl_lua_modules.h"

#include <cstring>

namespace ksl {

namespace {

// Constant-initialized: the list arrives from another file's static initializer while the library
// loads, which may run before this file's own dynamic initialization.
const LuaModule* installed_modules = nullptr;
unsigned installed_count = 0;

} // namespace

void lua_modules_install(const LuaModule* modules, unsigned count) {
    installed_modules = modules;
    installed_count = modules ? count : 0;
}

const LuaModule* lua_modules(unsigned* count) {
    if (count) *count = installed_count;
    return installed_modules;
}

const LuaModule* lua_module_find(const char* short_name) {
    if (!short_name) return nullptr;
    for (unsigned i = 0; i < installed_count; ++i)
        if (strcmp(installed_modules[i].short_name, short_name) == 0) return &installed_modules[i];
    return nullptr;
}

} // namespace ksl
