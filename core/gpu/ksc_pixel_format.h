// Pixel layouts of images, textures and render targets.
#pragma once

#include <cstddef>

namespace ksc {

// 1-12 are image and texture layouts; 13-30 exist only for integer render-target colour buffers.
enum PIXEL_FORMAT : int {
    PIXEL_FORMAT_RGB_U8 = 1,
    PIXEL_FORMAT_BGR_U8 = 2,
    PIXEL_FORMAT_RGBA_U8 = 3,
    PIXEL_FORMAT_BGRA_U8 = 4,
    PIXEL_FORMAT_RGB_F32 = 5,
    PIXEL_FORMAT_RGBA_F32 = 6,
    PIXEL_FORMAT_R_F32 = 7,
    PIXEL_FORMAT_RGB_F16 = 8, // 16-bit floats on the GPU, 32-bit floats on the CPU
    PIXEL_FORMAT_RGBA_F16 = 9,
    PIXEL_FORMAT_R_F16 = 10,
    PIXEL_FORMAT_R_U8 = 11,
    PIXEL_FORMAT_RG_U8 = 12,
    PIXEL_FORMAT_R_UI32 = 13,
    PIXEL_FORMAT_RG_UI32 = 14,
    PIXEL_FORMAT_RGBA_UI32 = 15,
    PIXEL_FORMAT_R_I32 = 16,
    PIXEL_FORMAT_RG_I32 = 17,
    PIXEL_FORMAT_RGBA_I32 = 18,
    PIXEL_FORMAT_R_UI16 = 19,
    PIXEL_FORMAT_RG_UI16 = 20,
    PIXEL_FORMAT_RGBA_UI16 = 21,
    PIXEL_FORMAT_R_I16 = 22,
    PIXEL_FORMAT_RG_I16 = 23,
    PIXEL_FORMAT_RGBA_I16 = 24,
    PIXEL_FORMAT_R_UI8 = 25, // 8-bit integers, not normalised
    PIXEL_FORMAT_RG_UI8 = 26,
    PIXEL_FORMAT_RGBA_UI8 = 27,
    PIXEL_FORMAT_R_I8 = 28,
    PIXEL_FORMAT_RG_I8 = 29,
    PIXEL_FORMAT_RGBA_I8 = 30,
};

// Elements (bytes, or floats for the float formats, 16-bit ones included) of one pixel of an
// image buffer; 0 for the formats without a CPU layout.
inline size_t pixel_format_elements(int format) {
    static const unsigned char kElements[13] = {0, 3, 3, 4, 4, 3, 4, 1, 3, 4, 1, 1, 2};
    return format >= 0 && format <= 12 ? kElements[format] : 0;
}

// The layouts of one byte per element.
inline bool pixel_format_is_u8(int format) {
    return (format >= PIXEL_FORMAT_RGB_U8 && format <= PIXEL_FORMAT_BGRA_U8) || format == PIXEL_FORMAT_R_U8 ||
           format == PIXEL_FORMAT_RG_U8;
}

} // namespace ksc
