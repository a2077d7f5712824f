// The registration table of kz_window, the Lua module over the window calls.
#include "ksl_api_window_lua.h"
#include "ksl_lua_modules.h"

namespace ksl {

using W = LuaLibKslWindow;

// Pairs the name a script uses with a static function of the class; a wrapper without a row here
// cannot be reached from Lua through this table. `_stop_dump_` is inherited from LuaLib, not
// declared among the class's own wrappers. The calls that set key states or convert key codes have
// neither wrapper nor row.
KSL_API_LUA_MODULE_BEGIN(window, KSL_Window, LuaLibKslWindow)
    {"getsize", W::getsize},
    {"set_alpha", W::set_alpha},
    {"timer_get_milliseconds", W::timer_get_milliseconds},
    {"timer_get_seconds", W::timer_get_seconds},
    {"timer_reset", W::timer_reset},
    {"_stop_dump_", W::_stop_dump_},
    {"has_focus", W::has_focus},
    {"set_bgcolor", W::set_bgcolor},
    {"update_size", W::update_size},
    {"get_screen_size", W::get_screen_size},
    {"set_position", W::set_position},
    {"get_position", W::get_position},
    {"post_signal", W::post_signal},
    {"peek_signal", W::peek_signal},
    {"get_signal", W::get_signal},
    {"keyboard_update_buffer", W::keyboard_update_buffer},
    {"keyboard_clear_buffer", W::keyboard_clear_buffer},
    {"keyboard_is_key_down", W::keyboard_is_key_down},
    {"keyboard_is_key_down_raw", W::keyboard_is_key_down_raw},
KSL_API_LUA_MODULE_END

} // namespace ksl
