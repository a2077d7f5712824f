/*
 * Gives callers plain functions over the PhysX 3 plug-in, using integer ids, floats and pointers
 * in place of engine types. A call fetches the plug-in, turns ids into engine objects and floats
 * into vectors or quaternions, then forwards the work. Scenes, actors, cloths, particle systems
 * and joints are known here only by the ids the plug-in hands out, while objects, meshes and pools
 * are looked up in the engine on each call. A return of 0 means a needed plug-in, pointer or
 * engine object was absent, or passes on the plug-in's own answer. Many calls return 1 once the
 * request was forwarded, whatever came of it.
 */
#include "ksl_api_physx3.h"

#include "ksl_kernel.h"

#include "base/ksc_mat4.h"
#include "gpu/ksc_renderer.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_object.h"
#include "objects/ksc_particle_system.h"
#include "objects/ksc_vertex_pool.h"

#include <cstring>

// These three macros are the input of the include that follows, so they must be defined before it.
// The interface type is repeated in the Plugin alias below, and the two have to agree.
#define KSL_PLUGIN_FAMILY physx3
#define KSL_PLUGIN_INTERFACE ksc::PhysX3Plugin
#define KSC_PLUGIN_TABLE "iface/ksc_physx3_plugin.inc"
#include "ksl_api_plugin_define.inc"

namespace {

using Plugin = ksc::PhysX3Plugin;

// Start and the information queries come through here, while the other calls use peeked(). Either
// can return null, so the result is tested before use.
Plugin* acquired() {
    return ksl::api::plugin_as<Plugin>(ksl_physx3_get_plugin());
}

Plugin* peeked() {
    return ksl::api::plugin_as<Plugin>(ksl_physx3_peek_plugin());
}

// The cast down to Object has no runtime check, so it relies on the lookup returning objects only.
// A null result stays null through the cast. The first lookup argument is fixed at 0, so callers
// cannot choose another window.
ksc::Object* object_of(int id) {
    return static_cast<ksc::Object*>(ksl::api::find_object(0, id));
}

// The cloth calls pass the caller's window here, while mesh actors use window 0.
ksc::Mesh* mesh_of(int window, int id) {
    return static_cast<ksc::Mesh*>(ksl::api::find_mesh(window, id));
}

// The caller picks w: 1 for a position, 0 for a direction, so that a matrix with a translation
// moves the first and leaves the second alone. The pointer must lead to three readable floats and
// is not tested here.
ksc::vec4 point(const float* xyz, float w) {
    return ksc::vec4(xyz[0], xyz[1], xyz[2], w);
}

ksc::quat from_euler(const float* angles) {
    ksc::quat q;
    q.from_euler(angles[0], angles[1], angles[2]);
    return q;
}

// An acquired query that stores the operation's answer through `out`.
template <class T, class Ask> int query(T* out, Ask&& ask) {
    // This test comes before acquired(), so a call without a place for the answer never touches
    // the plug-in.
    if (!out) return 0;
    Plugin* plugin = acquired();
    if (!plugin) return 0;
    *out = static_cast<T>(ask(plugin));
    // The 1 says that the plug-in was asked, not that the answer is yes. A device that is not
    // dedicated gives a return of 1 with 0 stored in *out.
    return 1;
}

// A text query: at most 127 characters and the terminator; `fallback` for a null text.
int copy_text(char* name, const char* text) {
    // A null text leaves the caller's buffer untouched. Otherwise strncpy fills the rest with
    // zeros, so all 128 bytes are written even for "CPU", and the buffer must be that large. The
    // explicit terminator is needed because strncpy adds none when the text has 127 characters or
    // more.
    if (!text) return 0;
    std::strncpy(name, text, ksl::api::NAME_MAX_CHARS);
    name[ksl::api::NAME_MAX_CHARS] = '\0';
    return 1;
}

// Actor creation: nothing without the plug-in or the id pointer; a positive id is added to the scene
// (when `scene` is given) and stored.
template <class Make>
int create_actor(const int* scene, int* actor, Plugin* plugin, int refused, Make&& make) {
    if (!plugin || !actor) return 0;
    const int id = make(plugin);
    // The refused value is 0 for planes, spheres, capsules and boxes, and 1 for meshes. In both
    // cases *actor keeps its old contents, so a caller that sets it to 0 beforehand can tell from
    // the id whether an actor was made.
    if (id <= 0) return refused;
    if (scene) plugin->scene_add_actor(*scene, id);
    *actor = id;
    return 1;
}

// Reads the actor's position (w 1) and orientation (identity before the plug-in fills them).
void actor_pose(Plugin* plugin, int actor, ksc::vec4& position, ksc::quat& orientation) {
    position = ksc::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    orientation = ksc::quat();
    plugin->get_actor_position(actor, &position);
    plugin->get_actor_orientation(actor, &orientation);
}

// Null covers two cases, no such particle system and a system without a pool, so callers need only
// one test.
ksc::ParticlePool* particle_pool_of(int engine_ps) {
    auto* system = static_cast<ksc::ParticleSystem*>(ksl::api::find_particle_system(0, engine_ps));
    return system ? system->get_particle_pool() : nullptr;
}

} // namespace

