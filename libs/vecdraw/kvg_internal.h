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
};

struct Range {
    size_t first, count;
};

struct Call {
    enum Kind { FILL, STROKE } kind = FILL;
    Paint paint;
    float scissor_xform[6];
    float scissor_ext[2];
    bool direct = false;     // a fill of one convex shape, drawn without the stencil
    std::vector<Range> fans; // fill: one fan per shape
    Range cover = {0, 0};    // fill: the bounding quad as a strip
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
};

Paint solid_paint(Color c);
void invert(const float* m, float* out);

bool backend_create(Context* ctx);
void backend_destroy(Context* ctx);
void backend_flush(Context* ctx);

} // namespace kvg
