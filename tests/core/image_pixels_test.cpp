// CPU images: creation, buffer ownership, bounds, conversions, flips, alpha tools, noise and
// single-pixel access.
#include <gtest/gtest.h>

#include "gpu/ksc_image.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using ksc::Image;
using ksc::PIXEL_FORMAT;

namespace {

// The cast does no range check, so the tests can loop over plain numbers and also hand in values
// such as 99 that a format switch has to reject.
PIXEL_FORMAT pf(int v) {
    return static_cast<PIXEL_FORMAT>(v);
}

// Takes a snapshot of the first n bytes, so a later change to the image doesn't alter what was
// captured. The caller must know that the buffer exists and holds n bytes; nothing here checks
// either.
std::vector<uint8_t> bytes(const Image& img, size_t n) {
    return std::vector<uint8_t>(img.get_u8_ptr(), img.get_u8_ptr() + n);
}

std::vector<float> floats(const Image& img, size_t n) {
    return std::vector<float>(img.get_f32_ptr(), img.get_f32_ptr() + n);
}

} // namespace

TEST(ImagePixels, CreateRecordsSizesAndAllocatesOnlyImageFormats) {
    Image img;
    // The last argument decides whether memory is allocated. 4 x 2 x 1 pixels of 4 bytes give the
    // 32 bytes checked below, and an 8-bit format leaves the float pointer null.
    ASSERT_EQ(img.create(4, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true), 1);
    EXPECT_EQ(img.get_u8_capacity(), 32u);
    EXPECT_EQ(bytes(img, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(img.get_f32_ptr(), nullptr);

    // Without allocation only sizes and format change; the buffer stays where it was.
    uint8_t* before = img.get_u8_ptr();
    ASSERT_EQ(img.create(8, 3, 2, ksc::PIXEL_FORMAT_RGB_U8, true, false), 1);
    EXPECT_EQ(img.get_width(), 8u);
    EXPECT_EQ(img.get_height(), 3u);
    EXPECT_EQ(img.get_depth(), 2u);
    EXPECT_EQ(img.get_pixel_format(), ksc::PIXEL_FORMAT_RGB_U8);
    EXPECT_EQ(img.get_u8_ptr(), before);

    // Formats without a CPU layout and sizes that overflow are refused and change nothing.
    for (int f : {0, 8, 9, 10, 13, 30, 31})
        EXPECT_EQ(img.create(2, 2, 1, pf(f), true, true), 0) << f;
    // Three sides of about 2^32 multiply to about 2^96 pixels, more than 64 bits can count. A
    // wrapped product could pass for a small size, so the call must fail before it records
    // anything.
    EXPECT_EQ(img.create(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, ksc::PIXEL_FORMAT_RGBA_F32, false, true), 0);
    EXPECT_EQ(img.get_width(), 8u);
    EXPECT_EQ(img.get_u8_ptr(), before);

    // A float buffer joins the 8-bit one; a second 8-bit create replaces only the 8-bit one.
    ASSERT_EQ(img.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true), 1);
    // Capacity counts elements, not bytes: 2 x 2 pixels of 4 floats are 16, although they take 64
    // bytes.
    EXPECT_EQ(img.get_f32_capacity(), 16u);
    EXPECT_EQ(img.get_u8_ptr(), before);
}

TEST(ImagePixels, FormatSizeAndChannelTables) {
    // Indexed by format number, in bytes per pixel: format 5 holds three 4-byte floats, hence 12,
    // and format 6 holds four, hence 16. A zero marks a format for which the image reports no
    // size.
    const int size[31] = {0, 3, 3, 4, 4, 12, 16, 4, 0, 0, 0, 1, 2, 0, 0, 0,
                          0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0, 0};
    const int chan[31] = {0, 3, 3, 4, 4, 3, 4, 1, 0, 0, 0, 1, 2, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Image img;
    for (int f = 0; f <= 30; ++f) {
        // The result is not checked because allocation is off and the call serves only to record
        // the format. Even formats that cannot be allocated are recorded this way, so the two
        // getters can be asked about them.
        img.create(1, 1, 1, pf(f), false, false);
        EXPECT_EQ(img.get_pixel_format_size(), size[f]) << f;
        EXPECT_EQ(img.get_pixel_format_num_channels(), chan[f]) << f;
    }
}

TEST(ImagePixels, LentBuffersStayWithTheirLender) {
    std::vector<uint8_t> lent(2 * 2 * 3, 7);
    {
        Image img;
        // The sizes must be recorded before the buffer is lent: set_u8_ptr gets no length, so the
        // capacity can only come from width, height, depth and format, here 2 x 2 x 1 x 3 = 12.
        img.create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_U8, false, false);
        img.set_u8_ptr(lent.data());
        EXPECT_EQ(img.get_u8_capacity(), 12u); // the recorded size in the recorded format
        // Creating the float buffer must not make the image own (and later free) the lent one.
        ASSERT_EQ(img.create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_F32, true, true), 1);
        EXPECT_EQ(img.get_u8_ptr(), lent.data());
        // Cleanup treats the two buffers separately: the float one, which the image allocated, is
        // freed and its pointer becomes null, while the lent pointer stays set.
        img.cleanup();
        EXPECT_EQ(img.get_u8_ptr(), lent.data());
        EXPECT_EQ(img.get_f32_ptr(), nullptr);
    }
    // The inner image has been destroyed by now. Had its destructor freed the lent memory, this
    // read would touch freed storage and the vector would free it a second time.
    EXPECT_EQ(lent[0], 7);

    // Lending a float buffer leaves the owned 8-bit one owned: it is freed, not leaked.
    std::vector<float> lentf(4, 0.5f);
    Image img;
    img.create(2, 2, 1, ksc::PIXEL_FORMAT_R_U8, true, true);
    img.set_f32_ptr(lentf.data());
    img.cleanup();
    EXPECT_EQ(img.get_u8_ptr(), nullptr);
    EXPECT_EQ(img.get_f32_ptr(), lentf.data());

    // Lending the image its own buffer hands that buffer over to the caller.
    Image giver;
    giver.create(2, 1, 1, ksc::PIXEL_FORMAT_RG_U8, true, true);
    uint8_t* taken = giver.get_u8_ptr();
    giver.set_u8_ptr(taken);
    giver.cleanup();
    EXPECT_EQ(giver.get_u8_ptr(), taken);
    EXPECT_EQ(giver.get_u8_capacity(), 4u);
    // Ownership has passed to the test, so it must free the buffer itself. The array form is
    // needed and relies on the image allocating its 8-bit buffer with new[].
    delete[] taken;
}

