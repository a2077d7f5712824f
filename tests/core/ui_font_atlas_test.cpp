// Fonts given to the UI's atlas: whatever the bytes, the atlas builds; a font it cannot draw is left
// out with one line that says why, and the fonts it can draw are drawn through FreeType.
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_log.h"
#include "ui_test_fixture.h"

#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_font_check.h"

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kWoffFile = "/usr/share/fonts-hack/woff/hack-regular-subset.woff";

// A well-formed BDF font of one glyph: FreeType opens it, but it has no outlines to draw.
const char kBdfFont[] = "STARTFONT 2.1\n"
                        "FONT -x-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                        "SIZE 8 75 75\n"
                        "FONTBOUNDINGBOX 8 8 0 0\n"
                        "STARTPROPERTIES 2\n"
                        "CHARSET_REGISTRY \"ISO10646\"\n"
                        "CHARSET_ENCODING \"1\"\n"
                        "ENDPROPERTIES\n"
                        "CHARS 1\n"
                        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
                        "BITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\n"
                        "ENDFONT\n";

// The font with an ascender of one unit and no descender: scaled so that the two span the pixel
// size, every glyph comes out thousands of times its size.
std::string giant_glyphs(std::string font) {
    const unsigned tables = (unsigned(uint8_t(font[4])) << 8) | uint8_t(font[5]);
    for (unsigned t = 0; t < tables; ++t) {
        const size_t record = 12 + t * 16;
        if (font.compare(record, 4, "hhea") != 0) continue;
        size_t hhea = 0;
        for (int b = 0; b < 4; ++b)
            hhea = (hhea << 8) | uint8_t(font[record + 8 + b]);
        const char metrics[6] = {0, 1, 0, 0, 0, 0}; // ascender 1, descender 0, line gap 0
        font.replace(hhea + 4, 6, metrics, 6);
    }
    return font;
}

