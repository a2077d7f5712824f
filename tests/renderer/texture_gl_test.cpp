// Textures on a real Mesa context: upload and read-back, sub-rectangle updates, units and sampler
// state, the load limits, the other kinds, and screenshots with the image-saving thread.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "kstest_null_codec.h"
#include "gl_test_window.h"
#include "gl_window_on_thread.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_info.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_texture_util.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "kernel/ksc_kernel.h"
#include "kstest_wait.h"

#include <GL/glext.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ksc::Texture;
using ksc::TextureData;
using kstest::GLTestWindow;
using Bytes = std::vector<unsigned char>;

// Level 0 of a GL texture as tightly packed bytes of `format`.
Bytes gl_read(GLenum target, GLuint id, GLenum format, size_t bytes) {
    // The 0xEE fill makes bytes that GL did not write stand out. Pack alignment 1 keeps rows
    // tight: an RGB row of 3 pixels takes 9 bytes, where the default of 4 would pad it to 12. The
    // texture stays bound afterwards, and several tests read its parameters on the strength of
    // that.
    Bytes out(bytes, 0xEE);
    glBindTexture(target, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Reads from whatever is bound to the target on the active unit, so the caller has to bind the
// texture first.
GLint tex_param(GLenum target, GLenum name) {
    GLint v = 0;
    glGetTexParameteriv(target, name, &v);
    return v;
}

GLint gl_int(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Since 29 is odd, the values repeat only after 256 bytes, and a shifted row or texel shows up.
// Byte 9 with seed 1 is 262, stored as 6. Two seeds that differ modulo 256 give buffers that
// differ in each byte.
Bytes pattern(size_t n, unsigned seed) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(i * 29 + seed);
    return p;
}

// A texture of w x h pixels of `format` holding `pixels`, uploaded on unit 0.
void make_uploaded(Texture& t, ksc::RendererOpenGL* r, unsigned w, unsigned h, ksc::PIXEL_FORMAT format,
                   const Bytes& pixels, bool mipmaps = false) {
    // An ASSERT in a helper returns from the helper alone, so the calling test goes on after a
    // failure here. The size of pixels must fit the pixmap that w, h and format ask for, because
    // it is copied without a check.
    ASSERT_EQ(t.create_2d(w, h, format, true), 1);
    memcpy(t.get_pixmap_u8_ptr(), pixels.data(), pixels.size());
    // Set before the upload, since the upload is what builds the levels. Most callers keep the
    // default of false and get a single level to compare.
    t.gen_mipmaps(mipmaps);
    ASSERT_EQ(t.upload(r, 0, false), 1);
}

} // namespace

TEST(TextureGl, RgbaTexelsReadBackByteForByte) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    kstest::LogCapture log;

    Texture t;
    ASSERT_EQ(t.create_2d(4, 4, ksc::PIXEL_FORMAT_RGBA_U8, true), 1);
    // Each texel gets its own value: (3, 1) holds 180, 60, 7, 252. Swapped axes, rows or channels
    // would therefore change the bytes.
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            ASSERT_EQ(
                t.set_texel_2d(x, y, ksc::vec4(float(x * 60), float(y * 60), float(x + 4 * y), 255.0f - x)),
                1);
    // A copy of the CPU bytes, 4 x 4 x 4 = 64 of them, taken now because the pixmap is cleared
    // further down to prove the read-back.
    const Bytes expected(t.get_pixmap_u8_ptr(), t.get_pixmap_u8_ptr() + 64);

    ASSERT_EQ(t.upload(r, 0, false), 1);
    TextureData* d = t.get_data_ptr();
    EXPECT_TRUE(t.is_loaded_in_gpu_memory());
    EXPECT_NE(d->opengl_texture_id, 0u);
    EXPECT_FALSE(d->gpu_update_pending);
    EXPECT_EQ(t.get_renderer_id(), r->get_id());
    // Mipmaps by default: all levels, trilinear filtering.
    EXPECT_EQ(t.get_mipmap_max_level(), 3);
    EXPECT_EQ(t.get_filtering_mode(), ksc::SAMPLER_FILTERING_TRILINEAR);
    // Three levels of 4 x 4, 2 x 2 and 1 x 1 texels at 4 bytes each: 64 + 16 + 4 = 84 bytes. The
    // maximum level of 3 above is thus a count and not the index of the last level.
    EXPECT_EQ(t.get_gpu_memory_size(), 4 * 4 * 4 + 2 * 2 * 4 + 4);
    EXPECT_TRUE(
        log.contains("texture loaded ok (GL id=" + std::to_string(d->opengl_texture_id) + ", size=4x4"));

    // Unit 2 is not the one used for the upload, so the table entry read next can only come from
    // this bind, which also leaves unit 2 active for the parameter query.
    ASSERT_EQ(t.bind(r, 2), 1);
    EXPECT_EQ(r->gl_texture_get_current(2), d->opengl_texture_id);
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(gl_read(GL_TEXTURE_2D, d->opengl_texture_id, GL_RGBA, 64), expected);

    // The renderer's own read-back fills the record's pixmap again.
    memset(t.get_pixmap_u8_ptr(), 0, 64);
    // The pixmap was zeroed just before, so matching bytes must have come back from GL.
    ASSERT_EQ(r->texture_2d_read_pixmap_rgba_u8(d), 1);
    EXPECT_EQ(Bytes(t.get_pixmap_u8_ptr(), t.get_pixmap_u8_ptr() + 64), expected);

    // Loading a loaded texture does nothing more.
    const unsigned id = d->opengl_texture_id;
    // The call reports success again but keeps the GL name, so uploading twice does not make a
    // second texture.
    EXPECT_EQ(t.upload(r, 0, false), 1);
    EXPECT_EQ(d->opengl_texture_id, id);

    log.clear();
    ASSERT_EQ(t.unload(r), 1);
    EXPECT_EQ(d->opengl_texture_id, 0u);
    EXPECT_FALSE(t.is_loaded_in_gpu_memory());
    // Uses the name saved earlier, as the record's own id is already back to 0.
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_TRUE(log.contains("[OpenGL] Texture (" + std::string(t.get_name()) + " / " +
                             std::to_string(t.get_id()) + " / " + std::to_string(id) +
                             ") unloaded from GPU memory"));
    log.clear();
    // Unloading what is not loaded returns 0 and logs nothing; the log was cleared before the call
    // so that the earlier message cannot hide a new one.
    EXPECT_EQ(t.unload(r), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(TextureGl, SubRectangleUpdateChangesExactlyThatRectangle) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    struct Case {
        ksc::PIXEL_FORMAT format;
        unsigned width, height, pixel;
        GLenum gl_format;
    };
    // An odd RGB width has rows that no 4-byte alignment fits.
    const Case cases[] = {{ksc::PIXEL_FORMAT_RGBA_U8, 8, 6, 4, GL_RGBA},
                          {ksc::PIXEL_FORMAT_RGB_U8, 7, 5, 3, GL_RGB}};
    for (const Case& c : cases) {
        const size_t bytes = size_t(c.width) * c.height * c.pixel;
        // The seeds 1 and 101 put 100 between the two patterns at each byte, so a single texel on
        // the wrong side of the rectangle's edge is noticed.
        const Bytes before = pattern(bytes, 1);
        const Bytes after = pattern(bytes, 101);
        Texture t;
        make_uploaded(t, r, c.width, c.height, c.format, before);
        TextureData* d = t.get_data_ptr();
        // The whole CPU image changes, not just the part to be sent, so that an update which sends
        // too much shows the new pattern outside the rectangle.
        memcpy(t.get_pixmap_u8_ptr(), after.data(), bytes);

        // Rectangles that reach outside the image are refused and send nothing.
        const int refused[][4] = {{-1, 0, 1, 1},
                                  {0, -1, 1, 1},
                                  {0, 0, -1, 1},
                                  {int(c.height) - 1, 0, 1, 2},
                                  {0, int(c.width) - 2, 3, 1}};
        // The four numbers are row offset, column offset, width and height. In the 8 x 6 case the
        // fourth entry asks for rows 5 and 6 and the fifth for columns 6 to 8, each one past the
        // edge.
        for (const auto& q : refused)
            EXPECT_EQ(r->texture_2d_update(d, q[0], q[1], q[2], q[3], true), 0);
        EXPECT_EQ(gl_read(GL_TEXTURE_2D, d->opengl_texture_id, c.gl_format, bytes), before);

        // Row offset 1, column offset 2: the 3 x 2 rectangle whose lower-left texel is (2, 1).
        glBindTexture(GL_TEXTURE_2D, d->opengl_texture_id);
        ASSERT_EQ(r->texture_2d_update(d, 1, 2, 3, 2, true), 1);
        EXPECT_FALSE(d->gpu_update_pending);
        const Bytes gl = gl_read(GL_TEXTURE_2D, d->opengl_texture_id, c.gl_format, bytes);
        for (unsigned y = 0; y < c.height; ++y) {
            for (unsigned x = 0; x < c.width; ++x) {
                // Columns 2 to 4 and rows 1 and 2, the bounds of the 3 x 2 rectangle sent above.
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                // Byte position of the texel in tight rows: in the 7-wide RGB case texel (2, 1)
                // starts at (7 + 2) x 3 = 27.
                const size_t at = (size_t(y) * c.width + x) * c.pixel;
                const Bytes& want = inside ? after : before;
                EXPECT_TRUE(std::equal(want.begin() + at, want.begin() + at + c.pixel, gl.begin() + at))
                    << "format " << c.format << " texel " << x << "," << y;
            }
        }
        // The unpack state is left as the renderer found it.
        EXPECT_EQ(gl_int(GL_UNPACK_ROW_LENGTH), 0);
        // The unpack settings are context state and not part of a texture, so a skip left behind
        // would shift the source of later uploads.
        EXPECT_EQ(gl_int(GL_UNPACK_SKIP_ROWS), 0);
        EXPECT_EQ(gl_int(GL_UNPACK_SKIP_PIXELS), 0);
    }

    // Caller pixels go into a rectangle of the texture; outside rectangles are refused.
    Texture t;
    make_uploaded(t, r, 4, 4, ksc::PIXEL_FORMAT_RGBA_U8, Bytes(64, 0));
    TextureData* d = t.get_data_ptr();
    Bytes block(2 * 2 * 4, 200);
    glBindTexture(GL_TEXTURE_2D, d->opengl_texture_id);
    // The rectangle starts inside the 4 x 4 texture but needs 3 + 2 = 5 rows and columns. It is
    // refused whole and not cut to fit.
    EXPECT_EQ(r->texture_2d_update_pixmap(d, 3, 3, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8, block.data()), 0);
    EXPECT_EQ(r->texture_2d_update_pixmap(d, 0, 0, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8, nullptr), 0);
    ASSERT_EQ(r->texture_2d_update_pixmap(d, 2, 1, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8, block.data()), 1);
    const Bytes gl = gl_read(GL_TEXTURE_2D, d->opengl_texture_id, GL_RGBA, 64);
    // Row 2 and column 1 were the offsets, so the block covers columns 1 and 2 of rows 2 and 3.
    // These two checks read opposite corners of it, the next two the neighbours to the left and in
    // the row before.
    EXPECT_EQ(gl[(2 * 4 + 1) * 4], 200);
    EXPECT_EQ(gl[(3 * 4 + 2) * 4], 200);
    EXPECT_EQ(gl[(2 * 4 + 0) * 4], 0);
    EXPECT_EQ(gl[(1 * 4 + 1) * 4], 0);
}

TEST(TextureGl, BindKeepsTheUnitTableInStepWithGl) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // A reference into the renderer's live record, so each later read sees the table as the last
    // call left it.
    ksc::RendererOpenGLCtx& ctx = r->get_record()->ctx;
    // The test binds on units up to 4, so at least five units have to exist.
    ASSERT_GT(ctx.num_texture_units, 4);

    Texture t;
    make_uploaded(t, r, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8, Bytes(16, 9));
    TextureData* d = t.get_data_ptr();
    ASSERT_EQ(r->texture_bind(d, 3), 1);
    EXPECT_EQ(ctx.texture_units[3].texture, d->opengl_texture_id);

    // Null data clears every target of the unit.
    ASSERT_EQ(r->texture_bind(nullptr, 3), 1);
    EXPECT_EQ(ctx.active_texture_unit, 3);
    EXPECT_EQ(ctx.texture_units[3].texture, 0u);
    EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    // These queries answer for the active unit, which is unit 3 after the bind of null data.
    for (GLenum binding : {GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_2D_ARRAY,
                           GL_TEXTURE_BINDING_2D_MULTISAMPLE, GL_TEXTURE_BINDING_3D,
                           GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_BINDING_RECTANGLE})
        EXPECT_EQ(gl_int(binding), 0) << binding;

    // The record's type picks the target; unknown types bind as 2D.
    GLuint array = 0;
    glGenTextures(1, &array);
    // The first bind fixes a texture's target for good, so this name is a 2D array from here on
    // and would be refused as a 2D texture.
    glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    // A bare record with just a type and a borrowed GL name, enough for texture_bind to pick its
    // target. The test made the name itself and deletes it at the end.
    TextureData as_array;
    as_array.type = ksc::TEXTURE_TYPE_2D_ARRAY;
    as_array.opengl_texture_id = array;
    ASSERT_EQ(r->texture_bind(&as_array, 1), 1);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D_ARRAY), static_cast<GLint>(array));
    TextureData unknown;
    // A type without a target of its own. The 2D texture goes to unit 1 beside the array bound
    // there before, since each target of a unit has its own binding.
    unknown.type = 9;
    unknown.opengl_texture_id = d->opengl_texture_id;
    ASSERT_EQ(r->texture_bind(&unknown, 1), 1);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(d->opengl_texture_id));

    // Refusals change nothing.
    const unsigned past = static_cast<unsigned>(ctx.num_texture_units);
    TextureData not_loaded;
    EXPECT_EQ(r->texture_bind(d, past), 0);
    EXPECT_EQ(r->texture_bind(nullptr, past), 0);
    // A record that was never uploaded has no GL name and is refused, which differs from null
    // data, a request to clear the unit.
    EXPECT_EQ(r->texture_bind(&not_loaded, 0), 0);
    EXPECT_EQ(r->texture_activate_rt(0, 0), 0);
    EXPECT_EQ(r->texture_activate_rt(d->opengl_texture_id, past), 0);
    // Unit 1 was the last successful bind. A refused call that had switched units first would show
    // up here.
    EXPECT_EQ(ctx.active_texture_unit, 1);

    EXPECT_EQ(t.unbind(r, 1), 1);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), 0);

    // Puts a texture on unit 4 and makes that unit active, so the reset has a binding to clear and
    // a unit to move away from.
    r->texture_bind(d, 4);
    EXPECT_EQ(r->reset_all_texture_units(), 1);
    EXPECT_EQ(ctx.active_texture_unit, 0);
    EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(ctx.texture_units[4].texture, 0u);
    EXPECT_EQ(r->gl_texture_get_current(4), 0u);
    EXPECT_EQ(r->reset_texture_unit(past), 0);
    glDeleteTextures(1, &array);
}

