/*
 * Carries the scripts' plot calls to ksc::imgui, where the plots live and are found by the integer
 * ids the creators give out. Most functions hand over their arguments and return the result
 * untouched, so checks of ids, indexes and names are left to that layer. The few that do more turn
 * a returned id into an output parameter, join two queries in one call, or replace empty axis
 * labels by null. Begin and end, and push and pop, are separate calls that the script has to keep
 * in balance.
 */
#include "api/ui/ksl_api_imgui_plot.h"

#include "ui/ksc_imgui_plots.h"

namespace {

// Folds the two ways of saying "no label" into one: null and "" both give null, while "ms" gives
// back the same pointer. Nothing is copied, so the result lives as long as the caller's text.
const char* label_or_null(const char* text) {
    return text && text[0] ? text : nullptr;
}

} // namespace

// The new id travels through the pointer because the return value is a constant 1; a caller that
// wants to use or kill the plot later has to keep what is written there.
int ksl_imgui_plot2_create(int value_count, int curve_count, int* id) {
    const int made = ksc::imgui::imgui_plot2_create(value_count, curve_count);
    // A null pointer skips the write, but the plot has been created by then.
    if (id) *id = made;
    return 1;
}

int ksl_imgui_plot_create(const char* title, int* id) {
    const int made = ksc::imgui::imgui_plot_create(title);
    if (id) *id = made;
    return 1;
}

// Takes the id pointer first and the size second, while the other two creators put the pointer
// last.
int ksl_imgui_implot_create_dataplot(int* id, int size) {
    const int made = ksc::imgui::implot_create_dataplot(size);
    if (id) *id = made;
    return 1;
}

// Makes two separate queries for one plot id. Either pointer may be null, and then its query is
// not made at all.
void ksl_imgui_implot_get_data_size_and_offset(int plot_id, unsigned int* size, int* offset) {
    if (size) *size = ksc::imgui::implot_get_data_size(plot_id);
    if (offset) *offset = ksc::imgui::implot_get_data_offset(plot_id);
}

// Only the two axis labels go through label_or_null. The title is passed as it is, since ImPlot
// also derives the plot's identity from it.
bool ksl_imgui_implot_begin_plot(const char* title, const char* x_label, const char* y_label, float width,
                                 float height, int flags, int x_flags, int y_flags, int y2_flags,
                                 int y3_flags) {
    return ksc::imgui::implot_begin_plot(title, label_or_null(x_label), label_or_null(y_label), width, height,
                                         flags, x_flags, y_flags, y2_flags, y3_flags);
}

// Takes one label and value per call, so a chart of three slices needs three calls with the same
// id before implot_draw_plotpiechart.
void ksl_imgui_implot_add_pie_chart_data(int id, const char* label, float value) {
    ksc::imgui::implot_add_pie_chart_data(id, label, value);
}

void ksl_imgui_implot_draw_plotpiechart(int id, float x, float y, float radius, bool normalize,
                                        const char* label_format, float start_angle) {
    ksc::imgui::implot_draw_plotpiechart(id, x, y, radius, normalize, label_format, start_angle);
}

int ksl_imgui_plot2_kill(int id) {
    return ksc::imgui::imgui_plot2_kill(id);
}

int ksl_imgui_plot2_draw(int id, const char* label) {
    return ksc::imgui::imgui_plot2_draw(id, label);
}

// Addresses one point by curve and then by index within the curve; both were given their extent by
// the counts passed to plot2_create.
int ksl_imgui_plot2_set_value(int id, int curve, int index, float x, float y) {
    return ksc::imgui::imgui_plot2_set_value(id, curve, index, x, y);
}

int ksl_imgui_plot2_set_count_and_offset(int id, int count, int offset) {
    return ksc::imgui::imgui_plot2_set_count_and_offset(id, count, offset);
}

int ksl_imgui_plot2_set_tooltip_format(int id, const char* text) {
    return ksc::imgui::imgui_plot2_set_tooltip_format(id, text);
}

int ksl_imgui_plot2_set_overlay_text(int id, const char* text) {
    return ksc::imgui::imgui_plot2_set_overlay_text(id, text);
}

// Colour is set per curve here, whereas the scale, frame size and line thickness calls take the
// plot id alone.
int ksl_imgui_plot2_set_color(int id, int curve, float r, float g, float b, float a) {
    return ksc::imgui::imgui_plot2_set_color(id, curve, r, g, b, a);
}

int ksl_imgui_plot2_set_scale(int id, float minimum, float maximum, int type) {
    return ksc::imgui::imgui_plot2_set_scale(id, minimum, maximum, type);
}

// The state is chosen by name at run time, so a misspelt name still compiles; the returned int is
// the caller's one source of an answer.
int ksl_imgui_plot2_set_state(int id, const char* name, bool value) {
    return ksc::imgui::imgui_plot2_set_state(id, name, value);
}

