// The kz_bullet3 wrapper whose third argument is optional.
#include "api/plugins/ksl_api_bullet3.h"

#define KSL_API_MODULE_NAME bullet3
#define KSL_API_MODULE_SUFFIX ksl_bullet3
#define KSL_API_MODULE_CLASS LuaLibKslBullet3
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_bullet3_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

// The object's value is -1 unless the third argument is an integer.
int LuaLibKslBullet3::actor_set_3d_object(lua_State* s) {
    const int value = lua_isinteger(s, 3) ? api::read_int(s, 3) : -1;
    ksl_bullet3_actor_set_3d_object(api::read_int(s, 1), api::read_int(s, 2), value);
    return 0;
}

} // namespace ksl