TEST(TextureGl, SamplerStateOfTheBoundTexture) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    Texture t;
    make_uploaded(t, r, 4, 4, ksc::PIXEL_FORMAT_RGBA_U8, Bytes(64, 1));
    TextureData* d = t.get_data_ptr();
    // The sampler setters work on the bound texture, and tex_param reads the same binding, so the
    // texture has to stay on unit 0 throughout.
    t.bind(r, 0);

    struct Filter {
        int mode, max_level;
        GLint mag, min;
    };
    // Magnification never uses mipmaps, so just the min filter depends on the level count: a count
    // of 0 picks the plain filter and a larger one a mipmap filter. Mode 0 behaves like mode 2.
    const Filter filters[] = {
        {1, 0, GL_NEAREST, GL_NEAREST},
        {1, 2, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {2, 0, GL_LINEAR, GL_LINEAR},
        {2, 2, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
        {3, 0, GL_LINEAR, GL_LINEAR},
        {3, 9, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
        {0, 2, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
    };
    for (const Filter& f : filters) {
        // Overwrites the level count by hand, so that one uploaded texture can serve for the
        // filter choices with and without mipmaps.
        d->mipmap_max_level = f.max_level;
        t.set_filtering_mode(r, static_cast<ksc::SAMPLER_FILTERING_MODE>(f.mode));
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), f.mag) << f.mode << "/" << f.max_level;
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), f.min) << f.mode << "/" << f.max_level;
    }

    const std::pair<int, GLint> wraps[] = {{1, GL_REPEAT},          {2, GL_CLAMP_TO_EDGE},
                                           {3, GL_MIRRORED_REPEAT}, {4, GL_CLAMP_TO_BORDER},
                                           {0, GL_CLAMP_TO_EDGE},   {7, GL_CLAMP_TO_EDGE}};
    // Modes 0 and 7 stand for values without a wrap mode of their own and end at GL_CLAMP_TO_EDGE.
    // Each mode has to reach the three axes alike.
    for (const auto& wrap : wraps) {
        t.set_addressing_mode(r, static_cast<ksc::SAMPLER_ADDRESSING_MODE>(wrap.first));
        for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            EXPECT_EQ(tex_param(GL_TEXTURE_2D, axis), wrap.second) << wrap.first;
    }

    const float max = r->get_max_texture_anisotropy();
    ASSERT_GE(max, 1.0f);
    // Requests are clamped to the range from 1 to max: 0.5 is applied as 1, and with a max of 16 a
    // request of 116 is applied as 16.
    const std::pair<float, float> levels[] = {{0.5f, 1.0f}, {max + 100.0f, max}, {1.0f, 1.0f}};
    for (const auto& level : levels) {
        t.set_anisotropy(r, level.first);
        EXPECT_FLOAT_EQ(t.get_anisotropy(), level.first); // the record keeps what was asked
        GLfloat applied = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &applied);
        EXPECT_FLOAT_EQ(applied, level.second);
    }
}

