/*
 * Gives scripts vector drawing through ksc::nvg. Starting and stopping need the renderer of the
 * caller's window, which is looked up first and answers 0 when there is none. The drawing calls
 * take no renderer: they act on what ksc::nvg holds and return 1 once the call is made, which says
 * nothing about whether anything was drawn. The usual order is init, then for each frame
 * begin_frame, the drawing, and end_frame, with terminate last. Real results come from init,
 * terminate, load_font and render_demo alone. The block at the end lists each call again with its
 * parameters, so a changed signature has to be changed there too.
 */
#include "api/ui/ksl_api_nvg.h"

#include "ksl_engine_services.h"
#include "ksl_window3d.h"
#include "vector/ksc_nvg.h"

namespace {

// The renderer of the caller's window, or null without an engine core or such a window.
ksc::Renderer* caller_renderer() {
    // The engine core is tested before the window is asked for, so no window lookup is made
    // without a core.
    if (!ksl::api::core()) return nullptr;
    ksl::Window3D* window = ksl::api::window(0);
    // A window that has no renderer yields null as well, so callers have a single case to test.
    return window ? window->get_renderer() : nullptr;
}

} // namespace

// Returns the result of ksc::nvg::init as it is; 0 also stands for a missing core, window or
// renderer.
int ksl_nanovg_init(bool antialias) {
    ksc::Renderer* renderer = caller_renderer();
    return renderer ? ksc::nvg::init(renderer, antialias) : 0;
}

// Success is judged by the state left behind, as the terminate call's own result is not used. A
// missing renderer answers 0 and leaves everything as it was.
int ksl_nanovg_terminate() {
    ksc::Renderer* renderer = caller_renderer();
    if (!renderer) return 0;
    ksc::nvg::terminate(renderer);
    // Must be read after the terminate call: a flag now false gives 1, and one still set gives 0.
    // A flag that was false all along also gives 1.
    return ksc::g_nvg_initialized ? 0 : 1;
}

// NanoVG expects the window's size here and, as pixel ratio, the framebuffer width divided by the
// window width: a window 800 wide over a framebuffer 1600 wide gives 2. Starting a frame also
// resets the drawing state, so fonts and transforms set earlier have to be set again.
int ksl_nanovg_begin_frame(int width, int height, float pixel_ratio) {
    ksc::nvg::begin_frame(width, height, pixel_ratio);
    return 1;
}

// NanoVG collects the drawing of a frame and sends it to the graphics device here, so a frame that
// is begun and not ended shows nothing.
int ksl_nanovg_end_frame() {
    ksc::nvg::end_frame();
    return 1;
}

// Size and radius come before the position, the reverse of ksl_nanovg_rounded_rect. A box 200 by
// 40 with radius 5 at (10, 20) is passed as 200, 40, 5, 10, 20, followed by the colour.
int ksl_nanovg_rounded_rect_draw_fill_color(float w, float h, float radius, float x, float y, float r,
                                            float g, float b, float a) {
    ksc::nvg::rounded_rect_draw_fill_color(w, h, radius, x, y, r, g, b, a);
    return 1;
}

// The gradient's colours arrive as float pointers, while the plain fill takes four separate
// numbers; the pointers are passed on unread.
int ksl_nanovg_rounded_rect_draw_fill_gradient(float w, float h, float radius, float x, float y,
                                               const float* c0, const float* c1) {
    ksc::nvg::rounded_rect_draw_fill_gradient(w, h, radius, x, y, c0, c1);
    return 1;
}

// The last argument is the line's width, not to be confused with `w`, the width of the box.
int ksl_nanovg_rounded_rect_draw_stroke(float w, float h, float radius, float x, float y, float r, float g,
                                        float b, float a, float width) {
    ksc::nvg::rounded_rect_draw_stroke(w, h, radius, x, y, r, g, b, a, width);
    return 1;
}

// The radius leads and the position follows, an order shared by the circle calls here and
// different from NanoVG's own, which puts the centre first.
int ksl_nanovg_circle_draw_stroke(float radius, float x, float y, float r, float g, float b, float a,
                                  float width) {
    ksc::nvg::circle_draw_stroke(radius, x, y, r, g, b, a, width);
    return 1;
}

