// The transform gizmo over our gizmo layer. The layer keeps the draw list it was given; one kept from
// an earlier frame may belong to a window that is gone, so each frame starts again from the
// foreground list.
#include "ui/ksc_imgui_gizmo.h"

#include "ui/ksc_imgui_data.h"

#include <ksgizmo.h>

#include <imgui.h>

#include <cstring>

namespace ksc {
namespace imgui {

namespace {

int g_list_frame = -1; // the UI frame the layer's draw list was chosen in

void keep_list_current() {
    if (g_list_frame == ImGui::GetFrameCount()) return;
    ksgizmo::SetDrawlist(ImGui::GetForegroundDrawList());
    g_list_frame = ImGui::GetFrameCount();
}

} // namespace

void gizmo_begin_frame() {
    if (!_imgui_in_frame()) return;
    ksgizmo::BeginFrame();
    g_list_frame = ImGui::GetFrameCount();
}

void gizmo_set_draw_list() {
    if (!_imgui_in_frame()) return;
    ksgizmo::SetDrawlist(ImGui::GetWindowDrawList());
    g_list_frame = ImGui::GetFrameCount();
}

void gizmo_set_rect(float x, float y, float width, float height) {
    if (_imgui_live())
        ksgizmo::SetRect(_imgui_extent(x), _imgui_extent(y), _imgui_extent(width), _imgui_extent(height));
}

void gizmo_manipulate(const float* view, const float* projection, const char* operation, const char* mode,
                      float* matrix, const float* snap) {
    if (!_imgui_in_frame() || !view || !projection || !matrix) return;
    keep_list_current();
    ksgizmo::Operation op = ksgizmo::ROTATE;
    if (operation && std::strcmp(operation, "translate") == 0) op = ksgizmo::TRANSLATE;
    if (operation && std::strcmp(operation, "scale") == 0) op = ksgizmo::SCALE;
    const ksgizmo::Mode m = mode && std::strcmp(mode, "world") == 0 ? ksgizmo::WORLD : ksgizmo::LOCAL;
    ksgizmo::Manipulate(view, projection, op, m, matrix, nullptr, snap);
}

void gizmo_decompose_matrix_to_components(const float* matrix, float* translation, float* rotation,
                                          float* scale) {
    ksgizmo::DecomposeMatrixToComponents(matrix, translation, rotation, scale);
}

void gizmo_recompose_matrix_from_components(float* matrix, const float* translation, const float* rotation,
                                            const float* scale) {
    ksgizmo::RecomposeMatrixFromComponents(translation, rotation, scale, matrix);
}

int gizmo_is_over() {
    return ksgizmo::IsOver() ? 1 : 0;
}

int gizmo_is_using() {
    return ksgizmo::IsUsing() ? 1 : 0;
}

void gizmo_enable(bool enabled) {
    ksgizmo::Enable(enabled);
}

} // namespace imgui
} // namespace ksc
