// kz_render_target on a real window: targets cleared while bound read back their colour, a
// multisampled target resolves into a plain one, the binding stack survives kills, and the listing
// and the argument readings are those of the module.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/gpu/ksl_api_render_target.h"

#include "gpu/ksc_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace {

using Rgba = std::array<unsigned char, 4>;

const Rgba kGreen = {0, 255, 0, 255};
const Rgba kRed = {255, 0, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};

int gl_int(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The pixel of the read framebuffer now bound (a target's colour attachment 0).
Rgba bound_pixel(int px, int py) {
    Rgba rgba{};
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

class RenderTargetApiTest : public kstest::ApiTest {
protected:
    ksc::GpuRenderTarget* target(int id) { return window->get_renderer()->gpu_render_target_get(id); }
};

TEST_F(RenderTargetApiTest, TargetClearedWhileBoundHoldsItsColourAndTheWindowDoesNot) {
    ASSERT_TRUE(run("kz_renderer.clear_color_buffer(0, 0, 1, 1)")) << error;
    const int id = static_cast<int>(integer_of("return kz_render_target.create(256, 128)"));
    ASSERT_NE(0, id);
    ksc::GpuRenderTarget* rt = target(id);
    ASSERT_NE(nullptr, rt);
    EXPECT_EQ(256, rt->width);
    EXPECT_EQ(128, rt->height);
    EXPECT_EQ(ksc::PIXEL_FORMAT_RGBA_U8, rt->pixel_format);
    EXPECT_EQ(1u, rt->num_color_targets);
    EXPECT_TRUE(rt->depth_renderbuffer_flag);
    EXPECT_FALSE(rt->linear_filtering);
    EXPECT_TRUE(rt->clamp_to_edge);
    EXPECT_EQ(0, rt->samples);
    EXPECT_FALSE(rt->mipmaps);
    EXPECT_EQ(0, integer_of("return kz_render_target.get_current()"));

    ASSERT_TRUE(run("kz_render_target.bind(" + std::to_string(id) +
                    ")\nkz_render_target.clear_color_buffer(" + std::to_string(id) + ", 0, 0, 1, 0, 1)"))
        << error;
    EXPECT_EQ(id, integer_of("return kz_render_target.get_current()"));
    EXPECT_EQ(static_cast<int>(rt->gl.fbo), gl_int(GL_FRAMEBUFFER_BINDING));
    EXPECT_EQ(kGreen, bound_pixel(0, 0));
    EXPECT_EQ(kGreen, bound_pixel(255, 127));
    ASSERT_TRUE(run("kz_render_target.unbind(" + std::to_string(id) + ")")) << error;
    EXPECT_EQ(0, gl_int(GL_FRAMEBUFFER_BINDING));
    EXPECT_EQ(0, integer_of("return kz_render_target.get_current()"));
    EXPECT_EQ(kBlue, center_pixel());

    // The colour texture holds the frame.
    Rgba texel{};
    glBindTexture(GL_TEXTURE_2D, rt->gl_get_color_texture(0));
    std::vector<unsigned char> texels(256 * 128 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    std::copy(texels.begin() + (64 * 256 + 128) * 4, texels.begin() + (64 * 256 + 128) * 4 + 4,
              texel.begin());
    EXPECT_EQ(kGreen, texel);

    // Bound as a texture, the target shows green on a quad drawn over the window.
    ASSERT_TRUE(run(R"(
local vs = [[#version 130
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}]]
local ps = [[#version 130
uniform sampler2D tex;
void main() { gl_FragColor = texture2D(tex, gl_FragCoord.xy / 32.0); }]]
local p = kz_gpu_program.create(vs, ps, '', '', '', '')
kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)
kz_texture.rt_color_bind()" +
                    std::to_string(id) + R"(, 0)
kz_gpu_program.bind(p)
kz_renderer.draw_triangles(3, 0))"))
        << error;
    EXPECT_EQ(kGreen, center_pixel());
    EXPECT_EQ(kGreen, pixel(1, 1));
}

TEST_F(RenderTargetApiTest, MultisampledTargetResolvesIntoAPlainOne) {
    ASSERT_TRUE(run("src = kz_render_target.create_ex(64, 64, 3, 0, 4)\n"
                    "dst = kz_render_target.create(64, 64)\n"
                    "kz_render_target.bind(src)\n"
                    "kz_render_target.clear_color_buffer(src, 0, 1, 0, 0, 1)\n"
                    "kz_render_target.unbind(src)\n"
                    "kz_render_target.resolve_multisampling(src, dst)\n"
                    "return src, dst"))
        << error;
    const int src = static_cast<int>(results[0].integer);
    const int dst = static_cast<int>(results[1].integer);
    ASSERT_NE(0, src);
    ASSERT_NE(0, dst);
    EXPECT_EQ(4, target(src)->samples);
    ASSERT_EQ(1, ksl_gpu_render_target_bind(0, dst, true));
    EXPECT_EQ(kRed, bound_pixel(32, 32));
    ASSERT_EQ(1, ksl_gpu_render_target_bind(0, dst, false));
    // Either side missing, or allocated without a framebuffer, is refused.
    int empty = 0;
    ASSERT_EQ(1, ksl_gpu_render_target_alloc(0, &empty));
    EXPECT_EQ(0, ksl_gpu_render_target_resolve_multisampling(0, src, empty));
    EXPECT_EQ(0, ksl_gpu_render_target_resolve_multisampling(0, 0, dst));
    EXPECT_EQ(0, ksl_gpu_render_target_resolve_multisampling_v2(0, src, 999999, 0, 0, true, true));
    // Both forms say an id of another kind, at the script's line.
    const std::string mesh = std::to_string(integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)"));
    log.clear();
    ASSERT_TRUE(run("kz_render_target.resolve_multisampling(" + mesh +
                    ", dst)\n"
                    "kz_render_target.resolve_multisampling_v2(src, " +
                    mesh + ", 0, 0, 1, 1)"))
        << error;
    EXPECT_EQ(1, log.count(":1: kz_render_target.resolve_multisampling: argument 1 is the id " + mesh +
                           " of a mesh, where the id of a render_target is wanted"))
        << log.text();
    EXPECT_EQ(1, log.count(":2: kz_render_target.resolve_multisampling_v2: argument 2 is the id " + mesh +
                           " of a mesh, where the id of a render_target is wanted"))
        << log.text();
}

TEST_F(RenderTargetApiTest, KillingABoundTargetLeavesTheStackSafe) {
    ASSERT_TRUE(run("outer = kz_render_target.create(16, 16)\n"
                    "inner = kz_render_target.create(16, 16)\n"
                    "kz_render_target.bind(outer)\n"
                    "kz_render_target.bind(inner)\n"
                    "kz_render_target.kill(inner)\n"
                    "local after_kill = kz_render_target.get_current()\n"
                    "kz_render_target.unbind(inner)\n"
                    "local after_unbind = kz_render_target.get_current()\n"
                    "kz_render_target.unbind(0)\n"
                    "return outer, after_kill, after_unbind, kz_render_target.get_current()"))
        << error;
    ASSERT_EQ(4u, results.size());
    // The killed target left the stack, so the outer one is bound again; the dead target's unbind
    // pairs with its bind and pops the outer one, and a further unbind finds the stack empty.
    EXPECT_EQ(results[0].integer, results[1].integer);
    EXPECT_EQ(0, results[2].integer);
    EXPECT_EQ(0, results[3].integer);
    EXPECT_EQ(0, gl_int(GL_FRAMEBUFFER_BINDING));
    // Killing twice: 1 then 0.
    int id = 0;
    ASSERT_EQ(1, ksl_gpu_render_target_create(0, &id, 8, 8, 3, 1, false, true, 0, false, false));
    EXPECT_EQ(1, ksl_gpu_render_target_kill(0, id));
    EXPECT_EQ(0, ksl_gpu_render_target_kill(0, id));
    // Id 0 unbinds whatever the flag says; nothing bound leaves the window bound.
    EXPECT_EQ(1, ksl_gpu_render_target_bind(0, 0, true));
    EXPECT_EQ(0, ksl_gpu_render_target_bind(0, id, true));
    EXPECT_EQ(0, gl_int(GL_FRAMEBUFFER_BINDING));
}

TEST_F(RenderTargetApiTest, CreatorsReadTheirArgumentsAsTheModuleSays) {
    // Format 13 converts to 0; -3 colour targets read 0; no-depth gives a depth texture; mipmaps.
    ASSERT_TRUE(run("return kz_render_target.create_ex(8, 8, 13, 0, 0), kz_render_target.create_v2(8, 8, -3),"
                    " kz_render_target.create_ex_v4(8, 8, 2, 3, 1, 0, 0, 1),"
                    " kz_render_target.create_ex_v5(8, 8, 1, 3, 1, 1, 0, 0, 1),"
                    " kz_render_target.create_rect(8, 8), kz_render_target.alloc()"))
        << error;
    ASSERT_EQ(6u, results.size());
    for (int i = 0; i < 6; ++i)
        ASSERT_NE(0, results[i].number) << i;
    EXPECT_EQ(0, target(results[0].integer)->pixel_format);
    EXPECT_EQ(0u, target(results[1].integer)->num_color_targets);
    ksc::GpuRenderTarget* v4 = target(results[2].integer);
    EXPECT_EQ(2u, v4->num_color_targets);
    EXPECT_FALSE(v4->depth_renderbuffer_flag);
    EXPECT_TRUE(v4->linear_filtering);
    EXPECT_FALSE(v4->clamp_to_edge);
    EXPECT_TRUE(target(results[3].integer)->mipmaps);
    EXPECT_TRUE(target(results[4].integer)->gl.is_rectangle);
    EXPECT_TRUE(target(results[4].integer)->linear_filtering);
    // alloc pushes a float; the target has no framebuffer until it is initialised.
    EXPECT_FALSE(results[5].is_integer);
    const int allocated = static_cast<int>(results[5].number);
    EXPECT_EQ(0u, target(allocated)->gl.fbo);
    ASSERT_TRUE(run("kz_render_target.init_2d_v1(" + std::to_string(allocated) + ", 4, 4)")) << error;
    EXPECT_NE(0u, target(allocated)->gl.fbo);
    EXPECT_EQ(4, target(allocated)->width);
}

// The two-step road makes the format its code names, the integer ones included; a code that names
// no format is refused with one line and leaves the target without GPU objects.
TEST_F(RenderTargetApiTest, InitialisingTakesTheFormatCodeAndRefusesOneThatNamesNone) {
    const struct {
        int code;
        GLint internal; // 0: refused
    } cases[] = {{3, GL_RGBA8}, {6, GL_RGBA32F}, {15, GL_RGBA32UI}, {30, GL_RGBA8I}, {0, 0},
                 {-1, 0},       {31, 0},         {100, 0},          {999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        int id = 0;
        ASSERT_EQ(1, ksl_gpu_render_target_alloc(0, &id));
        kstest::LogCapture log;
        const int result = ksl_gpu_render_target_init_2d(0, id, 8, 4, c.code, 1, true, false, true, 0, false);
        ksc::GpuRenderTarget* rt = target(id);
        ASSERT_NE(nullptr, rt);
        if (!c.internal) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(0u, rt->gl.fbo);
            ASSERT_EQ(1u, log.lines().size()) << log.text();
            EXPECT_NE(std::string::npos,
                      log.lines()[0].find("Render target " + std::to_string(id) + " - pixel format " +
                                          std::to_string(c.code) + " names no format (1 to 30)"))
                << log.lines()[0];
        } else {
            EXPECT_EQ(1, result) << log.text();
            EXPECT_EQ(c.code, rt->pixel_format);
            GLint internal = 0;
            glBindTexture(GL_TEXTURE_2D, rt->gl_get_color_texture(0));
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
            glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(c.internal, internal);
        }
        EXPECT_EQ(1, ksl_gpu_render_target_kill(0, id));
    }
}

// A script's sizes are held to the render-target pixel limit before anything is allocated (a large
// cube map took seconds to clear).
TEST_F(RenderTargetApiTest, SizesAboveThePixelLimitAreRefusedWithALine) {
    log.clear();
    ASSERT_TRUE(
        run("return kz_render_target.create_cubemap(5000, 3, 1, 0, 0, 1),"
            " kz_render_target.create_v2(8192, 8192, 2), kz_render_target.create_array2d(2^31, 0, 64, 64, 3),"
            " kz_render_target.create_ex(4096, 4096, 3, 0, 8)"))
        << error;
    ASSERT_EQ(4u, results.size());
    for (const kstest::LuaValue& v : results)
        EXPECT_EQ(0, v.integer);
    EXPECT_TRUE(log.contains("render target: 134217728 pixels asked, above the limit of 67108864"));
    // The line names the count asked for, also when one side alone is above the limit.
    log.clear();
    ASSERT_TRUE(run("return kz_render_target.create(16384, 16384)")) << error;
    EXPECT_EQ(0, results.at(0).integer);
    EXPECT_TRUE(log.contains("render target: 268435456 pixels asked, above the limit of 67108864"));
    int id = 0;
    ASSERT_EQ(1, ksl_gpu_render_target_create(0, &id, 8, 8, 3, 1, false, true, 0, false, false));
    EXPECT_EQ(0, ksl_gpu_render_target_resize(0, id, 16384, 16384));
    EXPECT_EQ(8, target(id)->width);
    EXPECT_EQ(1, ksl_gpu_render_target_resize(0, id, 16, 4));
    EXPECT_EQ(16, target(id)->width);
}

// A side below 1 pixel is the script's mistake: the creators and resize name the size instead of
// leaving the driver's framebuffer status to explain it.
TEST_F(RenderTargetApiTest, ASideBelowOnePixelIsRefusedWithALineNamingTheSize) {
    const struct {
        const char* call;
        const char* size;
    } cases[] = {
        {"kz_render_target.create_depth(0, 0)", "0 x 0"},
        {"kz_render_target.create_depth_rect(16, 0)", "16 x 0"},
        {"kz_render_target.create(-4, 8)", "-4 x 8"},
        {"kz_render_target.create_rb_v2(0, 8, 3, 0, 1)", "0 x 8"},
        {"kz_render_target.create_rect(8, -1)", "8 x -1"},
        {"kz_render_target.create_cubemap(0, 3, 1, 0, 0, 1)", "0 x 0"},
        {"kz_render_target.create_array2d(2, 0, 0, 64, 3)", "0 x 64"},
    };
    auto logged = [&] {
        std::string text;
        for (const std::string& line : log.lines())
            text += line;
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        log.clear();
        EXPECT_EQ(0, integer_of(std::string("return ") + c.call));
        EXPECT_TRUE(log.contains(std::string("render target: a size of ") + c.size +
                                 " pixels is refused: each side must be at least 1"))
            << logged();
        EXPECT_FALSE(log.contains("FBO creation error")) << logged();
    }
    int id = 0;
    ASSERT_EQ(1, ksl_gpu_render_target_create(0, &id, 8, 8, 3, 1, false, true, 0, false, false));
    log.clear();
    EXPECT_EQ(0, ksl_gpu_render_target_resize(0, id, 0, 4));
    EXPECT_TRUE(log.contains("render target: a size of 0 x 4 pixels is refused")) << logged();
    EXPECT_EQ(8, target(id)->width);
}

TEST_F(RenderTargetApiTest, PerTargetSettingsNeedATarget) {
    int id = 0;
    ASSERT_EQ(1, ksl_gpu_render_target_create(0, &id, 8, 8, 3, 1, false, true, 0, false, false));
    EXPECT_EQ(1, ksl_gpu_render_target_d3d12_set_color_handle_index(0, id, 7, 42));
    EXPECT_EQ(0, ksl_gpu_render_target_d3d12_set_color_handle_index(0, id, 8, 42));
    EXPECT_EQ(42u, target(id)->d3d12_get_color_handle_index(7));
    EXPECT_EQ(1, ksl_gpu_render_target_d3d12_set_depth_handle_index(0, id, 5));
    EXPECT_EQ(5u, target(id)->d3d12_get_depth_handle_index());
    EXPECT_EQ(0, ksl_gpu_render_target_d3d12_set_depth_handle_index(0, id + 1000, 5));
    EXPECT_EQ(0, ksl_gpu_render_target_cubemap_set_draw_face(0, id + 1000, 0));
    // The v2 bindings are for explicit-API renderers: 0 for a real target, 1 for id 0.
    EXPECT_EQ(0, ksl_gpu_render_target_bind_v2(0, id, true, 0));
    EXPECT_EQ(1, ksl_gpu_render_target_bind_v2(0, 0, true, 0));
    EXPECT_EQ(0, ksl_gpu_render_target_submit(0, id));
    // Sharing remembers an id, never a dead target.
    EXPECT_EQ(1, ksl_gpu_render_target_use_with_syphon(0, id));
    EXPECT_EQ(id, window->syphon_get_render_target());
    EXPECT_EQ(1, ksl_gpu_render_target_use_with_syphon(0, id + 1000));
    EXPECT_EQ(0, window->syphon_get_render_target());
}

// A face or layer the target cannot draw to is refused, not answered as done.
TEST_F(RenderTargetApiTest, DrawFacesAndLayersPastTheirRangeAreRefused) {
    const int cube = static_cast<int>(integer_of("return kz_render_target.create_cubemap(8, 3, 1, 1, 0, 1)"));
    ASSERT_GT(cube, 0);
    const struct {
        int face;
        int answer;
    } faces[] = {{0, 1}, {5, 1}, {6, 0}, {-1, 0}, {1 << 30, 0}};
    for (const auto& c : faces)
        EXPECT_EQ(c.answer, ksl_gpu_render_target_cubemap_set_draw_face(0, cube, c.face)) << c.face;
    const int array =
        static_cast<int>(integer_of("return kz_render_target.create_array2d(2, 0, 8, 8, 3, 1, 0, 1)"));
    ASSERT_GT(array, 0);
    EXPECT_EQ(1, ksl_gpu_render_target_2d_array_set_draw_layer(0, array, 1));
    GLint max_layers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &max_layers);
    ASSERT_GT(max_layers, 0);
    EXPECT_EQ(0, ksl_gpu_render_target_2d_array_set_draw_layer(0, array, static_cast<unsigned>(max_layers)));
    EXPECT_EQ(0, ksl_gpu_render_target_2d_array_set_draw_layer(0, array, 0xFFFFFFFFu));
}

// The clears act on the bound framebuffer, but only for an id that names a target: any other id
// (none, a camera's, a killed target's) leaves the window's colour and depth as they were.
TEST_F(RenderTargetApiTest, ClearsWithAnIdThatNamesNoTargetLeaveTheWindowAlone) {
    const int camera = static_cast<int>(integer_of("return kz_camera.create_persp(60, 1, 1, 10)"));
    const int killed = static_cast<int>(integer_of("local rt = kz_render_target.create(8, 8)\n"
                                                   "kz_render_target.kill(rt)\nreturn rt"));
    ASSERT_NE(0, camera);
    ASSERT_NE(0, killed);
    for (const int id : {123456, 0, -1, camera, killed}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(run("kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)")) << error;
        const std::string rt = std::to_string(id);
        ASSERT_TRUE(run("kz_render_target.clear_color_buffer(" + rt + ", 0, 1, 0, 0, 1)\n" +
                        "kz_render_target.clear_depth_buffer(" + rt + ", 0.25)"))
            << error;
        EXPECT_EQ(kBlue, center_pixel());
        float depth = -1.0f;
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_FLOAT_EQ(1.0f, depth);
        EXPECT_EQ(0, ksl_gpu_render_target_clear_color_buffer(0, id, 0, 1, 0, 0, 1));
        EXPECT_EQ(0, ksl_gpu_render_target_clear_depth_buffer(0, id, 0.25f));
    }
    // A target's id clears the bound framebuffer, the window here.
    int id = 0;
    ASSERT_EQ(1, ksl_gpu_render_target_create(0, &id, 8, 8, 3, 1, false, true, 0, false, false));
    EXPECT_EQ(1, ksl_gpu_render_target_clear_color_buffer(0, id, 0, 1, 0, 0, 1));
    EXPECT_EQ(kRed, center_pixel());
}

TEST_F(RenderTargetApiTest, CallingThreadOperationsNeedTheWindowsThread) {
    int id = 0;
    ASSERT_EQ(1, ksl_gpu_render_target_create(0, &id, 8, 8, 3, 1, false, true, 0, false, false));
    ASSERT_TRUE(run_on_other_thread("return kz_render_target.create(8, 8),"
                                    " kz_render_target.get_current()"))
        << error;
    EXPECT_EQ(0, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    int outcome = -1;
    std::thread other([&] { outcome = ksl_gpu_render_target_kill(0, id); });
    other.join();
    EXPECT_EQ(0, outcome);
    EXPECT_NE(nullptr, target(id));
}

TEST_F(RenderTargetApiTest, ListingHoldsAllNames) {
    const std::vector<std::string> lines = kstest::module_listing(log, "render_target");
    ASSERT_EQ(42u, lines.size());
    EXPECT_EQ("kz_render_target.create", lines.front());
    EXPECT_EQ("kz_render_target.activate", lines[20]);
    EXPECT_EQ("kz_render_target.alloc", lines[35]);
    EXPECT_EQ("kz_render_target.vk_set_command_buffer_swapchain_buffer_index", lines.back());
}

} // namespace
