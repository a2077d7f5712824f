// The plot registries of the UI: single-call curve plots, item plots and chart data plots, each a
// record named by an id from gen_id, and the quaternion gizmo. Records live until they are killed or
// the UI terminates. Colours are four floats in 0 to 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksplot {
// Declares three registries of pointers to records, and the calls that create, fill, draw and kill
// those records. A caller keeps the integer id and passes it to every later call on that record;
// the getters turn an id into the record's pointer. A curve plot works on plain float arrays, an
// item plot on a library plot plus a vector of items addressed by index, and a chart record on
// points and pie slices. The forward declarations are enough here because the records hold the
// library's types by pointer, so an includer needs no ksplot header.
struct PlotConfig;
struct PlotInterface;
struct PlotItem;
} // namespace ksplot

namespace ksc {

// Most values of one curve plot and most points a plot or chart record keeps; more are refused.
constexpr int IMGUI_PLOT_MAX_POINTS = 1 << 20;
// Most curves of one curve plot.
constexpr int IMGUI_PLOT2_MAX_CURVES = 64;

// The storage depends on curve_count. With 1 curve of 100 values, x and y hold 100 floats each;
// with 3 curves, x holds 100 floats, curves points to 3 arrays of 100, and colors holds 3 entries.
// The struct has no destructor, so deleting a record releases none of its arrays, and a copy of
// the struct would share them.
struct imgui_plot2_s {
    int id = 0;
    ksplot::PlotConfig* config = nullptr;
    float* x = nullptr;         // value count floats, shared by the curves
    float* y = nullptr;         // one curve: value count floats; else null
    float** curves = nullptr;   // two or more curves: curve count arrays of value count floats
    uint32_t* colors = nullptr; // two or more curves: one packed colour each
    int curve_count = 0;
    int value_count = 0;
    // Both texts have room for 127 characters and the terminating zero, and they start empty.
    char tooltip[128] = {};
    char overlay[128] = {};
};

// Has no destructor: deleting the record alone frees neither the plot nor the items.
struct imgui_plot_s {
    int id = 0;
    ksplot::PlotInterface* plot = nullptr;
    std::vector<ksplot::PlotItem>* items = nullptr;
};

struct implot_point_s {
    float x = 0.0f, y = 0.0f;
};

// Read the ring from offset and wrap at the end. With max_points 3 and points holding p3, p1, p2,
// offset is 1 and the order by age is p1, p2, p3. A pie slice is one value and one label, so
// pie_values and pie_labels must stay in step.
struct implot_data_s {
    int id = 0;
    std::vector<implot_point_s> points;
    std::vector<float> pie_values;
    std::vector<std::string> pie_labels;
    int max_points = 0; // below 1: no ring
    int offset = 0;     // the oldest point once the ring is full
};

// The registries hold pointers, so a record keeps its address when its vector grows. A pointer
// taken from a getter must still not be used after that record is killed.
extern std::vector<imgui_plot2_s*> g_imgui_plots2;
extern std::vector<imgui_plot_s*> g_imgui_plots;
extern std::vector<implot_data_s*> g_implot_data;
extern float ImGuizmoQuat_qRot[4];

imgui_plot2_s* imgui_plot2_get(int id);
imgui_plot_s* imgui_plot_get(int id);
// Items sit by value in a std::vector, so a pointer to one does not survive a reallocation, which
// adding an item can cause. Fetch it again instead of keeping it.
ksplot::PlotItem* imgui_plot_get_item(int id, int index);
implot_data_s* implot_get_dataplot(int id);

namespace imgui {

void imguizmoquat_gizmo3d_v1(const char* label, const float* rotation_in, float size, int mode,
                             float* rotation_out, float* matrix_out);

// The two limits multiply: 1 << 20 values are 4 MiB of floats, so the largest plot, with x and 64
// curves, takes 65 such arrays, or 260 MiB.
int imgui_plot2_create(int value_count, int curve_count);
int imgui_plot2_kill(int id);
void imgui_plot2_killall();
int imgui_plot2_draw(int id, const char* label);
int imgui_plot2_set_value(int id, int curve, int index, float x, float y);
int imgui_plot2_set_count_and_offset(int id, int count, int offset);
int imgui_plot2_set_tooltip_format(int id, const char* text);
int imgui_plot2_set_overlay_text(int id, const char* text);
int imgui_plot2_set_color(int id, int curve, float r, float g, float b, float a);
int imgui_plot2_set_scale(int id, float minimum, float maximum, int type);
int imgui_plot2_set_state(int id, const char* name, bool value);
int imgui_plot2_set_frame_size(int id, float width, float height);
int imgui_plot2_set_line_thickness(int id, float thickness);
int imgui_plot2_set_grid_size_and_subticks(int id, int axis, float size, int subticks);

int imgui_plot_create(const char* title);
int imgui_plot_kill(int id);
void imgui_plot_killall();
int imgui_plot_draw(int id, const char* label, int count, float width, float height);
int imgui_plot_set_title(int id, const char* text);
int imgui_plot_set_color(int id, const char* name, float r, float g, float b, float a);
int imgui_plot_set_state(int id, const char* name, bool value);
int imgui_plot_set_axis_param_bool(int id, int axis, const char* name, bool value);
int imgui_plot_set_axis_param_int(int id, int axis, const char* name, int value);
int imgui_plot_set_axis_param_float(int id, int axis, const char* name, float value);
int imgui_plot_set_axis_label(int id, int axis, const char* text);
int imgui_plot_set_axis_color(int id, int axis, float r, float g, float b, float a);
int imgui_plot_axis_scroll(int id, int axis, float last, float span);
int imgui_plot_add_item(int id, const char* label, int n);
int imgui_plot_item_set_label(int id, int index, const char* text);
int imgui_plot_item_set_color(int id, int index, float r, float g, float b, float a);
int imgui_plot_item_set_type(int id, int index, int type);
int imgui_plot_item_show(int id, int index, bool shown);
int imgui_plot_item_set_size(int id, int index, float size);
int imgui_plot_item_set_data_begin(int id, int index, int begin);
int imgui_plot_item_add_data(int id, int index, float x, float y);
int imgui_plot_item_get_size(int id, int index, unsigned int* count);
int imgui_plot_item_clear_data(int id, int index);
int imgui_plot_item_resize(int id, int index, int count);
int imgui_plot_item_set_data(int id, int index, int point_index, float x, float y);
int imgui_plot_item_roll_point(int id, int index, float x, float y, float span);
int imgui_plot_item_buffer_point(int id, int index, float x, float y, int max_points);
bool imgui_plot_is_hovered();
void imgui_plot_get_mouse_position(float* x, float* y);

int implot_create_dataplot(int max_points);
int implot_kill_dataplot(int id);
void implot_killall_dataplots();
int implot_add_data(int id, float x, float y);
unsigned int implot_get_data_size(int id);
int implot_get_data_offset(int id);
int implot_set_data(int id, int index, float x, float y);
int implot_add_pie_chart_data(int id, const char* label, float value);
int implot_draw_plotline(int id, const char* label, int count, int offset);
int implot_draw_plotscatter(int id, const char* label, int count, int offset);
int implot_draw_plotshaded(int id, const char* label, int count, int offset);
int implot_draw_plotbars(int id, const char* label, int count, int offset, float width, bool vertical);
int implot_draw_plotpiechart(int id, float x, float y, float radius, bool normalize, const char* label_format,
                             float start_angle);
// The scope table in ksc_imgui_scopes.cpp names this call as the one that begins a chart. A chart
// still open when the frame ends is closed there through ksplot::chart::EndPlot.
bool implot_begin_plot(const char* title, const char* x_label, const char* y_label, float width, float height,
                       int flags, int x_flags, int y_flags, int y2_flags, int y3_flags);
void implot_end_plot();
void implot_set_next_plot_limits(float x_min, float x_max, float y_min, float y_max, int condition);
void implot_plottext(const char* text, float x, float y, bool vertical, float offset_x, float offset_y);
void implot_push_style_color(int index, float r, float g, float b, float a);
void implot_pop_style_color(int count);
void implot_push_style_var_1f(int index, float value);
void implot_push_style_var_1i(int index, int value);
void implot_pop_style_var(int count);
void implot_push_colormap(int index);
void implot_pop_colormap(int count);
bool implot_is_hovered();
int implot_show_demo_window(bool* open);
void implot_get_mouse_pos(int y_axis, float* x, float* y);
void implot_get_mouse_pos_v2(int x_axis, int y_axis, float* x, float* y);

} // namespace imgui
} // namespace ksc
