/*
 * Keeps lists of physics actors and draws one engine object, or one instanced mesh, at the pose of
 * each listed actor. A caller allocates an array, fills in actor ids and render states by index,
 * then renders with the array's id. Both PhysX families look up the same arrays in the engine
 * core, and the two templates do the drawing for whichever plug-in they are given. Nothing here
 * loads a plug-in: the render calls give 0 until one is cached.
 */
#include "api/plugins/ksl_api_physx_grb.h"

#include "api/plugins/ksl_api_physx3.h"
#include "api/plugins/ksl_api_physx4.h"
#include "ksl_engine_services.h"
#include "ksl_physx_grb.h"

#include "gpu/ksc_gpu_program_data.h"
#include "gpu/ksc_renderer.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_object.h"

namespace {

// Looked up anew on every call, so no array pointer is kept here past a free; null also when there
// is no engine core.
ksl::sPhysX_GRB_Actor_Array* find_array(int id) {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->grb_get_actors_array(id) : nullptr;
}

// The last valid index is num_actors - 1: with 4 actors, 3 gives an entry and 4 gives null. A
// negative index from a caller arrives as a huge unsigned value and fails the same test.
ksl::sPhysX_GRB_Actor* entry(int array, unsigned index) {
    ksl::sPhysX_GRB_Actor_Array* found = find_array(array);
    return found && index < found->num_actors ? &found->actors[index] : nullptr;
}

// One draw of the object per drawn entry, posed as the entry's actor.
template <class Plugin>
int render_all_actors(Plugin* plugin, ksl::sPhysX_GRB_Actor_Array* array, int object) {
    ksc::Renderer* renderer = ksl::api::renderer(0);
    auto* target = static_cast<ksc::Object*>(ksl::api::find_object(0, object));
    // Tested before any render step, so a failure draws nothing and leaves no prepare without its
    // finish.
    if (!renderer || !target) return 0;
    ksc::GpuProgramData* program = renderer->gpu_program_get_active_program();
    // The automatic uniforms recorded for an actor are the ones its draw sends.
    ksc::GpuProgramHold program_hold(program);
    // Prepare and finish run once around the whole loop, which has no early return, so they stay
    // paired even when no entry is drawn.
    target->render_geometry_prepare(renderer);
    const std::uint32_t count = array->num_actors;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ksl::sPhysX_GRB_Actor& a = array->actors[i];
        if (!a.render_state) continue;
        // The order matters: the single object takes this actor's pose first, so that the uniforms
        // bound next carry it into the draw.
        plugin->apply_actor_transform_v3(static_cast<int>(a.actor_id), target);
        target->bind_gpu_program_uniforms(renderer, program, false);
        target->render_geometry_draw(renderer);
    }
    target->render_geometry_finish(renderer);
    return 1;
}

// The drawn entries' poses go to the mesh's first instances, in entry order, so that the n instances
// the mesh draws are exactly the drawn actors even when entries that are not drawn come first.
// With `draw` the mesh is drawn once when any entry is; else only its instance count is set.
template <class Plugin>
int instance_all_actors(Plugin* plugin, ksl::sPhysX_GRB_Actor_Array* array, int mesh, bool draw) {
    auto* target = static_cast<ksc::Mesh*>(ksl::api::find_mesh(0, mesh));
    if (!target) return 0;
    unsigned visible = 0;
    const std::uint32_t count = array->num_actors;
    for (std::uint32_t j = 0; j < count; ++j) {
        const ksl::sPhysX_GRB_Actor& a = array->actors[j];
        if (!a.render_state) continue;
        // `visible` rather than j is the instance index. With entries drawn, hidden, drawn, the
        // actors of entries 0 and 2 go to instances 0 and 1, and the count ends at 2.
        plugin->actor_apply_instance_transform(static_cast<int>(a.actor_id), target, visible);
        ++visible;
    }
    // Here a count of 0 is written too, so a mesh drawn later by the caller does not repeat the
    // previous instances.
    if (!draw) {
        target->instancing_set_num_instances_to_render(visible);
        return 1;
    }
    // With nothing to draw the mesh keeps its old instance count and the call still succeeds.
    if (visible > 0) {
        target->instancing_set_num_instances_to_render(visible);
        if (ksc::Renderer* renderer = ksl::api::renderer(0)) target->render(renderer, nullptr);
    }
    return 1;
}

