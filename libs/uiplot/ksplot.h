// Plots drawn through the UI's draw lists, in three kinds:
// - charts (namespace ksplot::chart): BeginPlot / EndPlot around line, scatter, shaded, bar, pie and
//   text series over fitted axes, with a style-colour, style-value and colour-map stack;
// - the single-call curve plot Plot2 configured by a PlotConfig (one or several curves);
// - the item plot Plot over a PlotInterface (two axes, flags, colours) and its PlotItems.
// Every call draws only inside an open UI frame, and keeps its vertex count inside what one draw list
// can index.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ksplot {

// True when `format` holds exactly `conversions` float conversions (%f %e %g %F %E %G with flags, a
// width and a precision of at most two digits each) and nothing else but text and "%%".
bool FloatFormatOk(const char* format, int conversions);

namespace chart {

enum StyleColor {
    COL_LINE,
    COL_FILL,
    COL_FRAME_BG,
    COL_PLOT_BG,
    COL_PLOT_BORDER,
    COL_TEXT,
    COL_GRID,
    COL_COUNT
};
enum StyleVar {
    VAR_LINE_WEIGHT,
    VAR_MARKER,
    VAR_MARKER_SIZE,
    VAR_FILL_ALPHA,
    VAR_COUNT
}; // VAR_MARKER is int
enum Colormap { MAP_DEEP, MAP_DARK, MAP_PASTEL, MAP_VIRIDIS, MAP_HOT, MAP_COOL, MAP_JET, MAP_COUNT };
enum PlotFlags { PLOT_NO_TITLE = 1, PLOT_NO_LEGEND = 2, PLOT_NO_MOUSE_TEXT = 4 };
enum AxisFlags { AXIS_NO_LABEL = 1, AXIS_NO_GRID = 2, AXIS_NO_TICK_LABELS = 4, AXIS_AUTO_FIT = 8 };
enum Cond { COND_ALWAYS = 1, COND_ONCE = 2 };

struct Point {
    double x = 0.0, y = 0.0;
};

void CreateContext();
void DestroyContext();
// At each new UI frame: a chart left open and the pushed styles are dropped.
void NewFrame();

// A chart of `size` pixels (0 or less: the available width, 300 high). Its series are drawn by
// EndPlot, which is called only when BeginPlot answered true. Axes fit the data the first time a
// chart is shown (and every time for an axis with AXIS_AUTO_FIT) unless limits were set.
bool BeginPlot(const char* title, const char* x_label, const char* y_label, const ImVec2& size, int flags,
               int x_flags, int y_flags, int y2_flags, int y3_flags);
void EndPlot();
void SetNextAxesLimits(double x_min, double x_max, double y_min, double y_max, int cond);

// Series of `count` points read from `xs` and `ys` every `stride` bytes, starting at point `offset`
// and wrapping around at `count`.
void PlotLine(const char* label, const float* xs, const float* ys, int count, int offset, int stride);
void PlotScatter(const char* label, const float* xs, const float* ys, int count, int offset, int stride);
void PlotShaded(const char* label, const float* xs, const float* ys, int count, double y_ref, int offset,
                int stride);
void PlotBars(const char* label, const float* xs, const float* ys, int count, double width, int offset,
              int stride);
void PlotBarsH(const char* label, const float* xs, const float* ys, int count, double height, int offset,
               int stride);
// Slices counter-clockwise from `start_angle` degrees; values are fractions of the circle unless their
// sum is above 1 or `normalize` is set. Each slice shows its value through `label_format` (one float
// conversion; any other format gives "%.1f"; null or empty shows none).
void PlotPieChart(const char* const* labels, const float* values, int count, double x, double y,
                  double radius, bool normalize, const char* label_format, double start_angle);
void PlotText(const char* text, double x, double y, bool vertical, const ImVec2& pixel_offset);

void PushStyleColor(int index, const ImVec4& color);
void PopStyleColor(int count);
void PushStyleVar(int index, float value);
void PushStyleVar(int index, int value);
void PopStyleVar(int count);
void PushColormap(int map);
void PopColormap(int count);
bool IsPlotHovered();
// The mouse in the open chart's coordinates (there is one y axis; every y axis names it).
Point GetPlotMousePos(int x_axis, int y_axis);
void ShowDemoWindow(bool* open);

} // namespace chart

