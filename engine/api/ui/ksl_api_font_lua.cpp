// The kz_font wrappers whose text argument may be any Lua value, and the buffer creator (the module's
// other wrappers are rows of ksl_api_font_lua.inc).
#include "api/ui/ksl_api_font.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#define KSL_API_MODULE_NAME font
#define KSL_API_MODULE_SUFFIX ksl_font
#define KSL_API_MODULE_CLASS LuaLibKslFont
#define KSL_API_MODULE_ROWS "api/ui/ksl_api_font_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/ui/ksl_api_font_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// The text of a queueing call: a Lua string as it is, else a stand-in written into `buffer` (32
// bytes). `strict` is the stand-in set of text_3d and the w forms.
const char* text_arg(lua_State* s, int index, char (&buffer)[32], bool strict) {
    switch (lua_type(s, index)) {
    case LUA_TSTRING:
        return lua_tostring(s, index);
    case LUA_TNUMBER:
        snprintf(buffer, sizeof buffer, "%f", double(api::read_float(s, index)));
        return buffer;
    case LUA_TNIL:
        return strict ? "[nil]" : "nil";
    case LUA_TBOOLEAN:
        return strict ? "[_NOT_ALLOWED_]" : "0";
    default:
        return strict ? "[_NOT_ALLOWED_]" : "";
    }
}

// A pixel position: the number truncated toward zero, held to the int range (NaN gives 0).
int pixel(lua_State* s, int index) {
    const float v = api::read_float(s, index);
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(v);
}

int queue_2d(lua_State* s, bool strict) {
    char buffer[32];
    ksl_utils_stbtt_font_draw_text_2d(0, api::read_int(s, 1), pixel(s, 2), pixel(s, 3), api::read_float(s, 4),
                                      api::read_float(s, 5), api::read_float(s, 6), api::read_float(s, 7),
                                      text_arg(s, 8, buffer, strict));
    return 0;
}

int queue_2d_v2(lua_State* s, bool strict) {
    char buffer[32];
    ksl_utils_stbtt_font_draw_text_2d_v2(0, api::read_int(s, 1), api::read_float(s, 2), api::read_float(s, 3),
                                         api::read_float(s, 4), api::read_float(s, 5),
                                         text_arg(s, 6, buffer, strict));
    return 0;
}

} // namespace

// Only bytes of a script buffer, as many as it holds, reach the font reader.
int LuaLibKslFont::create_from_buffer(lua_State* s) {
    int id = 0;
    const void* data = api::read_buffer(s, 1);
    ksl_utils_stbtt_font_load_from_buffer(0, &id, static_cast<const unsigned char*>(data),
                                          data ? api::read_uint(s, 2) : 0u, api::read_float(s, 3),
                                          unsigned(api::read_int(s, 4)), unsigned(api::read_int(s, 5)), 0, 0);
    return api::push_int(s, id);
}

int LuaLibKslFont::text_2d(lua_State* s) {
    return queue_2d(s, false);
}

int LuaLibKslFont::text_2d_v2(lua_State* s) {
    return queue_2d_v2(s, false);
}

int LuaLibKslFont::wtext_2d(lua_State* s) {
    return queue_2d(s, true);
}

int LuaLibKslFont::wtext_2d_v2(lua_State* s) {
    return queue_2d_v2(s, true);
}

int LuaLibKslFont::text_3d(lua_State* s) {
    char buffer[32];
    ksl_utils_bm_font_draw_text_3d(0, api::read_int(s, 1), api::read_float(s, 2), api::read_float(s, 3),
                                   api::read_float(s, 4), api::read_float(s, 5), api::read_float(s, 6),
                                   api::read_float(s, 7), api::read_float(s, 8),
                                   text_arg(s, 9, buffer, true));
    return 0;
}

} // namespace ksl
