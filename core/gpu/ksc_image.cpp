/*
 * Keeps a pixmap's sizes, format and up to two pixel buffers, one of bytes and one of floats, and
 * fills, flips, converts and edits the pixels in place or through a fresh buffer. Operations that
 * touch pixels first get their pointer from u8_for or f32_for, which compare the elements needed
 * with the room the buffer has, and give up on null. That room is the allocation for an owned
 * buffer but follows from the recorded sizes and format for a lent one, so those must be right
 * before a lent buffer is used. Conversions finish reading the old buffer before the adopt
 * functions replace it.
 */
#include "gpu/ksc_image.h"

#include "base/ksc_math.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ksc {

// Ownership is kept per buffer: with one flag for both, lending one buffer would leak the other,
// and creating one would make the image free a buffer that was only lent to it.
struct Image::ImageData {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    PIXEL_FORMAT pixel_format = static_cast<PIXEL_FORMAT>(0);
    // Both pointers can be set at once, since creating or lending one kind leaves the other alone;
    // pixel_format decides which of them an operation works on.
    uint8_t* pixels_u8 = nullptr;
    float* pixels_f32 = nullptr;
    bool owns_u8 = false;
    bool owns_f32 = false;
    size_t u8_capacity = 0;  // bytes, when owned
    size_t f32_capacity = 0; // floats, when owned
    int codec_id = 0;
};

namespace {

// Wider than what create can allocate, which stops at 7: formats 8 to 10 count as float data here
// so that a float buffer recorded under them can still be measured, copied into and given an
// alpha.
bool is_f32_format(int f) {
    return f >= 5 && f <= 10;
}

// Per format 0-12 (13-30 and others have no CPU layout): the colour channels a conversion carries
// (alpha never is).
const uint8_t COLORS[13] = {0, 3, 3, 3, 3, 3, 3, 1, 0, 0, 0, 1, 2};

size_t color_channels(int f) {
    return f >= 0 && f <= 12 ? COLORS[f] : 0;
}

// Asked only about the target of a conversion, and format 9 is refused there, so it is not listed
// although its pixels have a fourth element too.
bool has_alpha(int f) {
    return f == 3 || f == 4 || f == 6;
}

// The builtin reports true on overflow, hence the negation. On overflow out still receives the
// wrapped product, so it means something only when the result is true.
bool mul_checked(size_t& out, size_t a, size_t b) {
    return !__builtin_mul_overflow(a, b, &out);
}

// Multiplies from left to right and stops at the first overflow; 4 x 2 pixels, 1 layer and 3
// elements give 24. After a failure out may be untouched or wrapped, so callers test the result
// first.
bool count_of(size_t& out, size_t a, size_t b, size_t c = 1, size_t d = 1) {
    size_t ab, abc;
    return mul_checked(ab, a, b) && mul_checked(abc, ab, c) && mul_checked(out, abc, d);
}

// Low 8 bits of the unsigned integer truncation of v; negative values and NaN give 0. Floats of
// 2^32 and more are multiples of 256, so their low 8 bits are 0 as well.
uint8_t raw_to_u8(float v) {
    if (!(v > 0.0f) || v >= 4294967296.0f) return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(v));
}

// Scales 0-1 to 0-255 by truncation, not rounding: 0.5 becomes 127.5 and then 127. Values above 1
// wrap instead of saturating: 1.1 gives 280, whose low 8 bits are 24. Negative values give 0.
uint8_t unit_to_u8(float v) {
    return raw_to_u8(v * 255.0f);
}

float u8_to_unit(uint8_t b) {
    return static_cast<float>(b) / 255.0f;
}

template <typename T> void swap_elements(T* a, T* b, size_t n) {
    std::swap_ranges(a, a + n, b);
}

// Swaps rows from both ends towards the middle and needs no scratch row. With height 5 the pairs
// are 0 and 4, then 1 and 3; row 2 stays. Stopping at height / 2 keeps the two ranges distinct, as
// swap_ranges requires, and prevents a second swap from undoing the first.
template <typename T> void flip_rows(T* p, size_t width, size_t height, size_t epp) {
    const size_t row = width * epp;
    for (size_t j = 0; j < height / 2; ++j)
        swap_elements(p + j * row, p + (height - 1 - j) * row, row);
}

// Whole pixels of epp elements trade places, so the channel order inside a pixel survives the
// mirroring. In a row of 3 pixels the first and last are swapped and the middle one stays.
template <typename T> void flip_columns(T* p, size_t width, size_t height, size_t epp) {
    const size_t row = width * epp;
    for (size_t j = 0; j < height; ++j) {
        T* r = p + j * row;
        for (size_t i = 0; i < width / 2; ++i)
            swap_elements(r + i * epp, r + (width - 1 - i) * epp, epp);
    }
}