TEST(TextureGl, RowAlignmentRule) {
    // The rule gives the largest of 8, 4, 2 and 1 that divides the width: 12 is not a multiple of
    // 8 but is one of 4, 10 gives 2, and odd widths give 1.
    const std::pair<unsigned, int> widths[] = {{8, 8}, {256, 8}, {12, 4}, {6, 2}, {10, 2}, {7, 1}, {1, 1}};
    for (const auto& w : widths)
        EXPECT_EQ(ksc::gltex::alignment_for_width(w.first), w.second) << w.first;
}

TEST(TextureGl, ImageUnitsTakeTheAccessAsked) {
    // Image load and store became part of core GL in 4.2, so the test asks for 4.5 to have the
    // entry points it goes through.
    kstest::GLWindowOptions o;
    o.gl_major = 4;
    o.gl_minor = 5;
    GLTestWindow w(o);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ASSERT_NE(r->get_record()->gl_funcs.glGetIntegeri_v, nullptr);
    Texture t;
    make_uploaded(t, r, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8, Bytes(16, 3));
    const GLuint id = t.get_data_ptr()->opengl_texture_id;
    // Reads the state of image unit 1, the one bound in the loop below. The start value -1 is no
    // valid answer, so a failed query cannot pass for an empty unit.
    auto binding = [&](GLenum what) {
        GLint v = -1;
        r->get_record()->gl_funcs.glGetIntegeri_v(what, 1, &v);
        return v;
    };
    // Access 1 writes, 2 reads, and other values such as 0 and 7 fall back to both, the choice
    // that permits the most.
    const std::pair<int, GLint> accesses[] = {
        {1, GL_WRITE_ONLY}, {2, GL_READ_ONLY}, {0, GL_READ_WRITE}, {7, GL_READ_WRITE}};
    for (const auto& a : accesses) {
        ASSERT_EQ(t.image_bind(r, 1, static_cast<ksc::DATA_ACCESS_TYPE>(a.first)), 1);
        EXPECT_EQ(binding(GL_IMAGE_BINDING_NAME), static_cast<GLint>(id));
        EXPECT_EQ(binding(GL_IMAGE_BINDING_ACCESS), a.second) << a.first;
        EXPECT_EQ(binding(GL_IMAGE_BINDING_FORMAT), GL_RGBA8);
    }
    EXPECT_EQ(t.image_unbind(r, 1), 1);
    EXPECT_EQ(binding(GL_IMAGE_BINDING_NAME), 0);
    TextureData not_loaded;
    EXPECT_EQ(r->image_texture_bind(&not_loaded, 1, ksc::DATA_ACCESS_READ_ONLY), 0);

    // A context without image load/store binds nothing and says so.
    PFNGLBINDIMAGETEXTUREPROC& entry = r->get_record()->gl_funcs.glBindImageTexture;
    // entry refers to the slot in the renderer's own function table, so clearing it makes the
    // renderer act as if the context lacked the call. The pointer is put back before the window
    // goes.
    const PFNGLBINDIMAGETEXTUREPROC saved = entry;
    entry = nullptr;
    EXPECT_EQ(t.image_bind(r, 1, ksc::DATA_ACCESS_READ_ONLY), 0);
    EXPECT_EQ(t.image_unbind(r, 1), 0);
    entry = saved;
}

TEST(TextureGl, LoadLimitsAndUnits) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::RendererOpenGLCtx& ctx = r->get_record()->ctx;
    kstest::LogCapture log;

    const int real_max = ctx.max_texture_size;
    // Lowers the limit in the renderer's record so that a width of 4096 is too large on whatever
    // driver runs the test. The real value returns before the next uploads.
    ctx.max_texture_size = 2048;
    Texture wide;
    wide.create_2d(4096, 1, ksc::PIXEL_FORMAT_RGBA_U8, false);
    EXPECT_EQ(wide.upload(r, 0, false), 0);
    EXPECT_EQ(wide.get_data_ptr()->opengl_texture_id, 0u);
    EXPECT_TRUE(
        log.contains("OpenGL renderer - 2D texture loading failed (texture size must be <= 2048x2048)"));
    ctx.max_texture_size = real_max;

    Texture flat;
    flat.create_2d(0, 4, ksc::PIXEL_FORMAT_RGBA_U8, false);
    EXPECT_EQ(flat.upload(r, 0, false), 0);
    EXPECT_TRUE(log.contains("unable to load a 2D texture with no size (0x4)"));
    Texture other_kind;
    // Has pixels and a valid size, so its kind is the reason for the refusal: upload does not take
    // rectangle textures.
    other_kind.create_2d_rectangle(4, 4, ksc::PIXEL_FORMAT_RGBA_U8, true);
    EXPECT_EQ(other_kind.upload(r, 0, false), 0);

    // A unit past the last loads through the last one.
    const unsigned last = static_cast<unsigned>(ctx.num_texture_units - 1);
    Texture t;
    t.create_2d(2, 2, ksc::PIXEL_FORMAT_RGB_U8, true);
    // last + 1 equals the number of units. upload falls back to the last unit here, whereas
    // texture_bind refuses the same number.
    ASSERT_EQ(t.upload(r, last + 1, false), 1);
    EXPECT_EQ(ctx.texture_units[last].texture, t.get_data_ptr()->opengl_texture_id);
    EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + last));

    // A 2D array with more layers than the context offers is refused before anything is made.
    ksc::OpenGLCap* layers = r->capability_get("GL_MAX_ARRAY_TEXTURE_LAYERS");
    ASSERT_NE(layers, nullptr);
    // Plants a limit of 2 and marks it as cached, so the renderer uses it without asking GL and
    // the 3 layers below exceed it.
    layers->values[0] = 2;
    layers->cached = true;
    Texture deep;
    deep.create_2d_array(2, 2, 3, ksc::PIXEL_FORMAT_RGBA_U8, true);
    EXPECT_EQ(deep.upload(r, 0, false), 0);
    EXPECT_FALSE(deep.is_loaded_in_gpu_memory());
    EXPECT_EQ(deep.get_data_ptr()->opengl_texture_id, 0u);
    EXPECT_TRUE(log.contains("unable to load a texture 2D array, number of layers does not exceed 2"));
    // Dropping the cached mark makes the next use of this capability read the real limit again.
    layers->cached = false;
}