TEST(ImagePixels, AssignmentMakesAnOwnedDeepCopy) {
    Image src;
    src.create(2, 1, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    src.fill_color_rgb_u8(1, 2, 3);
    src.set_codec_id(42);
    Image copy;
    copy = src;
    EXPECT_EQ(copy.get_width(), 2u);
    EXPECT_EQ(copy.get_pixel_format(), ksc::PIXEL_FORMAT_RGB_U8);
    EXPECT_EQ(copy.get_codec_id(), 42);
    // This is an ASSERT because the checks below mean nothing if both images share one buffer: the
    // bytes would match trivially and the fill with 9 would overwrite the source.
    ASSERT_NE(copy.get_u8_ptr(), src.get_u8_ptr());
    EXPECT_EQ(bytes(copy, 6), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
    copy.fill_color_rgb_u8(9, 9, 9);
    EXPECT_EQ(src.get_u8_ptr()[0], 1);

    // From a lent float buffer the copy owns its floats.
    std::vector<float> lent = {0.25f, 0.5f, 0.75f, 1.0f};
    Image f;
    f.create(1, 1, 1, ksc::PIXEL_FORMAT_RGBA_F32, false, false);
    f.set_f32_ptr(lent.data());
    Image g;
    g = f;
    ASSERT_NE(g.get_f32_ptr(), lent.data());
    EXPECT_EQ(floats(g, 4), lent);

    // A source recorded larger than its buffer gives what it has; the rest of the copy is zero.
    Image small;
    small.create(1, 1, 1, ksc::PIXEL_FORMAT_R_U8, false, true);
    small.get_u8_ptr()[0] = 200;
    // Now 4 pixels are recorded over a buffer of 1 byte. The assignment must limit its read to
    // that byte, since copying by the recorded size would read 3 bytes past the end.
    small.create(4, 1, 1, ksc::PIXEL_FORMAT_R_U8, false, false);
    Image grown;
    grown = small;
    EXPECT_EQ(bytes(grown, 4), (std::vector<uint8_t>{200, 0, 0, 0}));
}

TEST(ImagePixels, RawCopiesNeedTheImagesLayoutAndRoom) {
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float f3[6] = {1, 2, 3, 4, 5, 6};

    Image img;
    img.create(2, 1, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    EXPECT_EQ(img.update_pixmap_rgb_u8(rgb), 1);
    EXPECT_EQ(bytes(img, 6), std::vector<uint8_t>(rgb, rgb + 6));
    EXPECT_EQ(img.update_pixmap_rgb_u8(nullptr), 0);
    // A layout of another size per pixel would write past an RGB buffer or scramble it.
    EXPECT_EQ(img.update_pixmap_rgba_u8(rgba), 0);
    EXPECT_EQ(img.update_pixmap_r_u8(rgba), 0);
    EXPECT_EQ(img.update_pixmap_rgb_f32(f3), 0);
    EXPECT_EQ(bytes(img, 6), std::vector<uint8_t>(rgb, rgb + 6));

    // Sizes recorded past the owned buffer are refused.
    img.create(4, 4, 1, ksc::PIXEL_FORMAT_RGB_U8, false, false);
    EXPECT_EQ(img.update_pixmap_rgb_u8(rgb), 0);

    // Float copies go to the float buffer; the half-float format takes the same floats.
    Image f;
    f.create(2, 1, 1, ksc::PIXEL_FORMAT_RGB_F32, true, true);
    EXPECT_EQ(f.update_pixmap_rgb_f32(f3), 1);
    EXPECT_EQ(floats(f, 6), std::vector<float>(f3, f3 + 6));
    std::vector<float> lent(6, 0.0f);
    Image half;
    // The buffer is lent rather than allocated, and holds 2 pixels of 3 ordinary 32-bit floats.
    // The copy moves them as they are, with no packing to half precision.
    half.create(2, 1, 1, ksc::PIXEL_FORMAT_RGB_F16, false, false);
    half.set_f32_ptr(lent.data());
    EXPECT_EQ(half.update_pixmap_rgb_f32(f3), 1);
    EXPECT_EQ(lent, std::vector<float>(f3, f3 + 6));
    // No buffer at all.
    Image empty;
    empty.create(2, 1, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, false);
    EXPECT_EQ(empty.update_pixmap_rgba_u8(rgba), 0);
}

TEST(ImagePixels, PixelAccessScalesAndBounds) {
    Image img;
    img.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    const float v[4] = {255.0f, 128.0f, 0.0f, 64.0f};
    // Writing and reading use different scales on 8-bit formats: the setter takes byte values from
    // 0 to 255, the getter returns them divided by 255. A value read back is therefore not fit to
    // be written again: 128 reads as about 0.502, which would be stored as 0.
    ASSERT_EQ(img.set_pixel_v2(0, v), 1);
    EXPECT_EQ(bytes(img, 4), (std::vector<uint8_t>{255, 128, 0, 64}));
    float out[4];
    ASSERT_EQ(img.get_pixel(0, out), 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 64.0f / 255.0f);
    // Low 8 bits of the truncated value; negatives give 0.
    const float wrap[4] = {256.0f, 300.7f, -5.0f, 1.9f};
    ASSERT_EQ(img.set_pixel_v2(1, wrap), 1);
    EXPECT_EQ(img.get_u8_ptr()[4], 0);
    EXPECT_EQ(img.get_u8_ptr()[5], 44);
    EXPECT_EQ(img.get_u8_ptr()[6], 0);
    EXPECT_EQ(img.get_u8_ptr()[7], 1);

    // The 2D form indexes x + y x width; each coordinate must lie inside its own side, so x past the
    // width names no pixel of the next row, and an index that wraps in 32 bits names none.
    ASSERT_EQ(img.set_pixel_2d(1, 1, ksc::vec4(9, 8, 7, 6)), 1);
    EXPECT_EQ(img.get_u8_ptr()[12], 9);
    // Index 2 + 0 x 2 = 2 is below the pixel count of 4, so a check on the index alone would let
    // this through and write pixel (0, 1). Byte 8, checked below, is where that pixel starts.
    EXPECT_EQ(img.set_pixel_2d(2, 0, ksc::vec4(1, 1, 1, 1)), 0);
    EXPECT_EQ(img.set_pixel_2d_v2(3, 0, v), 0);
    EXPECT_EQ(img.get_pixel_2d(2, 0, out), 0);
    EXPECT_EQ(img.get_u8_ptr()[8], 0);
    // 0x80000000 x 2 is 2^32, which wraps to 0 in 32 bits and would name the first pixel. Its
    // first byte must therefore still be 255 afterwards.
    EXPECT_EQ(img.set_pixel_2d(0, 0x80000000u, ksc::vec4(1, 1, 1, 1)), 0);
    EXPECT_EQ(img.get_pixel_2d(0, 0x80000000u, out), 0);
    EXPECT_EQ(img.get_u8_ptr()[0], 255);

    // Four pixels have the indices 0 to 3, so 4 is the first one outside.
    EXPECT_EQ(img.set_pixel_v2(4, v), 0);
    EXPECT_EQ(img.get_pixel(4, out), 0);
    EXPECT_EQ(img.set_pixel_v2(0, nullptr), 0);
    EXPECT_EQ(img.get_pixel(0, nullptr), 0);

    // What get_pixel returns after w is written to a single pixel. Channels that the format lacks
    // read as 0, except alpha, which reads as 1. Float formats return the stored numbers unscaled,
    // and BGR returns its channels in the order in which they were written.
    struct Case {
        int format;
        float expect[4];
    } cases[] = {
        {ksc::PIXEL_FORMAT_R_U8, {51 / 255.0f, 0, 0, 1}},
        {ksc::PIXEL_FORMAT_RG_U8, {51 / 255.0f, 102 / 255.0f, 0, 1}},
        {ksc::PIXEL_FORMAT_BGR_U8, {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1}},
        {ksc::PIXEL_FORMAT_RGB_F32, {51, 102, 153, 1}},
        {ksc::PIXEL_FORMAT_RGBA_F32, {51, 102, 153, 204}},
    };
    const float w[4] = {51, 102, 153, 204};
    for (const Case& c : cases) {
        Image p;
        ASSERT_EQ(p.create(1, 1, 1, pf(c.format), true, true), 1);
        ASSERT_EQ(p.set_pixel_v2(0, w), 1) << c.format;
        ASSERT_EQ(p.get_pixel(0, out), 1) << c.format;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(out[k], c.expect[k]) << c.format << " " << k;
    }
    // R float has no single-pixel access.
    Image r;
    r.create(1, 1, 1, ksc::PIXEL_FORMAT_R_F32, true, true);
    EXPECT_EQ(r.set_pixel_v2(0, w), 0);
    EXPECT_EQ(r.get_pixel(0, out), 0);

    // Indices reach into later layers.
    Image layered;
    // The limit is width x height x depth = 3, so index 2 is the pixel of the third layer and 3 is
    // refused.
    layered.create(1, 1, 3, ksc::PIXEL_FORMAT_R_U8, true, true);
    EXPECT_EQ(layered.set_pixel_v2(2, w), 1);
    EXPECT_EQ(layered.get_u8_ptr()[2], 51);
    EXPECT_EQ(layered.set_pixel_v2(3, w), 0);
}

// One row of the conversion table. The format numbers are the same ones that index the size and
// channel tables above.
struct Conversion {
    int from;
    std::vector<float> in; // bytes as values for 8-bit sources
    int to;
    std::vector<float> out;
};

// Builds a one-pixel image and fills whichever buffer create allocated for the format. Both loops
// stop at the shorter of the list and the buffer, so four values can be offered to a three-channel
// format. A failed ASSERT here leaves only this helper, not the test that called it.
static void load_pixel(Image& img, int format, const std::vector<float>& v) {
    ASSERT_EQ(img.create(1, 1, 1, pf(format), true, true), 1) << format;
    if (img.get_u8_ptr())
        for (size_t i = 0; i < v.size() && i < img.get_u8_capacity(); ++i)
            img.get_u8_ptr()[i] = static_cast<uint8_t>(v[i]);
    else
        for (size_t i = 0; i < v.size() && i < img.get_f32_capacity(); ++i)
            img.get_f32_ptr()[i] = v[i];
}

TEST(ImagePixels, ConversionsFollowTheTable) {
    const float k = 1.0f / 255.0f;
    // Floats become bytes by multiplying by 255, cutting the fraction and keeping the low 8 bits:
    // 0.5 gives 127, 2.0 gives 510 - 256 = 254, 1.5 gives 382 - 256 = 126, and negatives give 0.
    // Missing colours become 0. Alpha is set to full even where the source has its own, except
    // when only the channel order changes. One-channel targets take the first channel, not an
    // average.
    const Conversion cases[] = {
        {3, {10, 20, 30, 40}, 1, {10, 20, 30}},
        {11, {10}, 1, {10, 0, 0}},
        {12, {10, 20}, 2, {10, 20, 0}},
        {5, {0.5f, 1.0f, 2.0f}, 1, {127, 255, 254}},
        {6, {0.5f, 1.0f, 0.0f, 0.3f}, 1, {127, 255, 0}},
        {7, {0.5f}, 1, {127, 0, 0}},
        {1, {10, 20, 30}, 3, {10, 20, 30, 255}},
        {11, {10}, 4, {10, 0, 0, 255}},
        {12, {10, 20}, 3, {10, 20, 0, 255}},
        {5, {0.5f, 0.25f, 0.0f}, 3, {127, 63, 0, 255}},
        {6, {1.5f, -0.2f, 0.5f, 0.3f}, 3, {126, 0, 127, 255}},
        {7, {1.0f}, 3, {255, 0, 0, 255}},
        {2, {51, 102, 255}, 5, {51 * k, 102 * k, 1.0f}},
        {4, {51, 102, 255, 0}, 5, {51 * k, 102 * k, 1.0f}},
        {11, {51}, 5, {51 * k, 0, 0}},
        {12, {51, 102}, 5, {51 * k, 102 * k, 0}},
        {6, {1, 2, 3, 4}, 5, {1, 2, 3}},
        {7, {3}, 5, {3, 0, 0}},
        {1, {51, 102, 255}, 6, {51 * k, 102 * k, 1.0f, 1.0f}},
        {3, {51, 102, 255, 0}, 6, {51 * k, 102 * k, 1.0f, 1.0f}},
        {11, {51}, 6, {51 * k, 0, 0, 1}},
        {12, {51, 102}, 6, {51 * k, 102 * k, 0, 1}},
        {5, {1, 2, 3}, 6, {1, 2, 3, 1}},
        {7, {3}, 6, {3, 0, 0, 1}},
        {1, {51, 1, 2}, 7, {51 * k}},
        {4, {51, 1, 2, 3}, 7, {51 * k}},
        {11, {51}, 7, {51 * k}},
        {12, {51, 1}, 7, {51 * k}},
        {5, {2, 1, 0}, 7, {2}},
        {6, {2, 1, 0, 0}, 7, {2}},
        {1, {7, 8, 9}, 11, {7}},
        {12, {7, 8}, 11, {7}},
        {5, {1, 0, 0}, 11, {255}},
        {6, {0.5f, 0, 0, 0}, 11, {127}},
        {7, {1.5f}, 11, {126}},
        {2, {7, 8, 9}, 12, {7, 8}},
        {11, {7}, 12, {7, 0}},
        {5, {1, 0.5f, 0}, 12, {255, 127}},
        {6, {1, 0.5f, 0, 0}, 12, {255, 127}},
        {7, {1}, 12, {255, 0}},
        // Channel orders share their bytes: only the format changes.
        {1, {7, 8, 9}, 2, {7, 8, 9}},
        {4, {7, 8, 9, 10}, 3, {7, 8, 9, 10}},
    };
    for (const Conversion& c : cases) {
        Image img;
        load_pixel(img, c.from, c.in);
        ASSERT_EQ(img.update_pixel_format(pf(c.to)), 1) << c.from << " -> " << c.to;
        EXPECT_EQ(img.get_pixel_format(), c.to);
        for (size_t i = 0; i < c.out.size(); ++i) {
            // The target format decides which buffer to read, because the conversion may have
            // freed the source's. In this table formats 5 to 7 are the float ones and the rest are
            // 8-bit.
            const bool to_u8 = c.to <= 4 || c.to >= 11;
            const float got = to_u8 ? img.get_u8_ptr()[i] : img.get_f32_ptr()[i];
            EXPECT_FLOAT_EQ(got, c.out[i]) << c.from << " -> " << c.to << " [" << i << "]";
        }
    }
}

TEST(ImagePixels, RoundTripLosesAlphaAndKeepsBytes) {
    Image img;
    load_pixel(img, 3, {10, 200, 255, 17});
    ASSERT_EQ(img.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_F32), 1);
    EXPECT_EQ(img.get_u8_ptr(), nullptr); // the owned 8-bit buffer went with the conversion
    EXPECT_FLOAT_EQ(img.get_f32_ptr()[3], 1.0f);
    // Bytes go through division by 255 and back with truncation, so a float landing just under 10
    // would return as 9; the colours must survive exactly. Alpha 17 was already replaced by 1.0 on
    // the way out and returns as 255.
    ASSERT_EQ(img.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_U8), 1);
    EXPECT_EQ(img.get_f32_ptr(), nullptr);
    EXPECT_EQ(bytes(img, 4), (std::vector<uint8_t>{10, 200, 255, 255}));
}

TEST(ImagePixels, ConversionsWithoutADefinedResultAreRefused) {
    // Four-channel 8-bit sources cannot go to formats 11 and 12, although three-channel ones can.
    // The last row uses a number outside the format tables.
    const struct {
        int from, to;
    } refused[] = {{3, 11}, {3, 12}, {4, 11}, {4, 12}, {1, 8}, {1, 9},
                   {1, 10}, {1, 13}, {6, 30}, {1, 0},  {1, 99}};
    for (const auto& c : refused) {
        Image img;
        load_pixel(img, c.from, {1, 2, 3, 4});
        const uint8_t* before = img.get_u8_ptr();
        EXPECT_EQ(img.update_pixel_format(pf(c.to)), 0) << c.from << " -> " << c.to;
        EXPECT_EQ(img.get_pixel_format(), c.from);
        EXPECT_EQ(img.get_u8_ptr(), before);
    }
    // Sources without a CPU layout, or without pixels, convert to nothing.
    for (int from : {0, 8, 9, 10, 13, 20, 30}) {
        // Lending four floats, enough for the RGBA target, makes sure that the refusal comes from
        // the source format and not from a missing buffer.
        std::vector<float> lent(4, 0.5f);
        Image img;
        img.create(1, 1, 1, pf(from), false, false);
        img.set_f32_ptr(lent.data());
        EXPECT_EQ(img.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_F32), 0) << from;
        EXPECT_EQ(img.get_pixel_format(), from);
    }
    Image bare;
    bare.create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_U8, false, false);
    // RGB to RGBA changes the bytes per pixel and needs a source buffer to read, so it fails here.
    // The next two calls succeed because a change of channel order, or none, only touches the
    // recorded format.
    EXPECT_EQ(bare.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_U8), 0);
    EXPECT_EQ(bare.update_pixel_format(ksc::PIXEL_FORMAT_BGR_U8), 1); // no pixels need to move
    EXPECT_EQ(bare.update_pixel_format(ksc::PIXEL_FORMAT_BGR_U8), 1);
}

