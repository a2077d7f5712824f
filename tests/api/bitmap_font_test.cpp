// The bitmap-font calls of kz_utils against a real window: the renderer's built-in characters drawn
// and read back, and BMFont charsets loaded with their image.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "kstest_zip.h"

#include "api/ui/ksl_api_font.h"
#include "ksl_scene_data.h"

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_texture_mgr.h"
#include "meshes/ksc_mesh.h"
#include "text/ksc_font.h"

#include <fstream>
#include <string>

namespace {

// Scripts create fonts and draw with them, and the tests judge the outcome from two sides: the
// font object that find_font returns for the id, and the pixels read back from the frame buffer.
// The fixture lends the texture manager an image codec for the length of a test and writes small
// charsets into a temporary folder. Drawing checks clear to black, run a snippet, read the pixels
// and count the bright ones. Calls that must fail are expected to draw nothing, to answer 0 or to
// leave the number of font nodes as it was.
class BitmapFontApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        kstest::ApiTest::SetUp();
        ksc::TextureMgr::get()->register_image_codec_plugin(&codec);
    }
    // The manager was handed the address of a member, so the codec has to be withdrawn before the
    // fixture is destroyed. This goes in reverse order of SetUp, while the base fixture is still
    // up.
    void TearDown() override {
        ksc::TextureMgr::get()->unregister_image_codec_plugin(&codec);
        kstest::ApiTest::TearDown();
    }
    // Counts in the engine scene, so a load that fails but leaves its node behind shows up as a
    // difference.
    unsigned font_nodes() { return core->_get_scene_data(nullptr)->get_num_nodes(ksl::SCENE_NODE_TYPE_FONT); }
    // A charset naming `page` (none when empty) and, beside it, a 4 x 4 image.
    void write_charset(const std::string& name, const std::string& page) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before a test loads it. With an empty `page` the whole pages element is
        // left out. The one glyph, id 65, is the letter A.
        std::ofstream(dir.file(name))
            << "<font><common scaleW=\"4\" scaleH=\"4\"/>"
            << (page.empty() ? "" : "<pages><page id=\"0\" file=\"" + page + "\"/></pages>")
            << "<chars><char id=\"65\" width=\"4\" height=\"4\" xadvance=\"5\"/></chars>"
               "</font>";
        ksc::Image image;
        image.create(4, 4, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
        image.fill_color_rgba_u8(255, 255, 255, 255);
        // The image is saved under the same name whatever `page` says, so a charset without a page
        // fails for its missing entry and not for a missing image.
        codec.save_image_to_file(&image, dir.file("page.png").c_str(), "png", nullptr);
    }
    ksc::ImageCodecStb codec;
    kstest::TempDir dir;
};

TEST_F(BitmapFontApiTest, BuiltInCharactersAreDrawnAtTheirPosition) {
    const int id = int(integer_of("return kz_utils.font_create('Arial', 14)"));
    ASSERT_GT(id, 0);
    auto* font = static_cast<ksc::Font*>(ksl::api::find_font(0, id));
    ASSERT_NE(nullptr, font);
    // No script has set a viewport yet, so the new font must have taken its width from the window.
    EXPECT_EQ(kWidth, font->get_font_data()->viewport_width);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(run("kz_utils.font_render(" + std::to_string(id) + ", 2, 20, 1, 1, 1, 1, 'MM')"));
    unsigned char px[kWidth * kHeight * 4] = {};
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px);
    int lit = 0;
    // Four bytes make a pixel, so the step of 4 looks at the red byte of each. White text on black
    // raises red along with the other channels.
    for (size_t i = 0; i < sizeof px; i += 4)
        lit += px[i] > 128;
    EXPECT_GT(lit, 10);
    // Any value is a text; a missing font draws nothing.
    ASSERT_TRUE(run("kz_utils.font_render(" + std::to_string(id) +
                    ", 2, 20, 1, 1, 1, 1, nil)\n"
                    "kz_utils.font_render3d(" +
                    std::to_string(id) +
                    ", 0, 0, 0, 1, 1, 1, 1, {})\n"
                    "kz_utils.font_set_viewport_info(" +
                    std::to_string(id) + ", 0, 0, 16, 16)"));
    // The viewport call comes last in the snippet, so the 16 also shows that the nil and table
    // texts before it did not stop the script.
    EXPECT_EQ(16, font->get_font_data()->viewport_width);
    EXPECT_EQ(0, KSL_C_Utils_BitmapFontRender(0, 999999, 0, 0, 1, 1, 1, 1, "x", 1));
}

