// The OpenGL renderer's life cycle on a real context: start and stop, its GPU, the render-state
// reset, clears and the colour read-back.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "gl_test_window.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/glext.h>

#include <string>
#include <vector>

namespace {

using kstest::GLTestWindow;
using kstest::GLWindowOptions;

// Four one-byte channels leave no padding, so a vector of these is a tightly packed byte buffer,
// and the address of the first r can be handed to the renderer as the destination.
struct Rgba {
    unsigned char r, g, b, a;
};

// Every pixel of the current viewport, read through the renderer.
std::vector<Rgba> read_viewport(ksc::Renderer* r, int* width = nullptr, int* height = nullptr) {
    // The size is asked for first because the buffer must exist before the read. It is a count of
    // bytes, four to a pixel: a 40 by 30 viewport gives 1200 pixels and 4800 bytes.
    int size = 0, w = 0, h = 0;
    r->get_color_buffer_size(&size, &w, &h);
    std::vector<Rgba> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    EXPECT_EQ(size, static_cast<int>(pixels.size() * 4));
    // Indexing element 0 of an empty vector is undefined, so a viewport without area skips the
    // read and returns no pixels.
    if (!pixels.empty()) {
        EXPECT_EQ(r->get_color_buffer(&pixels[0].r), 1);
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

// Number of pixels that are not the given colour.
int count_other(const std::vector<Rgba>& pixels, Rgba c) {
    // An empty vector also gives 0, so a result of 0 shows a uniform colour only when the caller
    // knows that pixels were read.
    int n = 0;
    for (const Rgba& p : pixels)
        if (p.r != c.r || p.g != c.g || p.b != c.b || p.a != c.a) ++n;
    return n;
}

// For single-valued names only, since GL writes straight into one GLint. A name GL rejects leaves
// the 0 in place and raises an error that a later glGetError reports.
GLint gl_int(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

TEST(RendererOpenGLStart, StartFindsTheGpuVersionAndCapabilities) {
    for (bool core : {false, true}) {
        SCOPED_TRACE(core ? "4.5 core" : "legacy");
        GLWindowOptions o;
        if (core) {
            o.gl_major = 4;
            o.gl_minor = 5;
            o.core_profile = true;
        }
        GLTestWindow w(o);
        ASSERT_TRUE(w.ok());
        ksc::RendererOpenGL* r = w.renderer();
        ksc::RendererOpenGL::Record& rec = *r->get_record();

        EXPECT_TRUE(rec.started);
        EXPECT_EQ(rec.api_version_major, gl_int(GL_MAJOR_VERSION));
        EXPECT_EQ(rec.api_version_minor, gl_int(GL_MINOR_VERSION));
        EXPECT_EQ(r->get_api_version_major(), rec.api_version_major);

        ASSERT_EQ(r->renderer_gpu_get_num(), 1);
        ksc::RendererGpu* gpu = r->renderer_gpu_get_by_index(0);
        EXPECT_EQ(gpu->getindex(), 0u);
        EXPECT_EQ(r->renderer_gpu_get_current(), gpu);
        EXPECT_STREQ(r->renderer_gpu_get_name(gpu), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        EXPECT_EQ(r->renderer_gpu_initialize(gpu, nullptr), 1);

        int max_size = 0;
        EXPECT_EQ(r->capability_get_4i("GL_MAX_TEXTURE_SIZE", &max_size, nullptr, nullptr, nullptr), 1);
        // Without this, a failed lookup could pass the next check, because max_size and the value
        // in gl_int both start at 0.
        EXPECT_GT(max_size, 0);
        EXPECT_EQ(max_size, gl_int(GL_MAX_TEXTURE_SIZE));

        // With a current window the extension-based flags are known.
        EXPECT_NE(rec.s3tc_supported, -1);
        EXPECT_NE(rec.rgtc_supported, -1);
        // With a window the extension string decides this flag; the test without a current window
        // expects it to follow the major version instead.
        EXPECT_EQ(rec.subroutines_supported,
                  r->check_opengl_extension(w.window(), "GL_ARB_shader_subroutine") == 1);
        EXPECT_EQ(rec.vao_supported, rec.api_version_major > 2);
        EXPECT_TRUE(rec.gl_funcs.loaded);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "start left a GL error";
    }
}

TEST(RendererOpenGLStart, SecondStartChangesNothingAndStopDropsEntryPointsAndCapabilities) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::RendererOpenGL::Record& rec = *r->get_record();
    EXPECT_EQ(r->start(), 1);
    EXPECT_EQ(r->renderer_gpu_get_num(), 1);

    // The list must hold something before the stop, or finding it empty afterwards would prove
    // nothing.
    ASSERT_GT(r->capability_get_num(), 0);
    EXPECT_EQ(r->stop(), 1);
    EXPECT_FALSE(rec.started);
    EXPECT_FALSE(rec.gl_funcs.loaded);
    EXPECT_EQ(rec.gl_funcs.glGenBuffers, nullptr);
    EXPECT_EQ(r->capability_get_num(), 0);
    EXPECT_EQ(r->stop(), 1);

    // Starting again runs the whole sequence and adds a further GPU entry.
    EXPECT_EQ(r->start(), 1);
    // Stopping does not empty the GPU list, so the count goes from 1 to 2 and the entry at index 1
    // becomes the current one.
    EXPECT_EQ(r->renderer_gpu_get_num(), 2);
    EXPECT_EQ(r->renderer_gpu_get_current(), r->renderer_gpu_get_by_index(1));
    EXPECT_NE(rec.gl_funcs.glGenBuffers, nullptr);
}

TEST(RendererOpenGLStart, WithoutCurrentWindowTheExtensionFlagsStayUnknown) {
    GLWindowOptions o;
    // The test makes the start call itself, after clearing the current window, so only
    // initialized() can be required of the helper here.
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    ksc::RendererOpenGL* r = w.renderer();
    r->set_current_render_window(nullptr);
    EXPECT_EQ(r->start_v2(false), 1);
    ksc::RendererOpenGL::Record& rec = *r->get_record();
    EXPECT_EQ(rec.s3tc_supported, -1);
    EXPECT_EQ(rec.rgtc_supported, -1);
    // With no window to query, the version stands in for the extension: major version 4 gives
    // true, 3 gives false.
    EXPECT_EQ(rec.subroutines_supported, rec.api_version_major > 3);
    EXPECT_FALSE(rec.log_gl_fetch);
}

TEST(RendererOpenGLStart, StopKillsTheRenderTargets) {
    // Declared before the window so that it outlives it and captures from before the renderer
    // starts.
    kstest::LogCapture log;
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::GpuRenderTarget* t = r->gpu_render_target_alloc();
    // The id is copied while the target is alive; after the stop the pointer must not be followed,
    // and only the id can be looked up.
    const int id = t->getid();
    EXPECT_EQ(r->stop(), 1);
    EXPECT_EQ(r->gpu_render_target_get(id), nullptr);
    EXPECT_TRUE(log.contains("GPU render target " + std::to_string(id) + " killed"));
}

TEST(RendererOpenGLStates, ResetBringsGlAndTheCacheBackToTheDefaults) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::RendererOpenGL::Record& rec = *r->get_record();

    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 3.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The raw GL calls above bypass the renderer, so its cached copy is put out of step by hand.
    // Both rasterizer records get the same value, which lets the end of the test tell the one that
    // is reset from the one that is kept.
    rec.ctx.blending = true;
    rec.ctx.depth_func = 5;
    rec.rasterizer_applied.cull_enabled = true;
    rec.rasterizer_pending.cull_enabled = true;

    EXPECT_EQ(r->reset_render_states(), 1);

    // These are the renderer's defaults, not those of a fresh context: GL itself starts with depth
    // testing off and multisampling on.
    struct {
        GLenum cap;
        bool on;
    } caps[] = {{GL_BLEND, false},
                {GL_SCISSOR_TEST, false},
                {GL_CULL_FACE, false},
                {GL_DEPTH_TEST, true},
                {GL_STENCIL_TEST, false},
                {GL_MULTISAMPLE, false},
                {GL_DITHER, true},
                {GL_POLYGON_OFFSET_FILL, false},
                {GL_POLYGON_OFFSET_LINE, false},
                {GL_POLYGON_OFFSET_POINT, false}};
    for (const auto& c : caps)
        EXPECT_EQ(glIsEnabled(c.cap) == GL_TRUE, c.on) << std::hex << c.cap;
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(gl_int(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(gl_int(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(gl_int(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(gl_int(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_EQ(gl_int(GL_CURRENT_PROGRAM), 0);
    // Starting at -1 keeps a query that wrote nothing from passing as a zero offset.
    float offset[2] = {-1, -1};
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset[0]);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset[1]);
    EXPECT_EQ(offset[0], 0.0f);
    EXPECT_EQ(offset[1], 0.0f);
    EXPECT_EQ(gl_int(GL_PATCH_VERTICES), 3);

    EXPECT_FALSE(rec.ctx.blending);
    // The cache holds the renderer's own numbers, not GL enums: 1 here goes with GL_LESS in the
    // context.
    EXPECT_EQ(rec.ctx.depth_func, 1);
    EXPECT_EQ(rec.ctx.blend_src, 1);
    EXPECT_EQ(rec.ctx.blend_dst, 1);
    EXPECT_TRUE(rec.ctx.depth_test);
    EXPECT_TRUE(rec.ctx.dithering);
    EXPECT_EQ(rec.ctx.current_program_id, 0u);
    EXPECT_EQ(rec.ctx.max_texture_size, gl_int(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(rec.ctx.num_texture_units, gl_int(GL_MAX_TEXTURE_IMAGE_UNITS));
    EXPECT_EQ(rec.ctx.active_texture_unit, 0);
    EXPECT_EQ(rec.max_vertex_attribs, gl_int(GL_MAX_VERTEX_ATTRIBS));
    EXPECT_FALSE(rec.rasterizer_applied.cull_enabled);
    EXPECT_EQ(rec.rasterizer_applied.polygon_mode, 2);
    EXPECT_TRUE(rec.rasterizer_pending.cull_enabled) << "the pending record is not the reset's";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RendererOpenGLStates, ClearedColourIsReadBackAndTheNextFrameClearsAgain) {
    GLWindowOptions o;
    o.width = 40;
    o.height = 30;
    GLTestWindow w(o);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    r->clear_color_buffer(1.0f, 0.0f, 0.0f, 1.0f);
    int width = 0, height = 0;
    std::vector<Rgba> pixels = read_viewport(r, &width, &height);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(count_other(pixels, {255, 0, 0, 255}), 0);

    EXPECT_EQ(r->render_window_display_framebuffer(nullptr, w.window()), 1);
    // Each clear uses a colour different from the one before, so a clear that had no effect would
    // leave the old pixels and be counted.
    r->clear_color_buffer(ksc::vec4(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(count_other(read_viewport(r), {0, 255, 0, 255}), 0);

    r->clear_color_depth_buffers(ksc::vec4(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_EQ(count_other(read_viewport(r), {0, 0, 255, 255}), 0);
    r->clear_color_depth_stencil_buffers(1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 7);
    EXPECT_EQ(count_other(read_viewport(r), {255, 255, 0, 255}), 0);
    // The renderer's read-back covers colour only, so depth and stencil are sampled at one pixel
    // directly from GL.
    float depth = 0.0f;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.5f, 1e-3);
    GLint stencil = 0;
    glReadPixels(3, 3, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_EQ(stencil, 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RendererOpenGLStates, ReadBackOfARectangleIsBottomRowFirstAndRestoresPacking) {
    GLWindowOptions o;
    o.width = 32;
    o.height = 16;
    GLTestWindow w(o);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    // Lower half red, upper half blue.
    r->clear_color_buffer(0.0f, 0.0f, 1.0f, 1.0f);
    // Clears obey the scissor box, and GL counts y from the bottom, so the red clear touches rows
    // 0 to 7 only.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 32, 8);
    r->clear_color_buffer(1.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);

    // Widths that need each pack alignment: rows must still come back tightly packed.
    for (int width : {8, 12, 6, 7}) {
        SCOPED_TRACE(width);
        // One spare pixel at the end acts as a guard. A width of 7 makes rows of 28 bytes, which
        // an alignment of 8 would pad to 32, shifting later rows and overrunning the rectangle.
        std::vector<Rgba> rect(static_cast<size_t>(width) * 4 + 1, Rgba{1, 2, 3, 4});
        EXPECT_EQ(r->get_color_buffer_v2(&rect[0].r, 2, 6, width, 4), 1);
        for (int row = 0; row < 4; ++row) {
            // The rectangle starts at y 6 and the colours meet at y 8, so its first two rows are
            // red and the last two blue.
            const Rgba expected = row < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
            for (int col = 0; col < width; ++col) {
                const Rgba& p = rect[static_cast<size_t>(row * width + col)];
                ASSERT_TRUE(p.r == expected.r && p.b == expected.b) << "row " << row << " col " << col;
            }
        }
        EXPECT_EQ(rect.back().r, 1) << "wrote past the rectangle";
        EXPECT_EQ(gl_int(GL_PACK_ALIGNMENT), 1);
    }
    EXPECT_EQ(r->get_color_buffer_v2(nullptr, 0, 0, 4, 4), 0);
    EXPECT_EQ(r->get_color_buffer(nullptr), 0);

    int size = -1, height = -1;
    r->get_color_buffer_size(&size, nullptr, &height);
    EXPECT_EQ(size, 4 * 32 * 16);
    EXPECT_EQ(height, 16);
    // The size follows the GL viewport, not the window: 640 by 480 gives 1228800 bytes although
    // the window is 32 by 16.
    glViewport(0, 0, 640, 480);
    r->get_color_buffer_size(&size, nullptr, nullptr);
    EXPECT_EQ(size, 4 * 640 * 480);
}

} // namespace