TEST(ImagePixels, ConversionKeepsEveryLayer) {
    Image img;
    img.create(1, 2, 3, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    const float last[3] = {9, 8, 7};
    // 1 x 2 x 3 gives 6 pixels, and index 5 is the last one, in the third layer. A conversion that
    // covered only width x height would handle 2 pixels and lose it.
    ASSERT_EQ(img.set_pixel_v2(5, last), 1);
    ASSERT_EQ(img.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_U8), 1);
    // 6 pixels of 4 bytes: the new buffer is sized for all the layers.
    EXPECT_EQ(img.get_u8_capacity(), 24u);
    float out[4];
    ASSERT_EQ(img.get_pixel(5, out), 1);
    EXPECT_FLOAT_EQ(out[0], 9 / 255.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
}

TEST(ImagePixels, Flips) {
    Image img; // 1 x 3, one byte per pixel: rows 0 and 2 swap, row 1 stays
    img.create(1, 3, 1, ksc::PIXEL_FORMAT_R_U8, true, true);
    const uint8_t col[3] = {1, 2, 3};
    img.update_pixmap_r_u8(col);
    ASSERT_EQ(img.flip_vertical(), 1);
    EXPECT_EQ(bytes(img, 3), (std::vector<uint8_t>{3, 2, 1}));

    Image row; // 5 x 1 RGB: 0<->4, 1<->3, middle stays
    row.create(5, 1, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    std::vector<uint8_t> px;
    for (uint8_t i = 0; i < 5; ++i)
        px.insert(px.end(), {i, uint8_t(i + 10), uint8_t(i + 20)});
    row.update_pixmap_rgb_u8(px.data());
    ASSERT_EQ(row.flip_horizontal(), 1);
    EXPECT_EQ(bytes(row, 15), (std::vector<uint8_t>{4, 14, 24, 3, 13, 23, 2, 12, 22, 1, 11, 21, 0, 10, 20}));

    Image f; // 2 x 2 RGBA float
    f.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true);
    for (int i = 0; i < 16; ++i)
        f.get_f32_ptr()[i] = float(i);
    ASSERT_EQ(f.flip_vertical(), 1);
    EXPECT_EQ(floats(f, 16), (std::vector<float>{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
    // This starts from the result of the vertical flip, since flips work in place. Whole pixels of
    // 4 floats swap within a row, so 8 to 11 and 12 to 15 trade places while the channels inside
    // each pixel keep their order.
    ASSERT_EQ(f.flip_horizontal(), 1);
    EXPECT_EQ(floats(f, 16), (std::vector<float>{12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}));

    Image r;
    r.create(2, 2, 1, ksc::PIXEL_FORMAT_R_F32, true, true);
    EXPECT_EQ(r.flip_vertical(), 0);
    EXPECT_EQ(r.flip_horizontal(), 0);
    Image none;
    none.create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_U8, false, false);
    EXPECT_EQ(none.flip_vertical(), 0);
}

TEST(ImagePixels, AlphaTools) {
    Image img;
    img.create(2, 1, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    const uint8_t px[8] = {30, 60, 90, 0, 200, 200, 200, 0};
    img.update_pixmap_rgba_u8(px);
    // Alpha becomes the mean of the three colours while that is under the limit: (30 + 60 + 90) /
    // 3 = 60. The second pixel's mean of 200 is above 100 and gets full alpha. The limit is in the
    // pixel's own units, so the float image below uses 0.5.
    ASSERT_EQ(img.update_alpha_channel_smooth(100.0f), 1);
    EXPECT_EQ(img.get_u8_ptr()[3], 60);
    EXPECT_EQ(img.get_u8_ptr()[7], 255);

    const uint8_t keyed[8] = {250, 5, 250, 99, 240, 0, 255, 99};
    img.update_pixmap_rgba_u8(keyed);
    // Pixels close to the key colour turn transparent and others opaque. The first pixel is 5 away
    // in each colour, within the tolerance of 10; the second is 15 away in red. Alpha takes no
    // part, or the first pixel's 99 against the key's 0 would have ruled it out.
    ASSERT_EQ(img.update_alpha_channel_binary(ksc::vec4(255, 0, 255, 0), 10.0f), 1);
    EXPECT_EQ(img.get_u8_ptr()[3], 0);
    EXPECT_EQ(img.get_u8_ptr()[7], 255);

    Image f;
    f.create(2, 1, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true);
    const float fp[8] = {0.1f, 0.2f, 0.3f, 0, 0.9f, 0.9f, 0.9f, 0};
    f.update_pixmap_rgba_f32(fp);
    ASSERT_EQ(f.update_alpha_channel_smooth(0.5f), 1);
    EXPECT_FLOAT_EQ(f.get_f32_ptr()[3], (0.1f + 0.2f + 0.3f) / 3.0f);
    EXPECT_FLOAT_EQ(f.get_f32_ptr()[7], 1.0f);
    // The key now equals the second pixel, so the two alphas swap roles compared with the smooth
    // pass.
    ASSERT_EQ(f.update_alpha_channel_binary(ksc::vec4(0.9f, 0.9f, 0.9f, 1), 0.01f), 1);
    EXPECT_FLOAT_EQ(f.get_f32_ptr()[3], 1.0f);
    EXPECT_FLOAT_EQ(f.get_f32_ptr()[7], 0.0f);

    Image rgb;
    rgb.create(1, 1, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    EXPECT_EQ(rgb.update_alpha_channel_smooth(1.0f), 0);
    EXPECT_EQ(rgb.update_alpha_channel_binary(ksc::vec4(), 1.0f), 0);
}

TEST(ImagePixels, OpacityMapsAndGreyAlpha) {
    Image opacity;
    opacity.create(2, 1, 1, ksc::PIXEL_FORMAT_R_U8, true, true);
    const uint8_t o[2] = {51, 255};
    opacity.update_pixmap_r_u8(o);
    EXPECT_FLOAT_EQ(opacity.get_r(0), 51 / 255.0f);
    // An index past the last pixel returns -1, which cannot be confused with a stored byte, as
    // those read from 0 to 1.
    EXPECT_FLOAT_EQ(opacity.get_r(2), -1.0f);

    Image img;
    img.create(2, 1, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    img.fill_color_rgba_u8(1, 2, 3, 4);
    ASSERT_EQ(img.inject_opacity_map_to_alpha_channel(&opacity), 1);
    EXPECT_EQ(img.get_u8_ptr()[3], 51);
    EXPECT_EQ(img.get_u8_ptr()[7], 255);

    Image wide;
    wide.create(3, 1, 1, ksc::PIXEL_FORMAT_R_U8, true, true);
    // Puts alpha back to 4 so that the byte check below would show even a partial write by the
    // refused calls, and so that the grey conversion further down starts from known values.
    img.fill_color_rgba_u8(1, 2, 3, 4);
    EXPECT_EQ(img.inject_opacity_map_to_alpha_channel(&wide), 0);
    EXPECT_EQ(img.inject_opacity_map_to_alpha_channel(nullptr), 0);
    EXPECT_EQ(bytes(img, 8), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));

    Image f;
    f.create(2, 1, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true);
    ASSERT_EQ(f.inject_opacity_map_to_alpha_channel(&opacity), 1);
    EXPECT_FLOAT_EQ(f.get_f32_ptr()[3], 51 / 255.0f);

    // Each pixel shrinks from 4 bytes to 2, grey then alpha. For the colour 1, 2, 3 the grey is 1
    // and not the mean of 2. The image is RG afterwards, which is why a second call is refused.
    ASSERT_EQ(img.convert_rgba_to_grey_alpha(), 1);
    EXPECT_EQ(img.get_pixel_format(), ksc::PIXEL_FORMAT_RG_U8);
    EXPECT_EQ(bytes(img, 4), (std::vector<uint8_t>{1, 4, 1, 4}));
    EXPECT_EQ(img.convert_rgba_to_grey_alpha(), 0);
}

TEST(ImagePixels, NoiseDrawsAtMostOneDotPerPixelAndRepeatsBySeed) {
    const ksc::vec4 bg(0, 0, 0, 1), dot(1, 1, 1, 1);
    Image a, b;
    a.create(4, 3, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    b.create(4, 3, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);

    // Count 0: background only.
    ASSERT_EQ(a.fill_with_noise(0, bg, dot, 7), 1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a.get_u8_ptr()[i * 4], 0);

    // A count above width x height draws exactly 12 dots, x then y each, from the C library's
    // sequence for the seed; the process-wide generator itself is left where it was.
    srand(99);
    const int next_of_99 = rand();
    srand(99);
    ASSERT_EQ(a.fill_with_noise(1000, bg, dot, 7), 1);
    EXPECT_EQ(next_of_99, rand());
    std::vector<uint8_t> want(12, 0);
    // Reseeds the shared generator to replay the expected dots, so it has to come after the check
    // that the fill left that generator alone.
    srand(7);
    for (int i = 0; i < 12; ++i) {
        // The factor is 1 / 2^31 and maps rand() to the range from 0 to 1, which assumes a
        // RAND_MAX of 2^31 - 1. The largest results round up to 2^31 as floats and give exactly 4,
        // one past the last column, so the index below is clamped. x and y are separate statements
        // because the order of the two draws matters.
        const int x = int(4.0f * (1.0f / 2147483648.0f) * float(rand()));
        const int y = int(3.0f * (1.0f / 2147483648.0f) * float(rand()));
        // Two draws can hit the same pixel, so 12 dots may light fewer than 12 pixels.
        want[size_t(std::min(x, 3) + std::min(y, 2) * 4)] = 255;
    }
    std::vector<uint8_t> red(12);
    for (int i = 0; i < 12; ++i)
        red[size_t(i)] = a.get_u8_ptr()[i * 4];
    EXPECT_EQ(want, red);

    ASSERT_EQ(b.fill_with_noise(1000, bg, dot, 7), 1);
    EXPECT_EQ(bytes(a, 48), bytes(b, 48));
    int lit = 0;
    for (int i = 0; i < 12; ++i)
        lit += a.get_u8_ptr()[i * 4] == 255;
    EXPECT_GT(lit, 0);

    Image r;
    r.create(2, 2, 1, ksc::PIXEL_FORMAT_R_F32, true, true);
    EXPECT_EQ(r.fill_with_noise(1, bg, dot, 1), 0);
    Image f;
    f.create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_F32, true, true);
    // Float images store the colour unchanged: 2.0 is not limited to 1.
    ASSERT_EQ(f.fill_with_noise(0, ksc::vec4(0.5f, 0.25f, 2.0f, 1), dot, 1), 1);
    EXPECT_EQ(floats(f, 3), (std::vector<float>{0.5f, 0.25f, 2.0f}));
    EXPECT_EQ(f.fill_with_noise_rgba_u8(1, ksc::vec4u8(), ksc::vec4u8(), 1), 0); // no 8-bit buffer
}

// A seed gives its pattern whatever another thread fills or draws at the same time.
TEST(ImagePixels, NoisePatternOfASeedHoldsWhileAnotherThreadFills) {
    const ksc::vec4 bg(0, 0, 0, 1), dot(1, 1, 1, 1);
    Image reference;
    reference.create(64, 64, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    // The reference is drawn before the second thread exists, so nothing can disturb it. 2000 dots
    // stay below the 4096 pixels, so the count is not cut down.
    ASSERT_EQ(reference.fill_with_noise(2000, bg, dot, 7), 1);
    const std::vector<uint8_t> want = bytes(reference, 64 * 64 * 4);

    // Written by this thread and read by the other in its loop condition; a plain bool would be a
    // data race, and the loop might never see the change.
    std::atomic<bool> done{false};
    std::thread other([&] {
        Image busy;
        busy.create(64, 64, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
        for (uint32_t seed = 100; !done; ++seed) {
            busy.fill_with_noise(2000, bg, dot, seed);
            // Disturbs the C library's shared generator directly, outside the image code. A lock
            // held only during fills would not keep this out, so the pattern must not depend on
            // that shared state.
            srand(seed);
        }
    });
    int differing = 0;
    Image mine;
    mine.create(64, 64, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(mine.fill_with_noise(2000, bg, dot, 7), 1);
        // Mismatches are counted and checked after the join, so one differing round doesn't end
        // the loop and the failure message shows how many rounds differed.
        differing += bytes(mine, 64 * 64 * 4) != want;
    }
    // Must be set before the join, which would otherwise wait forever. The thread holds references
    // to the locals above, so it has to finish before they go out of scope.
    done = true;
    other.join();
    EXPECT_EQ(0, differing);
}

TEST(ImagePixels, SmallPixelRecordDefaults) {
    const ksc::vec4u8 v4;
    // The components are unsigned, so a sum of 0 proves that each of them is 0.
    EXPECT_EQ(v4.x + v4.y + v4.z, 0);
    // The default w is the raw byte 1, which is 1/255 on the 8-bit scale and not full opacity.
    // Code that wants an opaque pixel has to pass 255 itself.
    EXPECT_EQ(v4.w, 1);
    const ksc::vec3u8 v3;
    EXPECT_EQ(v3.x + v3.y + v3.z, 0);
    const ksc::vec2u8 v2(3, 4);
    EXPECT_EQ(v2.x, 3);
    EXPECT_EQ(v2.y, 4);
}
