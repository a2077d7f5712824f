// The class of the Lua module kz_window: its wrappers, and the listing copy of its table.
#pragma once

#include "ksl_api_frame.h"
#include "ksl_api_window.h"

namespace ksl {

// Each wrapper hands api::wrap nothing but its function, as a template argument, and the Lua
// state, so the reading of arguments and the pushing of results follow from that function alone.
// Changing a signature in ksl_api_window.h can therefore change what scripts pass and receive
// without any edit here. The wrappers are static because Lua calls plain functions that take a
// lua_State. Passing the class to LuaLib gives it a base of its own, so static data there is not
// shared with other modules.
class LuaLibKslWindow : public LuaLib<LuaLibKslWindow> {
public:
    static int getsize(lua_State* s) { return api::wrap<&KSL_C_Window_GetSize>(s); }
    // Kept callable although its function only answers 0: a script that uses the name gets a
    // result instead of an error for calling nil.
    static int set_alpha(lua_State* s) { return api::wrap<&ksl_window_set_alpha>(s); }
    static int timer_get_milliseconds(lua_State* s) {
        return api::wrap<&ksl_window3d_timer_get_milliseconds>(s);
    }
    static int timer_get_seconds(lua_State* s) { return api::wrap<&ksl_window3d_timer_get_seconds>(s); }
    static int timer_reset(lua_State* s) { return api::wrap<&ksl_window3d_timer_reset>(s); }
    static int has_focus(lua_State* s) { return api::wrap<&ksl_window_has_focus>(s); }
    static int set_bgcolor(lua_State* s) { return api::wrap<&KSL_C_Window_SetBgColor>(s); }
    static int update_size(lua_State* s) { return api::wrap<&ksl_window_update_size>(s); }
    static int get_screen_size(lua_State* s) { return api::wrap<&ksl_window_get_screen_size>(s); }
    static int set_position(lua_State* s) { return api::wrap<&ksl_window_set_position>(s); }
    static int get_position(lua_State* s) { return api::wrap<&ksl_window_get_position>(s); }
    static int post_signal(lua_State* s) { return api::wrap<&ksl_window3d_post_signal>(s); }
    static int peek_signal(lua_State* s) { return api::wrap<&ksl_window3d_peek_signal>(s); }
    static int get_signal(lua_State* s) { return api::wrap<&ksl_window3d_get_signal>(s); }
    static int keyboard_update_buffer(lua_State* s) {
        return api::wrap<&ksl_window3d_keyboard_update_buffer>(s);
    }
    static int keyboard_clear_buffer(lua_State* s) {
        return api::wrap<&ksl_window3d_keyboard_clear_buffer>(s);
    }
    static int keyboard_is_key_down(lua_State* s) { return api::wrap<&ksl_window3d_keyboard_is_key_down>(s); }
    static int keyboard_is_key_down_raw(lua_State* s) {
        return api::wrap<&ksl_window3d_keyboard_is_key_down_raw>(s);
    }
};

} // namespace ksl
