// The transform gizmo of the UI: a 4x4 matrix (16 floats, column by column) edited in place by
// dragging translate, rotate or scale handles drawn over the view, and the matrix's components.
#pragma once

namespace ksc {
namespace imgui {

void gizmo_begin_frame();
void gizmo_set_draw_list(); // the current window's draw list
void gizmo_set_rect(float x, float y, float width, float height);
// operation "translate", "scale" or else rotate; mode "world" or else local. snap may be null.
void gizmo_manipulate(const float* view, const float* projection, const char* operation, const char* mode,
                      float* matrix, const float* snap);
// Translation, rotation in degrees (about x, then y, then z) and scale; null outputs are skipped.
void gizmo_decompose_matrix_to_components(const float* matrix, float* translation, float* rotation,
                                          float* scale);
void gizmo_recompose_matrix_from_components(float* matrix, const float* translation, const float* rotation,
                                            const float* scale);
int gizmo_is_over();
int gizmo_is_using();
void gizmo_enable(bool enabled);

} // namespace imgui
} // namespace ksc