// The plug-in must receive the OpenGL context before its start() runs, hence the order here. A
// missing renderer ends the call with 0, but a missing render window does not: the context is then
// null and start() still runs, with its answer returned.
int ksl_physx3_start() {
    Plugin* plugin = acquired();
    if (!plugin) return 0;
    ksc::Renderer* renderer = ksl::api::renderer(0);
    if (!renderer) return 0;
    ksc::RenderWindow* window = ksl::Kernel::get()->core3d_get_render_window(0);
    plugin->set_render_context(window ? renderer->render_window_opengl_get_ctx(window) : nullptr);
    return plugin->start();
}

// Looks the plug-in up with peeked(), and returns 0 if there is none to stop.
int ksl_physx3_stop() {
    Plugin* plugin = peeked();
    return plugin ? plugin->stop() : 0;
}

// A null device name gives 0 and leaves the buffer as it was, unlike ksl_physx3_gpu_get_name,
// which writes "CPU" in that case.
int ksl_physx3_physx_info_get_cuda_gpu_name(char* name) {
    if (!name) return 0;
    Plugin* plugin = acquired();
    return plugin ? copy_text(name, plugin->physx_info_get_cuda_gpu_name()) : 0;
}

int ksl_physx3_physx_info_get_cuda_gpu_num_multiprocessors(int* out) {
    return query(out, [](Plugin* p) { return p->physx_info_get_cuda_gpu_num_multiprocessors(); });
}

int ksl_physx3_physx_info_get_cuda_gpu_clock_frequency_khz(int* out) {
    return query(out, [](Plugin* p) { return p->physx_info_get_cuda_gpu_clock_frequency_khz(); });
}

int ksl_physx3_physx_info_get_cuda_gpu_total_memory_size_kb(int* out) {
    return query(out, [](Plugin* p) { return p->physx_info_get_cuda_gpu_total_memory_size_kb(); });
}

int ksl_physx3_physx_info_get_cuda_gpu_is_dedicated(int* out) {
    return query(out, [](Plugin* p) { return p->physx_info_get_cuda_gpu_is_dedicated(); });
}

int ksl_physx3_physx_info_get_cuda_gpu_support_arch(const char* arch, int* out) {
    // Any nonzero answer is stored as 1, so callers can compare with 1. The lambda may hold arch
    // by reference because query() runs it before returning.
    return query(out, [&](Plugin* p) { return p->physx_info_get_cuda_gpu_support_arch(arch) != 0 ? 1 : 0; });
}

int ksl_physx3_gpu_get_name(char* name) {
    if (!name) return 0;
    Plugin* plugin = acquired();
    if (!plugin) return 0;
    const char* text = plugin->gpu_get_name();
    return copy_text(name, text ? text : "CPU");
}

