// The single-call curve plot: a frame, grids, one or several curves over the same x values, a
// tooltip with the values under the mouse, an overlay text, a selection and vertical marker lines.
#include "ksplot.h"
#include "ksplot_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ksplot {

namespace {

// Used when the caller's tooltip format is not accepted. It takes two doubles, x first and then y.
const char* const kTooltipFormat = "x=%.2f, y=%.2f";

// Starts out empty, and an empty range is not ok. Code below divides by hi - lo only after ok()
// has held, so the divisor is never zero or infinite bounds.
struct Range {
    float lo = 0.0f, hi = 0.0f;
    bool ok() const { return std::isfinite(lo) && std::isfinite(hi) && hi > lo; }
};

// Type 1 is a base-10 logarithm, so 100 becomes 2. Zero and negative values become NAN, which the
// callers skip as not finite.
float scaled(float v, int type) {
    return type == 1 ? (v > 0.0f ? std::log10(v) : NAN) : v;
}

// Value i of the plot, counted from the offset and wrapping at the count.
int at(const PlotConfig& c, int i) {
    // Needs a count above zero and an offset that is not negative; Plot2 checks both through
    // `usable`. With offset 3 and count 5, i = 4 reads index 2.
    return (c.values.offset + i) % c.values.count;
}

// A list of curves takes precedence over the single array. An entry of the list may be null, so
// callers test the result before reading from it.
const float* curve(const PlotConfig& c, int k) {
    return c.values.ys_list ? c.values.ys_list[k] : c.values.ys;
}

// A colour of 0 means "not set" and falls back to the style's line colour.
ImU32 curve_color(const PlotConfig& c, int k) {
    const ImU32 col = c.values.ys_list ? (c.values.colors ? c.values.colors[k] : 0) : c.values.color;
    return col ? col : ImGui::GetColorU32(ImGuiCol_PlotLines);
}

} // namespace

