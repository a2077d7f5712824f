// The 3D rigid-body physics plug-in ("Bullet3", type 13): scenes, actors and materials live in the
// plug-in; the engine forwards each call, fills the scene settings and finds engine objects by id.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_quat.h"
#include "base/ksc_vec.h"
#include "base/ksc_plugin_table.h"

#include <cstddef>

namespace ksc {

class Node;

// Scene settings, passed by address to the plug-in's scene creation. Broad phase 1 is the default,
// 2 sweep-and-prune over the box from world_min to world_max.
struct bullet3_scene_conf {
    vec4 gravity{0.0f, -9.81f, 0.0f, 1.0f};
    vec4 world_min{-100.0f, 0.0f, -100.0f, 1.0f};
    vec4 world_max{100.0f, 100.0f, 100.0f, 1.0f};
    int broadphase = 1;
};
static_assert(offsetof(bullet3_scene_conf, gravity) == 0 && offsetof(bullet3_scene_conf, world_min) == 16 &&
                  offsetof(bullet3_scene_conf, world_max) == 32 &&
                  offsetof(bullet3_scene_conf, broadphase) == 48 && sizeof(bullet3_scene_conf) == 52,
              "plug-in layout");

class Bullet3Plugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_bullet3_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace bullet3_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace bullet3_plugin

} // namespace ksc
