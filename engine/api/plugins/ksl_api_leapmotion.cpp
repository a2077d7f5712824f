/*
 * Passes finger-bone queries to the plug-in and copies the vectors it fills into plain float
 * arrays. The bone calls only peek, so an acquiring call has to come first.
 */
#include "api/plugins/ksl_api_leapmotion.h"

#include "api/plugins/iface/ksc_leapmotion_plugin.h"

#include "base/ksc_vec.h"

// Two prefixes are in use: the accessor is ksl_leap_peek_plugin, while the calls start with
// ksl_leapmotion.
#define KSL_PLUGIN_FAMILY leap
#define KSL_PLUGIN_CALLS leapmotion
#define KSL_PLUGIN_INTERFACE ksc::LeapMotionPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_leapmotion_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

namespace {

ksc::LeapMotionPlugin* leap() {
    return ksl::api::plugin_as<ksc::LeapMotionPlugin>(ksl_leap_peek_plugin());
}

void copy_xyz(const ksc::vec4& v, float* out) {
    if (!out) return;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

int ksl_leapmotion_get_finger_bone_position(int hand, int finger, int bone, float* first, float* second) {
    ksc::LeapMotionPlugin* plugin = leap();
    if (!plugin) return 0;
    ksc::vec4 a, b;
    const bool result = plugin->get_finger_bone_position(hand, finger, bone, &a, &b);
    // Copied before the result is looked at, so changed floats do not mean success; only the
    // returned 1 does.
    copy_xyz(a, first);
    copy_xyz(b, second);
    return result ? 1 : 0;
}

int ksl_leapmotion_get_finger_bone_direction(int hand, int finger, int bone, float* xyz) {
    ksc::LeapMotionPlugin* plugin = leap();
    if (!plugin) return 0;
    ksc::vec4 direction;
    const bool result = plugin->get_finger_bone_direction(hand, finger, bone, &direction);
    copy_xyz(direction, xyz);
    return result ? 1 : 0;
}