ksc::PhysX3Plugin* physx3() {
    return ksl::api::plugin_as<ksc::PhysX3Plugin>(ksl_physx3_peek_plugin());
}

ksc::PhysX4Plugin* physx4() {
    return ksl::api::plugin_as<ksc::PhysX4Plugin>(ksl_physx4_peek_plugin());
}

} // namespace

int ksl_physx3_grb_alloc_actors(unsigned count) {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->grb_alloc_actors(count) : 0;
}

ksl::sPhysX_GRB_Actor_Array* ksl_physx3_grb_get_actors_array(int array) {
    return find_array(array);
}

int ksl_physx3_grb_free_actors(int array) {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->grb_free_actors(array) : 0;
}

int ksl_physx3_grb_set_actor_id(int array, unsigned index, int actor) {
    ksl::sPhysX_GRB_Actor* e = entry(array, index);
    if (!e) return 0;
    // Stored unsigned and cast back to int when drawn, so the id reaches the plug-in as it was
    // given.
    e->actor_id = static_cast<std::uint32_t>(actor);
    return 1;
}

int ksl_physx3_grb_set_actor_render_state(int array, unsigned index, int state) {
    ksl::sPhysX_GRB_Actor* e = entry(array, index);
    if (!e) return 0;
    e->render_state = state;
    return 1;
}

int ksl_physx3_grb_render_all_actors(int array, int object) {
    ksl::sPhysX_GRB_Actor_Array* found = find_array(array);
    ksc::PhysX3Plugin* plugin = physx3();
    return found && plugin ? render_all_actors(plugin, found, object) : 0;
}

int ksl_physx3_grb_render_all_actors_instancing(int array, int mesh) {
    ksl::sPhysX_GRB_Actor_Array* found = find_array(array);
    ksc::PhysX3Plugin* plugin = physx3();
    return found && plugin ? instance_all_actors(plugin, found, mesh, true) : 0;
}

int ksl_physx4_grb_alloc_actors(unsigned count) {
    return ksl_physx3_grb_alloc_actors(count);
}

ksl::sPhysX_GRB_Actor_Array* ksl_physx4_grb_get_actors_array(int array) {
    return find_array(array);
}

int ksl_physx4_grb_free_actors(int array) {
    return ksl_physx3_grb_free_actors(array);
}

int ksl_physx4_grb_set_actor_id(int array, unsigned index, int actor, int object) {
    ksl::sPhysX_GRB_Actor* e = entry(array, index);
    if (!e) return 0;
    e->actor_id = static_cast<std::uint32_t>(actor);
    ksc::PhysX4Plugin* plugin = physx4();
    ksc::Node* target = ksl::api::find_object(0, object);
    // The link is an extra: the result is 1 once the entry is written, whether or not the link
    // could be made.
    if (plugin && target) plugin->actor_set_3d_object(actor, target, static_cast<int>(index));
    return 1;
}

int ksl_physx4_grb_set_actor_render_state(int array, unsigned index, int state) {
    return ksl_physx3_grb_set_actor_render_state(array, index, state);
}

int ksl_physx4_grb_render_all_actors(int array, int object) {
    ksc::PhysX4Plugin* plugin = physx4();
    // The array is searched for only with a plug-in at hand, so a non-null `found` also vouches
    // for `plugin`.
    ksl::sPhysX_GRB_Actor_Array* found = plugin ? find_array(array) : nullptr;
    return found ? render_all_actors(plugin, found, object) : 0;
}

int ksl_physx4_grb_render_all_actors_instancing(int array, int mesh) {
    ksc::PhysX4Plugin* plugin = physx4();
    ksl::sPhysX_GRB_Actor_Array* found = plugin ? find_array(array) : nullptr;
    return found ? instance_all_actors(plugin, found, mesh, true) : 0;
}

int ksl_physx4_grb_instancing_apply_transform(int array, int mesh) {
    ksc::PhysX4Plugin* plugin = physx4();
    ksl::sPhysX_GRB_Actor_Array* found = plugin ? find_array(array) : nullptr;
    return found ? instance_all_actors(plugin, found, mesh, false) : 0;
}