TEST_F(BitmapFontApiTest, CharsetsLoadWithTheirImageOrLeaveNothing) {
    write_charset("good.fnt", "page.png");
    write_charset("nopage.fnt", "");
    // The folder needs its closing slash because the charset's name is put straight after it.
    const std::string d = dir.path() + "/";
    const int id = int(integer_of("return kz_utils.font_bm_create('good.fnt', '" + d + "', 1)"));
    ASSERT_GT(id, 0);
    auto* font = static_cast<ksc::Font*>(ksl::api::find_font(0, id));
    ASSERT_NE(nullptr, font);
    EXPECT_NE(nullptr, font->bm_get_charset_texture());
    const long long t = integer_of("return kz_utils.font_bm_get_charset_texture(" + std::to_string(id) + ")");
    EXPECT_GT(t, 0);
    // Asking twice must give the same id: the texture's node is reused, not filed anew on each
    // call.
    EXPECT_EQ(t, integer_of("return kz_utils.font_bm_get_charset_texture(" + std::to_string(id) + ")"));

    // Taken after the good charset has loaded, so the baseline includes that font and the four
    // failing loads below must add nothing to it.
    const unsigned before = font_nodes();
    EXPECT_EQ(0, integer_of("return kz_utils.font_bm_create('nopage.fnt', '" + d + "', 1)"));
    EXPECT_EQ(0, integer_of("return kz_utils.font_bm_create('missing.fnt', '" + d + "', 1)"));
    EXPECT_EQ(0, integer_of("return kz_utils.font_bm_create(nil, '" + d + "', 1)"));
    EXPECT_EQ(0, integer_of("return kz_utils.font_bm_create_from_dynlib('lib.so', 1, 'font')"));
    EXPECT_EQ(before, font_nodes());

    const std::string f = std::to_string(id);
    // The reset comes first so that the counts below start from nothing. They are read after the
    // render, so rendering must not empty them.
    ASSERT_TRUE(run("kz_utils.font_bm_draw_reset(" + f +
                    ")\n"
                    "kz_utils.font_bm_set_scale(" +
                    f +
                    ", 2)\n"
                    "kz_utils.font_bm_draw_text_2d(" +
                    f +
                    ", 3, 4, 1, 1, 1, 1, 'AA')\n"
                    "kz_utils.font_bm_draw_text_3d(" +
                    f +
                    ", 0, 0, 0, 1, 1, 1, 1, 'A')\n"
                    "kz_utils.font_bm_update(" +
                    f +
                    ", 0)\n"
                    "kz_utils.font_bm_render(" +
                    f + ")"));
    // 'AA' and 'A' are two strings with three characters between them.
    EXPECT_EQ(2u, font->bm_get_num_strings());
    EXPECT_EQ(3u, font->bm_get_num_chars());
    EXPECT_EQ(2.0f, font->bm_get_scale());
    ASSERT_NE(nullptr, font->bm_get_mesh());
    // Each character is a quad of two triangles, 6 vertices, so 3 characters give 18.
    EXPECT_EQ(18, font->bm_get_mesh()->get_mesh_data()->get_draw_count());
}

