// The kz_camera wrapper with an optional argument; the module's other wrappers are rows of
// ksl_api_camera_lua.inc.
#include "api/scene/ksl_api_camera.h"

#define KSL_API_MODULE_NAME camera
#define KSL_API_MODULE_SUFFIX KSL_Camera
#define KSL_API_MODULE_CLASS LuaLibKslCamera
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_camera_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/scene/ksl_api_camera_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

// The fifth argument is w only when it is a number: anything else aims at the point (w 1).
int LuaLibKslCamera::set_lookat(lua_State* s) {
    ksl_camera_set_lookat(api::read_int(s, 1), api::read_float(s, 2), api::read_float(s, 3),
                          api::read_float(s, 4), api::opt_float(s, 5, 1.0f));
    return 0;
}

} // namespace ksl