// The gpu_ queries store unsigned values where the physx_info_ ones store int; query() takes the
// type from the out pointer and casts to it.
int ksl_physx3_gpu_get_num_multiprocessors(unsigned* out) {
    return query(out, [](Plugin* p) { return p->gpu_get_num_multiprocessors(); });
}

int ksl_physx3_gpu_get_clock_frequency_khz(unsigned* out) {
    return query(out, [](Plugin* p) { return p->gpu_get_clock_frequency_khz(); });
}

int ksl_physx3_gpu_get_total_memory_size_mb(unsigned* out) {
    // The shift divides the plug-in's number by 1024 and drops the remainder: 4194304 becomes
    // 4096, and 1000 becomes 0.
    return query(out, [](Plugin* p) { return p->gpu_get_total_memory_size_mb() >> 10; });
}

int ksl_physx3_get_physx_version(unsigned* out) {
    return query(out, [](Plugin* p) { return p->get_physx_version(); });
}

int ksl_physx3_create_scene(int* scene, ksc::physx3_scene_config* config) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::physx3_scene_conf conf;
    // The public config and the plug-in's conf are separate types, so each field is copied by
    // hand, and the loose broadphase coordinates are gathered into vectors. A field added to the
    // config has no effect until it is copied here. With a null config, conf goes to the plug-in
    // just as it was constructed.
    if (config) {
        conf.scene_param = config->scene_param;
        conf.scene_flag_1 = config->scene_flag_1;
        conf.scene_flag_3 = config->scene_flag_3;
        conf.scene_flag_4 = config->scene_flag_4;
        conf.gpu_enabled = config->gpu_enabled;
        conf.broadphase_type = config->broadphase_type;
        conf.broadphase_min =
            ksc::vec4(config->broadphase_min_x, config->broadphase_min_y, config->broadphase_min_z, 1.0f);
        conf.broadphase_max =
            ksc::vec4(config->broadphase_max_x, config->broadphase_max_y, config->broadphase_max_z, 1.0f);
    }
    const int id = plugin->create_scene(&conf);
    // The id is stored even when it is 0 or negative, in contrast to actor creation, which stores
    // positive ids only. The scene pointer may be null.
    if (scene) *scene = id;
    return id > 0 ? 1 : 0;
}

// The scene id is accepted but not forwarded, so the caller cannot limit the call to one scene.
// The same holds for ksl_physx3_scene_reset_all_contacts.
int ksl_physx3_scene_sync_3d_objects(int) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    plugin->scene_sync_3d_objects();
    return 1;
}

int ksl_physx3_scene_reset_all_contacts(int) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    plugin->scene_reset_all_contacts();
    return 1;
}

// Returns 1 whenever the plug-in is there. The stored id is the plug-in's raw answer, so check
// that value too.
int ksl_physx3_create_material(int* material, float a, float b, float c) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    const int id = plugin->create_material(a, b, c);
    if (material) *material = id;
    return 1;
}

int ksl_physx3_create_actor_plane(int scene, int* actor, float a, float b, float c, float d, int material) {
    return create_actor(&scene, actor, peeked(), 0,
                        [&](Plugin* p) { return p->create_actor_plane(a, b, c, d, material); });
}

// The v2 forms are not newer versions: they create the actor without adding it to a scene, because
// create_actor receives a null scene pointer.
int ksl_physx3_create_actor_plane_v2(int* actor, float a, float b, float c, float d, int material) {
    return create_actor(nullptr, actor, peeked(), 0,
                        [&](Plugin* p) { return p->create_actor_plane(a, b, c, d, material); });
}

int ksl_physx3_create_actor_sphere(int scene, int* actor, float a, float b, float c, float d, float e,
                                   int material) {
    return create_actor(&scene, actor, peeked(), 0,
                        [&](Plugin* p) { return p->create_actor_sphere(a, b, c, d, e, material); });
}

int ksl_physx3_create_actor_sphere_v2(int* actor, float a, float b, float c, float d, float e, int material) {
    return create_actor(nullptr, actor, peeked(), 0,
                        [&](Plugin* p) { return p->create_actor_sphere(a, b, c, d, e, material); });
}

