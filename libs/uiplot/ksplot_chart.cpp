// Charts: BeginPlot lays out the frame and takes the series as copies; EndPlot fits the axes that
// need it and draws everything, so that the first frame of a chart already shows its data.
#include "ksplot.h"
#include "ksplot_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace ksplot {
namespace chart {

namespace {

// Points kept of one series: more are thinned to every n-th point.
constexpr int kMaxSeriesPoints = 1 << 14;
// PlotPieChart cuts its count to this, so the values past the 256th are neither drawn, listed in
// the legend nor counted in the sum the slices are scaled by.
constexpr int kMaxSlices = 256;
const char* const kPieFormat = "%.1f";

enum Kind { LINE, SCATTER, SHADED, BARS, BARS_H, PIE, TEXT };

// A copy of what one Plot call was given. It owns its points and strings because drawing waits for
// EndPlot, when the caller's arrays may be gone. The kinds share the fields: a pie keeps its slice
// values in the x of points, with labels and colors running parallel to them.
struct Series {
    Kind kind = LINE;
    std::string label;
    ImU32 color = 0;
    ImU32 fill = 0;
    float weight = 1.0f;
    float marker = 4.0f;
    std::vector<Point> points;
    double extra = 0.0; // bar width or height, shaded reference, pie radius
    // Pie charts and texts.
    std::vector<std::string> labels;
    std::vector<ImU32> colors;
    // The pie's centre or the text's anchor, in chart coordinates.
    Point at;
    bool flag = false; // pie normalised, text vertical
    // Goes straight to snprintf, so it may only hold a format with exactly one float conversion;
    // empty means that no values are written on the slices.
    std::string format;
    // A text's shift in pixels; for a pie, x holds the start angle in radians instead.
    ImVec2 offset;
};

// The axis ranges of one chart, kept from frame to frame under its id. Once fitted is true the
// ranges stay as they are unless an axis has AXIS_AUTO_FIT or new limits are applied; set_once
// makes later COND_ONCE requests do nothing.
struct Limits {
    double x0 = 0.0, x1 = 1.0, y0 = 0.0, y1 = 1.0;
    bool fitted = false;
    bool set_once = false;
};

// Limits waiting for the next BeginPlot, in the order x min, x max, y min, y max.
struct Pending {
    bool set = false;
    double v[4] = {0, 0, 0, 0};
    int cond = COND_ONCE;
};

// The rows follow the order of Colormap and hold eight colours each, the number next_color wraps
// at; a new map needs its row at the matching place.
const ImU32 kMaps[MAP_COUNT][8] = {
    {IM_COL32(76, 114, 176, 255), IM_COL32(221, 132, 82, 255), IM_COL32(85, 168, 104, 255),
     IM_COL32(196, 78, 82, 255), IM_COL32(129, 114, 179, 255), IM_COL32(147, 120, 96, 255),
     IM_COL32(218, 139, 195, 255), IM_COL32(140, 140, 140, 255)},
    {IM_COL32(228, 26, 28, 255), IM_COL32(55, 126, 184, 255), IM_COL32(77, 175, 74, 255),
     IM_COL32(152, 78, 163, 255), IM_COL32(255, 127, 0, 255), IM_COL32(255, 255, 51, 255),
     IM_COL32(166, 86, 40, 255), IM_COL32(247, 129, 191, 255)},
    {IM_COL32(251, 180, 174, 255), IM_COL32(179, 205, 227, 255), IM_COL32(204, 235, 197, 255),
     IM_COL32(222, 203, 228, 255), IM_COL32(254, 217, 166, 255), IM_COL32(255, 255, 204, 255),
     IM_COL32(229, 216, 189, 255), IM_COL32(253, 218, 236, 255)},
    {IM_COL32(68, 1, 84, 255), IM_COL32(70, 50, 127, 255), IM_COL32(54, 92, 141, 255),
     IM_COL32(39, 127, 142, 255), IM_COL32(31, 161, 135, 255), IM_COL32(74, 194, 109, 255),
     IM_COL32(159, 218, 58, 255), IM_COL32(253, 231, 37, 255)},
    {IM_COL32(0, 0, 0, 255), IM_COL32(102, 0, 0, 255), IM_COL32(204, 0, 0, 255), IM_COL32(255, 51, 0, 255),
     IM_COL32(255, 153, 0, 255), IM_COL32(255, 255, 0, 255), IM_COL32(255, 255, 128, 255),
     IM_COL32(255, 255, 255, 255)},
    {IM_COL32(0, 255, 255, 255), IM_COL32(36, 219, 255, 255), IM_COL32(73, 182, 255, 255),
     IM_COL32(109, 146, 255, 255), IM_COL32(146, 109, 255, 255), IM_COL32(182, 73, 255, 255),
     IM_COL32(219, 36, 255, 255), IM_COL32(255, 0, 255, 255)},
    {IM_COL32(0, 0, 128, 255), IM_COL32(0, 0, 255, 255), IM_COL32(0, 128, 255, 255),
     IM_COL32(0, 255, 255, 255), IM_COL32(128, 255, 128, 255), IM_COL32(255, 255, 0, 255),
     IM_COL32(255, 128, 0, 255), IM_COL32(255, 0, 0, 255)},
};

// In the order of StyleVar: line weight, marker, marker size, fill alpha.
const float kDefaultVars[VAR_COUNT] = {1.0f, 0.0f, 4.0f, 1.0f};

// All state of the charts. The style arrays hold the values now in force, while the stacks hold
// the values that the pushes replaced, so a pop writes the saved value back.
struct Context {
    std::unordered_map<ImGuiID, Limits> limits;
    Pending next;
    // The open chart.
    bool open = false;
    ImGuiID id = 0;
    ImRect frame, area;
    int flags = 0, x_flags = 0, y_flags = 0;
    std::string title, x_label, y_label;
    bool hovered = false;
    std::vector<Series> series;
    // Colours handed out in the open chart so far. BeginPlot sets it back to 0, so series
    // submitted in the same order keep their colours from frame to frame.
    int color_index = 0;
    // Style stacks: a colour with a negative alpha is automatic.
    ImVec4 colors[COL_COUNT];
    float vars[VAR_COUNT];
    int colormap = MAP_DEEP;
    std::vector<std::pair<int, ImVec4>> color_stack;
    std::vector<std::pair<int, float>> var_stack;
    std::vector<int> map_stack;
};

// Null until CreateContext. The public functions test it themselves, and the helpers here count on
// that and use it unchecked.
Context* g = nullptr;

// Empties the stacks instead of unwinding them, so a pop that arrives later finds nothing and
// changes nothing.
void reset_styles() {
    for (ImVec4& c : g->colors)
        c = ImVec4(0, 0, 0, -1);
    std::copy(kDefaultVars, kDefaultVars + VAR_COUNT, g->vars);
    g->colormap = MAP_DEEP;
    g->color_stack.clear();
    g->var_stack.clear();
    g->map_stack.clear();
}

// Pushed colours have their alpha clamped to 0 to 1, so even a fully transparent one counts as set
// and hides the fallback.
bool style_set(int index) {
    return g->colors[index].w >= 0.0f;
}

ImU32 style_or(int index, ImU32 fallback) {
    return style_set(index) ? ImGui::ColorConvertFloat4ToU32(g->colors[index]) : fallback;
}

ImU32 next_color() {
    const ImU32 c = kMaps[g->colormap][g->color_index % 8];
    ++g->color_index;
    return c;
}

bool ready() {
    return g && g->open;
}

// The label as shown: text up to "##".
std::string shown(const char* label) {
    if (!label) return std::string();
    const char* end = ImGui::FindRenderedTextEnd(label);
    return std::string(label, static_cast<size_t>(end - label));
}

// The colours, line weight and marker size are taken now, so the caller may pop them before
// EndPlot. The reference points into a vector and holds only until the next series is added.
Series& add_series(Kind kind, const char* label) {
    g->series.emplace_back();
    Series& s = g->series.back();
    s.kind = kind;
    s.label = shown(label);
    // next_color runs even when a line colour is pushed, since it is evaluated as an argument. The
    // map therefore advances by one per series, and a pushed colour does not shift the colours of
    // the series after it.
    s.color = style_or(COL_LINE, next_color());
    s.fill = style_or(COL_FILL, s.color);
    s.weight = g->vars[VAR_LINE_WEIGHT];
    s.marker = g->vars[VAR_MARKER_SIZE];
    return s;
}

// The stride is in bytes, so the floats can be members of a larger struct. The index is widened
// before the multiplication, which keeps large arrays from overflowing an int.
float read_at(const float* base, int index, int stride) {
    return *reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) +
                                           static_cast<size_t>(index) * stride);
}

