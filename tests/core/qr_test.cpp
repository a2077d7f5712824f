// QR codes: generation into a texture's image, scanning grey buffers and textures, the payload
// capacity, refused inputs and the decode log.
#include <gtest/gtest.h>

#include "periphery/ksc_qrcode.h"
#include "gpu/ksc_texture_data.h"
#include "kstest_log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using ksc::PIXEL_FORMAT;
using ksc::qrcode;
using ksc::TextureData;

namespace {

struct Scan {
    int result = -99;
    int length = -99;
    int corners[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    std::vector<char> payload = std::vector<char>(qrcode::MAX_PAYLOAD_SIZE, 'x');

    // Up to the first NUL; the whole buffer when there is none.
    std::string text() const { return std::string(payload.data(), strnlen(payload.data(), payload.size())); }
    bool corners_untouched() const {
        for (int c : corners)
            if (c != -7) return false;
        return true;
    }
};

// Scans a texture with an unlimited length argument.
Scan scan_texture(TextureData* td, int threshold) {
    Scan s;
    s.length = 0;
    s.result = qrcode::scan_v2(td, threshold, &s.length, s.payload.data(), s.corners);
    return s;
}

uint8_t px(const TextureData& td, uint32_t x, uint32_t y) {
    return td.image.get_u8_ptr()[y * td.image.get_width() + x];
}

// The module at (mx, my) of a generated code, from the pixels: true when dark.
bool dark(const TextureData& td, int mx, int my) {
    return px(td, 6 + mx, 6 + my) == 0;
}

// A finder pattern with its top-left module at (mx, my): dark ring, light ring, dark 3x3 centre.
bool finder_at(const TextureData& td, int mx, int my) {
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
            if (dark(td, mx + x, my + y) != (ring != 2)) return false;
        }
    return true;
}

// Copies a generated code (format 11) into a new texture of the given format: dark and light
// pixels take the given byte patterns (as many bytes as the format has per pixel).
void recolour(const TextureData& code, TextureData* out, PIXEL_FORMAT format,
              const std::vector<uint8_t>& dark_px, const std::vector<uint8_t>& light_px) {
    const uint32_t side = code.image.get_width();
    ASSERT_EQ(out->image.create(side, side, 1, format, true, true), 1);
    const size_t bpp = dark_px.size();
    for (uint32_t i = 0; i < side * side; ++i) {
        const std::vector<uint8_t>& src = code.image.get_u8_ptr()[i] == 0 ? dark_px : light_px;
        memcpy(out->image.get_u8_ptr() + i * bpp, src.data(), bpp);
    }
}

} // namespace

