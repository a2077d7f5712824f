// kz_utils: the registration table built from ksl_api_utils_table.inc, its listing, the markers and
// the failure answers of the functions whose families arrive later.
#include "ksl_api_utils_lua.h"

#include "lua_register_func.h"

#include <lua.hpp>

#include <iterator>
#include <mutex>

namespace ksl {

namespace {

// One failure result per letter: i integer 0, n number 0, s "", p null pointer, z nil.
int push_failure_results(lua_State* state, const char* results) {
    int count = 0;
    for (const char* r = results; *r; ++r, ++count) {
        switch (*r) {
        case 'i': lua_pushinteger(state, 0); break;
        case 'n': lua_pushnumber(state, 0.0); break;
        case 's': lua_pushstring(state, ""); break;
        case 'p': lua_pushlightuserdata(state, nullptr); break;
        default: lua_pushnil(state); break;
        }
    }
    return count;
}

#define KSL_UTILS_FUNC(name, wrapper)
#define KSL_UTILS_LATER(name, results)                                                                       \
    int later_##name(lua_State* state) { return push_failure_results(state, results); }
#include "ksl_api_utils_table.inc"
#undef KSL_UTILS_LATER
#undef KSL_UTILS_FUNC

const luaL_Reg kUtilsFunctions[] = {
#define KSL_UTILS_FUNC(name, wrapper) {#name, &LuaLibKslUtils::wrapper},
#define KSL_UTILS_LATER(name, results) {#name, &later_##name},
#include "ksl_api_utils_table.inc"
#undef KSL_UTILS_LATER
#undef KSL_UTILS_FUNC
    {nullptr, nullptr},
};

// Lua states may be opened on several threads at once; every registration stores the same table.
std::mutex g_listing_lock;

} // namespace

const luaL_Reg* LuaLibKslUtils::_lua_funcs = nullptr;
unsigned LuaLibKslUtils::_num_lua_funcs = 0;

int KmodLua_Register_lib_KSL_Utils(lua_State* state, const char* prefix) {
    {
        std::lock_guard<std::mutex> guard(g_listing_lock);
        LuaLibKslUtils::_lua_funcs = kUtilsFunctions;
        LuaLibKslUtils::_num_lua_funcs = static_cast<unsigned>(std::size(kUtilsFunctions));
    }
    KSL_Lua_Register_lib(state, prefix, "utils", kUtilsFunctions);
    return 1;
}

void LuaLibKslUtils::dump_functions(const char* prefix, const char* module_name, int mode) {
    std::lock_guard<std::mutex> guard(g_listing_lock);
    if (_lua_funcs) dump_funcs(_num_lua_funcs, _lua_funcs, prefix, module_name, mode);
}

int LuaLibKslUtils::_stop_dump_(lua_State*) { return 0; }

int LuaLibKslUtils::Nop(lua_State*) { return 0; }

} // namespace ksl
