// The kz_utils screenshot wrappers whose codec name comes last in Lua and second in C.
#include "api/utils/ksl_api_utils_lua.h"
#include "api/utils/ksl_api_utils_screenshot.h"

namespace ksl {

namespace {

template <int (*Shot)(int, const char*, const char*, int, int, int, int, bool, const char*, const char*)>
int screenshot_with_codec(lua_State* s) {
    Shot(0, api::read_string_only(s, 9), api::read_string_only(s, 1), api::read_int(s, 2),
         api::read_int(s, 3), api::read_int(s, 4), api::read_int(s, 5), api::read_flag(s, 6),
         api::read_string_only(s, 7), api::read_string_only(s, 8));
    return 0;
}

} // namespace

int LuaLibKslUtils::do_screenshot_v5(lua_State* s) {
    return screenshot_with_codec<ksl_do_screenshot_v5>(s);
}

int LuaLibKslUtils::do_screenshot_v6(lua_State* s) {
    return screenshot_with_codec<ksl_do_screenshot_v6>(s);
}

} // namespace ksl