int ksl_physx3_create_actor_capsule(int scene, int* actor, float a, float b, float c, float d, float e,
                                    float f, int material) {
    return create_actor(&scene, actor, peeked(), 0,
                        [&](Plugin* p) { return p->create_actor_capsule(a, b, c, d, e, f, material); });
}

int ksl_physx3_create_actor_capsule_v2(int* actor, float a, float b, float c, float d, float e, float f,
                                       int material) {
    return create_actor(nullptr, actor, peeked(), 0,
                        [&](Plugin* p) { return p->create_actor_capsule(a, b, c, d, e, f, material); });
}

// The material id stands between the floats, after the seventh and before the last three. C++
// converts between int and float silently, so a misplaced argument still compiles.
int ksl_physx3_create_actor_box(int scene, int* actor, float a, float b, float c, float d, float e, float f,
                                float g, int material, float h, float i, float j) {
    return create_actor(&scene, actor, peeked(), 0, [&](Plugin* p) {
        return p->create_actor_box(a, b, c, d, e, f, g, material, h, i, j);
    });
}

int ksl_physx3_create_actor_box_v2(int* actor, float a, float b, float c, float d, float e, float f, float g,
                                   int material, float h, float i, float j) {
    return create_actor(nullptr, actor, peeked(), 0, [&](Plugin* p) {
        return p->create_actor_box(a, b, c, d, e, f, g, material, h, i, j);
    });
}

namespace {

// The plug-in and the actor pointer are tested before the mesh lookup, and create_actor tests them
// again for its other callers. An unknown mesh returns 0, while a mesh the plug-in turns down
// returns 1 with *actor unchanged.
int create_mesh_actor(const int* scene, int* actor, int mesh, int flag, float a, float b, float c, float d,
                      int material) {
    Plugin* plugin = peeked();
    if (!plugin || !actor) return 0;
    ksc::Mesh* found = mesh_of(0, mesh);
    if (!found) return 0;
    return create_actor(scene, actor, plugin, 1, [&](Plugin* p) {
        return p->create_actor_mesh(flag != 0, found, a, b, c, d, material);
    });
}

} // namespace

int ksl_physx3_create_actor_mesh(int scene, int* actor, int mesh, int flag, float a, float b, float c,
                                 float d, int material) {
    return create_mesh_actor(&scene, actor, mesh, flag, a, b, c, d, material);
}

int ksl_physx3_create_actor_mesh_v2(int* actor, int mesh, int flag, float a, float b, float c, float d,
                                    int material) {
    return create_mesh_actor(nullptr, actor, mesh, flag, a, b, c, d, material);
}

// The 1 does not confirm that the actor exists, since the plug-in's answer is not examined. The
// other actor setters below work the same way.
int ksl_physx3_set_actor_position(int actor, float x, float y, float z) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::vec4 position(x, y, z, 1.0f);
    plugin->set_actor_position(actor, &position);
    return 1;
}

// The plug-in takes orientations as quaternions, so the angles are converted first. The
// orientation is replaced, not added to.
int ksl_physx3_set_actor_euler_angles(int actor, float x, float y, float z) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    const float angles[3] = {x, y, z};
    ksc::quat q = from_euler(angles);
    plugin->set_actor_orientation(actor, &q);
    return 1;
}

// The quaternion's w comes last, so no rotation is 0, 0, 0, 1.
int ksl_physx3_set_actor_orientation(int actor, float x, float y, float z, float w) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::quat q(x, y, z, w);
    plugin->set_actor_orientation(actor, &q);
    return 1;
}

int ksl_physx3_set_actor_transform(int actor, float x, float y, float z, float qx, float qy, float qz,
                                   float qw) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::vec4 position(x, y, z, 1.0f);
    ksc::quat q(qx, qy, qz, qw);
    plugin->set_actor_transform(actor, &position, &q);
    return 1;
}