// Copies the points in drawing order, starting at offset and going round: with 5 points and offset
// 3 it reads 3, 4, 0, 1, 2. Null arrays or an empty count leave the series without points, but it
// still has its legend entry.
void take_points(Series& s, const float* xs, const float* ys, int count, int offset, int stride) {
    if (!xs || !ys || count <= 0) return;
    if (stride <= 0) stride = static_cast<int>(sizeof(float));
    // The remainder of a negative number is negative in C++, hence the second step: offset -1 of 5
    // points gives -1, then 4, the last point.
    offset = ((offset % count) + count) % count;
    // Rounded up so that the kept points never exceed the limit: 40000 points give a step of 3 and
    // 13334 kept points, where rounding down to 2 would keep 20000.
    const int step = count > kMaxSeriesPoints ? (count + kMaxSeriesPoints - 1) / kMaxSeriesPoints : 1;
    s.points.reserve(static_cast<size_t>(count / step + 1));
    for (int i = 0; i < count; i += step) {
        const int k = (offset + i) % count;
        s.points.push_back({read_at(xs, k, stride), read_at(ys, k, stride)});
    }
}

bool finite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Starts inside out, with the minimum at plus infinity and the maximum at minus infinity. The
// first finite point sets all four sides, and ok stays false as long as none was added.
struct Extent {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    bool ok() const { return x0 <= x1 && y0 <= y1; }
};

