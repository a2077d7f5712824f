// The kz_utils wrappers of the font calls written by hand: the bitmap-font drawers, whose text may be
// any Lua value, and the tripods' scales.
#include "api/utils/ksl_api_utils_lua.h"

#include "api/common/ksl_api_font_calls.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksl {

namespace {

const char* bitmap_text(lua_State* s, int index, char (&buffer)[32]) {
    switch (lua_type(s, index)) {
    case LUA_TSTRING:
        return lua_tostring(s, index);
    case LUA_TNUMBER:
        snprintf(buffer, sizeof buffer, "%f", double(api::read_float(s, index)));
        return buffer;
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return "0";
    default:
        return "[_NOT_ALLOWED_]";
    }
}

} // namespace

int LuaLibKslUtils::font_render(lua_State* s) {
    char buffer[32];
    const char* text = bitmap_text(s, 8, buffer);
    KSL_C_Utils_BitmapFontRender(0, api::read_int(s, 1), api::read_int(s, 2), api::read_int(s, 3),
                                 api::read_float(s, 4), api::read_float(s, 5), api::read_float(s, 6),
                                 api::read_float(s, 7), text, unsigned(strlen(text)));
    return 0;
}

int LuaLibKslUtils::font_render3d(lua_State* s) {
    char buffer[32];
    const char* text = bitmap_text(s, 9, buffer);
    ksl_utils_bitmap_font_render_3d(0, api::read_int(s, 1), api::read_float(s, 2), api::read_float(s, 3),
                                    api::read_float(s, 4), api::read_float(s, 5), api::read_float(s, 6),
                                    api::read_float(s, 7), api::read_float(s, 8), text,
                                    unsigned(strlen(text)));
    return 0;
}

// The text of the pointer forms is a string or nothing is drawn.
int LuaLibKslUtils::font_render_ptr(lua_State* s) {
    const char* text = api::read_string_only(s, 10);
    KSL_C_Utils_BitmapFontRender_Ptr(api::read_pointer(s, 3), api::read_pointer(s, 1),
                                     api::read_pointer(s, 2), api::read_int(s, 4), api::read_int(s, 5),
                                     api::read_float(s, 6), api::read_float(s, 7), api::read_float(s, 8),
                                     api::read_float(s, 9), text, text ? unsigned(strlen(text)) : 0);
    return 0;
}

int LuaLibKslUtils::font_render3d_ptr(lua_State* s) {
    const char* text = api::read_string_only(s, 10);
    ksl_utils_bitmap_font_render_3d_ptr(api::read_pointer(s, 1), api::read_pointer(s, 2),
                                        api::read_float(s, 3), api::read_float(s, 4), api::read_float(s, 5),
                                        api::read_float(s, 6), api::read_float(s, 7), api::read_float(s, 8),
                                        api::read_float(s, 9), text, text ? unsigned(strlen(text)) : 0);
    return 0;
}

// The scale is taken as a whole number, cut towards zero.
namespace {
float whole_scale(lua_State* s) {
    return std::trunc(api::read_float(s, 1));
}
} // namespace

int LuaLibKslUtils::tripod_visualizer_camera_set_scale(lua_State* s) {
    ksl_utils_tripod_visualizer_camera_scale(0, whole_scale(s));
    return 0;
}

int LuaLibKslUtils::tripod_visualizer_object_set_scale(lua_State* s) {
    ksl_utils_tripod_visualizer_object_scale(0, whole_scale(s));
    return 0;
}

} // namespace ksl
