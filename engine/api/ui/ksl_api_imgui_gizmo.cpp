/*
 * Connects script ids to the UI layer's gizmos. The calls that take an object id look the object
 * up afresh, hand the UI layer local arrays rather than the object's own storage, and write a
 * changed matrix or quaternion back through the object's setters. Decomposing only reads the
 * object, and the v2 quaternion gizmo works on the caller's arrays alone. The frame, draw list,
 * rectangle and enable calls go straight to the UI layer, so no gizmo state is kept here between
 * calls.
 */
#include "api/ui/ksl_api_imgui_gizmo.h"

#include "objects/ksc_camera.h"
#include "objects/ksc_object.h"
#include "ui/ksc_imgui_gizmo.h"
#include "ui/ksc_imgui_plots.h"

#include <cstring>

namespace {

// A null from the lookup stays null through the cast, and callers test for it before using the
// object.
ksc::Object* object_of(int id) {
    return static_cast<ksc::Object*>(ksl::api::find_object(0, id));
}

} // namespace

void ksl_imgui_gizmo_begin_frame() {
    ksc::imgui::gizmo_begin_frame();
}

void ksl_imgui_gizmo_set_draw_list() {
    ksc::imgui::gizmo_set_draw_list();
}

void ksl_imgui_gizmo_set_rect(float x, float y, float width, float height) {
    ksc::imgui::gizmo_set_rect(x, y, width, height);
}

int ksl_imgui_gizmo_manipulate(int camera_id, int object_id, const char* operation, const char* mode) {
    auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(0, camera_id));
    ksc::Object* object = object_of(object_id);
    if (!camera || !object) return 0;
    // The match is exact and case-sensitive: a null mode or any other text, "World" included,
    // edits the local transform.
    const bool world = mode && std::strcmp(mode, "world") == 0;
    float matrix[16];
    std::memcpy(matrix,
                world ? object->get_absolute_transform_float_ptr() : object->get_transform_float_ptr(),
                sizeof(matrix));
    ksc::imgui::gizmo_manipulate(camera->get_view_matrix_float_ptr(),
                                 camera->get_projection_matrix_float_ptr(), operation, mode, matrix, nullptr);
    // Stored on every call, dragged or not, so the 1 below means that both ids were found, not
    // that the object moved.
    object->set_transform(matrix);
    return 1;
}

int ksl_imgui_gizmo_decompose_matrix_to_components(int object_id, float* translation, float* rotation,
                                                   float* scale) {
    ksc::Object* object = object_of(object_id);
    if (!object) return 0;
    // Local arrays let the caller pass null for parts it does not want. A missing object has
    // already returned, leaving the caller's arrays untouched.
    float t[3] = {}, r[3] = {}, s[3] = {};
    ksc::imgui::gizmo_decompose_matrix_to_components(object->get_transform_float_ptr(), t, r, s);
    if (translation) std::memcpy(translation, t, sizeof(t));
    if (rotation) std::memcpy(rotation, r, sizeof(r));
    if (scale) std::memcpy(scale, s, sizeof(s));
    return 1;
}

int ksl_imgui_gizmo_recompose_matrix_from_components(int object_id, float* translation, float* rotation,
                                                     float* scale) {
    ksc::Object* object = object_of(object_id);
    if (!object) return 0;
    float matrix[16] = {};
    ksc::imgui::gizmo_recompose_matrix_from_components(matrix, translation, rotation, scale);
    object->set_transform(matrix);
    return 1;
}

void ksl_imgui_gizmo_enable(bool enabled) {
    ksc::imgui::gizmo_enable(enabled);
}

int ksl_imgui_gizmo_is_over() {
    return ksc::imgui::gizmo_is_over();
}

int ksl_imgui_gizmo_is_using() {
    return ksc::imgui::gizmo_is_using();
}

int ksl_imgui_imguizmoquat3d_v1(const char* label, float size, int mode, int object_id) {
    ksc::Object* object = object_of(object_id);
    if (!object) return 0;
    const ksc::quat& q = object->get_orientation();
    const float in[4] = {q.x, q.y, q.z, q.w};
    float out[4] = {};
    ksc::imgui::imguizmoquat_gizmo3d_v1(label, in, size, mode, out, nullptr);
    // Components go back in the x, y, z, w order in which they were read.
    ksc::quat turned;
    turned.set(out[0], out[1], out[2], out[3]);
    object->set_orientation(turned);
    return 1;
}

int ksl_imgui_imguizmoquat3d_v2(const char* label, float size, int mode, float* quat_in, float* quat_out,
                                float* matrix_out) {
    float q[4] = {}, m[16] = {};
    // The UI layer gets null for each result the caller did not ask for, so a null quat_out with a
    // matrix_out yields the matrix alone.
    ksc::imgui::imguizmoquat_gizmo3d_v1(label, quat_in, size, mode, quat_out ? q : nullptr,
                                        matrix_out ? m : nullptr);
    if (quat_out) std::memcpy(quat_out, q, sizeof(q));
    if (matrix_out) std::memcpy(matrix_out, m, sizeof(m));
    return 1;
}