// Covers what is drawn and not just the points: bars reach from the zero line and have a width,
// shading reaches its reference, a pie fills a square around its centre. A bar at x 2 of height 5
// and width 0.6 adds 1.7 to 2.3 by 0 to 5.
Extent extent_of_series() {
    Extent e;
    for (const Series& s : g->series) {
        switch (s.kind) {
        case PIE:
            e.add(s.at.x - s.extra, s.at.y - s.extra);
            e.add(s.at.x + s.extra, s.at.y + s.extra);
            break;
        case TEXT:
            e.add(s.at.x, s.at.y);
            break;
        default:
            for (const Point& p : s.points) {
                const double half = s.extra * 0.5;
                if (s.kind == BARS) {
                    e.add(p.x - half, 0.0);
                    e.add(p.x + half, p.y);
                } else if (s.kind == BARS_H) {
                    e.add(0.0, p.y - half);
                    e.add(p.x, p.y + half);
                } else {
                    e.add(p.x, p.y);
                    if (s.kind == SHADED) e.add(p.x, s.extra);
                }
            }
        }
    }
    return e;
}

// Adds a twentieth of the span on both sides. A span of zero counts as 1, so a lone value 3 gives
// 2.95 to 3.05 and not an empty range, which Mapping would divide by.
void padded(double lo, double hi, double* out0, double* out1) {
    double span = hi - lo;
    if (!(span > 0.0)) span = 1.0;
    *out0 = lo - span * 0.05;
    *out1 = hi + span * 0.05;
}

// Without a finite point the limits stay as they were, 0 to 1 for a new chart. The axes are
// decided separately, and an axis with AXIS_AUTO_FIT is refitted even over limits that
// SetNextAxesLimits gave. EndPlot marks the chart fitted afterwards, so that both axes see the old
// flag here.
void fit(Limits& l) {
    const Extent e = extent_of_series();
    if (!e.ok()) return;
    if (!l.fitted || (g->x_flags & AXIS_AUTO_FIT)) padded(e.x0, e.x1, &l.x0, &l.x1);
    if (!l.fitted || (g->y_flags & AXIS_AUTO_FIT)) padded(e.y0, e.y1, &l.y0, &l.y1);
}

// Converts between chart coordinates and pixels. The y axis is turned over because screen y grows
// downwards. With an area from pixel 100 to 300 and limits 0 to 10, x 2.5 lands on pixel 150.
struct Mapping {
    ImRect area;
    double x0, x1, y0, y1;
    ImVec2 operator()(double x, double y) const {
        return ImVec2(static_cast<float>(area.Min.x + (x - x0) / (x1 - x0) * area.GetWidth()),
                      static_cast<float>(area.Max.y - (y - y0) / (y1 - y0) * area.GetHeight()));
    }
    // Divides by the size of the area, which BeginPlot keeps at one pixel or more each way.
    Point inverse(ImVec2 p) const {
        return {x0 + (p.x - area.Min.x) / area.GetWidth() * (x1 - x0),
                y0 + (area.Max.y - p.y) / area.GetHeight() * (y1 - y0)};
    }
};

Mapping mapping_of(const Limits& l) {
    return {g->area, l.x0, l.x1, l.y0, l.y1};
}

// Draws grid lines and tick labels at the steps nice_step picks. The labels lie outside the plot
// area, so this has to run before EndPlot pushes the clip rectangle.
void draw_axes(ImDrawList* d, const Mapping& m) {
    const ImU32 grid = style_or(COL_GRID, IM_COL32(255, 255, 255, 40));
    const ImU32 text = style_or(COL_TEXT, ImGui::GetColorU32(ImGuiCol_Text));
    const ImRect& a = m.area;
    char buf[32];
    // Asks for roughly one tick per 80 pixels but at least 2: an area 400 pixels wide passes 5.
    const double xs = nice_step(m.x1 - m.x0, std::max(2.0, a.GetWidth() / 80.0));
    each_step(m.x0, m.x1, xs, 64, [&](double v) {
        const float px = m(v, m.y0).x;
        if (!(g->x_flags & AXIS_NO_GRID)) d->AddLine(ImVec2(px, a.Min.y), ImVec2(px, a.Max.y), grid);
        if (!(g->x_flags & AXIS_NO_TICK_LABELS)) {
            // A tick meant for zero can come out as a tiny remainder of the additions. Anything
            // under a millionth of the step is printed as 0, with a step of 0.2 anything below
            // 2e-7.
            std::snprintf(buf, sizeof(buf), "%g", std::fabs(v) < xs * 1e-6 ? 0.0 : v);
            const float w = ImGui::CalcTextSize(buf).x;
            d->AddText(ImVec2(px - w * 0.5f, a.Max.y + 2.0f), text, buf);
        }
    });
    const double ys = nice_step(m.y1 - m.y0, std::max(2.0, a.GetHeight() / 50.0));
    each_step(m.y0, m.y1, ys, 64, [&](double v) {
        const float py = m(m.x0, v).y;
        if (!(g->y_flags & AXIS_NO_GRID)) d->AddLine(ImVec2(a.Min.x, py), ImVec2(a.Max.x, py), grid);
        if (!(g->y_flags & AXIS_NO_TICK_LABELS)) {
            std::snprintf(buf, sizeof(buf), "%g", std::fabs(v) < ys * 1e-6 ? 0.0 : v);
            const ImVec2 s = ImGui::CalcTextSize(buf);
            d->AddText(ImVec2(a.Min.x - s.x - 4.0f, py - s.y * 0.5f), text, buf);
        }
    });
}

