// kz_renderer on a real window: clears and scissored clears read back, the named blending modes set
// their factors, the progress bar fills its rectangle, the rasterizer shortcuts apply, what the
// renderer says about itself matches the GL asked directly, GPU timers measure, and the listing
// stops where the module says.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/gpu/ksl_api_renderer.h"
#include "ksl_window3d.h"

#include "objects/ksc_camera.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>

namespace {

using Rgba = std::array<unsigned char, 4>;

// Compared as whole four-byte arrays, so alpha has to match exactly too: a clear to (1, 0, 0, 1)
// must read back as 255, 0, 0, 255.
const Rgba kRed = {255, 0, 0, 255};
const Rgba kGreen = {0, 255, 0, 255};
const Rgba kBlack = {0, 0, 0, 255};

// Starts at -1 because the GL writes nothing for a name it refuses: a failed query then shows up
// as -1 and cannot pass for a state that is off (0).
int gl_int(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Adds nothing to ApiTest; it gives these tests a suite name of their own. The script runner, its
// error text, the results, the log, the window and the pixel reads used below all come from the
// base.
class RendererApiTest : public kstest::ApiTest {};

// The second clear touches the colour alone and goes over the red of the first, so reading green
// shows that it really ran.
TEST_F(RendererApiTest, ClearColorDepthBuffersReadsBackTheColour) {
    ASSERT_TRUE(run("kz_renderer.clear_color_depth_buffers(1, 0, 0, 1, 1)")) << error;
    EXPECT_EQ(kRed, center_pixel());
    ASSERT_TRUE(run("kz_renderer.clear_color_buffer(0, 1, 0, 1)")) << error;
    EXPECT_EQ(kGreen, center_pixel());
}

TEST_F(RendererApiTest, ScissoredClearStaysInItsRectangle) {
    // The black clear comes before the scissor test is switched on, so it covers the whole window
    // and gives the outside pixels a known colour. The last line switches the test off again.
    ASSERT_TRUE(run("kz_renderer.clear_color_buffer(0, 0, 0, 1)\n"
                    "kz_renderer.set_scissor(4, 8, 10, 6)\n"
                    "kz_renderer.set_scissor_state(1)\n"
                    "kz_renderer.clear_color_buffer(1, 0, 0, 1)\n"
                    "kz_renderer.set_scissor_state(0)"))
        << error;
    // A rectangle at (4, 8) of 10 by 6 covers x from 4 to 13 and y from 8 to 13. These two are its
    // opposite corners; the four after them lie one pixel outside, on the left, the right, below
    // and above, so an error of one in position or size fails.
    EXPECT_EQ(kRed, pixel(4, 8));
    EXPECT_EQ(kRed, pixel(13, 13));
    EXPECT_EQ(kBlack, pixel(3, 8));
    EXPECT_EQ(kBlack, pixel(14, 13));
    EXPECT_EQ(kBlack, pixel(4, 7));
    EXPECT_EQ(kBlack, pixel(13, 14));
    EXPECT_EQ(0, gl_int(GL_SCISSOR_TEST));
}

// The named modes, each a prefix over the keyword's length; other texts only turn blending on.
TEST_F(RendererApiTest, NamedBlendingModesSetTheirFactors) {
    struct Case {
        const char* call;
        GLenum source;
        GLenum destination;
    };
    // What follows a keyword is not compared: 'alpha10' therefore acts as alpha1, and 'alpha2 and
    // more' as alpha2. One row goes through blending_on to cover the second name of the same call.
    const Case cases[] = {
        {"kz_renderer.blending('')", GL_ONE, GL_ONE},
        {"kz_renderer.blending('additive')", GL_ONE, GL_ONE},
        {"kz_renderer.blending('multiplicative')", GL_DST_COLOR, GL_ZERO},
        {"kz_renderer.blending('alpha1')", GL_SRC_ALPHA, GL_ONE},
        {"kz_renderer.blending_on('alpha2')", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"kz_renderer.blending('alpha10')", GL_SRC_ALPHA, GL_ONE},
        {"kz_renderer.blending('alpha2 and more')", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Resets the factors and turns blending off before each mode. Without this a row could
        // pass on what the row before it left, as neighbouring rows may expect the same factors.
        ASSERT_TRUE(
            run("kz_renderer.set_blending_factors(0, 0)\nkz_renderer.blending_off()\n" + std::string(c.call)))
            << error;
        EXPECT_EQ(1, gl_int(GL_BLEND));
        EXPECT_EQ(static_cast<int>(c.source), gl_int(GL_BLEND_SRC_RGB));
        EXPECT_EQ(static_cast<int>(c.destination), gl_int(GL_BLEND_DST_RGB));
    }
    // An unknown mode only turns blending on; no argument or a number changes nothing.
    ASSERT_TRUE(run(
        "kz_renderer.set_blending_factors(6, 0)\nkz_renderer.blending_off()\nkz_renderer.blending('none')"));
    EXPECT_EQ(1, gl_int(GL_BLEND));
    // Factor code 6 had set GL_DST_COLOR as the source; finding it still there shows that the
    // unknown text left the factors alone.
    EXPECT_EQ(GL_DST_COLOR, gl_int(GL_BLEND_SRC_RGB));
    // Neither call raises a script error: a missing or non-text argument is passed over, and
    // blending stays off as the first line left it.
    ASSERT_TRUE(run("kz_renderer.blending_off()\nkz_renderer.blending()\nkz_renderer.blending(1)"));
    EXPECT_EQ(0, gl_int(GL_BLEND));
}

// 50% of a 32 x 32 window: (0, 32 / 2 - 10) with width 16 and height 20, over black.
TEST_F(RendererApiTest, ProgressBarFillsItsRectangle) {
    ASSERT_TRUE(run("kz_renderer.display_progress_bar(50)")) << error;
    // Lets the drawing complete before the pixels are read back.
    glFinish();
    // The bar is presented at once; Mesa's software swap copies the back buffer and keeps it, so
    // what was presented can be read there.
    auto shown = [this](int px, int py) { return pixel(px, py); };
    // The bar covers x from 0 to 15 and y from 6 to 25. These are its opposite corners; the black
    // pixels after them sit just right of it, just below and just above.
    EXPECT_EQ(kRed, shown(0, 6));
    EXPECT_EQ(kRed, shown(15, 25));
    EXPECT_EQ(kBlack, shown(16, 16));
    EXPECT_EQ(kBlack, shown(8, 5));
    EXPECT_EQ(kBlack, shown(8, 26));
    GLint viewport[4] = {};
    // The call leaves the viewport at the bar's rectangle, which gives its exact size where pixels
    // are only samples: y = 32 / 2 - 10 = 6 and width = 32 * 50 / 100 = 16.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(6, viewport[1]);
    EXPECT_EQ(16, viewport[2]);
    EXPECT_EQ(20, viewport[3]);

    // Percents past 100 fill the whole width, those below 0 (and NaN) nothing.
    const struct {
        const char* percent;
        int width;
    } cases[] = {{"1e20", 32}, {"250", 32}, {"-1e20", 0}, {"-5", 0}, {"0/0", 0}, {"math.huge", 32}};
    // The percent is pasted in as Lua source, so 0/0 arrives as NaN and math.huge as infinity.
    // Values such as 1e20 do not fit an int, so they have to be limited before any conversion to
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(run(std::string("kz_renderer.display_progress_bar(") + c.percent + ")")) << error;
        glFinish();
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(c.width, viewport[2]);
        // Pixel (31, 16) is in the last column, red only if the bar spans all 32 pixels. The row
        // after 250 expects black where red was just drawn, so the call must also clear what an
        // earlier bar left.
        EXPECT_EQ(c.width > 0 ? kRed : kBlack, shown(31, 16));
    }
}

TEST_F(RendererApiTest, RasterizerShortcutsRecordAndApply) {
    // Unlike the rasterizer_set calls, which wait for an apply, this shortcut reaches the GL at
    // once: both the switch and the face are checked without rasterizer_apply_states.
    ASSERT_TRUE(run("kz_renderer.back_face_culling(1)")) << error;
    EXPECT_EQ(1, gl_int(GL_CULL_FACE));
    EXPECT_EQ(GL_BACK, gl_int(GL_CULL_FACE_MODE));
    // An argument of 0 turns culling off but still changes the face, so the GL holds GL_FRONT
    // while culling is disabled.
    ASSERT_TRUE(run("kz_renderer.front_face_culling(0)")) << error;
    EXPECT_EQ(0, gl_int(GL_CULL_FACE));
    EXPECT_EQ(GL_FRONT, gl_int(GL_CULL_FACE_MODE));
    // Recorded only until applied.
    ASSERT_TRUE(run("kz_renderer.rasterizer_set_cull_state(1)")) << error;
    EXPECT_EQ(0, gl_int(GL_CULL_FACE));
    ASSERT_TRUE(run("kz_renderer.rasterizer_apply_states()")) << error;
    EXPECT_EQ(1, gl_int(GL_CULL_FACE));
    ASSERT_TRUE(run("kz_renderer.wireframe()")) << error;
    // The query can answer with a front and a back mode, hence room for two; the first is the one
    // checked.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(GL_LINE, modes[0]);
    ASSERT_TRUE(run("kz_renderer.solid()")) << error;
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(GL_FILL, modes[0]);
}

TEST_F(RendererApiTest, DepthStateAndCodesOutsideTheTablesFallBack) {
    ASSERT_TRUE(run("kz_renderer.set_depth_test_state(1)\nkz_renderer.set_depth_test_func(9)")) << error;
    EXPECT_EQ(1, gl_int(GL_DEPTH_TEST));
    EXPECT_EQ(GL_LESS, gl_int(GL_DEPTH_FUNC));
    // Code 7 is inside the table and gives GL_ALWAYS, in contrast to 9 above, which fell back to
    // GL_LESS.
    ASSERT_TRUE(run("kz_renderer.set_depth_test_func(7)\nkz_renderer.set_depth_mask(0)")) << error;
    EXPECT_EQ(GL_ALWAYS, gl_int(GL_DEPTH_FUNC));
    EXPECT_EQ(0, gl_int(GL_DEPTH_WRITEMASK));
    // Lua true reads as false.
    ASSERT_TRUE(run("kz_renderer.set_depth_test_state(true)")) << error;
    EXPECT_EQ(0, gl_int(GL_DEPTH_TEST));
    // The colour mask keeps the low 8 bits: 256 is 0.
    ASSERT_TRUE(run("kz_renderer.set_color_mask(256, 1, 1, 1)")) << error;
    // 256 is 0x100, whose low 8 bits are all zero, so red writing goes off. Green was given 1 and
    // stays on, which shows the arguments are cut down one by one.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(GL_FALSE, mask[0]);
    EXPECT_EQ(GL_TRUE, mask[1]);
}

// Every code table of the state setters has its answer for a code outside it.
TEST_F(RendererApiTest, CodesOutsideTheOtherTablesFallBackToo) {
    // The rows run in order in one context, so state carries over from one to the next. The
    // rasterizer rows need rasterizer_apply_states after the setter, since the setter alone only
    // records and the query asks the GL. In the factor rows one code is outside the table and the
    // other, 2, is not, so each side's fallback is tested by itself.
    const struct {
        const char* call;
        GLenum query;
        int expected;
    } cases[] = {
        {"kz_renderer.set_blending_equation(9)", GL_BLEND_EQUATION_RGB, GL_FUNC_ADD},
        {"kz_renderer.set_blending_equation(-1)", GL_BLEND_EQUATION_RGB, GL_FUNC_ADD},
        {"kz_renderer.set_blending_factors(99, 2)", GL_BLEND_SRC_RGB, GL_ONE},
        {"kz_renderer.set_blending_factors(2, -3)", GL_BLEND_DST_RGB, GL_ONE},
        {"kz_renderer.rasterizer_set_cull_face(9)\nkz_renderer.rasterizer_apply_states()", GL_CULL_FACE_MODE,
         GL_FRONT_AND_BACK},
        {"kz_renderer.rasterizer_set_polygon_mode(3, 1)\nkz_renderer.rasterizer_apply_states()\n"
         "kz_renderer.rasterizer_set_polygon_mode(9, 9)\nkz_renderer.rasterizer_apply_states()",
         GL_POLYGON_MODE, GL_FILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(run(c.call)) << error;
        EXPECT_EQ(c.expected, gl_int(c.query));
    }
}

// A light past the eight of the fixed pipeline sets nothing: the GL keeps an error for it.
TEST_F(RendererApiTest, FixedLightsOutsideTheirRangeLeaveAGlError) {
    // glGetError hands out a recorded error and clears it. Anything left from before would be
    // taken for the answer of the first row, so the loop empties it first.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The rows come in pairs on both sides of a limit: lights count from 0, so 7 is the eighth and
    // 8 the first outside, and shininess may go up to and including 128.
    const struct {
        const char* call;
        int error;
    } cases[] = {
        {"kz_renderer.light_set_ambient(7, 0.5, 0.5, 0.5, 1)", GL_NO_ERROR},
        {"kz_renderer.light_set_diffuse(8, 0.5, 0.5, 0.5, 1)", GL_INVALID_ENUM},
        {"kz_renderer.material_set_shininess(128)", GL_NO_ERROR},
        {"kz_renderer.material_set_shininess(129)", GL_INVALID_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The error is fetched in the same script as the call, which also clears it, so the next
        // row starts without one.
        EXPECT_EQ(c.error, integer_of(std::string(c.call) + "\nreturn kz_renderer.get_opengl_error()"));
    }
}

// The usage hint forced for vertex buffers reaches the buffers made afterwards; 0 forces none, and a
// script's vertex buffer keeps its own (static read).
TEST_F(RendererApiTest, ForcedVertexBufferUsageReachesNewBuffers) {
    // The row with 0 stands last on purpose: it follows a forced GL_STATIC_DRAW and so shows that
    // forcing can be withdrawn, with the buffer back at its own GL_STATIC_READ.
    const struct {
        int forced;
        int usage;
    } cases[] = {{8, GL_STREAM_READ}, {5, GL_DYNAMIC_READ}, {12, GL_STATIC_DRAW}, {0, GL_STATIC_READ}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        // The hint is set before the buffer is made, and each row makes a new one, because the
        // hint acts on buffers created after it.
        ASSERT_TRUE(run("kz_renderer.force_buffer_object_usage(" + std::to_string(c.forced) +
                        ", 0)\nlocal b = kz_vb.create(64, 1)\nkz_vb.bind(b)"))
            << error;
        GLint usage = 0;
        // Asks about whichever buffer is bound to GL_ARRAY_BUFFER, which is why the script ends by
        // binding the one it made.
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
        EXPECT_EQ(c.usage, usage);
    }
    ASSERT_TRUE(run("kz_renderer.force_buffer_object_usage(0, 0)")) << error;
}

// The single-precision clear depth is a value for later clears: the depth buffer keeps what it holds.
TEST_F(RendererApiTest, ClearDepthValueClearsNothingItself) {
    // Reads one depth value in the middle of the 32 x 32 window. The start value of -1 lies
    // outside the depth range of 0 to 1, so a read that fails cannot look like a depth.
    const auto depth_at_centre = [] {
        GLfloat depth = -1.0f;
        glReadPixels(16, 16, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    };
    ASSERT_TRUE(run("kz_renderer.clear_depth_buffer(1)\nkz_renderer.clear_depth_f(0.25)")) << error;
    GLfloat clear_value = -1.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clear_value);
    EXPECT_FLOAT_EQ(0.25f, clear_value);
    // Had clear_depth_f cleared the buffer as well, this would read 0.25 and not the 1 from the
    // clear before it.
    EXPECT_FLOAT_EQ(1.0f, depth_at_centre());
    ASSERT_TRUE(run("kz_renderer.clear_depth_buffer(0.5)")) << error;
    // A tolerance is needed here because a normalized integer depth buffer has no exact step for
    // 0.5, while 1.0 is exact and can be compared directly above.
    EXPECT_NEAR(0.5f, depth_at_centre(), 1e-4f);
}

// The fixed-function matrices: the camera's projection, and the object's absolute transform after the
// camera's view (alone without a camera); what is not given stays as it was.
TEST_F(RendererApiTest, FixedMatricesComeFromTheCameraAndTheObject) {
    // M and C are Lua globals, not locals, because the later scripts in this test use them again.
    ASSERT_TRUE(run("M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                    "kz_object.set_position(M, 1, 2, 3)\n"
                    "C = kz_camera.create_persp(60, 1, 1, 100)\n"
                    "kz_camera.set_position(C, 0, 0, 10)"))
        << error;
    // The GL returns matrices column by column, so column c starts at element 4 * c and the
    // translation sits in elements 12, 13 and 14.
    const auto matrix = [](GLenum which) {
        std::array<GLfloat, 16> m{};
        glGetFloatv(which, m.data());
        return m;
    };
    // Puts a known identity in the projection first, so that the 1 read after the call without a
    // camera proves it was left untouched.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    ASSERT_TRUE(run("kz_renderer.update_fixed_mvp_matrices(0, M)")) << error;
    const std::array<GLfloat, 16> model_view = matrix(GL_MODELVIEW_MATRIX);
    // With camera 0 there is no view to apply, so the object's position (1, 2, 3) appears
    // unchanged in the last column.
    EXPECT_FLOAT_EQ(1.0f, model_view[12]);
    EXPECT_FLOAT_EQ(2.0f, model_view[13]);
    EXPECT_FLOAT_EQ(3.0f, model_view[14]);
    EXPECT_FLOAT_EQ(1.0f, model_view[0]);
    EXPECT_FLOAT_EQ(1.0f, matrix(GL_PROJECTION_MATRIX)[0]) << "no camera: the projection is left";

    ASSERT_TRUE(run("kz_renderer.update_fixed_mvp_matrices(C, M)")) << error;
    // Goes from the script's id to the C++ object, so that the expected matrices come from the
    // camera itself. The cast is unchecked: C has to be the id of a camera.
    auto* camera =
        static_cast<ksc::Camera*>(window->fetch_KSC_camera(static_cast<int>(integer_of("return C"))));
    ASSERT_NE(nullptr, camera);
    const std::array<GLfloat, 16> projection = matrix(GL_PROJECTION_MATRIX);
    const float* expected = camera->get_projection_matrix_float_ptr();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], projection[i]) << i;
    // View times the object's translation: the last column is the view applied to (1, 2, 3, 1).
    const float* view = camera->get_view_matrix_float_ptr();
    const std::array<GLfloat, 16> view_model = matrix(GL_MODELVIEW_MATRIX);
    for (int r = 0; r < 4; ++r) {
        // The object is moved but not turned or scaled, so the first column of the product equals
        // that of the view.
        EXPECT_FLOAT_EQ(view[r], view_model[r]) << r;
        EXPECT_NEAR(view[r] + 2 * view[4 + r] + 3 * view[8 + r] + view[12 + r], view_model[12 + r], 1e-4f)
            << r;
    }
    // The object's z of 3 less the camera's 10 gives -7; the view looks along negative z, so what
    // lies ahead has a negative z.
    EXPECT_NEAR(-7.0f, view_model[14], 1e-4f) << "the camera at z = 10 sees the object 7 ahead";
}

// Narrow parameters keep their low bits; clip-control words are exact.
TEST_F(RendererApiTest, StipplePatternAndClipControlWords) {
    // 0x1F0F0 needs 17 bits and the pattern holds 16, so the top 1 is dropped and 0xF0F0 remains.
    ASSERT_TRUE(run("kz_renderer.set_line_stipple(2, 0x1F0F0)")) << error;
    EXPECT_EQ(0xF0F0, gl_int(GL_LINE_STIPPLE_PATTERN));
    ASSERT_TRUE(run("kz_renderer.set_clip_control('ORIGIN_UPPER_LEFT', 'DEPTH_MODE_ZERO_TO_ONE')")) << error;
    EXPECT_EQ(GL_UPPER_LEFT, gl_int(GL_CLIP_ORIGIN));
    ASSERT_TRUE(run("kz_renderer.set_clip_control('origin_upper_left', 'DEPTH_MODE_ZERO_TO_ONE')")) << error;
    // The upper left origin was in force from the call before, so the lower-case word was not
    // ignored: a text that does not match exactly sets the lower left, without a script error.
    EXPECT_EQ(GL_LOWER_LEFT, gl_int(GL_CLIP_ORIGIN));
}

TEST_F(RendererApiTest, PointerFormsRefuseAnythingButALiveRenderer) {
    int not_a_renderer = 0;
    EXPECT_EQ(0, KSL_C_Renderer_ClearColorBuffer_ptr(nullptr, 1, 0, 0, 1));
    // A valid address that is no renderer must be refused too, so a test for null alone would not
    // be enough.
    EXPECT_EQ(0, KSL_C_Renderer_ClearColorBuffer_ptr(&not_a_renderer, 1, 0, 0, 1));
    // Black first, so that the red read below can only come from the pointer call.
    ASSERT_TRUE(run("kz_renderer.clear_color_buffer(0, 0, 0, 1)"));
    EXPECT_EQ(1, KSL_C_Renderer_ClearColorBuffer_ptr(window->get_renderer(), 1, 0, 0, 1));
    EXPECT_EQ(kRed, center_pixel());
    // Required texts and arrays.
    EXPECT_EQ(0, ksl_renderer_do_blending(0, nullptr));
    EXPECT_EQ(0, ksl_renderer_set_blend_color(0, nullptr));
    EXPECT_EQ(0, ksl_renderer_set_clip_control(0, "ORIGIN_UPPER_LEFT", nullptr));
}

TEST_F(RendererApiTest, GetVsyncPushesMinusOneWhenTheRendererHasNone) {
    EXPECT_EQ(-1, integer_of("return kz_renderer.get_vsync()"));
    // select('#', ...) counts returned values, nil included, so 0 means that query_kill pushes
    // nothing at all.
    EXPECT_EQ(0, integer_of("return select('#', kz_renderer.query_kill(1))"));
}

// glGetString gives unsigned bytes, and the cast lets them be compared as text. The string belongs
// to the GL and must not be freed.
const char* gl_text(GLenum name) {
    return reinterpret_cast<const char*>(glGetString(name));
}

// What the renderer says about itself against what the GL says when asked directly.
TEST_F(RendererApiTest, InformationAnswersWhatTheContextIs) {
    EXPECT_EQ(1, integer_of("return kz_renderer.get_type()"));
    EXPECT_EQ("OpenGL", text_of("return kz_renderer.get_api_name()"));
    EXPECT_EQ(gl_text(GL_RENDERER), text_of("return kz_renderer.get_renderer_model()"));
    EXPECT_EQ(gl_text(GL_VENDOR), text_of("return kz_renderer.get_renderer_vendor()"));
    EXPECT_EQ(gl_text(GL_VERSION), text_of("return kz_renderer.get_api_version()"));
    EXPECT_EQ(gl_text(GL_SHADING_LANGUAGE_VERSION),
              text_of("return kz_renderer.get_shading_language_version()"));
    EXPECT_EQ(gl_int(GL_MAJOR_VERSION), integer_of("return kz_renderer.get_api_version_major()"));
    EXPECT_EQ(gl_int(GL_MINOR_VERSION), integer_of("return kz_renderer.get_api_version_minor()"));
    EXPECT_EQ(0, integer_of("return kz_renderer.is_opengl_es()"));

    const long long count = integer_of("return kz_renderer.get_num_opengl_extensions()");
    // Must hold before going on, because the lines below use extension 0 and take count as the
    // first index past the end.
    ASSERT_EQ(gl_int(GL_NUM_EXTENSIONS), count);
    const std::string first = text_of("return kz_renderer.get_opengl_extension(0)");
    EXPECT_EQ(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0)), first);
    // Valid indices run from 0 to count - 1; the first one past them gives an empty text, not a
    // script error.
    EXPECT_EQ("", text_of("return kz_renderer.get_opengl_extension(" + std::to_string(count) + ")"));
    EXPECT_EQ(1, integer_of("return kz_renderer.check_opengl_extension('" + first + "')"));
    // An existing name with something added is not found, so the whole name is compared, unlike
    // the blending modes, where a matching start is enough.
    EXPECT_EQ(0, integer_of("return kz_renderer.check_opengl_extension('" + first + "_not')"));
    // Only a Lua string names an extension.
    EXPECT_EQ(0, integer_of("return kz_renderer.check_opengl_extension()"));
    EXPECT_EQ(0, integer_of("return kz_renderer.check_opengl_extension(12)"));
    EXPECT_GT(integer_of("return kz_renderer.glx_get_client_num_extensions()"), 0);
    EXPECT_NE("", text_of("return kz_renderer.glx_get_client_extension(0)"));

