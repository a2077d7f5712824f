// The text object on the CPU side: BMFont charsets, the string batch, and the glyph quads the
// bitmap-font text mesh is filled with.
#include <gtest/gtest.h>

#include "kstest_file_kinds.h"
#include "kstest_files.h"
#include "kstest_null_codec.h"
#include "kstest_null_renderer.h"
#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_vertex.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "meshes/ksc_mesh.h"
#include "text/ksc_font.h"

#include <string>
#include <vector>

namespace {

const char kCharset[] = R"(<?xml version="1.0"?>
<font>
  <info face="Test" size="16" padding="1,2,3,4" spacing="5,6"/>
  <common lineHeight="18" base="14" scaleW="128" scaleH="64" pages="1"/>
  <pages><page id="0" file="first.png"/><page id="1" file="second.png"/></pages>
  <pages><page id="0" file="third.png"/></pages>
  <chars count="6">
    <char id="65" x="10" y="20" width="8" height="12" xoffset="-2" yoffset="3" xadvance="9" page="0"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="4"/>
    <char x="7" width="1" xadvance="2"/>
    <char id="256" x="99" width="99" xadvance="99"/>
    <char id="-1" x="98" width="98" xadvance="98"/>
    <char id="66" x="abc" width="5" xadvance="6"/>
  </chars>
</font>)";

// A font with the test charset and a charset texture registered with the texture manager.
struct CharsetFont {
    CharsetFont() {
        EXPECT_EQ(1, font.bm_load_charset_from_memory(kCharset));
        const unsigned char pixels[4 * 4 * 4] = {};
        texture = ksc::TextureMgr::get()->create_texture_2d_from_raw_memory(pixels, 4, 4,
                                                                            ksc::PIXEL_FORMAT_RGBA_U8);
        EXPECT_NE(texture, nullptr);
        font.bm_set_charset_texture(&renderer, texture);
    }
    ~CharsetFont() {
        font.release(&renderer);
        EXPECT_EQ(0u, ksc::TextureMgr::get()->get_num_resources());
    }
    ksc::Vertex* vertices() { return font.bm_get_mesh()->get_mesh_data()->get_vertex_ptr(); }

    kstest::NullRenderer renderer;
    ksc::Font& font = *new ksc::Font;
    ksc::Texture* texture = nullptr;
};

} // namespace

TEST(FontCharset, ReadsTheElementsItKnows) {
    ksc::Font font;
    EXPECT_STREQ("", font.bm_get_charset_image_filename());
    ASSERT_EQ(1, font.bm_load_charset_from_memory(kCharset));
    const ksc::BMCharset* cs = font.bm_get_charset();
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(1, cs->padding[0]);
    EXPECT_EQ(4, cs->padding[3]);
    EXPECT_EQ(5, cs->spacing[0]);
    EXPECT_EQ(6, cs->spacing[1]);
    EXPECT_EQ(18, cs->line_height);
    EXPECT_EQ(14, cs->base);
    EXPECT_EQ(128, cs->texture_width);
    EXPECT_EQ(64, cs->texture_height);
    // The first page of the first pages element is the one kept.
    EXPECT_STREQ("first.png", font.bm_get_charset_image_filename());

    const ksc::BMCharDescriptor& a = cs->chars['A'];
    EXPECT_EQ(10, a.x);
    EXPECT_EQ(12, a.height);
    EXPECT_EQ(-2, a.xoffset);
    EXPECT_EQ(9, a.xadvance);
    // A char without id is character 0; ids 256 and -1 touch nothing (255 would be the wrapped 256
    // or -1).
    EXPECT_EQ(7, cs->chars[0].x);
    EXPECT_EQ(0, cs->chars[255].x);
    for (int i = 1; i < 256; ++i)
        if (i != 'A' && i != 'B' && i != ' ') {
            EXPECT_EQ(0, cs->chars[i].xadvance) << i;
        }
    // An attribute that is not an integer keeps its zero.
    EXPECT_EQ(0, cs->chars['B'].x);
    EXPECT_EQ(5, cs->chars['B'].width);
}

