// The records behind a kvg context: drawing state, the path being built and the frame's draw calls.
#pragma once

#include "kvg.h"

#include <cstddef>
#include <vector>

namespace kvg {

struct Pt {
    float x, y;
};

struct SubPath {
    std::vector<Pt> pts; // frame coordinates, curves already flattened
    bool closed = false;
    int winding = SOLID;
};

enum {
    TEXT_LEFT = 1,
    TEXT_CENTER = 2,
    TEXT_RIGHT = 4,
    TEXT_TOP = 8,
    TEXT_MIDDLE = 16,
    TEXT_BOTTOM = 32,
    TEXT_BASELINE = 64
};

struct State {
    Paint fill, stroke;
    float stroke_width = 1;
    float miter_limit = 10;
    int cap = BUTT;
    int join = MITER;
    float alpha = 1;
    float xform[6] = {1, 0, 0, 1, 0, 0};
    float scissor_xform[6] = {1, 0, 0, 1, 0, 0};
    float scissor_ext[2] = {-1, -1}; // negative: no scissor
    int font = -1;
    float font_size = 16;
    float letter_spacing = 0;
    float line_height = 1;
    int align = TEXT_LEFT | TEXT_BASELINE;
};

struct Fonts;

struct Range {
    size_t first, count;
};

struct Call {
    enum Kind { FILL, STROKE, TEXT } kind = FILL;
    Paint paint;
    float scissor_xform[6];
    float scissor_ext[2];
    bool direct = false;     // a fill of one convex shape, drawn without the stencil
    std::vector<Range> fans; // fill: one fan per shape
    Range cover = {0, 0};    // fill: the bounding quad as a strip
    Range fringe = {0, 0};   // fill: anti-aliased edge triangles (none without ANTIALIAS)
    Range tris = {0, 0};     // stroke: triangles
};

struct Context {
    GlFuncs gl;
    int flags = 0;
    float view_w = 1, view_h = 1;
    std::vector<State> states;
    std::vector<SubPath> paths;
    std::vector<float> verts;
    std::vector<Call> calls;
    GLuint program = 0;
    GLuint buffer = 0;
    GLint loc_view = -1, loc_frag = -1;
    GLuint atlas = 0;
    Fonts* fonts = nullptr;
};

// Vertices are x, y, u, v: frame coordinates and, for text, the glyph atlas position.
const int ATLAS_SIZE = 1024;
void push_vertex(Context* ctx, float x, float y, float u, float v);
size_t vertex_count(const Context* ctx);
State& state(Context* ctx);
Pt apply(const float* m, float x, float y);
float transform_scale(const float* m);
Paint painted(Paint p, float alpha);
Paint solid_paint(Color c);
void invert(const float* m, float* out);

bool fonts_create(Context* ctx);
void fonts_destroy(Context* ctx);
// Between frames: an atlas three quarters full starts again empty, so that text of changing sizes
// keeps finding room; no glyph of the coming frame refers to the old places.
void fonts_frame_start(Context* ctx);
// Writes a w x h block of 8-bit coverage into the atlas at (x, y).
void backend_upload_glyph(Context* ctx, int x, int y, int w, int h, const unsigned char* pixels, int pitch);

bool backend_create(Context* ctx);
void backend_destroy(Context* ctx);
void backend_flush(Context* ctx);

} // namespace kvg
