// The kz_utils wrappers of the FreeType text adds, whose text argument comes last and is turned
// into text from whatever the script passed.
#include "api/utils/ksl_api_utils_lua.h"
#include "api/utils/ksl_api_utils_ftgl.h"

#include <cstdio>
#include <string>

namespace ksl {

namespace {

// A string as it is; a number as "%f" makes of it as a float; nil "nil"; a boolean "0"; anything
// else "[_NOT_ALLOWED_]".
std::string text_argument(lua_State* s, int index) {
    char number[512];
    switch (lua_type(s, index)) {
    case LUA_TSTRING:
        return lua_tostring(s, index);
    case LUA_TNUMBER:
        std::snprintf(number, sizeof number, "%f", static_cast<double>(api::read_float(s, index)));
        return number;
    case LUA_TNIL:
    case LUA_TNONE:
        return "nil";
    case LUA_TBOOLEAN:
        std::snprintf(number, sizeof number, "%d", 0);
        return number;
    default:
        return "[_NOT_ALLOWED_]";
    }
}

} // namespace

int LuaLibKslUtils::ftgl_font_add_text2d(lua_State* s) {
    float v[6];
    api::read_floats(s, 2, v, 6);
    const std::string text = text_argument(s, 8);
    ksl_utils_ftgl_text2d_add(api::read_int(s, 1), v[0], v[1], v[2], v[3], v[4], v[5], text.c_str());
    return 0;
}

int LuaLibKslUtils::ftgl_font_add_text3d(lua_State* s) {
    float v[7];
    api::read_floats(s, 2, v, 7);
    const std::string text = text_argument(s, 9);
    ksl_utils_ftgl_text3d_add(api::read_int(s, 1), v[0], v[1], v[2], v[3], v[4], v[5], v[6], text.c_str());
    return 0;
}

} // namespace ksl