    for (const char* name : {"GL_MAX_VERTEX_ATTRIBS", "GL_MAX_SUBROUTINES"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(1, integer_of(std::string("return kz_renderer.check_capability('") + name + "')"));
    }
    EXPECT_EQ(gl_int(GL_MAX_VERTEX_ATTRIBS), integer_of("return kz_renderer.get_max_vertex_attribs()"));
    EXPECT_EQ(gl_int(GL_MAX_SUBROUTINES), integer_of("return kz_renderer.get_max_subroutines()"));
    EXPECT_EQ(gl_int(GL_MAX_VERTEX_ATTRIBS),
              integer_of("return kz_renderer.get_capability_4i('GL_MAX_VERTEX_ATTRIBS')"));
    EXPECT_EQ(0, integer_of("return kz_renderer.check_capability('GL_NOT_A_LIMIT')"));
    // Needed for the end of the list: index 0 must have a name and index capabilities, one past
    // the last, an empty one.
    const long long capabilities = integer_of("return kz_renderer.get_num_capabilities()");
    EXPECT_GT(capabilities, 1);
    EXPECT_NE("", text_of("return kz_renderer.get_capability_name(0)"));
    EXPECT_EQ("", text_of("return kz_renderer.get_capability_name(" + std::to_string(capabilities) + ")"));
}

TEST_F(RendererApiTest, RawIntegerQueriesAnswerAsTheGlAndStayInsideTheirOutputs) {
    GLint viewport[4] = {};
    // Four different numbers, so that values returned in the wrong order would be noticed.
    ASSERT_TRUE(run("kz_renderer.set_viewport(1, 2, 20, 30)")) << error;
    glGetIntegerv(GL_VIEWPORT, viewport);
    ASSERT_TRUE(run("return kz_renderer.gl_get_integerv_4i(" + std::to_string(GL_VIEWPORT) + ")")) << error;
    // Stops here if fewer values came back, since the loop indexes results up to 3.
    ASSERT_EQ(4u, results.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(viewport[i], results[i].integer);
    EXPECT_EQ(gl_int(GL_MAX_TEXTURE_SIZE), integer_of("return kz_renderer.gl_get_integerv_1i(" +
                                                      std::to_string(GL_MAX_TEXTURE_SIZE) + ")"));
    // A query that answers with many values fills only the first.
    int formats = gl_int(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
    int first_format = 0;
    // Asked directly, the GL would write as many integers as there are formats, while first_format
    // has room for one. The call has to catch the rest itself and pass on the first.
    EXPECT_EQ(1, ksl_renderer_gl_get_integerv_1i(0, GL_COMPRESSED_TEXTURE_FORMATS, &first_format));
    // With no formats the GL has nothing to write, so there is no first value to check.
    if (formats > 0) {
        EXPECT_NE(0, first_format);
    }
    GLint uniform_binding = -1;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &uniform_binding);
    EXPECT_EQ(uniform_binding, integer_of("return kz_renderer.gl_get_integeri_1i(" +
                                          std::to_string(GL_UNIFORM_BUFFER_BINDING) + ", 0)"));
}

TEST_F(RendererApiTest, ErrorsAndTheirNames) {
    while (glGetError() != GL_NO_ERROR) {
    }
    // 0xFFFF is not a capability, which makes the GL record GL_INVALID_ENUM for the next line to
    // find.
    glEnable(0xFFFF);
    EXPECT_EQ(GL_INVALID_ENUM, integer_of("return kz_renderer.get_opengl_error()"));
    // The second read finds nothing because the first one took the error away.
    EXPECT_EQ(GL_NO_ERROR, integer_of("return kz_renderer.get_opengl_error()"));
    struct Case {
        int code;
        const char* name;
    };
    // 1288 directly follows the known 1287 and is already unknown, while 32817 lies far from the
    // others and is known, so the lookup cannot be a simple range.
    const Case cases[] = {
        {0, "GL_NO_ERROR"},        {1280, "GL_INVALID_ENUM"},     {1285, "GL_OUT_OF_MEMORY"},
        {1287, "GL_CONTEXT_LOST"}, {32817, "GL_TABLE_TOO_LARGE"}, {1288, "GL_UNKNOWN_ERROR"},
        {-1, "GL_UNKNOWN_ERROR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.name,
                  text_of("return kz_renderer.opengl_error_code_to_str(" + std::to_string(c.code) + ")"));
    }
    char small[6] = "xxxxx";
    // A size of 4 leaves room for three characters and the terminator, so the name is cut to GL_.
    // With size 0 there is no room even for the terminator, and the call is refused.
    EXPECT_EQ(1, ksl_renderer_get_opengl_error_code_str(0, 1280, small, 4));
    EXPECT_STREQ("GL_", small);
    EXPECT_EQ(0, ksl_renderer_get_opengl_error_code_str(0, 1280, small, 0));
}

// llvmpipe is software, and it has neither vendor's memory extension.
TEST_F(RendererApiTest, GlxFactsAndMemoryCountersOfASoftwareRenderer) {
    // The fixed answers below hold for this software renderer, so on another one the test ends
    // here with a clear reason.
    ASSERT_NE(nullptr, strstr(gl_text(GL_RENDERER), "llvmpipe"));
    EXPECT_EQ(0, integer_of("return kz_renderer.glx_get_renderer_info_int(14)"));
    EXPECT_EQ(1, integer_of("return kz_renderer.glx_get_renderer_info_int(5)"));
    EXPECT_EQ(0, integer_of("return kz_renderer.glx_get_renderer_info_int(9)"));
    EXPECT_NE("", text_of("return kz_renderer.glx_get_renderer_info_str(3)"));
    // Attribute 5 answered 1 as an integer above but has no text: the two forms do not cover the
    // same attributes.
    EXPECT_EQ("", text_of("return kz_renderer.glx_get_renderer_info_str(5)"));
    // The dedicated memory reads 0 when the extension is absent, the three counters after it -1,
    // so callers cannot test for one common value.
    EXPECT_EQ(0, integer_of("return kz_renderer.get_gpu_memory_dedicated_vidmem_kb_nv()"));
    for (const char* counter : {"get_gpu_memory_total_available_kb_nv",
                                "get_gpu_memory_current_available_kb_nv", "get_gpu_memory_usage_kb_nv"}) {
        SCOPED_TRACE(counter);
        EXPECT_EQ(-1, integer_of(std::string("return kz_renderer.") + counter + "()"));
    }
    EXPECT_EQ(0, integer_of("return kz_renderer.get_gpu_free_texture_memory_kb_amd()"));
    EXPECT_EQ(0, integer_of("return kz_renderer.get_num_gpus_amd()"));
    EXPECT_EQ(0, integer_of("return kz_renderer.get_virtual_screen()"));
    EXPECT_EQ(0, integer_of("return kz_renderer.get_num_virtual_screens()"));
    // Starts at 5 to show that the failing call still writes its output: it returns 0 and sets the
    // screen to 0.
    int screen = 5;
    EXPECT_EQ(0, ksl_renderer_get_virtual_screen(0, &screen));
    EXPECT_EQ(0, screen);
}

TEST_F(RendererApiTest, GpuTimerAndQueryMeasureADraw) {
    // The drawing has to stand between start and stop, and the read after stop. The id is returned
    // along with the time because it is needed again below.
    ASSERT_TRUE(run("local t = kz_renderer.gpu_timer_start()\n"
                    "kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
                    "for i = 1, 20 do kz_renderer.gl1_draw_rgb_triangle_v1() end\n"
                    "kz_renderer.gpu_timer_stop(t)\n"
                    "return t, kz_renderer.gpu_timer_read(t)"))
        << error;
    ASSERT_EQ(2u, results.size());
    ASSERT_NE(0, results[0].integer);
    EXPECT_GT(results[1].integer, 0);
    // The read deleted the timer's query.
    EXPECT_EQ(GL_FALSE, glIsQuery(static_cast<GLuint>(results[0].integer)));

    // The value is fetched before the availability is asked: query results arrive later than the
    // commands, so asked the other way round the answer could still be 0.
    ASSERT_TRUE(run("local q = kz_renderer.query_create()\n"
                    "kz_renderer.query_start(q, 'GL_TIME_ELAPSED')\n"
                    "kz_renderer.gl1_draw_rgb_triangle_v1()\n"
                    "kz_renderer.query_stop(q, 'GL_TIME_ELAPSED')\n"
                    "local value = kz_renderer.query_get(q)\n"
                    "local available = kz_renderer.query_is_available(q)\n"
                    "kz_renderer.query_kill(q)\n"
                    "return q, value, available"))
        << error;
    ASSERT_EQ(3u, results.size());
    EXPECT_NE(0, results[0].integer);
    EXPECT_GT(results[1].integer, 0);
    EXPECT_EQ(1, results[2].integer);
    EXPECT_EQ(GL_FALSE, glIsQuery(static_cast<GLuint>(results[0].integer)));
    // No kind text starts nothing.
    EXPECT_EQ(0, ksl_renderer_query_start(0, 1, nullptr));
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

// A query counts what its target names: the page's example counts the triangles drawn, and a name
// the renderer does not know is refused with a line listing the accepted ones, no query begun.
TEST_F(RendererApiTest, QueryTargetsAreTheNamedOnesOrNone) {
    ASSERT_TRUE(run("local q = kz_renderer.query_create()\n"
                    "kz_renderer.query_start(q, 'GL_PRIMITIVES_SUBMITTED_ARB')\n"
                    "kz_renderer.gl1_draw_rgb_triangle_v1()\n"
                    "kz_renderer.gl1_draw_rgb_triangle_v1()\n"
                    "kz_renderer.query_stop(q, 'GL_PRIMITIVES_SUBMITTED_ARB')\n"
                    "local value = kz_renderer.query_get(q)\n"
                    "kz_renderer.query_kill(q)\n"
                    "return value"))
        << error;
    ASSERT_EQ(1u, results.size());
    // Each call submits one triangle, so two calls count 2.
    EXPECT_EQ(2, results[0].integer);

    // The first two are real GL targets that the renderer does not accept, and the last is an
    // accepted name in the wrong case.
    for (const char* name : {"GL_SAMPLES_PASSED", "GL_ANY_SAMPLES_PASSED", "", "gl_time_elapsed"}) {
        SCOPED_TRACE(name);
        // Drops the lines of the previous row, which hold the same list of names and would satisfy
        // the checks below.
        log.clear();
        // Q is global so that the query can still be killed by the script at the end of the row.
        const long long q = integer_of("Q = kz_renderer.query_create()\n"
                                       "kz_renderer.query_start(Q, '" +
                                       std::string(name) + "')\nreturn Q");
        ASSERT_NE(0, q);
        for (const GLenum target : {GL_VERTICES_SUBMITTED_ARB, GL_SAMPLES_PASSED, GL_TIME_ELAPSED}) {
            GLint current = -1;
            // Gives the name of the query running on the target, 0 for none; the -1 it starts from
            // would remain if the target were refused.
            glGetQueryiv(target, GL_CURRENT_QUERY, &current);
            EXPECT_EQ(0, current) << "no query runs on target " << target;
        }
        EXPECT_TRUE(log.contains(std::string("query target (") + name + ")")) << log.text();
        EXPECT_TRUE(log.contains("GL_VERTICES_SUBMITTED_ARB")) << log.text();
        EXPECT_TRUE(log.contains("GL_TIME_ELAPSED")) << log.text();
        EXPECT_EQ(0, ksl_renderer_query_start(0, static_cast<unsigned>(q), name));
        // Stopping has to refuse the name as well: ending a query when none is running would
        // record a GL error, which the last check of the row would find.
        EXPECT_EQ(0, ksl_renderer_query_stop(0, static_cast<unsigned>(q), name));
        ASSERT_TRUE(run("kz_renderer.query_kill(Q)")) << error;
        EXPECT_EQ(GL_NO_ERROR, glGetError());
    }
}

TEST_F(RendererApiTest, GpuSelectionAndShadowPassStates) {
    EXPECT_EQ(0, integer_of("return kz_renderer.get_current_gpu()"));
    EXPECT_EQ(1, ksl_renderer_set_current_renderer_gpu(0, 0));
    EXPECT_EQ(0, ksl_renderer_set_current_renderer_gpu(0, 99));
    // The depth pass writes no colour and culls front faces; the disable call below has to undo
    // both, or later drawing would stay invisible or lose faces.
    ASSERT_TRUE(run("kz_renderer.shadow_mapping_enable_zpass_states_v2(2)")) << error;
    EXPECT_EQ(1, gl_int(GL_DEPTH_TEST));
    EXPECT_EQ(1, gl_int(GL_CULL_FACE));
    EXPECT_EQ(GL_FRONT, gl_int(GL_CULL_FACE_MODE));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(GL_FALSE, mask[0]);
    ASSERT_TRUE(run("kz_renderer.shadow_mapping_disable_zpass_states()")) << error;
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(GL_TRUE, mask[0]);
    EXPECT_EQ(0, gl_int(GL_CULL_FACE));
    // Without a target the light pass still sets its depth states.
    ASSERT_TRUE(run("kz_renderer.shadow_mapping_prepare_light_pass(0, 0, 0, 0)")) << error;
    // With GL_EQUAL the light pass draws just where the depth is already in the buffer, so it
    // needs no depth writes; finishing puts back GL_LESS and the writes.
    EXPECT_EQ(GL_EQUAL, gl_int(GL_DEPTH_FUNC));
    EXPECT_EQ(0, gl_int(GL_DEPTH_WRITEMASK));
    ASSERT_TRUE(run("kz_renderer.shadow_mapping_finish_light_pass(0, 0)")) << error;
    EXPECT_EQ(GL_LESS, gl_int(GL_DEPTH_FUNC));
    EXPECT_EQ(1, gl_int(GL_DEPTH_WRITEMASK));
    EXPECT_EQ(1, ksl_renderer_shadow_mapping_finish_light_pass(77, 0, 0));
}

TEST_F(RendererApiTest, ListingEndsBeforeStopDumpAndLaterNamesStillWork) {
    const std::vector<std::string> names = kstest::module_listing(log, "renderer");
    // An exact count: adding or removing a name in the listed part means changing this number, and
    // the first or last name too if the change is at an end.
    ASSERT_EQ(225u, names.size());
    EXPECT_EQ("kz_renderer.get_api_name", names.front());
    EXPECT_EQ("kz_renderer.gl_get_integeri_1i", names.back());
    EXPECT_EQ("function", text_of("return type(kz_renderer.vk_gpu_get_limit_4f32)"));
    // gl1_draw_rgb_triangle_v1 stands after the marker and still draws.
    ASSERT_TRUE(
        run("kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\nkz_renderer.gl1_draw_rgb_triangle_v1()"))
        << error;
    // The window was cleared to black just before, so another colour in the middle must come from
    // the triangle.
    EXPECT_NE(kBlack, center_pixel());
}

// The names that stand for one entry are one function, not two rows that call the same C call.
TEST_F(RendererApiTest, AliasNamesShareOneFunction) {
    const char* pairs[][2] = {
        {"set_vsync", "vsync"},
        {"wireframe", "line"},
        {"set_depth_mask", "set_depth_buffer_writing_state"},
        {"blending", "blending_on"},
        {"command_list_kill", "vk_command_buffer_kill"},
        {"command_list_open", "vk_command_buffer_begin"},
        {"command_list_close", "vk_command_buffer_end"},
        {"command_list_reset", "vk_command_buffer_reset"},
        {"command_list_execute", "vk_command_buffer_execute"},
        {"vk_command_list_execute_secondary_cmd", "vk_command_buffer_execute_secondary_cmd"},
        {"vk_command_list_render_pass_begin", "vk_render_pass_begin"},
        {"vk_command_list_render_pass_end", "vk_render_pass_end"},
        {"vk_command_list_render_pass_begin_v2", "vk_render_pass_begin_v2"},
        {"d3d12_texture_sampler_bind_root", "texture_sampler_d3d12_bind_root"},
    };
    for (const auto& pair : pairs) {
        const std::string a = std::string("kz_renderer.") + pair[0];
        const std::string b = std::string("kz_renderer.") + pair[1];
        EXPECT_EQ(1,
                  integer_of("return (type(" + a + ") == 'function' and " + a + " == " + b + ") and 1 or 0"))
            << pair[0] << " / " << pair[1];
    }
    // Names of their own stay apart.
    EXPECT_EQ(0,
              integer_of("return kz_renderer.command_list_kill == kz_renderer.command_list_open and 1 or 0"));
}

} // namespace
