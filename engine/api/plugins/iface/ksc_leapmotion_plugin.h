// The hand-tracking plug-in ("LeapMotion", type 13): devices, hands, palms and finger bones of the
// latest tracking frame.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class vec4;

class LeapMotionPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_leapmotion_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace leapmotion_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace leapmotion_plugin

} // namespace ksc
