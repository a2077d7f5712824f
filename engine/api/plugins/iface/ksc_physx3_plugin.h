// The rigid-body physics plug-in ("PhysX3", type 11): scenes, materials, actors, cloths, particle
// systems and joints live in the plug-in; the engine forwards each call and couples the plug-in's
// objects to its own.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_quat.h"
#include "base/ksc_vec.h"
#include "base/ksc_plugin_table.h"
#include "api/plugins/iface/ksc_physx_plugin_rows.inc"

#include <cstddef>
#include <cstdint>

namespace ksc {

class Mesh;
class Node;
class ParticlePool;
class VertexPool;

// The scene description a caller fills; scene creation reads only part of it.
struct physx3_scene_config {
    float gravity_x = 0.0f;
    float gravity_y = -10.0f;
    float gravity_z = 0.0f;
    float scene_param = 2.0f;
    bool scene_flag_1 = false;
    bool scene_flag_2 = true;
    bool scene_flag_3 = false;
    bool scene_flag_4 = true;
    bool gpu_enabled = false;
    // The five flags end at byte 21, so the compiler leaves three bytes before this field to align
    // it at 24.
    std::int32_t broadphase_type = 1;
    float broadphase_min_x = -1000.0f;
    // The default box starts at y = 0 here but at -1000 in the record below, so the two sets of
    // defaults describe different volumes.
    float broadphase_min_y = 0.0f;
    float broadphase_min_z = -1000.0f;
    float broadphase_max_x = 1000.0f;
    float broadphase_max_y = 1000.0f;
    float broadphase_max_z = 1000.0f;
};
// The second plug-in's description embeds this one as its first member and expects its solver type
// at 52, so growth here breaks that layout too.
static_assert(sizeof(physx3_scene_config) == 52, "plug-in layout");
static_assert(offsetof(physx3_scene_config, scene_param) == 12 &&
                  offsetof(physx3_scene_config, scene_flag_1) == 16 &&
                  offsetof(physx3_scene_config, gpu_enabled) == 20 &&
                  offsetof(physx3_scene_config, broadphase_type) == 24 &&
                  offsetof(physx3_scene_config, broadphase_min_x) == 28 &&
                  offsetof(physx3_scene_config, broadphase_max_z) == 48,
              "plug-in layout");

// The scene record handed to the plug-in.
struct physx3_scene_conf {
    vec4 gravity{0.0f, -10.0f, 0.0f, 1.0f};
    float scene_param = 2.0f;
    // Flags are bytes rather than bool because the language does not fix the size of bool.
    std::uint8_t scene_flag_1 = 0;
    std::uint8_t scene_flag_2 = 1;
    std::uint8_t scene_flag_3 = 0;
    std::uint8_t scene_flag_4 = 1;
    std::uint8_t gpu_enabled = 0;
    std::int32_t broadphase_type = 1;
    // The description has no field for this flag. Three bytes of padding follow it and bring
    // broadphase_min to 36.
    std::uint8_t scene_flag_5 = 0;
    vec4 broadphase_min{-1000.0f, -1000.0f, -1000.0f, 1.0f};
    vec4 broadphase_max{1000.0f, 1000.0f, 1000.0f, 1.0f};
};
// The total includes two three-byte gaps, after gpu_enabled and after scene_flag_5. It also relies
// on vec4 needing no more than 4-byte alignment: with 16, broadphase_min would move from 36 to 48.
static_assert(sizeof(physx3_scene_conf) == 68, "plug-in layout");
static_assert(offsetof(physx3_scene_conf, gravity) == 0 && offsetof(physx3_scene_conf, scene_param) == 16 &&
                  offsetof(physx3_scene_conf, scene_flag_1) == 20 &&
                  offsetof(physx3_scene_conf, scene_flag_4) == 23 &&
                  offsetof(physx3_scene_conf, gpu_enabled) == 24 &&
                  offsetof(physx3_scene_conf, broadphase_type) == 28 &&
                  offsetof(physx3_scene_conf, scene_flag_5) == 32 &&
                  offsetof(physx3_scene_conf, broadphase_min) == 36 &&
                  offsetof(physx3_scene_conf, broadphase_max) == 52,
              "plug-in layout");

// Not a base of PhysX4Plugin, which derives from Plugin directly, so neither plug-in can be used
// through the other's interface.
class PhysX3Plugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx3_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace physx3_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace physx3_plugin

} // namespace ksc
