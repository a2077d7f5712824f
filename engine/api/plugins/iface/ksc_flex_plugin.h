// The particle-physics plug-in ("FleX", type 11): solvers step particle sets against collision
// shapes on a compute device; the engine forwards each call, turns mesh ids into meshes and copies
// particle positions into its vertex buffers.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_quat.h"
#include "base/ksc_vec.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class Mesh;

// A shape's placement crosses to the plug-in by address: four packed floats each.
static_assert(sizeof(vec4) == 16, "plug-in layout");
static_assert(sizeof(quat) == 16, "plug-in layout");

class FleXPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_flex_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace flex_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace flex_plugin

} // namespace ksc