int ksl_imgui_plot2_set_frame_size(int id, float width, float height) {
    return ksc::imgui::imgui_plot2_set_frame_size(id, width, height);
}

int ksl_imgui_plot2_set_line_thickness(int id, float thickness) {
    return ksc::imgui::imgui_plot2_set_line_thickness(id, thickness);
}

int ksl_imgui_plot2_set_grid_size_and_subticks(int id, int axis, float size, int subticks) {
    return ksc::imgui::imgui_plot2_set_grid_size_and_subticks(id, axis, size, subticks);
}

int ksl_imgui_plot_kill(int id) {
    return ksc::imgui::imgui_plot_kill(id);
}

// The size is given on each draw, unlike the plot2_ family, which has plot2_set_frame_size for it.
int ksl_imgui_plot_draw(int id, const char* label, int count, float width, float height) {
    return ksc::imgui::imgui_plot_draw(id, label, count, width, height);
}

int ksl_imgui_plot_set_title(int id, const char* text) {
    return ksc::imgui::imgui_plot_set_title(id, text);
}

int ksl_imgui_plot_set_color(int id, const char* name, float r, float g, float b, float a) {
    return ksc::imgui::imgui_plot_set_color(id, name, r, g, b, a);
}

int ksl_imgui_plot_set_state(int id, const char* name, bool value) {
    return ksc::imgui::imgui_plot_set_state(id, name, value);
}

// The bool, int and float versions differ in the type of the value alone; the name must be one
// that the core knows for that type.
int ksl_imgui_plot_set_axis_param_bool(int id, int axis, const char* name, bool value) {
    return ksc::imgui::imgui_plot_set_axis_param_bool(id, axis, name, value);
}

int ksl_imgui_plot_set_axis_param_int(int id, int axis, const char* name, int value) {
    return ksc::imgui::imgui_plot_set_axis_param_int(id, axis, name, value);
}

int ksl_imgui_plot_set_axis_param_float(int id, int axis, const char* name, float value) {
    return ksc::imgui::imgui_plot_set_axis_param_float(id, axis, name, value);
}

int ksl_imgui_plot_set_axis_label(int id, int axis, const char* text) {
    return ksc::imgui::imgui_plot_set_axis_label(id, axis, text);
}

int ksl_imgui_plot_set_axis_color(int id, int axis, float r, float g, float b, float a) {
    return ksc::imgui::imgui_plot_set_axis_color(id, axis, r, g, b, a);
}

// Hands back the core's int directly instead of through a pointer. The Lua wrapper plot_add_item
// treats it as the item's index and casts it to unsigned before pushing it.
int ksl_imgui_plot_add_item(int id, const char* label, int n) {
    return ksc::imgui::imgui_plot_add_item(id, label, n);
}

int ksl_imgui_plot_item_set_label(int id, int index, const char* text) {
    return ksc::imgui::imgui_plot_item_set_label(id, index, text);
}

int ksl_imgui_plot_item_set_color(int id, int index, float r, float g, float b, float a) {
    return ksc::imgui::imgui_plot_item_set_color(id, index, r, g, b, a);
}

int ksl_imgui_plot_item_set_type(int id, int index, int type) {
    return ksc::imgui::imgui_plot_item_set_type(id, index, type);
}

int ksl_imgui_plot_item_show(int id, int index, bool shown) {
    return ksc::imgui::imgui_plot_item_show(id, index, shown);
}

int ksl_imgui_plot_item_set_size(int id, int index, float size) {
    return ksc::imgui::imgui_plot_item_set_size(id, index, size);
}

int ksl_imgui_plot_item_set_data_begin(int id, int index, int begin) {
    return ksc::imgui::imgui_plot_item_set_data_begin(id, index, begin);
}

int ksl_imgui_plot_item_add_data(int id, int index, float x, float y) {
    return ksc::imgui::imgui_plot_item_add_data(id, index, x, y);
}

// Two answers come back: the point count through the pointer and the core's own result as the
// return value.
int ksl_imgui_plot_item_get_size(int id, int index, unsigned int* count) {
    return ksc::imgui::imgui_plot_item_get_size(id, index, count);
}

int ksl_imgui_plot_item_clear_data(int id, int index) {
    return ksc::imgui::imgui_plot_item_clear_data(id, index);
}

int ksl_imgui_plot_item_resize(int id, int index, int count) {
    return ksc::imgui::imgui_plot_item_resize(id, index, count);
}

// Needs two indexes, the item within the plot and then the point within the item;
// plot_item_add_data takes no point index.
int ksl_imgui_plot_item_set_data(int id, int index, int point_index, float x, float y) {
    return ksc::imgui::imgui_plot_item_set_data(id, index, point_index, x, y);
}

// Differs from plot_item_buffer_point in its last argument: a float span here, a whole number of
// points there.
int ksl_imgui_plot_item_roll_point(int id, int index, float x, float y, float span) {
    return ksc::imgui::imgui_plot_item_roll_point(id, index, x, y, span);
}

