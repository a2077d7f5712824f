// Windows, layout, tables and the style of the immediate-mode UI. Called inside a UI frame; outside
// one, and where a call would break the UI library's pairing rules (an end without its begin, a pop
// without its push, a table call outside a table), nothing happens.
#pragma once

#include "base/ksc_vec.h"

// Wraps Dear ImGui's windows, layout, tables and style as plain functions that test their
// arguments and the open scopes before passing a call on. Opening calls and pushes record a scope,
// and the matching end or pop closes it by kind, so scopes nest and close innermost first. The
// set_next calls leave a value for the window or item that follows. Pushed style lasts until its
// pop, while setters such as set_rounding and set_color write the shared style and stay in force.
struct ImGuiTableSortSpecs;

namespace ksc {
namespace imgui {

// Windows.
void set_next_window_pos(int x, int y, int condition);
void set_next_window_size(int width, int height, int condition);
void set_next_window_size_constraints(float min_width, float min_height, float max_width, float max_height);
void set_next_window_collapsed(bool collapsed, int condition);
void set_next_window_focus();
void set_next_window_bg_alpha(float alpha);
void set_next_window_content_size(float width, float height);
void set_window_pos(const char* title, float x, float y, int condition);
void set_window_size(const char* title, float width, float height, int condition);
void set_window_collapsed(const char* title, bool collapsed, int condition);
void set_window_focus(const char* title);
int begin(const char* title, int x, int y, int width, int height, int flags, int pos_condition,
          int size_condition, bool* open);
// Without a title the name comes from a counter raised by each call, such as window(3), so
// identity follows call order. A collapsed window returns 0 but has been begun and still owes its
// end().
int begin_v2(const char* title, int flags, bool* open);
void end();
int begin_child(const char* id, float width, float height, bool border, int flags);
void end_child();
void get_window_pos_size(float* x, float* y, float* width, float* height);
float get_window_width();
float get_window_height();
int is_window_hovered();
int is_any_window_hovered();

// Layout.
void same_line(float offset_from_start_x, float spacing);
void separator();
void spacing();
void bullet();
void add_widget(int code);
void indent(float width);
void unindent(float width);
// Returns the spacing it replaced, so the caller can put it back.
float set_indent_spacing(float spacing);
void group_begin();
void group_end();
// With no columns open, columns(3) opens a set, columns(2) lays it out again and columns(1) ends
// it.
void columns(int count, bool border);
void column_next();
float column_get_width(int index);
void column_set_width(int index, float width);
float column_get_offset(int index);
void column_set_offset(int index, float offset);
void set_next_item_width(float width);
void push_item_width(float width);
void pop_item_width();
float get_content_region_available_width();
void get_cursor_pos(float* x, float* y);
void get_cursor_start_pos(float* x, float* y);
void get_cursor_screen_pos(float* x, float* y);
void get_scroll(float* x, float* y);
void get_scroll_max(float* x, float* y);
// A negative axis is left alone: set_scroll(-1, 40) scrolls only vertically.
void set_scroll(float x, float y);
void set_scroll_here_y(float ratio);
void set_scroll_from_pos_y(float local_y, float ratio);
void set_item_default_focus();
void set_keyboard_focus_here(int offset);

// Tables.
int begin_table(const char* id, int column_count, int flags, const float* outer_size, float inner_width);
void end_table();
void table_next_row(int flags, float min_height);
int table_next_column();
int table_set_column_index(int index);
// The width or weight falls to 0 when neither table nor column names a sizing policy.
void table_setup_column(const char* label, int flags, float init_width_or_weight, unsigned int user_id);
void table_setup_scroll_freeze(int columns, int rows);
void table_headers_row();
void table_header(const char* label);
ImGuiTableSortSpecs* table_get_sort_specs();
int table_get_column_count();
int table_get_column_index();
int table_get_row_index();
const char* table_get_column_name(int index);
int table_get_column_flags(int index);
// Components run 0 to 255, not 0 to 1: {255, 128, 0, 255} packs to 0xFF0080FF. For a cell target,
// column -1 means the current cell.
void table_set_bg_color(int target, const float* color, int column);
void table_set_column_enabled(int index, bool enabled);

// Style.
void push_style_var_1f(int variable, float value);
void push_style_var_2f(int variable, float x, float y);
void pop_style_var(int count);
void set_frame_border_size(float size);
void set_window_border_size(float size);
int set_rounding(const char* kind, float value);
int set_frame_rounding(float value);
int set_window_rounding(float value);
void set_item_spacing(float x, float y);
void get_item_spacing(float* x, float* y);
void set_style_colors(const char* preset);
// Kinds can share a slot: 9 and 39 both give the button colour, so setting one changes the other.
int get_color_index(int kind);
void set_color(int kind, float r, float g, float b, float a);
void set_color(int kind, const vec4& color);
void get_color(int kind, float* out);
void push_style_color(int kind, const vec4& color);
// Reads four floats; null pushes nothing, so no pop is owed.
void push_style_color(int kind, const float* color);
void pop_style_color();

// Named looks, also reached through set_style_colors by their names.
void style_light_green();
void style_graphite();
void style_maya();
void style_midnight();
void style_fromhue();
void style_cherry();
void style_dark2();
void style_corporate_grey();

} // namespace imgui
} // namespace ksc
