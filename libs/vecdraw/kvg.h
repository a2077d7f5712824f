// A small 2D vector-drawing library on OpenGL 2: paths of lines and curves, filled (convex paths
// directly, any other shape stencil-then-cover with the non-zero rule) or stroked with caps and
// joins, painted with solid colours or linear, box and radial gradients, under a 2x3 transform and
// a scissor rectangle, and text in TrueType fonts. Calls are recorded between begin_frame and end_frame and
// drawn at end_frame.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

namespace kvg {

// The GL entry points beyond GL 1.1 that drawing needs; the caller fills them from its own table.
// A context is refused when any of them is null.
struct GlFuncs {
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM4FVPROC Uniform4fv = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray = nullptr;
    PFNGLSTENCILOPSEPARATEPROC StencilOpSeparate = nullptr;
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    // Optional (GL 3 and later): the drawing then sets its vertex state on array 0, not on the
    // caller's vertex array, and binds the caller's back afterwards.
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
};

// Creation flags.
enum { ANTIALIAS = 1, STENCIL_STROKES = 2 };
// Path winding: solid shapes and holes.
enum { SOLID = 1, HOLE = 2 };
enum { BUTT = 0, ROUND = 1, SQUARE = 2, BEVEL = 3, MITER = 4 };

struct Color {
    float r, g, b, a;
};

Color rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
Color rgbaf(float r, float g, float b, float a);
// Hue 0..1 around the wheel, saturation and lightness 0..1, alpha 0..255.
Color hsla(float h, float s, float l, unsigned char a);

// A paint: a gradient in its own frame (the transform current when it was made).
struct Paint {
    int kind;       // 0 linear, 1 radial, 2 box
    float xform[6]; // paint frame to frame coordinates
    float p[6];     // linear: start x, y, end x, y; radial: centre x, y, r0, r1; box: x, y, w, h, r, f
    Color inner, outer;
};

struct Context;

Context* create(const GlFuncs& gl, int flags);
void destroy(Context* ctx);

void begin_frame(Context* ctx, float width, float height, float pixel_ratio);
void end_frame(Context* ctx);

void save(Context* ctx);
void restore(Context* ctx);
void reset(Context* ctx);

void stroke_color(Context* ctx, Color c);
void stroke_paint(Context* ctx, const Paint& p);
void fill_color(Context* ctx, Color c);
void fill_paint(Context* ctx, const Paint& p);
void stroke_width(Context* ctx, float width);
void miter_limit(Context* ctx, float limit);
void line_cap(Context* ctx, int cap);
void line_join(Context* ctx, int join);
void global_alpha(Context* ctx, float alpha);

void reset_transform(Context* ctx);
void translate(Context* ctx, float x, float y);
void rotate(Context* ctx, float angle);
void scale(Context* ctx, float x, float y);
// The current transform: a, b, c, d, e, f mapping (x, y) to (a x + c y + e, b x + d y + f).
void current_transform(Context* ctx, float out[6]);

void scissor(Context* ctx, float x, float y, float w, float h);
// Narrows the scissor to its overlap with the rectangle (as an axis-aligned box in the scissor's frame).
void intersect_scissor(Context* ctx, float x, float y, float w, float h);
void reset_scissor(Context* ctx);

Paint linear_gradient(Context* ctx, float sx, float sy, float ex, float ey, Color c0, Color c1);
Paint radial_gradient(Context* ctx, float cx, float cy, float r0, float r1, Color c0, Color c1);
Paint box_gradient(Context* ctx, float x, float y, float w, float h, float r, float f, Color c0, Color c1);

void begin_path(Context* ctx);
void move_to(Context* ctx, float x, float y);
void line_to(Context* ctx, float x, float y);
void bezier_to(Context* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y);
// Arc around (cx, cy) from angle a0 to a1; dir HOLE turns clockwise on screen (y down), SOLID the other way.
void arc(Context* ctx, float cx, float cy, float r, float a0, float a1, int dir);
void close_path(Context* ctx);
void path_winding(Context* ctx, int winding);
void rect(Context* ctx, float x, float y, float w, float h);
void rounded_rect(Context* ctx, float x, float y, float w, float h, float r);
void ellipse(Context* ctx, float cx, float cy, float rx, float ry);
void circle(Context* ctx, float cx, float cy, float r);

// Text. Alignment: horizontal 1 left, 2 centre, 4 right; vertical 8 top, 16 middle, 32 bottom, 64
// baseline. A font is read from the bytes of a TrueType file, which the context keeps; its id is -1
// when FreeType cannot read them or the font does not scale, and then `why` (when given) receives the
// reason, a phrase in lower case.
int create_font_mem(Context* ctx, const char* name, const unsigned char* data, size_t size,
                    const char** why = nullptr);
int find_font(Context* ctx, const char* name);
void font_size(Context* ctx, float size);
void font_face(Context* ctx, const char* name);
void text_align(Context* ctx, int align);
void text_letter_spacing(Context* ctx, float spacing);
void text_line_height(Context* ctx, float height);
// Draws one line of UTF-8 text in the fill colour; the x where it ends.
float text(Context* ctx, float x, float y, const char* text);
// The advance of the text, and its box (min x, min y, max x, max y) when bounds is not null; 0 and
// nothing written without a usable font.
float text_bounds(Context* ctx, float x, float y, const char* text, float* bounds);

// The same for the text from `text` up to `end` (null: its terminating zero).
float text_range(Context* ctx, float x, float y, const char* text, const char* end);
float text_bounds_range(Context* ctx, float x, float y, const char* text, const char* end, float* bounds);
// Ascender, descender (negative below the baseline) and line height of the current font and size.
bool text_metrics(Context* ctx, float* ascender, float* descender, float* line_height);

struct GlyphPosition {
    const char* str; // where the glyph's code point starts in the text
    float x, minx, maxx;
};
// Up to `max` glyph positions of one line drawn at (x, y); their count.
int text_glyph_positions(Context* ctx, float x, float y, const char* text, const char* end,
                         GlyphPosition* out, int max);

struct TextRow {
    const char* start;
    const char* end;
    const char* next; // where the following row starts
    float width, minx, maxx;
};
// Up to `max` rows of at most `width`, broken at spaces and newlines; their count.
int text_break_lines(Context* ctx, const char* text, const char* end, float width, TextRow* rows, int max);
// Text in rows of at most `width`, one line height apart, from (x, y) down.
void text_box(Context* ctx, float x, float y, float width, const char* text);
void text_box_bounds(Context* ctx, float x, float y, float width, const char* text, float* bounds);

void fill(Context* ctx);
void stroke(Context* ctx);

} // namespace kvg
