// The board and graphics-card lighting plug-in ("AsusAuraSdk", type 13): light controllers, their
// LEDs, modes and colours.
#pragma once

#include "base/ksc_plugin.h"
#include "gpu/ksc_image.h"
#include "iface/ksc_plugin_table.h"

namespace ksc {

class AsusAuraSdkPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "iface/ksc_asus_aura_plugin.inc"
#include "iface/ksc_plugin_virtuals.inc"
};

namespace asus_aura_plugin {
#include "iface/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace asus_aura_plugin

} // namespace ksc