TEST(FontCharset, BadTextKeepsTheCharset) {
    ksc::Font font;
    ASSERT_EQ(1, font.bm_load_charset_from_memory(kCharset));
    const char* bad[] = {nullptr, "", "<font><common scaleW=\"1\"></font>", "no xml at all"};
    for (const char* text : bad) {
        EXPECT_EQ(0, font.bm_load_charset_from_memory(text)) << (text ? text : "null");
        EXPECT_EQ(128, font.bm_get_charset()->texture_width);
    }
    EXPECT_EQ(0, font.bm_load_charset(nullptr));
    EXPECT_EQ(0, font.bm_load_charset("/nonexistent/charset.fnt"));
    // Any root is accepted and starts a charset from zero.
    EXPECT_EQ(1, font.bm_load_charset_from_memory("<other/>"));
    EXPECT_EQ(0, font.bm_get_charset()->texture_width);
    EXPECT_STREQ("", font.bm_get_charset_image_filename());
}

TEST(FontBatch, HoldsFiveHundredTwelveStringsAFrame) {
    ksc::Font font;
    int accepted = 0;
    for (int i = 0; i < 600; ++i)
        accepted += font.bm_draw_text_2d(i, 2 * i, 1, 1, 1, 1, "ab");
    EXPECT_EQ(512, accepted);
    EXPECT_EQ(512u, font.bm_get_num_strings());
    EXPECT_EQ(1024u, font.bm_get_num_chars());
    EXPECT_EQ(0, font.bm_draw_text_3d(0, 0, 0, 1, 1, 1, 1, "c"));
    EXPECT_EQ(0, font.bm_draw_wtext_2d(0, 0, 1, 1, 1, 1, L"c"));
    // 2D positions are pixels with y going down.
    const ksc::bm_string* s = font.bm_get_string(3);
    EXPECT_EQ(3.0f, s->x);
    EXPECT_EQ(-6.0f, s->y);

    font.bm_set_string_char_color(3, 1, 0.5f, 0.25f, 0, 1);
    font.bm_set_string_char_color(512, 0, 0, 0, 0, 0); // out of range: ignored
    font.bm_set_string_char_scale(0, 256, 0, 0, 0, 0);
    EXPECT_EQ(1, font.bm_draw_reset());
    EXPECT_EQ(0u, font.bm_get_num_strings());
    EXPECT_EQ(0u, font.bm_get_num_chars());
    EXPECT_EQ(0.5f, font.bm_get_string(3)->char_color[1].x);
    EXPECT_EQ(1.0f, font.bm_get_string(0)->char_scale[255].x);
    EXPECT_EQ(0, font.bm_draw_text_2d(0, 0, 1, 1, 1, 1, nullptr));
}

// Slots are made as the batch first reaches them: a font that draws a few strings holds a few slots,
// not the whole batch, and a slot, with what was set on it, stays where it is as the batch grows past
// it (another window may be reading it).
TEST(FontBatch, SlotsAreMadeAsUsedAndKeepTheirFactorsAsTheBatchGrows) {
    ksc::Font font;
    EXPECT_EQ(0u, font.get_bm_data()->allocated);
    ASSERT_NE(nullptr, font.bm_get_string(300));
    EXPECT_EQ(1.0f, font.bm_get_string(300)->char_scale[0].x); // a slot never used reads as a fresh one
    EXPECT_EQ(nullptr, font.bm_get_string(512));

    font.bm_set_string_char_color(2, 7, 0.25f, 0.5f, 0.75f, 1);
    ASSERT_EQ(1, font.bm_draw_text_2d(1, 1, 1, 1, 1, 1, "kept"));
    EXPECT_LT(font.get_bm_data()->allocated, 16u);
    const ksc::bm_string* first = font.bm_get_string(0);
    for (int i = 0; i < 200; ++i)
        font.bm_draw_text_2d(i, i, 1, 1, 1, 1, "x");
    EXPECT_EQ(first, font.bm_get_string(0));
    EXPECT_EQ("kept", font.bm_get_string(0)->text);
    EXPECT_EQ(0.5f, font.bm_get_string(2)->char_color[7].y);
    EXPECT_EQ(1.0f, font.bm_get_string(2)->char_color[6].y);
    EXPECT_EQ(201u, font.bm_get_num_strings());
}

TEST(FontBatch, WideAndNarrowTextsShareSlots) {
    ksc::Font font;
    std::wstring wide(300, L'w');
    ASSERT_EQ(1, font.bm_draw_wtext_2d(0, 0, 1, 1, 1, 1, wide.c_str()));
    EXPECT_EQ(256u, font.bm_get_string_num_chars(0)); // cut at the slot's 256 wide characters
    font.bm_draw_reset();
    ASSERT_EQ(1, font.bm_draw_text_2d(0, 0, 1, 1, 1, 1, "xyz"));
    EXPECT_EQ(3u, font.bm_get_string_num_chars(0));
    EXPECT_EQ(0u, font.bm_get_string_num_chars(1));
    // The formatted forms cut at their buffer.
    std::string long_text(2000, 'q');
    ASSERT_EQ(1, font.bm_draw_text_2df(0, 0, 1, 1, 1, 1, "%s", long_text.c_str()));
    EXPECT_EQ(511u, font.bm_get_string_num_chars(1));
}