// A point that is not finite breaks the curve into separate runs, so that a gap in the data shows
// as a gap and is not bridged.
void draw_line(ImDrawList* d, const Mapping& m, const Series& s) {
    std::vector<ImVec2> run;
    auto flush = [&] {
        // A run of one point has no line to draw, and a run that room refuses is left out whole.
        if (run.size() >= 2 && room(d, static_cast<unsigned>(run.size() * 4)))
            d->AddPolyline(run.data(), static_cast<int>(run.size()), s.color, ImDrawFlags_None, s.weight);
        run.clear();
    };
    for (const Point& p : s.points) {
        if (!finite(p)) {
            flush();
            continue;
        }
        run.push_back(m(p.x, p.y));
    }
    // The last run has no breaking point after it and would be lost without this call.
    flush();
}

// Fills added while it lives get no anti-aliased fringe: neighbouring triangles of one shape then
// share their edges exactly, where fringes would overlap as seams and streaks.
class PlainFill {
public:
    // The flags belong to the draw list and outlive the call, so the old value is saved for the
    // destructor; left cleared, whatever else is drawn into that list would lose its smoothing.
    explicit PlainFill(ImDrawList* d) : _d(d), _flags(d->Flags) {
        d->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    }
    ~PlainFill() { _d->Flags = _flags; }
    PlainFill(const PlainFill&) = delete;
    PlainFill& operator=(const PlainFill&) = delete;

private:
    ImDrawList* _d;
    ImDrawListFlags _flags;
};

