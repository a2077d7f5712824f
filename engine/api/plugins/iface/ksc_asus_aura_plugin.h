// The board and graphics-card lighting plug-in ("AsusAuraSdk", type 13): light controllers, their
// LEDs, modes and colours.
#pragma once

#include "base/ksc_plugin.h"
#include "gpu/ksc_image.h"
#include "base/ksc_plugin_table.h"

#include <cstddef>

namespace ksc {

class AsusAuraSdkPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_asus_aura_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

// Colours cross as three bytes: red, green, blue.
static_assert(sizeof(vec3u8) == 3 && alignof(vec3u8) == 1, "a colour is three bytes");
static_assert(offsetof(vec3u8, x) == 0 && offsetof(vec3u8, y) == 1 && offsetof(vec3u8, z) == 2,
              "red, green and blue in that order");

namespace asus_aura_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace asus_aura_plugin

} // namespace ksc
