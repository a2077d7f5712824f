#include "api/plugins/ksl_api_logiled.h"

#include "api/plugins/iface/ksc_logiled_plugin.h"

// The family's C names carry the plug-in's full name; its slot is the "logiled" family's.
#define KSL_PLUGIN_SLOT ksl::api::plugin_slot::logiled
#define KSL_PLUGIN_ACQUIRE ksl_logiled_get_plugin
#define KSL_PLUGIN_FAMILY logitech_led_sdk
#define KSL_PLUGIN_INTERFACE ksc::LogitechLedSdkPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_logiled_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"
