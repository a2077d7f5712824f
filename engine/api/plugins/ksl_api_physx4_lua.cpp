// The kz_physx4 wrappers written by hand: those of kz_physx3 (ksl_api_physx_lua_shared.inc) on the
// "PhysX4" calls, and the fourth broad-phase form. The module's other wrappers are rows of
// ksl_api_physx4_lua.inc.
#include "api/plugins/ksl_api_physx4.h"
#include "api/plugins/ksl_api_physx_grb.h"

#define KSL_API_MODULE_NAME physx4
#define KSL_API_MODULE_SUFFIX KSL_PhysX4
#define KSL_API_MODULE_CLASS LuaLibKslPhysX4
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_physx4_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// Creates a scene from the description (its solver type is not read) and pushes its id, 0 when none
// was made.
int push_scene(lua_State* s, ksc::physx3_scene_config& config) {
    ksc::physx4_scene_config full;
    full.base = config;
    int scene = 0;
    ksl_physx4_create_scene(&scene, &full);
    return api::push_int(s, scene);
}

} // namespace

} // namespace ksl

#define KSL_PHYSX_LUA LuaLibKslPhysX4
#define KSL_PHYSX_C(name) ksl_physx4_##name
#include "api/plugins/ksl_api_physx_lua_shared.inc"

namespace ksl {

int LuaLibKslPhysX4::create_scene_broadphase_abp(lua_State* s) {
    ksc::physx3_scene_config config = broadphase(s, 4);
    return push_scene(s, config);
}

} // namespace ksl
