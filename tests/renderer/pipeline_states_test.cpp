// Pipeline states of the OpenGL renderer on a real Mesa context: blending, depth, the deferred
// rasterizer state, colour writes, states by name, depth bias, lines, clip control, barriers and
// bindless residency, checked by drawing and reading pixels back or by reading GL state.
#include <gtest/gtest.h>

#include "gl_immediate_draw.h"
#include "gl_test_window.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_pipeline.h"
#include "gpu/ksc_texture_data.h"

#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kstest::compat_context;
using kstest::draw_centre_triangle;
using kstest::draw_rect;
using kstest::gl_float;
using kstest::gl_int;
using kstest::GLTestWindow;
using kstest::pixel;
using kstest::Rgba;
using kstest::RgbaNear;

// Middle of the 64 x 48 test window.
const int CX = 32;
const int CY = 24;

// Returns the renderer's live record, not a copy. Tests read its caches after each call, and some
// swap entries of gl_funcs through it to change what the renderer calls.
ksc::RendererOpenGL::Record& rec(GLTestWindow& w) {
    return *w.renderer()->get_record();
}

// ---- Blending ----

struct BlendCase {
    const char* what;
    bool enabled;
    // Renderer codes rather than GL enums, kept as plain ints so that a case can also hold values
    // outside the enums, such as 99 or -4.
    int source, destination, equation;
    float constant[4];
    Rgba expected; // a half-transparent red quad over opaque blue; the window keeps no alpha
};

TEST(PipelineStates, BlendingMixesTheQuadWithWhatIsThere) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Red at alpha 0.5 over blue, by code. Factors 2 and 5 are source alpha and one minus source
    // alpha, so red and blue each keep half, 128. Subtract gives 1, 0, -1, which clamps to plain
    // red, and the reverse gives plain blue. Min and max ignore the factors. Factor 10 scales red
    // by the constant's 0.5, while destination factor 0 drops the blue.
    const BlendCase cases[] = {
        {"off: the quad replaces", false, 2, 5, 0, {0, 0, 0, 0}, {255, 0, 0, 255}},
        {"alpha over", true, 2, 5, 0, {0, 0, 0, 0}, {128, 0, 128, 255}},
        {"additive", true, 1, 1, 0, {0, 0, 0, 0}, {255, 0, 255, 255}},
        {"unknown factors act as one", true, 99, -4, 0, {0, 0, 0, 0}, {255, 0, 255, 255}},
        {"reverse subtract: background minus quad", true, 1, 1, 2, {0, 0, 0, 0}, {0, 0, 255, 255}},
        {"subtract: quad minus background", true, 1, 1, 1, {0, 0, 0, 0}, {255, 0, 0, 255}},
        {"max", true, 1, 1, 4, {0, 0, 0, 0}, {255, 0, 255, 255}},
        {"min", true, 1, 1, 3, {0, 0, 0, 0}, {0, 0, 0, 255}},
        {"constant colour", true, 10, 0, 0, {0.5f, 1, 1, 1}, {128, 0, 0, 255}},
        {"zero and destination colour", true, 0, 6, 0, {0, 0, 0, 0}, {0, 0, 255, 255}},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from opaque blue. The depth is cleared as well, because the quad
        // is drawn at the same depth every time and would fail the LESS test against its own
        // earlier copy.
        r->clear_color_depth_buffers(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        r->set_blend_state(c.enabled);
        r->set_blend_factors(static_cast<ksc::RENDERER_BLEND_FACTOR>(c.source),
                             static_cast<ksc::RENDERER_BLEND_FACTOR>(c.destination));
        r->set_blend_equation(static_cast<ksc::RENDERER_BLEND_EQUATION>(c.equation));
        r->set_blend_color(ksc::vec4(c.constant[0], c.constant[1], c.constant[2], c.constant[3]));
        draw_rect(-1, -1, 1, 1, 0, 1, 0, 0, 0.5f);
        // Half of 255 is 127.5, which may be stored as 127 or 128, so the comparison allows a
        // small difference.
        EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), c.expected));
        // The cache holds the renderer's own codes, unknown ones included.
        EXPECT_EQ(rec(w).ctx.blending, c.enabled);
        EXPECT_EQ(rec(w).ctx.blend_src, c.source);
        EXPECT_EQ(rec(w).ctx.blend_dst, c.destination);
        // GL is asked as well as the cache, so a switch that only updated the record would be
        // caught.
        EXPECT_EQ(glIsEnabled(GL_BLEND), c.enabled ? GL_TRUE : GL_FALSE);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The reset takes blending off and the factors back to one, one.
    r->reset_render_states();
    EXPECT_FALSE(rec(w).ctx.blending);
    EXPECT_EQ(rec(w).ctx.blend_src, 1);
    EXPECT_EQ(rec(w).ctx.blend_dst, 1);
    // The same half-transparent quad now replaces the blue completely, which shows in pixels that
    // blending is off and not only in the cached flag.
    r->clear_color_depth_buffers(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    draw_rect(-1, -1, 1, 1, 0, 1, 0, 0, 0.5f);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{255, 0, 0, 255}));
}

