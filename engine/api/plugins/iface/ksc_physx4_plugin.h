// The second rigid-body physics plug-in ("PhysX4", type 11): as the first, without cloths, particle
// systems or debugger connections, and with a solver type in its scene record.
#pragma once

#include "api/plugins/iface/ksc_physx3_plugin.h"

#include <cstddef>
#include <cstdint>

namespace ksc {

// The first plug-in's scene description followed by a solver type, which scene creation does not
// read (the engine core's solver type goes to the record).
struct physx4_scene_config {
    physx3_scene_config base;
    std::int32_t solver_type = 0;
};
static_assert(sizeof(physx4_scene_config) == 56, "plug-in layout");
static_assert(offsetof(physx4_scene_config, solver_type) == 52, "plug-in layout");

// The scene record handed to the plug-in: the first plug-in's record followed by the solver type.
struct physx4_scene_conf {
    physx3_scene_conf base;
    std::int32_t solver_type = 0;
};
static_assert(sizeof(physx4_scene_conf) == 72, "plug-in layout");
static_assert(offsetof(physx4_scene_conf, base) == 0 && offsetof(physx4_scene_conf, solver_type) == 68,
              "plug-in layout");

class PhysX4Plugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx4_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace physx4_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace physx4_plugin

} // namespace ksc
