// Text on a real Mesa context: TrueType glyph pixels appear where the string was queued, and
// bitmap-font glyph quads map their own rows of the uploaded page image.
#include <gtest/gtest.h>

#include "gl_mesh_scene.h"
#include "gl_test_pixels.h"
#include "gl_test_window.h"
#include "kstest.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"
#include "gpu/ksc_texture_mgr.h"
#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_vertex.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_camera.h"
#include "text/ksc_font.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const int kWidth = 160, kHeight = 64;
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Vertex colour where the glyph bitmap covers the pixel, black elsewhere.
constexpr char kGlyphProgram[] =
    "[Vertex_Shader]\n"
    "#version 130\n"
    "in vec4 ksl3d_Position;\n"
    "in vec4 ksl3d_TexCoord0;\n"
    "in vec4 ksl3d_Color;\n"
    "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
    "out vec4 colour;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "    colour = ksl3d_Color;\n"
    "    uv = ksl3d_TexCoord0.xy;\n"
    "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
    "}\n"
    "[Pixel_Shader]\n"
    "#version 130\n"
    "uniform sampler2D glyphs;\n"
    "in vec4 colour;\n"
    "in vec2 uv;\n"
    "void main() { gl_FragColor = vec4(colour.rgb * texture(glyphs, uv).r, 1.0); }\n";

// Pixels of the rectangle whose red is above half, y counted from the top row.
int red_pixels(ksc::Renderer* r, int x, int y_top, int w, int h) {
    std::vector<unsigned char> px(size_t(w) * h * 4);
    EXPECT_EQ(1, r->get_color_buffer_v2(px.data(), x, kHeight - y_top - h, w, h));
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        n += px[i] > 128 && px[i + 1] < 64;
    return n;
}

} // namespace

