// Vector-drawing calls of the scripting API: each forwards to the core's vector-drawing operation of
// the same name, which draws on the process-wide current context (none: nothing is drawn). The kz_nvg
// entries return nothing unless their page gives results; the C calls answer 1 unless said otherwise.
#pragma once

#include "api/ksl_api_frame.h"

// Makes the current context on the caller's window's renderer; nothing without an engine core or a
// caller's window (0).
KSL_API_C int ksl_nanovg_init(bool antialias);
// Ends the current context; nothing without an engine core or a caller's window (0).
KSL_API_C int ksl_nanovg_terminate();

KSL_API_C int ksl_nanovg_begin_frame(int width, int height, float pixel_ratio);
KSL_API_C int ksl_nanovg_end_frame();

KSL_API_C int ksl_nanovg_rounded_rect_draw_fill_color(float w, float h, float radius, float x, float y,
                                                      float r, float g, float b, float a);
// The end colour is on the 0..255 scale.
KSL_API_C int ksl_nanovg_rounded_rect_draw_fill_gradient(float w, float h, float radius, float x, float y,
                                                         const float* c0, const float* c1);
KSL_API_C int ksl_nanovg_rounded_rect_draw_stroke(float w, float h, float radius, float x, float y, float r,
                                                  float g, float b, float a, float width);
KSL_API_C int ksl_nanovg_circle_draw_stroke(float radius, float x, float y, float r, float g, float b,
                                            float a, float width);
KSL_API_C int ksl_nanovg_circle_draw_fill_color(float radius, float x, float y, float r, float g, float b,
                                                float a);
KSL_API_C int ksl_nanovg_circle_draw_fill_gradient(float radius, float x, float y, const float* c0,
                                                   const float* c1);

KSL_API_C int ksl_nanovg_begin_path();
KSL_API_C int ksl_nanovg_close_path();
KSL_API_C int ksl_nanovg_path_winding(int winding);
KSL_API_C int ksl_nanovg_move_to(float x, float y);
KSL_API_C int ksl_nanovg_line_to(float x, float y);
KSL_API_C int ksl_nanovg_bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
// Strokes the current path with this colour and line width.
KSL_API_C int ksl_nanovg_stroke(float r, float g, float b, float a, float width);
// Fills the current path with this colour.
KSL_API_C int ksl_nanovg_fill_color(float r, float g, float b, float a);
KSL_API_C int ksl_nanovg_fill_paint_linear_gradient(float sx, float sy, float ex, float ey, const float* c0,
                                                    const float* c1);
KSL_API_C int ksl_nanovg_fill_paint_box_gradient(float x, float y, float w, float h, float radius,
                                                 float feather, const float* c0, const float* c1);
KSL_API_C int ksl_nanovg_fill_paint_radial_gradient(float cx, float cy, float r0, float r1, const float* c0,
                                                    const float* c1);
KSL_API_C int ksl_nanovg_circle(float radius, float x, float y);
KSL_API_C int ksl_nanovg_ellipse(float rx, float ry, float x, float y);
KSL_API_C int ksl_nanovg_rounded_rect(float x, float y, float w, float h, float radius);
KSL_API_C int ksl_nanovg_rect(float x, float y, float w, float h);

// Reads the font file at `path` for the text calls to use under `name`; nothing with no current context
// or an unreadable file (0).
KSL_API_C int ksl_nanovg_load_font(const char* name, const char* path);
KSL_API_C int ksl_nanovg_font_params(float size, const char* name, float blur);
KSL_API_C int ksl_nanovg_text_params(int align, float letter_spacing, float line_height);
KSL_API_C int ksl_nanovg_text(float x, float y, const char* text);
KSL_API_C int ksl_nanovg_text_bounds(float x, float y, float* bounds, const char* text);
KSL_API_C int ksl_nanovg_text_prepare(float size, const char* name, int align);
KSL_API_C int ksl_nanovg_text_render(float r, float g, float b, float a, float x, float y, const char* text);
KSL_API_C int ksl_nanovg_text_draw(float size, const char* name, int align, float r, float g, float b,
                                   float a, float x, float y, const char* text);

// The demonstration scene: 1 drawn, 0 with no current context.
KSL_API_C int ksl_nanovg_render_demo(int width, int height, int mouse_x, int mouse_y, float t);
KSL_API_C int ksl_nanovg_check_box_draw(float x, float y, float w, float h, bool checked, const char* label,
                                        const float* label_color, const float* check_color);
KSL_API_C int ksl_nanovg_slider_draw(float pos, float x, float y, float w, float h, const float* knob_color);
KSL_API_C int ksl_nanovg_label_draw(const char* text, float x, float y, float w, float h, const float* color);
KSL_API_C int ksl_nanovg_button_draw(int icon, const char* label, float x, float y, float w, float h,
                                     const float* color);
KSL_API_C int ksl_nanovg_window_draw(const char* title, float x, float y, float w, float h, const float* bg,
                                     const float* title_color);
KSL_API_C int ksl_nanovg_demo_graph_draw(float x, float y, float w, float h, float t);
KSL_API_C int ksl_nanovg_demo_eyes_draw(float x, float y, float w, float h, float mx, float my, float t);

KSL_API_C int ksl_nanovg_reset();
KSL_API_C int ksl_nanovg_save();
KSL_API_C int ksl_nanovg_restore();
KSL_API_C int ksl_nanovg_reset_transform();
KSL_API_C int ksl_nanovg_translate(float x, float y);
KSL_API_C int ksl_nanovg_rotate(float angle);
KSL_API_C int ksl_nanovg_scale(float x, float y);