// A charset and its image named relative to the demo come from the demo's archive first (the folder
// name and the file name as the entry's name), else from the demo's directory.
TEST_F(BitmapFontApiTest, CharsetsComeFromTheDemosArchiveThenItsDirectory) {
    write_charset("good.fnt", "page.png");
    const std::string charset = kstest::read_file(dir.file("good.fnt"));
    const std::string page = kstest::read_file(dir.file("page.png"));
    // The entries sit under fonts/, a folder that does not exist on disk, so the load below can
    // succeed only through the archive.
    kstest::Bytes zip =
        kstest::build_stored_zip({{"fonts/archived.fnt", kstest::Bytes(charset.begin(), charset.end())},
                                  {"fonts/page.png", kstest::Bytes(page.begin(), page.end())}});
    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    core->_set_scenegraph_directory((dir.path() + "/").c_str());
    const int id = int(integer_of("return kz_utils.font_bm_create('archived.fnt', 'fonts/', 0)"));
    // Withdrawn right after the load, ahead of the ASSERT that may leave the test early. The later
    // calls rely on the archive being gone.
    core->set_main_scene_zip_buffer(nullptr, 0);
    ASSERT_GT(id, 0);
    auto* font = static_cast<ksc::Font*>(ksl::api::find_font(0, id));
    ASSERT_NE(nullptr, font);
    EXPECT_NE(nullptr, font->bm_get_charset_texture());
    // Without an archive, the same names after the demo directory.
    EXPECT_GT(integer_of("return kz_utils.font_bm_create('good.fnt', '', 0)"), 0);
    // Emptied so that the count below covers just the next call, which must log one line with the
    // demo directory, the folder and the file name joined.
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_utils.font_bm_create('archived.fnt', 'fonts/', 0)"));
    EXPECT_EQ(1, log.count("*** bitmap font file (" + dir.path() +
                           "/fonts/archived.fnt): No such file or directory"));
}

TEST_F(BitmapFontApiTest, PointerFormsTakeLiveHandlesOnly) {
    const int id = int(integer_of("return kz_utils.font_create('Arial', 14)"));
    ASSERT_GT(id, 0);
    auto* font = static_cast<ksc::Font*>(ksl::api::find_font(0, id));
    ASSERT_NE(nullptr, font);
    const std::string f = std::to_string(id);
    EXPECT_EQ(static_cast<void*>(font), value_of("return kz_utils.font_getptr(" + f + ")").pointer);
    EXPECT_EQ(nullptr, value_of("return kz_utils.font_getptr(999999)").pointer);

    // These Lua globals stay set in the state, and the snippets further down use them.
    ASSERT_TRUE(run("font = kz_utils.font_getptr(" + f +
                    ")\n"
                    "renderer = kz_utils.renderer_getptr()\n"
                    "rw = kz_utils.render_window_getptr()\n"
                    "kz_utils.font_set_viewport_info_ptr(font, 0, 0, 16, 16)"));
    EXPECT_EQ(16, font->get_font_data()->viewport_width);

    // Not a node of the engine, and handles of other kinds in the font's place: refused, untouched.
    static unsigned char foreign[4096] = {};
    // The block is zeroed memory at a valid address that belongs to no engine node. lua_setglobal
    // pops the value, which leaves the Lua stack as it was.
    lua_pushlightuserdata(state, foreign);
    lua_setglobal(state, "foreign");
    ASSERT_TRUE(run("kz_utils.font_set_viewport_info_ptr(foreign, 0, 0, 8, 8)\n"
                    "kz_utils.font_set_viewport_info_ptr(renderer, 0, 0, 8, 8)\n"
                    "kz_utils.font_set_viewport_info_ptr(nil, 0, 0, 8, 8)"));
    // Each refused call asked for a width of 8, so a width still at 16 proves that none took
    // effect.
    EXPECT_EQ(16, font->get_font_data()->viewport_width);
    // Back to the full window, so that the small viewport does not decide the pixel counts below.
    font->set_viewport_info(0, 0, kWidth, kHeight);

    // Draws on a black buffer and returns how many pixels have a red value above 128. The snippet
    // must also run without a script error, so a refusal has to be silent.
    auto lit_after = [&](const std::string& snippet) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(run(snippet)) << error;
        static unsigned char px[kWidth * kHeight * 4];
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px);
        int lit = 0;
        for (size_t i = 0; i < sizeof px; i += 4)
            lit += px[i] > 128;
        return lit;
    };
    // The valid call goes first: without proof that this setup draws, the zeros expected below
    // would mean nothing.
    EXPECT_GT(lit_after("kz_utils.font_render_ptr(renderer, rw, font, 2, 20, 1, 1, 1, 1, 'MM')"), 10);
    // The rows put the foreign pointer in each handle's place, swap renderer and window, and pass
    // nil or a number where the pointer forms want a string.
    const char* refused[] = {
        "kz_utils.font_render_ptr(renderer, rw, foreign, 2, 20, 1, 1, 1, 1, 'MM')",
        "kz_utils.font_render_ptr(foreign, rw, font, 2, 20, 1, 1, 1, 1, 'MM')",
        "kz_utils.font_render_ptr(renderer, foreign, font, 2, 20, 1, 1, 1, 1, 'MM')",
        "kz_utils.font_render_ptr(rw, renderer, font, 2, 20, 1, 1, 1, 1, 'MM')",
        "kz_utils.font_render_ptr(renderer, rw, font, 2, 20, 1, 1, 1, 1, nil)",
        "kz_utils.font_render3d_ptr(foreign, font, 0, 0, 0, 1, 1, 1, 1, 'MM')",
        "kz_utils.font_render3d_ptr(renderer, foreign, 0, 0, 0, 1, 1, 1, 1, 'MM')",
        "kz_utils.font_render3d_ptr(renderer, font, 0, 0, 0, 1, 1, 1, 1, 12)",
    };
    for (const char* snippet : refused)
        EXPECT_EQ(0, lit_after(snippet)) << snippet;
    ASSERT_TRUE(run("kz_utils.font_render3d_ptr(renderer, font, 0, 0, 0, 1, 1, 1, 1, 'MM')"));
    void* rnd = value_of("return renderer").pointer;
    // The C functions are called directly here because their 0 for a refusal is checked as well as
    // the absence of a drawing.
    EXPECT_EQ(0, KSL_C_Utils_BitmapFontRender_Ptr(font, rnd, foreign, 0, 0, 1, 1, 1, 1, "x", 1));
    EXPECT_EQ(0, ksl_utils_bitmap_font_render_3d_ptr(rnd, foreign, 0, 0, 0, 1, 1, 1, 1, "x", 1));
    EXPECT_EQ(0, KSL_C_Utils_GetFontPtr(id, nullptr));
}

