/*
 * Forwards engine calls to the PhysX 4 plug-in, next to those made by the two included files.
 * Loading and starting use the acquiring getter and so can bring the plug-in in; stopping,
 * creating a scene and counting active actors work with one already cached. The solver type rests
 * in the engine core between calls, so it must be set before the scenes meant to use it.
 */
#include "api/plugins/ksl_api_physx4.h"

#include "ksl_engine_services.h"

#define KSL_PLUGIN_FAMILY physx4
#define KSL_PLUGIN_INTERFACE ksc::PhysX4Plugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx4_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

namespace {

using Plugin = ksc::PhysX4Plugin;

Plugin* acquired() {
    return ksl::api::plugin_as<Plugin>(ksl_physx4_get_plugin());
}

Plugin* peeked() {
    return ksl::api::plugin_as<Plugin>(ksl_physx4_peek_plugin());
}

} // namespace

#define KSL_PHYSX_FAMILY physx4
#include "api/plugins/ksl_api_physx_shared.inc"

int ksl_physx4_load_plugin() {
    return ksl_physx4_get_plugin() ? 1 : 0;
}

int ksl_physx4_start() {
    Plugin* plugin = acquired();
    return plugin ? plugin->physics_start() : 0;
}

int ksl_physx4_stop() {
    Plugin* plugin = peeked();
    return plugin ? plugin->physics_stop() : 0;
}

int ksl_physx4_create_scene(int* scene, ksc::physx4_scene_config* config) {
    Plugin* plugin = peeked();
    ksl::CoreServices* core = ksl::api::core();
    // The core is required too, since the solver type is read from it; on this path `scene` keeps
    // the caller's value.
    if (!plugin || !core) return 0;
    ksc::physx4_scene_conf conf;
    conf.base = scene_record(config ? &config->base : nullptr);
    conf.solver_type = core->physx4_solver_type();
    return create_scene_from(plugin, scene, conf);
}

int ksl_physx4_create_scene_set_solver_type(int type) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || (type != 0 && type != 1)) return 0;
    core->set_physx4_solver_type(type);
    return 1;
}

int ksl_physx4_scene_get_num_active_actors(int scene, unsigned* count) {
    if (!count) return 0;
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    *count = plugin->scene_get_num_active_actors(scene);
    return 1;
}
