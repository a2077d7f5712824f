// The transform gizmo: handles projected from the matrix's origin and axes, picked by their distance
// to the mouse on screen, and dragged by casting the mouse into the scene. A drag always starts from
// the matrix as it was when the handle was taken, so the result does not drift frame by frame.
#include "ksgizmo.h"
#include "ksgizmo_internal.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace ksgizmo {

namespace {

// Runs a whole gizmo in one Manipulate call per frame: it combines the view and projection,
// projects the origin and axes into screen handles, then either picks the handle under the mouse
// or recomputes the dragged matrix, and draws last. A single shared State carries the drag from
// one frame to the next, so one handle at most is held at a time. BeginFrame comes first in a
// frame, because it resets the draw list and drops a drag whose button is up; SetDrawlist and
// SetRect affect the Manipulate calls after them.
constexpr float kPickPixels = 8.0f;
constexpr float kSizeOfRect = 0.15f; // handle length, part of the rectangle's height
constexpr int kRingSegments = 48;
// Draw lists index their vertices with 16 bits: the gizmo draws only while there is room.
constexpr int kVertexRoom = 60000;

// The start_ fields have a meaning only while active is not negative. Translate and rotate measure
// from start_hit, a world point; scale measures from start_mouse, in pixels.
struct State {
    ImDrawList* draw_list = nullptr;
    float rect[4] = {0, 0, 0, 0};
    bool rect_set = false;
    bool enabled = true;
    bool over = false;
    int active = -1; // the handle being dragged (the axis), -1 for none
    Operation active_operation = TRANSLATE;
    float start_matrix[16] = {};
    Vec3 start_hit;
    ImVec2 start_mouse;
};
State g;

// Built afresh by each Manipulate call. The rectangle is x, y, width, height, and both sizes are
// checked to be at least 1 before mouse_ray divides by them.
struct View {
    float vp[16];
    float inverse_vp[16];
    float rect[4];
};

// Maps -1..1 to the rectangle and flips y, which grows downwards on screen. In an 800 by 600
// rectangle at 0, 0 the point (0, 0.5) lands at (400, 150). False for points behind the eye.
bool to_screen(const View& v, Vec3 p, ImVec2* out) {
    Vec3 ndc;
    if (!transform_point(v.vp, p, &ndc)) return false;
    *out =
        ImVec2(v.rect[0] + (ndc.x + 1.0f) * 0.5f * v.rect[2], v.rect[1] + (1.0f - ndc.y) * 0.5f * v.rect[3]);
    return true;
}

// The mouse as a ray from the near plane; false when the view cannot be inverted.
bool mouse_ray(const View& v, Vec3* from, Vec3* dir) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    // The reverse of to_screen: at x = 600 in a rectangle 800 wide starting at 0 this gives 0.5.
    const float x = (m.x - v.rect[0]) / v.rect[2] * 2.0f - 1.0f;
    const float y = 1.0f - (m.y - v.rect[1]) / v.rect[3] * 2.0f;
    Vec3 a, b;
    if (!transform_point(v.inverse_vp, {x, y, -1.0f}, &a) || !transform_point(v.inverse_vp, {x, y, 1.0f}, &b))
        return false;
    *from = a;
    *dir = normalized(b - a);
    return length(*dir) > 0.0f;
}

bool ray_plane(Vec3 from, Vec3 dir, Vec3 point, Vec3 normal, Vec3* hit) {
    const float d = dot(dir, normal);
    // A ray almost parallel to the plane would hit it absurdly far away. A zero normal also ends
    // here, which the translate code relies on when the ray runs along the axis.
    if (std::fabs(d) < 1e-4f) return false;
    const float t = dot(point - from, normal) / d;
    *hit = from + dir * t;
    return std::isfinite(hit->x) && std::isfinite(hit->y) && std::isfinite(hit->z);
}

