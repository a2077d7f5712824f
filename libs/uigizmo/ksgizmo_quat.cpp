// The quaternion rotation widget: a trackball in a square button. Mouse movement while the button is
// held turns the rotation about the screen axis across the movement; the rotation is renormalised
// after every turn, so it stays a rotation however long the drag.
#include "ksgizmo.h"
#include "ksgizmo_internal.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ksgizmo {
namespace quat {

namespace {

constexpr float kMinSize = 8.0f;
constexpr float kMaxSize = 2048.0f;

void normalize(float* q) {
    float l = 0.0f;
    for (int i = 0; i < 4; ++i)
        l += q[i] * q[i];
    l = std::sqrt(l);
    if (!(l > 1e-12f) || !std::isfinite(l)) {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i)
        q[i] /= l;
}

// a * b: b is applied first.
void multiply(const float* a, const float* b, float* out) {
    const Vec3 av{a[0], a[1], a[2]}, bv{b[0], b[1], b[2]};
    const Vec3 v = bv * a[3] + av * b[3] + cross(av, bv);
    const float w = a[3] * b[3] - dot(av, bv);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = w;
}

void draw(ImDrawList* d, ImVec2 centre, float radius, const float* m, int mode) {
    if (d->_VtxCurrentIdx > 60000) return;
    d->AddCircleFilled(centre, radius, IM_COL32(40, 40, 48, 200), 32);
    d->AddCircle(centre, radius, IM_COL32(150, 150, 160, 255), 32, 1.0f);
    const ImU32 colors[3] = {IM_COL32(230, 60, 60, 255), IM_COL32(60, 210, 70, 255),
                             IM_COL32(70, 100, 240, 255)};
    const float r = radius * 0.85f;
    if (mode == DIRECTION) {
        const ImVec2 tip(centre.x + m[0] * r, centre.y - m[1] * r);
        d->AddLine(centre, tip, IM_COL32(240, 200, 60, 255), 4.0f);
        d->AddCircleFilled(tip, 5.0f, IM_COL32(240, 200, 60, 255), 8);
        return;
    }
    // Farther axes first (orthographic view along -z).
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return m[a * 4 + 2] < m[b * 4 + 2]; });
    for (int i : order) {
        const ImVec2 tip(centre.x + m[i * 4] * r, centre.y - m[i * 4 + 1] * r);
        d->AddLine(centre, tip, colors[i], 3.0f);
        d->AddCircleFilled(tip, 4.0f, colors[i], 8);
    }
}

} // namespace

void ToMatrix(const float* q, float* m) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float v[16] = {1 - 2 * (y * y + z * z),
                         2 * (x * y + w * z),
                         2 * (x * z - w * y),
                         0,
                         2 * (x * y - w * z),
                         1 - 2 * (x * x + z * z),
                         2 * (y * z + w * x),
                         0,
                         2 * (x * z + w * y),
                         2 * (y * z - w * x),
                         1 - 2 * (x * x + y * y),
                         0,
                         0,
                         0,
                         0,
                         1};
    for (int i = 0; i < 16; ++i)
        m[i] = v[i];
}

bool Gizmo3D(const char* label, float* q, float size, int mode) {
    if (!q) return false;
    normalize(q);
    if (!label) return false;
    if (!std::isfinite(size)) size = kMinSize;
    size = std::min(std::max(size, kMinSize), kMaxSize);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(label, ImVec2(size, size));
    bool changed = false;
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    if (ImGui::IsItemActive() && (delta.x != 0.0f || delta.y != 0.0f) && std::isfinite(delta.x) &&
        std::isfinite(delta.y)) {
        // Screen y runs down, the view's y up: moving right turns about +y, moving down about +x.
        const Vec3 axis = normalized({delta.y, delta.x, 0.0f});
        const float angle = std::sqrt(delta.x * delta.x + delta.y * delta.y) / (size * 0.5f);
        const float s = std::sin(angle * 0.5f);
        const float turn[4] = {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
        float out[4];
        multiply(turn, q, out);
        for (int i = 0; i < 4; ++i)
            q[i] = out[i];
        normalize(q);
        changed = true;
    }
    float m[16];
    ToMatrix(q, m);
    draw(ImGui::GetWindowDrawList(), ImVec2(pos.x + size * 0.5f, pos.y + size * 0.5f), size * 0.5f, m, mode);
    return changed;
}

} // namespace quat
} // namespace ksgizmo
