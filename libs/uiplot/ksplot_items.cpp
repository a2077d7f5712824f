// The item plot: a frame with a title, two axes with divisions, grids and tick labels, and items drawn
// as lines, markers or bars, their points read from the oldest of a ring onwards.
#include "ksplot.h"
#include "ksplot_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ksplot {

namespace {

// Draws one plot per Plot call and fills the point buffers that such plots show. Plot lays out the
// frame, then paints background, grids, clipped items, border, labels, pointer readouts and legend
// in that order, so later parts cover earlier ones. PlotItemRollPoint and PlotItemBufferPoint
// maintain data and data_begin, which draw_item reads as a ring. The hover flag and pointer
// position are shared by all plots, so IsPlotHovered and GetPlotMousePos must be asked after the
// plot they concern and before the next one.
constexpr int kMaxDivisions = 64;
// Points drawn of one item: more are thinned to every n-th point.
constexpr int kMaxDrawnPoints = 8192;

bool g_hovered = false;
// In axis units, not pixels; it keeps its last value while either axis of the current plot is
// unusable.
ImVec2 g_mouse;

// Maps values to a 0..1 fraction of the axis and back. With lo 0 and hi 10, 2.5 gives 0.25, or
// 0.75 when flipped, and inverse(0.75) flipped returns 2.5.
struct Axis {
    float lo, hi;
    bool flip;
    // Must hold before t() is used, since t() divides by hi - lo. A minimum above the maximum is
    // accepted and simply runs the axis backwards.
    bool ok() const { return std::isfinite(lo) && std::isfinite(hi) && hi != lo; }
    // Not clamped: values off the axis give fractions below 0 or above 1, and the clip rectangle
    // in Plot cuts them off.
    float t(float v) const {
        const float r = (v - lo) / (hi - lo);
        return flip ? 1.0f - r : r;
    }
    float inverse(float r) const { return lo + (flip ? 1.0f - r : r) * (hi - lo); }
};

int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void draw_grid(ImDrawList* d, const PlotAxis& axis, const ImRect& area, bool horizontal, ImU32 text) {
    const int div = clamp_int(axis.divisions, 1, kMaxDivisions);
    const int sub = clamp_int(axis.subdivisions, 1, kMaxDivisions);
    const ImU32 col = ImGui::ColorConvertFloat4ToU32(axis.color);
    // Minor lines keep the colour but a third of its alpha, for example 255 becomes 85.
    const ImU32 faint = (col & ~IM_COL32_A_MASK) | (((col >> IM_COL32_A_SHIFT) / 3) << IM_COL32_A_SHIFT);
    const Axis a{axis.minimum, axis.maximum, axis.flip};
    char buf[32];
    // Both ends are included: 4 divisions of 5 run i from 0 to 20, with major lines at 0, 5, 10,
    // 15 and 20.
    for (int i = 0; i <= div * sub; ++i) {
        const float r = static_cast<float>(i) / static_cast<float>(div * sub);
        const bool major = i % sub == 0;
        // Without a grid, only major positions that carry a tick mark or label have anything to
        // draw.
        if (!axis.show_grid && !(major && (axis.show_tick_marks || axis.show_tick_labels))) continue;
        if (horizontal) {
            const float x = area.Min.x + r * area.GetWidth();
            if (axis.show_grid) d->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), major ? col : faint);
            if (major && axis.show_tick_marks)
                d->AddLine(ImVec2(x, area.Max.y), ImVec2(x, area.Max.y + 4.0f), col);
            if (major && axis.show_tick_labels && a.ok()) {
                std::snprintf(buf, sizeof(buf), "%g", a.inverse(r));
                d->AddText(ImVec2(x - ImGui::CalcTextSize(buf).x * 0.5f, area.Max.y + 4.0f), text, buf);
            }
        } else {
            // Screen y grows downwards, so fraction 0 sits at the bottom edge.
            const float y = area.Max.y - r * area.GetHeight();
            if (axis.show_grid) d->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), major ? col : faint);
            if (major && axis.show_tick_marks)
                d->AddLine(ImVec2(area.Min.x - 4.0f, y), ImVec2(area.Min.x, y), col);
            if (major && axis.show_tick_labels && a.ok()) {
                std::snprintf(buf, sizeof(buf), "%g", a.inverse(r));
                const ImVec2 s = ImGui::CalcTextSize(buf);
                d->AddText(ImVec2(area.Min.x - s.x - 6.0f, y - s.y * 0.5f), text, buf);
            }
        }
    }
}