// Returns PLOT_SELECTION_UPDATED only in a frame where a click or drag wrote to the caller's
// selection, and PLOT_NOTHING otherwise. Both ranges must be settled before anything but the
// background is drawn, because px and py divide by them.
PlotStatus Plot2(const char* label, const PlotConfig& c) {
    if (!label) return PLOT_NOTHING;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return PLOT_NOTHING;
    const int n = c.values.count;
    const int curves = c.values.ys_list ? c.values.ys_count : 1;
    const ImGuiID id = window->GetID(label);
    const ImVec2 size(frame_extent(c.frame_size.x, 400.0f), frame_extent(c.frame_size.y, 200.0f));
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect frame(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // The space is reserved before ItemAdd, so the layout stays the same when the item is clipped
    // and nothing is drawn.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) return PLOT_NOTHING;
    const bool hovered = ImGui::ItemHoverable(frame, id);
    ImDrawList* d = window->DrawList;
    if (!room(d, 64)) return PLOT_NOTHING;
    d->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg));
    // Guards the later reads of the values. When it is false, the frame and the overlay text can
    // still appear.
    const bool usable = n > 0 && curves > 0 && (c.values.ys_list || c.values.ys) && c.values.offset >= 0;

    // x: by the x values when they spread, else evenly.
    Range xr;
    // The bounds start inverted, so the first finite x sets both. With no finite x, or with all of
    // them equal, the range is not ok and the points are spaced evenly.
    if (usable && c.values.xs) {
        xr.lo = INFINITY;
        xr.hi = -INFINITY;
        for (int i = 0; i < n; ++i) {
            const float x = c.values.xs[at(c, i)];
            if (!std::isfinite(x)) continue;
            xr.lo = std::min(xr.lo, x);
            xr.hi = std::max(xr.hi, x);
        }
    }
    const bool by_x = xr.ok();
    // The configured limits go through the same scale as the data. A minimum of 0 on the
    // logarithmic scale becomes NAN and so leads to the automatic range below.
    Range yr{scaled(c.scale.min, c.scale.type), scaled(c.scale.max, c.scale.type)};
    if (usable && !yr.ok()) {
        yr.lo = INFINITY;
        yr.hi = -INFINITY;
        for (int k = 0; k < curves; ++k)
            for (int i = 0; curve(c, k) && i < n; ++i) {
                const float y = scaled(curve(c, k)[at(c, i)], c.scale.type);
                if (!std::isfinite(y)) continue;
                yr.lo = std::min(yr.lo, y);
                yr.hi = std::max(yr.hi, y);
            }
        // A flat curve at 3 gets the range 2.5 to 3.5. With no finite value the bounds stay
        // inverted, and the curves, the y grid and the tooltip are left out.
        if (yr.lo == yr.hi) {
            yr.lo -= 0.5f;
            yr.hi += 0.5f;
        }
    }
    // Maps a position to a screen x. Spaced evenly, position 2 of 5 lies at t = 0.5; a single
    // value sits in the middle.
    auto px = [&](int i) {
        const float t = by_x ? (c.values.xs[at(c, i)] - xr.lo) / (xr.hi - xr.lo)
                             : (n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.5f);
        return frame.Min.x + t * size.x;
    };
    // Takes the unscaled value. Screen y grows downwards, so the height is subtracted from the
    // bottom edge: 5 in a range of 0 to 10 lands halfway up.
    auto py = [&](float y) {
        return frame.Max.y - (scaled(y, c.scale.type) - yr.lo) / (yr.hi - yr.lo) * size.y;
    };

    // Keeps values outside a configured range from being drawn over the surroundings. There must
    // be no return before the matching PopClipRect.
    d->PushClipRect(frame.Min, frame.Max, true);
    const ImU32 grid = IM_COL32(255, 255, 255, 50), sub = IM_COL32(255, 255, 255, 20);
    // The spacing follows the range shown: lines at least two pixels apart and at most 512 of them.
    auto max_lines = [](float pixels) { return std::max(2, std::min(512, static_cast<int>(pixels / 2.0f))); };
    if (c.grid_x.show && n > 1) {
        const int subticks = std::max(1, c.grid_x.subticks), lines = max_lines(size.x);
        // The x grid counts in positions from 0 to n - 1, even when the curves are placed by their
        // x values.
        const double major = grid_major(n - 1, c.grid_x.size, subticks, lines);
        each_grid_line(0.0, n - 1, major, subticks, lines, [&](double v, bool is_major) {
            const float x = frame.Min.x + static_cast<float>(v / (n - 1)) * size.x;
            d->AddLine(ImVec2(x, frame.Min.y), ImVec2(x, frame.Max.y), is_major ? grid : sub);
        });
    }
    if (c.grid_y.show && yr.ok()) {
        const int subticks = std::max(1, c.grid_y.subticks), lines = max_lines(size.y);
        // The range is in scaled units, so on the logarithmic scale a spacing of 1 is a factor of
        // ten.
        const double major = grid_major(static_cast<double>(yr.hi) - yr.lo, c.grid_y.size, subticks, lines);
        each_grid_line(yr.lo, yr.hi, major, subticks, lines, [&](double v, bool is_major) {
            const float y = frame.Max.y - static_cast<float>((v - yr.lo) / (yr.hi - yr.lo)) * size.y;
            d->AddLine(ImVec2(frame.Min.x, y), ImVec2(frame.Max.x, y), is_major ? grid : sub);
        });
    }
    if (usable && yr.ok()) {
        std::vector<ImVec2> points;
        for (int k = 0; k < curves; ++k) {
            const float* ys = curve(c, k);
            if (!ys) continue;
            points.clear();
            auto flush = [&] {
                // A line needs two points. The run is cleared even when it is not drawn, so the
                // next one starts empty.
                if (points.size() >= 2 && room(d, static_cast<unsigned>(points.size() * 4)))
                    d->AddPolyline(
                        points.data(), static_cast<int>(points.size()), curve_color(c, k), ImDrawFlags_None,
                        std::isfinite(c.line_thickness) ? std::min(std::max(c.line_thickness, 0.0f), 64.0f)
                                                        : 1.0f);
                points.clear();
            };
            for (int i = 0; i < n; ++i) {
                const ImVec2 p(px(i), py(ys[at(c, i)]));
                // A value that cannot be placed splits the line: 1, 2, NAN, 4, 5 gives two
                // separate pieces and no bridge across the gap.
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                    flush();
                    continue;
                }
                // Points that fall within a pixel of the last one add nothing to the line.
                if (c.skip_small_lines && !points.empty() && std::fabs(p.x - points.back().x) < 1.0f &&
                    std::fabs(p.y - points.back().y) < 1.0f)
                    continue;
                // Only kept points serve as the reference for the skipping, so many tiny steps
                // still add up to a new point.
                points.push_back(p);
            }
            flush();
        }
    }
    // Marker indices are positions after the offset. Those past the end are ignored.
    if (c.v_lines.show && c.v_lines.indices && usable)
        for (size_t i = 0; i < c.v_lines.count && i < 512; ++i)
            if (c.v_lines.indices[i] < static_cast<size_t>(n)) {
                const float x = px(static_cast<int>(c.v_lines.indices[i]));
                d->AddLine(ImVec2(x, frame.Min.y), ImVec2(x, frame.Max.y), IM_COL32(255, 255, 255, 120));
            }
    PlotStatus status = PLOT_NOTHING;
    if (c.selection.show && c.selection.start && c.selection.length && usable && n > 1) {
        const float mx = ImGui::GetIO().MousePos.x;
        // Finds the nearest position by even spacing: 110 pixels into a 400 pixel frame with 5
        // values is 1.1, so 1.
        const int index = std::max(
            0, std::min(n - 1, static_cast<int>(std::lround((mx - frame.Min.x) / size.x * (n - 1)))));
        if (hovered && ImGui::IsMouseClicked(0)) {
            *c.selection.start = static_cast<uint32_t>(index);
            *c.selection.length = 0;
            status = PLOT_SELECTION_UPDATED;
        } else if (hovered && ImGui::IsMouseDragging(0) && *c.selection.start < static_cast<uint32_t>(n)) {
            // The comparison keeps the unsigned subtraction from wrapping. Dragging to the left of
            // the start gives length 0.
            const uint32_t s = *c.selection.start, e = static_cast<uint32_t>(index);
            *c.selection.length = e > s ? e - s : 0;
            status = PLOT_SELECTION_UPDATED;
        }
        // Clamped for drawing only; the caller's start and length are not changed here.
        const uint32_t s = std::min(*c.selection.start, static_cast<uint32_t>(n - 1));
        const uint32_t e = std::min(s + *c.selection.length, static_cast<uint32_t>(n - 1));
        d->AddRectFilled(ImVec2(px(static_cast<int>(s)), frame.Min.y),
                         ImVec2(px(static_cast<int>(e)), frame.Max.y), IM_COL32(255, 255, 255, 40));
    }
    d->PopClipRect();
    // Text from "##" on is an ImGui id suffix and is not shown, so the centring measures only the
    // visible part.
    if (c.overlay_text && c.overlay_text[0] && room(d, 512)) {
        const std::string text(c.overlay_text, ImGui::FindRenderedTextEnd(c.overlay_text));
        const float w = ImGui::CalcTextSize(text.c_str()).x;
        d->AddText(ImVec2(frame.GetCenter().x - w * 0.5f, frame.Min.y + 2.0f),
                   ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    }
    if (hovered && c.tooltip.show && usable && yr.ok()) {
        // The value whose x is nearest the mouse; one line per curve.
        const float mx = ImGui::GetIO().MousePos.x;
        // Searches all positions because x values need not be sorted. A NAN distance fails the
        // comparison and is passed over; on a tie the first position wins.
        int best = 0;
        float best_d = INFINITY;
        for (int i = 0; i < n; ++i) {
            const float dist = std::fabs(px(i) - mx);
            if (dist < best_d) {
                best_d = dist;
                best = i;
            }
        }
        // The format is handed to snprintf with exactly two doubles, so it is used only if it is
        // accepted for two values.
        const char* format = FloatFormatOk(c.tooltip.format, 2) ? c.tooltip.format : kTooltipFormat;
        std::string text;
        char line[256];
        const int k_index = at(c, best);
        for (int k = 0; k < curves; ++k) {
            if (!curve(c, k)) continue;
            // Without x values the tooltip shows the position in the plot, not the wrapped index
            // into the array.
            const double x = c.values.xs ? c.values.xs[k_index] : best;
            std::snprintf(line, sizeof(line), format, x, static_cast<double>(curve(c, k)[k_index]));
            if (!text.empty()) text += '\n';
            text += line;
        }
        // Passing the text as an argument keeps a percent sign in it from being read as a format.
        ImGui::SetTooltip("%s", text.c_str());
    }
    return status;
}

} // namespace ksplot
