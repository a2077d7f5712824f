/*
 * These C functions forward 3D physics calls to the Bullet3 plug-in. Each one fetches the plug-in
 * interface, turns window object ids into node pointers where needed, and makes one plug-in call.
 * Creators, counts and index queries share one helper that stores the plug-in's answer through the
 * caller's pointer. Scene ids come from the two scene creations, which also acquire the plug-in,
 * so they belong before the actor calls that merely peek. The last two functions adapt Lua-style
 * arguments to the C ones.
 */
#include "api/plugins/ksl_api_bullet3.h"

#include "ksl_engine_services.h"

#include "api/plugins/iface/ksc_bullet3_plugin.h"

#include <cmath>
#include <limits>

// The include that follows works from these macros, so they must be set before it. Family and
// table are the same as in the header, which keeps declarations and definitions in step.
#define KSL_PLUGIN_FAMILY bullet3
#define KSL_PLUGIN_INTERFACE ksc::Bullet3Plugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_bullet3_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

namespace {

ksc::Bullet3Plugin* acquired() {
    return ksl::api::plugin_as<ksc::Bullet3Plugin>(ksl_bullet3_get_plugin());
}

ksc::Bullet3Plugin* peeked() {
    return ksl::api::plugin_as<ksc::Bullet3Plugin>(ksl_bullet3_peek_plugin());
}

// Window 0 stands for the current window.
ksc::Node* scene_object(int id) {
    return ksl::KernelServices::get()->fetch_win3d_KSC_object(0, id);
}

// An id or count made by the plug-in goes through `out`; nothing is asked for a null one.
template <class Make> int made(ksc::Bullet3Plugin* plugin, int* out, Make&& make) {
    // Testing before the call means the plug-in never makes something whose id the caller could
    // not receive.
    if (!out || !plugin) return 0;
    *out = make(plugin);
    // 1 says that the plug-in was asked. Its answer is stored unchecked, so a caller who cares
    // must look at the value too.
    return 1;
}

int scene_init(int* scene, const ksc::bullet3_scene_conf& conf) {
    // made() tests for null as well, but its argument acquired() would run first. This earlier
    // test keeps a null output from acquiring the plug-in.
    if (!scene) return 0;
    return made(acquired(), scene, [&](ksc::Bullet3Plugin* p) {
        // The plug-in gets the address of a local copy, which is valid only during the call and
        // leaves the caller's configuration unchanged.
        ksc::bullet3_scene_conf copy = conf;
        return p->scene_init(&copy);
    });
}

} // namespace

int ksl_bullet3_load_plugin() {
    return ksl_bullet3_get_plugin() ? 1 : 0;
}

int ksl_bullet3_start() {
    ksc::Bullet3Plugin* plugin = acquired();
    // The && binds tighter than the ?:, so a missing plug-in and a failed start both give 0.
    return plugin && plugin->start() ? 1 : 0;
}

int ksl_bullet3_stop() {
    // Peeks, so that stopping does not acquire a plug-in just to stop it.
    ksc::Bullet3Plugin* plugin = peeked();
    return plugin && plugin->stop() ? 1 : 0;
}

int ksl_bullet3_scene_init(int* scene) {
    return scene_init(scene, ksc::bullet3_scene_conf{});
}

int ksl_bullet3_scene_init_sap(int* scene, float* world_min, float* world_max) {
    ksc::bullet3_scene_conf conf;
    conf.broadphase = 2;
    // Each bound is three floats, extended with w = 1. A null bound leaves the field as the
    // structure was constructed, so either one can be given alone.
    if (world_min) conf.world_min = ksc::vec4(world_min[0], world_min[1], world_min[2], 1.0f);
    if (world_max) conf.world_max = ksc::vec4(world_max[0], world_max[1], world_max[2], 1.0f);
    return scene_init(scene, conf);
}

int ksl_bullet3_actor_create_box(int* actor, float a, float b, float c, float* vector, float d,
                                 float* vector2, int e) {
    return made(peeked(), actor,
                [&](ksc::Bullet3Plugin* p) { return p->actor_create_box(a, b, c, vector, d, vector2, e); });
}

int ksl_bullet3_actor_create_sphere(int* actor, float a, float* vector, float d, float* vector2, int e) {
    return made(peeked(), actor,
                [&](ksc::Bullet3Plugin* p) { return p->actor_create_sphere(a, vector, d, vector2, e); });
}

int ksl_bullet3_actor_create_cylinder(int* actor, int k, float a, float b, float* vector, float d,
                                      float* vector2, int e) {
    return made(peeked(), actor, [&](ksc::Bullet3Plugin* p) {
        return p->actor_create_cylinder(k, a, b, vector, d, vector2, e);
    });
}

int ksl_bullet3_actor_create_static_plane(int* actor, float a, float b, float c, float d, float e, float f,
                                          int g) {
    return made(peeked(), actor,
                [&](ksc::Bullet3Plugin* p) { return p->actor_create_static_plane(a, b, c, d, e, f, g); });
}

