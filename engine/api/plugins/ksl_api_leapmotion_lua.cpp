// The kz_leap wrapper that hands the device count to scripts as a float number.
#include "api/plugins/ksl_api_leapmotion.h"

#define KSL_API_MODULE_NAME leap
#define KSL_API_MODULE_SUFFIX KSL_LeapMotion
#define KSL_API_MODULE_CLASS LuaLibKslLeapMotion
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_leapmotion_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/plugins/ksl_api_leapmotion_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

int LuaLibKslLeapMotion::get_num_devices(lua_State* s) {
    lua_pushnumber(s, static_cast<lua_Number>(static_cast<float>(ksl_leapmotion_get_num_devices())));
    return 1;
}

} // namespace ksl
