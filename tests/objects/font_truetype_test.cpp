// TrueType glyphs of the text object on the CPU side: the baked range and its advances, string
// widths, and the quads the TrueType text mesh is filled with.
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_null_renderer.h"
#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_vertex.h"
#include "gpu/ksc_texture_mgr.h"
#include "meshes/ksc_mesh.h"
#include "text/ksc_font.h"

#include <string>

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontTrueType : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kstest::file_exists(kFontPath)) << "fonts-dejavu-core provides the test font";
        font_file = kstest::read_file(kFontPath);
    }
    void TearDown() override {
        font->release(&renderer);
        EXPECT_EQ(0u, ksc::TextureMgr::get()->get_num_resources());
    }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(font_file.data()); }
    int bake(int first = 32, int count = 256) {
        return font->stbttf_load_font_texture_from_memory_v2(nullptr, bytes(), unsigned(font_file.size()),
                                                             24.0f, 512, 512, first, count);
    }
    const ksc::Vertex* vertices() { return font->stbttf_get_mesh()->get_mesh_data()->get_vertex_ptr(); }
    int update() { return font->stbtt_update_vb(&renderer, false); }

    std::string font_file;
    kstest::NullRenderer renderer;
    ksc::Font* font = new ksc::Font;
};

} // namespace

TEST_F(FontTrueType, BakesARangeOfCodes) {
    ASSERT_EQ(1, bake());
    EXPECT_EQ(32u, font->stbttf_get_first_char());
    EXPECT_EQ(256u, font->stbttf_get_num_chars());
    EXPECT_GT(font->stbttf_get_glyph_advance('A'), 10);
    EXPECT_GT(font->stbttf_get_glyph_advance(287), 0);
    EXPECT_EQ(0, font->stbttf_get_glyph_advance(31));
    EXPECT_EQ(0, font->stbttf_get_glyph_advance(288));
    ASSERT_NE(nullptr, font->stbttf_get_bitmap());

    const int ab = font->stbttf_get_glyph_advance('A') + font->stbttf_get_glyph_advance('B');
    EXPECT_EQ(unsigned(ab), font->stbttf_get_string_width_v1("AB"));
    font->bm_set_scale(3.0f);
    EXPECT_EQ(unsigned(ab), font->stbttf_get_string_width_v1("AB"));
    EXPECT_EQ(unsigned(ab), font->stbttf_get_string_width_w1(L"AB"));
    EXPECT_EQ(0u, font->stbttf_get_string_width_v1(nullptr));
    font->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "AB");
    EXPECT_EQ(unsigned(ab), font->stbttf_get_string_width_v2(0));
    EXPECT_EQ(unsigned(ab), font->bm_get_string(0)->width);
    EXPECT_EQ(0u, font->stbttf_get_string_width_v2(1));
}

TEST_F(FontTrueType, RangesStayInsideTheAdvanceTable) {
    const unsigned size = unsigned(font_file.size());
    const struct {
        int first, count, width, height;
        int result;
        unsigned baked;
    } cases[] = {
        {65530, 100, 64, 64, 1, 6}, // cut at the last code
        {65535, 1, 64, 64, 1, 1},   {65536, 1, 64, 64, 0, 0},         {-1, 10, 64, 64, 0, 0},
        {32, 0, 64, 64, 0, 0},      {32, -5, 64, 64, 0, 0},           {32, 10, 0, 64, 0, 0},
        {32, 10, 64, -1, 0, 0},     {32, 10, 1 << 20, 1 << 20, 0, 0},
    };
    for (const auto& c : cases) {
        ksc::Font f;
        EXPECT_EQ(c.result, f.stbttf_load_font_texture_from_memory_v2(nullptr, bytes(), size, 16.0f, c.width,
                                                                      c.height, c.first, c.count))
            << c.first << " " << c.count;
        EXPECT_EQ(c.baked, f.stbttf_get_num_chars()) << c.first << " " << c.count;
    }
    ksc::Font f;
    EXPECT_EQ(0, f.stbttf_load_font_texture_from_memory(nullptr, nullptr, 10, 16.0f, 64, 64));
    EXPECT_EQ(0, f.stbttf_load_font_texture_from_memory(nullptr, bytes(), 0, 16.0f, 64, 64));
    EXPECT_EQ(0, f.stbttf_load_font_texture(nullptr, nullptr, 16.0f, 64, 64));
    EXPECT_EQ(0, f.stbttf_load_font_texture(nullptr, "/nonexistent/font.ttf", 16.0f, 64, 64));
    EXPECT_EQ(1, f.stbttf_load_font_texture(nullptr, kFontPath, 16.0f, 64, 64));
    EXPECT_EQ(0, f.stbttf_alloc_vb(nullptr, 5) == 0);
}

