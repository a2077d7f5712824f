// The keyboard lighting family: whole-device and per-key lighting and effects through the optional
// "LogitechLedSdk" plug-in, which every call acquires. Each call answers false when the plug-in is
// absent, else the plug-in's own answer. No file name is registered for it by the player.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY logitech_led_sdk
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_logiled_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"