TEST(FontMesh, GlyphQuadsFollowTheCharset) {
    CharsetFont f;
    f.font.bm_set_scale(2.0f);
    ASSERT_EQ(1, f.font.bm_draw_text_3d(100, 50, -1, 0.1f, 0.2f, 0.3f, 0.4f, "A A"));
    ASSERT_EQ(1, f.font.bm_update_vb(&f.renderer, false));
    EXPECT_EQ(1000u, f.font.get_mesh_capacity());
    ksc::GeometryCore* g = f.font.bm_get_mesh()->get_mesh_data();
    EXPECT_EQ(0, g->get_draw_start());
    EXPECT_EQ(18, g->get_draw_count());
    EXPECT_TRUE(g->is_update_interleaved_vertex_array_needed());

    const ksc::Vertex* v = f.vertices();
    // xoffset -2 at scale 2 puts the glyph 4 pixels left of the pen; yoffset 3 moves it down 6.
    EXPECT_FLOAT_EQ(96.0f, v[0].position.x);
    EXPECT_FLOAT_EQ(44.0f, v[0].position.y);
    EXPECT_FLOAT_EQ(-1.0f, v[0].position.z);
    EXPECT_FLOAT_EQ(112.0f, v[2].position.x); // right = left + 8 x 2
    EXPECT_FLOAT_EQ(20.0f, v[2].position.y);  // bottom = top - 12 x 2
    EXPECT_FLOAT_EQ(10.0f / 128, v[0].uv0.x);
    // The page keeps the file's top-down rows: a glyph's top edge maps its own first row.
    EXPECT_FLOAT_EQ(20.0f / 64, v[0].uv0.y);
    EXPECT_FLOAT_EQ(18.0f / 128, v[1].uv0.x);
    EXPECT_FLOAT_EQ(32.0f / 64, v[2].uv0.y);
    EXPECT_FLOAT_EQ(0.4f, v[4].color.w);
    EXPECT_FLOAT_EQ(v[0].position.x, v[5].position.x);
    // Pen after "A " = 100 + 9x2 + 4x2 + spacing 5x2: the space adds the spacing once.
    EXPECT_FLOAT_EQ(136.0f - 4.0f, v[12].position.x);
}

TEST(FontMesh, GrowsForLongTextsAndKeepsItsRoom) {
    CharsetFont f;
    EXPECT_EQ(1, f.font.bm_update_vb(&f.renderer, false)); // empty batch: nothing to do
    EXPECT_EQ(nullptr, f.font.bm_get_mesh());
    EXPECT_EQ(0, f.font.bm_render_vb(&f.renderer));

    std::string text(1001, 'A');
    ASSERT_EQ(1, f.font.bm_draw_text_2d(0, 0, 1, 1, 1, 1, text.c_str()));
    ASSERT_EQ(1, f.font.bm_update_vb(&f.renderer, false));
    EXPECT_EQ(2001u, f.font.get_mesh_capacity());
    EXPECT_EQ(2001u * 6, f.font.bm_get_mesh()->get_mesh_data()->get_num_vertices());
    ksc::Mesh* mesh = f.font.bm_get_mesh();

    f.font.bm_draw_reset();
    ASSERT_EQ(1, f.font.bm_draw_text_2d(0, 0, 1, 1, 1, 1, "AA"));
    ASSERT_EQ(1, f.font.bm_update_vb(&f.renderer, false));
    EXPECT_EQ(mesh, f.font.bm_get_mesh());
    EXPECT_EQ(2001u, f.font.get_mesh_capacity());
    EXPECT_EQ(12, mesh->get_mesh_data()->get_draw_count());
}