float segment_distance(ImVec2 p, ImVec2 a, ImVec2 b) {
    const ImVec2 ab(b.x - a.x, b.y - a.y), ap(p.x - a.x, p.y - a.y);
    const float l2 = ab.x * ab.x + ab.y * ab.y;
    // The position of the nearest point along the segment, clamped to its ends. For a = (0, 0), b
    // = (10, 0), p = (14, 3) it is 1.4, cut to 1, and the distance is 5. A segment of no length is
    // measured as the point a.
    float t = l2 > 0.0f ? (ap.x * ab.x + ap.y * ab.y) / l2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = a.x + ab.x * t - p.x, dy = a.y + ab.y * t - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The gizmo's axes in world space: the matrix's own (local) or the world's.
void axes_of(const float* m, Mode mode, Vec3* axes) {
    const Vec3 world[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        axes[i] = mode == LOCAL ? normalized(column(m, i)) : world[i];
        // A column scaled down to nothing has no direction; the world axis stands in so that the
        // handle can still be drawn and dragged.
        if (length(axes[i]) == 0.0f) axes[i] = world[i];
    }
}

// Screen positions for one frame. The origin must be set before build_handles, which falls back on
// it for an end that cannot be projected. Each ring repeats its first point at the end to close
// the loop.
struct Handles {
    ImVec2 origin;
    ImVec2 ends[3];
    ImVec2 ring[3][kRingSegments + 1];
    bool ring_ok[3];
};

void build_handles(const View& v, Vec3 origin, const Vec3* axes, float length_world, Handles* h) {
    for (int i = 0; i < 3; ++i) {
        if (!to_screen(v, origin + axes[i] * length_world, &h->ends[i])) h->ends[i] = h->origin;
        // The two other axes, in cyclic order, span the ring's plane: for axis 1 they are axes 2
        // and 0.
        const Vec3 u = axes[(i + 1) % 3], w = axes[(i + 2) % 3];
        h->ring_ok[i] = true;
        for (int k = 0; k <= kRingSegments; ++k) {
            const float t = 6.2831853f * static_cast<float>(k) / kRingSegments;
            const Vec3 p = origin + (u * std::cos(t) + w * std::sin(t)) * length_world;
            // One unprojectable point drops the whole ring from both picking and drawing.
            if (!to_screen(v, p, &h->ring[i][k])) h->ring_ok[i] = false;
        }
    }
}

int pick(const Handles& h, Operation op) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    int best = -1;
    // Starting from the pick radius means a handle must be nearer than 8 pixels to count; on a tie
    // the lower axis stays.
    float best_d = kPickPixels;
    for (int i = 0; i < 3; ++i) {
        float d = 1e30f;
        if (op == ROTATE) {
            if (!h.ring_ok[i]) continue;
            for (int k = 0; k < kRingSegments; ++k)
                d = std::min(d, segment_distance(m, h.ring[i][k], h.ring[i][k + 1]));
        } else {
            // The part next to the origin belongs to no axis in particular.
            const ImVec2 a(h.origin.x + (h.ends[i].x - h.origin.x) * 0.2f,
                           h.origin.y + (h.ends[i].y - h.origin.y) * 0.2f);
            d = segment_distance(m, a, h.ends[i]);
        }
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

float snapped(float value, const float* snap, int index) {
    // A null, zero, negative or non-finite step turns snapping off.
    if (!snap || !std::isfinite(snap[index]) || !(snap[index] > 0.0f)) return value;
    // With a step of 0.5, 2.7 becomes round(5.4) * 0.5 = 2.5.
    return std::round(value / snap[index]) * snap[index];
}

// The matrix of a drag of handle `axis` from the start matrix, for the mouse where it is now.
bool dragged(const View& v, Operation op, Mode mode, const float* snap, float* out) {
    // Elements the operation does not touch keep their values from the start of the drag.
    std::memcpy(out, g.start_matrix, sizeof(g.start_matrix));
    Vec3 axes[3];
    axes_of(g.start_matrix, mode, axes);
    const Vec3 a = axes[g.active];
    const Vec3 origin = column(g.start_matrix, 3);
    Vec3 from, dir, hit;
    if (op == SCALE) {
        ImVec2 so, se;
        if (!to_screen(v, origin, &so) || !to_screen(v, origin + a, &se)) return false;
        const ImVec2 sa(se.x - so.x, se.y - so.y);
        const float l2 = sa.x * sa.x + sa.y * sa.y;
        // An axis pointing at the viewer shrinks to a dot and gives no direction to drag along.
        if (!(l2 > 1e-6f)) return false;
        const ImVec2 m = ImGui::GetIO().MousePos;
        // Pixels along the axis, in handle lengths.
        const float along = ((m.x - g.start_mouse.x) * sa.x + (m.y - g.start_mouse.y) * sa.y) / std::sqrt(l2);
        // One handle length of mouse travel adds 1 to the factor: in a rectangle 600 high the
        // handle is 90 pixels, so dragging 45 pixels outwards gives 1.5.
        float f = 1.0f + along / (kSizeOfRect * v.rect[3]);
        f = snapped(f, snap, 0);
        // Clamped after snapping, which can round a small factor to 0; a zero factor would flatten
        // the axis and lose its direction.
        if (f < 0.001f) f = 0.001f;
        // Local mode stretches the axis's own column. World mode scales one row across the three
        // columns, that is, one world coordinate of each; the translation stays put in both.
        if (mode == LOCAL)
            set_column(out, g.active, column(g.start_matrix, g.active) * f);
        else
            for (int c = 0; c < 3; ++c)
                out[c * 4 + g.active] *= f;
        return true;
    }
    if (!mouse_ray(v, &from, &dir)) return false;
    if (op == TRANSLATE) {
        // The ray direction without its part along the axis: the plane then contains the axis and
        // faces the mouse as squarely as it can.
        const Vec3 n = normalized(dir - a * dot(dir, a));
        if (!ray_plane(from, dir, origin, n, &hit)) return false;
        // Snapping applies to the distance moved, not to the final position: from 0.3 with a step
        // of 1, a drag of 1.2 ends at 1.3.
        const float d = snapped(dot(hit - g.start_hit, a), snap, g.active);
        const Vec3 t = origin + a * d;
        out[12] = t.x;
        out[13] = t.y;
        out[14] = t.z;
        return true;
    }
    if (!ray_plane(from, dir, origin, a, &hit)) return false;
    const Vec3 s = normalized(g.start_hit - origin), c = normalized(hit - origin);
    // At the exact centre of the ring there is no direction to measure an angle from.
    if (length(s) == 0.0f || length(c) == 0.0f) return false;
    // The signed angle about the axis, from sine and cosine. About z, going from x to y gives
    // atan2(1, 0), a quarter turn.
    float angle = std::atan2(dot(cross(s, c), a), dot(s, c));
    // The step is in degrees, the angle in radians; with a step of 15, 50 degrees becomes 45.
    angle = snapped(angle * 57.29577951f, snap, 0) / 57.29577951f;
    float r[16], linear[16], turned[16];
    mat_rotation(a, angle, r);
    std::memcpy(linear, g.start_matrix, sizeof(linear));
    // Without its translation the matrix turns about its own origin instead of the world's. The
    // rotation multiplies from the left because the axis is given in world space in both modes.
    linear[12] = linear[13] = linear[14] = 0.0f;
    mat_mul(r, linear, turned);
    for (int col = 0; col < 3; ++col)
        set_column(out, col, column(turned, col));
    return true;
}

// Where the drag starts on the handle's plane (translate, rotate).
bool start_hit(const View& v, Operation op, Mode mode) {
    if (op == SCALE) return true;
    Vec3 axes[3];
    axes_of(g.start_matrix, mode, axes);
    const Vec3 a = axes[g.active], origin = column(g.start_matrix, 3);
    Vec3 from, dir;
    if (!mouse_ray(v, &from, &dir)) return false;
    // Must be the same choice of plane as in dragged, or the matrix would jump as soon as the
    // handle is taken.
    const Vec3 n = op == TRANSLATE ? normalized(dir - a * dot(dir, a)) : a;
    return ray_plane(from, dir, origin, n, &g.start_hit);
}

ImU32 axis_color(int i, bool lit) {
    if (lit) return IM_COL32(255, 220, 40, 255);
    const ImU32 colors[3] = {IM_COL32(220, 50, 50, 255), IM_COL32(50, 200, 60, 255),
                             IM_COL32(60, 90, 230, 255)};
    return colors[i];
}

void draw(const Handles& h, Operation op, int lit) {
    ImDrawList* d = g.draw_list;
    // Without a list or room nothing is drawn, but Manipulate still edits the matrix.
    if (!d || d->_VtxCurrentIdx > kVertexRoom) return;
    for (int i = 0; i < 3; ++i) {
        const ImU32 col = axis_color(i, i == lit);
        if (op == ROTATE) {
            if (h.ring_ok[i]) d->AddPolyline(h.ring[i], kRingSegments + 1, col, ImDrawFlags_None, 2.5f);
            continue;
        }
        d->AddLine(h.origin, h.ends[i], col, 3.0f);
        if (op == SCALE)
            d->AddRectFilled(ImVec2(h.ends[i].x - 5, h.ends[i].y - 5),
                             ImVec2(h.ends[i].x + 5, h.ends[i].y + 5), col);
        else
            d->AddCircleFilled(h.ends[i], 6.0f, col, 8);
    }
    d->AddCircleFilled(h.origin, 4.0f, IM_COL32(240, 240, 240, 255), 8);
}

} // namespace

void BeginFrame() {
    g.draw_list = ImGui::GetForegroundDrawList();
    g.over = false;
    if (!ImGui::GetIO().MouseDown[0]) g.active = -1;
}

// The list is not owned, and the next BeginFrame replaces it.
void SetDrawlist(ImDrawList* draw_list) {
    g.draw_list = draw_list;
}

// Stays in force across frames; before the first call Manipulate uses the whole display.
void SetRect(float x, float y, float width, float height) {
    g.rect[0] = x;
    g.rect[1] = y;
    g.rect[2] = width;
    g.rect[3] = height;
    g.rect_set = true;
}

void Enable(bool enabled) {
    g.enabled = enabled;
    // Ending the drag here keeps it from resuming when the gizmo is enabled again with the button
    // still down.
    if (!enabled) {
        g.active = -1;
        g.over = false;
    }
}

bool IsOver() {
    return g.over;
}

bool IsUsing() {
    return g.active >= 0;
}

bool Manipulate(const float* view, const float* projection, Operation operation, Mode mode, float* matrix,
                float* delta, const float* snap) {
    g.over = false;
    // This and the other early returns draw nothing and leave both matrix and delta unwritten.
    if (!g.enabled || !view || !projection || !matrix) return false;
    if (!all_finite(view, 16) || !all_finite(projection, 16) || !all_finite(matrix, 16)) return false;
    View v;
    if (g.rect_set) {
        std::memcpy(v.rect, g.rect, sizeof(v.rect));
    } else {
        const ImVec2 s = ImGui::GetIO().DisplaySize;
        const float r[4] = {0, 0, s.x, s.y};
        std::memcpy(v.rect, r, sizeof(r));
    }
    if (!all_finite(v.rect, 4) || !(v.rect[2] >= 1.0f) || !(v.rect[3] >= 1.0f)) return false;
    mat_mul(projection, view, v.vp);
    if (!mat_inverse(v.vp, v.inverse_vp)) return false;

    const Vec3 origin = column(matrix, 3);
    Handles h;
    if (!to_screen(v, origin, &h.origin)) return false;
    // A world length that shows as the handle length on screen at the origin's depth.
    const Vec3 right = normalized({view[0], view[4], view[8]});
    ImVec2 r;
    if (!to_screen(v, origin + right, &r)) return false;
    const float per_unit =
        std::sqrt((r.x - h.origin.x) * (r.x - h.origin.x) + (r.y - h.origin.y) * (r.y - h.origin.y));
    if (!(per_unit > 1e-6f) || !std::isfinite(per_unit)) return false;
    // With a rectangle 600 high and 30 pixels per unit, 90 / 30 = 3 world units.
    const float length_world = kSizeOfRect * v.rect[3] / per_unit;

    Vec3 axes[3];
    axes_of(matrix, mode, axes);
    build_handles(v, origin, axes, length_world, &h);

    const ImGuiIO& io = ImGui::GetIO();
    bool changed = false;
    // The stored start belongs to the old operation. The new one needs a fresh click, even if the
    // button is still held.
    if (g.active >= 0 && g.active_operation != operation) g.active = -1;
    if (g.active < 0) {
        const int hovered = pick(h, operation);
        g.over = hovered >= 0;
        // True only in the frame of the press, so a button already held does not grab handles it
        // passes over.
        if (hovered >= 0 && io.MouseClicked[0]) {
            // start_hit reads the active axis and the start matrix, so both are stored before it
            // is called; if it finds no point the grab is dropped.
            g.active = hovered;
            g.active_operation = operation;
            std::memcpy(g.start_matrix, matrix, sizeof(g.start_matrix));
            g.start_mouse = io.MousePos;
            if (!start_hit(v, operation, mode)) g.active = -1;
        }
    } else if (!io.MouseDown[0]) {
        g.active = -1;
    } else {
        g.over = true;
        float next[16];
        if (dragged(v, operation, mode, snap, next) && all_finite(next, 16) &&
            std::memcmp(next, matrix, sizeof(next)) != 0) {
            if (delta) {
                float inv[16];
                // The change since the previous call, not since the drag began: delta * old matrix
                // = next. It has to be worked out before the matrix is overwritten, and is the
                // identity when the old matrix has no inverse.
                if (mat_inverse(matrix, inv))
                    mat_mul(next, inv, delta);
                else
                    mat_identity(delta);
            }
            std::memcpy(matrix, next, sizeof(next));
            changed = true;
            // The handles are projected again so that they are drawn at the new pose, not one
            // frame behind.
            axes_of(matrix, mode, axes);
            if (to_screen(v, column(matrix, 3), &h.origin))
                build_handles(v, column(matrix, 3), axes, length_world, &h);
        }
    }
    if (delta && !changed) mat_identity(delta);
    draw(h, operation, g.active >= 0 ? g.active : pick(h, operation));
    return changed;
}

} // namespace ksgizmo
