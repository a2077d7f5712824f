/*
 * Checks the conversions between RGB and HSV, the change of saturation, and the converters for
 * pixel formats and shader type names. Hue is in degrees; the other components run from 0 to 1.
 * Fixed tables test each direction by itself, then a round trip chains the two. The converter
 * tables mix accepted numbers with others that must give 0 or an empty string.
 */
#include "gpu/ksc_converters.h"
#include "base/ksc_utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Also carries hue, saturation and value, in that order, in the RgbToHsv table.
struct Rgb {
    float r, g, b;
};

void expect_near3(const float* got, Rgb want, const char* what) {
    EXPECT_NEAR(got[0], want.r, 1e-5f) << what;
    EXPECT_NEAR(got[1], want.g, 1e-5f) << what;
    EXPECT_NEAR(got[2], want.b, 1e-5f) << what;
}

} // namespace

TEST(UtilsColour, HsvToRgb) {
    // For {30, 0.5, 0.8} the grey part is 0.8 * (1 - 0.5) = 0.4. Red gets the remaining 0.4 in
    // full and green half of it, as 30 is halfway to yellow at 60: 0.8, 0.6, 0.4. A negative hue
    // is not wrapped round, so only the grey part is left, which is black at full saturation.
    const struct {
        const char* what;
        float hsv[3];
        Rgb rgb;
    } cases[] = {
        {"red", {0, 1, 1}, {1, 0, 0}},
        {"green", {120, 1, 1}, {0, 1, 0}},
        {"blue", {240, 1, 1}, {0, 0, 1}},
        {"yellow", {60, 1, 1}, {1, 1, 0}},
        {"full turn", {360, 1, 1}, {1, 0, 0}},
        {"muted orange", {30, 0.5f, 0.8f}, {0.8f, 0.6f, 0.4f}},
        {"grey", {200, 0, 0.3f}, {0.3f, 0.3f, 0.3f}},
        {"negative hue gives black", {-30, 1, 1}, {0, 0, 0}},
        {"more than a turn back", {-390, 1, 1}, {0, 0, 0}},
        {"just below zero", {-1e-6f, 1, 1}, {0, 0, 0}},
        {"negative hue keeps the grey part", {-30, 0.5f, 0.8f}, {0.4f, 0.4f, 0.4f}},
        {"hue not a number", {NAN, 1, 0.5f}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        float hsv[3] = {c.hsv[0], c.hsv[1], c.hsv[2]};
        // -1 is no valid channel, so an output left unwritten fails the comparison.
        float rgb[3] = {-1, -1, -1};
        ksc::utils::hsv2rgb(hsv, rgb);
        expect_near3(rgb, c.rgb, c.what);
    }
    float rgb[3];
    ksc::utils::hsv2rgb(nullptr, rgb);
    ksc::utils::rgb2hsv(nullptr, rgb);
}

TEST(UtilsColour, RgbToHsv) {
    // Pink gives 60 * (0 - 0.5) = -30, which becomes 330 by adding 360. Greys and black have no
    // hue, and 0 is expected for it.
    const struct {
        const char* what;
        float rgb[3];
        Rgb hsv;
    } cases[] = {
        {"blue", {0, 0, 1}, {240, 1, 1}},
        {"grey", {0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {"black", {0, 0, 0}, {0, 0, 0}},
        {"red", {1, 0, 0}, {0, 1, 1}},
        {"green", {0, 1, 0}, {120, 1, 1}},
        {"pink wraps to 330", {1, 0, 0.5f}, {330, 1, 1}},
        {"muted orange", {0.8f, 0.6f, 0.4f}, {30, 0.5f, 0.8f}},
    };
    for (const auto& c : cases) {
        float rgb[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
        float hsv[3] = {-1, -1, -1};
        ksc::utils::rgb2hsv(rgb, hsv);
        EXPECT_NEAR(hsv[0], c.hsv.r, 1e-3f) << c.what;
        EXPECT_NEAR(hsv[1], c.hsv.g, 1e-5f) << c.what;
        EXPECT_NEAR(hsv[2], c.hsv.b, 1e-5f) << c.what;
    }
}

TEST(UtilsColour, RoundTripKeepsTheColour) {
    // Stops short of 360, which would come back as 0. Saturation and value stay above 0, since a
    // grey or black colour could not return its hue.
    for (float h = 0.0f; h < 360.0f; h += 25.0f) {
        for (float s : {0.25f, 1.0f}) {
            for (float v : {0.1f, 0.9f}) {
                float hsv[3] = {h, s, v}, rgb[3], back[3];
                ksc::utils::hsv2rgb(hsv, rgb);
                ksc::utils::rgb2hsv(rgb, back);
                // At s 0.25 and v 0.1 the channels differ by only 0.025. Dividing by that
                // magnifies rounding errors, so hue gets the widest tolerance.
                EXPECT_NEAR(back[0], h, 1e-2f) << h << " " << s << " " << v;
                EXPECT_NEAR(back[1], s, 1e-4f) << h << " " << s << " " << v;
                EXPECT_NEAR(back[2], v, 1e-5f) << h << " " << s << " " << v;
            }
        }
    }
}

TEST(UtilsColour, ChangeSaturation) {
    float c[3] = {0.8f, 0.6f, 0.4f};
    ksc::utils::rgb_change_saturation(c, 1.0f);
    expect_near3(c, {0.8f, 0.6f, 0.4f}, "factor 1");

    const float p = std::sqrt(0.299f * 0.64f + 0.587f * 0.36f + 0.114f * 0.16f); // perceived brightness
    float grey[3] = {0.8f, 0.6f, 0.4f};
    ksc::utils::rgb_change_saturation(grey, 0.0f);
    expect_near3(grey, {p, p, p}, "factor 0");

    float more[3] = {0.8f, 0.6f, 0.4f};
    // Each channel moves away from p, about 0.648784, by the factor: red becomes 0.648784 + (0.8 -
    // 0.648784) * 2 = 0.951216.
    ksc::utils::rgb_change_saturation(more, 2.0f);
    expect_near3(more, {0.951216f, 0.551216f, 0.151216f}, "factor 2");

    float red[3] = {1, 0, 0};
    // Here p is sqrt(0.299), about 0.547, so unclamped red would be about 1.91 and the others
    // about -1.09.
    ksc::utils::rgb_change_saturation(red, 3.0f);
    expect_near3(red, {1, 0, 0}, "clamped to 0..1");

    ksc::utils::rgb_change_saturation(nullptr, 2.0f);
    EXPECT_EQ(ksc::utils::_min(2.0f, -1.0f), -1.0f);
    EXPECT_EQ(ksc::utils::_max(2.0f, -1.0f), 2.0f);
}

TEST(Converters, IntToPixelFormat) {
    // 100 is accepted while 99 and 101 are not, so a plain range check would not do.
    const struct {
        int v;
        int pf;
    } cases[] = {{1, 1}, {3, 3}, {12, 12}, {100, 100}, {0, 0}, {13, 0}, {30, 0}, {99, 0}, {101, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(int(ksc::ConvertInt2Pf(c.v)), c.pf) << c.v;
    EXPECT_EQ(ksc::ConvertInt2Pf(12), ksc::PIXEL_FORMAT_RG_U8);
}

TEST(Converters, ShaderTypeToString) {
    // Unknown types must give an empty string, not null: EXPECT_STREQ treats the two as different.
    const struct {
        int t;
        const char* lower;
        const char* capitalised;
    } cases[] = {
        {0, "vertex", "Vertex"},
        {1, "pixel", "Pixel"},
        {2, "geometry", "Geometry"},
        {3, "tess control", "Tess control"},
        {4, "tess eval", "Tess eval"},
        {5, "compute", "Compute"},
        {6, "", ""},
        {13, "", ""},
        {14, "", ""},
        {-1, "", ""},
        {99, "", ""},
    };
    for (const auto& c : cases) {
        auto t = static_cast<ksc::GPU_SHADER_TYPE>(c.t);
        EXPECT_STREQ(ksc::Shader_Type_To_String(t, false), c.lower) << c.t;
        EXPECT_STREQ(ksc::Shader_Type_To_String(t, true), c.capitalised) << c.t;
    }
}
