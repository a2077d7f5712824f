// The 2D physics plug-in ("Box2D", type 13): worlds, actors and joints live in the plug-in; the
// engine forwards each call and supplies the default world settings.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_vec.h"
#include "base/ksc_plugin_table.h"

#include <cstddef>

namespace ksc {

class Node;

// World settings, passed by address to the plug-in's world creation; only x and y of the gravity
// mean something to a 2D world.
struct box2d_world_conf {
    vec4 gravity{0.0f, -9.81f, 0.0f, 1.0f};
};
static_assert(sizeof(box2d_world_conf) == 16 && offsetof(box2d_world_conf, gravity) == 0, "plug-in layout");

class Box2DPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_box2d_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace box2d_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace box2d_plugin

} // namespace ksc
