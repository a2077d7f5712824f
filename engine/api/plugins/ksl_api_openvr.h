// The virtual-reality family: controllers, eye cameras and the composition of the eyes' render
// targets through the optional "OpenVR" plug-in, which every call acquires. Without it each call
// answers 0; an id that names no window, camera or object answers 0 and calls nothing.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY openvr
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_openvr_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

// 1 when ksl_openvr_get_plugin gives a plug-in, else 0.
KSL_API_C int ksl_openvr_load_plugin();

// The plug-in's is_initialized.
KSL_API_C int ksl_openvr_is_initialized();
// The window is not used.
KSL_API_C int ksl_openvr_get_recommended_render_target_size(int window, unsigned* width, unsigned* height);
// Both render-target ids of the window's renderer; one it does not know reaches the plug-in as null.
KSL_API_C int ksl_openvr_compose(int window, int left_target, int right_target);
// 1, the count stored when `count` is not null.
KSL_API_C int ksl_openvr_get_num_controllers(unsigned* count);
KSL_API_C int ksl_openvr_draw_controllers(int window, int model);
// The reference object's absolute transform reaches the plug-in when `reference` names an object,
// else null.
KSL_API_C int ksl_openvr_update_controller_transform(int window, unsigned controller, int object,
                                                     int reference);
// Sets both cameras' projection and view matrices from the plug-in's eye matrices (the projections
// for the left camera's near and far planes); 1 whatever the plug-in answered.
KSL_API_C int ksl_openvr_update_cameras(int window, int left_camera, int right_camera);
// The same, the eye views taken relative to the reference object's absolute transform.
KSL_API_C int ksl_openvr_update_cameras_v2(int window, int left_camera, int right_camera, int reference);
