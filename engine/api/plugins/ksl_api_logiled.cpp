#include "api/plugins/ksl_api_logiled.h"

#include "api/plugins/iface/ksc_logiled_plugin.h"

namespace {

// The family's C names carry the plug-in's full name; its slot is the "logiled" family's.
ksc::Plugin* ksl_logitech_led_sdk_get_plugin() {
    return ksl_logiled_get_plugin();
}

} // namespace

#define KSL_PLUGIN_FAMILY logitech_led_sdk
#define KSL_PLUGIN_INTERFACE ksc::LogitechLedSdkPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_logiled_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"