int ksl_nanovg_circle_draw_fill_color(float radius, float x, float y, float r, float g, float b, float a) {
    ksc::nvg::circle_draw_fill_color(radius, x, y, r, g, b, a);
    return 1;
}

int ksl_nanovg_circle_draw_fill_gradient(float radius, float x, float y, const float* c0, const float* c1) {
    ksc::nvg::circle_draw_fill_gradient(radius, x, y, c0, c1);
    return 1;
}

// NanoVG drops the path built so far, so this belongs before the first shape of each new figure.
// Without it, the next fill or stroke would include the earlier shapes again.
int ksl_nanovg_begin_path() {
    ksc::nvg::begin_path();
    return 1;
}

// Joins the current sub-path's last point to its first; without it, a stroked outline stays open.
int ksl_nanovg_close_path() {
    ksc::nvg::close_path();
    return 1;
}

// In NanoVG this applies to the sub-path added last, so it comes right after the shape it is meant
// for. It decides whether that shape is solid or cuts a hole in the path.
int ksl_nanovg_path_winding(int winding) {
    ksc::nvg::path_winding(winding);
    return 1;
}

// Starts a new sub-path at the point, so one path can hold several separate outlines.
int ksl_nanovg_move_to(float x, float y) {
    ksc::nvg::move_to(x, y);
    return 1;
}

// Continues from the last point, so a ksl_nanovg_move_to has to come first.
int ksl_nanovg_line_to(float x, float y) {
    ksc::nvg::line_to(x, y);
    return 1;
}

// Takes both control points and then the end point; the curve starts at the path's last point.
int ksl_nanovg_bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    ksc::nvg::bezier_to(c1x, c1y, c2x, c2y, x, y);
    return 1;
}

// Colour and line width are given together on each call, so no earlier setting of either needs to
// be made by the script.
int ksl_nanovg_stroke(float r, float g, float b, float a, float width) {
    ksc::nvg::stroke(r, g, b, a, width);
    return 1;
}

int ksl_nanovg_fill_color(float r, float g, float b, float a) {
    ksc::nvg::fill_color(r, g, b, a);
    return 1;
}

// Takes two points and then two colour pointers. In NanoVG gradient points are in the current
// coordinate system, so they move with the transform in force.
int ksl_nanovg_fill_paint_linear_gradient(float sx, float sy, float ex, float ey, const float* c0,
                                          const float* c1) {
    ksc::nvg::fill_paint_linear_gradient(sx, sy, ex, ey, c0, c1);
    return 1;
}

// Here the position comes before the size, as in ksl_nanovg_rounded_rect, and `feather` sets how
// soft the edge of the box is.
int ksl_nanovg_fill_paint_box_gradient(float x, float y, float w, float h, float radius, float feather,
                                       const float* c0, const float* c1) {
    ksc::nvg::fill_paint_box_gradient(x, y, w, h, radius, feather, c0, c1);
    return 1;
}

int ksl_nanovg_fill_paint_radial_gradient(float cx, float cy, float r0, float r1, const float* c0,
                                          const float* c1) {
    ksc::nvg::fill_paint_radial_gradient(cx, cy, r0, r1, c0, c1);
    return 1;
}

// Adds a circle to the current path and takes no colour; the circle_draw calls above take their
// colour along with the shape.
int ksl_nanovg_circle(float radius, float x, float y) {
    ksc::nvg::circle(radius, x, y);
    return 1;
}

// The two radii come first and the centre after them, as with the circle calls.
int ksl_nanovg_ellipse(float rx, float ry, float x, float y) {
    ksc::nvg::ellipse(rx, ry, x, y);
    return 1;
}

// Position first, then size, then radius. Arguments copied from a rounded_rect_draw call would
// compile, being all floats, but place the box wrongly.
int ksl_nanovg_rounded_rect(float x, float y, float w, float h, float radius) {
    ksc::nvg::rounded_rect(x, y, w, h, radius);
    return 1;
}

int ksl_nanovg_rect(float x, float y, float w, float h) {
    ksc::nvg::rect(x, y, w, h);
    return 1;
}

// One of the calls whose result matters: 0 means the font was not loaded. The name given here is
// the one to pass to the text calls that take a font name.
int ksl_nanovg_load_font(const char* name, const char* path) {
    return ksc::nvg::load_font(name, path) ? 1 : 0;
}