TEST_F(FontTrueType, RunsContinueFromThePen) {
    ASSERT_EQ(1, bake());
    font->bm_draw_text_2d_v2(100, 50, 1, 0, 0, 1, true, "AB");
    font->bm_draw_text_2d_v2(0, 0, 0, 1, 0, 1, false, "C");
    ASSERT_EQ(1, update());
    const ksc::Vertex* v = vertices();
    // Glyph quads: vertex 1 is the top left, vertex 2 the bottom right.
    const float pen_after_ab = float(font->stbttf_get_glyph_advance('A'));
    EXPECT_NEAR(100.0f, v[1].position.x, 2.0f);
    EXPECT_NEAR(100.0f + pen_after_ab, v[7].position.x, 2.0f);
    // The third glyph continues after "AB", on the same baseline, in its own colour.
    const float ab_width = pen_after_ab + float(font->stbttf_get_glyph_advance('B'));
    EXPECT_NEAR(100.0f + ab_width, v[13].position.x, 2.0f);
    EXPECT_NEAR(v[2].position.y, v[14].position.y, 1.5f); // A and C sit on the baseline
    EXPECT_FLOAT_EQ(1.0f, v[12].color.y);
    EXPECT_FLOAT_EQ(0.0f, v[12].color.x);
    // The baseline is at y = -50 (2D positions count down the screen) and the glyphs rise from it.
    EXPECT_NEAR(-50.0f, v[2].position.y, 1.0f);
    EXPECT_GT(v[1].position.y, -40.0f);

    // A first string that continues no run starts from (-1, -1, -1) with the pen at (-1, -1).
    font->bm_draw_reset();
    font->bm_draw_text_3d(30, 30, 30, 1, 1, 1, 1, "x"); // its position is ignored below
    font->get_bm_data()->at(0).new_run = false;
    ASSERT_EQ(1, update());
    EXPECT_FLOAT_EQ(-1.0f, vertices()[0].position.z);
    EXPECT_LT(vertices()[1].position.x, 2.0f);
}

TEST_F(FontTrueType, CodesOutsideTheRangeKeepTheirRoom) {
    ASSERT_EQ(1, bake());
    font->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "A\nA");
    ASSERT_EQ(1, update());
    ksc::GeometryCore* g = font->stbttf_get_mesh()->get_mesh_data();
    EXPECT_EQ(18, g->get_draw_count());
    const ksc::Vertex* v = vertices();
    // The line feed advances nothing: the second A follows the first as if it were not there.
    EXPECT_NEAR(v[1].position.x + font->stbttf_get_glyph_advance('A'), v[13].position.x, 1.0f);
    for (int k = 6; k < 12; ++k)
        EXPECT_EQ(0.0f, v[k].position.x - v[6].position.x);
}

TEST_F(FontTrueType, PerCharacterScaleOffsetAndColour) {
    ASSERT_EQ(1, bake());
    font->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "AA");
    ASSERT_EQ(1, update());
    const ksc::Vertex plain[2] = {vertices()[8], vertices()[7]}; // second glyph: bottom right, top left
    font->bm_set_string_char_scale(0, 1, 2, 2, 1, 1);
    font->bm_set_string_char_position_offset(0, 1, 0, 0, 5, 0);
    font->bm_set_string_char_color(0, 1, 0.5f, 1, 1, 1);
    ASSERT_EQ(1, update());
    const ksc::Vertex* v = vertices();
    // The pen is part of the rectangle, so its distance from the run doubles too.
    EXPECT_NEAR(2.0f * plain[0].position.x, v[8].position.x, 0.01f);
    EXPECT_NEAR(2.0f * plain[1].position.x, v[7].position.x, 0.01f);
    EXPECT_FLOAT_EQ(5.0f, v[7].position.z);
    EXPECT_FLOAT_EQ(0.5f, v[7].color.x);
    EXPECT_FLOAT_EQ(1.0f, v[1].color.x);
}

TEST_F(FontTrueType, MeshGrowsAndLongStringsDrawSafely) {
    ASSERT_EQ(1, bake());
    EXPECT_EQ(1, update()); // nothing queued
    std::string text(513, 'A');
    font->bm_draw_text_2d(0, 0, 1, 1, 1, 1, text.c_str());
    ASSERT_EQ(1, update());
    EXPECT_EQ(1025u, font->stbttf_get_mesh_capacity());
    // Far past the 256 per-character vectors of a slot, and wide text next to it.
    font->bm_draw_reset();
    std::string long_text(3000, 'W');
    std::wstring wide(256, L'W');
    font->bm_draw_text_2d(0, 0, 1, 1, 1, 1, long_text.c_str());
    font->bm_draw_wtext_2d(0, 20, 1, 1, 1, 1, wide.c_str());
    ASSERT_EQ(1, update());
    EXPECT_EQ(3256 * 6, font->stbttf_get_mesh()->get_mesh_data()->get_draw_count());
    // A short narrow text in the slot that held the wide one.
    font->bm_draw_reset();
    font->bm_draw_text_2d(0, 0, 1, 1, 1, 1, "");
    font->bm_draw_text_2d(0, 20, 1, 1, 1, 1, "W");
    ASSERT_EQ(1, update());
    EXPECT_EQ(6, font->stbttf_get_mesh()->get_mesh_data()->get_draw_count());
    // A mapped update without a buffer to map writes the mesh's own copy, as a plain one does.
    EXPECT_EQ(1, font->stbtt_update_vb(&renderer, true));
    EXPECT_EQ(1, font->stbtt_update_vb(nullptr, true));
    EXPECT_EQ(6, font->stbttf_get_mesh()->get_mesh_data()->get_draw_count());
}

TEST_F(FontTrueType, TextureIsBuiltOnce) {
    ASSERT_EQ(1, bake(32, 96));
    EXPECT_EQ(0, font->stbttf_build_font_texture(nullptr, 0));
    // The null renderer's upload fails: the bitmap is gone and no texture is kept.
    EXPECT_EQ(0, font->stbttf_build_font_texture(&renderer, 0));
    EXPECT_EQ(nullptr, font->stbttf_get_bitmap());
    EXPECT_EQ(nullptr, font->stbttf_get_font_texture());
    EXPECT_EQ(0, font->stbttf_build_font_texture(&renderer, 0));
}
