// The kz_physx3 wrappers written by hand: the scene creators fill a scene description, two mesh
// creators take the flag last, and a few results are reshaped. The module's other wrappers are rows
// of ksl_api_physx3_lua.inc.
#include "ksl_api_modules.h"
#include "ksl_api_physx3.h"

namespace ksl {

namespace {

// Creates a scene from the description and pushes its id (0 when none was made).
int push_scene(lua_State* s, ksc::physx3_scene_config& config) {
    int scene = 0;
    ksl_physx3_create_scene(&scene, &config);
    return api::push_int(s, scene);
}

// The fields the broad-phase forms share: value, f1, f3, f4.
ksc::physx3_scene_config broadphase(lua_State* s, int type) {
    ksc::physx3_scene_config config;
    config.scene_param = api::read_float(s, 1);
    config.scene_flag_1 = api::read_flag(s, 2);
    config.scene_flag_3 = api::read_flag(s, 3);
    config.scene_flag_4 = api::read_flag(s, 4);
    config.broadphase_type = type;
    config.gpu_enabled = false;
    return config;
}

// A mesh actor from (first, first + 1 .. first + 4, first + 5, first + 6) = mesh, four numbers,
// material, flag.
int mesh_actor(lua_State* s, const int* scene, int first) {
    int actor = 0;
    const int mesh = api::read_int(s, first);
    float f[4];
    api::read_floats(s, first + 1, f, 4);
    const int material = api::read_int(s, first + 5), flag = api::read_int(s, first + 6);
    if (scene)
        ksl_physx3_create_actor_mesh(*scene, &actor, mesh, flag, f[0], f[1], f[2], f[3], material);
    else
        ksl_physx3_create_actor_mesh_v2(&actor, mesh, flag, f[0], f[1], f[2], f[3], material);
    return api::push_int(s, actor);
}

} // namespace

int LuaLibKslPhysX3::create_scene(lua_State* s) {
    ksc::physx3_scene_config config;
    config.gpu_enabled = api::read_flag(s, 1);
    config.scene_param = api::read_float(s, 2);
    return push_scene(s, config);
}

int LuaLibKslPhysX3::create_scene_v2(lua_State* s) {
    ksc::physx3_scene_config config;
    config.gpu_enabled = api::read_flag(s, 1);
    config.scene_param = api::read_float(s, 2);
    config.scene_flag_1 = api::read_flag(s, 3);
    return push_scene(s, config);
}

int LuaLibKslPhysX3::create_scene_broadphase_sap(lua_State* s) {
    ksc::physx3_scene_config config = broadphase(s, 1);
    return push_scene(s, config);
}

int LuaLibKslPhysX3::create_scene_broadphase_mbp(lua_State* s) {
    ksc::physx3_scene_config config = broadphase(s, 2);
    float b[6];
    api::read_floats(s, 5, b, 6);
    config.broadphase_min_x = b[0], config.broadphase_min_y = b[1], config.broadphase_min_z = b[2];
    config.broadphase_max_x = b[3], config.broadphase_max_y = b[4], config.broadphase_max_z = b[5];
    return push_scene(s, config);
}

int LuaLibKslPhysX3::create_scene_broadphase_gpu(lua_State* s) {
    ksc::physx3_scene_config config = broadphase(s, 3);
    config.gpu_enabled = true;
    return push_scene(s, config);
}

int LuaLibKslPhysX3::create_actor_mesh_v2(lua_State* s) {
    const int scene = api::read_int(s, 1);
    return mesh_actor(s, &scene, 2);
}

int LuaLibKslPhysX3::create_actor_mesh_v3(lua_State* s) {
    return mesh_actor(s, nullptr, 1);
}

int LuaLibKslPhysX3::actor_set_3d_object(lua_State* s) {
    const int instance = lua_isinteger(s, 3) ? api::read_int(s, 3) : -1;
    ksl_physx3_actor_set_3d_object(api::read_int(s, 1), api::read_int(s, 2), instance);
    return 0;
}

int LuaLibKslPhysX3::gpu_is_supported(lua_State* s) {
    int count = 0;
    ksl_physx3_physx_info_get_cuda_gpu_num_multiprocessors(&count);
    return api::push_int(s, count > 0 ? 1 : 0);
}

int LuaLibKslPhysX3::particle_system_create_fluid(lua_State* s) {
    int ps = 0;
    float f[3];
    api::read_floats(s, 3, f, 3);
    ksl_physx3_particle_system_create_fluid(api::read_int(s, 1), &ps, api::read_uint(s, 2), f[0], f[1], f[2],
                                            api::read_int(s, 6), api::read_int(s, 7), 0.2f, 0.2f, 0.5f, 0.5f);
    return api::push_int(s, ps);
}

int LuaLibKslPhysX3::read_physx_info(lua_State* s) {
    lua_pushboolean(s, ksl_physx3_read_physx_info() != 0);
    return 1;
}

} // namespace ksl
