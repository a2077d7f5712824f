// Drawing into the UI's draw lists, list clipping, text and item measures, clip rectangles, disabled
// blocks and the invisible button. Colours of the drawing calls are four floats on a 0 to 255 scale;
// null is opaque white.
#pragma once

struct ImDrawList;

namespace ksc {

// The draw list the drawing calls use: the current window's, the background or the foreground list.
ImDrawList* _get_draw_list();

namespace imgui {

void select_draw_list(int type); // 0 window, 1 background, 2 foreground; others ignored
void add_line_to_drawlist(float x1, float y1, float x2, float y2, const float* color, float thickness);
void add_bezier_curve_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                                  const float* color, float thickness, int segments);
void add_circle_to_drawlist(const float* center, float radius, const float* color, float thickness,
                            int segments, bool filled);
void add_quad_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                          const float* color, float thickness, bool filled);
void add_rect_to_drawlist(const float* minimum, const float* maximum, const float* color, float rounding,
                          float thickness, bool filled);
void add_rect_filled_multicolor_to_drawlist(const float* minimum, const float* maximum,
                                            const float* upper_left, const float* upper_right,
                                            const float* lower_right, const float* lower_left);
void add_triangle_to_drawlist(const float* p1, const float* p2, const float* p3, const float* color,
                              float thickness, bool filled);
void add_text_to_drawlist(float font_size, const float* position, const char* text, const float* color,
                          float wrap_width);

void list_clipping_begin(int count, int* first, int* last);
void list_clipping_end(int count, int first, int last);

void add_dummy(float width, float height);
void get_item_rect(float* out);
float get_font_size();
float get_text_line_height();
float get_text_line_height_with_spacing();
void calc_text_size(const char* text, const char* end, bool hide_after_double_hash, float wrap_width,
                    float* width, float* height);
void set_cur_font_display_offset(float x, float y);
void get_cur_font_display_offset(float* x, float* y);

void begin_disabled(bool disabled);
void end_disabled();
void get_item_rect_min(float* x, float* y);
void get_item_rect_max(float* x, float* y);
void push_clip_rect(float x1, float y1, float x2, float y2);
void pop_clip_rect();
void drawlist_push_clip_rect(float x1, float y1, float x2, float y2);
void drawlist_pop_clip_rect();
int invisible_button(const char* label, float width, float height, int flags);
void get_mouse_pos(float* x, float* y);
void get_mouse_pos_on_opening_current_popup(float* x, float* y);

} // namespace imgui
} // namespace ksc
