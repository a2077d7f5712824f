/*
 * Turns the ids, float arrays and int flags of the C calls into the objects, vectors and bools the
 * physics plug-in takes. Of the functions written out here, only load_plugin and start acquire the
 * plug-in; the others peek, so they do nothing until it has been acquired. Most then resolve their
 * engine ids and forward the call. Results come in two kinds: some return the plug-in's own
 * answer, others return 1 merely because the call was made.
 */
#include "api/plugins/ksl_api_physx3.h"

#include "ksl_engine_services.h"

#include "base/ksc_mat4.h"
#include "gpu/ksc_renderer.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_object.h"
#include "objects/ksc_particle_system.h"
#include "objects/ksc_vertex_pool.h"

#include <cstring>

#define KSL_PLUGIN_FAMILY physx3
#define KSL_PLUGIN_INTERFACE ksc::PhysX3Plugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx3_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

namespace {

using Plugin = ksc::PhysX3Plugin;

Plugin* acquired() {
    return ksl::api::plugin_as<Plugin>(ksl_physx3_get_plugin());
}

// For calls that must not bring the plug-in in as a side effect; a null result makes them answer
// 0.
Plugin* peeked() {
    return ksl::api::plugin_as<Plugin>(ksl_physx3_peek_plugin());
}

} // namespace

#define KSL_PHYSX_FAMILY physx3
#include "api/plugins/ksl_api_physx_shared.inc"

namespace {

// Null covers two cases, an unknown system and a system without a pool; callers answer 0 for both.
ksc::ParticlePool* particle_pool_of(int engine_ps) {
    auto* system = static_cast<ksc::ParticleSystem*>(ksl::api::find_particle_system(0, engine_ps));
    return system ? system->get_particle_pool() : nullptr;
}

} // namespace

int ksl_physx3_load_plugin() {
    return ksl_physx3_get_plugin() ? 1 : 0;
}

int ksl_physx3_start() {
    Plugin* plugin = acquired();
    if (!plugin) return 0;
    ksc::Renderer* renderer = ksl::api::renderer(0);
    if (!renderer) return 0;
    ksc::RenderWindow* window = ksl::KernelServices::get()->core3d_get_render_window(0);
    // The context has to be set before start() so that it is in place when the plug-in starts. A
    // missing render window is tolerated and passes null, while a missing renderer has already
    // ended the call.
    plugin->set_render_context(window ? renderer->render_window_opengl_get_ctx(window) : nullptr);
    return plugin->start();
}

int ksl_physx3_stop() {
    // Peeks, since stopping a plug-in that was never acquired should not load it.
    Plugin* plugin = peeked();
    return plugin ? plugin->stop() : 0;
}

int ksl_physx3_create_scene(int* scene, ksc::physx3_scene_config* config) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::physx3_scene_conf conf = scene_record(config);
    return create_scene_from(plugin, scene, conf);
}

int ksl_physx3_cloth_create_from_mesh(int window, int scene, int mesh, int* cloth, int flag, float* position,
                                      float* angles, float* vector) {
    Plugin* plugin = peeked();
    // The three arrays are required because they are read below; cloth is optional and may be
    // null.
    if (!plugin || !position || !angles || !vector) return 0;
    ksc::Mesh* found = mesh_of(window, mesh);
    if (!found) return 0;
    ksc::vec4 at = point(position, 1.0f);
    ksc::quat orientation = from_euler(angles);
    // The last argument is 1 for the position and 0 for this vector, the homogeneous convention in
    // which translation moves points but not directions.
    ksc::vec4 direction = point(vector, 0.0f);
    // The id is passed on unexamined, so a return of 1 does not prove that a cloth was made; the
    // caller has to judge the id itself.
    const int id = plugin->cloth_create_from_mesh(flag != 0, scene, found, &at, &orientation, &direction);
    if (cloth) *cloth = id;
    return 1;
}

// The state and the success are separate: a return of 1 with 0 in out means the cloth is not on
// the GPU, while a return of 0 means out was not written.
int ksl_physx3_cloth_is_running_on_gpu(int cloth, int* out) {
    if (!out) return 0;
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    *out = plugin->cloth_is_running_on_gpu(cloth) != 0 ? 1 : 0;
    return 1;
}

