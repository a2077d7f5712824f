// Render targets on a real Mesa context: colour attachments, multisampling and its resolve, the
// bind stack, the attachment and layer limits, the other kinds, release, and textures made from a
// target's buffers.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "gl_test_window.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_info.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include <GL/glext.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ksc::GpuRenderTarget;
using kstest::GLTestWindow;
using Bytes = std::vector<unsigned char>;

// GL writes nothing when it rejects a query, so starting from 0 makes a rejected name read as 0
// and not as a stray stack value.
GLint gl_int(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Leaves the texture bound on the active unit, and callers use that to query the same texture's
// levels right afterwards. The bind is a raw GL call, so the renderer's record of its texture
// units does not see it.
GLint tex_param(GLenum target, GLuint id, GLenum name) {
    glBindTexture(target, id);
    GLint v = 0;
    glGetTexParameteriv(target, name, &v);
    return v;
}

// Every pixel of a w x h RGBA buffer has the colour.
::testing::AssertionResult all_pixels(const Bytes& px, const Bytes& rgba) {
    // An empty buffer passes, and up to three trailing bytes are ignored, so the caller has to
    // size the buffer itself. The bound is written as i + 4 so that a buffer under four bytes
    // cannot wrap around, as size() - 4 would.
    for (size_t i = 0; i + 4 <= px.size(); i += 4)
        for (size_t c = 0; c < 4; ++c)
            if (px[i + c] != rgba[c])
                return ::testing::AssertionFailure() << "pixel " << i / 4 << " channel " << c << " is "
                                                     << int(px[i + c]) << ", expected " << int(rgba[c]);
    return ::testing::AssertionSuccess();
}

// Makes a capability report `value` until the object goes (the renderer reads limits through them).
class CapabilityOverride {
public:
    // A name the renderer does not know gives a null capability. The object then does nothing and
    // ok() is false, so a test whose result depends on the override should check ok() first.
    CapabilityOverride(ksc::RendererOpenGL* r, const char* name, int value) : cap_(r->capability_get(name)) {
        if (!cap_) return;
        cap_->values[0] = value;
        // The mark goes with the number: it declares values[0] as already read, so the written
        // value counts as the capability's answer.
        cap_->cached = true;
    }
    // Only the mark is taken back. The written number stays in values[0], where it no longer
    // counts as a cached answer.
    ~CapabilityOverride() {
        if (cap_) cap_->cached = false;
    }
    bool ok() const { return cap_ != nullptr; }

private:
    // Borrowed from the renderer and never deleted here. The destructor writes through it again,
    // so the renderer has to outlive this object.
    ksc::OpenGLCap* cap_;
};

} // namespace