// Expects the limits to be final and the clip rectangle to be in place, since points outside the
// limits map to pixels outside the area and are not filtered here.
void draw_series(ImDrawList* d, const Mapping& m, const Series& s) {
    switch (s.kind) {
    case LINE:
        draw_line(d, m, s);
        break;
    case SCATTER:
        for (const Point& p : s.points)
            if (finite(p) && room(d, 16)) d->AddCircleFilled(m(p.x, p.y), s.marker, s.color, 12);
        break;
    case SHADED: {
        // Keeps the fill's colour but replaces its alpha by 0.4 of the fill-alpha style: a style
        // value of 1 gives 102 out of 255.
        const ImU32 fill = (s.fill & ~IM_COL32_A_MASK) |
                           (static_cast<ImU32>(0.4f * g->vars[VAR_FILL_ALPHA] * 255.0f) << IM_COL32_A_SHIFT);
        {
            PlainFill plain(d);
            for (size_t i = 1; i < s.points.size(); ++i) {
                const Point &p = s.points[i - 1], &q = s.points[i];
                if (!finite(p) || !finite(q) || !room(d, 9)) continue;
                // The corners of one strip: a and b lie on the curve, c and e on the reference
                // below or above b and a.
                const ImVec2 a = m(p.x, p.y), b = m(q.x, q.y), c = m(q.x, s.extra), e = m(p.x, s.extra);
                const double dp = p.y - s.extra, dq = q.y - s.extra;
                // With the curve 2 above the reference at p and 1 below it at q, the crossing lies
                // 2 / (2 + 1), two thirds, of the way to q. A strip that just touches the
                // reference takes the other branch.
                if ((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0)) {
                    // The curve crosses the reference: two triangles that meet where it does, so that
                    // no part is covered twice.
                    const ImVec2 x = m(p.x + (q.x - p.x) * (dp / (dp - dq)), s.extra);
                    d->AddTriangleFilled(a, x, e, fill);
                    d->AddTriangleFilled(x, b, c, fill);
                } else {
                    d->AddTriangleFilled(a, b, c, fill);
                    d->AddTriangleFilled(a, c, e, fill);
                }
            }
        }
        draw_line(d, m, s);
        break;
    }
    case BARS:
    case BARS_H:
        for (const Point& p : s.points) {
            if (!finite(p) || !room(d, 4)) continue;
            const double h = s.extra * 0.5;
            const ImVec2 a = s.kind == BARS ? m(p.x - h, 0.0) : m(0.0, p.y - h);
            const ImVec2 b = s.kind == BARS ? m(p.x + h, p.y) : m(p.x, p.y + h);
            // Negative values and the turned y axis can swap the two corners, while AddRectFilled
            // expects the upper left one first.
            d->AddRectFilled(ImVec2(std::min(a.x, b.x), std::min(a.y, b.y)),
                             ImVec2(std::max(a.x, b.x), std::max(a.y, b.y)), s.fill);
        }
        break;
    case PIE: {
        double sum = 0.0;
        for (const Point& p : s.points)
            if (std::isfinite(p.x) && p.x > 0.0) sum += p.x;
        // Values 2, 1, 1 sum to 4 and are scaled to a half and two quarters, while 0.25 and 0.25
        // without normalising stay as they are and fill half the circle. The test for a positive
        // sum prevents a division by zero when no value counts.
        const double scale = (s.flag || sum > 1.0) && sum > 0.0 ? 1.0 / sum : 1.0;
        const double start = s.offset.x; // the start angle, in radians
        double angle = start;
        const ImVec2 c = m(s.at.x, s.at.y);
        // The radius is in chart units on both axes, so the pie looks like an ellipse when a unit
        // of x and a unit of y cover different pixel lengths. Growing angles run counter-clockwise
        // because the mapping turns y over.
        auto rim = [&](double t) {
            return m(s.at.x + s.extra * std::cos(t), s.at.y + s.extra * std::sin(t));
        };
        std::vector<ImVec2> arc;
        ImU32 first_color = 0, last_color = 0;
        for (size_t i = 0; i < s.points.size(); ++i) {
            const double v = s.points[i].x;
            if (!std::isfinite(v) || v <= 0.0) continue;
            const double sweep = v * scale * 2.0 * M_PI;
            // A full circle gets 64 segments and a quarter 16; thin slices still get 2.
            const int segments = std::max(2, static_cast<int>(std::ceil(sweep / (2.0 * M_PI) * 64.0)));
            // Ends the pie at this slice, and the angle then stays where the last drawn slice
            // stopped.
            if (!room(d, static_cast<unsigned>(segments * 9 + 16))) break;
            arc.resize(static_cast<size_t>(segments) + 1);
            for (int k = 0; k <= segments; ++k) // the last point is the next slice's first
                arc[static_cast<size_t>(k)] =
                    rim(k == segments ? angle + sweep : angle + sweep * k / segments);
            {
                PlainFill plain(d);
                for (int k = 0; k < segments; ++k)
                    d->AddTriangleFilled(c, arc[static_cast<size_t>(k) + 1], arc[static_cast<size_t>(k)],
                                         s.colors[i]);
            }
            // Only the rim is smoothed, by a thin line along it in the slice's colour.
            d->AddPolyline(arc.data(), segments + 1, s.colors[i], ImDrawFlags_None, 1.0f);
            // Zero means that no slice has been drawn yet; the map's colours are opaque and so
            // never zero.
            if (!first_color) first_color = s.colors[i];
            last_color = s.colors[i];
            if (!s.format.empty()) {
                char buf[64];
                // Writes the value as the caller gave it, not its scaled share; text longer than
                // the buffer is cut off.
                std::snprintf(buf, sizeof(buf), s.format.c_str(), v);
                const double mid = angle + sweep * 0.5;
                const ImVec2 p =
                    m(s.at.x + s.extra * 0.5 * std::cos(mid), s.at.y + s.extra * 0.5 * std::sin(mid));
                const ImVec2 ts = ImGui::CalcTextSize(buf);
                d->AddText(ImVec2(p.x - ts.x * 0.5f, p.y - ts.y * 0.5f), IM_COL32_WHITE, buf);
            }
            // The same sum as the slice's last rim point, so the next slice starts on exactly the
            // same edge.
            angle += sweep;
        }
        // A pie that is not whole shows its first and last edges against the background.
        if (first_color && angle - start < 2.0 * M_PI - 1e-6 && room(d, 16)) {
            d->AddLine(c, rim(start), first_color, 1.0f);
            d->AddLine(c, rim(angle), last_color, 1.0f);
        }
        break;
    }
    case TEXT: {
        const ImVec2 p = m(s.at.x, s.at.y);
        const ImU32 text = style_or(COL_TEXT, ImGui::GetColorU32(ImGuiCol_Text));
        const float line = ImGui::GetTextLineHeight();
        if (!s.flag) {
            // The text is centred on its anchor both ways and then moved by the pixel offset.
            const ImVec2 ts = ImGui::CalcTextSize(s.label.c_str());
            if (room(d, static_cast<unsigned>(s.label.size() * 4)))
                d->AddText(ImVec2(p.x + s.offset.x - ts.x * 0.5f, p.y + s.offset.y - ts.y * 0.5f), text,
                           s.label.c_str());
            break;
        }
        // Vertical: one character under the other.
        const float top = p.y + s.offset.y - line * static_cast<float>(s.label.size()) * 0.5f;
        for (size_t i = 0; i < s.label.size() && room(d, 4); ++i) {
            const char ch[2] = {s.label[i], 0};
            d->AddText(ImVec2(p.x + s.offset.x - line * 0.25f, top + line * static_cast<float>(i)), text, ch);
        }
        break;
    }
    }
}

// Lists one entry per series, or one per slice for a pie, and none for texts. An entry that is
// unnamed, does not fit above the lower edge or gets no room is skipped without taking up a line.
// Bars show their fill colour, as that is what they are drawn with.
void draw_legend(ImDrawList* d) {
    const ImU32 text = style_or(COL_TEXT, ImGui::GetColorU32(ImGuiCol_Text));
    const float line = ImGui::GetTextLineHeight();
    ImVec2 at(g->area.Min.x + 6.0f, g->area.Min.y + 6.0f);
    auto entry = [&](const std::string& label, ImU32 color) {
        if (label.empty() || at.y + line > g->area.Max.y ||
            !room(d, static_cast<unsigned>(label.size() * 4 + 8)))
            return;
        d->AddRectFilled(at, ImVec2(at.x + line * 0.8f, at.y + line * 0.8f), color);
        d->AddText(ImVec2(at.x + line, at.y - line * 0.1f), text, label.c_str());
        at.y += line + 2.0f;
    };
    for (const Series& s : g->series) {
        if (s.kind == TEXT) continue;
        if (s.kind == PIE)
            for (size_t i = 0; i < s.labels.size(); ++i)
                entry(s.labels[i], s.colors[i]);
        else
            entry(s.label, s.kind == BARS || s.kind == BARS_H ? s.fill : s.color);
    }
}

} // namespace