template <typename T> void fill_pattern(T* p, size_t pixels, const T* value, size_t epp) {
    for (size_t i = 0; i < pixels; ++i)
        std::memcpy(p + i * epp, value, epp * sizeof(T));
}

} // namespace

// ---- buffer bookkeeping ----

// Elements the buffer holds: an owned one by its allocation, a lent one by the recorded size and
// format (the lender's promise; a lent buffer of another kind than the format is not used).
static size_t u8_room(const Image::ImageData* d) {
    if (!d->pixels_u8) return 0;
    if (d->owns_u8) return d->u8_capacity;
    if (!pixel_format_is_u8(d->pixel_format)) return 0;
    size_t n;
    // A recorded depth of 0 counts as one layer here, in step with all_pixels; otherwise a lent
    // single-layer image with depth 0 would have no room at all.
    return count_of(n, d->width, d->height, std::max<uint32_t>(d->depth, 1),
                    pixel_format_elements(d->pixel_format))
               ? n
               : 0;
}

static size_t f32_room(const Image::ImageData* d) {
    if (!d->pixels_f32) return 0;
    if (d->owns_f32) return d->f32_capacity;
    if (!is_f32_format(d->pixel_format)) return 0;
    size_t n;
    return count_of(n, d->width, d->height, std::max<uint32_t>(d->depth, 1),
                    pixel_format_elements(d->pixel_format))
               ? n
               : 0;
}

// Frees the memory only when it is owned, but forgets the pointer in either case. After this
// u8_room gives 0, so the operations refuse until another buffer is set.
static void release_u8(Image::ImageData* d) {
    if (d->owns_u8) delete[] d->pixels_u8;
    d->pixels_u8 = nullptr;
    d->owns_u8 = false;
    d->u8_capacity = 0;
}

static void release_f32(Image::ImageData* d) {
    if (d->owns_f32) delete[] d->pixels_f32;
    d->pixels_f32 = nullptr;
    d->owns_f32 = false;
    d->f32_capacity = 0;
}

// Takes over p, which must come from new[] because release_u8 frees it with delete[]. The old
// buffer goes first, so p must not be that buffer and nothing may still have to be read from it.
static void adopt_u8(Image::ImageData* d, uint8_t* p, size_t capacity) {
    release_u8(d);
    d->pixels_u8 = p;
    d->owns_u8 = true;
    d->u8_capacity = capacity;
}

static void adopt_f32(Image::ImageData* d, float* p, size_t capacity) {
    release_f32(d);
    d->pixels_f32 = p;
    d->owns_f32 = true;
    d->f32_capacity = capacity;
}

// Pixels of one layer, or 0 when the count does not fit a size_t.
static size_t layer_pixels(const Image::ImageData* d) {
    size_t n;
    return count_of(n, d->width, d->height) ? n : 0;
}

// Pixels of all layers; an image recorded with depth 0 still has its first layer.
static size_t all_pixels(const Image::ImageData* d) {
    size_t n;
    return count_of(n, d->width, d->height, std::max<uint32_t>(d->depth, 1)) ? n : 0;
}

// The 8-bit buffer when it holds at least pixels x epp bytes, else null.
static uint8_t* u8_for(const Image::ImageData* d, size_t pixels, size_t epp) {
    size_t need;
    if (!d->pixels_u8 || !count_of(need, pixels, epp) || need > u8_room(d)) return nullptr;
    return d->pixels_u8;
}

// Counts floats, not bytes: 2 pixels of 4 elements need a room of 8. The multiplication is
// checked, so a product that wrapped cannot pass for a small request.
static float* f32_for(const Image::ImageData* d, size_t pixels, size_t epp) {
    size_t need;
    if (!d->pixels_f32 || !count_of(need, pixels, epp) || need > f32_room(d)) return nullptr;
    return d->pixels_f32;
}

// ---- life and buffers ----

Image::Image() : _data(new ImageData()) {}

Image::~Image() {
    cleanup();
    delete _data;
}

Image& Image::operator=(const Image& other) {
    // Without this check, assigning an image to itself would replace a lent buffer by an owned
    // copy and cut the link to the lender's memory.
    if (this == &other) return *this;
    ImageData* d = _data;
    const ImageData* s = other._data;
    d->width = s->width;
    d->height = s->height;
    d->depth = s->depth;
    d->pixel_format = s->pixel_format;
    d->codec_id = s->codec_id;

    size_t count = 0;
    count_of(count, s->width, s->height, std::max<uint32_t>(s->depth, 1),
             pixel_format_elements(s->pixel_format));
    // A source whose buffer is smaller than its recorded size gives what it has; the rest is zero.
    if (s->pixels_u8) {
        uint8_t* p = new (std::nothrow) uint8_t[count]();
        if (p) {
            // The copy is made before adopt_u8 frees the target's old buffer; the source may have
            // been lent that very buffer, and its pixels would then be gone.
            std::memcpy(p, s->pixels_u8, std::min(count, u8_room(s)));
            adopt_u8(d, p, count);
        }
    } else if (s->pixels_f32) {
        float* p = new (std::nothrow) float[count]();
        if (p) {
            std::memcpy(p, s->pixels_f32, std::min(count, f32_room(s)) * sizeof(float));
            adopt_f32(d, p, count);
        }
    }
    return *this;
}