// Each attachment is cleared to its own colour, and the pixels are then read back through the
// target, through textures naming the attachments and through a texture's own pixmap. A path that
// picked the wrong attachment would return one of the other two colours.
TEST(RenderTarget, ThreeColourAttachmentsClearToThreeColours) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GpuRenderTarget* t = r->gpu_render_target_create_2d(nullptr, 16, 8, ksc::PIXEL_FORMAT_RGBA_U8, 3, true,
                                                        true, true, 0, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->num_color_targets, 3u);
    // The single colour field is another name for entry 0 of the array, so code that knows only
    // one attachment sees the first.
    EXPECT_EQ(t->gl.color_texture, t->gl.color_textures[0]);
    EXPECT_FALSE(t->gl.is_rectangle);
    for (unsigned i = 0; i < 3; ++i) {
        const GLuint id = t->gl_get_color_texture(i);
        ASSERT_NE(id, 0u) << i;
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, id, GL_TEXTURE_MAG_FILTER), GL_LINEAR) << i;
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST) << i;
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, id, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << i;
        GLint internal = 0;
        // Reads level 0 of the texture that tex_param has just left bound; it needs no bind of its
        // own.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        EXPECT_EQ(internal, GL_RGBA8) << i;
    }
    // Valid indices are 0 to 2 here. One past the last gives 0, GL's name for no texture.
    EXPECT_EQ(t->gl_get_color_texture(3), 0u);
    EXPECT_NE(t->gl.depth_renderbuffer, 0u);
    // An initialisation leaves the window bound and unit 0's entry clear.
    EXPECT_EQ(r->fbo_get_current_bound(), 0u);
    // This is the renderer's own entry and not GL's state. The raw binds in the loop above went
    // past it, so the texture they left bound does not show up here.
    EXPECT_EQ(r->get_record()->ctx.texture_units[0].texture, 0u);

    // The differing alpha values show that the fourth channel is stored as well. Dividing by 255
    // survives the trip through 8 bits: 128 / 255 is about 0.502, which is stored as 128 again.
    const Bytes colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {10, 20, 30, 40}};
    ASSERT_EQ(r->gpu_render_target_bind(t), 1);
    for (int i = 0; i < 3; ++i) {
        // Draw buffers belong to the bound framebuffer, so this query only means something between
        // the bind and the unbind. The GL names are consecutive, which is why adding i works on
        // both sides.
        EXPECT_EQ(gl_int(GL_DRAW_BUFFER0 + i), static_cast<GLint>(GL_COLOR_ATTACHMENT0 + i));
        ASSERT_EQ(r->gpu_render_target_clear_color_buffer(t, i, colours[i][0] / 255.0f,
                                                          colours[i][1] / 255.0f, colours[i][2] / 255.0f,
                                                          colours[i][3] / 255.0f),
                  1);
    }
    ASSERT_EQ(r->gpu_render_target_unbind(t), 1);

    // 0xEE occurs in none of the expected colours, so a byte the read skipped would fail the
    // comparison.
    Bytes px(16 * 8 * 4, 0xEE);
    ASSERT_EQ(r->gpu_render_target_read_color_pixmap_rgba_u8(t, px.data()), 1);
    EXPECT_TRUE(all_pixels(px, colours[0]));
    Bytes rgb(16 * 8 * 3, 0xEE);
    ASSERT_EQ(r->gpu_render_target_read_color_pixmap_rgb_u8(t, rgb.data()), 1);
    EXPECT_EQ(rgb[0], 255);
    // The buffer has 16 * 8 * 3 = 384 bytes. Index 382 is 127 * 3 + 1, the green byte of the last
    // pixel, so this also checks that the rows are packed without padding.
    EXPECT_EQ(rgb[rgb.size() - 2], 0);
    // A null destination is refused with 0.
    EXPECT_EQ(r->gpu_render_target_read_color_pixmap_rgba_u8(t, nullptr), 0);

    // The other attachments through textures that name them.
    for (unsigned i = 1; i < 3; ++i) {
        ksc::Texture view;
        // The view takes attachment i of the target without copying it, so it is only usable while
        // the target lives.
        ASSERT_EQ(view.init_color_texture_from_render_target_v2(r, t, i), 1);
        // The read fills the view's own pixmap, 16 * 8 * 4 = 512 bytes here, which the next lines
        // compare with the colour cleared earlier.
        ASSERT_EQ(r->texture_2d_read_pixmap_rgba_u8(view.get_data_ptr()), 1);
        ASSERT_NE(view.get_pixmap_u8_ptr(), nullptr);
        EXPECT_TRUE(
            all_pixels(Bytes(view.get_pixmap_u8_ptr(), view.get_pixmap_u8_ptr() + 16 * 8 * 4), colours[i]))
            << "attachment " << i;
        EXPECT_EQ(view.get_renderer_id(), 0); // named, not made by the renderer
    }
    // The texture-side read-backs go through the same read.
    ksc::Texture copy;
    // The texture starts out empty and takes its size from the target, hence the width of 16
    // checked below.
    ASSERT_EQ(copy.update_pixmap_rgba_u8_from_render_target(r, t, 0), 1);
    EXPECT_EQ(copy.get_width(), 16u);
    EXPECT_TRUE(
        all_pixels(Bytes(copy.get_pixmap_u8_ptr(), copy.get_pixmap_u8_ptr() + 16 * 8 * 4), colours[0]));
    EXPECT_EQ(copy.update_pixmap_rgb_u8_from_render_target(r, t, 0), 0); // an RGBA target
    EXPECT_EQ(copy.update_pixmap_rgba_u8_from_render_target_v2(r, t, 0), 0);
    // A refused update also drops the earlier pixels: the red image from the first call is gone,
    // so a caller cannot mistake it for the new content.
    EXPECT_EQ(copy.get_pixmap_u8_ptr(), nullptr);
    EXPECT_EQ(r->gpu_render_target_kill(nullptr, t), 1);
}