// These conversions are free functions without a renderer argument, so no window is opened. The
// index in each array is the renderer's code; the order is the renderer's own and differs from
// GL's numbering, so a reordered entry would change the meaning of stored codes.
TEST(PipelineStates, CodesMapToTheirGlEnums) {
    const unsigned int factors[] = {GL_ZERO,
                                    GL_ONE,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_COLOR,
                                    GL_DST_ALPHA,
                                    GL_SRC_COLOR,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_CONSTANT_COLOR,
                                    GL_ONE_MINUS_CONSTANT_COLOR,
                                    GL_CONSTANT_ALPHA,
                                    GL_ONE_MINUS_CONSTANT_ALPHA,
                                    GL_SRC_ALPHA_SATURATE};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(ksc::_get_GL_blend_factor(i), factors[i]) << "factor " << i;
    // One past the last code and one below the first: both ends of the range fall back to GL_ONE,
    // the same rule as the blending case with factors 99 and -4.
    EXPECT_EQ(ksc::_get_GL_blend_factor(15), static_cast<unsigned int>(GL_ONE));
    EXPECT_EQ(ksc::_get_GL_blend_factor(-1), static_cast<unsigned int>(GL_ONE));

    const unsigned int equations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                      GL_MAX};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ksc::_get_GL_blend_equation(i), equations[i]) << "equation " << i;
    // The first code past the table falls back to plain addition, GL's own initial equation.
    EXPECT_EQ(ksc::_get_GL_blend_equation(5), static_cast<unsigned int>(GL_FUNC_ADD));

    EXPECT_EQ(ksc::_get_GL_polygon_face(1), static_cast<unsigned int>(GL_BACK));
    EXPECT_EQ(ksc::_get_GL_polygon_face(2), static_cast<unsigned int>(GL_FRONT));
    EXPECT_EQ(ksc::_get_GL_polygon_face(3), static_cast<unsigned int>(GL_FRONT_AND_BACK));
    // Code 0 is no face of its own and falls back to both faces, the same answer as code 3. The
    // rasterizer test relies on this when it expects face 0 to cull everything.
    EXPECT_EQ(ksc::_get_GL_polygon_face(0), static_cast<unsigned int>(GL_FRONT_AND_BACK));
    EXPECT_EQ(ksc::_get_GL_polygon_mode(0), static_cast<unsigned int>(GL_POINT));
    EXPECT_EQ(ksc::_get_GL_polygon_mode(1), static_cast<unsigned int>(GL_LINE));
    EXPECT_EQ(ksc::_get_GL_polygon_mode(2), static_cast<unsigned int>(GL_FILL));
    // Unknown polygon modes fall back to filled, so a bad code still draws solid shapes.
    EXPECT_EQ(ksc::_get_GL_polygon_mode(7), static_cast<unsigned int>(GL_FILL));
}

// ---- Depth ----

TEST(PipelineStates, DepthComparisonDecidesWhichQuadStays) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const Rgba GREEN{0, 255, 0, 255};
    const Rgba RED{255, 0, 0, 255};
    // A green quad at depth 0.5 first, then a red one nearer (depth 0.25) under the comparison.
    struct {
        // The renderer's comparison code. The value 9 lies outside the enum and is expected to act
        // as LESS.
        int func;
        Rgba expected;
        GLenum gl_func;
    } cases[] = {
        {0, GREEN, GL_NEVER},   {1, RED, GL_LESS},     {2, RED, GL_LEQUAL},
        {3, GREEN, GL_GREATER}, {4, GREEN, GL_GEQUAL}, {5, GREEN, GL_EQUAL},
        {6, RED, GL_NOTEQUAL},  {7, RED, GL_ALWAYS},   {9, RED, GL_LESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
        // The green quad goes down under ALWAYS so that its depth is stored whatever comparison
        // the previous case left behind; NEVER, for one, would otherwise keep it out of the next
        // round.
        r->set_depth_test_func(ksc::RENDERER_CMP_ALWAYS);
        draw_rect(-1, -1, 1, 1, 0.0f, 0, 1, 0, 1);
        r->set_depth_test_func(static_cast<ksc::RENDERER_CMP_FUNC>(c.func));
        // z = -0.5 becomes depth (-0.5 + 1) / 2 = 0.25, against the green quad's 0.5. The
        // comparison reads new against stored: 0.25 < 0.5 lets red through for LESS, LEQUAL and
        // NOTEQUAL, while GREATER, GEQUAL and EQUAL keep green.
        draw_rect(-1, -1, 1, 1, -0.5f, 1, 0, 0, 1);
        EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), c.expected));
        // The cache keeps the code as it was given, so the last case reads 9 here while GL itself
        // reports GL_LESS on the next line.
        EXPECT_EQ(rec(w).ctx.depth_func, c.func);
        EXPECT_EQ(gl_int(GL_DEPTH_FUNC), static_cast<int>(c.gl_func));
    }

    // The test switched off by the interface: even NEVER lets the far quad over the near one.
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    r->set_depth_test_func(ksc::RENDERER_CMP_LESS);
    draw_rect(-1, -1, 1, 1, -0.5f, 0, 1, 0, 1);
    r->set_depth_test_state(false);
    EXPECT_FALSE(rec(w).ctx.depth_test);
    // This quad lies at depth 0.75 behind the green one at 0.25. LESS would reject it, so red in
    // the middle means the test really is off.
    draw_rect(-1, -1, 1, 1, 0.5f, 1, 0, 0, 1);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), RED));
    r->set_depth_test_state(true);
    EXPECT_TRUE(rec(w).ctx.depth_test);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);

    // Depth writes off: the near green quad leaves no depth, so a far red one still passes LESS.
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    // Writes go off only after the clear, because glClear obeys the depth mask too and would
    // otherwise leave the old depths in place.
    r->set_depth_buffer_writing_state(false);
    EXPECT_FALSE(rec(w).ctx.depth_write);
    EXPECT_EQ(gl_int(GL_DEPTH_WRITEMASK), GL_FALSE);
    // The green quad is at 0.25 and still gets its colour drawn, but the stored depth stays at the
    // cleared 1.0. The red one at 0.75 then passes, where a stored 0.25 would have stopped it.
    draw_rect(-1, -1, 1, 1, -0.5f, 0, 1, 0, 1);
    draw_rect(-1, -1, 1, 1, 0.5f, 1, 0, 0, 1);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), RED));
    r->set_depth_buffer_writing_state(true);
    EXPECT_TRUE(rec(w).ctx.depth_write);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Covers two routes to the same GL offset: the immediate set_depth_bias_* calls, and the
