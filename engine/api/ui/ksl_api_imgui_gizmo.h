// Gizmo calls of the scripting API: the transform gizmo over a camera's view and an object's
// transform, the matrix components of an object, and the quaternion gizmo.
#pragma once

#include "api/ksl_api_frame.h"

KSL_API_C void ksl_imgui_gizmo_begin_frame();
KSL_API_C void ksl_imgui_gizmo_set_draw_list();
KSL_API_C void ksl_imgui_gizmo_set_rect(float x, float y, float width, float height);
// Edits the object's local transform (its absolute one in mode "world", which then becomes the
// local one) through the gizmo seen by the camera. 1; 0 without window, camera or object.
KSL_API_C int ksl_imgui_gizmo_manipulate(int camera_id, int object_id, const char* operation,
                                         const char* mode);
// Answers the object's local transform as translation, rotation (degrees) and scale, three numbers
// each; zeros without the window or the object.
KSL_API_C int ksl_imgui_gizmo_decompose_matrix_to_components(int object_id, float* translation,
                                                             float* rotation, float* scale);
KSL_API_C int ksl_imgui_gizmo_recompose_matrix_from_components(int object_id, float* translation,
                                                               float* rotation, float* scale);
KSL_API_C void ksl_imgui_gizmo_enable(bool enabled);
KSL_API_C int ksl_imgui_gizmo_is_over();
KSL_API_C int ksl_imgui_gizmo_is_using();

// Draws a rotation gizmo of `size` pixels with that label, in the style `mode` gives, that turns the
// object's orientation as the user drags it. 1; 0 without the object.
KSL_API_C int ksl_imgui_imguizmoquat3d_v1(const char* label, float size, int mode, int object_id);
// Draws a rotation gizmo of `size` pixels showing the quaternion quat_in (x, y, z, w) and answers it
// as the user turned it (the v3 form answers its rotation matrix, 16 numbers, instead).
KSL_API_C int ksl_imgui_imguizmoquat3d_v2(const char* label, float size, int mode, float* quat_in,
                                          float* quat_out, float* matrix_out);