// A TrueType font of one glyph, 'A', a rectangle of `width` x `height` font units from the origin.
// 1000 units to the em, ascender 800 and descender -200: at a pixel size p the rectangle is
// width * p / 1000 by height * p / 1000 pixels.
std::string rectangle_font(int width, int height) {
    auto u16 = [](std::string& s, int v) {
        s += char((v >> 8) & 0xFF);
        s += char(v & 0xFF);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, int(v >> 16));
        u16(s, int(v & 0xFFFF));
    };
    std::string glyph; // one contour of four on-curve points, coordinates as 16-bit deltas
    u16(glyph, 1);
    for (int v : {0, 0, width, height})
        u16(glyph, v);
    u16(glyph, 3); // last point of the contour
    u16(glyph, 0); // no instructions
    glyph.append(4, char(0x01));
    for (int dx : {0, width, 0, -width})
        u16(glyph, dx);
    for (int dy : {0, 0, height, 0})
        u16(glyph, dy);
    std::string head;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0);
    u32(head, 0x5F0F3CF5);
    u16(head, 0);
    u16(head, 1000);
    head.append(16, '\0');
    for (int v : {0, 0, width, height, 0, 8, 2, 1, 0})
        u16(head, v);
    std::string hhea;
    u32(hhea, 0x00010000);
    for (int v : {800, -200, 0, width, 0, 0, width, 1, 0, 0, 0, 0, 0, 0, 0, 2})
        u16(hhea, v & 0xFFFF);
    std::string maxp;
    u32(maxp, 0x00010000);
    for (int v : {2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
        u16(maxp, v);
    std::string hmtx;
    for (int v : {500, 0, width, 0})
        u16(hmtx, v);
    std::string loca;
    for (uint32_t v : {0u, 0u, uint32_t(glyph.size())})
        u32(loca, v);
    std::string cmap; // Windows Unicode, format 4: 'A' to glyph 1
    for (int v : {0, 1, 3, 1, 0, 12, 4, 32, 0, 4, 4, 1, 0, 0x41, 0xFFFF, 0, 0x41, 0xFFFF, (1 - 0x41) & 0xFFFF,
                  1, 0, 0})
        u16(cmap, v);
    std::string name;
    for (int v : {0, 0, 6})
        u16(name, v);
    std::string post;
    u32(post, 0x00030000);
    post.append(28, '\0');
    const std::pair<const char*, std::string*> tables[] = {
        {"cmap", &cmap}, {"glyf", &glyph}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
        {"loca", &loca}, {"maxp", &maxp},  {"name", &name}, {"post", &post}};
    const int count = int(sizeof tables / sizeof tables[0]);
    std::string font;
    u32(font, 0x00010000);
    for (int v : {count, 128, 3, count * 16 - 128})
        u16(font, v);
    std::string data;
    const size_t data_start = 12 + 16 * count;
    for (const auto& t : tables) {
        font += t.first;
        u32(font, 0); // no checksum: the reader does not check them
        u32(font, uint32_t(data_start + data.size()));
        u32(font, uint32_t(t.second->size()));
        data += *t.second;
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    return font + data;
}

struct Case {
    const char* name;
    std::string bytes;
    float pixel_size;
    const char* reason;
};

std::vector<Case> hostile_fonts() {
    const std::string good = kstest::read_file(kFontFile);
    std::vector<Case> out;
    out.push_back({"bdf", kBdfFont, 13.0f, "not an outline font"});
    std::mt19937 random(57);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    out.push_back({"noise", noise, 13.0f, "not a font file that can be read"});
    out.push_back({"cut", good.substr(0, good.size() / 3), 13.0f, "refused: "});
    out.push_back({"giant glyphs", giant_glyphs(good), 13.0f, "refused: "});
    out.push_back({"huge size", good, 1e9f, "the pixel size 1e+09 is outside 1 to 256"});
    out.push_back({"size 0", good, 0.0f, "the pixel size 0 is outside 1 to 256"});
    out.push_back({"size below 1", good, 0.5f, "the pixel size 0.5 is outside 1 to 256"});
    return out;
}

using UiFontAtlas = kstest::UiTest;

TEST_F(UiFontAtlas, FontsTheBuilderCannotDrawAreLeftOutWithALine) {
    ASSERT_TRUE(kstest::file_exists(kFontFile));
    for (const Case& c : hostile_fonts()) {
        SCOPED_TRACE(c.name);
        kstest::LogCapture log;
        const int good = ksc::imgui::add_font_from_file(kFontFile, 15.0f);
        // Refused as it is added: no id, whose pushes would do nothing.
        const int bad = ksc::imgui::add_font_from_memory(
            reinterpret_cast<const unsigned char*>(c.bytes.data()), unsigned(c.bytes.size()), c.pixel_size);
        EXPECT_EQ(bad, 0);
        ksc::imgui::rebuild_all_fonts(&r);
        ASSERT_NE(ksc::_imgui_get_font(good), nullptr);
        EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(
            lines[0].find("*** UI font in memory (" + std::to_string(c.bytes.size()) + " bytes) refused: "),
            std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        // The fonts that were drawn draw text.
        begin_frame();
        EXPECT_EQ(ksc::imgui::push_font(good), 1);
        ImGui::Begin("text");
        ImGui::TextUnformatted("Kestrun");
        ImGui::End();
        ksc::imgui::pop_font();
        end_frame();
        // The next case starts from a registry of its own.
        ksc::imgui::terminate(&r);
        ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
        ImGui::GetIO().IniFilename = nullptr;
    }
}

TEST_F(UiFontAtlas, AFileFontIsNamedAndOutlineFontsOfEveryKindAreDrawn) {
    kstest::TempDir dir;
    const std::string bdf = dir.file("tiny.bdf");
    FILE* f = fopen(bdf.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(kBdfFont, f);
    fclose(f);
    ASSERT_TRUE(kstest::file_exists(kWoffFile)) << "fonts-hack provides the WOFF font";
    kstest::LogCapture log;
    EXPECT_EQ(ksc::imgui::add_font_from_file(bdf.c_str(), 13.0f), 0);
    EXPECT_EQ(ksc::imgui::add_font_from_file("/nonexistent/font.ttf", 13.0f), 0);
    const int woff = ksc::imgui::add_font_from_file(kWoffFile, 16.0f);
    const int ttf = ksc::imgui::add_font_from_file(kFontFile, 256.0f);
    ksc::imgui::rebuild_all_fonts(&r);
    EXPECT_EQ(log.count("*** UI font " + bdf + " refused: not an outline font"), 1);
    EXPECT_EQ(log.count("*** UI font /nonexistent/font.ttf refused: "), 1);
    EXPECT_EQ(log.lines().size(), 2u);
    ImFont* woff_font = ksc::_imgui_get_font(woff);
    ASSERT_NE(woff_font, nullptr);
    ASSERT_NE(ksc::_imgui_get_font(ttf), nullptr);
    // Glyphs with ink: the WOFF font's 'K' covers pixels of the atlas.
    const ImFontGlyph* k = woff_font->FindGlyphNoFallback('K');
    ASSERT_NE(k, nullptr);
    EXPECT_GT(k->X1 - k->X0, 4.0f);
    EXPECT_GT(k->Y1 - k->Y0, 8.0f);
}

// The builder draws a glyph into a scratch block of 65536 pixels: a font with a larger glyph is refused
// with its line, one of 256 x 256 pixels is drawn, and the fonts of the system all pass at 256 pixels.
TEST_F(UiFontAtlas, AGlyphLargerThanTheBuildersBlockIsRefusedAndStockFontsPassAt256Pixels) {
    struct Glyph {
        int width, height; // font units
        float pixels;
        bool drawn;
    } const glyphs[] = {
        {2719, 3524, 128.0f, false},  // 348 x 451 pixels
        {16375, 16313, 16.0f, false}, // 262 x 261 pixels
        {1000, 1000, 256.0f, true},   // the em square, 256 x 256
        {1000, 1004, 256.0f, false},  // a row more
    };
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(std::to_string(g.width) + " x " + std::to_string(g.height) + " at " +
                     std::to_string(g.pixels));
        const std::string font = rectangle_font(g.width, g.height);
        kstest::LogCapture log;
        const int id = ksc::imgui::add_font_from_memory(reinterpret_cast<const unsigned char*>(font.data()),
                                                        unsigned(font.size()), g.pixels);
        ksc::imgui::rebuild_all_fonts(&r);
        ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        ImFont* built = ksc::_imgui_get_font(id);
        if (g.drawn) {
            ASSERT_NE(built, nullptr);
            const ImFontGlyph* a = built->FindGlyphNoFallback('A');
            ASSERT_NE(a, nullptr);
            EXPECT_NEAR(a->X1 - a->X0, 256.0f, 1.0f);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(id, 0);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find("refused: the glyph of U+0041 is "), std::string::npos)
                << log.lines()[0];
            EXPECT_NE(log.lines()[0].find("more than the 65536 pixels of one glyph"), std::string::npos)
                << log.lines()[0];
        }
        ksc::imgui::terminate(&r);
        ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
        ImGui::GetIO().IniFilename = nullptr;
    }

    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts")) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.size() < 4 || path.compare(path.size() - 4, 4, ".ttf") != 0)
            continue;
        SCOPED_TRACE(path);
        const std::string bytes = kstest::read_file(path);
        unsigned long long area = 0;
        char why[160] = "";
        EXPECT_TRUE(ksc::imgui_font_check(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                          256.0f, &area, why, sizeof why))
            << why;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