// rasterizer's bias, which is also kept for later applies. The second part shows which one wins
// after an apply.
TEST(PipelineStates, DepthBiasPullsACoplanarQuadInFront) {
    GLTestWindow w(compat_context(2, 1));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    draw_rect(-1, -1, 1, 1, 0.0f, 0, 1, 0, 1);
    // Coplanar under LESS: the second quad loses.
    draw_rect(-1, -1, 1, 1, 0.0f, 1, 0, 0, 1);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{0, 255, 0, 255}));

    // The quad faces the viewer squarely, so its depth slope is 0 and the factor would add
    // nothing; the units alone do the work. Minus 1000 of the smallest depth steps brings it
    // nearer, so it now passes LESS against its coplanar neighbour.
    r->set_depth_bias_factors(0.0f, -1000.0f);
    r->set_depth_bias_state(true);
    EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_TRUE);
    EXPECT_FLOAT_EQ(gl_float(GL_POLYGON_OFFSET_UNITS), -1000.0f);
    draw_rect(-1, -1, 1, 1, 0.0f, 1, 0, 0, 1);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{255, 0, 0, 255}));
    r->set_depth_bias_state(false);
    EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_FALSE);

    // The rasterizer's bias goes out at once and is remembered for the next apply.
    r->rasterizer_set_depth_bias(2.0f, 3.0f);
    EXPECT_FLOAT_EQ(gl_float(GL_POLYGON_OFFSET_FACTOR), 2.0f);
    EXPECT_FLOAT_EQ(gl_float(GL_POLYGON_OFFSET_UNITS), 3.0f);
    // Zeroes the offset in GL without touching the pending rasterizer record. The apply that
    // follows must therefore bring back 2 and 3, which shows that they come from the record and
    // not from what GL last held.
    r->set_depth_bias_factors(0.0f, 0.0f);
    r->rasterizer_apply_state();
    EXPECT_FLOAT_EQ(gl_float(GL_POLYGON_OFFSET_FACTOR), 2.0f);
    EXPECT_FLOAT_EQ(gl_float(GL_POLYGON_OFFSET_UNITS), 3.0f);
    EXPECT_FLOAT_EQ(rec(w).rasterizer_applied.depth_bias_factor, 2.0f);
    EXPECT_FLOAT_EQ(rec(w).rasterizer_applied.depth_bias_units, 3.0f);
}

