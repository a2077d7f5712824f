// kz_utils: the registration table built from ksl_api_utils_lua.inc, the Nop marker and the
// failure answers of the functions whose families arrive later.
#include "ksl_api_utils_lua.h"

namespace ksl {

namespace {

// One failure result per letter: i integer 0, n number 0, s "", p null pointer, z nil.
int push_failure_results(lua_State* state, const char* results) {
    int count = 0;
    for (const char* r = results; *r; ++r, ++count) {
        switch (*r) {
        case 'i': api::push_int(state, 0); break;
        case 'n': lua_pushnumber(state, 0.0); break;
        case 's': api::push_string(state, ""); break;
        case 'p': api::push_pointer(state, nullptr); break;
        default: lua_pushnil(state); break;
        }
    }
    return count;
}

#define KSL_UTILS_FUNC(name, wrapper)
#define KSL_UTILS_LATER(name, results)                                                                       \
    int later_##name(lua_State* state) { return push_failure_results(state, results); }
#include "ksl_api_utils_lua.inc"
#undef KSL_UTILS_LATER
#undef KSL_UTILS_FUNC

} // namespace

KSL_API_LUA_MODULE_BEGIN(utils, KSL_Utils, LuaLibKslUtils)
#define KSL_UTILS_FUNC(name, wrapper) {#name, &LuaLibKslUtils::wrapper},
#define KSL_UTILS_LATER(name, results) {#name, &later_##name},
#include "ksl_api_utils_lua.inc"
#undef KSL_UTILS_LATER
#undef KSL_UTILS_FUNC
KSL_API_LUA_MODULE_END

int LuaLibKslUtils::Nop(lua_State*) { return 0; }

} // namespace ksl
