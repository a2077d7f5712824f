// Vector-drawing calls of the scripting API: each forwards to the core's vector-drawing operation of
// the same name, which draws on the process-wide current context (none: nothing is drawn), from the
// window that made it (kz_nvg.init) only. The kz_nvg
// entries return nothing unless their page gives results; the C calls answer 1 unless said otherwise.
// The calls are exported with C++ linkage (their symbols carry their parameter types) and under
// their plain names as well.
// Coordinates count in pixels from the top-left corner of the begin_frame area (y grows downwards) and
// colours run from 0 to 1. Coordinates, sizes and widths are held within 65536 pixels of 0; a call given
// one that is not a number or is infinite draws nothing.
#pragma once

#include "api/ksl_api_frame.h"

// Makes the current context on the caller's window's renderer: 1, and from then on vector drawing
// serves that window alone (its context lives in that window's GL context). Once made, a call from
// that window answers 1, from any other 0; nothing without an engine core or a caller's window (0).
// Every kz_nvg call from another window draws nothing, and the first of each window writes one line
// naming both windows.
KSL_API_CPP int ksl_nanovg_init(bool antialias);
// Frees the vector-drawing contexts, from the window they serve (or with none made): 1; 0 without an
// engine core or a caller's window, or from another window (nothing is freed then).
KSL_API_CPP int ksl_nanovg_terminate();

// Starts a frame of vector drawing over a width x height pixel area, whose coordinates count from its
// top-left corner (y grows downwards; pixel_ratio: device pixels per drawing unit); drawing calls go
// between it and end_frame.
KSL_API_CPP int ksl_nanovg_begin_frame(int width, int height, float pixel_ratio);
// Ends the frame and draws everything queued since begin_frame.
KSL_API_CPP int ksl_nanovg_end_frame();

KSL_API_CPP int ksl_nanovg_rounded_rect_draw_fill_color(float w, float h, float radius, float x, float y,
                                                        float r, float g, float b, float a);
// The end colour is on the 0..255 scale.
KSL_API_CPP int ksl_nanovg_rounded_rect_draw_fill_gradient(float w, float h, float radius, float x, float y,
                                                           const float* c0, const float* c1);
KSL_API_CPP int ksl_nanovg_rounded_rect_draw_stroke(float w, float h, float radius, float x, float y, float r,
                                                    float g, float b, float a, float width);
KSL_API_CPP int ksl_nanovg_circle_draw_stroke(float radius, float x, float y, float r, float g, float b,
                                              float a, float width);
KSL_API_CPP int ksl_nanovg_circle_draw_fill_color(float radius, float x, float y, float r, float g, float b,
                                                  float a);
KSL_API_CPP int ksl_nanovg_circle_draw_fill_gradient(float radius, float x, float y, const float* c0,
                                                     const float* c1);

KSL_API_CPP int ksl_nanovg_begin_path();
// Closes the current sub-path with a line back to its start.
KSL_API_CPP int ksl_nanovg_close_path();
// Makes the current sub-path a solid shape (1) or a hole (2) in the shapes around it.
KSL_API_CPP int ksl_nanovg_path_winding(int winding);
// Starts a new sub-path at x, y.
KSL_API_CPP int ksl_nanovg_move_to(float x, float y);
// Adds a line from the last point to x, y.
KSL_API_CPP int ksl_nanovg_line_to(float x, float y);
// Adds a cubic Bezier curve to x, y with control points c1 and c2.
KSL_API_CPP int ksl_nanovg_bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
// Strokes the current path with lines of `width` pixels in the colour r, g, b, a (0 to 1).
KSL_API_CPP int ksl_nanovg_stroke(float r, float g, float b, float a, float width);
// Fills the current path with this colour.
KSL_API_CPP int ksl_nanovg_fill_color(float r, float g, float b, float a);
// Fills the current path with a gradient from colour c0 at sx, sy to colour c1 at ex, ey (each four
// numbers 0 to 1).
KSL_API_CPP int ksl_nanovg_fill_paint_linear_gradient(float sx, float sy, float ex, float ey, const float* c0,
                                                      const float* c1);
// Fills the current path with a gradient from colour c0 inside the rounded box x, y, w, h to c1
// outside it, blurred over `feather` pixels.
KSL_API_CPP int ksl_nanovg_fill_paint_box_gradient(float x, float y, float w, float h, float radius,
                                                   float feather, const float* c0, const float* c1);
// Fills the current path with a gradient around cx, cy from colour c0 at radius r0 to c1 at radius r1.
KSL_API_CPP int ksl_nanovg_fill_paint_radial_gradient(float cx, float cy, float r0, float r1, const float* c0,
                                                      const float* c1);