// A second call keeps the existing context. The reset is needed because a default ImVec4 has alpha
// 0, which would count as a set, invisible colour.
void CreateContext() {
    if (g) return;
    g = new Context;
    reset_styles();
}

// The remembered limits go too, so charts shown under a new context are fitted again.
void DestroyContext() {
    delete g;
    g = nullptr;
}

// Also drops limits still waiting for a chart. The map of limits is kept, which is how a chart
// holds its range between frames.
void NewFrame() {
    if (!g) return;
    g->open = false;
    g->series.clear();
    g->next = Pending();
    reset_styles();
}

bool BeginPlot(const char* title, const char* x_label, const char* y_label, const ImVec2& size, int flags,
               int x_flags, int y_flags, int, int) {
    if (!g || g->open || !title) return false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        // Limits meant for a chart that is not shown are dropped here and below, or the next chart
        // to begin would take them.
        g->next = Pending();
        return false;
    }
    // The id comes from the whole title, including the part after "##" that is not shown. Two
    // charts with the same title in the same id scope share their limits.
    const ImGuiID id = window->GetID(title);
    const float avail = ImGui::GetContentRegionAvail().x;
    const ImVec2 extent(frame_extent(size.x, avail > 64.0f ? avail : 64.0f), frame_extent(size.y, 300.0f));
    const ImVec2 at = window->DC.CursorPos;
    const ImRect frame(at, ImVec2(at.x + extent.x, at.y + extent.y));
    // Takes up the layout space before ItemAdd, which answers false for a clipped item, so the
    // widgets below do not move when the chart scrolls out of view.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) {
        g->next = Pending();
        return false;
    }
    g->open = true;
    g->id = id;
    g->frame = frame;
    g->flags = flags;
    g->x_flags = x_flags;
    g->y_flags = y_flags;
    g->title = shown(title);
    g->x_label = (x_flags & AXIS_NO_LABEL) ? std::string() : shown(x_label);
    g->y_label = (y_flags & AXIS_NO_LABEL) ? std::string() : shown(y_label);
    g->hovered = ImGui::ItemHoverable(frame, id);
    g->series.clear();
    g->color_index = 0;
    const float line = ImGui::GetTextLineHeight();
    // The margins are sized from the texts that will be shown: a missing title or axis label gives
    // its line back to the plot area, while the space for tick labels is reserved in either case.
    const float top = 6.0f + ((flags & PLOT_NO_TITLE) || g->title.empty() ? 0.0f : line + 4.0f);
    const float bottom = 6.0f + line + (g->x_label.empty() ? 0.0f : line + 2.0f);
    const float left = 8.0f + ImGui::CalcTextSize("-0.0000").x + (g->y_label.empty() ? 0.0f : line + 2.0f);
    ImVec2 a(frame.Min.x + left, frame.Min.y + top), b(frame.Max.x - 8.0f, frame.Max.y - bottom);
    // In a very small frame the margins could meet or cross; the area is held at one pixel so that
    // Mapping never divides by zero.
    if (b.x < a.x + 1.0f) b.x = a.x + 1.0f;
    if (b.y < a.y + 1.0f) b.y = a.y + 1.0f;
    g->area = ImRect(a, b);
    Limits& l = g->limits[id];
    if (g->next.set) {
        // COND_ONCE applies only if this chart has taken no limits before, COND_ALWAYS each time
        // they are given. Marking the chart fitted keeps EndPlot from replacing them, except on an
        // axis with AXIS_AUTO_FIT.
        if (g->next.cond == COND_ALWAYS || !l.set_once) {
            l.x0 = g->next.v[0];
            l.x1 = g->next.v[1];
            l.y0 = g->next.v[2];
            l.y1 = g->next.v[3];
            l.fitted = true;
            l.set_once = true;
        }
        g->next = Pending();
    }
    return true;
}