// Asks for a 4.5 context because glClipControl became core in that version. Each setting is read
// back from GL, and the flipped origin is also checked in pixels.
TEST(PipelineStates, ClipControlDepthRangeAndClearDepthReachGl) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    // Upper-left origin flips the picture: a quad in the top half lands in the bottom rows.
    r->set_clip_control(ksc::RENDERER_CLIP_CONTROL_UPPER_LEFT, ksc::RENDERER_CLIP_CONTROL_ZERO_TO_ONE);
    EXPECT_EQ(gl_int(GL_CLIP_ORIGIN), GL_UPPER_LEFT);
    EXPECT_EQ(gl_int(GL_CLIP_DEPTH_MODE), GL_ZERO_TO_ONE);
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    // Only the vertical position matters in this part, so depth is taken out of the picture.
    r->set_depth_test_state(false);
    // The quad covers y from 0 to 1. With the default origin that is rows 24 to 47; flipped, it is
    // rows 0 to 23, so row 5 is red and row 42 stays black.
    draw_rect(-1, 0, 1, 1, 0.5f, 1, 0, 0, 1);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, 5), Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(RgbaNear(pixel(r, CX, 42), Rgba{0, 0, 0, 255}));

    // Unknown codes fall back to the GL defaults.
    r->set_clip_control(static_cast<ksc::RENDERER_CLIP_CONTROL_ORIGIN>(7),
                        static_cast<ksc::RENDERER_CLIP_CONTROL_DEPTH_MODE>(-2));
    EXPECT_EQ(gl_int(GL_CLIP_ORIGIN), GL_LOWER_LEFT);
    EXPECT_EQ(gl_int(GL_CLIP_DEPTH_MODE), GL_NEGATIVE_ONE_TO_ONE);

    // Neither end is a default (0 and 1), so a call that set just one of them would show.
    r->set_depth_range_f(0.25f, 0.75f);
    GLfloat range[2] = {0, 0};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[0], 0.25f);
    EXPECT_FLOAT_EQ(range[1], 0.75f);
    r->clear_depth_f(0.5f);
    EXPECT_FLOAT_EQ(gl_float(GL_DEPTH_CLEAR_VALUE), 0.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Entry points a driver may lack (nulled here as such a driver leaves them): the operations send
// nothing and raise no error.
TEST(PipelineStates, OperationsWhoseEntryPointsAreMissingDoNothing) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // A reference into the live table, so nulling an entry changes what the renderer sees at once.
    ksc::KSC_Renderer_OpenGL_Func& gl = rec(w).gl_funcs;
    // A full copy of the table taken before any entry is nulled. It goes back as a whole after the
    // calls, so the window is torn down with its real entry points.
    const ksc::KSC_Renderer_OpenGL_Func saved = gl;
    gl.glClipControl = nullptr;
    gl.glMemoryBarrier = nullptr;
    gl.glDrawMeshTasksNV = nullptr;
    gl.glSubpixelPrecisionBiasNV = nullptr;
    gl.glDepthBounds = nullptr;
    gl.glDepthRangef = nullptr;
    gl.glClearDepthf = nullptr;
    gl.glBlendEquation = nullptr;
    gl.glBlendColor = nullptr;
    // Empties GL's error flags first. glGetError returns one recorded error per call, so the check
    // after the operations then speaks for those operations alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    r->set_clip_control(ksc::RENDERER_CLIP_CONTROL_UPPER_LEFT, ksc::RENDERER_CLIP_CONTROL_ZERO_TO_ONE);
    // A barrier of each kind goes out: 0x2000 is the renderer's code for every barrier, while the
    // v2 call takes GL bits as they are. Both use the same missing entry point.
    r->memory_barrier(0x2000);
    r->memory_barrier_v2(0x1);
    r->draw_mesh_tasks(nullptr, 0, 1);
    r->conservative_rasterization_set_sub_pixel_precision_bias_nv(1, 1);
    r->set_depth_bounds(0.1f, 0.9f);
    r->set_depth_range_f(0.25f, 0.75f);
    r->clear_depth_f(0.5f);
    r->set_blend_equation(ksc::RENDERER_BLEND_EQUATION_MAX);
    r->set_blend_color(ksc::vec4(1, 1, 1, 1));
    gl = saved;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The values asked for above all differ from GL's initial ones: upper left, 0.75, 0.5 and MAX
    // against lower left, 1, 1 and ADD. Finding the initial values here means that nothing was
    // sent.
    EXPECT_EQ(gl_int(GL_CLIP_ORIGIN), GL_LOWER_LEFT);
    GLfloat range[2] = {0, 0};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[1], 1.0f);
    EXPECT_FLOAT_EQ(gl_float(GL_DEPTH_CLEAR_VALUE), 1.0f);
    EXPECT_EQ(gl_int(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);

    // Properties the driver does not know read as 0; missing pointers are skipped.
    int x_bits = -1, y_bits = -1, max_bits = -1;
    // The three variables start at -1, so reading 0 afterwards proves that they were written and
    // not just left alone.
    r->conservative_rasterization_get_properties_nv(&x_bits, &y_bits, &max_bits);
    r->conservative_rasterization_get_properties_nv(nullptr, nullptr, nullptr);
    EXPECT_EQ(x_bits, 0);
    EXPECT_EQ(y_bits, 0);
    EXPECT_EQ(max_bits, 0);
    // Asking GL for a property it does not know raises GL_INVALID_ENUM, so the flags are emptied
    // again and not checked.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// ---- Rasterizer ----

TEST(PipelineStates, RasterizerSettersWaitForApply) {
    GLTestWindow w(compat_context(2, 1));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const Rgba BLACK{0, 0, 0, 255};
    const Rgba RED{255, 0, 0, 255};
    // Each call clears colour and depth, draws one red triangle over the middle with the given
    // winding and returns the middle pixel. Red means that the triangle was filled there, black
    // that it was culled or drawn only as lines.
    auto draw = [&](bool ccw) {
        r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
        draw_centre_triangle(ccw, 1, 0, 0);
        return pixel(r, CX, CY);
    };

    r->rasterizer_set_cull_state(true);
    // A clockwise triangle is a back face under the defaults and would vanish if culling were on.
    // It still shows because the setter wrote only the pending record.
    EXPECT_TRUE(RgbaNear(draw(false), RED)) << "culling reached GL before the apply";
    EXPECT_FALSE(rec(w).rasterizer_applied.cull_enabled);
    EXPECT_EQ(r->rasterizer_apply_state(), 1);
    EXPECT_TRUE(rec(w).rasterizer_applied.cull_enabled);

    struct {
        const char* what;
        // 1 culls back faces, 2 front faces and 3 both. Winding decides which is which: in the
        // fifth case clockwise is front, so the counter-clockwise triangle is a back face and code
        // 1 removes it.
        int cull_face;
        bool ccw_front;
        bool draw_ccw;
        Rgba expected;
        GLenum gl_face, gl_front;
    } cases[] = {
        {"back faces culled, clockwise is back", 1, true, false, BLACK, GL_BACK, GL_CCW},
        {"back faces culled, counter-clockwise is front", 1, true, true, RED, GL_BACK, GL_CCW},
        {"front faces culled", 2, true, true, BLACK, GL_FRONT, GL_CCW},
        {"front faces culled, clockwise is back", 2, true, false, RED, GL_FRONT, GL_CCW},
        {"clockwise fronts, back culled", 1, false, true, BLACK, GL_BACK, GL_CW},
        {"both culled", 3, true, true, BLACK, GL_FRONT_AND_BACK, GL_CCW},
        {"unknown face culls both", 0, true, false, BLACK, GL_FRONT_AND_BACK, GL_CCW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r->rasterizer_set_cull_face(static_cast<ksc::RENDERER_POLYGON_FACE>(c.cull_face));
        r->rasterizer_set_ccw(c.ccw_front);
        // One apply carries both setters above into GL and into the applied record, which the
        // checks below read.
        r->rasterizer_apply_state();
        EXPECT_TRUE(RgbaNear(draw(c.draw_ccw), c.expected));
        EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), static_cast<int>(c.gl_face));
        EXPECT_EQ(gl_int(GL_FRONT_FACE), static_cast<int>(c.gl_front));
        // The applied record keeps the code as given: for the last case it holds 0, although GL
        // was told GL_FRONT_AND_BACK.
        EXPECT_EQ(rec(w).rasterizer_applied.cull_face, c.cull_face);
        EXPECT_EQ(rec(w).rasterizer_applied.front_face_ccw, c.ccw_front);
    }

    // Polygon mode: lines leave the middle of a filled triangle empty.
    r->rasterizer_set_cull_state(false);
    r->rasterizer_set_ccw(true);
    r->rasterizer_apply_state();
    r->rasterizer_set_polygon_mode(ksc::RENDERER_POLYGON_FACE_FRONT_AND_BACK,
                                   ksc::RENDERER_POLYGON_MODE_LINE);
    EXPECT_TRUE(RgbaNear(draw(true), RED)) << "polygon mode reached GL before the apply";
    r->rasterizer_apply_state();
    EXPECT_TRUE(RgbaNear(draw(true), BLACK));
    // GL_POLYGON_MODE answers with two values in this context, front first and then back, so the
    // array needs room for both.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);

    // Front only: (2, 1) sends (GL_FRONT, GL_LINE), the back stays filled.
    r->reset_render_states();
    r->rasterizer_set_polygon_mode(ksc::RENDERER_POLYGON_FACE_FRONT, ksc::RENDERER_POLYGON_MODE_LINE);
    r->rasterizer_apply_state();
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_FILL);
    // Clockwise is the back face and stays filled, so it is red. The counter-clockwise front is
    // now an outline and leaves the middle black.
    EXPECT_TRUE(RgbaNear(draw(false), RED));
    EXPECT_TRUE(RgbaNear(draw(true), BLACK));
    EXPECT_EQ(rec(w).rasterizer_applied.polygon_mode_face, 2);
    EXPECT_EQ(rec(w).rasterizer_applied.polygon_mode, 1);

    r->rasterizer_set_msaa_state(true);
    r->rasterizer_apply_state();
    EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Moves many states off their defaults, resets, and then compares GL, the cache and the applied
