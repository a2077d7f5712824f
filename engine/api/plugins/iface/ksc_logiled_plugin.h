// The keyboard lighting plug-in ("LogitechLedSdk", type 13): whole-device and per-key lighting and
// effects.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class LogitechLedSdkPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_logiled_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace logiled_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace logiled_plugin

} // namespace ksc
