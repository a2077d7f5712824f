// Plot calls of the scripting API over the UI's plot registries: curve plots (plot2_*), item plots
// (plot_*) and chart data plots (implot_*). Each forwards to the core operation of the same name (the
// plot2_ and plot_ calls to imgui_plot2_ and imgui_plot_) and returns its result; creators write the
// new id through their required id pointer and return 1.
#pragma once

#include "api/ksl_api_frame.h"

// Both counts are fixed in this call, before any value is set; the id written is the one the other
// plot2_ calls take.
KSL_API_C int ksl_imgui_plot2_create(int value_count, int curve_count, int* id);
// The id belongs to the plot_ calls. The three creators call separate registries, so an id should
// be used only with the family that made it.
KSL_API_C int ksl_imgui_plot_create(const char* title, int* id);
// The id pointer leads the parameters here, and the id is for the implot_ calls that take data.
KSL_API_C int ksl_imgui_implot_create_dataplot(int* id, int size);
// Answers how many points the chart data series holds and the offset where the next one goes.
KSL_API_C void ksl_imgui_implot_get_data_size_and_offset(int plot_id, unsigned int* size, int* offset);
// Begins a chart of width x height pixels with its title and axis labels (empty labels: none) and the
// chart and axis flags: true when it shows (then end it with implot_end_plot).
KSL_API_C bool ksl_imgui_implot_begin_plot(const char* title, const char* x_label, const char* y_label,
                                           float width, float height, int flags, int x_flags, int y_flags,
                                           int y2_flags, int y3_flags);
// Gives no result, so a script learns nothing here about an id that was not found.
KSL_API_C void ksl_imgui_implot_add_pie_chart_data(int id, const char* label, float value);
KSL_API_C void ksl_imgui_implot_draw_plotpiechart(int id, float x, float y, float radius, bool normalize,
                                                  const char* label_format, float start_angle);