int Image::cleanup() {
    // The ownership test is repeated here because release_u8 would also clear a lent pointer,
    // while cleanup leaves that one in use. Sizes, format and codec id stay recorded.
    if (_data->owns_u8) release_u8(_data);
    if (_data->owns_f32) release_f32(_data);
    return 1;
}

int Image::create(uint32_t width, uint32_t height, uint32_t depth, PIXEL_FORMAT format, bool zero_fill,
                  bool alloc) {
    ImageData* d = _data;
    if (alloc) {
        const bool u8 = pixel_format_is_u8(format);
        const bool f32 = format >= 5 && format <= 7;
        if (!u8 && !f32) return 0;
        size_t count;
        // Depth enters as given, without the minimum of one layer used elsewhere: depth 0
        // allocates no elements, and u8_for or f32_for then refuses any request for at least one.
        if (!count_of(count, width, height, depth, pixel_format_elements(format))) return 0;
        if (u8) {
            // The trailing parentheses set every element to zero; without them the contents are
            // indeterminate and the caller must write them before reading.
            uint8_t* p = zero_fill ? new (std::nothrow) uint8_t[count]() : new (std::nothrow) uint8_t[count];
            if (!p) return 0;
            adopt_u8(d, p, count);
        } else {
            float* p = zero_fill ? new (std::nothrow) float[count]() : new (std::nothrow) float[count];
            if (!p) return 0;
            adopt_f32(d, p, count);
        }
    }
    // Recorded only after the allocation has succeeded, so a failed create leaves the old sizes
    // with the old buffer. With alloc false an owned buffer keeps its real capacity, while the
    // room of a lent one now follows from these new values.
    d->width = width;
    d->height = height;
    d->depth = depth;
    d->pixel_format = format;
    return 1;
}

uint32_t Image::get_width() const {
    return _data->width;
}
uint32_t Image::get_height() const {
    return _data->height;
}
uint32_t Image::get_depth() const {
    return _data->depth;
}
PIXEL_FORMAT Image::get_pixel_format() const {
    return _data->pixel_format;
}
uint8_t* Image::get_u8_ptr() const {
    return _data->pixels_u8;
}
float* Image::get_f32_ptr() const {
    return _data->pixels_f32;
}

// The previous buffer of that kind is dropped, not freed: a caller may have taken it over.
void Image::set_u8_ptr(uint8_t* pixels) {
    // With ownership off, the room is worked out from the recorded sizes and format, so create
    // with alloc false or an equal record has to describe the lent pixels before they are used.
    _data->pixels_u8 = pixels;
    _data->owns_u8 = false;
    _data->u8_capacity = 0;
}

void Image::set_f32_ptr(float* pixels) {
    _data->pixels_f32 = pixels;
    _data->owns_f32 = false;
    _data->f32_capacity = 0;
}

size_t Image::get_u8_capacity() const {
    return u8_room(_data);
}
size_t Image::get_f32_capacity() const {
    return f32_room(_data);
}

void Image::set_codec_id(int id) {
    _data->codec_id = id;
}
int Image::get_codec_id() const {
    return _data->codec_id;
}

int Image::get_pixel_format_size() const {
    // Bytes, not elements: format 5 has three floats of 4 bytes and gives 12, format 12 has two
    // bytes and gives 2. Formats 8 to 10 give 0 although u8_room's float counterpart does measure
    // them.
    static const int BYTES[13] = {0, 3, 3, 4, 4, 12, 16, 4, 0, 0, 0, 1, 2};
    const int f = _data->pixel_format;
    return f >= 0 && f <= 12 ? BYTES[f] : 0;
}

int Image::get_pixel_format_num_channels() const {
    const int f = _data->pixel_format;
    return (f >= 8 && f <= 10) ? 0 : static_cast<int>(pixel_format_elements(f));
}

// ---- raw copies ----

// A copy in the layout of `epp` elements per pixel fits an 8-bit image only when its format has
// that many bytes per pixel; float copies accept the half-float format of the same channels.
static int copy_u8(Image::ImageData* d, const void* source, size_t epp) {
    if (!source || !pixel_format_is_u8(d->pixel_format) || pixel_format_elements(d->pixel_format) != epp)
        return 0;
    // Only the first layer is overwritten, whatever the recorded depth: a 2 x 2 image with 4 bytes
    // per pixel takes 16 bytes.
    const size_t pixels = layer_pixels(d);
    uint8_t* p = u8_for(d, pixels, epp);
    if (!p) return 0;
    // The source comes without a length, so the caller must guarantee pixels x epp bytes. It must
    // not overlap the image's own buffer, because memcpy does not allow that.
    std::memcpy(p, source, pixels * epp);
    return 1;
}