TEST(TextureGl, OtherKindsAndFormats) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    // One-channel bytes: luminance in a 2D texture, red only in an array.
    auto internal_format = [](GLenum target) {
        GLint v = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &v);
        return v;
    };
    Texture lum;
    make_uploaded(lum, r, 2, 1, ksc::PIXEL_FORMAT_R_U8, Bytes{40, 90});
    EXPECT_EQ(gl_read(GL_TEXTURE_2D, lum.get_data_ptr()->opengl_texture_id, GL_LUMINANCE, 2),
              (Bytes{40, 90}));
    // A driver may report the unsized or the sized name for the same storage, so both are
    // accepted.
    EXPECT_TRUE(internal_format(GL_TEXTURE_2D) == GL_LUMINANCE ||
                internal_format(GL_TEXTURE_2D) == GL_LUMINANCE8);
    Texture red;
    red.create_2d_array(2, 1, 2, ksc::PIXEL_FORMAT_R_U8, true);
    // The temporary byte vector ends with this statement, so the texture has to copy the pixels
    // during the call; the upload comes later.
    red.update_pixmap_r_u8_2d_array(0, Bytes{40, 90}.data());
    red.update_pixmap_r_u8_2d_array(1, Bytes{7, 8}.data());
    ASSERT_EQ(red.upload(r, 0, false), 1);
    // Asking for RGBA of a red-only texture fills green and blue with 0 and alpha with 255. The
    // second layer follows the first without a gap.
    EXPECT_EQ(gl_read(GL_TEXTURE_2D_ARRAY, red.get_data_ptr()->opengl_texture_id, GL_RGBA, 16),
              (Bytes{40, 0, 0, 255, 90, 0, 0, 255, 7, 0, 0, 255, 8, 0, 0, 255}));
    EXPECT_TRUE(internal_format(GL_TEXTURE_2D_ARRAY) == GL_RED ||
                internal_format(GL_TEXTURE_2D_ARRAY) == GL_R8);

    // 1D, with the texels that change re-sent from their own place.
    Texture line;
    line.create_1d(5, ksc::PIXEL_FORMAT_RGB_U8, true);
    const Bytes rgb = pattern(15, 3);
    memcpy(line.get_pixmap_u8_ptr(), rgb.data(), rgb.size());
    ASSERT_EQ(line.upload(r, 0, false), 1);
    const GLuint line_id = line.get_data_ptr()->opengl_texture_id;
    EXPECT_EQ(gl_read(GL_TEXTURE_1D, line_id, GL_RGB, 15), rgb);
    // Byte 6 is the red of texel 2 and byte 0 the red of texel 0. Both change on the CPU, but just
    // texel 2 lies in the range that is sent.
    line.get_pixmap_u8_ptr()[6] = 1;
    line.get_pixmap_u8_ptr()[0] = 2;
    glBindTexture(GL_TEXTURE_1D, line_id);
    // Sends two texels starting at texel 2, so the edit of texel 0 must stay out of the GPU copy;
    // want therefore changes byte 6 alone.
    ASSERT_EQ(r->texture_1d_update(line.get_data_ptr(), 2, 2), 1);
    Bytes want = rgb;
    want[6] = 1;
    EXPECT_EQ(gl_read(GL_TEXTURE_1D, line_id, GL_RGB, 15), want);

    // A cube map: six faces, each its own colour.
    Texture cube;
    cube.create_cubemap(2, ksc::PIXEL_FORMAT_RGBA_U8, true);
    for (int face = 0; face < 6; ++face)
        cube.get_cubemap_image_ptr(static_cast<ksc::CUBEMAP_FACE>(face))
            ->fill_color_rgba_u8(static_cast<uint8_t>(10 * face), 1, 2, 3);
    ASSERT_EQ(cube.upload(r, 0, false), 1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube.get_data_ptr()->opengl_texture_id);
    EXPECT_EQ(tex_param(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
    for (int face = 0; face < 6; ++face) {
        Bytes px(16, 0xEE);
        // The six face targets are consecutive enums, so adding the face index selects the face.
        // Byte 15 is the alpha of the last texel and shows that the 2 x 2 face was filled to its
        // end.
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(px[0], 10 * face);
        EXPECT_EQ(px[15], 3);
    }
    // A face of another size fails the load and gives its GL texture back.
    Texture odd;
    odd.create_cubemap(2, ksc::PIXEL_FORMAT_RGBA_U8, true);
    // Replaces one 2 x 2 face image with a 3 x 3 one, so the mismatch lies on a single face of an
    // otherwise valid cube.
    odd.get_cubemap_image_ptr(ksc::CUBEMAP_FACE_NEGATIVE_Y)
        ->create(3, 3, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    EXPECT_EQ(odd.upload(r, 0, false), 0);
    EXPECT_EQ(odd.get_data_ptr()->opengl_texture_id, 0u);

    // Half floats have no CPU layout: the level is made without pixels and updates send nothing.
    Texture half;
    half.create_2d(4, 4, ksc::PIXEL_FORMAT_RGB_F16, false);
    ASSERT_EQ(half.upload(r, 0, false), 1);
    // Sets the mark by hand, since the test has to see it cleared: the update reports success
    // although it has no pixels to send.
    half.get_data_ptr()->gpu_update_pending = true;
    EXPECT_EQ(r->texture_2d_update(half.get_data_ptr(), 0, 0, 4, 4, true), 1);
    EXPECT_FALSE(half.get_data_ptr()->gpu_update_pending);

    // An RGB read-back 3 pixels wide fills exactly 3 x height x 3 bytes of the pixmap.
    Texture narrow;
    // Two rows of 9 bytes make 18. A read with 4-byte row alignment would start the second row at
    // byte 12 and end at 21, past the buffer lent below.
    const Bytes three = pattern(3 * 2 * 3, 50);
    make_uploaded(narrow, r, 3, 2, ksc::PIXEL_FORMAT_RGB_U8, three);
    Bytes exact(three.size(), 0);
    // Frees the texture's own pixmap first, because the next line puts a pointer to the test's
    // buffer in its place.
    narrow.get_image_ptr()->cleanup();
    narrow.set_pixmap_u8_ptr(exact.data()); // lent: ASan reports any write past its end
    ASSERT_EQ(r->texture_2d_read_pixmap_rgb_u8(narrow.get_data_ptr()), 1);
    EXPECT_EQ(exact, three);
    // Takes the lent pointer back. exact is declared after narrow and so destroyed before it, and
    // the texture must not be left holding its memory.
    narrow.set_pixmap_u8_ptr(nullptr);
    EXPECT_EQ(r->texture_2d_read_pixmap_rgb_u8(lum.get_data_ptr()), 0); // not an RGB texture
}

TEST(TextureGl, BindRefreshesAStaleCopyUnlessTheMarkWasCleared) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    Texture t;
    make_uploaded(t, r, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8, Bytes(16, 0));
    const GLuint id = t.get_data_ptr()->opengl_texture_id;

    t.set_texel_2d(1, 1, ksc::vec4(255, 128, 0, 255));
    ASSERT_EQ(t.bind(r, 0), 1);
    EXPECT_FALSE(t.get_data_ptr()->gpu_update_pending);
    // Texel (1, 1) of a 2 x 2 image starts at byte (1 x 2 + 1) x 4 = 12. Editing the texel set the
    // pending mark, and the bind did the upload without a separate call.
    EXPECT_EQ(gl_read(GL_TEXTURE_2D, id, GL_RGBA, 16)[12], 255);

    // A flip with a false flag clears the mark: the next bind leaves the GPU copy as it was.
    t.set_texel_2d(0, 0, ksc::vec4(9, 9, 9, 9));
    // The flip turns the CPU image over, and its false argument also takes back the mark that the
    // edit above had set.
    t.flip_vertical(false);
    ASSERT_EQ(t.bind(r, 0), 1);
    EXPECT_EQ(gl_read(GL_TEXTURE_2D, id, GL_RGBA, 16)[0], 0);

    // A texture never uploaded binds nothing and refreshes nothing.
    Texture fresh;
    fresh.create_2d(2, 2, ksc::PIXEL_FORMAT_RGBA_U8, true);
    glBindTexture(GL_TEXTURE_2D, id);
    // The call returns 1 even though there is nothing to bind. The read after it makes sure that
    // the pixels of the texture bound before were not overwritten.
    EXPECT_EQ(fresh.bind(r, 0), 1);
    EXPECT_EQ(gl_read(GL_TEXTURE_2D, id, GL_RGBA, 16)[12], 255);
}

// One thread edits a texture's whole CPU image again and again, each edit one colour, while two
// windows sharing the first one's objects bind it (the bind that finds the edit uploads it) and draw
// it over their whole viewport: every picture shows one edit whole, never two colours.
TEST(TextureGl, ATextureEditedWhileTwoOtherContextsDrawItShowsEachEditWhole) {
    kstest::GLWindowOptions options;
    options.width = 64;
    options.height = 48;
    kstest::WindowOnThread first(options);
    ASSERT_TRUE(first.ok());
    kstest::GLWindowOptions shared = options;
    shared.share_window = first.render_window();
    kstest::WindowOnThread second(shared);
    kstest::WindowOnThread third(shared);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(third.ok());

    constexpr unsigned SIZE = 256;
    Texture t;
    first.run([&](GLTestWindow& w) {
        // The texture is made in the first window's context; the other two can draw it because
        // they were created with that window as their share window.
        make_uploaded(t, w.renderer(), SIZE, SIZE, ksc::PIXEL_FORMAT_RGBA_U8, Bytes(SIZE * SIZE * 4, 0));
        t.set_filtering_mode(w.renderer(), ksc::SAMPLER_FILTERING_NEAREST);
        glFinish();
    });

    // The editor runs until both drawers have counted themselves out, so edits keep coming as long
    // as pictures are being checked.
    std::atomic<int> drawers_left{2};
    std::atomic<int> edits{0};
    first.start([&](GLTestWindow&) {
        Bytes image(SIZE * SIZE * 4);
        // Odd steps give red 41 to 47 and even steps 200 to 206, with green at 255 minus red. Step
        // 1 is 41 and 214, step 2 is 202 and 53.
        for (int k = 1; drawers_left > 0; ++k) {
            // Colours far apart, so that a picture of two edits shows two colours.
            const unsigned char value = static_cast<unsigned char>(k % 2 ? 40 + k % 8 : 200 + k % 8);
            for (size_t i = 0; i < image.size(); i += 4) {
                image[i] = value;
                image[i + 1] = static_cast<unsigned char>(255 - value);
                image[i + 2] = 0;
                image[i + 3] = 255;
            }
            // The image is handed over in one call, so each edit is a single step that a bind on
            // another thread should see entirely or not at all.
            EXPECT_EQ(t.update_pixmap_rgba_u8(image.data()), 1);
            ++edits;
        }
    });
    // The counters are plain ints because one drawer thread writes each of them and the test reads
    // them after that thread's work has finished.
    struct Drawer {
        kstest::WindowOnThread* window;
        int frames = 0;
        int torn = 0;
        std::string first_torn;
    };
    Drawer drawers[] = {{&second, 0, 0, {}}, {&third, 0, 0, {}}};
    for (Drawer& d : drawers)
        d.window->start([&](GLTestWindow& w) {
            ksc::RendererOpenGL* r = w.renderer();
            Bytes picture(size_t(options.width) * options.height * 4);
            for (; d.frames < 300; ++d.frames) {
                glViewport(0, 0, options.width, options.height);
                glClearColor(0, 0, 1, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                // Whichever drawer binds first after an edit sends it to the GPU, so both windows
                // also compete in doing the upload.
                EXPECT_EQ(t.bind(r, 0), 1);
                glEnable(GL_TEXTURE_2D);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                glBegin(GL_QUADS);
                glTexCoord2f(0, 0);
                glVertex2f(-1, -1);
                glTexCoord2f(1, 0);
                glVertex2f(1, -1);
                glTexCoord2f(1, 1);
                glVertex2f(1, 1);
                glTexCoord2f(0, 1);
                glVertex2f(-1, 1);
                glEnd();
                glDisable(GL_TEXTURE_2D);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glReadPixels(0, 0, options.width, options.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
                // Compares each pixel with the first one in red, green and blue. The break after a
                // mismatch makes torn count pictures and not pixels.
                for (size_t i = 4; i < picture.size(); i += 4) {
                    if (memcmp(&picture[0], &picture[i], 3) == 0) continue;
                    // The old value of the counter is tested, so the colours of the first torn
                    // picture are kept and later ones do not replace them.
                    if (d.torn++ == 0)
                        d.first_torn = std::to_string(picture[0]) + " and " + std::to_string(picture[i]);
                    break;
                }
            }
            // Comes after the last frame, whether pictures were torn or not; without it the
            // editor's loop would not end.
            --drawers_left;
        });
    // The drawers are waited for first: the editor stops once both are done, so first.finish() can
    // then return.
    for (Drawer& d : drawers)
        d.window->finish();
    first.finish();
    // With a single edit the drawers would have seen hardly any change, and finding no torn
    // picture would prove nothing.
    EXPECT_GT(edits.load(), 1);
    for (const Drawer& d : drawers) {
        EXPECT_EQ(d.frames, 300);
        EXPECT_EQ(d.torn, 0) << "first torn picture holds red " << d.first_torn;
    }
    // The GL texture has to be deleted where a context of its share group is current, so the
    // unload runs on the first window's thread while that window still exists.
    first.run([&](GLTestWindow& w) { t.unload(w.renderer()); });
}

TEST(TextureGl, CompressionNameFallsBackWithoutTheExtension) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const bool s3tc = r->check_gl_extension("GL_EXT_texture_compression_s3tc") != 0;
    // The flag in the renderer's record is forced to 0 in the first pass, so the fallback is
    // tested even where the driver has the extension. The pass with 1 is skipped where it does
    // not.
    for (int supported : {0, 1}) {
        if (supported && !s3tc) continue;
        r->get_record()->s3tc_supported = supported;
        Texture t;
        t.create_2d(8, 8, ksc::PIXEL_FORMAT_RGB_U8, true);
        t.gen_mipmaps(false);
        // Choosing the format succeeds in both passes and the texture reports compression. Whether
        // the extension is there matters at the upload, which picks the internal format.
        ASSERT_EQ(t.set_compression_format("RGBA_S3TC_DXT5"), 1);
        EXPECT_TRUE(t.get_gpu_compression_state());
        ASSERT_EQ(t.upload(r, 0, false), 1);
        glBindTexture(GL_TEXTURE_2D, t.get_data_ptr()->opengl_texture_id);
        GLint internal = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        if (supported)
            EXPECT_EQ(internal, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
        else
            EXPECT_NE(internal, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    }
}

TEST(TextureGl, BareTexturesAndSubRectangleReads) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    kstest::LogCapture log;

    const Bytes rgb = pattern(3 * 2 * 3, 7);
    // Gives back a bare GL name without a Texture record, so the caller has to end it with
    // gl_texture_kill. The const_cast is there because the pixel parameter is not const.
    const GLuint id = r->gl_texture_2d_create(3, 2, ksc::PIXEL_FORMAT_RGB_U8, false, false,
                                              const_cast<unsigned char*>(rgb.data()));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(gl_read(GL_TEXTURE_2D, id, GL_RGB, rgb.size()), rgb);
    // gl_read left this texture bound, so the query is about it. A maximum level of 0 tells GL
    // that the single level is the complete texture.
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 0);
    r->gl_texture_kill(id);
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_EQ(r->gl_texture_2d_create(0, 2, ksc::PIXEL_FORMAT_RGB_U8, false, false, nullptr), 0u);
    EXPECT_TRUE(log.contains("gl_texture_2d_create - unable to load a 2D texture with no size (0x2)"));

    // A rectangle of a texture read into another record, sized to it.
    Texture source;
    const Bytes rgba = pattern(4 * 3 * 4, 21);
    make_uploaded(source, r, 4, 3, ksc::PIXEL_FORMAT_RGBA_U8, rgba);
    TextureData target;
    // Starts with another size and another format than the source, so the checks after the read
    // prove that the call rebuilt the target's image.
    target.image.create(1, 1, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    ASSERT_EQ(r->texture_2d_read_sub_pixmap(source.get_data_ptr(), &target, 1, 1, 2, 2), 1);
    EXPECT_EQ(target.get_width(), 2u);
    EXPECT_EQ(target.get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_U8);
    // Target texel (x, y) comes from source texel (x + 1, y + 1): the target's first byte is
    // source byte (1 x 4 + 1) x 4 = 20.
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 2; ++x)
            for (unsigned c = 0; c < 4; ++c)
                EXPECT_EQ(target.get_pixmap_u8_ptr()[(y * 2 + x) * 4 + c],
                          rgba[((y + 1) * 4 + x + 1) * 4 + c]);
    // Offset 3 with size 2 reaches 5, which is outside the 4 x 3 source, so the read is refused.
    EXPECT_EQ(r->texture_2d_read_sub_pixmap(source.get_data_ptr(), &target, 3, 1, 2, 2), 0);
    EXPECT_EQ(r->texture_2d_read_sub_pixmap(source.get_data_ptr(), nullptr, 0, 0, 1, 1), 0);
}

TEST(TextureGl, GpuCopyUpdatedFromAFile) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    ksc::ImageCodecStb stb;
    mgr->register_image_codec_plugin(&stb);
    kstest::TempDir dir;

    const Bytes fresh = pattern(4 * 4 * 4, 77);
    ksc::Image image;
    image.create(4, 4, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
    image.update_pixmap_rgba_u8(fresh.data());
    const std::string png = dir.file("fresh.png");
    ASSERT_TRUE(stb.save_image_to_file(&image, png.c_str(), "png", nullptr));

    // The texture is uploaded before the file is read, as the call under test writes into a GPU
    // copy that already exists.
    Texture* t = mgr->create_texture_2d(4, 4, ksc::PIXEL_FORMAT_RGBA_U8, true);
    t->gen_mipmaps(false);
    ASSERT_EQ(t->upload(r, 0, false), 1);
    glBindTexture(GL_TEXTURE_2D, t->get_data_ptr()->opengl_texture_id);
    EXPECT_EQ(mgr->update_gpu_memory_from_file(r, t, png.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8), 1);
    // The comparison is with the bytes on the GPU, so it covers the decode of the file and the
    // transfer in one step.
    EXPECT_EQ(gl_read(GL_TEXTURE_2D, t->get_data_ptr()->opengl_texture_id, GL_RGBA, fresh.size()), fresh);
    EXPECT_EQ(mgr->update_gpu_memory_from_file(r, t, dir.file("none.png").c_str(), false,
                                               ksc::PIXEL_FORMAT_RGBA_U8),
              0);
    EXPECT_EQ(mgr->update_gpu_memory_from_file(nullptr, t, png.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8), 0);

    // A decode in another layout than the texture's is converted before the renderer reads it in
    // the texture's layout: BGRA asked, RGB decoded.
    Texture* bgra = mgr->create_texture_2d(4, 4, ksc::PIXEL_FORMAT_BGRA_U8, true);
    bgra->gen_mipmaps(false);
    ASSERT_EQ(bgra->upload(r, 0, false), 1);
    glBindTexture(GL_TEXTURE_2D, bgra->get_data_ptr()->opengl_texture_id);
    const int converted =
        mgr->update_gpu_memory_from_file(r, bgra, png.c_str(), false, ksc::PIXEL_FORMAT_BGRA_U8);
    const Bytes gl = gl_read(GL_TEXTURE_2D, bgra->get_data_ptr()->opengl_texture_id, GL_RGBA, fresh.size());
    // Both outcomes are accepted, a conversion or a refusal, but each has its own proof: the
    // file's pixels, or the zeros that were there before.
    if (converted) {
        // Channel order is the layouts' business (bytes are kept as stored); the pixels are the file's.
        for (size_t i = 0; i < gl.size(); i += 4) {
            ASSERT_EQ(gl[i + 1], fresh[i + 1]) << i / 4;
            // Red and blue may be exchanged, but only as a pair, while green keeps its place in
            // both layouts.
            ASSERT_TRUE((gl[i] == fresh[i] && gl[i + 2] == fresh[i + 2]) ||
                        (gl[i] == fresh[i + 2] && gl[i + 2] == fresh[i]))
                << i / 4;
        }
    } else {
        EXPECT_EQ(gl, Bytes(fresh.size(), 0)); // refused: nothing written
    }

    // Releasing with the renderer that made the GPU texture deletes it.
    const GLuint id = t->get_data_ptr()->opengl_texture_id;
    // The GL name was copied beforehand because t is not to be used after its release.
    EXPECT_EQ(mgr->release_texture(r, t, nullptr), 0);
    EXPECT_FALSE(glIsTexture(id));
    mgr->stop(r);
}

// ---- screenshots ----

namespace {

// A codec that records the options of every save and can be slowed down.
class RecordingCodec : public kstest::NullImageCodec {
public:
    // The name is what the screenshot calls use to find the codec, and the delay keeps the saving
    // thread busy long enough for later items to queue up.
    RecordingCodec(const char* name, int delay_ms) : delay_ms_(delay_ms) {
        set_name(name);
        set_type(ksc::PLUGIN_TYPE_IMAGE_CODEC);
    }
    bool save_image_to_file(ksc::Image*, const char*, const char*, const char* options) override {
        // Sleeps before taking the lock, so a test reading saved_options does not have to wait out
        // the delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
        std::lock_guard<std::mutex> guard(lock);
        saved_options.push_back(options ? options : "");
        return true;
    }

    // Guards saved_options, which the saving thread fills. It is public so that a test can hold it
    // while reading the list.
    std::mutex lock;
    std::vector<std::string> saved_options;

private:
    int delay_ms_;
};

// Registers a codec that lives on the test's stack for as long as the object lives; the saving
// thread, which may use it, is stopped first.
struct Registered {
    // Has to be declared after the codec it registers: locals are destroyed in reverse order, so
    // the codec is unregistered while it still exists.
    Registered(ksc::TextureMgr* m, ksc::ImageCodec* c) : mgr(m), codec(c) {
        mgr->register_image_codec_plugin(codec);
    }
    ~Registered() {
        mgr->stop_save_image_thread();
        mgr->unregister_image_codec_plugin(codec);
    }
    ksc::TextureMgr* mgr;
    ksc::ImageCodec* codec;
};

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        mgr = ksc::TextureMgr::get();
        mgr->register_image_codec_plugin(&stb);
    }
    // Runs before the fixture's members are destroyed, so screenshots still queued can be saved
    // with stb and into dir.
    void TearDown() override { mgr->stop(nullptr); }

    // Waits up to 10 s for the saving thread to have handled `count` items.
    bool wait_saved(int count) {
        // 5000 tries of 2 ms each. Items that failed to save do not raise the counter, so a test
        // of failures has to watch the queue instead.
        for (int i = 0; i < 5000; ++i) {
            if (mgr->screenshot_get_num_image_saved() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The decoded RGBA bytes of a saved PNG.
    Bytes load_png(const std::string& path, unsigned* width, unsigned* height) {
        // A failed load returns no bytes and leaves width and height alone; callers set them to 0
        // first, so their size checks then fail.
        ksc::Image image;
        if (!stb.load_image_from_file(&image, path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8)) return Bytes();
        *width = image.get_width();
        *height = image.get_height();
        // Copies the pixels out because the local image ends with this function.
        return Bytes(image.get_u8_ptr(), image.get_u8_ptr() + size_t(*width) * *height * 4);
    }

    ksc::TextureMgr* mgr = nullptr;
    ksc::ImageCodecStb stb;
    kstest::TempDir dir;
};

} // namespace

TEST_F(Screenshots, ThreeThreadedScreenshotsHoldTheClearColour) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->clear_color_buffer(0.2f, 0.4f, 0.6f, 1.0f);

    // An unknown codec name is refused by the call itself, before anything is queued, as the empty
    // queue shows.
    EXPECT_EQ(mgr->do_screenshot_v4(r, "none", dir.file("x.png").c_str(), 0, 0, 8, 8, false, "png", nullptr),
              0);
    EXPECT_EQ(mgr->screenshot_get_image_queue_size(), 0);

    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir.file("shot" + std::to_string(i) + ".png"));
        ASSERT_EQ(mgr->do_screenshot_v4(r, "stb", files.back().c_str(), 0, 0, 16, 12, false, "png", nullptr),
                  1);
    }
    // Has to come before the stop below, which would throw away screenshots that are still in the
    // queue.
    ASSERT_TRUE(wait_saved(3));
    EXPECT_EQ(mgr->screenshot_stop_image_saving_thread(), 1);
    // Stopping the thread leaves the counter as it is; the explicit reset at the end sets it to 0.
    EXPECT_EQ(mgr->screenshot_get_num_image_saved(), 3);
    EXPECT_EQ(mgr->screenshot_get_image_queue_size(), 0);
    for (const std::string& f : files) {
        unsigned width = 0, height = 0;
        const Bytes px = load_png(f, &width, &height);
        ASSERT_EQ(width, 16u) << f;
        ASSERT_EQ(height, 12u) << f;
        for (size_t i = 0; i < px.size(); i += 4) {
            // The clear colour in bytes: 0.2 x 255 = 51, 0.4 x 255 = 102 and 0.6 x 255 = 153.
            ASSERT_EQ(px[i], 51) << f;
            ASSERT_EQ(px[i + 1], 102) << f;
            ASSERT_EQ(px[i + 2], 153) << f;
            ASSERT_EQ(px[i + 3], 255) << f;
        }
    }
    mgr->screenshot_reset_num_image_saved_counter();
    EXPECT_EQ(mgr->screenshot_get_num_image_saved(), 0);
}

