// The process-wide vector-drawing contexts: a registry with one current context, and one-call
// paths, paints, shapes and transforms that draw on it over the 3D view.
#pragma once

#include <atomic>
#include <initializer_list>
#include <vector>

namespace kvg {
struct Context;
}

namespace ksc {

class Renderer;

// A vector-drawing context of the registry.
struct cNVG {
    int id;
    kvg::Context* vg;
    cNVG();
};

extern std::vector<cNVG*> g_nvg_list;
extern cNVG* NVG;
extern kvg::Context* vgctx;
extern std::atomic<bool> g_nvg_initialized; // read by other windows' refused calls

void NVG_kill_all_contexts();
// The current context when the calling thread may draw on it; null with none, and null with one line
// in the log (once per context) on any thread but the one that made it.
kvg::Context* NVG_current();
// Coordinates, sizes, widths and other lengths the calls take are held within this many pixels of 0,
// as the UI's are (16 screens of 4096): a curve flattened or a shape filled there costs what one on
// the screen does.
constexpr float kNvgMaxExtent = 65536.0f;
// True when every value is a finite number, each then held to the range; false (a call that then
// draws nothing) when one is NaN or infinite.
bool NVG_held(std::initializer_list<float*> values);
kvg::Context* NVG_get_context_nvg(unsigned index);
kvg::Context* NVG_get_context(int id);

namespace nvg {

int init(Renderer* renderer, bool antialias);
int create_context(Renderer* renderer, bool antialias);
void terminate(Renderer* renderer);
unsigned get_num_contexts();
int get_context_id(unsigned index);

void begin_frame(int width, int height, float pixel_ratio);
void end_frame();

void begin_path();
void close_path();
void path_winding(int winding);
void move_to(float x, float y);
void line_to(float x, float y);
void bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
void circle(float radius, float x, float y);
void ellipse(float rx, float ry, float x, float y);
void rounded_rect(float x, float y, float w, float h, float r);
void rect(float x, float y, float w, float h);
void stroke(float r, float g, float b, float a, float width);
void fill_color(float r, float g, float b, float a);
void fill_paint_linear_gradient(float sx, float sy, float ex, float ey, const float* c0, const float* c1);
void fill_paint_box_gradient(float x, float y, float w, float h, float radius, float feather, const float* c0,
                             const float* c1);
void fill_paint_radial_gradient(float cx, float cy, float r0, float r1, const float* c0, const float* c1);

// Compound shapes: the size comes before the position. Gradient end colours are on the 0..255 scale.
void rounded_rect_draw_fill_color(float w, float h, float radius, float x, float y, float r, float g, float b,
                                  float a);
void rounded_rect_draw_fill_gradient(float w, float h, float radius, float x, float y, const float* c0,
                                     const float* c1);
void rounded_rect_draw_stroke(float w, float h, float radius, float x, float y, float r, float g, float b,
                              float a, float width);
void circle_draw_fill_color(float radius, float x, float y, float r, float g, float b, float a);
void circle_draw_fill_gradient(float radius, float x, float y, const float* c0, const float* c1);
void circle_draw_stroke(float radius, float x, float y, float r, float g, float b, float a, float width);
void ellipse_draw_fill_color(float rx, float ry, float x, float y, float r, float g, float b, float a);
void ellipse_draw_fill_gradient(float rx, float ry, float x, float y, const float* c0, const float* c1);
void ellipse_draw_stroke(float rx, float ry, float x, float y, float r, float g, float b, float a,
                         float width);

// Text. Alignment values: horizontal 1 left, 2 centre, 4 right; vertical 8 top, 16 middle, 32 bottom,
// 64 baseline. load_font: true when the font was read (false with no current context).
bool load_font(const char* name, const char* path);
void font_params(float size, const char* name, float blur);
void text_params(int align, float letter_spacing, float line_height);
void text(float x, float y, const char* text);
// Nothing when the text or the bounds are null; else min x, min y, max x, max y.
void text_bounds(float x, float y, float* bounds, const char* text);
// An alignment of 0 is left on the baseline.
void text_prepare(float size, const char* name, int align);
void text_render(float r, float g, float b, float a, float x, float y, const char* text);
void text_draw(float size, const char* name, int align, float r, float g, float b, float a, float x, float y,
               const char* text);
// A rounded rectangle behind the text's bounds, in the fill colour (r, g, b, a) given.
void text_color_background(float x, float y, float r, float g, float b, float a, float radius,
                           const char* text);

void reset();
void save();
void restore();
void reset_transform();
void translate(float x, float y);
void rotate(float angle);
void scale(float x, float y);

// The demonstration scene and widgets on the current context.
// False with no current context; else the whole demo scene in a frame of its own.
bool render_demo(int width, int height, int mouse_x, int mouse_y, float t);
void check_box_draw(float x, float y, float w, float h, bool checked, const char* label,
                    const float* label_color, const float* check_color);
void slider_draw(float pos, float x, float y, float w, float h, const float* knob_color);
void label_draw(const char* text, float x, float y, float w, float h, const float* color);
void button_draw(int icon, const char* label, float x, float y, float w, float h, const float* color);
void window_draw(const char* title, float x, float y, float w, float h, const float* bg,
                 const float* title_color);
void demo_graph_draw(float x, float y, float w, float h, float t);
void demo_eyes_draw(float x, float y, float w, float h, float mx, float my, float t);

} // namespace nvg
} // namespace ksc