int ksl_physx3_cloth_set_gpu_state(int cloth, int state) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    // Any non-zero state switches it on, so 2 and -1 act like 1. The 1 returned below does not
    // confirm that the state changed.
    plugin->cloth_set_gpu_state(cloth, state != 0);
    return 1;
}

int ksl_physx3_cloth_update_mesh_vertex_data(int window, int cloth, int mesh, int a, int b) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Mesh* found = mesh_of(window, mesh);
    // Unlike the setters, this returns the plug-in's own answer; an unknown mesh gives 0 without
    // reaching it.
    return found ? plugin->cloth_update_mesh_vertex_data(cloth, found, a != 0, b != 0) : 0;
}

int ksl_physx3_cloth_update_particles_from_mesh_particles(int window, int cloth, int mesh) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Mesh* found = mesh_of(window, mesh);
    return found ? plugin->cloth_update_particles_from_mesh_particles(cloth, found) : 0;
}

int ksl_physx3_cloth_add_collision_plane(int cloth, float* plane) {
    Plugin* plugin = peeked();
    if (!plugin || !plane) return 0;
    // Four floats are read, so the caller's array must hold at least four. The plug-in gets the
    // address of this local copy, not the caller's array.
    ksc::vec4 v(plane[0], plane[1], plane[2], plane[3]);
    plugin->cloth_add_collision_plane(cloth, &v);
    return 1;
}

int ksl_physx3_cloth_set_collision_sphere(int cloth, float* sphere) {
    Plugin* plugin = peeked();
    if (!plugin || !sphere) return 0;
    ksc::vec4 v(sphere[0], sphere[1], sphere[2], sphere[3]);
    plugin->cloth_set_collision_sphere(cloth, &v, 1);
    return 1;
}

int ksl_physx3_particle_system_create(int scene, int* ps, unsigned max_particles, int a, int b) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    // The new id is stored even if it signals a failure, and 1 is returned regardless, so callers
    // who pass null for ps cannot tell.
    const int id = plugin->particle_system_create(scene, max_particles, a != 0, b != 0);
    if (ps) *ps = id;
    return 1;
}

int ksl_physx3_particle_system_create_fluid(int scene, int* ps, unsigned max_particles, float f1, float f2,
                                            float f3, int a, int b, float g1, float g2, float g3, float g4) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    // The floats go through unchanged and in order; only a and b are reduced to bools.
    const int id = plugin->particle_system_create_fluid(scene, max_particles, f1, f2, f3, a != 0, b != 0, g1,
                                                        g2, g3, g4);
    if (ps) *ps = id;
    return 1;
}

int ksl_physx3_particle_system_position_to_vertex_pool(int ps, int pool) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    // The two ids belong to different sides: pool is an engine id resolved here in window 0, while
    // ps is the plug-in's id and is forwarded without a check.
    auto* found = static_cast<ksc::VertexPool*>(ksl::api::find_vertex_pool(0, pool));
    return found ? plugin->particle_system_position_to_vertex_pool(ps, found) : 0;
}

int ksl_physx3_particle_system_position_from_vertex_pool(int ps, int pool) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    auto* found = static_cast<ksc::VertexPool*>(ksl::api::find_vertex_pool(0, pool));
    return found ? plugin->particle_system_position_from_vertex_pool(ps, found) : 0;
}

int ksl_physx3_particle_system_from_KSC_ps(int ps, int engine_ps) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    // engine_ps names an engine particle system, but the plug-in works on its pool, so a system
    // without one gives 0.
    ksc::ParticlePool* pool = particle_pool_of(engine_ps);
    return pool ? plugin->particle_system_from_KSC_ps(ps, pool) : 0;
}

int ksl_physx3_particle_system_to_KSC_ps(int ps, int engine_ps) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::ParticlePool* pool = particle_pool_of(engine_ps);
    return pool ? plugin->particle_system_to_KSC_ps(ps, pool) : 0;
}

int ksl_physx3_particle_system_set_gpu_state(int ps, int state) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    plugin->particle_system_set_gpu_state(ps, state != 0);
    return 1;
}