// The camera's axes land in the rectangle they are given; an id of another kind draws nothing.
TEST_F(BitmapFontApiTest, TripodsDrawOnlyForTheirKindOfNode) {
    const std::string camera = std::to_string(integer_of("return kz_camera.create_persp(60, 1, 1, 100)"));
    const std::string object = std::to_string(integer_of("return kz_object.create()"));
    // Counts lit pixels left and right of the middle. Depth is cleared too, so an earlier drawing
    // cannot hide the next one.
    auto lit_in_halves = [&](const std::string& snippet) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_TRUE(run(snippet)) << error;
        static unsigned char px[kWidth * kHeight * 4];
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px);
        std::pair<int, int> lit{0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* p = px + (y * kWidth + x) * 4;
                // The channels are summed because an axis may have a single colour: a pure green
                // pixel (0, 255, 0) gives 255 and counts, though its red is 0.
                if (p[0] + p[1] + p[2] > 128) ++(x < kWidth / 2 ? lit.first : lit.second);
            }
        return lit;
    };
    // The rectangle starts at x 0 and is 16 wide, so lit pixels in the right half would mean the
    // drawing left its bounds.
    const auto drawn = lit_in_halves("kz_utils.tripod_visualizer_camera_set_scale(2.7)\n"
                                     "kz_utils.tripod_visualizer_camera_render(" +
                                     camera + ", 0, 0, 16, 32)");
    EXPECT_GT(drawn.first, 0);
    EXPECT_EQ(0, drawn.second);
    // The object's id is live but names no camera, so this tests the kind of node, while 999999
    // below tests an id that does not exist.
    EXPECT_EQ(std::make_pair(0, 0),
              lit_in_halves("kz_utils.tripod_visualizer_camera_render(" + object + ", 0, 0, 16, 32)"));
    EXPECT_EQ(0, ksl_utils_tripod_visualizer_camera_render(0, 999999, 0, 0, 16, 16));
    EXPECT_EQ(0, ksl_utils_tripod_visualizer_object_render(0, 999999));
    EXPECT_EQ(1, ksl_utils_tripod_visualizer_object_render(0, std::stoi(object)));
    EXPECT_EQ(1, ksl_utils_tripod_visualizer_object_scale(0, 3));
    // Differs from the call above in its first argument alone, so that argument must be what turns
    // the answer from 1 to 0.
    EXPECT_EQ(0, ksl_utils_tripod_visualizer_object_scale(999, 3));
}

} // namespace