TEST(FontMesh, WideSlotsAndLongStringsStayInsideTheMesh) {
    CharsetFont f;
    // A wide string reserves room but has no quads on this path; a narrow one far past 256
    // characters follows it. The sanitizer watches the writes.
    std::wstring wide(256, L'A');
    std::string narrow(5000, 'A');
    ASSERT_EQ(1, f.font.bm_draw_wtext_2d(0, 0, 1, 1, 1, 1, wide.c_str()));
    ASSERT_EQ(1, f.font.bm_draw_text_2d(0, 0, 1, 1, 1, 1, narrow.c_str()));
    ASSERT_EQ(1, f.font.bm_update_vb(&f.renderer, false));
    EXPECT_EQ(5256u + 1000, f.font.get_mesh_capacity());
    EXPECT_EQ(5256 * 6, f.font.bm_get_mesh()->get_mesh_data()->get_draw_count());
    // The slot that held the wide text now holds a short narrow one.
    f.font.bm_draw_reset();
    ASSERT_EQ(1, f.font.bm_draw_text_2d(7, 0, 1, 1, 1, 1, "A"));
    ASSERT_EQ(1, f.font.bm_update_vb(&f.renderer, false));
    EXPECT_EQ(6, f.font.bm_get_mesh()->get_mesh_data()->get_draw_count());
    EXPECT_FLOAT_EQ(5.0f, f.vertices()[0].position.x);
}

TEST(FontMesh, NeedsACharsetAndItsTexture) {
    kstest::NullRenderer renderer;
    ksc::Font font;
    font.bm_draw_text_2d(0, 0, 1, 1, 1, 1, "A");
    EXPECT_EQ(0, font.bm_update_vb(&renderer, false));
    EXPECT_EQ(0, font.bm_update_vb(nullptr, false));
    ASSERT_EQ(1, font.bm_load_charset_from_memory(kCharset));
    EXPECT_EQ(0, font.bm_update_vb(&renderer, false)); // still no texture
    EXPECT_EQ(0, font.bm_load_charset_texture(&renderer, nullptr));
    EXPECT_EQ(0, font.bm_load_charset_texture(&renderer, "/nonexistent/page.png"));
    EXPECT_EQ(nullptr, font.bm_get_charset_texture());
    EXPECT_TRUE(font.is_type_of(ksc::NODE_TYPE_FONT));
    EXPECT_EQ(1, font.set_viewport_info(1, 2, 3, 4));
    EXPECT_EQ(3, font.get_font_data()->viewport_width);
    EXPECT_EQ(0, font.bitmap_font_linux_render(&renderer, nullptr, 0, 0, 1, 1, 1, 1, "x", 1));
}

namespace {

// The font files a script names: a FIFO, a folder, /dev/zero or a file over the cap is refused at
// once, before a byte is read, and named in the log.
TEST(FontFiles, FilesThatAreNotRegularAreRefusedAtOnce) {
    kstest::TempDir dir;
    kstest::expect_every_reader_refuses({{"bm_load_charset", 16ull << 20,
                                          [](const char* p) {
                                              ksc::Font font;
                                              return font.bm_load_charset(p) != 0;
                                          }},
                                         {"stbttf_load_font_texture", 64ull << 20,
                                          [](const char* p) {
                                              ksc::Font font;
                                              return font.stbttf_load_font_texture(nullptr, p, 16.0f, 64,
                                                                                   64) != 0;
                                          }}},
                                        dir);
}

} // namespace

namespace {

// A codec that decodes nothing and notes the option each load hands it.
class OptionNotingCodec : public kstest::NullImageCodec {
public:
    OptionNotingCodec() {
        set_name("noting");
        set_type(ksc::PLUGIN_TYPE_IMAGE_CODEC);
    }
    bool load_image_from_file(ksc::Image*, const char*, bool option, ksc::PIXEL_FORMAT) override {
        options.push_back(option);
        return false;
    }
    bool load_image_from_memory(ksc::Image*, unsigned char*, unsigned, bool option,
                                ksc::PIXEL_FORMAT) override {
        options.push_back(option);
        return false;
    }

    std::vector<bool> options;
};

// The charset page is decoded with the codec option off, from a file as from memory.
TEST(FontCharsetTexture, ThePageIsDecodedWithTheCodecOptionOff) {
    kstest::TempDir dir;
    const std::string page = dir.file("page.png");
    kstest::write_file(page, "not an image");
    unsigned char bytes[] = "not an image";
    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    OptionNotingCodec codec;
    const std::string before = mgr->get_current_image_codec_name();
    mgr->register_image_codec_plugin(&codec);
    mgr->set_current_image_codec_name("noting");
    kstest::NullRenderer renderer;
    ksc::Font font;
    EXPECT_EQ(0, font.bm_load_charset_texture(&renderer, page.c_str()));
    EXPECT_EQ(0, font.bm_load_charset_texture_from_memory(&renderer, bytes, sizeof(bytes)));
    mgr->set_current_image_codec_name(before.c_str());
    mgr->unregister_image_codec_plugin(&codec);
    EXPECT_EQ((std::vector<bool>{false, false}), codec.options);
}

} // namespace