static int copy_f32(Image::ImageData* d, const void* source, size_t epp) {
    if (!source || !is_f32_format(d->pixel_format) || pixel_format_elements(d->pixel_format) != epp) return 0;
    const size_t pixels = layer_pixels(d);
    float* p = f32_for(d, pixels, epp);
    if (!p) return 0;
    std::memcpy(p, source, pixels * epp * sizeof(float));
    return 1;
}

int Image::update_pixmap_rgb_u8(const void* source) {
    return copy_u8(_data, source, 3);
}
int Image::update_pixmap_rgba_u8(const void* source) {
    return copy_u8(_data, source, 4);
}
int Image::update_pixmap_r_u8(const void* source) {
    return copy_u8(_data, source, 1);
}
int Image::update_pixmap_rg_u8(const void* source) {
    return copy_u8(_data, source, 2);
}
int Image::update_pixmap_rgb_f32(const void* source) {
    return copy_f32(_data, source, 3);
}
int Image::update_pixmap_rgba_f32(const void* source) {
    return copy_f32(_data, source, 4);
}
int Image::update_pixmap_r_f32(const void* source) {
    return copy_f32(_data, source, 1);
}

// ---- fills ----

static int fill_u8(Image::ImageData* d, const uint8_t* value, size_t epp) {
    // The pattern's width comes from the fill that was called and is not compared with the
    // format's element count, so the caller picks the fill that fits the image's layout. Only the
    // first layer is painted.
    const size_t pixels = layer_pixels(d);
    uint8_t* p = u8_for(d, pixels, epp);
    if (!p) return 0;
    fill_pattern(p, pixels, value, epp);
    return 1;
}

static int fill_f32(Image::ImageData* d, const float* value, size_t epp) {
    const size_t pixels = layer_pixels(d);
    float* p = f32_for(d, pixels, epp);
    if (!p) return 0;
    fill_pattern(p, pixels, value, epp);
    return 1;
}

int Image::fill_color_rgb_u8(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t v[3] = {r, g, b};
    return fill_u8(_data, v, 3);
}

int Image::fill_color_rgba_u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t v[4] = {r, g, b, a};
    return fill_u8(_data, v, 4);
}

int Image::fill_color_rg_u8(uint8_t r, uint8_t g) {
    const uint8_t v[2] = {r, g};
    return fill_u8(_data, v, 2);
}

int Image::fill_color_r_u8(uint8_t r) {
    return fill_u8(_data, &r, 1);
}

int Image::fill_color_rgb_f32(float r, float g, float b) {
    const float v[3] = {r, g, b};
    return fill_f32(_data, v, 3);
}

int Image::fill_color_rgba_f32(float r, float g, float b, float a) {
    const float v[4] = {r, g, b, a};
    return fill_f32(_data, v, 4);
}

// ---- flips ----

static int flip(Image::ImageData* d, bool vertical) {
    const int f = d->pixel_format;
    const size_t epp = pixel_format_elements(f);
    // Just the first layer is mirrored; further layers keep their orientation.
    const size_t pixels = layer_pixels(d);
    if (pixel_format_is_u8(f)) {
        uint8_t* p = u8_for(d, pixels, epp);
        if (!p) return 0;
        if (vertical)
            flip_rows(p, d->width, d->height, epp);
        else
            flip_columns(p, d->width, d->height, epp);
        return 1;
    }
    // Of the float formats only 5 and 6 are flipped; any other gives 0 with the pixels unchanged.
    if (f == 5 || f == 6) {
        float* p = f32_for(d, pixels, epp);
        if (!p) return 0;
        if (vertical)
            flip_rows(p, d->width, d->height, epp);
        else
            flip_columns(p, d->width, d->height, epp);
        return 1;
    }
    return 0;
}

int Image::flip_vertical() {
    return flip(_data, true);
}
int Image::flip_horizontal() {
    return flip(_data, false);
}

// ---- conversion ----

