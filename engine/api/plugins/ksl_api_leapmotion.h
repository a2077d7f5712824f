// The hand-tracking family: devices, hands, palms and finger bones through the optional
// "LeapMotion" plug-in. is_connected and get_num_devices load it; every other call answers its
// absent value until something has.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY leap
#define KSL_PLUGIN_CALLS leapmotion
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_leapmotion_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

// The plug-in's two (or one) vectors' x, y and z, copied into `first` and `second` (three floats
// each, either may be null) whatever the plug-in answered; its answer, or 0 while it is absent.
KSL_API_C int ksl_leapmotion_get_finger_bone_position(int hand, int finger, int bone, float* first,
                                                      float* second);
KSL_API_C int ksl_leapmotion_get_finger_bone_direction(int hand, int finger, int bone, float* xyz);
