// Fonts given to the UI's atlas: whatever the bytes, the atlas builds; a font it cannot draw is left
// out with one line that says why, and the fonts it can draw are drawn through FreeType.
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_log.h"
#include "ui_test_fixture.h"

#include "ui/ksc_imgui.h"

#include <imgui.h>

#include <cstdint>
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
        const int bad = ksc::imgui::add_font_from_memory(
            reinterpret_cast<const unsigned char*>(c.bytes.data()), unsigned(c.bytes.size()), c.pixel_size);
        ASSERT_NE(bad, 0);
        ksc::imgui::rebuild_all_fonts(&r);
        EXPECT_EQ(ksc::_imgui_get_font(bad), nullptr);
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
    const int bdf_id = ksc::imgui::add_font_from_file(bdf.c_str(), 13.0f);
    const int missing = ksc::imgui::add_font_from_file("/nonexistent/font.ttf", 13.0f);
    const int woff = ksc::imgui::add_font_from_file(kWoffFile, 16.0f);
    const int ttf = ksc::imgui::add_font_from_file(kFontFile, 256.0f);
    ksc::imgui::rebuild_all_fonts(&r);
    EXPECT_EQ(ksc::_imgui_get_font(bdf_id), nullptr);
    EXPECT_EQ(ksc::_imgui_get_font(missing), nullptr);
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

} // namespace