// Asks for 12 attachments from each of the kinds that can hold several, while a record has room
// for eight. Writing entry 8 or beyond would run past the arrays.
TEST(RenderTarget, AttachmentArraysNeverExceedEightEntries) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    kstest::LogCapture log;
    for (int reported : {0, 16}) {
        // 0: what the driver says; 16: a driver that offers more than the record can hold.
        std::unique_ptr<CapabilityOverride> more;
        if (reported) {
            // The override lasts until the end of this pass, so both creations below run under it.
            more.reset(new CapabilityOverride(r, "GL_MAX_COLOR_ATTACHMENTS", reported));
            ASSERT_TRUE(more->ok());
        }
        // With 16 reported, a request for 12 is within the driver's limit, and only the record's
        // own size of eight can still cut it.
        GpuRenderTarget* t = r->gpu_render_target_create_2d(nullptr, 4, 4, ksc::PIXEL_FORMAT_RGBA_U8, 12,
                                                            true, false, true, 0, false);
        ASSERT_NE(t, nullptr) << reported;
        // Too many colour targets are quietly reduced and the creation succeeds, unlike the layer
        // case further down.
        EXPECT_LE(t->num_color_targets, 8u) << reported;
        // The last counted entry has a real texture, so the stored count matches what was made.
        // With eight kept, this looks at index 7.
        EXPECT_NE(t->gl_get_color_texture(t->num_color_targets - 1), 0u);
        r->gpu_render_target_kill(nullptr, t);

        GpuRenderTarget* rb =
            r->gpu_render_target_create_rb(nullptr, 4, 4, ksc::PIXEL_FORMAT_RGBA_U8, true, 12, true, 0);
        ASSERT_NE(rb, nullptr) << reported;
        // Renderbuffer targets keep their count in a field of their own, so the limit has to hold
        // there separately.
        EXPECT_LE(rb->gl.num_color_renderbuffers, 8u) << reported;
        r->gpu_render_target_kill(nullptr, rb);
    }
    {
        CapabilityOverride more(r, "GL_MAX_COLOR_ATTACHMENTS", 16);
        // Allocated and initialised in two steps because a create call gives back only null on
        // failure, which would leave no record to read num_layers from.
        GpuRenderTarget* a = r->gpu_render_target_alloc();
        // With the layers attached as colour targets, 12 is cut to 8 even though the driver
        // reports 16. The cut is treated as a failure: the reduced number is stored, but the
        // answer is 0.
        EXPECT_EQ(r->gpu_render_target_initialize_texture_2d_array(nullptr, a, 12, true, 4, 4,
                                                                   ksc::PIXEL_FORMAT_RGBA_U8, 0, false, true),
                  0);
        EXPECT_EQ(a->num_layers, 8u);
        EXPECT_TRUE(log.contains("OpenGL renderer - number of layers limited to 8"));
        r->gpu_render_target_free(nullptr, a);
    }
}