TEST(FontGl, GlyphsAppearWhereTheStringWasQueued) {
    ASSERT_TRUE(kstest::file_exists(kFontPath)) << "fonts-dejavu-core provides the test font";
    kstest::GLTestWindow w(kstest::gl45_options(kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    ASSERT_EQ(1, program->load_from_memory(r, kGlyphProgram, sizeof(kGlyphProgram) - 1));

    ksc::Font* font = new ksc::Font;
    ASSERT_EQ(1, font->stbttf_load_font_texture_v2(r, kFontPath, 24.0f, 256, 256, 32, 96));
    ASSERT_EQ(1, font->stbttf_build_font_texture(r, 0));
    ASSERT_NE(nullptr, font->stbttf_get_font_texture());
    EXPECT_EQ(0, font->stbttf_build_font_texture(r, 0)); // the bitmap became the texture

    // Window pixels: x to the right, 2D y down from the top.
    ksc::Camera camera;
    camera.set_viewport(0, 0, kWidth, kHeight);
    camera.set_position(ksc::vec4(0, 0, 0, 1));
    camera.build_projection_ortho(0, float(kWidth), -float(kHeight), 0, -1, 1, true);

    const int xs[] = {10, 90};
    for (int x : xs) {
        camera.bind(r, true, false, true, true, false);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        font->bm_draw_reset();
        ASSERT_EQ(1, font->bm_draw_text_2d(x, 40, 1, 0, 0, 1, "HH"));
        ASSERT_EQ(1, font->stbtt_update_vb(r, false));
        font->stbttf_get_mesh()->set_gpu_program(program);
        font->stbtt_render_vb(r); // binds the glyph texture itself
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        // "HH" at 24 px: two stems of about 3 x 17 pixels each, standing on the baseline at y = 40.
        EXPECT_GT(red_pixels(r, x, 20, 40, 21), 80) << x;
        EXPECT_EQ(0, red_pixels(r, x, 42, 40, 20)) << x; // nothing below the baseline
        const int other = x == 10 ? 90 : 10;
        EXPECT_EQ(0, red_pixels(r, other, 0, 40, kHeight)) << x;
    }
    font->release(r);
    program->release(r);
    ksc::TextureMgr::get()->stop(r);
    EXPECT_EQ(0u, ksc::TextureMgr::get()->get_num_resources());
}

// The first update of a font draws the same glyphs whether it writes through mapped GPU memory
// (mode 1, with or without the mapping flag set) or not (mode 0): a mapped update needs no earlier
// plain one.
TEST(FontGl, TheFirstUpdateDrawsTheTextInEitherMode) {
    ASSERT_TRUE(kstest::file_exists(kFontPath)) << "fonts-dejavu-core provides the test font";
    kstest::GLTestWindow w(kstest::gl45_options(kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    ASSERT_EQ(1, program->load_from_memory(r, kGlyphProgram, sizeof(kGlyphProgram) - 1));
    ksc::Camera camera;
    camera.set_viewport(0, 0, kWidth, kHeight);
    camera.set_position(ksc::vec4(0, 0, 0, 1));
    camera.build_projection_ortho(0, float(kWidth), -float(kHeight), 0, -1, 1, true);
    struct Case {
        const char* name;
        bool mapped;
        bool map_flag;
    };
    for (const Case& c :
         {Case{"plain", false, false}, Case{"mapped", true, false}, Case{"mapped, flag set", true, true}}) {
        SCOPED_TRACE(c.name);
        ksc::Font* font = new ksc::Font;
        ASSERT_EQ(1, font->stbttf_load_font_texture_v2(r, kFontPath, 24.0f, 256, 256, 32, 96));
        ASSERT_EQ(1, font->stbttf_build_font_texture(r, 0));
        font->map_gpu_memory_for_update(c.map_flag);
        font->bm_draw_reset();
        ASSERT_EQ(1, font->bm_draw_text_2d(10, 40, 1, 0, 0, 1, "HH"));
        camera.bind(r, true, false, true, true, false);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(1, font->stbtt_update_vb(r, c.mapped));
        font->stbttf_get_mesh()->set_gpu_program(program);
        font->stbtt_render_vb(r);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        EXPECT_GT(red_pixels(r, 10, 20, 40, 21), 80);
        EXPECT_EQ(0, red_pixels(r, 90, 0, 40, kHeight));
        font->release(r);
    }
    program->release(r);
    ksc::TextureMgr::get()->stop(r);
}

// A page whose top half is white and bottom half black: 'T' takes the top 8 x 8, 'B' the bottom one.
// The texels each glyph quad maps are read from the uploaded page: T's are white, B's black.
TEST(FontGl, BitmapGlyphsComeFromTheirRowsOfThePage) {
    kstest::GLTestWindow w(kstest::gl45_options(kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    ksc::ImageCodecStb stb;
    mgr->register_image_codec_plugin(&stb);
    kstest::TempDir dir;
    std::vector<unsigned char> rows(8 * 16 * 4, 0);
    for (size_t i = 0; i < rows.size() / 2; ++i)
        rows[i] = 255;
    for (size_t i = 3; i < rows.size(); i += 4)
        rows[i] = 255;
    ksc::Image image;
    image.create(8, 16, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
    image.update_pixmap_rgba_u8(rows.data());
    const std::string page = dir.file("page.png");
    ASSERT_TRUE(stb.save_image_to_file(&image, page.c_str(), "png", nullptr));

    ksc::Font* font = new ksc::Font;
    ASSERT_EQ(1, font->bm_load_charset_from_memory(
                     "<font><common scaleW=\"8\" scaleH=\"16\"/><chars>"
                     "<char id=\"84\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" xadvance=\"8\"/>"
                     "<char id=\"66\" x=\"0\" y=\"8\" width=\"8\" height=\"8\" xadvance=\"8\"/>"
                     "</chars></font>"));
    ASSERT_EQ(1, font->bm_load_charset_texture(r, page.c_str()));
    font->bm_draw_reset();
    ASSERT_EQ(1, font->bm_draw_text_2d(10, 10, 1, 0, 0, 1, "TB"));
    ASSERT_EQ(1, font->bm_update_vb(r, false));

    // The page as the GPU holds it, top row first as the file has it.
    std::vector<unsigned char> texels(8 * 16 * 4);
    glBindTexture(GL_TEXTURE_2D, font->bm_get_charset_texture()->get_data_ptr()->opengl_texture_id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    ASSERT_EQ(255, texels[0]);
    const ksc::Vertex* v = font->bm_get_mesh()->get_mesh_data()->get_vertex_ptr();
    const unsigned char expected[2] = {255, 0}; // T white, B black
    for (int glyph = 0; glyph < 2; ++glyph) {
        float t0 = 1.0f, t1 = 0.0f;
        for (int k = 0; k < 6; ++k) {
            t0 = std::min(t0, v[glyph * 6 + k].uv0.y);
            t1 = std::max(t1, v[glyph * 6 + k].uv0.y);
        }
        // The quad's top edge takes the smaller t: the glyph stands upright.
        EXPECT_EQ(v[glyph * 6 + 0].uv0.y, t0) << glyph;
        int covered = 0;
        for (int row = 0; row < 16; ++row) {
            const float centre = (row + 0.5f) / 16.0f;
            if (centre < t0 || centre > t1) continue;
            ++covered;
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(expected[glyph], texels[(row * 8 + x) * 4]) << glyph << " row " << row;
        }
        EXPECT_EQ(8, covered) << glyph;
    }
    font->release(r);
    mgr->stop(r);
    mgr->unregister_image_codec_plugin(&stb);
    EXPECT_EQ(0u, mgr->get_num_resources());
}
