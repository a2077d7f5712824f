// The kz_physx3 wrappers written by hand: the scene creators fill a scene description, two mesh
// creators take the flag last, and a few results are reshaped (those kz_physx4 has too are in
// ksl_api_physx_lua_shared.inc). The module's other wrappers are rows of ksl_api_physx3_lua.inc.
#include "api/plugins/ksl_api_physx3.h"
#include "api/plugins/ksl_api_physx_grb.h"

#define KSL_API_MODULE_NAME physx3
#define KSL_API_MODULE_SUFFIX KSL_PhysX3
#define KSL_API_MODULE_CLASS LuaLibKslPhysX3
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_physx3_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// Creates a scene from the description and pushes its id (0 when none was made).
int push_scene(lua_State* s, ksc::physx3_scene_config& config) {
    int scene = 0;
    ksl_physx3_create_scene(&scene, &config);
    return api::push_int(s, scene);
}

} // namespace

int LuaLibKslPhysX3::particle_system_create_fluid(lua_State* s) {
    int ps = 0;
    float f[3];
    api::read_floats(s, 3, f, 3);
    ksl_physx3_particle_system_create_fluid(api::read_int(s, 1), &ps, api::read_uint(s, 2), f[0], f[1], f[2],
                                            api::read_int(s, 6), api::read_int(s, 7), 0.2f, 0.2f, 0.5f, 0.5f);
    return api::push_int(s, ps);
}

} // namespace ksl

#define KSL_PHYSX_LUA LuaLibKslPhysX3
#define KSL_PHYSX_C(name) ksl_physx3_##name
#include "api/plugins/ksl_api_physx_lua_shared.inc"