TEST(QrCode, DataTypeNamesAndVersion) {
    const struct {
        int type;
        const char* name;
    } cases[] = {{1, "NUMERIC"}, {2, "ALPHA"},   {4, "BYTE"},     {8, "KANJI"},
                 {0, "unknown"}, {3, "unknown"}, {-1, "unknown"}, {16, "unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(ksc::_data_type_str(c.type), c.name) << c.type;

    const std::string version = qrcode::get_version();
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    EXPECT_EQ(qrcode::get_version(), qrcode::get_version());
}

TEST(QrCode, HelloAtLowLevelIsAVersion1ImageThatScansBack) {
    kstest::LogCapture log;
    TextureData td;
    ASSERT_TRUE(qrcode::gen_v1("hello", &td, 0));

    EXPECT_EQ(td.image.get_width(), 33u);
    EXPECT_EQ(td.image.get_height(), 33u);
    EXPECT_EQ(td.image.get_depth(), 1u);
    EXPECT_EQ(td.image.get_pixel_format(), ksc::PIXEL_FORMAT_R_U8);
    EXPECT_EQ(td.type, ksc::TEXTURE_TYPE_2D);

    // Quiet zone of six light pixels on every side; only 0 and 255 anywhere.
    for (uint32_t y = 0; y < 33; ++y)
        for (uint32_t x = 0; x < 33; ++x) {
            const uint8_t v = px(td, x, y);
            if (x < 6 || y < 6 || x >= 27 || y >= 27) {
                ASSERT_EQ(v, 255) << x << "," << y;
            } else {
                ASSERT_TRUE(v == 0 || v == 255) << x << "," << y;
            }
        }

    // Row 0 is the code's top: finders at top-left, top-right and bottom-left only, the timing
    // pattern along module row 6, and the always-dark module just above the bottom-left finder.
    EXPECT_TRUE(finder_at(td, 0, 0));
    EXPECT_TRUE(finder_at(td, 14, 0));
    EXPECT_TRUE(finder_at(td, 0, 14));
    EXPECT_FALSE(finder_at(td, 14, 14));
    for (int m = 8; m <= 12; ++m) {
        EXPECT_EQ(dark(td, m, 6), m % 2 == 0) << m;
        EXPECT_EQ(dark(td, 6, m), m % 2 == 0) << m;
    }
    EXPECT_TRUE(dark(td, 8, 13));

    Scan s = scan_texture(&td, 128);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(s.text(), "hello");
    // Clockwise from the top-left: the code covers pixels 6 to 26.
    const int expect[8] = {6, 6, 27, 6, 27, 27, 6, 27};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(s.corners[i], expect[i], 1) << i;

    const char* lines[] = {"[info ]\tQR code info:",
                           "[info ]\t- version: 0",
                           "[info ]\t- ECC level: ?",
                           "[info ]\t- mask: -1",
                           "[info ]\t- data type: 0 (unknown)",
                           "[info ]\t- length: 5",
                           "[info ]\t- payload: hello"};
    const std::vector<std::string> got = log.messages();
    std::vector<std::string> qr_lines;
    for (const std::string& m : got)
        if (m.find("QR code") != std::string::npos || m.find("\t- ") != std::string::npos)
            qr_lines.push_back(m);
    ASSERT_EQ(qr_lines.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(qr_lines[i], lines[i]);
}

TEST(QrCode, GeneratedCodesScanBackAtEveryLevel) {
    const std::string long_text(400, 'k');
    const struct {
        std::string text;
        int level;
        uint32_t side; // 0: only checked to be a valid code size
    } cases[] = {
        {"", 0, 33},                         // the smallest code
        {"hello", 3, 33},                    //
        {"HELLO WORLD", 1, 33},              // alphanumeric; often missed at one pixel per module
        {"0123456789012345", 2, 0},          // numeric
        {"h\xC3\xA9llo w\xC3\xB6rld", 0, 0}, // UTF-8 bytes come back unchanged
        {"http://localhost/a?b=c", 1, 0},
        {long_text, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + " level " + std::to_string(c.level));
        TextureData td;
        ASSERT_TRUE(qrcode::gen_v1(c.text.c_str(), &td, c.level));
        const uint32_t side = td.image.get_width();
        EXPECT_EQ(td.image.get_height(), side);
        if (c.side) {
            EXPECT_EQ(side, c.side);
        }
        ASSERT_GE(side, 33u);
        EXPECT_EQ((side - 12 - 17) % 4, 0u);

        Scan s = scan_texture(&td, 128);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.length, static_cast<int>(c.text.size()));
        EXPECT_EQ(s.text(), c.text);
    }
}

TEST(QrCode, GenerationRefusesBadArgumentsAndLeavesTheTextureAlone) {
    const std::string too_long(3000, 'a'); // more bytes than version 40 holds at any level
    const struct {
        const char* text;
        bool with_data;
        int level;
    } cases[] = {
        {nullptr, true, 0}, {"hello", false, 0},         {"hello", true, -1},
        {"hello", true, 4}, {too_long.c_str(), true, 0}, {too_long.c_str(), true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)").substr(0, 10) + " level " +
                     std::to_string(c.level));
        TextureData td;
        ASSERT_EQ(td.image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true), 1);
        td.type = ksc::TEXTURE_TYPE_3D;
        EXPECT_FALSE(qrcode::gen_v1(c.text, c.with_data ? &td : nullptr, c.level));
        EXPECT_EQ(td.image.get_width(), 2u);
        EXPECT_EQ(td.image.get_pixel_format(), ksc::PIXEL_FORMAT_RGB_U8);
        EXPECT_EQ(td.type, ksc::TEXTURE_TYPE_3D);
    }
}