// The fit comes first because everything after it is placed through the mapping. Drawing then goes
// from back to front: backgrounds, grid, series and legend inside the clip rectangle, and last the
// border and the texts in the margins, which clipping would cut away.
void EndPlot() {
    if (!ready()) return;
    Limits& l = g->limits[g->id];
    fit(l);
    l.fitted = l.fitted || !g->series.empty();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const Mapping m = mapping_of(l);
    if (room(d, 64)) {
        d->AddRectFilled(g->frame.Min, g->frame.Max,
                         style_or(COL_FRAME_BG, ImGui::GetColorU32(ImGuiCol_FrameBg)));
        d->AddRectFilled(g->area.Min, g->area.Max, style_or(COL_PLOT_BG, IM_COL32(0, 0, 0, 90)));
    }
    if (room(d, 4000)) draw_axes(d, m);
    d->PushClipRect(g->area.Min, g->area.Max, true);
    for (const Series& s : g->series)
        draw_series(d, m, s);
    if (!(g->flags & PLOT_NO_LEGEND)) draw_legend(d);
    d->PopClipRect();
    const ImU32 text = style_or(COL_TEXT, ImGui::GetColorU32(ImGuiCol_Text));
    if (room(d, 400)) {
        d->AddRect(g->area.Min, g->area.Max, style_or(COL_PLOT_BORDER, IM_COL32(255, 255, 255, 110)));
        const float line = ImGui::GetTextLineHeight();
        if (!(g->flags & PLOT_NO_TITLE) && !g->title.empty()) {
            const float w = ImGui::CalcTextSize(g->title.c_str()).x;
            d->AddText(ImVec2(g->area.GetCenter().x - w * 0.5f, g->frame.Min.y + 4.0f), text,
                       g->title.c_str());
        }
        if (!g->x_label.empty()) {
            const float w = ImGui::CalcTextSize(g->x_label.c_str()).x;
            d->AddText(ImVec2(g->area.GetCenter().x - w * 0.5f, g->frame.Max.y - line - 4.0f), text,
                       g->x_label.c_str());
        }
        if (!g->y_label.empty())
            d->AddText(ImVec2(g->frame.Min.x + 4.0f, g->area.Min.y), text, g->y_label.c_str());
        // The frame includes the margins, so the mouse must also be inside the plot area, where
        // the coordinates lie within the limits.
        if (g->hovered && !(g->flags & PLOT_NO_MOUSE_TEXT) && g->area.Contains(ImGui::GetIO().MousePos)) {
            const Point p = m.inverse(ImGui::GetIO().MousePos);
            char buf[64];
            std::snprintf(buf, sizeof(buf), "%.4g, %.4g", p.x, p.y);
            const ImVec2 s = ImGui::CalcTextSize(buf);
            d->AddText(ImVec2(g->area.Max.x - s.x - 4.0f, g->area.Max.y - s.y - 2.0f), text, buf);
        }
    }
    g->open = false;
    g->series.clear();
}

// Only stores the limits. A second valid call before the chart begins replaces the first, and a
// refused one leaves the earlier request waiting.
void SetNextAxesLimits(double x_min, double x_max, double y_min, double y_max, int cond) {
    if (!g) return;
    // An empty or reversed range, or one that is not finite, maps nothing.
    if (!std::isfinite(x_min) || !std::isfinite(x_max) || !std::isfinite(y_min) || !std::isfinite(y_max) ||
        !(x_max > x_min) || !(y_max > y_min))
        return;
    g->next.set = true;
    g->next.v[0] = x_min;
    g->next.v[1] = x_max;
    g->next.v[2] = y_min;
    g->next.v[3] = y_max;
    g->next.cond = cond == COND_ALWAYS ? COND_ALWAYS : COND_ONCE;
}

void PlotLine(const char* label, const float* xs, const float* ys, int count, int offset, int stride) {
    if (!ready()) return;
    take_points(add_series(LINE, label), xs, ys, count, offset, stride);
}

void PlotScatter(const char* label, const float* xs, const float* ys, int count, int offset, int stride) {
    if (!ready()) return;
    take_points(add_series(SCATTER, label), xs, ys, count, offset, stride);
}

void PlotShaded(const char* label, const float* xs, const float* ys, int count, double y_ref, int offset,
                int stride) {
    if (!ready()) return;
    Series& s = add_series(SHADED, label);
    // The reference becomes a corner of every filled strip, so one that is not finite is replaced
    // by 0.
    s.extra = std::isfinite(y_ref) ? y_ref : 0.0;
    take_points(s, xs, ys, count, offset, stride);
}

namespace {

void bars(Kind kind, const char* label, const float* xs, const float* ys, int count, double width, int offset,
          int stride) {
    if (!ready()) return;
    Series& s = add_series(kind, label);
    // A negative width gives the same bar as a positive one, and one that is not finite leaves a
    // bar without width.
    s.extra = std::isfinite(width) ? std::fabs(width) : 0.0;
    take_points(s, xs, ys, count, offset, stride);
}

} // namespace

void PlotBars(const char* label, const float* xs, const float* ys, int count, double width, int offset,
              int stride) {
    bars(BARS, label, xs, ys, count, width, offset, stride);
}

void PlotBarsH(const char* label, const float* xs, const float* ys, int count, double height, int offset,
               int stride) {
    bars(BARS_H, label, xs, ys, count, height, offset, stride);
}

void PlotPieChart(const char* const* labels, const float* values, int count, double x, double y,
                  double radius, bool normalize, const char* label_format, double start_angle) {
    if (!ready() || !values || count <= 0) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !std::isfinite(start_angle))
        return;
    Series& s = add_series(PIE, nullptr);
    --g->color_index; // the slices take the map's colours, the chart itself none
    count = std::min(count, kMaxSlices);
    for (int i = 0; i < count; ++i) {
        s.points.push_back({values[i], 0.0});
        s.labels.push_back(labels ? shown(labels[i]) : std::string());
        s.colors.push_back(next_color());
    }
    s.at = {x, y};
    s.extra = std::fabs(radius);
    s.flag = normalize;
    // Whole turns are removed before the conversion: 450 degrees become 90, about 1.571 radians.
    s.offset = ImVec2(static_cast<float>(std::fmod(start_angle, 360.0) * M_PI / 180.0), 0.0f);
    if (label_format && label_format[0])
        s.format = FloatFormatOk(label_format, 1) ? label_format : kPieFormat;
}

