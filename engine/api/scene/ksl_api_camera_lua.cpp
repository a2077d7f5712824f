// The kz_camera wrapper with an optional argument; the module's other wrappers are rows of
// ksl_api_camera_lua.inc.
#include "api/scene/ksl_api_camera.h"
#include "api/ksl_api_modules.h"

namespace ksl {

// The fifth argument is w only when it is a number: anything else aims at the point.
int LuaLibKslCamera::set_lookat(lua_State* s) {
    ksl_camera_set_lookat(api::read_int(s, 1), api::read_float(s, 2), api::read_float(s, 3),
                          api::read_float(s, 4), api::opt_float(s, 5, 1.0f));
    return 0;
}

} // namespace ksl