TEST(QrCode, TexturesOfEachAcceptedFormatAreThresholded) {
    TextureData code;
    ASSERT_TRUE(qrcode::gen_v1("hello", &code, 1));

    // Light pixels have a mean of 200 over their three colour bytes but a low first byte and a zero
    // alpha; dark ones a mean of 40 and a full alpha. Threshold 160 tells them apart only when the
    // three colour bytes are averaged and alpha is left out.
    const struct {
        PIXEL_FORMAT format;
        std::vector<uint8_t> dark, light;
    } cases[] = {
        {ksc::PIXEL_FORMAT_RGB_U8, {40, 40, 40}, {90, 255, 255}},
        {ksc::PIXEL_FORMAT_BGR_U8, {40, 40, 40}, {90, 255, 255}},
        {ksc::PIXEL_FORMAT_RGBA_U8, {40, 40, 40, 255}, {90, 255, 255, 0}},
        {ksc::PIXEL_FORMAT_R_U8, {40}, {200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        TextureData td;
        recolour(code, &td, c.format, c.dark, c.light);
        Scan s = scan_texture(&td, 160);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.text(), "hello");

        // Light pixels at the threshold itself count as dark: nothing is found.
        Scan none = scan_texture(&td, 200);
        EXPECT_EQ(none.result, 1);
        EXPECT_EQ(none.length, 0);
        EXPECT_EQ(none.payload[0], 'x');
        EXPECT_TRUE(none.corners_untouched());
    }
}

TEST(QrCode, ScansWithoutACodeRunAndWriteNothing) {
    kstest::LogCapture log;

    TextureData white;
    ASSERT_EQ(white.image.create(64, 48, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true), 1);
    ASSERT_EQ(white.image.fill_color_rgba_u8(255, 255, 255, 255), 1);
    TextureData noise;
    ASSERT_EQ(noise.image.create(64, 64, 1, ksc::PIXEL_FORMAT_R_U8, true, true), 1);
    ASSERT_EQ(noise.image.fill_with_noise_r_u8(1500, 255, 0, 7), 1);

    for (TextureData* td : {&white, &noise}) {
        Scan s;
        s.length = 33;
        s.result = qrcode::scan_v2(td, 128, &s.length, s.payload.data(), s.corners);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.length, 33);
        EXPECT_EQ(s.payload[0], 'x');
        EXPECT_TRUE(s.corners_untouched());
    }

    std::vector<unsigned char> white_grey(64 * 48, 255);
    for (unsigned char* grey : {white_grey.data(), noise.image.get_u8_ptr()}) {
        Scan g;
        g.result = qrcode::scan_v1(grey, 64, 48, &g.length, g.payload.data(), g.corners);
        EXPECT_EQ(g.result, 1);
        EXPECT_EQ(g.length, -99);
        EXPECT_EQ(g.payload[0], 'x');
        EXPECT_TRUE(g.corners_untouched());
    }
    EXPECT_EQ(log.count_containing("QR code"), 0u);
}

TEST(QrCode, RefusedInputsReturnZeroAndLogNothing) {
    kstest::LogCapture log;
    TextureData code;
    ASSERT_TRUE(qrcode::gen_v1("hello", &code, 0));

    TextureData bgra, rgba_f32, no_pixels;
    recolour(code, &bgra, ksc::PIXEL_FORMAT_BGRA_U8, {0, 0, 0, 255}, {255, 255, 255, 255});
    ASSERT_EQ(rgba_f32.image.create(33, 33, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true), 1);
    ASSERT_EQ(no_pixels.image.create(33, 33, 1, ksc::PIXEL_FORMAT_R_U8, true, false), 1);

    for (TextureData* td : {static_cast<TextureData*>(nullptr), &bgra, &rgba_f32, &no_pixels}) {
        Scan s;
        s.length = 0;
        EXPECT_EQ(qrcode::scan_v2(td, 128, &s.length, s.payload.data(), s.corners), 0);
        EXPECT_EQ(s.length, 0);
        EXPECT_EQ(s.payload[0], 'x');
        EXPECT_TRUE(s.corners_untouched());
    }

    unsigned char* grey = code.image.get_u8_ptr();
    const struct {
        unsigned char* pixels;
        int w, h;
    } bad[] = {{nullptr, 33, 33}, {grey, 0, 33}, {grey, 33, 0}, {grey, -33, 33}, {grey, 33, -1}};
    for (const auto& b : bad) {
        Scan s;
        EXPECT_EQ(qrcode::scan_v1(b.pixels, b.w, b.h, &s.length, s.payload.data(), s.corners), 0)
            << b.w << "x" << b.h;
        EXPECT_EQ(s.length, -99);
        EXPECT_TRUE(s.corners_untouched());
    }
    EXPECT_EQ(log.count_containing("QR code"), 0u);
}

