// The tweak-bar plug-in ("AntTweakBar", type 13): panels of labelled values drawn over the main
// window; bars, variables and values live in the plug-in.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class AntTweakBarPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_anttweakbar_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace anttweakbar_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace anttweakbar_plugin

} // namespace ksc