int Image::update_pixel_format(PIXEL_FORMAT target) {
    ImageData* d = _data;
    const int s = d->pixel_format;
    const int t = target;
    // Comes before the format lists, so asking for the current format succeeds even when that
    // format could not be converted, and no buffer is needed.
    if (t == s) return 1;
    const bool t_listed = (t >= 1 && t <= 7) || t == 11 || t == 12;
    const bool s_listed = (s >= 1 && s <= 7) || s == 11 || s == 12;
    if (!t_listed || !s_listed) return 0;
    // The two channel orders share their bytes.
    if ((s <= 2 && t <= 2) || ((s == 3 || s == 4) && (t == 3 || t == 4))) {
        d->pixel_format = target;
        return 1;
    }
    // RGBA bytes to one or two channels has no defined result.
    if ((s == 3 || s == 4) && (t == 11 || t == 12)) return 0;

    // Every layer is converted, so the new buffer matches the recorded size.
    const size_t pixels = all_pixels(d);
    const size_t se = pixel_format_elements(s);
    const size_t te = pixel_format_elements(t);
    const bool from_u8 = pixel_format_is_u8(s);
    const bool to_u8 = pixel_format_is_u8(t);
    // Exactly one of the two source pointers can be set, and from here on src8 being null is what
    // marks a float source. The targets dst8 and dstf work the same way.
    const uint8_t* src8 = from_u8 ? u8_for(d, pixels, se) : nullptr;
    const float* srcf = from_u8 ? nullptr : f32_for(d, pixels, se);
    if (!src8 && !srcf) return 0;
    size_t count;
    if (!count_of(count, pixels, te)) return 0;
    // A separate buffer is needed because the element count or type may change, and it leaves the
    // image as it was if memory runs out.
    uint8_t* dst8 = to_u8 ? new (std::nothrow) uint8_t[count] : nullptr;
    float* dstf = to_u8 ? nullptr : new (std::nothrow) float[count];
    if (!dst8 && !dstf) return 0;

    const size_t sc = color_channels(s);
    const size_t tc = color_channels(t);
    const bool alpha = has_alpha(t);
    for (size_t i = 0; i < pixels; ++i) {
        // Zeroed for each pixel, so colour channels the source lacks come out as 0: format 7 with
        // value 0.5 becomes (127, 0, 0) in format 1. Surplus source channels are simply not
        // written.
        uint8_t b[3] = {0, 0, 0};
        float v[3] = {0.0f, 0.0f, 0.0f};
        for (size_t c = 0; c < sc; ++c) {
            if (src8)
                b[c] = src8[i * se + c];
            else
                v[c] = srcf[i * se + c];
        }
        if (dst8) {
            uint8_t* o = dst8 + i * te;
            for (size_t c = 0; c < tc; ++c)
                o[c] = src8 ? b[c] : unit_to_u8(v[c]);
            // The source's alpha is never read, so converting between formats 6 and 3 gives an
            // opaque image even when the old one was partly transparent.
            if (alpha) o[3] = 255;
        } else {
            float* o = dstf + i * te;
            for (size_t c = 0; c < tc; ++c)
                o[c] = src8 ? u8_to_unit(b[c]) : v[c];
            if (alpha) o[3] = 1.0f;
        }
    }

    // Needed when the conversion changes the kind of buffer: adopting a float buffer would leave
    // the old owned bytes allocated, and the reverse. A lent source is not freed.
    if (from_u8) {
        if (d->owns_u8) release_u8(d);
    } else {
        if (d->owns_f32) release_f32(d);
    }
    if (dst8)
        adopt_u8(d, dst8, count);
    else
        adopt_f32(d, dstf, count);
    // Changed last, because the room of a lent source was measured with the old format.
    d->pixel_format = target;
    return 1;
}

// ---- alpha tools ----

int Image::update_alpha_channel_smooth(float threshold) {
    ImageData* d = _data;
    const size_t pixels = layer_pixels(d);
    if (d->pixel_format == 3 || d->pixel_format == 4) {
        uint8_t* p = u8_for(d, pixels, 4);
        if (!p) return 0;
        // For bytes the threshold is on the 0-255 scale and truncated. With 100, a pixel (30, 60,
        // 90) has mean 60 and gets alpha 60, while (90, 120, 150) has mean 120 and gets 255. The
        // float branch compares on the image's own scale and uses 1.0 for opaque.
        const unsigned t = raw_to_u8(threshold);
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t* px = p + i * 4;
            const unsigned m = (unsigned(px[0]) + px[1] + px[2]) / 3;
            px[3] = m < t ? static_cast<uint8_t>(m) : 255;
        }
        return 1;
    }
    if (d->pixel_format == 6) {
        float* p = f32_for(d, pixels, 4);
        if (!p) return 0;
        for (size_t i = 0; i < pixels; ++i) {
            float* px = p + i * 4;
            const float m = (px[0] + px[1] + px[2]) / 3.0f;
            px[3] = m < threshold ? m : 1.0f;
        }
        return 1;
    }
    return 0;
}

// Both ends count: key 100 with tolerance 10 accepts 90 to 110. A negative tolerance or a NaN
// matches nothing.
static bool within(float value, float key, float tolerance) {
    return key - tolerance <= value && value <= key + tolerance;
}