TEST(QrCode, PayloadIsCutToTheCallersCapacityAndTerminated) {
    TextureData td;
    ASSERT_TRUE(qrcode::gen_v1("hello world!", &td, 0)); // 12 bytes

    // Length in: the buffer's size (0 or less: a buffer of MAX_PAYLOAD_SIZE). Length out: the
    // bytes copied, which the NUL follows.
    const struct {
        int capacity;
        int copied;
    } cases[] = {{5, 4}, {1, 0}, {12, 11}, {13, 12}, {100, 12}, {0, 12}, {-3, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        Scan s;
        s.length = c.capacity;
        EXPECT_EQ(qrcode::scan_v2(&td, 128, &s.length, s.payload.data(), s.corners), 1);
        EXPECT_EQ(s.length, c.copied);
        EXPECT_EQ(std::string(s.payload.data(), c.copied), std::string("hello world!").substr(0, c.copied));
        EXPECT_EQ(s.payload[c.copied], '\0');
        EXPECT_EQ(s.payload[c.copied + 1], 'x'); // nothing beyond the terminator
    }

    // Every output is optional.
    Scan s;
    EXPECT_EQ(qrcode::scan_v2(&td, 128, nullptr, s.payload.data(), nullptr), 1);
    EXPECT_EQ(s.text(), "hello world!");
    int length = 0;
    EXPECT_EQ(qrcode::scan_v2(&td, 128, &length, nullptr, nullptr), 1);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(qrcode::scan_v1(td.image.get_u8_ptr(), 33, 33, nullptr, nullptr, nullptr), 1);

    // scan_v1 copies the whole payload and terminates it.
    Scan g;
    EXPECT_EQ(qrcode::scan_v1(td.image.get_u8_ptr(), 33, 33, &g.length, g.payload.data(), g.corners), 1);
    EXPECT_EQ(g.length, 12);
    EXPECT_EQ(g.text(), "hello world!");
    EXPECT_EQ(g.payload[13], 'x');
}

TEST(QrCode, GreyBufferRowsAreWidthLongAndCornersFollowTheCode) {
    TextureData code;
    ASSERT_TRUE(qrcode::gen_v1("hello", &code, 0));

    // The code at (120, 40) in a 200 x 100 picture, scanned as a grey buffer and as a texture.
    const int W = 200, H = 100, ox = 120, oy = 40;
    TextureData wide;
    ASSERT_EQ(wide.image.create(W, H, 1, ksc::PIXEL_FORMAT_R_U8, true, true), 1);
    unsigned char* pic = wide.image.get_u8_ptr();
    memset(pic, 255, W * H);
    for (int y = 0; y < 33; ++y)
        memcpy(pic + (oy + y) * W + ox, code.image.get_u8_ptr() + y * 33, 33);

    Scan g;
    ASSERT_EQ(qrcode::scan_v1(pic, W, H, &g.length, g.payload.data(), g.corners), 1);
    EXPECT_EQ(g.text(), "hello");
    Scan t = scan_texture(&wide, 128);
    EXPECT_EQ(t.text(), "hello");
    Scan alone = scan_texture(&code, 128);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.corners[i], t.corners[i]) << i;
        EXPECT_EQ(g.corners[i], alone.corners[i] + (i % 2 == 0 ? ox : oy)) << i;
    }

    // Turned a quarter clockwise, the code's top-left corner is at the picture's top-right and the
    // corners still go clockwise from it.
    TextureData turned;
    ASSERT_EQ(turned.image.create(33, 33, 1, ksc::PIXEL_FORMAT_R_U8, true, true), 1);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            turned.image.get_u8_ptr()[x * 33 + (32 - y)] = px(code, x, y);
    Scan r = scan_texture(&turned, 128);
    ASSERT_EQ(r.text(), "hello");
    const int expect[8] = {27, 6, 27, 27, 6, 27, 6, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(r.corners[i], expect[i], 1) << i;
}