void draw_item(ImDrawList* d, const PlotItem& item, const Axis& ax, const Axis& ay, const ImRect& area) {
    const int n = static_cast<int>(item.data.size());
    if (!item.show || n == 0) return;
    const ImU32 col = ImGui::ColorConvertFloat4ToU32(item.color);
    // Marker and bar code below raises this to at least 1, while a line takes it as it is.
    const float size = std::isfinite(item.size) ? std::max(0.0f, std::min(item.size, 64.0f)) : 1.0f;
    // The second modulo brings a negative start into range: -1 with n 5 becomes 4. It also keeps
    // begin + i below 2n.
    const int begin = ((item.data_begin % n) + n) % n;
    // Rounded up so the limit holds: 20000 points give a step of 3 and 6667 points drawn.
    const int step = n > kMaxDrawnPoints ? (n + kMaxDrawnPoints - 1) / kMaxDrawnPoints : 1;
    std::vector<ImVec2> points;
    for (int i = 0; i < n; i += step) {
        const ImVec2 v = item.data[static_cast<size_t>((begin + i) % n)];
        const ImVec2 p(area.Min.x + ax.t(v.x) * area.GetWidth(), area.Max.y - ay.t(v.y) * area.GetHeight());
        // Points that are not finite are dropped, so a line joins the neighbours across the gap.
        if (std::isfinite(p.x) && std::isfinite(p.y)) points.push_back(p);
    }
    if (item.type == ITEM_SCATTER) {
        for (const ImVec2& p : points)
            if (room(d, 16)) d->AddCircleFilled(p, std::max(size, 1.0f), col, 12);
    } else if (item.type == ITEM_BAR) {
        // Bars grow from the value zero, held to the visible area: on an axis from 10 to 20, t(0)
        // is -1 and the base becomes the bottom edge. The min and max below keep the rectangle's
        // corners ordered for bars on either side of the base.
        const float base = area.Max.y - std::max(0.0f, std::min(1.0f, ay.t(0.0f))) * area.GetHeight();
        for (const ImVec2& p : points)
            if (room(d, 4))
                d->AddRectFilled(ImVec2(p.x - std::max(size, 1.0f) * 0.5f, std::min(p.y, base)),
                                 ImVec2(p.x + std::max(size, 1.0f) * 0.5f, std::max(p.y, base)), col);
    } else if (points.size() >= 2 && room(d, static_cast<unsigned>(points.size() * 4))) {
        // A line is drawn whole or not at all, while markers and bars are checked against the
        // vertex room one by one.
        d->AddPolyline(points.data(), static_cast<int>(points.size()), col, ImDrawFlags_None, size);
    }
}

} // namespace

