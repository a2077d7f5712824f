/*
 * Forwards 2D vector drawing calls to a kvg context tied to one window. init claims the window,
 * loads the GL entry points, builds the context and makes it current; create_context then adds
 * further contexts to the same list, and terminate destroys them all and gives up the claim. A
 * drawing call fetches the context through NVG_current and does nothing when that is null.
 * Coordinates and sizes first pass NVG_held, which drops calls with non-finite values and clamps
 * the rest. Paths are built up by separate calls and painted by a later fill or stroke, while the
 * *_draw_* functions do both in one call.
 */
#include "vector/ksc_nvg.h"

#include "base/ksc_log.h"
#include "base/ksc_utils.h"
#include "base/ksc_utils_file.h"
#include "gpu/ksc_window_owner.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_func.h"

#include "kvg.h"

#include <cmath>
#include <new>

namespace ksc {

// Owns its records: NVG_kill_all_contexts deletes them. Positions in it are what
// NVG_get_context_nvg and get_context_id take as index.
std::vector<cNVG*> g_nvg_list;
cNVG* NVG = nullptr;
// Same context as NVG->vg. The two are set together in init and cleared together in
// NVG_kill_all_contexts, so keep them in step.
kvg::Context* vgctx = nullptr;
// Set last in init, once the context is in the list, and cleared by terminate. create_context
// refuses while it is false.
std::atomic<bool> g_nvg_initialized{false};

namespace {

// The current context belongs to the GL context of the window that made it: calls from any other
// window, or another thread, are refused, with one line per window.
WindowOwner g_owner("Vector drawing");
// Font files read whole are held to this size.
constexpr unsigned long long kMaxFontFileBytes = 64ull << 20;

} // namespace

// Null before init, after terminate, or when the owner refuses the caller, so callers must test
// the result before drawing.
kvg::Context* NVG_current() {
    // The owner's thread alone writes the context.
    return g_owner.admits() ? vgctx : nullptr;
}

// Takes pointers so that the caller's own variables are clamped in place. Returns false if a value
// is NaN or infinite.
bool NVG_held(std::initializer_list<float*> values) {
    // All values are checked before one is changed, so a refusal leaves the whole set as it was:
    // for {5, NaN} the 5 is untouched.
    for (float* v : values)
        if (!std::isfinite(*v)) return false;
    for (float* v : values)
        *v = *v < -kNvgMaxExtent ? -kNvgMaxExtent : (*v > kNvgMaxExtent ? kNvgMaxExtent : *v);
    return true;
}

namespace {

kvg::Context* current() {
    return NVG_current();
}

// The current context when the values are numbers (then held to the range), else null.
kvg::Context* current(std::initializer_list<float*> values) {
    // The values are tested first, so a call with a NaN or an infinity ends here without asking
    // the window owner.
    return NVG_held(values) ? NVG_current() : nullptr;
}

// An integer size or position held to the range.
int held_int(int v) {
    const int limit = static_cast<int>(kNvgMaxExtent);
    // Clamped while still an integer; begin_frame converts the result to float afterwards.
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// Copies the GL entry points into the table that kvg::create receives. They must be loaded by
// then, which is why init runs _gl_init_func_pointers before make_context.
kvg::GlFuncs gl_funcs() {
    kvg::GlFuncs f;
    f.CreateShader = glCreateShader;
    f.ShaderSource = glShaderSource;
    f.CompileShader = glCompileShader;
    f.GetShaderiv = glGetShaderiv;
    f.DeleteShader = glDeleteShader;
    f.CreateProgram = glCreateProgram;
    f.AttachShader = glAttachShader;
    f.BindAttribLocation = glBindAttribLocation;
    f.LinkProgram = glLinkProgram;
    f.GetProgramiv = glGetProgramiv;
    f.DeleteProgram = glDeleteProgram;
    f.UseProgram = glUseProgram;
    f.GetUniformLocation = glGetUniformLocation;
    f.Uniform4fv = glUniform4fv;
    f.GenBuffers = glGenBuffers;
    f.DeleteBuffers = glDeleteBuffers;
    f.BindBuffer = glBindBuffer;
    f.BufferData = glBufferData;
    f.VertexAttribPointer = glVertexAttribPointer;
    f.EnableVertexAttribArray = glEnableVertexAttribArray;
    f.DisableVertexAttribArray = glDisableVertexAttribArray;
    f.StencilOpSeparate = glStencilOpSeparate;
    // This entry point and the next are looked up by name rather than copied from a gl symbol like
    // those above.
    f.ActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(_KSC_get_proc_address("glActiveTexture"));
    f.BindVertexArray =
        reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(_KSC_get_proc_address("glBindVertexArray"));
    return f;
}

// Builds a record with its kvg context but touches neither the list nor the current context; the
// caller does that and takes ownership. Returns null on failure, with nothing left allocated.
cNVG* make_context(bool antialias) {
    cNVG* rec = new (std::nothrow) cNVG;
    if (!rec) return nullptr;
    // The two flag values differ in the lowest bit alone, which antialias turns on.
    rec->vg = kvg::create(gl_funcs(), antialias ? 3 : 2);
    if (!rec->vg) {
        delete rec;
        return nullptr;
    }
    return rec;
}

// Reads four floats, so c must point to at least that many.
kvg::Color colorf(const float* c) {
    return kvg::rgbaf(c[0], c[1], c[2], c[3]);
}

// An end colour given on the 0..255 scale: truncated, negatives giving 0, low 8 bits kept.
unsigned char byte_of(float v) {
    // Written as a negated comparison so that NaN also gives 0; converting NaN or a negative below
    // -1 to unsigned would be undefined.
    if (!(v > 0)) return 0;
    // 2^32 and above, infinity included, does not fit a 32-bit unsigned, so it is caught before
    // the cast.
    if (v >= 4294967296.0f) return 0;
    // Wraps rather than saturates: 255.9 gives 255, 256 gives 0 and 300 gives 44.
    return static_cast<unsigned char>(static_cast<unsigned>(v) & 0xffu);
}

kvg::Color color255(const float* c) {
    return kvg::rgba(byte_of(c[0]), byte_of(c[1]), byte_of(c[2]), byte_of(c[3]));
}

// Paints the path already built in vg, with the gradient running from (sx, sy) to (ex, ey).
void fill_linear(kvg::Context* vg, float sx, float sy, float ex, float ey, kvg::Color c0, kvg::Color c1) {
    kvg::fill_paint(vg, kvg::linear_gradient(vg, sx, sy, ex, ey, c0, c1));
    kvg::fill(vg);
}

} // namespace

// The id is what create_context hands out and NVG_get_context searches for; vg stays null until
// make_context fills it.
cNVG::cNVG() : id(utils::gen_id()), vg(nullptr) {}

// Context pointers handed out earlier by the lookup functions are dangling after this.
void NVG_kill_all_contexts() {
    for (cNVG* rec : g_nvg_list) {
        if (rec->vg) kvg::destroy(rec->vg);
        delete rec;
    }
    g_nvg_list.clear();
    // Cleared with the list, so that NVG_current gives null instead of a destroyed context.
    NVG = nullptr;
    vgctx = nullptr;
}

// Looks up by position in the list, not by id, and without asking the window owner. Null past the
// end.
kvg::Context* NVG_get_context_nvg(unsigned index) {
    return index < g_nvg_list.size() ? g_nvg_list[index]->vg : nullptr;
}

// Looks up by the record's id, as returned by create_context or get_context_id. Null when no
// record has it.
kvg::Context* NVG_get_context(int id) {
    for (cNVG* rec : g_nvg_list)
        if (rec->id == id) return rec->vg;
    return nullptr;
}

namespace nvg {

// A repeated call from the serving window builds nothing new and returns 1.
int init(Renderer* renderer, bool antialias) {
    // Started: 1 for the window it serves, 0 (with the refusal's line) for any other.
    if (!g_owner.try_claim(bound_render_window())) return g_owner.admits() ? 1 : 0;
    // Must come before make_context, which copies these pointers into the new context.
    _gl_init_func_pointers(renderer);
    cNVG* rec = make_context(antialias);
    if (!rec) {
        LogMgr::get()->trace_error("NanoVG - unable to initialize!");
        // Gives the claim back so that a later init can try again; otherwise the window would stay
        // claimed with no context.
        g_owner.release();
        return 0;
    }
    NVG = rec;
    vgctx = rec->vg;
    g_nvg_list.push_back(rec);
    g_nvg_initialized = true;
    return 1;
}

// Returns the new record's id, or 0 on failure. The new context does not become current: drawing
// calls go on using the one from init, and the new one is reached through NVG_get_context.
int create_context(Renderer* renderer, bool antialias) {
    (void)renderer;
    // Needs a finished init, since that is what loaded the GL pointers make_context copies.
    if (!g_owner.admits() || !g_nvg_initialized) return 0;
    cNVG* rec = make_context(antialias);
    if (!rec) {
        LogMgr::get()->trace_error("NanoVG - unable to create a new context!");
        return 0;
    }
    g_nvg_list.push_back(rec);
    return rec->id;
}

void terminate(Renderer* renderer) {
    (void)renderer;
    // Only the window it serves ends it; with none, what is left goes.
    if (g_owner.claimed() && !g_owner.admits()) return;
    // The contexts go while the window is still claimed; the release comes last, after which init
    // can start afresh.
    NVG_kill_all_contexts();
    g_nvg_initialized = false;
    g_owner.release();
}

unsigned get_num_contexts() {
    return static_cast<unsigned>(g_nvg_list.size());
}

// Meant to be walked with index from 0 to get_num_contexts() - 1; 0 is returned past the end.
int get_context_id(unsigned index) {
    return index < g_nvg_list.size() ? g_nvg_list[index]->id : 0;
}

// The ratio is tested twice: the comparison catches zero, negatives and NaN, while NVG_held
// catches infinity and clamps large values. A bad ratio thus falls back to 1 instead of dropping
// the frame.
void begin_frame(int width, int height, float pixel_ratio) {
    // A ratio that is not a positive number is 1.
    if (!(pixel_ratio > 0.0f) || !NVG_held({&pixel_ratio})) pixel_ratio = 1.0f;
    if (kvg::Context* vg = current())
        kvg::begin_frame(vg, static_cast<float>(held_int(width)), static_cast<float>(held_int(height)),
                         pixel_ratio);
}

void end_frame() {
    if (kvg::Context* vg = current()) kvg::end_frame(vg);
}

void begin_path() {
    if (kvg::Context* vg = current()) kvg::begin_path(vg);
}

void close_path() {
    if (kvg::Context* vg = current()) kvg::close_path(vg);
}

void path_winding(int winding) {
    if (kvg::Context* vg = current()) kvg::path_winding(vg, winding);
}

// A non-finite coordinate drops this one call and leaves the path as it was, so the points before
// and after it still count.
void move_to(float x, float y) {
    if (kvg::Context* vg = current({&x, &y})) kvg::move_to(vg, x, y);
}

void line_to(float x, float y) {
    if (kvg::Context* vg = current({&x, &y})) kvg::line_to(vg, x, y);
}

void bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (kvg::Context* vg = current({&c1x, &c1y, &c2x, &c2y, &x, &y}))
        kvg::bezier_to(vg, c1x, c1y, c2x, c2y, x, y);
}

// The radius comes first here but last in kvg::circle; ellipse likewise takes its radii before the
// position.
void circle(float radius, float x, float y) {
    if (kvg::Context* vg = current({&radius, &x, &y})) kvg::circle(vg, x, y, radius);
}

void ellipse(float rx, float ry, float x, float y) {
    if (kvg::Context* vg = current({&rx, &ry, &x, &y})) kvg::ellipse(vg, x, y, rx, ry);
}

void rounded_rect(float x, float y, float w, float h, float r) {
    if (kvg::Context* vg = current({&x, &y, &w, &h, &r})) kvg::rounded_rect(vg, x, y, w, h, r);
}

void rect(float x, float y, float w, float h) {
    if (kvg::Context* vg = current({&x, &y, &w, &h})) kvg::rect(vg, x, y, w, h);
}

// Paints the path built so far. The width is checked and clamped, the colour is passed on as
// given.
void stroke(float r, float g, float b, float a, float width) {
    kvg::Context* vg = current({&width});
    if (!vg) return;
    kvg::stroke_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::stroke_width(vg, width);
    kvg::stroke(vg);
}

// Does more than set the colour: it also fills the current path.
void fill_color(float r, float g, float b, float a) {
    kvg::Context* vg = current();
    if (!vg) return;
    kvg::fill_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::fill(vg);
}

// Fills the path built by earlier calls. Both colours go through colorf here, unlike the end
// colour of the *_draw_fill_gradient functions, which is on the 0..255 scale.
void fill_paint_linear_gradient(float sx, float sy, float ex, float ey, const float* c0, const float* c1) {
    if (kvg::Context* vg = current({&sx, &sy, &ex, &ey}))
        fill_linear(vg, sx, sy, ex, ey, colorf(c0), colorf(c1));
}

void fill_paint_box_gradient(float x, float y, float w, float h, float radius, float feather, const float* c0,
                             const float* c1) {
    kvg::Context* vg = current({&x, &y, &w, &h, &radius, &feather});
    if (!vg) return;
    kvg::fill_paint(vg, kvg::box_gradient(vg, x, y, w, h, radius, feather, colorf(c0), colorf(c1)));
    kvg::fill(vg);
}

void fill_paint_radial_gradient(float cx, float cy, float r0, float r1, const float* c0, const float* c1) {
    kvg::Context* vg = current({&cx, &cy, &r0, &r1});
    if (!vg) return;
    kvg::fill_paint(vg, kvg::radial_gradient(vg, cx, cy, r0, r1, colorf(c0), colorf(c1)));
    kvg::fill(vg);
}

// Starts a path of its own, so it should not be called in the middle of a path being built with
// move_to and line_to.
void rounded_rect_draw_fill_color(float w, float h, float radius, float x, float y, float r, float g, float b,
                                  float a) {
    kvg::Context* vg = current({&w, &h, &radius, &x, &y});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::rounded_rect(vg, x, y, w, h, radius);
    kvg::fill_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::fill(vg);
}

void rounded_rect_draw_fill_gradient(float w, float h, float radius, float x, float y, const float* c0,
                                     const float* c1) {
    kvg::Context* vg = current({&w, &h, &radius, &x, &y});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::rounded_rect(vg, x, y, w, h, radius);
    // A vertical gradient over the height of the rectangle: y = 10 and h = 40 run it from 10 to
    // 50. c0 is passed on as floats, while c1 is on the 0..255 scale.
    fill_linear(vg, x, y, x, y + h, colorf(c0), color255(c1));
}

void rounded_rect_draw_stroke(float w, float h, float radius, float x, float y, float r, float g, float b,
                              float a, float width) {
    // The width is checked with the geometry, so a bad one skips the whole shape before a path is
    // begun.
    kvg::Context* vg = current({&w, &h, &radius, &x, &y, &width});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::stroke_width(vg, width);
    kvg::rounded_rect(vg, x, y, w, h, radius);
    kvg::stroke_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::stroke(vg);
}

void circle_draw_fill_color(float radius, float x, float y, float r, float g, float b, float a) {
    kvg::Context* vg = current({&radius, &x, &y});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::circle(vg, x, y, radius);
    kvg::fill_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::fill(vg);
}

void circle_draw_fill_gradient(float radius, float x, float y, const float* c0, const float* c1) {
    kvg::Context* vg = current({&radius, &x, &y});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::circle(vg, x, y, radius);
    fill_linear(vg, x, y, x, y + 2 * radius, colorf(c0), color255(c1));
}

void circle_draw_stroke(float radius, float x, float y, float r, float g, float b, float a, float width) {
    kvg::Context* vg = current({&radius, &x, &y, &width});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::circle(vg, x, y, radius);
    kvg::stroke_width(vg, width);
    kvg::stroke_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::stroke(vg);
}

void ellipse_draw_fill_color(float rx, float ry, float x, float y, float r, float g, float b, float a) {
    kvg::Context* vg = current({&rx, &ry, &x, &y});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::ellipse(vg, x, y, rx, ry);
    kvg::fill_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::fill(vg);
}

void ellipse_draw_fill_gradient(float rx, float ry, float x, float y, const float* c0, const float* c1) {
    kvg::Context* vg = current({&rx, &ry, &x, &y});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::ellipse(vg, x, y, rx, ry);
    fill_linear(vg, x, y, x + 2 * rx, y + 2 * ry, colorf(c0), color255(c1));
}

void ellipse_draw_stroke(float rx, float ry, float x, float y, float r, float g, float b, float a,
                         float width) {
    kvg::Context* vg = current({&rx, &ry, &x, &y, &width});
    if (!vg) return;
    kvg::begin_path(vg);
    kvg::ellipse(vg, x, y, rx, ry);
    kvg::stroke_width(vg, width);
    kvg::stroke_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::stroke(vg);
}

bool load_font(const char* name, const char* path) {
    kvg::Context* vg = current();
    // Holds the reason for the final log line; each failing branch below replaces it, and this
    // first text stays when there is no context.
    const char* why = "no vector drawing context is current";
    // Declared at function level because why may point into it when the log line is written.
    char read_why[512] = "";
    bool loaded = false;
    if (vg && name && path) {
        // Read here, so only a regular file within the cap reaches FreeType (never a FIFO or a device).
        unsigned size = 0;
        // Null when nothing was read; read_why then tells the reason, and is blank for an empty
        // file.
        unsigned char* bytes = utils::file_content_read_capped(path, kMaxFontFileBytes, &size, false,
                                                               read_why, sizeof(read_why));
        if (!bytes)
            why = read_why[0] ? read_why : "the file is empty";
        else
            loaded = kvg::create_font_mem(vg, name, bytes, size, &why) != -1;
        // Reached whether or not the font was accepted. The buffer is gone after this, so the font
        // must not depend on it.
        utils::file_content_free(bytes);
    } else if (vg) {
        why = "the font name or file name is missing";
    }
    if (!loaded)
        LogMgr::get()->tracef_error("*** vector font %s (%s) refused: %s", path ? path : "(no file name)",
                                    name ? name : "no name", why);
    return loaded;
}

// A non-finite size leaves the font face unchanged as well.
void font_params(float size, const char* name, float blur) {
    (void)blur; // glyphs are drawn sharp
    kvg::Context* vg = current({&size});
    if (!vg) return;
    kvg::font_size(vg, size);
    kvg::font_face(vg, name);
}

// Alignment is set only if both spacings are finite, so the three settings change together or not
// at all.
void text_params(int align, float letter_spacing, float line_height) {
    kvg::Context* vg = current({&letter_spacing, &line_height});
    if (!vg) return;
    kvg::text_align(vg, align);
    kvg::text_letter_spacing(vg, letter_spacing);
    kvg::text_line_height(vg, line_height);
}

void text(float x, float y, const char* text) {
    if (kvg::Context* vg = current({&x, &y})) kvg::text(vg, x, y, text);
}

// On refusal bounds is left as it was, so a caller that reads it regardless should fill it first.
// It needs room for four floats.
void text_bounds(float x, float y, float* bounds, const char* text) {
    kvg::Context* vg = current({&x, &y});
    if (!vg || !bounds || !text) return;
    kvg::text_bounds(vg, x, y, text, bounds);
}

void text_prepare(float size, const char* name, int align) {
    kvg::Context* vg = current({&size});
    if (!vg) return;
    kvg::font_size(vg, size);
    kvg::font_face(vg, name);
    // An alignment of 0 is replaced by 1 here, whereas text_params passes it on as it is.
    kvg::text_align(vg, align == 0 ? 1 : align);
}

void text_render(float r, float g, float b, float a, float x, float y, const char* text) {
    kvg::Context* vg = current({&x, &y});
    if (!vg) return;
    kvg::fill_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::text(vg, x, y, text);
}

void text_draw(float size, const char* name, int align, float r, float g, float b, float a, float x, float y,
               const char* text) {
    // Checks the position before text_prepare runs; otherwise a bad x or y would still change the
    // font settings although text_render then draws nothing.
    if (!NVG_held({&size, &x, &y})) return;
    text_prepare(size, name, align);
    text_render(r, g, b, a, x, y, text);
}

// Draws just the box, not the text. The box is measured with the font settings in force, so set
// those first, and draw the text afterwards to have it on top.
void text_color_background(float x, float y, float r, float g, float b, float a, float radius,
                           const char* text) {
    kvg::Context* vg = current({&x, &y, &radius});
    if (!vg) return;
    float bounds[4] = {0, 0, 0, 0};
    kvg::text_bounds(vg, x, y, text, bounds);
    kvg::begin_path(vg);
    // Bounds hold two opposite corners, so the size is their difference: {10, 20, 110, 44} gives a
    // box of 100 by 24 at (10, 20).
    kvg::rounded_rect(vg, bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1], radius);
    kvg::fill_color(vg, kvg::rgbaf(r, g, b, a));
    kvg::fill(vg);
}

void reset() {
    if (kvg::Context* vg = current()) kvg::reset(vg);
}

void save() {
    if (kvg::Context* vg = current()) kvg::save(vg);
}

void restore() {
    if (kvg::Context* vg = current()) kvg::restore(vg);
}

void reset_transform() {
    if (kvg::Context* vg = current()) kvg::reset_transform(vg);
}

void translate(float x, float y) {
    if (kvg::Context* vg = current({&x, &y})) kvg::translate(vg, x, y);
}

void rotate(float angle) {
    // The angle is checked but not clamped to the extent, since clamping would turn it into a
    // different rotation.
    if (std::isfinite(angle))
        if (kvg::Context* vg = current()) kvg::rotate(vg, angle);
}

void scale(float x, float y) {
    if (kvg::Context* vg = current({&x, &y})) kvg::scale(vg, x, y);
}

} // namespace nvg
} // namespace ksc