// rasterizer record with the defaults. The pending record is the exception: the reset must leave
// it as the caller set it.
TEST(PipelineStates, ResetRestoresDefaultsAndKeepsThePendingRecord) {
    GLTestWindow w(compat_context(2, 1));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->rasterizer_set_cull_state(true);
    r->rasterizer_set_cull_face(ksc::RENDERER_POLYGON_FACE_FRONT);
    r->rasterizer_set_ccw(false);
    r->rasterizer_set_polygon_mode(ksc::RENDERER_POLYGON_FACE_FRONT_AND_BACK,
                                   ksc::RENDERER_POLYGON_MODE_POINT);
    r->rasterizer_set_msaa_state(true);
    r->rasterizer_set_depth_bias(1.0f, 4.0f);
    // The rasterizer values must reach GL before the reset; left pending, GL would still hold the
    // defaults and the checks below would pass without the reset doing anything.
    r->rasterizer_apply_state();
    r->set_blend_state(true);
    r->set_blend_factors(ksc::RENDERER_BLEND_SRC_ALPHA, ksc::RENDERER_BLEND_ZERO);
    r->set_depth_test_state(false);
    r->set_depth_test_func(ksc::RENDERER_CMP_GREATER);
    r->set_depth_buffer_writing_state(false);
    // Named switches are mixed in with the typed setters. Dithering is the odd one: it is on by
    // default in GL, so the reset has to turn it back on while the others go off.
    r->enable_state("GL_SCISSOR_TEST");
    r->enable_state("GL_STENCIL_TEST");
    r->disable_state("GL_DITHER");
    r->set_depth_bias_state(true);

    EXPECT_EQ(r->reset_render_states(), 1);
    const ksc::RendererOpenGLCtx& ctx = rec(w).ctx;
    EXPECT_TRUE(ctx.depth_test);
    EXPECT_TRUE(ctx.depth_write);
    EXPECT_FALSE(ctx.stencil_test);
    EXPECT_FALSE(ctx.scissor_test);
    EXPECT_FALSE(ctx.blending);
    EXPECT_TRUE(ctx.dithering);
    // Code 1 is LESS, the renderer's counterpart of the GL_LESS checked further down.
    EXPECT_EQ(ctx.depth_func, 1);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DITHER), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_FALSE);
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(gl_int(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(gl_int(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(gl_int(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(gl_int(GL_BLEND_DST), GL_ONE);
    EXPECT_FLOAT_EQ(gl_float(GL_POLYGON_OFFSET_UNITS), 0.0f);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(modes[1], GL_FILL);

    const ksc::Renderer_Rasterizer_State& applied = rec(w).rasterizer_applied;
    EXPECT_FALSE(applied.cull_enabled);
    // Renderer codes again: face 1 is back and mode 2 is filled, so the applied record matches
    // what GL was just asked for.
    EXPECT_EQ(applied.cull_face, 1);
    EXPECT_EQ(applied.polygon_mode, 2);
    EXPECT_TRUE(applied.front_face_ccw);
    EXPECT_FALSE(applied.multisampling_enabled);
    // Pending is the caller's: the next apply brings its choices back.
    const ksc::Renderer_Rasterizer_State& pending = rec(w).rasterizer_pending;
    EXPECT_TRUE(pending.cull_enabled);
    EXPECT_EQ(pending.cull_face, 2);
    // Mode 0 is the point mode chosen at the top, still waiting although GL now fills polygons.
    EXPECT_EQ(pending.polygon_mode, 0);
    r->rasterizer_apply_state();
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_FRONT);

    // Drawing works again as after start: an opaque quad over a cleared buffer.
    r->reset_render_states();
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    draw_rect(-1, -1, 1, 1, 0.0f, 0, 0, 1, 1);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{0, 0, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- Colour writes ----

TEST(PipelineStates, ColourMaskKeepsChannelsOut) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->clear_color_buffer(0.0f, 0.0f, 0.0f, 0.0f);
    // Lets red and blue through and holds back green and alpha.
    r->set_color_mask(1, 0, 1, 0);
    r->clear_color_buffer(1.0f, 1.0f, 1.0f, 1.0f);
    // glClear obeys the colour mask, so green keeps its 0 from the first clear. Alpha reads 255
    // although its writes are masked, because the window stores none. The trailing 0 allows no
    // difference, as full and empty channels are exact.
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{255, 0, 255, 255}, 0));
    GLboolean mask[4] = {0, 0, 0, 0};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[3], GL_FALSE);

    r->set_color_buffer_writing_state(false);
    r->clear_color_buffer(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{255, 0, 255, 255}, 0));
    // Turning writes back on opens all four channels and does not return to the earlier red and
    // blue mask. With that mask the green clear would leave black here; instead the pixel is pure
    // green.
    r->set_color_buffer_writing_state(true);
    r->clear_color_buffer(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{0, 255, 0, 255}, 0));
}

// ---- States by name ----

