// Decoding of outside image files for the built-in codecs: the picture-size limits every decoder
// applies before it allocates, and PNG and JPEG through libpng and libjpeg-turbo with the channel
// conversions of the stb decoder, so that a codec's results do not depend on which library decoded.
#pragma once

#include "base/ksc_limits.h"

#include <cstddef>
#include <cstdint>

namespace ksc {

// Within IMAGE_MAX_SIDE and IMAGE_MAX_PIXELS (ksc_limits.h). Sizes are taken in 64 bits, so that a
// header's values are checked before any product is formed.
bool image_size_allowed(int64_t width, int64_t height);

enum IMAGE_DECODE_RESULT {
    IMAGE_DECODE_OK,
    IMAGE_DECODE_NOT_MINE,  // not this decoder's format: another one may try
    IMAGE_DECODE_TOO_LARGE, // the declared size is above the limits
    IMAGE_DECODE_FAILED,    // damaged, truncated, or sizes the data cannot hold
};

// 8-bit pixels of a decoded picture, rows top to bottom, in the channel count asked (1-4).
// `pixels` is allocated with new[]; width and height are set also for IMAGE_DECODE_TOO_LARGE.
struct DecodedImage {
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

bool image_is_png(const uint8_t* data, size_t size);
bool image_is_jpeg(const uint8_t* data, size_t size);

// Grey, grey-alpha, RGB and RGBA convert to the asked channels as the stb decoder converts them
// (grey from RGB as (77 r + 150 g + 29 b) >> 8, alpha 255 where the file has none); 16-bit samples
// keep their high byte.
IMAGE_DECODE_RESULT decode_png(const uint8_t* data, size_t size, int channels, DecodedImage* out);
IMAGE_DECODE_RESULT decode_jpeg(const uint8_t* data, size_t size, int channels, DecodedImage* out);

// The stb decoder's 8-bit to float step: colour channels become (v / 255)^2.2, alpha (the last of an
// even channel count) v / 255.
void image_u8_to_linear_f32(const uint8_t* src, float* dst, size_t pixels, int channels);

} // namespace ksc