// Each output pointer may be null, so a caller can ask for one coordinate. If the plug-in writes
// nothing, the result is 0, 0, 0, still with a return of 1.
int ksl_physx3_get_actor_position(int actor, float* x, float* y, float* z) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::vec4 position(0.0f, 0.0f, 0.0f, 1.0f);
    plugin->get_actor_position(actor, &position);
    if (x) *x = position.x;
    if (y) *y = position.y;
    if (z) *z = position.z;
    return 1;
}

int ksl_physx3_get_actor_orientation(int actor, float* x, float* y, float* z, float* w) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::quat q;
    plugin->get_actor_orientation(actor, &q);
    if (x) *x = q.x;
    if (y) *y = q.y;
    if (z) *z = q.z;
    if (w) *w = q.w;
    return 1;
}

// Copies the actor's pose to an engine object. The object gets the matrix and also the position
// and orientation it was built from, so it need not extract them again. The translation is set
// after the rotation, so that filling the matrix from the quaternion cannot overwrite it.
int ksl_physx3_apply_actor_transform(int actor, int object) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Object* target = object_of(object);
    if (!target) return 0;
    ksc::vec4 position;
    ksc::quat orientation;
    actor_pose(plugin, actor, position, orientation);
    ksc::mat4 m;
    m.from_quat(orientation);
    m.set_translate(position.x, position.y, position.z);
    target->set_transform_v2(m, position, orientation);
    return 1;
}

// The plug-in produces the 16 matrix elements itself here, and the object receives only the
// matrix, without a separate position and orientation.
int ksl_physx3_apply_actor_transform_v2(int actor, int object) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Object* target = object_of(object);
    if (!target) return 0;
    float matrix[16] = {};
    plugin->apply_actor_transform_v2(actor, matrix);
    target->set_transform(matrix);
    return 1;
}

int ksl_physx3_apply_actor_transform_v3(int actor, int object) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    return plugin->apply_actor_transform_v3(actor, object_of(object));
}

// The scale sizes the object and also stretches its position, axis by axis. With a scale of 10,
// 10, 10, an actor at 2, 3, 4 puts the object at 20, 30, 40, so a simulation in small units can
// drive a larger scene. The orientation is passed on unscaled.
int ksl_physx3_apply_actor_transform_with_scale(int actor, int object, float sx, float sy, float sz) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Object* target = object_of(object);
    if (!target) return 0;
    ksc::vec4 position;
    ksc::quat orientation;
    actor_pose(plugin, actor, position, orientation);
    target->set_scale(sx, sy, sz);
    target->set_position(position.x * sx, position.y * sy, position.z * sz);
    target->set_orientation(orientation);
    return 1;
}

int ksl_physx3_actor_set_3d_object(int actor, int object, int instance) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    // The id is tried as an object first and as a mesh second, so an id known to both lookups
    // means the object. The pointer has the base type Node so that it can hold either.
    ksc::Node* target = ksl::api::find_object(0, object);
    if (!target) target = ksl::api::find_mesh(0, object);
    plugin->actor_set_3d_object(actor, target, instance);
    return 1;
}

// Works the other way round from the apply functions: the object drives the actor. The parameters
// are also reversed, object before actor, and since both are int the compiler does not notice a
// swap.
int ksl_physx3_actor_set_kinematic_target_transform(int object, int actor) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Object* target = object_of(object);
    if (!target) return 0;
    // The absolute transform includes the object's parents, which a local position would miss.
    // Elements 12, 13 and 14 hold the translation in this matrix layout.
    const ksc::mat4 world = target->get_absolute_transform();
    ksc::quat orientation;
    world.to_quat(orientation);
    ksc::vec4 position(world.m[12], world.m[13], world.m[14], 1.0f);
    return plugin->actor_set_kinematic_target_transform(actor, &position, &orientation);
}