TEST_F(Screenshots, FailedSavesAreNotCounted) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const std::string file = dir.file("never.xyz");
    // The call returns 1 because it only queues the picture. The unknown file type fails later on
    // the saving thread, where no caller is left to see a result.
    ASSERT_EQ(mgr->do_screenshot_v4(r, "stb", file.c_str(), 0, 0, 4, 4, false, "xyz", nullptr), 1);
    // Waits for an empty queue, as the saved counter will not move in this test. An empty queue
    // just means that the item was taken, which is why a join follows.
    for (int i = 0; i < 5000 && mgr->screenshot_get_image_queue_size() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    mgr->stop_save_image_thread(); // joins, so the item taken has been handled
    EXPECT_EQ(mgr->screenshot_get_num_image_saved(), 0);
    EXPECT_EQ(mgr->screenshot_get_image_queue_size(), 0);
    EXPECT_FALSE(kstest::file_exists(file));
}

TEST_F(Screenshots, SettingsOfALaterCallApplyToItemsNotYetSaved) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    RecordingCodec slow("slow", 200);
    Registered registered(mgr, &slow);
    // While the codec sleeps 200 ms over the first picture, the next two calls are already
    // through, so "b" and "c" are still waiting when the last options arrive.
    ASSERT_EQ(mgr->do_screenshot_v4(r, "slow", "a", 0, 0, 4, 4, false, "jpg", "quality_90"), 1);
    ASSERT_EQ(mgr->do_screenshot_v4(r, "slow", "b", 0, 0, 4, 4, false, "jpg", "quality_90"), 1);
    ASSERT_EQ(mgr->do_screenshot_v4(r, "slow", "c", 0, 0, 4, 4, false, "jpg", "quality_10"), 1);
    ASSERT_TRUE(wait_saved(3));
    mgr->stop_save_image_thread();
    std::lock_guard<std::mutex> guard(slow.lock);
    ASSERT_EQ(slow.saved_options.size(), 3u);
    // "b" was queued with quality_90 but is saved with quality_10: the options belong to the
    // saving thread as a whole and not to the queued item. The first save is not checked, as it
    // may start before or after the last call.
    EXPECT_EQ(slow.saved_options[1], "quality_10");
    EXPECT_EQ(slow.saved_options[2], "quality_10");
}

