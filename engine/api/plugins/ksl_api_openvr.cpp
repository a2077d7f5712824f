/*
 * Connects window, camera, object and render-target ids to the virtual-reality plug-in. A call
 * acquires the plug-in, resolves its ids through the api lookups, and only then hands the engine's
 * own pointers over. Both camera updates run through one helper that reads the eye matrices and
 * writes them to the cameras. The two frame hooks differ: they work on the plug-in they are given
 * and acquire nothing.
 */
#include "api/plugins/ksl_api_openvr.h"

#include "api/plugins/iface/ksc_openvr_plugin.h"

#include "api/common/ksl_api_plugin_notices.h"
#include "ksl_window3d.h"

#include "base/ksc_mat4.h"
#include "gpu/ksc_renderer.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_object.h"

#define KSL_PLUGIN_FAMILY openvr
#define KSL_PLUGIN_INTERFACE ksc::OpenVRPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_openvr_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

using namespace ksl;

namespace {

ksc::OpenVRPlugin* vr() {
    return api::plugin_as<ksc::OpenVRPlugin>(ksl_openvr_get_plugin());
}

// The static_cast keeps a null result null, so callers can test for an unknown id.
ksc::Object* object_of(int window_id, int id) {
    return static_cast<ksc::Object*>(api::find_object(window_id, id));
}

ksc::Camera* camera_of(int window_id, int id) {
    return static_cast<ksc::Camera*>(api::find_camera(window_id, id));
}

// Steps shared by both camera updates; `reference` null leaves the eye views absolute.
int update_cameras(int window_id, int left_id, int right_id, int reference_id, bool with_reference) {
    ksc::OpenVRPlugin* plugin = vr();
    if (!plugin || !api::core() || !api::window(window_id)) return 0;
    ksc::Camera* left = camera_of(window_id, left_id);
    ksc::Camera* right = camera_of(window_id, right_id);
    // Both cameras are checked before either is written, so a bad right id cannot leave the left
    // camera changed alone.
    if (!left || !right) return 0;
    ksc::mat4 left_projection, right_projection;
    // One depth range serves both eyes: with left planes 0.1 and 1000 and right planes 0.5 and 50,
    // both projections use 0.1 and 1000.
    plugin->get_eye_projections(&left_projection, &right_projection, left->get_znear(), left->get_zfar());
    left->set_projection_matrix(left_projection);
    right->set_projection_matrix(right_projection);
    ksc::mat4 reference;
    // A reference id that finds no object is not an error: the pointer stays null, the eye views
    // come out absolute, and the call still returns 1.
    ksc::Object* reference_object = with_reference ? object_of(window_id, reference_id) : nullptr;
    if (reference_object) reference = reference_object->get_absolute_transform();
    ksc::mat4 left_view, right_view;
    // The test is on the object, not on the matrix, because the local matrix exists either way and
    // would otherwise be passed without having been filled.
    plugin->get_eye_views(reference_object ? &reference : nullptr, &left_view, &right_view);
    left->set_view_matrix(left_view);
    right->set_view_matrix(right_view);
    return 1;
}

} // namespace

int ksl_openvr_load_plugin() {
    return ksl_openvr_get_plugin() ? 1 : 0;
}

int ksl_openvr_is_initialized() {
    ksc::OpenVRPlugin* plugin = vr();
    return plugin && plugin->is_initialized() ? 1 : 0;
}

int ksl_openvr_get_recommended_render_target_size(int, unsigned* width, unsigned* height) {
    ksc::OpenVRPlugin* plugin = vr();
    // When the plug-in is absent, width and height are left as they were, so callers should check
    // for 0 before using them.
    return plugin ? plugin->get_recommended_render_target_size(width, height) : 0;
}

int ksl_openvr_compose(int window_id, int left_target, int right_target) {
    ksc::OpenVRPlugin* plugin = vr();
    if (!plugin || !api::core()) return 0;
    Window3D* target = api::window(window_id);
    // An unknown window and a window without a renderer both end in the same 0 below.
    ksc::Renderer* renderer = target ? target->get_renderer() : nullptr;
    if (!renderer) return 0;
    return plugin->compose(renderer, renderer->gpu_render_target_get(left_target),
                           renderer->gpu_render_target_get(right_target));
}

int ksl_openvr_get_num_controllers(unsigned* count) {
    ksc::OpenVRPlugin* plugin = vr();
    if (!plugin) return 0;
    const unsigned controllers = plugin->get_num_controllers();
    if (count) *count = controllers;
    // Zero controllers also gives 1; look at the count to learn whether there are any.
    return 1;
}

int ksl_openvr_draw_controllers(int window_id, int model) {
    ksc::OpenVRPlugin* plugin = vr();
    if (!plugin || !api::core()) return 0;
    Window3D* target = api::window(window_id);
    ksc::Object* object = object_of(window_id, model);
    if (!target || !object) return 0;
    return plugin->draw_controllers(target->get_renderer(), object);
}

int ksl_openvr_update_controller_transform(int window_id, unsigned controller, int object_id,
                                           int reference_id) {
    ksc::OpenVRPlugin* plugin = vr();
    if (!plugin || !api::core()) return 0;
    // The object to move is required, while the reference looked up below is optional.
    ksc::Object* object = object_of(window_id, object_id);
    if (!object) return 0;
    ksc::mat4 reference;
    ksc::Object* reference_object = object_of(window_id, reference_id);
    if (reference_object) reference = reference_object->get_absolute_transform();
    return plugin->update_controller_transform(controller, object, reference_object ? &reference : nullptr);
}

int ksl_openvr_update_cameras(int window_id, int left_camera, int right_camera) {
    // The 0 is a filler: with the flag false it is never looked up as an object id.
    return update_cameras(window_id, left_camera, right_camera, 0, false);
}

int ksl_openvr_update_cameras_v2(int window_id, int left_camera, int right_camera, int reference) {
    return update_cameras(window_id, left_camera, right_camera, reference, true);
}

namespace ksl {

// The frame hooks' results mean nothing to the frame.
void api::notice_vr_frame_begin(ksc::Plugin* vr) {
    // Works on the pointer handed in rather than through vr(), so a frame does not acquire the
    // plug-in by itself.
    if (auto* plugin = api::plugin_as<ksc::OpenVRPlugin>(vr)) plugin->frame_begin(nullptr);
}

void api::notice_vr_frame_end(ksc::Plugin* vr) {
    if (auto* plugin = api::plugin_as<ksc::OpenVRPlugin>(vr)) plugin->frame_end(0);
}

} // namespace ksl