// Sets size, face and blur for the text that follows and draws nothing itself.
int ksl_nanovg_font_params(float size, const char* name, float blur) {
    ksc::nvg::font_params(size, name, blur);
    return 1;
}

// Alignment decides which point of the text the x and y of ksl_nanovg_text refer to, so it has to
// be set before the text is drawn or measured.
int ksl_nanovg_text_params(int align, float letter_spacing, float line_height) {
    ksc::nvg::text_params(align, letter_spacing, line_height);
    return 1;
}

// Takes neither font nor size, so these come from the state set beforehand.
int ksl_nanovg_text(float x, float y, const char* text) {
    ksc::nvg::text(x, y, text);
    return 1;
}

// NanoVG writes four floats to `bounds`, the left, top, right and bottom edges, so the array needs
// room for four. Measuring uses the font settings in force, which should be the same as for the
// drawing. The return value is a constant and not the text's width.
int ksl_nanovg_text_bounds(float x, float y, float* bounds, const char* text) {
    ksc::nvg::text_bounds(x, y, bounds, text);
    return 1;
}

// First half of a split text draw: set the font once here, then call ksl_nanovg_text_render for
// each string that shares it.
int ksl_nanovg_text_prepare(float size, const char* name, int align) {
    ksc::nvg::text_prepare(size, name, align);
    return 1;
}

// Takes colour and position before the text but no font, which has to be prepared earlier.
int ksl_nanovg_text_render(float r, float g, float b, float a, float x, float y, const char* text) {
    ksc::nvg::text_render(r, g, b, a, x, y, text);
    return 1;
}

// Its parameters are those of ksl_nanovg_text_prepare followed by those of ksl_nanovg_text_render,
// in the same order, for a string that shares its font with no other.
int ksl_nanovg_text_draw(float size, const char* name, int align, float r, float g, float b, float a, float x,
                         float y, const char* text) {
    ksc::nvg::text_draw(size, name, align, r, g, b, a, x, y, text);
    return 1;
}

// Turns the demo's own bool into 1 or 0, unlike the other two demo calls, which answer 1
// regardless.
int ksl_nanovg_render_demo(int width, int height, int mouse_x, int mouse_y, float t) {
    return ksc::nvg::render_demo(width, height, mouse_x, mouse_y, t) ? 1 : 0;
}

// `checked` is passed by value: the call paints the box in that state and cannot change it, so
// handling the click and keeping the state are up to the script.
int ksl_nanovg_check_box_draw(float x, float y, float w, float h, bool checked, const char* label,
                              const float* label_color, const float* check_color) {
    ksc::nvg::check_box_draw(x, y, w, h, checked, label, label_color, check_color);
    return 1;
}

// The knob's position is also an input only; the script works out a new `pos` itself and passes it
// on the next draw.
int ksl_nanovg_slider_draw(float pos, float x, float y, float w, float h, const float* knob_color) {
    ksc::nvg::slider_draw(pos, x, y, w, h, knob_color);
    return 1;
}

// The text comes first here, while ksl_nanovg_text puts it last.
int ksl_nanovg_label_draw(const char* text, float x, float y, float w, float h, const float* color) {
    ksc::nvg::label_draw(text, x, y, w, h, color);
    return 1;
}

// The icon number precedes the label and is passed on without a range check.
int ksl_nanovg_button_draw(int icon, const char* label, float x, float y, float w, float h,
                           const float* color) {
    ksc::nvg::button_draw(icon, label, x, y, w, h, color);
    return 1;
}

// Two colour pointers follow the box, the background's first and the title's second.
int ksl_nanovg_window_draw(const char* title, float x, float y, float w, float h, const float* bg,
                           const float* title_color) {
    ksc::nvg::window_draw(title, x, y, w, h, bg, title_color);
    return 1;
}

int ksl_nanovg_demo_graph_draw(float x, float y, float w, float h, float t) {
    ksc::nvg::demo_graph_draw(x, y, w, h, t);
    return 1;
}

// Needs the mouse position besides the time, where ksl_nanovg_demo_graph_draw needs the time
// alone.
int ksl_nanovg_demo_eyes_draw(float x, float y, float w, float h, float mx, float my, float t) {
    ksc::nvg::demo_eyes_draw(x, y, w, h, mx, my, t);
    return 1;
}