TEST_F(Screenshots, StoppingDiscardsWhatIsStillQueued) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    RecordingCodec slow("slow", 150);
    Registered registered(mgr, &slow);
    // Each save takes 150 ms, so the three calls are over long before the thread could have worked
    // through them.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(mgr->do_screenshot_v4(r, "slow", "q", 0, 0, 4, 4, false, nullptr, nullptr), 1);
    mgr->screenshot_stop_image_saving_thread();
    const int saved = mgr->screenshot_get_num_image_saved();
    const int discarded = mgr->screenshot_get_image_queue_size();
    // Depending on timing the thread had taken one picture or none when it was stopped, giving 1
    // saved and 2 left, or 0 and 3. The sum holds in both cases.
    EXPECT_LE(saved, 1);
    EXPECT_EQ(saved + discarded, 3);
    // A later screenshot starts a new thread with a fresh count.
    ASSERT_EQ(mgr->do_screenshot_v4(r, "slow", "again", 0, 0, 4, 4, false, nullptr, nullptr), 1);
    ASSERT_TRUE(wait_saved(1));
    // Exactly 1 means that the counter began again and that the pictures discarded by the stop
    // were not saved by the new thread.
    EXPECT_EQ(mgr->screenshot_get_num_image_saved(), 1);
    mgr->stop_save_image_thread();
}