int ksl_imgui_plot_item_buffer_point(int id, int index, float x, float y, int max_points) {
    return ksc::imgui::imgui_plot_item_buffer_point(id, index, x, y, max_points);
}

int ksl_imgui_plot_axis_scroll(int id, int axis, float last, float span) {
    return ksc::imgui::imgui_plot_axis_scroll(id, axis, last, span);
}

bool ksl_imgui_plot_is_hovered() {
    return ksc::imgui::imgui_plot_is_hovered();
}

// Both pointers are passed on without a null test, unlike those of
// implot_get_data_size_and_offset.
void ksl_imgui_plot_get_mouse_position(float* x, float* y) {
    ksc::imgui::imgui_plot_get_mouse_position(x, y);
}

int ksl_imgui_implot_kill_dataplot(int id) {
    return ksc::imgui::implot_kill_dataplot(id);
}

// The flag is read and written through the pointer: the Lua wrapper passes the address of a local
// holding the script's value and pushes that local back afterwards, ignoring the int returned
// here.
int ksl_imgui_implot_show_demo_window(bool* open) {
    return ksc::imgui::implot_show_demo_window(open);
}

void ksl_imgui_implot_end_plot() {
    ksc::imgui::implot_end_plot();
}

int ksl_imgui_implot_add_data(int id, float x, float y) {
    return ksc::imgui::implot_add_data(id, x, y);
}

int ksl_imgui_implot_set_data(int id, int index, float x, float y) {
    return ksc::imgui::implot_set_data(id, index, x, y);
}

// In ImPlot an offset makes drawing start at that point and wrap round: with 5 points and offset 2
// the order is 2, 3, 4, 0, 1. That lets a full ring of points be drawn oldest first without moving
// them.
int ksl_imgui_implot_draw_plotline(int id, const char* label, int count, int offset) {
    return ksc::imgui::implot_draw_plotline(id, label, count, offset);
}

int ksl_imgui_implot_draw_plotscatter(int id, const char* label, int count, int offset) {
    return ksc::imgui::implot_draw_plotscatter(id, label, count, offset);
}

int ksl_imgui_implot_draw_plotshaded(int id, const char* label, int count, int offset) {
    return ksc::imgui::implot_draw_plotshaded(id, label, count, offset);
}

int ksl_imgui_implot_draw_plotbars(int id, const char* label, int count, int offset, float width,
                                   bool vertical) {
    return ksc::imgui::implot_draw_plotbars(id, label, count, offset, width, vertical);
}

// ImPlot applies these limits to the next plot begun, so the call has to come before
// implot_begin_plot.
void ksl_imgui_implot_set_next_plot_limits(float x_min, float x_max, float y_min, float y_max,
                                           int condition) {
    ksc::imgui::implot_set_next_plot_limits(x_min, x_max, y_min, y_max, condition);
}

void ksl_imgui_implot_push_style_color(int index, float r, float g, float b, float a) {
    ksc::imgui::implot_push_style_color(index, r, g, b, a);
}

void ksl_imgui_implot_pop_style_color(int count) {
    ksc::imgui::implot_pop_style_color(count);
}

// Float and int style values have a push function each but share implot_pop_style_var, whose count
// covers both kinds.
void ksl_imgui_implot_push_style_var_1f(int index, float value) {
    ksc::imgui::implot_push_style_var_1f(index, value);
}

void ksl_imgui_implot_push_style_var_1i(int index, int value) {
    ksc::imgui::implot_push_style_var_1i(index, value);
}

void ksl_imgui_implot_pop_style_var(int count) {
    ksc::imgui::implot_pop_style_var(count);
}

bool ksl_imgui_implot_is_hovered() {
    return ksc::imgui::implot_is_hovered();
}

// Takes a y axis alone; implot_get_mouse_pos_v2 lets the caller choose the x axis as well.
void ksl_imgui_implot_get_mouse_pos(int y_axis, float* x, float* y) {
    ksc::imgui::implot_get_mouse_pos(y_axis, x, y);
}

void ksl_imgui_implot_get_mouse_pos_v2(int x_axis, int y_axis, float* x, float* y) {
    ksc::imgui::implot_get_mouse_pos_v2(x_axis, y_axis, x, y);
}

void ksl_imgui_implot_plottext(const char* text, float x, float y, bool vertical, float offset_x,
                               float offset_y) {
    ksc::imgui::implot_plottext(text, x, y, vertical, offset_x, offset_y);
}

void ksl_imgui_implot_push_colormap(int index) {
    ksc::imgui::implot_push_colormap(index);
}

// The count lets one call undo several pushes: after two implot_push_colormap calls, a count of 2
// takes both off.
void ksl_imgui_implot_pop_colormap(int count) {
    ksc::imgui::implot_pop_colormap(count);
}
