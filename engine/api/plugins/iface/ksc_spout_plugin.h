// The texture-sharing plug-in ("Spout", type 13): senders that publish a texture or a render
// target's colour texture to other applications.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

#include <cstdint>

namespace ksc {

class Texture;

class SpoutPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_spout_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace spout_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace spout_plugin

} // namespace ksc