TEST(PipelineStates, StateNamesMapExactly) {
    // Numbers are written out rather than taken from the GL headers, so the table checks the
    // lookup against fixed values. A result of 0 stands for a name that is not known, including a
    // null one.
    const struct {
        const char* name;
        unsigned int cap;
    } names[] = {
        {"GL_CLIP_DISTANCE0", 0x3000},
        {"GL_CLIP_DISTANCE3", 0x3003},
        {"GL_CULL_FACE", 0x0B44},
        {"GL_BLEND", 0x0BE2},
        {"GL_DEPTH_TEST", 0x0B71},
        {"GL_SCISSOR_TEST", 0x0C11},
        {"GL_DEPTH_BOUNDS_TEST_EXT", 0x8890},
        {"GL_POLYGON_OFFSET_FILL", 0x8037},
        {"GL_DITHER", 0x0BD0},
        {"GL_STENCIL_TEST", 0x0B90},
        {"GL_TEXTURE_2D", 0x0DE1},
        {"GL_PROGRAM_POINT_SIZE", 0x8642},
        {"GL_CONSERVATIVE_RASTERIZATION_INTEL", 0x83FE},
        {"GL_CONSERVATIVE_RASTERIZATION_NV", 0x9346},
        {"GL_MULTISAMPLE", 0x809D},
        {"GL_SAMPLE_ALPHA_TO_COVERAGE", 0x809E},
        {"GL_SAMPLE_ALPHA_TO_ONE", 0x809F},
        {"GL_POINT_SPRITE", 0x8861},
        {"GL_TEXTURE_CUBE_MAP_SEAMLESS", 0x884F},
        {"GL_LIGHTING", 0x0B50},
        {"GL_LIGHT0", 0x4000},
        {"GL_LIGHT2", 0x4002},
        {"GL_LIGHT3", 0x4003},
        // Exact, whole-string matches only.
        {"gl_blend", 0},
        {"GL_BLEND ", 0},
        {"GL_BLEN", 0},
        {"GL_LIGHT4", 0},
        {"GL_CLIP_DISTANCE4", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(ksc::_get_GL_state_by_name(n.name), n.cap) << (n.name ? n.name : "(null)");
}

// Switches each name on and off and asks GL itself, then checks the cached flags and the pending
// rasterizer record. The depth bounds and conservative rasterization names are left out of the
// list, since they belong to extensions that a driver may lack.
TEST(PipelineStates, StatesByNameSwitchGlAndTheCache) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const char* names[] = {"GL_CLIP_DISTANCE0",
                           "GL_CLIP_DISTANCE1",
                           "GL_CLIP_DISTANCE2",
                           "GL_CLIP_DISTANCE3",
                           "GL_CULL_FACE",
                           "GL_BLEND",
                           "GL_DEPTH_TEST",
                           "GL_SCISSOR_TEST",
                           "GL_POLYGON_OFFSET_FILL",
                           "GL_DITHER",
                           "GL_STENCIL_TEST",
                           "GL_TEXTURE_2D",
                           "GL_PROGRAM_POINT_SIZE",
                           "GL_MULTISAMPLE",
                           "GL_SAMPLE_ALPHA_TO_COVERAGE",
                           "GL_SAMPLE_ALPHA_TO_ONE",
                           "GL_POINT_SPRITE",
                           "GL_TEXTURE_CUBE_MAP_SEAMLESS",
                           "GL_LIGHTING",
                           "GL_LIGHT0",
                           "GL_LIGHT1",
                           "GL_LIGHT2",
                           "GL_LIGHT3"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The number comes from the lookup that the previous test checks against fixed values, so
        // a wrong entry would be reported there.
        const GLenum cap = ksc::_get_GL_state_by_name(name);
        r->enable_state(name);
        EXPECT_EQ(glIsEnabled(cap), GL_TRUE);
        // Ending on a disable leaves each listed state off, even dithering, which starts on. The
        // loop over unknown names depends on it: blending has to be off before it can be seen to
        // stay off.
        r->disable_state(name);
        EXPECT_EQ(glIsEnabled(cap), GL_FALSE);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Names off the table change nothing.
    for (const char* name : {"gl_blend", "GL_BLEND ", "", static_cast<const char*>(nullptr)}) {
        // One wrong case, one trailing space, an empty name and a null pointer. A lookup that
        // ignored case or trimmed spaces would switch blending on here.
        r->enable_state(name);
        EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
        EXPECT_FALSE(rec(w).ctx.blending);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The switches the cache keeps follow the names.
    ksc::RendererOpenGLCtx& ctx = rec(w).ctx;
    // Holds pointers into the live cache, so every check reads the flag as it stands after the
    // call just made.
    const struct {
        const char* name;
        bool* cached;
    } cached[] = {{"GL_BLEND", &ctx.blending},
                  {"GL_DEPTH_TEST", &ctx.depth_test},
                  {"GL_SCISSOR_TEST", &ctx.scissor_test},
                  {"GL_STENCIL_TEST", &ctx.stencil_test},
                  {"GL_DITHER", &ctx.dithering}};
    for (const auto& c : cached) {
        SCOPED_TRACE(c.name);
        r->enable_state(c.name);
        EXPECT_TRUE(*c.cached);
        r->disable_state(c.name);
        EXPECT_FALSE(*c.cached);
    }

    // Multisampling by name also goes into the pending rasterizer record, so an apply agrees.
    r->enable_state("GL_MULTISAMPLE");
    EXPECT_TRUE(rec(w).rasterizer_pending.multisampling_enabled);
    // The apply sends the whole pending record. Had the named switch not been noted there, this
    // call would put the older multisampling value back into GL.
    r->rasterizer_apply_state();
    EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), GL_TRUE);
    r->disable_state("GL_MULTISAMPLE");
    EXPECT_FALSE(rec(w).rasterizer_pending.multisampling_enabled);
}

TEST(PipelineStates, ScissorByNameClipsTheClear) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->clear_color_buffer(0.0f, 0.0f, 0.0f, 1.0f);
    // The rectangle is set directly in GL, because the renderer's named switch only turns the test
    // on and off. It covers the 16 x 16 pixels at the lower left.
    glScissor(0, 0, 16, 16);
    r->enable_state("GL_SCISSOR_TEST");
    r->clear_color_buffer(1.0f, 1.0f, 1.0f, 1.0f);
    // glClear obeys the scissor: pixel 4, 4 lies inside the rectangle and turns white, while the
    // middle at 32, 24 lies outside and stays black.
    EXPECT_TRUE(RgbaNear(pixel(r, 4, 4), Rgba{255, 255, 255, 255}, 0));
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{0, 0, 0, 255}, 0));
    r->disable_state("GL_SCISSOR_TEST");
    r->clear_color_buffer(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(RgbaNear(pixel(r, CX, CY), Rgba{255, 255, 255, 255}, 0));
}

// ---- Lines ----

// Lit pixels of window row y.
int lit_in_row(ksc::Renderer* r, int y) {
    // Four bytes per pixel for the full 64-pixel width. Lines are drawn in white on black, so
    // looking at the red byte alone is enough to tell a lit pixel.
    std::vector<unsigned char> px(64 * 4);
    r->get_color_buffer_v2(px.data(), 0, y, 64, 1);
    int lit = 0;
    for (int x = 0; x < 64; ++x)
        lit += px[x * 4] > 128 ? 1 : 0;
    return lit;
}

