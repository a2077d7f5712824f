// kz_renderer on a real window: clears and scissored clears read back, the named blending modes set
// their factors, the progress bar fills its rectangle, the rasterizer shortcuts apply, and the
// listing stops where the module says.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "ksl_api_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace {

using Rgba = std::array<unsigned char, 4>;

const Rgba kRed = {255, 0, 0, 255};
const Rgba kGreen = {0, 255, 0, 255};
const Rgba kBlack = {0, 0, 0, 255};

int gl_int(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

class RendererApiTest : public kstest::ApiTest {};

TEST_F(RendererApiTest, ClearColorDepthBuffersReadsBackTheColour) {
    ASSERT_TRUE(run("kz_renderer.clear_color_depth_buffers(1, 0, 0, 1, 1)")) << error;
    EXPECT_EQ(kRed, center_pixel());
    ASSERT_TRUE(run("kz_renderer.clear_color_buffer(0, 1, 0, 1)")) << error;
    EXPECT_EQ(kGreen, center_pixel());
}

TEST_F(RendererApiTest, ScissoredClearStaysInItsRectangle) {
    ASSERT_TRUE(run("kz_renderer.clear_color_buffer(0, 0, 0, 1)\n"
                    "kz_renderer.set_scissor(4, 8, 10, 6)\n"
                    "kz_renderer.set_scissor_state(1)\n"
                    "kz_renderer.clear_color_buffer(1, 0, 0, 1)\n"
                    "kz_renderer.set_scissor_state(0)"))
        << error;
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
    EXPECT_EQ(GL_DST_COLOR, gl_int(GL_BLEND_SRC_RGB));
    ASSERT_TRUE(run("kz_renderer.blending_off()\nkz_renderer.blending()\nkz_renderer.blending(1)"));
    EXPECT_EQ(0, gl_int(GL_BLEND));
}

// 50% of a 32 x 32 window: (0, 32 / 2 - 10) with width 16 and height 20, over black.
TEST_F(RendererApiTest, ProgressBarFillsItsRectangle) {
    ASSERT_TRUE(run("kz_renderer.display_progress_bar(50)")) << error;
    glFinish();
    // The bar is presented at once; Mesa's software swap copies the back buffer and keeps it, so
    // what was presented can be read there.
    auto shown = [this](int px, int py) { return pixel(px, py); };
    EXPECT_EQ(kRed, shown(0, 6));
    EXPECT_EQ(kRed, shown(15, 25));
    EXPECT_EQ(kBlack, shown(16, 16));
    EXPECT_EQ(kBlack, shown(8, 5));
    EXPECT_EQ(kBlack, shown(8, 26));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(6, viewport[1]);
    EXPECT_EQ(16, viewport[2]);
    EXPECT_EQ(20, viewport[3]);
}

TEST_F(RendererApiTest, RasterizerShortcutsRecordAndApply) {
    ASSERT_TRUE(run("kz_renderer.back_face_culling(1)")) << error;
    EXPECT_EQ(1, gl_int(GL_CULL_FACE));
    EXPECT_EQ(GL_BACK, gl_int(GL_CULL_FACE_MODE));
    ASSERT_TRUE(run("kz_renderer.front_face_culling(0)")) << error;
    EXPECT_EQ(0, gl_int(GL_CULL_FACE));
    EXPECT_EQ(GL_FRONT, gl_int(GL_CULL_FACE_MODE));
    // Recorded only until applied.
    ASSERT_TRUE(run("kz_renderer.rasterizer_set_cull_state(1)")) << error;
    EXPECT_EQ(0, gl_int(GL_CULL_FACE));
    ASSERT_TRUE(run("kz_renderer.rasterizer_apply_states()")) << error;
    EXPECT_EQ(1, gl_int(GL_CULL_FACE));
    ASSERT_TRUE(run("kz_renderer.wireframe()")) << error;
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
    ASSERT_TRUE(run("kz_renderer.set_depth_test_func(7)\nkz_renderer.set_depth_mask(0)")) << error;
    EXPECT_EQ(GL_ALWAYS, gl_int(GL_DEPTH_FUNC));
    EXPECT_EQ(0, gl_int(GL_DEPTH_WRITEMASK));
    // Lua true reads as false.
    ASSERT_TRUE(run("kz_renderer.set_depth_test_state(true)")) << error;
    EXPECT_EQ(0, gl_int(GL_DEPTH_TEST));
    // The colour mask keeps the low 8 bits: 256 is 0.
    ASSERT_TRUE(run("kz_renderer.set_color_mask(256, 1, 1, 1)")) << error;
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(GL_FALSE, mask[0]);
    EXPECT_EQ(GL_TRUE, mask[1]);
}

// Narrow parameters keep their low bits; clip-control words are exact.
TEST_F(RendererApiTest, StipplePatternAndClipControlWords) {
    ASSERT_TRUE(run("kz_renderer.set_line_stipple(2, 0x1F0F0)")) << error;
    EXPECT_EQ(0xF0F0, gl_int(GL_LINE_STIPPLE_PATTERN));
    ASSERT_TRUE(run("kz_renderer.set_clip_control('ORIGIN_UPPER_LEFT', 'DEPTH_MODE_ZERO_TO_ONE')")) << error;
    EXPECT_EQ(GL_UPPER_LEFT, gl_int(GL_CLIP_ORIGIN));
    ASSERT_TRUE(run("kz_renderer.set_clip_control('origin_upper_left', 'DEPTH_MODE_ZERO_TO_ONE')")) << error;
    EXPECT_EQ(GL_LOWER_LEFT, gl_int(GL_CLIP_ORIGIN));
}

TEST_F(RendererApiTest, PointerFormsRefuseAnythingButALiveRenderer) {
    int not_a_renderer = 0;
    EXPECT_EQ(0, KSL_C_Renderer_ClearColorBuffer_ptr(nullptr, 1, 0, 0, 1));
    EXPECT_EQ(0, KSL_C_Renderer_ClearColorBuffer_ptr(&not_a_renderer, 1, 0, 0, 1));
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
    EXPECT_EQ("", text_of("return kz_renderer.get_api_name()"));
    EXPECT_EQ(0, integer_of("return select('#', kz_renderer.query_kill(1))"));
}

TEST_F(RendererApiTest, ListingEndsBeforeStopDumpAndLaterNamesStillWork) {
    const std::vector<std::string> names = kstest::module_listing(log, "renderer");
    ASSERT_EQ(225u, names.size());
    EXPECT_EQ("kz_renderer.get_api_name", names.front());
    EXPECT_EQ("kz_renderer.gl_get_integeri_1i", names.back());
    EXPECT_EQ("function", text_of("return type(kz_renderer.vk_gpu_get_limit_4f32)"));
    // gl1_draw_rgb_triangle_v1 stands after the marker and still draws.
    ASSERT_TRUE(
        run("kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\nkz_renderer.gl1_draw_rgb_triangle_v1()"))
        << error;
    EXPECT_NE(kBlack, center_pixel());
}

} // namespace
