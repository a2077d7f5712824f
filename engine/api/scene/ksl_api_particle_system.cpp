// Particle systems of the scripting API: thin calls over the core system of the window's node.
// Emitters and actions are reached through the system that owns them, so an id never outlives it.
#include "api/scene/ksl_api_particle_system.h"

#include "ksl_engine_services.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_window3d.h"

#include "base/ksc_limits.h"
#include "base/ksc_vec.h"
#include "objects/ksc_particle_system.h"

namespace {

ksc::ParticleSystem* find(int id) {
    // Calls whose window parameter is unnamed come through here, which is why they work in window
    // 0. The cast relies on find_particle_system returning only particle systems.
    return static_cast<ksc::ParticleSystem*>(ksl::api::find_particle_system(0, id));
}

// The emitter (or action) with that id among the window's particle systems.
template <class T, class Get> T* find_part(int window_id, Get get) {
    ksl::Window3D* window = ksl::api::window(window_id);
    // A missing window and a window without scene data end the same way, as nothing found.
    ksl::SceneData* data = window ? window->get_scene_data() : nullptr;
    if (!data) return nullptr;
    const unsigned n = data->get_num_nodes(ksl::SCENE_NODE_TYPE_PARTICLE_SYSTEM);
    // Systems are asked in index order and the first one that knows the id wins, so the cost grows
    // with the number of systems in the window. Empty nodes are skipped.
    for (unsigned i = 0; i < n; ++i) {
        ksl::SceneNode* node = data->get_node_by_index(ksl::SCENE_NODE_TYPE_PARTICLE_SYSTEM, i);
        auto* system = node ? static_cast<ksc::ParticleSystem*>(node->get_KSC_node()) : nullptr;
        if (T* part = system ? get(system) : nullptr) return part;
    }
    return nullptr;
}

ksc::ParticleEmitter* find_emitter(int window_id, int id) {
    // The search depends on get_emitter answering null for an id the system does not have; that
    // null is what moves find_part on to the next system.
    return find_part<ksc::ParticleEmitter>(window_id,
                                           [id](ksc::ParticleSystem* s) { return s->get_emitter(id); });
}

ksc::ParticleAction* find_action(int window_id, int id) {
    return find_part<ksc::ParticleAction>(window_id,
                                          [id](ksc::ParticleSystem* s) { return s->get_action(id); });
}

// The id pointer is optional: with null the part is still created and the answer is 1, but the
// caller does not learn its id.
template <class T> int created(T* part, int* id) {
    if (!part) return 0;
    if (id) *id = part->getid();
    return 1;
}

} // namespace

KSL_API_C int ksl_ps_create(int window_id, int* id, unsigned count, float lifetime) {
    // The count is checked before any node is made, so a refused count leaves no half-built system
    // in the scene.
    if (!ksc::count_allowed("ps create", "particles", count, ksc::MESH_MAX_VERTICES)) return 0;
    ksl::SceneNode* node = ksl::api::create_node(window_id, false, [](ksl::CoreServices* c) {
        return c->_scene_graph_create_default_node_particle_system(nullptr);
    });
    if (!node) return 0;
    auto* system = static_cast<ksc::ParticleSystem*>(node->get_KSC_node());
    system->initialize(count);
    system->set_particle_lifetime(lifetime);
    // The qualified name picks the API's own function rather than the template above. It is given
    // the scene node, not the core system, so the id answered is the one that find looks up later.
    return ksl::api::created(node, id);
}

KSL_API_C int ksl_ps_create_emitter_point(int, int id, int* emitter_id) {
    ksc::ParticleSystem* system = find(id);
    // A missing system becomes a null emitter, which created turns into 0, so no separate early
    // return is needed.
    ksc::ParticleEmitter* emitter = system ? system->create_emitter() : nullptr;
    if (emitter) emitter->set_emitter_type(static_cast<ksc::PARTICLE_EMITTER_TYPE>(0));
    return created(emitter, emitter_id);
}

namespace {
// The kind is cast straight to the core's action type, so the numbers passed by the callers below,
// 0 for gravity and 1 for size, must stay in step with that enum.
int create_action(int id, int kind, int* action_id) {
    ksc::ParticleSystem* system = find(id);
    ksc::ParticleAction* action = system ? system->create_action() : nullptr;
    if (action) action->set_action_type(static_cast<ksc::PARTICLE_ACTION_TYPE>(kind));
    return created(action, action_id);
}
} // namespace