bool Plot(const char* label, PlotInterface& plot, PlotItem* items, int count, const ImVec2& size) {
    // Cleared first, so each early return below leaves the plot reported as not hovered.
    g_hovered = false;
    if (!label) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(label);
    const float avail = ImGui::GetContentRegionAvail().x;
    // A width of 0 or less fills the available space, but with no less than 64 pixels; the height
    // falls back to 200.
    const ImVec2 extent(frame_extent(size.x, avail > 64.0f ? avail : 64.0f), frame_extent(size.y, 200.0f));
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect frame(pos, ImVec2(pos.x + extent.x, pos.y + extent.y));
    // Layout space is claimed before the visibility test, so a plot that is scrolled out of view
    // or short of vertex room still takes its place.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) return false;
    const bool hovered = ImGui::ItemHoverable(frame, id);
    ImDrawList* d = window->DrawList;
    if (!room(d, 4000)) return false;
    const float line = ImGui::GetTextLineHeight();
    const ImU32 text = ImGui::ColorConvertFloat4ToU32(plot.frame_color);
    const float top = 4.0f + (plot.title.empty() ? 0.0f : line + 4.0f);
    const float left = 10.0f + ImGui::CalcTextSize("-000.00").x + (plot.y_axis.label.empty() ? 0.0f : line);
    const float bottom = 8.0f + line + (plot.x_axis.label.empty() ? 0.0f : line + 2.0f);
    ImRect area(ImVec2(frame.Min.x + left, frame.Min.y + top),
                ImVec2(frame.Max.x - 8.0f, frame.Max.y - bottom));
    // A frame smaller than its margins would turn the area inside out. At least one pixel each way
    // also keeps the pointer calculation below from dividing by zero.
    if (area.Max.x < area.Min.x + 1.0f) area.Max.x = area.Min.x + 1.0f;
    if (area.Max.y < area.Min.y + 1.0f) area.Max.y = area.Min.y + 1.0f;

    d->AddRectFilled(area.Min, area.Max, ImGui::ColorConvertFloat4ToU32(plot.background_color));
    draw_grid(d, plot.x_axis, area, true, text);
    draw_grid(d, plot.y_axis, area, false, text);
    const Axis ax{plot.x_axis.minimum, plot.x_axis.maximum, plot.x_axis.flip};
    const Axis ay{plot.y_axis.minimum, plot.y_axis.maximum, plot.y_axis.flip};
    // Both axes must be usable, since each point goes through t() on both; otherwise the frame and
    // grid still appear without items.
    if (items && ax.ok() && ay.ok()) {
        d->PushClipRect(area.Min, area.Max, true);
        for (int i = 0; i < count; ++i)
            draw_item(d, items[i], ax, ay, area);
        d->PopClipRect();
    }
    d->AddRect(area.Min, area.Max, ImGui::ColorConvertFloat4ToU32(plot.border_color));
    if (!plot.title.empty()) {
        const float w = ImGui::CalcTextSize(plot.title.c_str()).x;
        d->AddText(ImVec2(area.GetCenter().x - w * 0.5f, frame.Min.y + 2.0f), text, plot.title.c_str());
    }
    if (!plot.x_axis.label.empty()) {
        const float w = ImGui::CalcTextSize(plot.x_axis.label.c_str()).x;
        d->AddText(ImVec2(area.GetCenter().x - w * 0.5f, frame.Max.y - line - 2.0f), text,
                   plot.x_axis.label.c_str());
    }
    if (!plot.y_axis.label.empty())
        d->AddText(ImVec2(frame.Min.x + 2.0f, area.Min.y), text, plot.y_axis.label.c_str());

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The margins with labels and title belong to the item but do not count as hovering the plot.
    g_hovered = hovered && area.Contains(mouse);
    // Computed even when the pointer is outside the area, which then gives values beyond the axis
    // ends.
    if (ax.ok() && ay.ok())
        g_mouse = ImVec2(ax.inverse((mouse.x - area.Min.x) / area.GetWidth()),
                         ay.inverse((area.Max.y - mouse.y) / area.GetHeight()));
    if (g_hovered && plot.show_crosshairs) {
        d->AddLine(ImVec2(mouse.x, area.Min.y), ImVec2(mouse.x, area.Max.y), text);
        d->AddLine(ImVec2(area.Min.x, mouse.y), ImVec2(area.Max.x, mouse.y), text);
    }
    if (g_hovered && plot.show_mouse_pos) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%.3g, %.3g", g_mouse.x, g_mouse.y);
        d->AddText(ImVec2(mouse.x + 8.0f, mouse.y - line - 2.0f), text, buf);
    }
    if (plot.show_legend && items) {
        // Entries are right-aligned on this point and stack downwards; those that would pass the
        // bottom of the area are left out.
        ImVec2 at(area.Max.x - 6.0f, area.Min.y + 4.0f);
        for (int i = 0; i < count && i < 64; ++i) {
            const std::string& l = items[i].label;
            if (l.empty() || at.y + line > area.Max.y) continue;
            const float w = ImGui::CalcTextSize(l.c_str()).x;
            d->AddRectFilled(ImVec2(at.x - w - line, at.y + 2.0f),
                             ImVec2(at.x - w - 4.0f, at.y + line - 2.0f),
                             ImGui::ColorConvertFloat4ToU32(items[i].color));
            d->AddText(ImVec2(at.x - w, at.y), text, l.c_str());
            at.y += line + 2.0f;
        }
    }
    return g_hovered;
}

// Shows the window that ends at last: 30 with a span of 10 gives 20 to 30. The subtraction is done
// in double before narrowing to float.
void PlotAxisScroll(PlotAxis& axis, double last, double span) {
    if (!std::isfinite(last) || !std::isfinite(span)) return;
    axis.minimum = static_cast<float>(last - span);
    axis.maximum = static_cast<float>(last);
}

void PlotItemRollPoint(PlotItem& item, double x, double y, double span) {
    if (!std::isfinite(span) || !(span > 0.0) || !std::isfinite(x)) return;
    const float xm = static_cast<float>(std::fmod(x, span));
    // A smaller remainder means x has wrapped, so the sweep starts afresh: with span 10, 9.8 is
    // stored as 9.8, then 10.2 becomes 0.2 and clears the data.
    if (!item.data.empty() && xm < item.data.back().x) item.data.clear();
    item.data.push_back(ImVec2(xm, static_cast<float>(y)));
    // Points are appended in order here, so the oldest is at index 0.
    item.data_begin = 0;
}

void PlotItemBufferPoint(PlotItem& item, double x, double y, int max_points) {
    if (max_points <= 0) return;
    const ImVec2 p(static_cast<float>(x), static_cast<float>(y));
    if (item.data.size() < static_cast<size_t>(max_points)) {
        item.data.push_back(p);
        return;
    }
    // The ring length is the actual size, not max_points, so lowering the limit later does not
    // shrink the buffer.
    const int n = static_cast<int>(item.data.size());
    const int at = ((item.data_begin % n) + n) % n;
    // Overwrites the oldest point and moves the start on: a, b, c with start 0 takes d as d, b, c
    // with start 1, read as b, c, d.
    item.data[static_cast<size_t>(at)] = p;
    item.data_begin = (at + 1) % n;
}

bool IsPlotHovered() {
    return g_hovered;
}

ImVec2 GetPlotMousePos() {
    return g_mouse;
}

} // namespace ksplot