void PlotText(const char* text, double x, double y, bool vertical, const ImVec2& pixel_offset) {
    if (!ready() || !text || !std::isfinite(x) || !std::isfinite(y)) return;
    Series& s = add_series(TEXT, nullptr);
    --g->color_index; // a text takes no colour of the map
    s.label = shown(text);
    s.at = {x, y};
    s.flag = vertical;
    s.offset =
        ImVec2(std::isfinite(pixel_offset.x) ? std::max(-4096.0f, std::min(4096.0f, pixel_offset.x)) : 0.0f,
               std::isfinite(pixel_offset.y) ? std::max(-4096.0f, std::min(4096.0f, pixel_offset.y)) : 0.0f);
}

// A bad index pushes nothing, so it must not be paired with a pop, which would undo the push
// before it.
void PushStyleColor(int index, const ImVec4& color) {
    if (!g || index < 0 || index >= COL_COUNT) return;
    g->color_stack.emplace_back(index, g->colors[index]);
    ImVec4 c = color;
    // Clamping also keeps a pushed alpha from going negative, the mark of an automatic colour.
    // Popping puts that mark back if it was there before.
    for (float* v : {&c.x, &c.y, &c.z, &c.w})
        *v = std::isfinite(*v) ? std::max(0.0f, std::min(1.0f, *v)) : 0.0f;
    g->colors[index] = c;
}

// Restores the newest first, so nested pushes of the same item unwind to the right value. A count
// beyond the stack's depth stops at its bottom.
void PopStyleColor(int count) {
    if (!g) return;
    for (; count > 0 && !g->color_stack.empty(); --count) {
        g->colors[g->color_stack.back().first] = g->color_stack.back().second;
        g->color_stack.pop_back();
    }
}

void PushStyleVar(int index, float value) {
    if (!g || index < 0 || index >= VAR_COUNT || index == VAR_MARKER) return;
    if (!std::isfinite(value)) return;
    g->var_stack.emplace_back(index, g->vars[index]);
    // The fill alpha is a fraction and ends at 1; widths and sizes may go up to 64 pixels.
    const float hi = index == VAR_FILL_ALPHA ? 1.0f : 64.0f;
    g->vars[index] = std::max(0.0f, std::min(hi, value));
}

// An int literal selects this overload, which takes nothing but VAR_MARKER: a line weight has to
// be pushed as 2.0f, since 2 would be ignored and leave nothing to pop.
void PushStyleVar(int index, int value) {
    if (!g || index != VAR_MARKER) return;
    g->var_stack.emplace_back(index, g->vars[index]);
    g->vars[index] = static_cast<float>(value);
}

void PopStyleVar(int count) {
    if (!g) return;
    for (; count > 0 && !g->var_stack.empty(); --count) {
        g->vars[g->var_stack.back().first] = g->var_stack.back().second;
        g->var_stack.pop_back();
    }
}

// Applies to series added from now on. The colour index runs on, so the second series of a chart
// takes the second colour of the new map.
void PushColormap(int map) {
    if (!g || map < 0 || map >= MAP_COUNT) return;
    g->map_stack.push_back(g->colormap);
    g->colormap = map;
}

void PopColormap(int count) {
    if (!g) return;
    for (; count > 0 && !g->map_stack.empty(); --count) {
        g->colormap = g->map_stack.back();
        g->map_stack.pop_back();
    }
}

// False outside BeginPlot and EndPlot, even with the mouse over a chart drawn earlier in the
// frame.
bool IsPlotHovered() {
    return ready() && g->hovered;
}

// Uses the limits as they stand before EndPlot fits them: on an auto-fitted axis this is normally
// the range of the last frame, and 0 to 1 on a chart's first.
Point GetPlotMousePos(int, int) {
    if (!ready()) return {};
    return mapping_of(g->limits[g->id]).inverse(ImGui::GetIO().MousePos);
}

void ShowDemoWindow(bool* open) {
    if (!g || g->open) return;
    if (!ImGui::Begin("Chart demo", open)) {
        // Dear ImGui requires End after Begin even when Begin answers false.
        ImGui::End();
        return;
    }
    float xs[64], ys[64], bx[6], by[6];
    const float t = static_cast<float>(ImGui::GetTime());
    // The samples run from 0 to 6.3, about one full period, and adding the time makes the wave
    // travel.
    for (int i = 0; i < 64; ++i) {
        xs[i] = i * 0.1f;
        ys[i] = std::sin(xs[i] + t);
    }
    for (int i = 0; i < 6; ++i) {
        bx[i] = static_cast<float>(i);
        by[i] = static_cast<float>(i % 3 + 1);
    }
    // Only the y axis is refitted every frame; the x values do not change, so the first fit is
    // enough for them.
    if (BeginPlot("Waves", "x", "y", ImVec2(-1, 200), 0, 0, AXIS_AUTO_FIT, 0, 0)) {
        PlotLine("sin", xs, ys, 64, 0, sizeof(float));
        EndPlot();
    }
    if (BeginPlot("Bars", nullptr, nullptr, ImVec2(-1, 160), 0, 0, 0, 0, 0)) {
        PlotBars("count", bx, by, 6, 0.6, 0, sizeof(float));
        EndPlot();
    }
    ImGui::End();
}

} // namespace chart
} // namespace ksplot