// NanoVG puts the current state back to its defaults and leaves the saved states alone, so a later
// restore still works.
int ksl_nanovg_reset() {
    ksc::nvg::reset();
    return 1;
}

// NanoVG pushes a copy of the current state, with its transform, paints and font settings, and
// goes on with the same values. Each save needs its ksl_nanovg_restore.
int ksl_nanovg_save() {
    ksc::nvg::save();
    return 1;
}

// Brings back the state of the latest save. Putting a save and a restore around a widget keeps its
// transform and colours from reaching what is drawn next.
int ksl_nanovg_restore() {
    ksc::nvg::restore();
    return 1;
}

// Clears the transform alone, keeping colours and font, whereas ksl_nanovg_reset clears them all.
int ksl_nanovg_reset_transform() {
    ksc::nvg::reset_transform();
    return 1;
}

// Transforms add up, and their order counts. Translate by (100, 50) and then scale by 2, and the
// point (10, 10) lands on (120, 70); scale first and then translate, and it lands on (220, 120).
int ksl_nanovg_translate(float x, float y) {
    ksc::nvg::translate(x, y);
    return 1;
}

// The angle is in radians, and the turn is about the current origin. To turn a shape about its own
// centre, translate to the centre first and draw the shape around (0, 0).
int ksl_nanovg_rotate(float angle) {
    ksc::nvg::rotate(angle);
    return 1;
}

// Takes a factor for each axis, so equal values keep the proportions, and 1 leaves that axis as it
// is.
int ksl_nanovg_scale(float x, float y) {
    ksc::nvg::scale(x, y);
    return 1;
}

// ---- The plain names of the calls ----

KSL_API_PLAIN_NAME(ksl_nanovg_init, (bool antialias), (antialias))
KSL_API_PLAIN_NAME(ksl_nanovg_terminate, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_begin_frame, (int width, int height, float pixel_ratio),
                   (width, height, pixel_ratio))
KSL_API_PLAIN_NAME(ksl_nanovg_end_frame, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_rounded_rect_draw_fill_color,
                   (float w, float h, float radius, float x, float y, float r, float g, float b, float a),
                   (w, h, radius, x, y, r, g, b, a))
KSL_API_PLAIN_NAME(ksl_nanovg_rounded_rect_draw_fill_gradient,
                   (float w, float h, float radius, float x, float y, const float* c0, const float* c1),
                   (w, h, radius, x, y, c0, c1))
KSL_API_PLAIN_NAME(ksl_nanovg_rounded_rect_draw_stroke,
                   (float w, float h, float radius, float x, float y, float r, float g, float b, float a,
                    float width),
                   (w, h, radius, x, y, r, g, b, a, width))
KSL_API_PLAIN_NAME(ksl_nanovg_circle_draw_stroke,
                   (float radius, float x, float y, float r, float g, float b, float a, float width),
                   (radius, x, y, r, g, b, a, width))
KSL_API_PLAIN_NAME(ksl_nanovg_circle_draw_fill_color,
                   (float radius, float x, float y, float r, float g, float b, float a),
                   (radius, x, y, r, g, b, a))
KSL_API_PLAIN_NAME(ksl_nanovg_circle_draw_fill_gradient,
                   (float radius, float x, float y, const float* c0, const float* c1), (radius, x, y, c0, c1))
KSL_API_PLAIN_NAME(ksl_nanovg_begin_path, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_close_path, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_path_winding, (int winding), (winding))
KSL_API_PLAIN_NAME(ksl_nanovg_move_to, (float x, float y), (x, y))
KSL_API_PLAIN_NAME(ksl_nanovg_line_to, (float x, float y), (x, y))
KSL_API_PLAIN_NAME(ksl_nanovg_bezier_to, (float c1x, float c1y, float c2x, float c2y, float x, float y),
                   (c1x, c1y, c2x, c2y, x, y))
KSL_API_PLAIN_NAME(ksl_nanovg_stroke, (float r, float g, float b, float a, float width), (r, g, b, a, width))
KSL_API_PLAIN_NAME(ksl_nanovg_fill_color, (float r, float g, float b, float a), (r, g, b, a))
KSL_API_PLAIN_NAME(ksl_nanovg_fill_paint_linear_gradient,
                   (float sx, float sy, float ex, float ey, const float* c0, const float* c1),
                   (sx, sy, ex, ey, c0, c1))