int Image::update_alpha_channel_binary(const vec4& color, float tolerance) {
    ImageData* d = _data;
    const size_t pixels = layer_pixels(d);
    if (d->pixel_format == 3 || d->pixel_format == 4) {
        uint8_t* p = u8_for(d, pixels, 4);
        if (!p) return 0;
        // Key and tolerance are on the 0-255 scale for byte images and on the pixels' own scale
        // for float images. All three colours must match for a pixel to turn transparent; the
        // key's w is not used.
        const float kr = raw_to_u8(color.x), kg = raw_to_u8(color.y), kb = raw_to_u8(color.z);
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t* px = p + i * 4;
            const bool keyed =
                within(px[0], kr, tolerance) && within(px[1], kg, tolerance) && within(px[2], kb, tolerance);
            px[3] = keyed ? 0 : 255;
        }
        return 1;
    }
    if (d->pixel_format == 6) {
        float* p = f32_for(d, pixels, 4);
        if (!p) return 0;
        for (size_t i = 0; i < pixels; ++i) {
            float* px = p + i * 4;
            const bool keyed = within(px[0], color.x, tolerance) && within(px[1], color.y, tolerance) &&
                               within(px[2], color.z, tolerance);
            px[3] = keyed ? 0.0f : 1.0f;
        }
        return 1;
    }
    return 0;
}

float Image::get_r(uint32_t index) const {
    const ImageData* d = _data;
    // Limits the index to the first layer, unlike get_pixel, which reaches all layers.
    if (index >= layer_pixels(d)) return -1.0f;
    const int f = d->pixel_format;
    const size_t epp = pixel_format_elements(f);
    if (epp == 0) return -1.0f;
    if (pixel_format_is_u8(f)) {
        // Asks for room up to this pixel only. Widening before adding 1 keeps the largest 32-bit
        // index from wrapping to 0.
        const uint8_t* p = u8_for(d, size_t(index) + 1, epp);
        return p ? u8_to_unit(p[size_t(index) * epp]) : -1.0f;
    }
    const float* p = f32_for(d, size_t(index) + 1, epp);
    return p ? p[size_t(index) * epp] : -1.0f;
}

int Image::inject_opacity_map_to_alpha_channel(const Image* opacity) {
    ImageData* d = _data;
    // Equal sides make one linear index name the same place in both images. Depth is not compared,
    // as only first layers take part.
    if (!opacity || opacity->get_width() != d->width || opacity->get_height() != d->height) return 0;
    const int f = d->pixel_format;
    const size_t pixels = layer_pixels(d);
    if (f == 3 || f == 4 || f == 12) {
        const size_t epp = pixel_format_elements(f);
        uint8_t* p = u8_for(d, pixels, epp);
        if (!p) return 0;
        // Alpha is the last element: offset 3 with four bytes per pixel, offset 1 with two. An
        // opacity pixel that cannot be read gives -1, which becomes 0 here but is stored as -1 in
        // the float branch below.
        for (size_t i = 0; i < pixels; ++i)
            p[i * epp + epp - 1] = unit_to_u8(opacity->get_r(uint32_t(i)));
        return 1;
    }
    if (f == 6 || f == 9) {
        float* p = f32_for(d, pixels, 4);
        if (!p) return 0;
        for (size_t i = 0; i < pixels; ++i)
            p[i * 4 + 3] = opacity->get_r(uint32_t(i));
        return 1;
    }
    return 0;
}

int Image::convert_rgba_to_grey_alpha() {
    ImageData* d = _data;
    if (d->pixel_format != 3 && d->pixel_format != 4) return 0;
    const size_t pixels = all_pixels(d);
    const uint8_t* src = u8_for(d, pixels, 4);
    size_t count;
    if (!src || !count_of(count, pixels, 2)) return 0;
    uint8_t* p = new (std::nothrow) uint8_t[count];
    if (!p) return 0;
    for (size_t i = 0; i < pixels; ++i) {
        // The first channel is taken as the grey value, without averaging: (10, 20, 30, 40)
        // becomes (10, 40).
        p[i * 2] = src[i * 4];
        p[i * 2 + 1] = src[i * 4 + 3];
    }
    // Frees the buffer that src points into if it was owned, so it has to follow the loop.
    adopt_u8(d, p, count);
    d->pixel_format = PIXEL_FORMAT_RG_U8;
    return 1;
}

// ---- noise ----