KSL_API_C int ksl_ps_create_action_gravity(int, int id, int* action_id) {
    return create_action(id, 0, action_id);
}
KSL_API_C int ksl_ps_create_action_size(int, int id, int* action_id) {
    return create_action(id, 1, action_id);
}

KSL_API_C int ksl_ps_process_particles(int, int id, float dt) {
    ksc::ParticleSystem* system = find(id);
    // Use either this call or the three separate steps below in a frame, not both: with a dt of
    // 0.016 in each, the particles would age by 0.032.
    if (!system) return 0;
    // The system's own update runs emitters, actions and the life update, once each.
    system->update(dt);
    return 1;
}

KSL_API_C int ksl_ps_process_particle_emitters(int, int id, float dt) {
    ksc::ParticleSystem* system = find(id);
    if (!system) return 0;
    system->process_particle_emitters(dt);
    return 1;
}

KSL_API_C int ksl_ps_process_particle_actions(int, int id, float dt) {
    ksc::ParticleSystem* system = find(id);
    if (!system) return 0;
    system->process_particle_actions(dt);
    return 1;
}

KSL_API_C int ksl_ps_update_particles_lifetime(int, int id, float dt) {
    ksc::ParticleSystem* system = find(id);
    if (!system) return 0;
    system->update_particles_lifetime(dt);
    return 1;
}

KSL_API_C int ksl_ps_render_particles(int, int id) {
    ksc::ParticleSystem* system = find(id);
    ksc::Renderer* renderer = ksl::api::renderer(0);
    // System and renderer are both checked before the first step, so without a renderer the vertex
    // pool is not prepared either. Preparing comes before drawing because the draw uses the pool
    // it sets up.
    if (!system || !renderer) return 0;
    system->vertex_pool_prepare_render();
    system->vertex_pool_render(renderer);
    return 1;
}

KSL_API_C int ksl_ps_get_num_alive_particles(int, int id, unsigned* count) {
    ksc::ParticleSystem* system = find(id);
    if (!system || !count) return 0;
    *count = static_cast<unsigned>(system->get_num_alive_particles());
    return 1;
}

KSL_API_C int ksl_ps_emitter_set_particle_rate_and_speed(int window_id, int emitter_id, float rate,
                                                         float speed) {
    // Unlike the system calls above, the emitter and action calls do use their window id, and
    // search only the systems of that window.
    ksc::ParticleEmitter* emitter = find_emitter(window_id, emitter_id);
    if (!emitter) return 0;
    emitter->set_particle_rate(rate);
    emitter->set_particle_speed(speed);
    return 1;
}

KSL_API_C int ksl_ps_emitter_set_spawn_directions(int window_id, int emitter_id, float* minimum,
                                                  float* maximum) {
    ksc::ParticleEmitter* emitter = find_emitter(window_id, emitter_id);
    // Only null is tested here; each pointer must lead to at least three floats, in x, y, z order.
    if (!emitter || !minimum || !maximum) return 0;
    emitter->set_spawn_directions(ksc::vec3(minimum[0], minimum[1], minimum[2]),
                                  ksc::vec3(maximum[0], maximum[1], maximum[2]));
    return 1;
}

KSL_API_C int ksl_ps_emitter_set_spawn_positions(int window_id, int emitter_id, float* minimum,
                                                 float* maximum) {
    ksc::ParticleEmitter* emitter = find_emitter(window_id, emitter_id);
    if (!emitter || !minimum || !maximum) return 0;
    emitter->set_spawn_positions(ksc::vec3(minimum[0], minimum[1], minimum[2]),
                                 ksc::vec3(maximum[0], maximum[1], maximum[2]));
    return 1;
}

KSL_API_C int ksl_ps_action_set_gravity(int window_id, int action_id, float* gravity) {
    ksc::ParticleAction* action = find_action(window_id, action_id);
    if (!action || !gravity) return 0;
    // Reads three floats from the caller's array, so a shorter one is not allowed.
    action->set_gravity(gravity[0], gravity[1], gravity[2]);
    return 1;
}

KSL_API_C int ksl_ps_action_add_size(int window_id, int action_id, float size) {
    ksc::ParticleAction* action = find_action(window_id, action_id);
    if (!action) return 0;
    // Each call adds one more key instead of replacing the last, so the order of calls matters.
    // Adding 0 and then 1 gives particles that are born at size 1 and shrink to 0 at death.
    action->add_size(size);
    return 1;
}