// The same count along one column over the full height of 48 pixels. For a horizontal line this
// gives its thickness, while the row count gives how much of its length is drawn.
int lit_in_column(ksc::Renderer* r, int x) {
    std::vector<unsigned char> px(48 * 4);
    r->get_color_buffer_v2(px.data(), x, 0, 1, 48);
    int lit = 0;
    for (int y = 0; y < 48; ++y)
        lit += px[y * 4] > 128 ? 1 : 0;
    return lit;
}

// Spans the full width, so 64 pixels without stipple. The height 0.01 maps to 24 * 1.01 = 24.24,
// inside row 24; at exactly 0 the line would lie on the edge between rows 23 and 24 and could land
// in either.
void horizontal_line() {
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINES);
    glVertex3f(-1.0f, 0.01f, 0.0f);
    glVertex3f(1.0f, 0.01f, 0.0f);
    glEnd();
}

TEST(PipelineStates, LineWidthAndStippleShapeTheLine) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    horizontal_line();
    EXPECT_EQ(lit_in_column(r, CX), 1);

    r->set_line_width(5.0f);
    EXPECT_FLOAT_EQ(gl_float(GL_LINE_WIDTH), 5.0f);
    EXPECT_FLOAT_EQ(rec(w).ctx.line_width, 5.0f);
    // Depth is cleared along with colour, since the next line has the same depth as the last and
    // would fail LESS against it.
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    horizontal_line();
    EXPECT_EQ(lit_in_column(r, CX), 5);
    // Back to one pixel, so the stipple counts below depend on the pattern alone.
    r->set_line_width(1.0f);

    // Eight pixels on, eight off: half of the 64-pixel line.
    r->set_line_stipple(1, 0x00FF);
    EXPECT_EQ(gl_int(GL_LINE_STIPPLE_REPEAT), 1);
    EXPECT_EQ(gl_int(GL_LINE_STIPPLE_PATTERN), 0x00FF);
    EXPECT_EQ(rec(w).ctx.line_stipple_factor, 1);
    EXPECT_EQ(rec(w).ctx.line_stipple_pattern, 0x00FF);
    // The pattern has no effect until stippling is enabled, which the test does directly in GL.
    glEnable(GL_LINE_STIPPLE);
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    horizontal_line();
    const int row = 24;
    EXPECT_EQ(lit_in_row(r, row), 32);

    // With factor 4 each bit covers four pixels, so the 16 bits stretch over the whole line once:
    // four set bits give 16 lit pixels.
    r->set_line_stipple(4, 0x000F); // 16 on, 48 off
    EXPECT_EQ(gl_int(GL_LINE_STIPPLE_REPEAT), 4);
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    horizontal_line();
    EXPECT_EQ(lit_in_row(r, row), 16);
    glDisable(GL_LINE_STIPPLE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- Attribute stack ----

TEST(PipelineStates, PushAndPopBringStatesAndTheMatrixBack) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Starts from a known modelview matrix, the current one when the push happens, so that any
    // leftover translation stands out afterwards.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    r->push_all_attribs();
    r->set_blend_state(true);
    r->set_color_mask(0, 0, 0, 0);
    r->set_line_width(4.0f);
    r->enable_state("GL_LIGHTING");
    // Changes the matrix directly in GL, which attribute groups do not cover; it can come back
    // only if the push saved the matrix as well.
    glTranslatef(1.0f, 2.0f, 3.0f);
    r->pop_all_attribs();
    r->flush_pipeline();
    r->finish_pipeline();
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE);
    EXPECT_FLOAT_EQ(gl_float(GL_LINE_WIDTH), 1.0f);
    GLboolean mask[4] = {0, 0, 0, 0};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[3], GL_TRUE);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // GL stores matrices by column, so element 12 is the x translation. It would read 1 if the
    // matrix had not been restored.
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    // Depth 0 means that the pop took back exactly what the push put on the attribute stack.
    EXPECT_EQ(gl_int(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- Memory barriers ----

TEST(PipelineStates, BarrierBitsConvertToGlBits) {
    // Renderer bit i to its GL bit; 0x2000 alone means every barrier.
    const unsigned int gl_bits[13] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                      0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    // The first four bits are equal on both sides. GL leaves 0x10 unused, so from renderer bit 4
    // on each value is shifted up by one: bit 4 becomes 0x20 and bit 12 becomes 0x2000.
    for (unsigned int i = 0; i < 13; ++i)
        EXPECT_EQ(ksc::_convert_memory_barrier_type(1u << i), gl_bits[i]) << "renderer bit " << i;
    EXPECT_EQ(ksc::_convert_memory_barrier_type(0x2000), 0xFFFFFFFFu);
    // Combined with another bit, 0x2000 loses its meaning of every barrier and is dropped, leaving
    // just the 0x1.
    EXPECT_EQ(ksc::_convert_memory_barrier_type(0x2001), 0x1u);
    EXPECT_EQ(ksc::_convert_memory_barrier_type(0x1001), 0x2001u);
    // All thirteen renderer bits together fill 0x3FFF except for the unused 0x10, hence 0x3FEF.
    EXPECT_EQ(ksc::_convert_memory_barrier_type(0x1FFF), 0x3FEFu);
    EXPECT_EQ(ksc::_convert_memory_barrier_type(0), 0u);

    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Names turn straight into GL bits, not renderer bits: uniform 0x4 and shader storage 0x2000
    // make 0x2004. The order and the separator, be it a bar, a comma or a space, do not matter,
    // but the case does. The all-barriers name sets every bit, which reads as -1 in an int and
    // swallows whatever stands beside it.
    const struct {
        const char* names;
        int bits;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"GL_UNIFORM_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT", 0x2004},
        {"GL_SHADER_STORAGE_BARRIER_BIT,GL_UNIFORM_BARRIER_BIT", 0x2004},
        {"GL_ALL_BARRIER_BITS", -1},
        {"GL_ALL_BARRIER_BITS GL_UNIFORM_BARRIER_BIT", -1},
        {"gl_uniform_barrier_bit", 0},
        {"GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT GL_ELEMENT_ARRAY_BARRIER_BIT GL_UNIFORM_BARRIER_BIT "
         "GL_TEXTURE_FETCH_BARRIER_BIT GL_SHADER_IMAGE_ACCESS_BARRIER_BIT GL_COMMAND_BARRIER_BIT "
         "GL_PIXEL_BUFFER_BARRIER_BIT GL_TEXTURE_UPDATE_BARRIER_BIT GL_BUFFER_UPDATE_BARRIER_BIT "
         "GL_FRAMEBUFFER_BARRIER_BIT GL_TRANSFORM_FEEDBACK_BARRIER_BIT GL_ATOMIC_COUNTER_BARRIER_BIT "
         "GL_SHADER_STORAGE_BARRIER_BIT",
         0x3FEF},
        {"GL_PIXEL_BUFFER_BARRIER_BIT", 0x80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r->memory_barrier_mask_from_str(c.names), c.bits) << (c.names ? c.names : "(null)");
}

std::vector<GLbitfield> g_barriers_sent;
void APIENTRY record_barrier(GLbitfield bits) {
    g_barriers_sent.push_back(bits);
}

TEST(PipelineStates, BarriersSendConvertedOrRawBits) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // A reference to the table entry itself, so assigning to it changes the function that the
    // renderer calls.
    auto& entry = rec(w).gl_funcs.glMemoryBarrier;
    ASSERT_NE(entry, nullptr) << "a 4.5 context has glMemoryBarrier";
    // The real entry point takes every form without an error.
    r->memory_barrier(0x2000);
    r->memory_barrier(0x1FFF);
    r->memory_barrier_v2(GL_ALL_BARRIER_BITS);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto real = entry;
    // From here on the barriers are recorded instead of sent, which makes the exact bits visible;
    // GL offers no way to read them back.
    entry = &record_barrier;
    g_barriers_sent.clear();
    r->memory_barrier(0x2000);
    r->memory_barrier(0x2001);
    // Renderer bits 4 and 12 become 0x20 and 0x2000, so 0x2020 is sent.
    r->memory_barrier(0x1010);
    // The v2 call passes GL bits through unchanged: 0x2001 arrives whole, whereas memory_barrier()
    // turned the same number into 0x1 just above.
    r->memory_barrier_v2(0x2001);
    r->vertex_pool_memory_barriers(); // vertex-attribute array and shader storage
    entry = real;
    EXPECT_EQ(g_barriers_sent,
              (std::vector<GLbitfield>{0xFFFFFFFFu, 0x1u, 0x2020u, 0x2001u,
                                       GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT}));
}

// ---- Bindless textures ----

std::vector<std::string> g_bindless_calls;
// Builds a handle that can be recognised from the texture's id: id 7 gives 0xABC007. The three
// fakes write to one shared list, so the order between them is recorded too.
GLuint64 APIENTRY fake_texture_handle(GLuint texture) {
    g_bindless_calls.push_back("handle " + std::to_string(texture));
    return 0xABC000u + texture;
}
void APIENTRY fake_resident(GLuint64 handle) {
    g_bindless_calls.push_back("resident " + std::to_string(handle));
}
void APIENTRY fake_non_resident(GLuint64 handle) {
    g_bindless_calls.push_back("non-resident " + std::to_string(handle));
}

TEST(PipelineStates, BindlessResidencyKeepsTheHandle) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::KSC_Renderer_OpenGL_Func& gl = rec(w).gl_funcs;
    ksc::TextureData texture;
    // No texture with this id is created in GL. The id only has to be non-zero and easy to find in
    // the recorded calls, since the fakes never look it up.
    texture.opengl_texture_id = 7;

    // Without the extension (as on this driver when it lacks it) both refuse.
    const auto get_handle = gl.glGetTextureHandleARB;
    // The real entry points are kept aside and put back at the end, so the window closes with the
    // table it started with.
    const auto resident = gl.glMakeTextureHandleResidentARB;
    const auto non_resident = gl.glMakeTextureHandleNonResidentARB;
    gl.glGetTextureHandleARB = nullptr;
    gl.glMakeTextureHandleResidentARB = nullptr;
    gl.glMakeTextureHandleNonResidentARB = nullptr;
    EXPECT_EQ(r->bindless_texture_make_resident(&texture), 0);
    EXPECT_EQ(r->bindless_texture_make_non_resident(&texture), 0);
    // A refusal leaves the texture data untouched, with no handle in it.
    EXPECT_EQ(texture.bindless_handle, 0u);

    gl.glGetTextureHandleARB = &fake_texture_handle;
    gl.glMakeTextureHandleResidentARB = &fake_resident;
    gl.glMakeTextureHandleNonResidentARB = &fake_non_resident;
    g_bindless_calls.clear();
    EXPECT_EQ(r->bindless_texture_make_resident(nullptr), 0);
    EXPECT_EQ(r->bindless_texture_make_non_resident(nullptr), 0);
    ksc::TextureData no_gl_texture;
    // A texture without a GL id is refused before any entry point is called, as the empty call
    // list below confirms.
    EXPECT_EQ(r->bindless_texture_make_resident(&no_gl_texture), 0);
    // Never resident: nothing to undo, and nothing is called.
    EXPECT_EQ(r->bindless_texture_make_non_resident(&texture), 1);
    // Covers all the calls since the list was cleared: two null textures, one without an id and
    // one that was never resident.
    EXPECT_TRUE(g_bindless_calls.empty());

    EXPECT_EQ(r->bindless_texture_make_resident(&texture), 1);
    EXPECT_EQ(texture.bindless_handle, 0xABC007u);
    EXPECT_EQ(r->bindless_texture_make_non_resident(&texture), 1);
    // The handle stays in the texture data after residency ends.
    EXPECT_EQ(texture.bindless_handle, 0xABC007u);
    const std::string handle = std::to_string(0xABC007u);
    // Order matters here: the handle is fetched first, then made resident, then released. A single
    // fetch is expected, because the call that ends residency uses the stored handle.
    EXPECT_EQ(g_bindless_calls,
              (std::vector<std::string>{"handle 7", "resident " + handle, "non-resident " + handle}));

    gl.glGetTextureHandleARB = get_handle;
    gl.glMakeTextureHandleResidentARB = resident;
    gl.glMakeTextureHandleNonResidentARB = non_resident;
}

} // namespace