namespace {

// A codec whose first save waits until the test opens the gate; it records every file it saves.
class GatedCodec : public RecordingCodec {
public:
    // Uses a delay of 0, as the gate and not a sleep decides when a save may go on.
    explicit GatedCodec(const char* name) : RecordingCodec(name, 0) {}
    bool save_image_to_file(ksc::Image* image, const char* file, const char* type,
                            const char* options) override {
        {
            // Waiting on the condition gives this lock up, so open_gate and wait_entered can take
            // it while the save stands still.
            std::unique_lock<std::mutex> hold(gate_lock);
            entered = true;
            changed.notify_all();
            // open is not set back to false, so saves after the first pass straight through.
            changed.wait(hold, [this] { return open; });
            // Recorded once the gate is open, in the order of the saves, which is what the test
            // compares with the order of the calls.
            files.push_back(file);
        }
        return RecordingCodec::save_image_to_file(image, file, type, options);
    }
    bool wait_entered() {
        std::unique_lock<std::mutex> hold(gate_lock);
        // Gives up after 10 seconds and returns false, so a saving thread that does not start
        // fails the test and does not hang it.
        return changed.wait_for(hold, std::chrono::seconds(10), [this] { return entered; });
    }
    void open_gate() {
        std::lock_guard<std::mutex> hold(gate_lock);
        open = true;
        changed.notify_all();
    }
    std::vector<std::string> saved_files() {
        // Returns a copy made under the lock, so the caller can compare it while a save might
        // still add to the list.
        std::lock_guard<std::mutex> hold(gate_lock);
        return files;
    }

private:
    std::mutex gate_lock;
    std::condition_variable changed;
    bool entered = false, open = false;
    std::vector<std::string> files;
};

} // namespace

