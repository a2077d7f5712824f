// CPU pixmaps: the pixels a codec decodes into or encodes from, the CPU copy of every texture image,
// layer and cube face, and the frames that screenshots read back.
#pragma once

#include "gpu/ksc_pixel_format.h"
#include "base/ksc_vec.h"

#include <cstddef>
#include <cstdint>

namespace ksc {

// Small pixel records; the default vec4u8 has w = 1 (not 255), like vec4's default w.
struct vec2u8 {
    uint8_t x, y;
    vec2u8() : x(0), y(0) {}
    vec2u8(uint8_t x_, uint8_t y_) : x(x_), y(y_) {}
    vec2u8(const vec2u8&) = default;
    vec2u8& operator=(const vec2u8&) = default;
};

struct vec3u8 {
    uint8_t x, y, z;
    vec3u8() : x(0), y(0), z(0) {}
    vec3u8(uint8_t x_, uint8_t y_, uint8_t z_) : x(x_), y(y_), z(z_) {}
    vec3u8(const vec3u8&) = default;
    vec3u8& operator=(const vec3u8&) = default;
};

struct vec4u8 {
    uint8_t x, y, z, w;
    vec4u8() : x(0), y(0), z(0), w(1) {}
    vec4u8(uint8_t x_, uint8_t y_, uint8_t z_, uint8_t w_) : x(x_), y(y_), z(z_), w(w_) {}
    vec4u8(const vec4u8&) = default;
    vec4u8& operator=(const vec4u8&) = default;
};

// Pixels are stored row by row without padding; layers follow one another. Formats 1-4, 11 and 12
// live in the 8-bit buffer, 5-10 in the float buffer (8-10 as 32-bit floats). "Red" is always the
// first element of a pixel whatever channel order the format declares.
//
// Operations return 1 on success and 0 on failure (get_r: -1). Every operation checks that the
// pixels it touches lie inside the buffer: an owned buffer by its allocated size, a lent one by
// the recorded size and pixel format that its lender vouches for. A failed operation changes
// nothing. The image logs nothing.
class Image {
public:
    Image();
    virtual ~Image();
    Image(const Image&) = delete;
    // Deep copy: sizes, format and codec id, and a new owned copy of the source's 8-bit buffer
    // (or, when it has none, of its float buffer).
    Image& operator=(const Image& other);

    // Frees the buffers the image owns; lent buffers stay with their lender. Returns 1.
    int cleanup();
    // With alloc false only the sizes and format are recorded. With alloc true a new owned buffer
    // of width x height x depth pixels replaces the one of the same kind (formats 1-7, 11 and 12
    // only); 0 when the format has no CPU layout, the size overflows or memory runs out.
    int create(uint32_t width, uint32_t height, uint32_t depth, PIXEL_FORMAT format, bool zero_fill,
               bool alloc);

    uint32_t get_width() const;
    uint32_t get_height() const;
    uint32_t get_depth() const;
    PIXEL_FORMAT get_pixel_format() const;

    uint8_t* get_u8_ptr() const;
    float* get_f32_ptr() const;
    // Lend an outside buffer (no copy, not owned). It must hold the pixels of the recorded size and
    // format for as long as the image uses it. The image stops owning its previous buffer of that
    // kind without freeing it, so `set_u8_ptr(get_u8_ptr())` hands the buffer over to the caller.
    void set_u8_ptr(uint8_t* pixels);
    void set_f32_ptr(float* pixels);
    // Bytes (floats) the 8-bit (float) buffer is known to hold: its allocation when owned, the
    // recorded size in the current format when lent, 0 when there is none. Whoever reads or writes
    // the buffers directly stays within these.
    size_t get_u8_capacity() const;
    size_t get_f32_capacity() const;

    void set_codec_id(int id);
    int get_codec_id() const;

    // Bytes per pixel and channels of the current format (0 for 8-10 and 13-30).
    int get_pixel_format_size() const;
    int get_pixel_format_num_channels() const;

    // Whole-pixmap copies of width x height pixels in the named layout; the layout must be the
    // image's own (the half-float formats take the float layout of the same channels).
    int update_pixmap_rgb_u8(const void* source);
    int update_pixmap_rgba_u8(const void* source);
    int update_pixmap_r_u8(const void* source);
    int update_pixmap_rg_u8(const void* source);
    int update_pixmap_rgb_f32(const void* source);
    int update_pixmap_rgba_f32(const void* source);
    int update_pixmap_r_f32(const void* source);

    int fill_color_rgb_u8(uint8_t r, uint8_t g, uint8_t b);
    int fill_color_rgba_u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    int fill_color_rg_u8(uint8_t r, uint8_t g);
    int fill_color_r_u8(uint8_t r);
    int fill_color_rgb_f32(float r, float g, float b);
    int fill_color_rgba_f32(float r, float g, float b, float a);

    int flip_vertical();
    int flip_horizontal();

    // Converts every pixel into the target layout. Pairs that differ only in channel order
    // (1/2, 3/4) change the format alone; conversions without a defined result are refused.
    int update_pixel_format(PIXEL_FORMAT target);

    int update_alpha_channel_smooth(float threshold);
    int update_alpha_channel_binary(const vec4& color, float tolerance);
    int inject_opacity_map_to_alpha_channel(const Image* opacity);
    int convert_rgba_to_grey_alpha();
    // First channel of pixel index (0-1 scale for bytes); -1 when it cannot be read.
    float get_r(uint32_t index) const;

    // Background everywhere, then min(count, width x height) dots at random places (seeded).
    int fill_with_noise(uint32_t count, const vec4& background, const vec4& color, uint32_t seed);
    int fill_with_noise_rgba_f32(uint32_t count, const vec4& background, const vec4& color, uint32_t seed);
    int fill_with_noise_rgb_f32(uint32_t count, const vec3& background, const vec3& color, uint32_t seed);
    int fill_with_noise_rgba_u8(uint32_t count, const vec4u8& background, const vec4u8& color, uint32_t seed);
    int fill_with_noise_rgb_u8(uint32_t count, const vec3u8& background, const vec3u8& color, uint32_t seed);
    int fill_with_noise_rg_u8(uint32_t count, const vec2u8& background, const vec2u8& color, uint32_t seed);
    int fill_with_noise_r_u8(uint32_t count, uint8_t background, uint8_t color, uint32_t seed);

    // Pixel index i counts pixels of all layers; the 2D forms use x + y x width. Writing an 8-bit
    // pixel takes values on the 0-255 scale (truncated, low 8 bits kept); reading one gives 0-1.
    int set_pixel_v2(uint32_t i, const float* v);
    int set_pixel(uint32_t i, const vec4& v);
    int set_pixel_1d(uint32_t i, const vec4& v);
    int set_pixel_1d_v2(uint32_t i, const float* v);
    int set_pixel_2d(uint32_t x, uint32_t y, const vec4& v);
    int set_pixel_2d_v2(uint32_t x, uint32_t y, const float* v);
    int get_pixel(uint32_t i, float* out) const;
    int get_pixel_2d(uint32_t x, uint32_t y, float* out) const;

    struct ImageData; // defined in ksc_image.cpp

private:
    ImageData* _data;
};

} // namespace ksc
