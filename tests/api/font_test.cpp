// kz_font and the font calls against a real window: loading from every source, the built-in keys,
// the string batch as the module fills it, and the glyph texture built once.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "kstest_zip.h"
#include "module_listing.h"

#include "api/ui/ksl_api_font.h"
#include "api/ksl_api_frame.h"
#include "ksl_core3d.h"
#include "ksl_scene_data.h"

#include "text/ksc_font.h"

#include <cstdio>
#include <random>
#include <string>

// The module class, for its listing copy.
#include "api/ui/ksl_api_font_lua.h"

namespace {

// The tests here need this font on the machine: without it create_dejavu gives no positive id, and
// the ASSERT_GT after it ends the test.
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each test drives the font through Lua with integer_of or run, then looks up the same font by id
// in C++, so both the value a script gets and the state behind it are checked.
class FontApiTest : public kstest::ApiTest {
protected:
    // Taken before and after a refused create, this count shows whether a node was left behind in
    // the scene.
    unsigned font_nodes() { return core->_get_scene_data(nullptr)->get_num_nodes(ksl::SCENE_NODE_TYPE_FONT); }
    // The cast is not checked, so the id has to be a font's. A null from the lookup stays null,
    // which a caller must test before using the result.
    ksc::Font* font(int id) { return static_cast<ksc::Font*>(ksl::api::find_font(0, id)); }
    // 24 is the pixel height and 512 x 512 the atlas size. No code range is passed, which gives
    // 256 codes.
    int create_dejavu() {
        return int(integer_of(std::string("return kz_font.create('") + kFontPath + "', 24, 512, 512)"));
    }
};

TEST_F(FontApiTest, EveryBuiltInKeyBakesAndBuildsItsTextureOnce) {
    const char* keys[] = {"roboto_bold", "roboto_medium", "roboto_medium_italic", "technott",
                          "hacked",      "top_secret",    "timeless_bold",        "vcr_osd_mono1"};
    for (const char* key : keys) {
        // The assertions below print only values, so the trace is what tells which key failed.
        SCOPED_TRACE(key);
        const int id = int(integer_of(std::string("return kz_font.create_v2('") + key + "', 24, 512, 512)"));
        // A failure here ends the whole test, not just this round, so the keys after it go
        // untried.
        ASSERT_GT(id, 0);
        ksc::Font* f = font(id);
        ASSERT_NE(nullptr, f);
        // First code 32 and 256 codes make the range 32 to 287, which holds every byte value from
        // 32 up.
        EXPECT_EQ(32u, f->stbttf_get_first_char());
        EXPECT_EQ(256u, f->stbttf_get_num_chars());
        EXPECT_GT(f->stbttf_get_glyph_advance('A'), 0);
        EXPECT_EQ(1, ksl_utils_stbtt_font_build_texture(0, id, 0));
        // The 0 does not mean an unknown font, since f was found under this id just above. It says
        // that this call built nothing.
        EXPECT_EQ(0, ksl_utils_stbtt_font_build_texture(0, id, 0)); // the bitmap is gone
    }
    // Keys are exact, and a key that bakes nothing leaves nothing behind.
    const unsigned before = font_nodes();
    // "Hacked" differs from a real key in case, "hacked " by a trailing space and "vcr_osd_mono"
    // by its missing last 1, so a lookup that folded case, trimmed or took a prefix would fail
    // here.
    const char* wrong[] = {"Hacked", "hacked ", "", "vcr_osd_mono"};
    for (const char* key : wrong) {
        EXPECT_EQ(0, integer_of(std::string("return kz_font.create_v2('") + key + "', 24, 512, 512)")) << key;
        // Comparing after each key, not once after the loop, lets a failure name the key that left
        // a node.
        EXPECT_EQ(before, font_nodes()) << key;
    }
    EXPECT_EQ(0, integer_of("return kz_font.create_v2(nil, 24, 512, 512)"));
}

TEST_F(FontApiTest, LoadsFromAFileAndRefusesBadSources) {
    const int id = create_dejavu();
    ASSERT_GT(id, 0);
    EXPECT_EQ(256u, font(id)->stbttf_get_num_chars());
    // Counted with the first font already in the scene, so the refused calls below must leave that
    // one alone as well as add none.
    const unsigned before = font_nodes();
    EXPECT_EQ(0, integer_of("return kz_font.create('/nonexistent/font.ttf', 24, 512, 512)"));
    EXPECT_EQ(0, integer_of("return kz_font.create_from_zip('::zip::', '', 24, 512, 512, 32, 96)"));
    // A length of 100 comes with no buffer, so the length alone must not be enough to start a
    // bake.
    EXPECT_EQ(0, integer_of("return kz_font.create_from_buffer(nil, 100, 24, 512, 512, 32, 96)"));
    EXPECT_EQ(0, integer_of("return kz_font.create_from_sqlite3_blob(12345, 0, 24, 512, 512, 32, 96)"));
    EXPECT_EQ(before, font_nodes());

    // The file form keeps its own range; a range past the last code is cut there.
    const int narrow =
        int(integer_of(std::string("return kz_font.create_v3('") + kFontPath + "', 16, 256, 256, 32, 96)"));
    ASSERT_GT(narrow, 0);
    // The last two arguments are the first code and the number of codes: 32 and 96 give 32 to 127.
    EXPECT_EQ(96u, font(narrow)->stbttf_get_num_chars());
    const int top =
        int(integer_of(std::string("return kz_font.create_v3('") + kFontPath + "', 16, 64, 64, 65530, 100)"));
    ASSERT_GT(top, 0);
    // From 65530 the codes up to 65535 are six, so the count of 100 becomes 6. The call is not
    // refused, and the range does not wrap round to code 0.
    EXPECT_EQ(6u, font(top)->stbttf_get_num_chars());
}

TEST_F(FontApiTest, GlyphTextureGetsOneTextureNode) {
    const int id = create_dejavu();
    ASSERT_GT(id, 0);
    // A font that has not built its texture answers 0, and asking early does no harm to the later
    // build.
    EXPECT_EQ(0, integer_of("return kz_font.get_texture(" + std::to_string(id) + ")"));
    ASSERT_TRUE(run("kz_font.build_texture(" + std::to_string(id) + ")"));
    // Counted after the build and before the first get_texture that succeeds. The one extra node
    // found below is therefore made by get_texture, not by build_texture.
    const unsigned textures = core->_get_scene_data(nullptr)->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE);
    const long long t = integer_of("return kz_font.get_texture(" + std::to_string(id) + ")");
    EXPECT_GT(t, 0);
    // The second request returns the same id; together with the node count this shows that the
    // node is kept and reused.
    EXPECT_EQ(t, integer_of("return kz_font.get_texture(" + std::to_string(id) + ")"));
    EXPECT_EQ(textures + 1, core->_get_scene_data(nullptr)->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
    EXPECT_NE(nullptr, ksl::api::find_texture(0, int(t)));
}

TEST_F(FontApiTest, QueueingTakesAnyValueAsText) {
    const int id = create_dejavu();
    ASSERT_GT(id, 0);
    const std::string f = std::to_string(id);
    // The batch is cleared first so that the six strings queued here take the indexes 0 to 5 in
    // call order, which the checks below rely on.
    ASSERT_TRUE(run("kz_font.clear(" + f +
                    ")\n"
                    "kz_font.text_2d(" +
                    f +
                    ", 10.9, 20.2, 1, 1, 1, 1, nil)\n"
                    "kz_font.text_3d(" +
                    f +
                    ", 1, 2, 3, 1, 1, 1, 1, nil)\n"
                    "kz_font.text_2d(" +
                    f +
                    ", 0, 0, 1, 1, 1, 1, true)\n"
                    "kz_font.wtext_2d(" +
                    f +
                    ", 0, 0, 1, 1, 1, 1, {})\n"
                    "kz_font.text_2d_v2(" +
                    f +
                    ", 1, 1, 1, 1, 2.5)\n"
                    "kz_font.text_2d(" +
                    f + ", 1e30, -1e30, 1, 1, 1, 1, 'far')\n"));
    ksc::Font* font_object = font(id);
    // The strings are read by index below, so a short batch has to stop the test here. The string
    // at 1e30 and -1e30 counts too: a position no int can hold does not keep it out.
    ASSERT_EQ(6u, font_object->bm_get_num_strings());
    EXPECT_EQ(6, integer_of("return kz_font.get_num_strings(" + f + ")"));
    const ksc::bm_string* s = font_object->bm_get_string(0);
    EXPECT_EQ("nil", s->text);
    // A 2D position loses its fraction and y changes sign: 10.9 is stored as 10, and 20.2 as -20.
    EXPECT_EQ(10.0f, s->x);
    EXPECT_EQ(-20.0f, s->y);
    // The 3D call writes nil in brackets where the 2D call writes it plain, so the two do not
    // share one text for it.
    EXPECT_EQ("[nil]", font_object->bm_get_string(1)->text);
    EXPECT_EQ(3.0f, font_object->bm_get_string(1)->z);
    EXPECT_EQ("0", font_object->bm_get_string(2)->text);
    // A table has no text form here. The string is still queued with a fixed text, so the indexes
    // after it do not shift.
    EXPECT_EQ("[_NOT_ALLOWED_]", font_object->bm_get_string(3)->text);
    // A number is written with six decimals, unlike Lua's own tostring, which gives 2.5.
    EXPECT_EQ("2.500000", font_object->bm_get_string(4)->text);
    // This string was queued by the call that takes no position, and it is marked as not starting
    // a new run.
    EXPECT_FALSE(font_object->bm_get_string(4)->new_run);
    EXPECT_EQ(3, integer_of("return kz_font.get_string_num_chars(" + f + ", 0)"));

    const long long ab =
        font_object->stbttf_get_glyph_advance('A') + font_object->stbttf_get_glyph_advance('B');
    // The width is the plain sum of the two advances, with nothing added or taken away between the
    // letters.
    EXPECT_EQ(ab, integer_of("return kz_font.get_text_width(" + f + ", 'AB')"));
    // Each byte is one code: the two bytes of a UTF-8 letter are two glyphs, in the width as in drawing.
    const long long two_bytes =
        font_object->stbttf_get_glyph_advance(0xC3) + font_object->stbttf_get_glyph_advance(0xA9);
    // The doubled backslash leaves the escape for Lua to decode. The bytes are the codes 195 and
    // 169 and must be read as unsigned: as signed values they would be -61 and -87, which are no
    // codes.
    EXPECT_EQ(two_bytes, integer_of("return kz_font.get_text_width(" + f + ", '\\xC3\\xA9')"));
    EXPECT_EQ(two_bytes, integer_of("return kz_font.get_text_width_w(" + f + ", '\\xC3\\xA9')"));
    // Measuring accepts only strings, so the number 12 has width 0, although the queueing call
    // above turned the number 2.5 into text.
    EXPECT_EQ(0, integer_of("return kz_font.get_text_width(" + f + ", 12)"));
    EXPECT_EQ(0, integer_of("return kz_font.get_text_width_w(" + f + ", 12)"));
    // String 0 holds "nil", so character 1 is its "i". The factor is set before update and render,
    // and the check below finds it still in place after both.
    ASSERT_TRUE(run("kz_font.set_string_char_color_factor(" + f +
                    ", 0, 1, 0.5, 1, 1, 1)\n"
                    "kz_font.update(" +
                    f +
                    ", 0)\n"
                    "kz_font.render(" +
                    f + ")\n"));
    EXPECT_EQ(0.5f, font_object->bm_get_string(0)->char_color[1].x);
    EXPECT_NE(nullptr, font_object->stbttf_get_mesh());
}

// Font files that FreeType cannot use, or can use for nothing: each is no font, with one line.
struct BrokenFont {
    // Serves as the file name in the temporary directory and as the entry name in the archive, so
    // it must differ from case to case.
    const char* name;
    // Raw file contents with zero bytes among them, so the length must come from size() and never
    // from a terminator.
    std::string bytes;
    float pixel_height;
    // Only a part of the expected log line. Where it is just "refused: ", the exact cause is left
    // open.
    const char* reason;
};

// The result depends on nothing but the input, so the test can call this twice and get the same
// cases. The input has to be a whole font file, because bytes 4 and 5 are read unchecked.
std::vector<BrokenFont> broken_fonts(const std::string& good) {
    std::vector<BrokenFont> out;
    // The first third keeps the header at the start of the file and loses what lies behind the
    // cut.
    out.push_back({"cut.ttf", good.substr(0, good.size() / 3), 24.0f, "refused: "});
    // The fixed seed gives the same noise on each run and platform, as the standard defines this
    // generator's sequence.
    std::mt19937 random(60);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    out.push_back({"noise.ttf", noise, 24.0f, "not a font file that can be read"});
    // Every table of the directory starts past the end of the file.
    std::string past = good;
    // Bytes 4 and 5 of the file hold the number of tables, high byte first. The casts to uint8_t
    // stop a byte above 127 from spreading its sign over the result.
    const unsigned tables = (unsigned(uint8_t(past[4])) << 8) | uint8_t(past[5]);
    for (unsigned t = 0; t < tables; ++t) {
        // The directory starts at byte 12 with 16 bytes per table, and a table's offset is 8 bytes
        // into its entry: byte 20 for table 0, byte 36 for table 1.
        const size_t at = 12 + t * 16 + 8;
        // For a file of 1000 bytes the offsets become 1000, 1064, 1128 and so on, all at or beyond
        // the end.
        const uint32_t offset = uint32_t(good.size()) + 64 * t;
        // The offset is stored high byte first: b = 0 takes bits 24 to 31, b = 3 takes bits 0 to
        // 7.
        for (int b = 0; b < 4; ++b)
            past[at + b] = char((offset >> (24 - 8 * b)) & 0xFF);
    }
    out.push_back({"past_end.ttf", past, 24.0f, "refused: "});
    // The bytes are the intact font, so this refusal can come only from the height.
    out.push_back({"huge.ttf", good, 1e9f, "the pixel height 1e+09 is outside"});
    return out;
}

// Each case goes through a file first and is kept as an archive member; a second loop then expects
// the same reason from the archive.
TEST_F(FontApiTest, AFontThatDoesNotBakeIsNoFontAndOneLineSaysWhy) {
    kstest::TempDir dir;
    const std::string good = kstest::read_file(kFontPath);
    // An empty string would make broken_fonts index past its end.
    ASSERT_FALSE(good.empty());
    std::vector<std::pair<std::string, kstest::Bytes>> members;
    for (const BrokenFont& f : broken_fonts(good)) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        fwrite(f.bytes.data(), 1, f.bytes.size(), file);
        // Closing writes out what is still buffered, so it has to come before the create call that
        // reads the file.
        fclose(file);
        // The bytes are copied because the vector behind f is gone once this loop ends, while the
        // archive is built after it.
        members.push_back({f.name, kstest::Bytes(f.bytes.begin(), f.bytes.end())});
        const std::string height = f.pixel_height > 1e6f ? "1e9" : "24";
        const unsigned before = font_nodes();
        // Cleared just before the call, so the single line expected below can come only from this
        // refusal.
        log.clear();
        EXPECT_EQ(0, integer_of("return kz_font.create('" + path + "', " + height + ", 512, 512)"));
        EXPECT_EQ(before, font_nodes());
        ASSERT_EQ(1u, log.lines().size());
        EXPECT_NE(std::string::npos, log.lines()[0].find("*** font " + path + " refused: "))
            << log.lines()[0];
        EXPECT_NE(std::string::npos, log.lines()[0].find(f.reason)) << log.lines()[0];
    }
    // The same bytes from an archive: the line names the entry and the archive.
    const std::string zip_path = dir.file("fonts.zip");
    const kstest::Bytes zip = kstest::build_stored_zip(members);
    FILE* file = fopen(zip_path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(zip.data(), 1, zip.size(), file);
    fclose(file);
    // The cases are made again for their names, heights and reasons; the font bytes now come from
    // the archive.
    for (const BrokenFont& f : broken_fonts(good)) {
        SCOPED_TRACE(f.name);
        const std::string height = f.pixel_height > 1e6f ? "1e9" : "24";
        log.clear();
        // The last two arguments are the code range, both 0 here, yet the line must still give the
        // font's own reason.
        EXPECT_EQ(0, integer_of("return kz_font.create_from_zip('" + zip_path + "', '" + f.name + "', " +
                                height + ", 512, 512, 0, 0)"));
        ASSERT_EQ(1u, log.lines().size());
        EXPECT_NE(std::string::npos, log.lines()[0].find(std::string("*** font ") + f.name + " of archive " +
                                                         zip_path + " refused: "))
            << log.lines()[0];
        EXPECT_NE(std::string::npos, log.lines()[0].find(f.reason)) << log.lines()[0];
    }
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_font.create_from_zip('" + zip_path +
                            "', 'absent.ttf', 24, 512, 512, 0, 0)"));
    // The archive itself is the one just read, so the line has to blame the entry and not the
    // archive.
    EXPECT_EQ(1, log.count("absent.ttf of archive " + zip_path + " refused: the entry is missing or empty"));
    // Arguments the bake refuses are named with their values.
    const struct {
        // Pasted into the call behind the path: the pixel height, then the two atlas sizes.
        const char* args;
        const char* line;
    } refused[] = {
        {"0, 512, 512", "the pixel height 0 is outside"},
        {"-3, 512, 512", "the pixel height -3 is outside"},
        {"24, 0, 512", "the atlas size 0 x 512 is outside"},
        {"24, 65536, 65536", "the atlas size 65536 x 65536 is outside"},
        {"24, 2, 2", "the atlas is too small for the first glyph"},
    };
    // 65536 x 65536 is 2^32, which a 32-bit product would turn into 0, so the size test must not
    // rest on that. An atlas of 2 x 2 is not refused for its size; it fails at the first glyph.
    for (const auto& c : refused) {
        log.clear();
        EXPECT_EQ(0, integer_of(std::string("return kz_font.create('") + kFontPath + "', " + c.args + ")"));
        ASSERT_EQ(1u, log.lines().size()) << c.args;
        EXPECT_NE(std::string::npos, log.lines()[0].find(c.line)) << log.lines()[0];
    }
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_font.create_v2('Hacked', 24, 512, 512)"));
    EXPECT_EQ(1, log.count("*** font \"Hacked\" refused: no built-in font has this key"));
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_font.create(nil, 24, 512, 512)"));
    // With nil there is no name to print, so the line goes straight from "font" to "refused".
    EXPECT_EQ(1, log.count("*** font refused: no file name was given"));
}

TEST_F(FontApiTest, ModuleListsItsNamesUpToStopDump) {
    // This counts table rows, not listed names: the rows from _stop_dump_ on and the closing null
    // row are in it, so 28 rows stand against 25 lines.
    EXPECT_EQ(28u, ksl::LuaLibKslFont::_num_lua_funcs);
    const std::vector<std::string> lines = kstest::module_listing(log, "font");
    ASSERT_EQ(25u, lines.size());
    EXPECT_EQ("kz_font.build_texture", lines.front());
    EXPECT_EQ("kz_font.set_string_char_color_factor", lines.back());
    EXPECT_EQ("function", text_of("return type(kz_font.map_gpu_memory_for_update)"));
    // A name that is not registered reads as nil from the module table, so this pins a call the
    // module does not offer.
    EXPECT_EQ("nil", text_of("return type(kz_font.set_string_char_scale)"));
}

} // namespace