// Multisampled pixels reach memory only by way of a resolve, so the test draws into a four-sample
// target, resolves it into a plain one and into the window, and reads those two.
TEST(RenderTarget, FourSampleTargetResolves) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GpuRenderTarget* ms = r->gpu_render_target_create_2d(nullptr, 16, 16, ksc::PIXEL_FORMAT_RGBA_U8, 1, true,
                                                         true, true, 4, true);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->gl.texture_target, static_cast<unsigned>(GL_TEXTURE_2D_MULTISAMPLE));
    // Multisampled textures have a bind target of their own; binding this one as GL_TEXTURE_2D
    // would be a GL error.
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, ms->gl.color_texture);
    GLint samples = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    // Multisampled filters stay nearest.
    EXPECT_EQ(ms->gl.color_filter, GL_NEAREST);

    // The resolve needs a destination without samples, and GL only resolves between rectangles of
    // equal size, so this matches the 16 x 16 above.
    GpuRenderTarget* single = r->gpu_render_target_create_2d(nullptr, 16, 16, ksc::PIXEL_FORMAT_RGBA_U8, 1,
                                                             true, false, true, 0, false);
    ASSERT_NE(single, nullptr);

    ASSERT_EQ(r->gpu_render_target_bind(ms), 1);
    r->clear_color_buffer(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_EQ(r->gpu_render_target_unbind(ms), 1);

    // A multisampled target cannot be read directly: nothing is written.
    Bytes px(16 * 16 * 4, 0xEE);
    EXPECT_EQ(r->gpu_render_target_read_color_pixmap_rgba_u8(ms, px.data()), 0);
    // The 0xEE fill is still there in full, so the refusal came before a single byte was written.
    EXPECT_TRUE(all_pixels(px, {0xEE, 0xEE, 0xEE, 0xEE}));

    ASSERT_EQ(r->fbo_resolve_multisampling_v2(ms->gl.fbo, 16, 16, single->gl.fbo, 16, 16, true, false), 1);
    // A resolve works with two framebuffers at once; neither may stay bound afterwards, or later
    // drawing would miss the window.
    EXPECT_EQ(r->fbo_get_current_bound(), 0u);
    ASSERT_EQ(r->gpu_render_target_read_color_pixmap_rgba_u8(single, px.data()), 1);
    EXPECT_TRUE(all_pixels(px, {0, 255, 0, 255}));
    // A framebuffer cannot be blitted onto itself: GL leaves overlapping copies undefined, and the
    // renderer answers 0.
    EXPECT_EQ(r->fbo_blit(single->gl.fbo, 0, 0, 16, 16, single->gl.fbo, 0, 0, 16, 16, true, false), 0);

    // Resolving into the window's back buffer.
    r->clear_color_buffer(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(r->fbo_resolve_multisampling_v3(ms->gl.fbo, 16, 16, 0, 16, 16, true, false, 0, 0), 1);
    // Four pixels of four bytes, the size of the 2 x 2 corner read below.
    Bytes window(4 * 4, 0);
    ASSERT_EQ(r->get_color_buffer_v2(window.data(), 0, 0, 2, 2), 1);
    EXPECT_TRUE(all_pixels(window, {0, 255, 0, 255}));
    r->gpu_render_target_kill(nullptr, ms);
    r->gpu_render_target_kill(nullptr, single);
}

// Follows the bind stack step by step: a, then a and b, back to a, then empty. The GL binding and
// the current target have to agree at each stage.
TEST(RenderTarget, NestedBindsEndOnTheWindow) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GpuRenderTarget* a = r->gpu_render_target_create_2d(nullptr, 8, 8, ksc::PIXEL_FORMAT_RGBA_U8, 1, true,
                                                        false, true, 0, false);
    GpuRenderTarget* b = r->gpu_render_target_create_2d(nullptr, 8, 8, ksc::PIXEL_FORMAT_RGBA_U8, 1, true,
                                                        false, true, 0, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // With equal framebuffer names the checks below could not tell a from b.
    ASSERT_NE(a->gl.fbo, b->gl.fbo);

    ASSERT_EQ(r->gpu_render_target_bind(a), 1);
    ASSERT_EQ(r->gpu_render_target_bind(b), 1);
    EXPECT_EQ(r->fbo_get_current_bound(), b->gl.fbo);
    EXPECT_EQ(r->gpu_render_target_get_current(), b);
    r->gpu_render_target_unbind(b);
    EXPECT_EQ(r->fbo_get_current_bound(), a->gl.fbo);
    EXPECT_EQ(r->gpu_render_target_get_current(), a);
    r->gpu_render_target_unbind(a);
    EXPECT_EQ(r->fbo_get_current_bound(), 0u);
    EXPECT_EQ(r->gpu_render_target_get_current(), nullptr);
    EXPECT_EQ(r->gpu_render_target_unbind(nullptr), 1); // an empty stack pops nothing
    EXPECT_EQ(r->fbo_get_current_bound(), 0u);
    // Null is refused here, although the unbind above accepts it, because that one names no target
    // to push.
    EXPECT_EQ(r->gpu_render_target_bind(nullptr), 0);

    // Releasing a bound target takes it off the stack, back to the one below.
    r->gpu_render_target_bind(a);
    r->gpu_render_target_bind(b);
    // Copied now, because the kill frees b and its fields cannot be read afterwards.
    const GLuint colour = b->gl.color_texture;
    ASSERT_EQ(r->gpu_render_target_kill(nullptr, b), 1);
    EXPECT_FALSE(glIsTexture(colour));
    // The kill rebinds the entry below the one it removed, so drawing carries on in a and not in a
    // deleted framebuffer.
    EXPECT_EQ(r->fbo_get_current_bound(), a->gl.fbo);
    r->gpu_render_target_unbind(a);
    EXPECT_EQ(r->fbo_get_current_bound(), 0u);
    // A single unbind empties the stack, which shows that the kill had already taken out b's
    // entry.
    EXPECT_TRUE(r->get_record()->render_target_stack.empty());
    r->gpu_render_target_kill(nullptr, a);
}

TEST(RenderTarget, ArrayCubeRectangleAndDepthKinds) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    kstest::LogCapture log;

    // More layers than the context offers.
    {
        // Fixing the limit at 256 makes the request for 300 too large whatever the driver really
        // offers.
        CapabilityOverride layers(r, "GL_MAX_ARRAY_TEXTURE_LAYERS", 256);
        ASSERT_TRUE(layers.ok());
        GpuRenderTarget* a = r->gpu_render_target_alloc();
        EXPECT_EQ(r->gpu_render_target_initialize_texture_2d_array(nullptr, a, 300, false, 4, 4,
                                                                   ksc::PIXEL_FORMAT_RGBA_U8, 2, true, true),
                  0);
        // 300 is cut to 256 in the record, yet the initialisation still answers 0.
        EXPECT_EQ(a->num_layers, 256u);
        EXPECT_TRUE(log.contains("OpenGL renderer - number of layers limited to 256"));
        r->gpu_render_target_free(nullptr, a);
        // The same request through the create call: the failure now comes back as null, with no
        // record for the caller to free.
        EXPECT_EQ(r->gpu_render_target_create_2d_array(nullptr, 300, false, 4, 4, ksc::PIXEL_FORMAT_RGBA_U8,
                                                       2, true, true),
                  nullptr);
    }

    // A four-layer array with every layer attached; a layer can be drawn to alone.
    GpuRenderTarget* array = r->gpu_render_target_create_2d_array(nullptr, 4, true, 8, 8,
                                                                  ksc::PIXEL_FORMAT_RGBA_U8, 3, false, true);
    ASSERT_NE(array, nullptr);
    // Each attached layer counts as a colour target of its own, so four layers fill draw buffers 0
    // to 3.
    EXPECT_EQ(array->num_color_targets, 4u);
    EXPECT_NE(array->gl.depth_texture, 0u);
    r->gpu_render_target_bind(array);
    EXPECT_EQ(gl_int(GL_DRAW_BUFFER3), static_cast<GLint>(GL_COLOR_ATTACHMENT3));
    // Done while the array is bound; layer 2 is one of the valid indices 0 to 3.
    EXPECT_EQ(r->gpu_render_target_texture_2d_array_set_draw_layer(array, 2), 1);
    r->gpu_render_target_unbind(array);
    EXPECT_EQ(r->gpu_render_target_bind_color_tex(array, 0, 1), 1);
    // GL answers for the active texture unit, so this holds only if the bind leaves the unit it
    // used active. The cube and rectangle checks below rely on the same thing.
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D_ARRAY), static_cast<GLint>(array->gl.color_texture));
    r->gpu_render_target_kill(nullptr, array);

    // A cube map with a depth cube asked for: without "GL_OES_depth_texture" it gets a renderbuffer.
    GpuRenderTarget* cube =
        r->gpu_render_target_create_cube(nullptr, 8, ksc::PIXEL_FORMAT_RGBA_U8, true, 1, true, true);
    ASSERT_NE(cube, nullptr);
    // The answer depends on the context, so the test asks the renderer instead of assuming one.
    // Either way the cube ends up with depth storage, as a cube texture or as a renderbuffer.
    if (r->check_gl_extension("GL_OES_depth_texture")) {
        EXPECT_NE(cube->gl.depth_cube_texture, 0u);
    } else {
        EXPECT_EQ(cube->gl.depth_cube_texture, 0u);
        EXPECT_NE(cube->gl.depth_renderbuffer, 0u);
    }
    EXPECT_NE(cube->gl_get_color_cube_texture(), 0u);
    r->gpu_render_target_bind(cube);
    EXPECT_EQ(r->gpu_render_target_cubemap_set_draw_face(cube, ksc::CUBEMAP_FACE_NEGATIVE_Z), 1);
    r->gpu_render_target_unbind(cube);
    EXPECT_EQ(r->gpu_render_target_bind_color_cubemap(cube, 2), 1);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(cube->gl.color_cube_texture));
    r->gpu_render_target_kill(nullptr, cube);

    // A rectangle target resizes its rectangle storage, and reads back through it.
    GpuRenderTarget* rect =
        r->gpu_render_target_create_rect(nullptr, 10, 6, ksc::PIXEL_FORMAT_RGBA_U8, 1, false, false, true, 0);
    ASSERT_NE(rect, nullptr);
    EXPECT_TRUE(rect->gl.is_rectangle);
    // From here on the target is 20 x 12, and every later buffer has to use the new size.
    ASSERT_EQ(r->gpu_render_target_resize(rect, 20, 12), 1);
    glBindTexture(GL_TEXTURE_RECTANGLE, rect->gl.color_texture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 20);
    r->gpu_render_target_bind(rect);
    r->clear_color_buffer(0.0f, 0.0f, 1.0f, 1.0f);
    r->gpu_render_target_unbind(rect);
    // 20 * 12 * 4 = 960 bytes. A buffer for the old 10 x 6 would hold 240 and be overrun by the
    // read.
    Bytes px(20 * 12 * 4, 0);
    ASSERT_EQ(r->gpu_render_target_read_color_pixmap_rgba_u8(rect, px.data()), 1);
    EXPECT_TRUE(all_pixels(px, {0, 0, 255, 255}));
    EXPECT_EQ(r->gpu_render_target_bind_color_tex(rect, 0, 1), 1);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_RECTANGLE), static_cast<GLint>(rect->gl.color_texture));
    r->gpu_render_target_kill(nullptr, rect);

    // Depth only.
    GpuRenderTarget* depth = r->gpu_render_target_create_depth_2d(nullptr, 16, 16, true, true);
    ASSERT_NE(depth, nullptr);
    // The creation has to set this to 0 itself, since a new record starts with one colour target.
    EXPECT_EQ(depth->num_color_targets, 0u);
    EXPECT_EQ(depth->pixel_format, ksc::PIXEL_FORMAT_R_F32);
    EXPECT_EQ(r->gpu_render_target_bind_depth_tex(depth, 3), 1);
    // The second argument of the bind is the texture unit: the renderer's entry for unit 3 now
    // names the depth texture.
    EXPECT_EQ(r->gl_texture_get_current(3), depth->gl_get_depth_texture());
    r->gpu_render_target_bind(depth);
    // Clears while the target is bound, with no colour attachment present.
    EXPECT_EQ(r->gpu_render_target_clear_depth_buffer(depth, 0.25f), 1);
    r->gpu_render_target_unbind(depth);
    r->gpu_render_target_kill(nullptr, depth);
}