namespace {

// The C library's generator as srand and rand run it, with a state of its own: a fill's pattern
// depends on its seed only, whatever other threads draw or seed meanwhile.
class NoiseGenerator {
public:
    explicit NoiseGenerator(uint32_t seed) { initstate_r(seed, _state, sizeof(_state), &_data); }
    // Math::rnd's formula on this generator's next value.
    float next(float a, float b) {
        int32_t r = 0;
        random_r(&_data, &r);
        // Maps r from 0 to 2^31 - 1 onto a to b: with r = 2^30, next(0, 640) gives 320. The
        // largest r values round up to 2^31 as floats, and then b itself is returned.
        return (b - a) * (1.0f / 2147483648.0f) * static_cast<float>(r) + a;
    }

private:
    char _state[128] = {}; // the size of the C library's own state
    // Has to be zeroed before initstate_r sees it. Afterwards it holds pointers into _state, so a
    // copied generator would still work on the original's state.
    random_data _data = {};
};

} // namespace

// Paints the background, then scatters dots drawn from the seeded generator (x before y).
template <typename T>
static int noise(Image::ImageData* d, T* p, size_t epp, uint32_t count, const T* background, const T* dot,
                 uint32_t seed) {
    if (!p) return 0;
    const size_t pixels = layer_pixels(d);
    fill_pattern(p, pixels, background, epp);
    NoiseGenerator generator(seed);
    // Dots may land on the same pixel, so this is an upper limit on the visible ones. An image
    // without pixels gets no dots, which keeps width - 1 and height - 1 below from wrapping.
    const size_t dots = std::min<size_t>(count, pixels);
    const float w = static_cast<float>(d->width);
    const float h = static_cast<float>(d->height);
    for (size_t n = 0; n < dots; ++n) {
        // next(0, n) can round up to n itself: keep every dot inside the image.
        uint32_t x = static_cast<uint32_t>(generator.next(0.0f, w));
        uint32_t y = static_cast<uint32_t>(generator.next(0.0f, h));
        if (x >= d->width) x = d->width - 1;
        if (y >= d->height) y = d->height - 1;
        std::memcpy(p + (size_t(x) + size_t(y) * d->width) * epp, dot, epp * sizeof(T));
    }
    return 1;
}

int Image::fill_with_noise_rgba_f32(uint32_t count, const vec4& background, const vec4& color,
                                    uint32_t seed) {
    const float bg[4] = {background.x, background.y, background.z, background.w};
    const float c[4] = {color.x, color.y, color.z, color.w};
    // The element count given to f32_for must equal the one given to noise: the first proves the
    // room that the second writes into. A null pointer from f32_for makes noise return 0.
    return noise(_data, f32_for(_data, layer_pixels(_data), 4), 4, count, bg, c, seed);
}

int Image::fill_with_noise_rgb_f32(uint32_t count, const vec3& background, const vec3& color, uint32_t seed) {
    const float bg[3] = {background.x, background.y, background.z};
    const float c[3] = {color.x, color.y, color.z};
    return noise(_data, f32_for(_data, layer_pixels(_data), 3), 3, count, bg, c, seed);
}

int Image::fill_with_noise_rgba_u8(uint32_t count, const vec4u8& background, const vec4u8& color,
                                   uint32_t seed) {
    const uint8_t bg[4] = {background.x, background.y, background.z, background.w};
    const uint8_t c[4] = {color.x, color.y, color.z, color.w};
    return noise(_data, u8_for(_data, layer_pixels(_data), 4), 4, count, bg, c, seed);
}

int Image::fill_with_noise_rgb_u8(uint32_t count, const vec3u8& background, const vec3u8& color,
                                  uint32_t seed) {
    const uint8_t bg[3] = {background.x, background.y, background.z};
    const uint8_t c[3] = {color.x, color.y, color.z};
    return noise(_data, u8_for(_data, layer_pixels(_data), 3), 3, count, bg, c, seed);
}

int Image::fill_with_noise_rg_u8(uint32_t count, const vec2u8& background, const vec2u8& color,
                                 uint32_t seed) {
    const uint8_t bg[2] = {background.x, background.y};
    const uint8_t c[2] = {color.x, color.y};
    return noise(_data, u8_for(_data, layer_pixels(_data), 2), 2, count, bg, c, seed);
}

int Image::fill_with_noise_r_u8(uint32_t count, uint8_t background, uint8_t color, uint32_t seed) {
    return noise(_data, u8_for(_data, layer_pixels(_data), 1), 1, count, &background, &color, seed);
}

int Image::fill_with_noise(uint32_t count, const vec4& background, const vec4& color, uint32_t seed) {
    // Colours arrive on the 0-1 scale and are converted for byte formats, so 1.0 becomes 255.
    // Formats without a fourth element drop w. Formats 7, 11 and 12 give 0 here, though the last
    // two have named fills of their own.
    switch (_data->pixel_format) {
    case 1:
    case 2:
        return fill_with_noise_rgb_u8(
            count, vec3u8(unit_to_u8(background.x), unit_to_u8(background.y), unit_to_u8(background.z)),
            vec3u8(unit_to_u8(color.x), unit_to_u8(color.y), unit_to_u8(color.z)), seed);
    case 3:
    case 4:
        return fill_with_noise_rgba_u8(
            count,
            vec4u8(unit_to_u8(background.x), unit_to_u8(background.y), unit_to_u8(background.z),
                   unit_to_u8(background.w)),
            vec4u8(unit_to_u8(color.x), unit_to_u8(color.y), unit_to_u8(color.z), unit_to_u8(color.w)), seed);
    case 5:
        return fill_with_noise_rgb_f32(count, vec3(background.x, background.y, background.z),
                                       vec3(color.x, color.y, color.z), seed);
    case 6:
        return fill_with_noise_rgba_f32(count, background, color, seed);
    default:
        return 0;
    }
}