// Adds a circle of `radius` centred on x, y to the current path.
KSL_API_CPP int ksl_nanovg_circle(float radius, float x, float y);
// Adds an ellipse of radii rx, ry centred on x, y to the current path.
KSL_API_CPP int ksl_nanovg_ellipse(float rx, float ry, float x, float y);
// Adds a rectangle with corners rounded by `radius` to the current path.
KSL_API_CPP int ksl_nanovg_rounded_rect(float x, float y, float w, float h, float radius);
// Adds the rectangle x, y, w, h to the current path.
KSL_API_CPP int ksl_nanovg_rect(float x, float y, float w, float h);

// Reads the font file at `path` for the text calls to use under `name`; nothing with no current context
// or an unreadable file (0).
KSL_API_CPP int ksl_nanovg_load_font(const char* name, const char* path);
// Chooses the font loaded under `name` and its size in pixels for the next texts (blur is not used).
KSL_API_CPP int ksl_nanovg_font_params(float size, const char* name, float blur);
// Sets the alignment of the next texts (horizontal 1 left, 2 centre, 4 right, added to vertical 8
// top, 16 middle, 32 bottom, 64 baseline), the letter spacing and the line height.
KSL_API_CPP int ksl_nanovg_text_params(int align, float letter_spacing, float line_height);
// Draws one line of UTF-8 text at x, y in the fill colour with the font chosen by font_params.
KSL_API_CPP int ksl_nanovg_text(float x, float y, const char* text);
// Answers the box the text would take at x, y: min x, min y, max x, max y (zeros without a font).
KSL_API_CPP int ksl_nanovg_text_bounds(float x, float y, float* bounds, const char* text);
KSL_API_CPP int ksl_nanovg_text_prepare(float size, const char* name, int align);
KSL_API_CPP int ksl_nanovg_text_render(float r, float g, float b, float a, float x, float y,
                                       const char* text);
// Draws a line of text at x, y in the font loaded under `name` at `size` pixels, with the alignment
// (0: left) and colour given.
KSL_API_CPP int ksl_nanovg_text_draw(float size, const char* name, int align, float r, float g, float b,
                                     float a, float x, float y, const char* text);

// Draws the demonstration scene in a frame of its own, at the mouse position and time t given: 1
// drawn, 0 with no current context.
KSL_API_CPP int ksl_nanovg_render_demo(int width, int height, int mouse_x, int mouse_y, float t);
// Draws a check box with its label at x, y, w, h, ticked when `checked`.
KSL_API_CPP int ksl_nanovg_check_box_draw(float x, float y, float w, float h, bool checked, const char* label,
                                          const float* label_color, const float* check_color);
// Draws a slider in x, y, w, h with its knob at `pos` (0 to 1) in the knob colour.
KSL_API_CPP int ksl_nanovg_slider_draw(float pos, float x, float y, float w, float h,
                                       const float* knob_color);
// Draws a text label in the box x, y, w, h in the colour given.
KSL_API_CPP int ksl_nanovg_label_draw(const char* text, float x, float y, float w, float h,
                                      const float* color);
// Draws a button with an icon (a symbol-font code point, 0 for none) and a label in x, y, w, h.
KSL_API_CPP int ksl_nanovg_button_draw(int icon, const char* label, float x, float y, float w, float h,
                                       const float* color);
// Draws a window frame with a title bar at x, y, w, h, with the background and title colours given
// (none: the defaults).
KSL_API_CPP int ksl_nanovg_window_draw(const char* title, float x, float y, float w, float h, const float* bg,
                                       const float* title_color);
// Draws the demonstration graph in x, y, w, h, animated by the time t in seconds.
KSL_API_CPP int ksl_nanovg_demo_graph_draw(float x, float y, float w, float h, float t);
// Draws the demonstration eyes in x, y, w, h, looking at mx, my, blinking with the time t.
KSL_API_CPP int ksl_nanovg_demo_eyes_draw(float x, float y, float w, float h, float mx, float my, float t);

// Resets the drawing state (colours, transform, font) to the defaults.
KSL_API_CPP int ksl_nanovg_reset();
// Pushes the drawing state, to be brought back by restore.
KSL_API_CPP int ksl_nanovg_save();
// Pops the drawing state pushed by the last save.
KSL_API_CPP int ksl_nanovg_restore();
// Resets the transform to the identity.
KSL_API_CPP int ksl_nanovg_reset_transform();
// Moves the origin of later drawing by x, y.
KSL_API_CPP int ksl_nanovg_translate(float x, float y);
// Rotates later drawing by `angle` radians.
KSL_API_CPP int ksl_nanovg_rotate(float angle);
// Scales later drawing by x, y.
KSL_API_CPP int ksl_nanovg_scale(float x, float y);