// Ends the use of an id from plot2_create; plot_kill and implot_kill_dataplot do the same for
// their own families.
KSL_API_C int ksl_imgui_plot2_kill(int id);
KSL_API_C int ksl_imgui_plot2_draw(int id, const char* label);
// Overwrites the point at a given index of a curve; this family has no call that appends one.
KSL_API_C int ksl_imgui_plot2_set_value(int id, int curve, int index, float x, float y);
// Moves the part of the data that is shown without rewriting the values.
KSL_API_C int ksl_imgui_plot2_set_count_and_offset(int id, int count, int offset);
KSL_API_C int ksl_imgui_plot2_set_tooltip_format(int id, const char* text);
KSL_API_C int ksl_imgui_plot2_set_overlay_text(int id, const char* text);
// The four colour parts are separate floats in the order red, green, blue, alpha, as in the other
// colour calls of this header.
KSL_API_C int ksl_imgui_plot2_set_color(int id, int curve, float r, float g, float b, float a);
KSL_API_C int ksl_imgui_plot2_set_scale(int id, float minimum, float maximum, int type);
// Selects the state by its name; the names are defined by the UI layer, not here.
KSL_API_C int ksl_imgui_plot2_set_state(int id, const char* name, bool value);
KSL_API_C int ksl_imgui_plot2_set_frame_size(int id, float width, float height);
KSL_API_C int ksl_imgui_plot2_set_line_thickness(int id, float thickness);
KSL_API_C int ksl_imgui_plot2_set_grid_size_and_subticks(int id, int axis, float size, int subticks);
KSL_API_C int ksl_imgui_plot_kill(int id);
// Draws at the given width and height, which are passed anew with every call.
KSL_API_C int ksl_imgui_plot_draw(int id, const char* label, int count, float width, float height);
KSL_API_C int ksl_imgui_plot_set_title(int id, const char* text);
KSL_API_C int ksl_imgui_plot_set_color(int id, const char* name, float r, float g, float b, float a);
KSL_API_C int ksl_imgui_plot_set_state(int id, const char* name, bool value);
// The axis number comes before the parameter name in the three axis_param calls. Pick the call by
// the type of the parameter, as the value is not converted to another type on the way.
KSL_API_C int ksl_imgui_plot_set_axis_param_bool(int id, int axis, const char* name, bool value);
KSL_API_C int ksl_imgui_plot_set_axis_param_int(int id, int axis, const char* name, int value);
KSL_API_C int ksl_imgui_plot_set_axis_param_float(int id, int axis, const char* name, float value);
KSL_API_C int ksl_imgui_plot_set_axis_label(int id, int axis, const char* text);
KSL_API_C int ksl_imgui_plot_set_axis_color(int id, int axis, float r, float g, float b, float a);
// Returns the item's index rather than writing it through a pointer. Keep it: the plot_item_ calls
// need it after the plot id.
KSL_API_C int ksl_imgui_plot_add_item(int id, const char* label, int n);
KSL_API_C int ksl_imgui_plot_item_set_label(int id, int index, const char* text);
KSL_API_C int ksl_imgui_plot_item_set_color(int id, int index, float r, float g, float b, float a);
KSL_API_C int ksl_imgui_plot_item_set_type(int id, int index, int type);
KSL_API_C int ksl_imgui_plot_item_show(int id, int index, bool shown);
KSL_API_C int ksl_imgui_plot_item_set_size(int id, int index, float size);
KSL_API_C int ksl_imgui_plot_item_set_data_begin(int id, int index, int begin);
// Adds a point without naming its place; plot_item_set_data changes the point at point_index
// instead.
KSL_API_C int ksl_imgui_plot_item_add_data(int id, int index, float x, float y);
// The count comes through the pointer, so the return value must not be taken for it.
KSL_API_C int ksl_imgui_plot_item_get_size(int id, int index, unsigned int* count);
KSL_API_C int ksl_imgui_plot_item_clear_data(int id, int index);
KSL_API_C int ksl_imgui_plot_item_resize(int id, int index, int count);
KSL_API_C int ksl_imgui_plot_item_set_data(int id, int index, int point_index, float x, float y);
// Limits the item by a span, a float like x and y.
KSL_API_C int ksl_imgui_plot_item_roll_point(int id, int index, float x, float y, float span);
// Limits the item by a number of points instead of a span.
KSL_API_C int ksl_imgui_plot_item_buffer_point(int id, int index, float x, float y, int max_points);
KSL_API_C int ksl_imgui_plot_axis_scroll(int id, int axis, float last, float span);
// Takes no id, so it can speak only of the plot current at the time of the call; the same goes for
// plot_get_mouse_position.
KSL_API_C bool ksl_imgui_plot_is_hovered();
KSL_API_C void ksl_imgui_plot_get_mouse_position(float* x, float* y);
KSL_API_C int ksl_imgui_implot_kill_dataplot(int id);
// `open` carries the window's flag in and out, so the caller should keep the variable's value from
// one frame to the next.
KSL_API_C int ksl_imgui_implot_show_demo_window(bool* open);
// Must be skipped when implot_begin_plot returned false.
KSL_API_C void ksl_imgui_implot_end_plot();
KSL_API_C int ksl_imgui_implot_add_data(int id, float x, float y);
// Replaces the point at `index`, where implot_add_data puts a new one at the series' own offset.
KSL_API_C int ksl_imgui_implot_set_data(int id, int index, float x, float y);
// The line, scatter, shaded and bar calls read the same stored series, so one id can be drawn in
// several ways within a chart.
KSL_API_C int ksl_imgui_implot_draw_plotline(int id, const char* label, int count, int offset);
KSL_API_C int ksl_imgui_implot_draw_plotscatter(int id, const char* label, int count, int offset);
KSL_API_C int ksl_imgui_implot_draw_plotshaded(int id, const char* label, int count, int offset);
KSL_API_C int ksl_imgui_implot_draw_plotbars(int id, const char* label, int count, int offset, float width,
                                             bool vertical);
// Order is both x limits and then both y limits, not a minimum corner followed by a maximum
// corner.
KSL_API_C void ksl_imgui_implot_set_next_plot_limits(float x_min, float x_max, float y_min, float y_max,
                                                     int condition);
// Stays in force until popped, so pop as many colours as were pushed before leaving the drawing
// code.
KSL_API_C void ksl_imgui_implot_push_style_color(int index, float r, float g, float b, float a);
KSL_API_C void ksl_imgui_implot_pop_style_color(int count);
// Choose between _1f and _1i by the type of the style variable: ImPlot checks that the value
// pushed has the type the variable holds.
KSL_API_C void ksl_imgui_implot_push_style_var_1f(int index, float value);
KSL_API_C void ksl_imgui_implot_push_style_var_1i(int index, int value);
KSL_API_C void ksl_imgui_implot_pop_style_var(int count);
KSL_API_C bool ksl_imgui_implot_is_hovered();
KSL_API_C void ksl_imgui_implot_get_mouse_pos(int y_axis, float* x, float* y);
KSL_API_C void ksl_imgui_implot_get_mouse_pos_v2(int x_axis, int y_axis, float* x, float* y);
KSL_API_C void ksl_imgui_implot_plottext(const char* text, float x, float y, bool vertical, float offset_x,
                                         float offset_y);
// Takes the place of the two colour-map setters that now merely warn in the Lua module; pair it
// with implot_pop_colormap.
KSL_API_C void ksl_imgui_implot_push_colormap(int index);
KSL_API_C void ksl_imgui_implot_pop_colormap(int count);