// ---- pixel access ----

int Image::set_pixel_v2(uint32_t i, const float* v) {
    ImageData* d = _data;
    if (!v || i >= all_pixels(d)) return 0;
    const int f = d->pixel_format;
    if (pixel_format_is_u8(f)) {
        const size_t epp = pixel_format_elements(f);
        uint8_t* p = u8_for(d, size_t(i) + 1, epp);
        if (!p) return 0;
        // Reads as many floats from v as the pixel has elements, on the 0-255 scale: 255.9 is
        // stored as 255 and 300 as 44.
        for (size_t c = 0; c < epp; ++c)
            p[size_t(i) * epp + c] = raw_to_u8(v[c]);
        return 1;
    }
    if (f == 5 || f == 6) {
        const size_t epp = pixel_format_elements(f);
        float* p = f32_for(d, size_t(i) + 1, epp);
        if (!p) return 0;
        std::memcpy(p + size_t(i) * epp, v, epp * sizeof(float));
        return 1;
    }
    return 0;
}

int Image::set_pixel(uint32_t i, const vec4& v) {
    // Four floats cover the widest pixel set_pixel_v2 reads; narrower formats ignore the rest.
    const float f[4] = {v.x, v.y, v.z, v.w};
    return set_pixel_v2(i, f);
}

int Image::set_pixel_1d(uint32_t i, const vec4& v) {
    return set_pixel(i, v);
}
int Image::set_pixel_1d_v2(uint32_t i, const float* v) {
    return set_pixel_v2(i, v);
}

// The index is formed in 64 bits: a wrapped 32-bit index would name some other pixel.
// Each coordinate is checked against its own side: x past the width would address the next row.
static bool index_2d(const Image::ImageData* d, uint32_t x, uint32_t y, uint32_t* i) {
    if (x >= d->width || y >= d->height) return false;
    // With width 4, x = 1 and y = 2 give index 9. As y stays below the height, the 2D forms reach
    // only the first layer.
    const uint64_t index = uint64_t(x) + uint64_t(y) * d->width;
    if (index > UINT32_MAX) return false;
    *i = static_cast<uint32_t>(index);
    return true;
}

int Image::set_pixel_2d(uint32_t x, uint32_t y, const vec4& v) {
    uint32_t i;
    // The index is assigned only when index_2d succeeds, and the conditional reads it only in that
    // case.
    return index_2d(_data, x, y, &i) ? set_pixel(i, v) : 0;
}

int Image::set_pixel_2d_v2(uint32_t x, uint32_t y, const float* v) {
    uint32_t i;
    return index_2d(_data, x, y, &i) ? set_pixel_v2(i, v) : 0;
}

int Image::get_pixel(uint32_t i, float* out) const {
    const ImageData* d = _data;
    if (!out || i >= all_pixels(d)) return 0;
    const int f = d->pixel_format;
    const size_t epp = pixel_format_elements(f);
    if (pixel_format_is_u8(f)) {
        const uint8_t* p = u8_for(d, size_t(i) + 1, epp);
        if (!p) return 0;
        p += size_t(i) * epp;
        // Needs room for four floats in out. Missing colours read as 0 and missing alpha as 1, so
        // a single byte 51 gives (0.2, 0, 0, 1); in a two-channel pixel the second value lands in
        // out[1], not in alpha. To write a byte pixel back, scale the result by 255 first.
        out[0] = u8_to_unit(p[0]);
        out[1] = epp >= 2 ? u8_to_unit(p[1]) : 0.0f;
        out[2] = epp >= 3 ? u8_to_unit(p[2]) : 0.0f;
        out[3] = epp == 4 ? u8_to_unit(p[3]) : 1.0f;
        return 1;
    }
    if (f == 5 || f == 6) {
        const float* p = f32_for(d, size_t(i) + 1, epp);
        if (!p) return 0;
        p += size_t(i) * epp;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = epp == 4 ? p[3] : 1.0f;
        return 1;
    }
    return 0;
}

int Image::get_pixel_2d(uint32_t x, uint32_t y, float* out) const {
    uint32_t i;
    return index_2d(_data, x, y, &i) ? get_pixel(i, out) : 0;
}

} // namespace ksc
