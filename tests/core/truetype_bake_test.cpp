// Glyph atlases baked from font files: the placement of glyphs in rows, their records, and fonts
// that are damaged or do not fit.
#include <gtest/gtest.h>

#include "kstest.h"
#include "gpu/ksc_truetype_bake.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Atlas {
    int width, height;
    std::vector<uint8_t> pixels;
    std::vector<ksc::BakedGlyph> glyphs;
    int result;
    Atlas(const std::string& font, float pixel_height, int w, int h, int first, int count)
        : width(w), height(h), pixels(size_t(w) * size_t(h), 0), glyphs(size_t(count)) {
        result = ksc::bake_truetype_atlas(reinterpret_cast<const unsigned char*>(font.data()), font.size(),
                                          pixel_height, pixels.data(), w, h, first, count, glyphs.data());
    }
    bool inside_a_glyph(int x, int y) const {
        for (const ksc::BakedGlyph& g : glyphs)
            if (x >= g.x0 && x < g.x1 && y >= g.y0 && y < g.y1) return true;
        return false;
    }
};

} // namespace

TEST(TrueTypeBake, GlyphsFillRowsLeftToRightWithOnePixelBetween) {
    ASSERT_TRUE(kstest::file_exists(FONT)) << "fonts-dejavu-core provides the test font";
    const std::string font = kstest::read_file(FONT);
    Atlas a(font, 24.0f, 256, 256, 32, 95); // printable ASCII
    ASSERT_GT(a.result, 0);
    EXPECT_LE(a.result, a.height);

    // The space comes first, empty, at (1, 1); every glyph starts one pixel after the previous one,
    // or at x 1 of a new row below everything placed so far.
    EXPECT_EQ(a.glyphs[0].x0, 1);
    EXPECT_EQ(a.glyphs[0].y0, 1);
    EXPECT_EQ(a.glyphs[0].x1, 1);
    int bottom = 1;
    for (size_t i = 1; i < a.glyphs.size(); ++i) {
        const ksc::BakedGlyph& p = a.glyphs[i - 1];
        const ksc::BakedGlyph& g = a.glyphs[i];
        bottom = std::max(bottom, p.y1 + 1);
        if (g.y0 == p.y0) {
            EXPECT_EQ(g.x0, p.x1 + 1) << i;
        } else {
            EXPECT_EQ(g.x0, 1) << i;
            EXPECT_EQ(g.y0, bottom) << i;
        }
        EXPECT_LT(g.x1, a.width) << i;
        EXPECT_LT(g.y1, a.height) << i;
        EXPECT_GT(g.xadvance, 0.0f) << i;
    }
    EXPECT_EQ(a.result, std::max(bottom, a.glyphs.back().y1 + 1));

    // 'A' (index 33): drawn, above the baseline, and advancing by its width at this scale
    // (1401 units of an ascender-to-descender span of 2384 at 24 pixels).
    const ksc::BakedGlyph& A = a.glyphs['A' - 32];
    EXPECT_GT(A.x1 - A.x0, 10);
    EXPECT_LT(A.yoff, -10.0f);
    EXPECT_NEAR(A.xadvance, 1401.0f * 24.0f / 2384.0f, 0.01f);

    // Ink lies only inside the glyph rectangles, and each drawn glyph has some.
    int lit = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.pixels[size_t(y) * size_t(a.width) + size_t(x)] != 0) {
                ++lit;
                EXPECT_TRUE(a.inside_a_glyph(x, y)) << x << "," << y;
            }
    EXPECT_GT(lit, 1000);
}

TEST(TrueTypeBake, AnAtlasThatRunsOutOfRowsStopsAtTheFirstGlyphThatDoesNotFit) {
    const std::string font = kstest::read_file(FONT);
    Atlas a(font, 24.0f, 64, 40, 65, 26);
    ASSERT_LT(a.result, 0);
    const size_t baked = size_t(-a.result);
    ASSERT_GT(baked, 0u);
    ASSERT_LT(baked, 26u);
    for (size_t i = 0; i < 26; ++i) {
        const ksc::BakedGlyph& g = a.glyphs[i];
        if (i < baked)
            EXPECT_GT(g.xadvance, 0.0f) << i;
        else
            EXPECT_TRUE(g.x0 == 0 && g.y0 == 0 && g.x1 == 0 && g.y1 == 0 && g.xadvance == 0.0f) << i;
    }
}

TEST(TrueTypeBake, FontsThatCannotBeReadLeaveTheAtlasEmpty) {
    const std::string font = kstest::read_file(FONT);
    const struct {
        const char* name;
        std::string bytes;
        float pixel_height;
    } cases[] = {
        {"junk", std::string(4096, 'x'), 24.0f},
        {"cut", font.substr(0, 300), 24.0f},
        {"zero height", font, 0.0f},
        {"negative height", font, -5.0f},
        {"huge height", font, 1e9f},
    };
    for (const auto& c : cases) {
        Atlas a(c.bytes, c.pixel_height, 64, 64, 0, 255);
        EXPECT_LE(a.result, 0) << c.name;
        EXPECT_EQ(std::count(a.pixels.begin(), a.pixels.end(), 0), 64 * 64) << c.name;
    }
    std::vector<uint8_t> pixels(16, 0);
    EXPECT_EQ(ksc::bake_truetype_atlas(nullptr, 10, 24.0f, pixels.data(), 4, 4, 0, 1, nullptr), 0);
    EXPECT_EQ(ksc::bake_truetype_atlas(reinterpret_cast<const unsigned char*>(font.data()), font.size(),
                                       24.0f, pixels.data(), 4, 4, 0, 0, nullptr),
              0);
}