KSL_API_PLAIN_NAME(ksl_nanovg_fill_paint_box_gradient,
                   (float x, float y, float w, float h, float radius, float feather, const float* c0,
                    const float* c1),
                   (x, y, w, h, radius, feather, c0, c1))
KSL_API_PLAIN_NAME(ksl_nanovg_fill_paint_radial_gradient,
                   (float cx, float cy, float r0, float r1, const float* c0, const float* c1),
                   (cx, cy, r0, r1, c0, c1))
KSL_API_PLAIN_NAME(ksl_nanovg_circle, (float radius, float x, float y), (radius, x, y))
KSL_API_PLAIN_NAME(ksl_nanovg_ellipse, (float rx, float ry, float x, float y), (rx, ry, x, y))
KSL_API_PLAIN_NAME(ksl_nanovg_rounded_rect, (float x, float y, float w, float h, float radius),
                   (x, y, w, h, radius))
KSL_API_PLAIN_NAME(ksl_nanovg_rect, (float x, float y, float w, float h), (x, y, w, h))
KSL_API_PLAIN_NAME(ksl_nanovg_load_font, (const char* name, const char* path), (name, path))
KSL_API_PLAIN_NAME(ksl_nanovg_font_params, (float size, const char* name, float blur), (size, name, blur))
KSL_API_PLAIN_NAME(ksl_nanovg_text_params, (int align, float letter_spacing, float line_height),
                   (align, letter_spacing, line_height))
KSL_API_PLAIN_NAME(ksl_nanovg_text, (float x, float y, const char* text), (x, y, text))
KSL_API_PLAIN_NAME(ksl_nanovg_text_bounds, (float x, float y, float* bounds, const char* text),
                   (x, y, bounds, text))
KSL_API_PLAIN_NAME(ksl_nanovg_text_prepare, (float size, const char* name, int align), (size, name, align))
KSL_API_PLAIN_NAME(ksl_nanovg_text_render,
                   (float r, float g, float b, float a, float x, float y, const char* text),
                   (r, g, b, a, x, y, text))
KSL_API_PLAIN_NAME(ksl_nanovg_text_draw,
                   (float size, const char* name, int align, float r, float g, float b, float a, float x,
                    float y, const char* text),
                   (size, name, align, r, g, b, a, x, y, text))
KSL_API_PLAIN_NAME(ksl_nanovg_render_demo, (int width, int height, int mouse_x, int mouse_y, float t),
                   (width, height, mouse_x, mouse_y, t))
KSL_API_PLAIN_NAME(ksl_nanovg_check_box_draw,
                   (float x, float y, float w, float h, bool checked, const char* label,
                    const float* label_color, const float* check_color),
                   (x, y, w, h, checked, label, label_color, check_color))
KSL_API_PLAIN_NAME(ksl_nanovg_slider_draw,
                   (float pos, float x, float y, float w, float h, const float* knob_color),
                   (pos, x, y, w, h, knob_color))
KSL_API_PLAIN_NAME(ksl_nanovg_label_draw,
                   (const char* text, float x, float y, float w, float h, const float* color),
                   (text, x, y, w, h, color))
KSL_API_PLAIN_NAME(ksl_nanovg_button_draw,
                   (int icon, const char* label, float x, float y, float w, float h, const float* color),
                   (icon, label, x, y, w, h, color))
KSL_API_PLAIN_NAME(ksl_nanovg_window_draw,
                   (const char* title, float x, float y, float w, float h, const float* bg,
                    const float* title_color),
                   (title, x, y, w, h, bg, title_color))
KSL_API_PLAIN_NAME(ksl_nanovg_demo_graph_draw, (float x, float y, float w, float h, float t), (x, y, w, h, t))
KSL_API_PLAIN_NAME(ksl_nanovg_demo_eyes_draw,
                   (float x, float y, float w, float h, float mx, float my, float t), (x, y, w, h, mx, my, t))
KSL_API_PLAIN_NAME(ksl_nanovg_reset, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_save, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_restore, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_reset_transform, (), ())
KSL_API_PLAIN_NAME(ksl_nanovg_translate, (float x, float y), (x, y))
KSL_API_PLAIN_NAME(ksl_nanovg_rotate, (float angle), (angle))
KSL_API_PLAIN_NAME(ksl_nanovg_scale, (float x, float y), (x, y))