// The position, angles and vector pointers are all required and must each lead to three floats;
// only cloth may be null. The vector is passed with w 0, as a direction.
int ksl_physx3_cloth_create_from_mesh(int window, int scene, int mesh, int* cloth, int flag, float* position,
                                      float* angles, float* vector) {
    Plugin* plugin = peeked();
    if (!plugin || !position || !angles || !vector) return 0;
    ksc::Mesh* found = mesh_of(window, mesh);
    if (!found) return 0;
    ksc::vec4 at = point(position, 1.0f);
    ksc::quat orientation = from_euler(angles);
    ksc::vec4 direction = point(vector, 0.0f);
    const int id = plugin->cloth_create_from_mesh(flag != 0, scene, found, &at, &orientation, &direction);
    if (cloth) *cloth = id;
    return 1;
}

// The answer goes to *out as 0 or 1, while the return value only tells whether the question could
// be asked.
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
    plugin->cloth_set_gpu_state(cloth, state != 0);
    return 1;
}

// Returns the plug-in's own answer, or 0 if the mesh is not found in the given window.
int ksl_physx3_cloth_update_mesh_vertex_data(int window, int cloth, int mesh, int a, int b) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Mesh* found = mesh_of(window, mesh);
    return found ? plugin->cloth_update_mesh_vertex_data(cloth, found, a != 0, b != 0) : 0;
}

int ksl_physx3_cloth_update_particles_from_mesh_particles(int window, int cloth, int mesh) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::Mesh* found = mesh_of(window, mesh);
    return found ? plugin->cloth_update_particles_from_mesh_particles(cloth, found) : 0;
}

// Reads four floats, unlike the three-float arrays of the cloth and joint creation calls.
int ksl_physx3_cloth_add_collision_plane(int cloth, float* plane) {
    Plugin* plugin = peeked();
    if (!plugin || !plane) return 0;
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
    const int id = plugin->particle_system_create(scene, max_particles, a != 0, b != 0);
    if (ps) *ps = id;
    return 1;
}

// The two int switches stand between the third and fourth of the seven floats and reach the
// plug-in as bool. The id is stored as returned, so a 1 does not prove that it is usable.
int ksl_physx3_particle_system_create_fluid(int scene, int* ps, unsigned max_particles, float f1, float f2,
                                            float f3, int a, int b, float g1, float g2, float g3, float g4) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    const int id = plugin->particle_system_create_fluid(scene, max_particles, f1, f2, f3, a != 0, b != 0, g1,
                                                        g2, g3, g4);
    if (ps) *ps = id;
    return 1;
}

// The first id belongs to the plug-in and the second to the engine. The next function takes them
// in the same order although the data goes the other way.
int ksl_physx3_particle_system_position_to_vertex_pool(int ps, int pool) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    auto* found = static_cast<ksc::VertexPool*>(ksl::api::find_vertex_pool(0, pool));
    return found ? plugin->particle_system_position_to_vertex_pool(ps, found) : 0;
}

int ksl_physx3_particle_system_position_from_vertex_pool(int ps, int pool) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    auto* found = static_cast<ksc::VertexPool*>(ksl::api::find_vertex_pool(0, pool));
    return found ? plugin->particle_system_position_from_vertex_pool(ps, found) : 0;
}

// Here ps is the plug-in's particle system and engine_ps the engine's own. The plug-in works on
// the engine system's particle pool, so a system without one gives 0.
int ksl_physx3_particle_system_from_KSC_ps(int ps, int engine_ps) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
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

// The first parameter is ignored. Each actor has its own joint frame, made of a position and Euler
// angles, and all four arrays must hold three floats. The type stands between the two frames, both
// here and in the plug-in call. The joint pointer may be null, but the id is then lost to the
// caller.
int ksl_physx3_joint_create(int, int* joint, int actor0, int actor1, float* position0, float* angles0,
                            int type, float* position1, float* angles1) {
    Plugin* plugin = peeked();
    if (!plugin || !position0 || !angles0 || !position1 || !angles1) return 0;
    ksc::vec4 p0 = point(position0, 1.0f), p1 = point(position1, 1.0f);
    ksc::quat q0 = from_euler(angles0), q1 = from_euler(angles1);
    const int id = plugin->joint_create(actor0, actor1, &p0, &q0, type, &p1, &q1);
    if (joint) *joint = id;
    return 1;
}