// ---- The single-call curve plot ----

struct PlotConfig {
    struct Values {
        const float* xs = nullptr; // null: the values are evenly spaced
        const float* ys = nullptr; // one curve
        int count = 0;
        int offset = 0;
        ImU32 color = 0;                       // 0: the style's plot-line colour
        const float* const* ys_list = nullptr; // several curves
        int ys_count = 0;
        const ImU32* colors = nullptr;
    } values;
    struct Scale {
        float min = 0.0f, max = 0.0f; // equal: fitted to the values
        int type = 0;                 // 0 linear, 1 base-10 logarithm
    } scale;
    struct Tooltip {
        bool show = false;
        const char* format = "x=%.2f, y=%.2f"; // exactly two float conversions, else this one
    } tooltip;
    struct Grid {
        bool show = false;
        float size = 100.0f; // x: values between lines; y: units between lines
        int subticks = 10;
    } grid_x, grid_y;
    struct Selection {
        bool show = false;
        uint32_t* start = nullptr;
        uint32_t* length = nullptr;
    } selection;
    struct VerticalLines {
        bool show = false;
        const size_t* indices = nullptr;
        size_t count = 0;
    } v_lines;
    ImVec2 frame_size = ImVec2(0.0f, 0.0f);
    float line_thickness = 1.0f;
    bool skip_small_lines = true;
    const char* overlay_text = nullptr;
};

enum PlotStatus { PLOT_NOTHING = 0, PLOT_SELECTION_UPDATED = 1 };

PlotStatus Plot2(const char* label, const PlotConfig& config);

// ---- The item plot ----

struct PlotAxis {
    bool show_grid = true;
    bool show_tick_marks = true;
    bool show_tick_labels = true;
    float minimum = 0.0f;
    float maximum = 10.0f;
    int divisions = 4;
    int subdivisions = 1;
    bool adaptive = false;
    ImVec4 color = ImVec4(1.0f, 1.0f, 1.0f, 0.4f);
    float zoom_rate = 0.1f;
    bool lock_min = false;
    bool lock_max = false;
    bool flip = false;
    std::string label;
};

struct PlotInterface {
    PlotAxis x_axis;
    PlotAxis y_axis;
    bool show_crosshairs = false;
    bool show_mouse_pos = false;
    bool show_legend = false;
    bool enable_selection = false;
    bool enable_controls = false;
    ImVec4 frame_color = ImVec4(0.5f, 0.5f, 0.5f, 1.0f);
    ImVec4 background_color = ImVec4(0.1f, 0.1f, 0.1f, 1.0f);
    ImVec4 border_color = ImVec4(0.5f, 0.5f, 0.5f, 1.0f);
    ImVec4 selection_color = ImVec4(0.0f, 1.0f, 1.0f, 1.0f);
    std::string title;
};

enum PlotItemType { ITEM_LINE = 0, ITEM_SCATTER = 1, ITEM_BAR = 2 };

struct PlotItem {
    bool show = true;
    int type = ITEM_LINE; // others draw as lines
    std::vector<ImVec2> data;
    ImVec4 color = ImVec4(1.0f, 1.0f, 0.0f, 1.0f);
    float size = 1.0f; // line width, marker radius or bar width, in pixels
    std::string label;
    int data_begin = 0; // the oldest point of a ring
};

// Draws the first `count` items of `items` in a frame of `size` pixels.
bool Plot(const char* label, PlotInterface& plot, PlotItem* items, int count, const ImVec2& size);
// The axis shows the `span` before `last`.
void PlotAxisScroll(PlotAxis& axis, double last, double span);
// Appends the point with x wrapped into [0, span); a wrap starts the item over.
void PlotItemRollPoint(PlotItem& item, double x, double y, double span);
// Appends the point until the item holds `max_points`, then overwrites the oldest.
void PlotItemBufferPoint(PlotItem& item, double x, double y, int max_points);
// The last item plot drawn: whether the mouse is over it, and the mouse in its coordinates.
bool IsPlotHovered();
ImVec2 GetPlotMousePos();

} // namespace ksplot