// GL counts an attachment of zero width or height as incomplete, which gives a reliable way to
// make a creation fail. The test then checks that neither the stack nor the binding still refers
// to the failed target.
TEST(RenderTarget, AnIncompleteTargetIsReportedAndLeavesNothingBehind) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    kstest::LogCapture log;
    // An integer colour format with linear filtering still completes; a zero-size one does not.
    EXPECT_EQ(r->gpu_render_target_create_depth_2d(nullptr, 0, 0, false, true), nullptr);
    EXPECT_TRUE(log.contains("[OpenGL] GPU render target - create depth only target - FBO creation error: "));
    EXPECT_EQ(r->gpu_render_target_create_rb(nullptr, 0, 0, ksc::PIXEL_FORMAT_RGBA_U8, true, 1, false, 0),
              nullptr);
    // The match is on the literal text, and in this message the prefix appears twice, unlike in
    // the depth message above.
    EXPECT_TRUE(log.contains("[OpenGL] [OpenGL] GPU render target - FBO creation error: "));
    EXPECT_TRUE(r->get_record()->render_target_stack.empty());
    EXPECT_EQ(r->gpu_render_target_get_current(), nullptr);
    EXPECT_EQ(r->fbo_get_current_bound(), 0u);

    GpuRenderTarget* integer = r->gpu_render_target_create_2d(nullptr, 4, 4, ksc::PIXEL_FORMAT_RGBA_UI32, 1,
                                                              true, false, true, 0, false);
    ASSERT_NE(integer, nullptr);
    glBindTexture(GL_TEXTURE_2D, integer->gl.color_texture);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // The driver holds real 32-bit unsigned integers, so the format was not swapped for a
    // normalised one on the way.
    EXPECT_EQ(internal, GL_RGBA32UI);
    r->gpu_render_target_kill(nullptr, integer);
}