// At the end of the texture manager or of the whole core kernel, the screenshots still queued for
// the saving thread are saved, in order, before the codecs go, and a line says so; none is lost.
TEST_F(Screenshots, TheEndSavesTheScreenshotsStillQueued) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::Kernel* kernel = ksc::Kernel::get();
    // Each row pairs an end with the start it needs: the kernel has to be started before it can be
    // stopped, whereas the texture manager needs no step of its own.
    const struct {
        const char* end;
        std::function<void()> start, stop;
    } cases[] = {
        {"the texture manager's stop", [] {}, [&] { mgr->stop(nullptr); }},
        {"the core kernel's stop", [&] { ASSERT_EQ(1, kernel->start()); },
         [&] { ASSERT_EQ(1, kernel->stop()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        c.start();
        // A new codec for each row, since a gate that has been opened stays open and would not
        // hold back the second row's first save.
        GatedCodec gate("gate");
        mgr->register_image_codec_plugin(&gate);
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(1, mgr->do_screenshot_v4(r, "gate", name, 0, 0, 4, 4, false, nullptr, nullptr));
        ASSERT_TRUE(gate.wait_entered()); // "a" is being saved, "b" and "c" wait in the queue
        kstest::LogCapture log;
        // The gate opens once the end has said it saves the queue (or after a minute, so that an end
        // that drops the queue fails instead of waiting for ever).
        std::thread opener([&] {
            // The message counts 2 images because "a" has already left the queue. The last two
            // arguments are the time limit of one minute and the pause between checks, in
            // milliseconds.
            kstest::wait_until([&] { return log.contains("saves its 2 queued images before it ends"); },
                               60000, 5);
            gate.open_gate();
        });
        // Does not return while the saving thread is held at the gate, so another thread has to
        // open it.
        c.stop();
        opener.join();
        // "a" was in work and "b" and "c" were queued when the end began; the list must hold the
        // three names once each and in the order of the calls.
        EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), gate.saved_files());
        EXPECT_EQ(0, mgr->screenshot_get_image_queue_size());
        EXPECT_EQ(3, mgr->screenshot_get_num_image_saved());
        // The codec lives on the stack of this pass, so the manager has to forget it before the
        // pass ends.
        mgr->unregister_image_codec_plugin(&gate);
    }
}

TEST_F(Screenshots, ImmediateScreenshots) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Red bottom half, blue top half of a 64 x 48 window.
    r->clear_color_buffer(0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    // GL counts window rows from the bottom, so y 0 to 24 is the lower half. The clear obeys the
    // scissor box and leaves the blue upper half alone.
    glScissor(0, 0, 64, 24);
    r->clear_color_buffer(1.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);

    // Through the built-in codec the file starts with the top row; a flip turns it over.
    const std::string plain = dir.file("plain.png");
    const std::string flipped = dir.file("flipped.png");
    ASSERT_EQ(mgr->do_screenshot(r, plain.c_str(), false, "png", nullptr), 1);
    ASSERT_EQ(mgr->do_screenshot_v2(r, flipped.c_str(), 0, 0, 64, 48, true, "png", nullptr), 1);
    unsigned width = 0, height = 0;
    // The first bytes of the decoded file belong to its top row: blue for the plain picture, red
    // for the flipped one, which starts with the window's bottom row.
    Bytes px = load_png(plain, &width, &height);
    ASSERT_EQ(width, 64u);
    ASSERT_EQ(height, 48u);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
    px = load_png(flipped, &width, &height);
    ASSERT_EQ(height, 48u);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);

    // The threaded form flips on the saving thread.
    const std::string threaded = dir.file("threaded.png");
    ASSERT_EQ(mgr->do_screenshot_v4(r, "stb", threaded.c_str(), 0, 0, 64, 48, true, "png", nullptr), 1);
    ASSERT_TRUE(wait_saved(1));
    mgr->stop_save_image_thread();
    px = load_png(threaded, &width, &height);
    ASSERT_EQ(height, 48u);
    EXPECT_EQ(px[0], 255);

    // An empty file name and a null renderer are both refused with 0.
    EXPECT_EQ(mgr->do_screenshot_v2(r, "", 0, 0, 8, 8, false, "png", nullptr), 0);
    EXPECT_EQ(mgr->do_screenshot(nullptr, plain.c_str(), false, "png", nullptr), 0);
    EXPECT_EQ(mgr->do_screenshot_v3(r, "stb", dir.file("v3.png").c_str(), 0, 0, 8, 8, false, "png", nullptr),
              1);
    // The tinyexr codec name is not registered here, and would write nothing anyway.
    EXPECT_EQ(
        mgr->do_screenshot_v3(r, "tinyexr", dir.file("v3.exr").c_str(), 0, 0, 8, 8, true, nullptr, nullptr),
        0);
    EXPECT_FALSE(kstest::file_exists(dir.file("v3.exr")));

    // A texture takes the window's pixels too.
    Texture t;
    ASSERT_EQ(t.update_pixmap_rgba_u8_from_framebuffer(r), 1);
    EXPECT_EQ(t.get_width(), 64u);
    // Without a file codec in between, row 0 of the pixmap is the window's bottom row, so the
    // first texel is red.
    EXPECT_EQ(t.get_pixmap_u8_ptr()[0], 255);
    // Blue byte of the first texel in the last row: row 47 starts at 47 x 64 x 4 = 12032, and 2
    // more gives 12034. It is 255 because that row is the top of the window.
    EXPECT_EQ(t.get_pixmap_u8_ptr()[(47 * 64) * 4 + 2], 255);
}