int ksl_bullet3_actor_create_mesh(int* actor, int mesh, int flag, float* vector, float d, float* vector2,
                                  int e) {
    ksc::Bullet3Plugin* plugin = peeked();
    // Both tests come before the mesh lookup, so no search is made for a call that cannot succeed.
    if (!plugin || !actor) return 0;
    ksc::Node* node = ksl::api::find_mesh(0, mesh);
    // Unlike the calls that use scene_object(), a mesh that is not found stops here and the
    // plug-in never sees a null node.
    if (!node) return 0;
    return made(plugin, actor, [&](ksc::Bullet3Plugin* p) {
        return p->actor_create_mesh(flag != 0, node, vector, d, vector2, e);
    });
}

int ksl_bullet3_material_create(int* material, float a, float b) {
    return made(peeked(), material, [&](ksc::Bullet3Plugin* p) { return p->material_create(a, b); });
}

int ksl_bullet3_scene_get_num_collision_objects(int scene, int* count) {
    return made(peeked(), count,
                [&](ksc::Bullet3Plugin* p) { return p->scene_get_num_collision_objects(scene); });
}

int ksl_bullet3_scene_get_collision_object_user_index(int scene, int index, int* value) {
    return made(peeked(), value, [&](ksc::Bullet3Plugin* p) {
        return p->scene_get_collision_object_user_index(scene, index);
    });
}

int ksl_bullet3_scene_check_contacts(int scene, int* count) {
    return made(peeked(), count, [&](ksc::Bullet3Plugin* p) { return p->scene_check_contacts(scene); });
}

int ksl_bullet3_scene_sync_object_transform(int scene, int index, int object) {
    ksc::Bullet3Plugin* plugin = peeked();
    return plugin ? plugin->scene_sync_object_transform(scene, index, scene_object(object)) : 0;
}

int ksl_bullet3_actor_set_3d_object(int actor, int object, int value) {
    ksc::Bullet3Plugin* plugin = peeked();
    if (!plugin) return 0;
    // No answer is read from this call, so the 1 below means that the plug-in was present.
    plugin->actor_set_3d_object(actor, scene_object(object), value);
    return 1;
}

int ksl_bullet3_actor_apply_transform(int actor, int object) {
    ksc::Bullet3Plugin* plugin = peeked();
    return plugin ? plugin->actor_apply_transform(actor, scene_object(object)) : 0;
}

int ksl_bullet3_actor_kill(int actor) {
    ksc::Bullet3Plugin* plugin = peeked();
    return plugin && actor != 0 ? plugin->actor_kill(actor) : 0;
}

int ksl_bullet3_actor_get_position(int actor, float* xyz) {
    ksc::Bullet3Plugin* plugin = peeked();
    if (!plugin || !xyz) return 0;
    // Starts at the origin, so the three floats copied out have defined values even if the plug-in
    // writes nothing.
    ksc::vec4 position(0.0f, 0.0f, 0.0f, 1.0f);
    plugin->actor_get_position(actor, &position);
    xyz[0] = position.x, xyz[1] = position.y, xyz[2] = position.z;
    return 1;
}

int ksl_bullet3_actor_get_orientation(int actor, float* xyzw) {
    ksc::Bullet3Plugin* plugin = peeked();
    if (!plugin || !xyzw) return 0;
    ksc::quat orientation;
    plugin->actor_get_orientation(actor, &orientation);
    xyzw[0] = orientation.x, xyzw[1] = orientation.y, xyzw[2] = orientation.z, xyzw[3] = orientation.w;
    return 1;
}

int ksl_bullet3_actor_set_active_state(int actor, bool active) {
    ksc::Bullet3Plugin* plugin = peeked();
    if (!plugin) return 0;
    if (active)
        plugin->actor_activate(actor);
    else
        plugin->actor_deactivate(actor);
    return 1;
}

int ksl_bullet3_actor_update_mass(int actor, int mass) {
    ksc::Bullet3Plugin* plugin = peeked();
    // The conversion to float is exact up to 16777216; above that, whole masses may be rounded, as
    // 16777217 is to 16777216.
    return plugin ? plugin->actor_update_mass(actor, static_cast<float>(mass)) : 0;
}

namespace ksl::api {

int bullet3_actor_create_static_plane(int* actor, float a, float b, float c, float d, int g) {
    // The fourth number skips a place: 0, 1, 0, 5 with g = 2 goes on as 0, 1, 0, 0, 5, 0, 2.
    return ksl_bullet3_actor_create_static_plane(actor, a, b, c, 0.0f, d, 0.0f, g);
}

int bullet3_actor_update_mass(int actor, double mass) {
    // Truncated toward zero; what no int holds (NaN, out of range) reads as 0.
    const double whole = std::trunc(mass);
    // The range is tested before the cast because casting an unrepresentable double to int is
    // undefined. Truncating first lets 2147483647.9 pass as 2147483647, while 2147483648.0 becomes
    // 0. NaN fails both comparisons.
    const bool fits = whole >= static_cast<double>(std::numeric_limits<int>::min()) &&
                      whole <= static_cast<double>(std::numeric_limits<int>::max());
    return ksl_bullet3_actor_update_mass(actor, fits ? static_cast<int>(whole) : 0);
}

} // namespace ksl::api