// The target owns its attachments and textures made from it merely name them. Three such textures
// are let go in three different ways, and only the kill of the target may delete the GL objects.
TEST(RenderTarget, ATextureMadeFromATargetNeverDeletesItsAttachment) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GpuRenderTarget* t = r->gpu_render_target_create_2d(nullptr, 8, 8, ksc::PIXEL_FORMAT_RGBA_U8, 2, false,
                                                        false, true, 0, false);
    ASSERT_NE(t, nullptr);
    // The names are kept in locals because the last loop needs them after the target has been
    // freed.
    const GLuint colour0 = t->gl_get_color_texture(0);
    const GLuint colour1 = t->gl_get_color_texture(1);
    const GLuint depth = t->gl_get_depth_texture();

    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    ksc::Texture* a = mgr->create_color_texture_from_render_target(t, 0);
    ksc::Texture* d = mgr->create_depth_texture_from_render_target(t);
    // The same GL name, so the texture refers to the attachment itself and not to a copy.
    EXPECT_EQ(a->get_data_ptr()->opengl_texture_id, colour0);
    EXPECT_EQ(d->get_data_ptr()->opengl_texture_id, depth);
    ksc::Texture* b = mgr->create_texture();
    ASSERT_EQ(b->init_color_texture_from_render_target_v2(r, t, 1), 1);
    // Bound and used like any texture.
    EXPECT_EQ(a->bind(r, 0), 1);
    EXPECT_EQ(r->gl_texture_get_current(0), colour0);

    // Unloading, releasing with the renderer and stopping the manager leave the attachments alone.
    EXPECT_EQ(b->unload(r), 1);
    // Unloading just forgets the name; the loop below confirms that the GL texture behind it still
    // exists.
    EXPECT_EQ(b->get_data_ptr()->opengl_texture_id, 0u);
    EXPECT_EQ(mgr->release_texture(r, a, nullptr), 0);
    // d was neither unloaded nor released before this, so the stop is what has to let go of it
    // without deleting the depth attachment.
    mgr->stop(r);
    for (GLuint id : {colour0, colour1, depth})
        EXPECT_TRUE(glIsTexture(id)) << id;

    r->gpu_render_target_bind(t);
    // Looks past the names: the driver must still accept the attachments as a complete
    // framebuffer. The check applies to the bound framebuffer, hence the bind before it.
    EXPECT_EQ(r->get_record()->gl_funcs.glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    r->gpu_render_target_unbind(t);
    r->gpu_render_target_kill(nullptr, t);
    for (GLuint id : {colour0, colour1, depth})
        EXPECT_FALSE(glIsTexture(id)) << id;
}

// Needs no window, since the answer depends on the name alone.
TEST(RenderTarget, BugfixesAnswerOnlyForTheLowerCaseName) {
    ksc::RendererOpenGL renderer;
    ksc::RendererOpenGL* r = &renderer;
    // The first two names differ in the case of a single letter, which shows that the comparison
    // is case-sensitive. A null name is answered with 0 like any other name that does not match.
    const std::pair<const char*, int> names[] = {
        {"AMD radeon RX", 1}, {"AMD Radeon RX", 0}, {"llvmpipe", 0}, {nullptr, 0}};
    for (const auto& n : names)
        EXPECT_EQ(r->enable_all_gpu_bugfixes(n.first, true), n.second);
}
