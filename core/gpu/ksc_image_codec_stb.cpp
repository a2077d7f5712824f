#include "gpu/ksc_image_codec_stb.h"

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_decoders.h"
#include "base/ksc_log.h"
#include "base/ksc_utils_file.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace ksc {

namespace {

const char* const STB_DESCRIPTION =
    "STB image loader. Supported formats: *.JPEG, *.PNG, *.TGA, *.BMP, *.PSD, *.GIF, *.HDR, *.PIC";

// Low 8 bits of the truncated v x 255; negative products give 0, values above 1 are not clamped.
uint8_t unit_to_u8(float v) {
    const float p = v * 255.0f;
    if (!(p > 0.0f) || p >= 4294967296.0f) return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(p));
}

int jpeg_quality(const char* options) {
    static const struct {
        const char* text;
        int quality;
    } table[] = {{"quality_100", 100}, {"quality_90", 90}, {"quality_80", 80}, {"quality_70", 70},
                 {"quality_60", 60},   {"quality_50", 50}, {"quality_40", 40}, {"quality_30", 30},
                 {"quality_20", 20},   {"quality_10", 10}};
    if (!options) return 90;
    for (const auto& e : table)
        if (strcmp(options, e.text) == 0) return e.quality;
    return 90;
}

// Bytes per pixel of the 8-bit formats the writers take; 0 for the others.
int u8_components(PIXEL_FORMAT f) {
    switch (f) {
    case PIXEL_FORMAT_RGBA_U8:
    case PIXEL_FORMAT_BGRA_U8:
        return 4;
    case PIXEL_FORMAT_RGB_U8:
    case PIXEL_FORMAT_BGR_U8:
        return 3;
    case PIXEL_FORMAT_RG_U8:
        return 2;
    case PIXEL_FORMAT_R_U8:
        return 1;
    default:
        return 0;
    }
}

// Most pixels one byte of input can give in each format left to stb_image, by its tightest coding
// (1-bit rows, runs, LZW strings, packets). A header that declares more than the whole input could
// code is damaged or hostile: decoding it would only fill a huge picture with nothing.
uint64_t stb_pixels_per_byte(const unsigned char* data, unsigned size) {
    static const struct {
        const char* magic;
        uint64_t pixels_per_byte;
    } formats[] = {
        {"BM", 8}, {"GIF8", 4096}, {"8BPS", 64},       {"\x53\x80\xF6\x34", 16384},
        {"P5", 1}, {"P6", 1},      {"#?RADIANCE", 16}, {"#?RGBE", 16},
    };
    for (const auto& f : formats) {
        const size_t n = strlen(f.magic);
        if (size >= n && memcmp(data, f.magic, n) == 0) return f.pixels_per_byte;
    }
    return 64; // TGA, which has no signature: runs of 128 one-byte pixels in 2 bytes
}

bool is_pnm(const unsigned char* data, unsigned size) {
    return size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

// stb_image reads the numbers of a PNM header into an int without a bound; a header with a number
// of more than nine digits is not handed to it. Whitespace and comments are skipped as it skips them.
bool pnm_numbers_fit(const unsigned char* data, unsigned size) {
    size_t i = 2;
    for (int number = 0; number < 3; ++number) {
        while (i < size) {
            if (data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r')) {
                ++i;
            } else if (data[i] == '#') {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
            } else {
                break;
            }
        }
        size_t digits = 0;
        for (; i < size && data[i] >= '0' && data[i] <= '9'; ++i)
            ++digits;
        if (digits > 9) return false;
        if (digits == 0) break;
    }
    return true;
}

bool is_radiance(const unsigned char* data, unsigned size) {
    return (size >= 10 && memcmp(data, "#?RADIANCE", 10) == 0) ||
           (size >= 6 && memcmp(data, "#?RGBE", 6) == 0);
}

// Where a Radiance file's pixels start: after its header lines up to an empty one (for stb_image,
// also one that starts with a zero byte), then the line of the size, each line read up to its
// newline as stb_image reads them.
size_t radiance_pixels_start(const unsigned char* data, unsigned size) {
    size_t at = 0;
    auto line_is_empty = [&] {
        const bool empty = at >= size || data[at] == '\n' || data[at] == '\0';
        while (at < size && data[at] != '\n')
            ++at;
        if (at < size) ++at;
        return empty;
    };
    line_is_empty(); // the identifier
    while (!line_is_empty()) {
    }
    line_is_empty(); // the size
    return at;
}

// stb_image's Radiance reader loops for ever on a run-length scanline that gives a count of 0 for
// literal bytes while pixels are left, which every file cut inside such a scanline gives (past the
// end it reads zeros). Its reading is followed byte by byte; false for such a file.
bool radiance_scanlines_end(const unsigned char* data, unsigned size, int width, int height) {
    if (width < 8 || width >= 32768) return true; // flat pixels, read with no count
    size_t at = radiance_pixels_start(data, size);
    auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    for (int row = 0; row < height; ++row) {
        const unsigned c1 = next(), c2 = next();
        unsigned length = next();
        if (c1 != 2 || c2 != 2 || (length & 0x80)) return true; // the reader reads flat pixels from here
        length = (length << 8) | next();
        if (length != unsigned(width)) return true; // refused by the reader
        for (int component = 0; component < 4; ++component) {
            for (int x = 0; x < width;) {
                unsigned count = next();
                const unsigned left = unsigned(width - x);
                if (count > 128) {
                    count -= 128;
                    next(); // the repeated byte
                } else if (count == 0) {
                    return false;
                } else {
                    at = std::min<size_t>(at + count, size);
                }
                if (count > left) return true; // refused by the reader
                x += int(count);
            }
        }
    }
    return true;
}

bool is_pic(const unsigned char* data, unsigned size) {
    return size >= 92 && memcmp(data, "\x53\x80\xF6\x34", 4) == 0 && memcmp(data + 88, "PICT", 4) == 0;
}

// stb_image's PIC reader converts the picture it failed to decode, a null pointer, whenever the
// channel count asked differs from its four. Its reading is followed here as it reads (past the end
// a byte reads as zero, and the end is tested after a count and before each value); false when it
// would fail.
bool pic_packets_decode(const unsigned char* data, unsigned size, int width, int height) {
    size_t at = 104; // magic, version, comment, "PICT", width, height, ratio, fields, pad
    auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    auto ended = [&] { return at >= size; };
    struct Packet {
        unsigned type;
        size_t values; // bytes per pixel: one per channel bit of the top four
    } packets[10];
    int count = 0;
    for (bool chained = true; chained;) {
        if (count == 10) return false;
        chained = next() != 0;
        const unsigned bits = next();
        packets[count].type = next();
        packets[count].values = size_t(__builtin_popcount(next() & 0xF0u));
        ++count;
        if (ended() || bits != 8) return false;
    }
    // Pixels are values read one byte at a time, each after a test of the end.
    auto take = [&](size_t pixels, size_t values) {
        const size_t bytes = pixels * values;
        if (bytes > size - std::min<size_t>(at, size)) return false;
        at += bytes;
        return true;
    };
    for (int y = 0; y < height; ++y) {
        for (int p = 0; p < count; ++p) {
            const Packet& packet = packets[p];
            if (packet.type > 2) return false;
            if (packet.type == 0) {
                if (!take(size_t(width), packet.values)) return false;
                continue;
            }
            for (long left = width; left > 0;) {
                long run = long(next());
                if (ended()) return false;
                if (packet.type == 1) {
                    run = std::min(run, left);
                    if (!take(1, packet.values)) return false;
                } else if (run >= 128) {
                    if (run == 128) {
                        const long high = long(next());
                        run = high << 8 | long(next());
                    } else {
                        run -= 127;
                    }
                    if (run > left || !take(1, packet.values)) return false;
                } else {
                    ++run;
                    if (run > left || !take(size_t(run), packet.values)) return false;
                }
                left -= run;
            }
        }
    }
    return true;
}

// The declared size is read before anything is allocated; a picture above the limits is refused
// with a line that names it, the only message the codec writes.
void log_refused(Plugin* codec, const char* source, int64_t w, int64_t h) {
    codec->tracef_error("loading %s refused: %lld x %lld pixels is above the limit of %u x %u", source,
                        static_cast<long long>(w), static_cast<long long>(h), IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
}

PIXEL_FORMAT decoded_format(bool as_float, int channels) {
    if (as_float)
        return channels == 1   ? PIXEL_FORMAT_R_F32
               : channels == 4 ? PIXEL_FORMAT_RGBA_F32
                               : PIXEL_FORMAT_RGB_F32;
    return channels == 1   ? PIXEL_FORMAT_R_U8
           : channels == 2 ? PIXEL_FORMAT_RG_U8
           : channels == 4 ? PIXEL_FORMAT_RGBA_U8
                           : PIXEL_FORMAT_RGB_U8;
}

// PNG and JPEG: libpng and libjpeg-turbo decode into 8-bit pixels; float requests take the stb
// decoder's conversion of them.
bool store_decoded(Image* image, const DecodedImage& d, bool as_float, int channels) {
    if (!image->create(d.width, d.height, 1, decoded_format(as_float, channels), false, true)) return false;
    const size_t count = size_t(d.width) * size_t(d.height);
    if (as_float)
        image_u8_to_linear_f32(d.pixels, image->get_f32_ptr(), count, channels);
    else
        memcpy(image->get_u8_ptr(), d.pixels, count * size_t(channels));
    return true;
}

// The formats left to stb_image, after the checks that keep it from its faults and from headers
// that declare more than the limits or the data allow.
bool decode_with_stb(Plugin* codec, Image* image, const unsigned char* data, unsigned size, bool as_float,
                     int channels, const char* source) {
    // stb_image takes any input that starts with 0xFF for a JPEG file, and its JPEG reader is the one
    // libjpeg-turbo replaces: such an input is not handed to it (only a TGA with an identification
    // field of 255 bytes could start so).
    if (size == 0 || data[0] == 0xFF) return false;
    // PNM, which the codec does not list, is read as far as stb_image reads it soundly: its 16-bit
    // samples it takes in the wrong byte order and converts past the end of its buffers.
    if (is_pnm(data, size) && (!pnm_numbers_fit(data, size) || stbi_is_16_bit_from_memory(data, int(size))))
        return false;
    int w = 0, h = 0, file_channels = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &file_channels)) return false;
    if (!image_size_allowed(w, h)) {
        log_refused(codec, source, w, h);
        return false;
    }
    if (uint64_t(w) * uint64_t(h) > uint64_t(size) * stb_pixels_per_byte(data, size)) return false;
    if (is_radiance(data, size) && !radiance_scanlines_end(data, size, w, h)) return false;
    if (is_pic(data, size) && !pic_packets_decode(data, size, w, h)) return false;

    // Float pixels of 8-bit formats come from the same conversion as stb_image's, by table instead
    // of a power per value; only Radiance files are decoded as floats.
    w = h = 0;
    const bool hdr = stbi_is_hdr_from_memory(data, int(size)) != 0;
    void* pixels =
        as_float && hdr
            ? static_cast<void*>(stbi_loadf_from_memory(data, int(size), &w, &h, &file_channels, channels))
            : static_cast<void*>(stbi_load_from_memory(data, int(size), &w, &h, &file_channels, channels));
    if (!pixels) return false;
    bool ok = image_size_allowed(w, h) &&
              image->create(uint32_t(w), uint32_t(h), 1, decoded_format(as_float, channels), false, true);
    if (ok) {
        const size_t count = size_t(w) * size_t(h);
        if (as_float && hdr)
            memcpy(image->get_f32_ptr(), pixels, count * size_t(channels) * sizeof(float));
        else if (as_float)
            image_u8_to_linear_f32(static_cast<const uint8_t*>(pixels), image->get_f32_ptr(), count,
                                   channels);
        else
            memcpy(image->get_u8_ptr(), pixels, count * size_t(channels));
    }
    stbi_image_free(pixels);
    return ok;
}

// Decodes with the channel count and float-ness asked into a new owned image buffer: PNG and JPEG
// through libpng and libjpeg-turbo, the rest through stb_image. `name` is the file name for the
// refusal line, null for memory. Failures are the callers' to report.
bool decode(Plugin* codec, Image* image, const unsigned char* data, unsigned size, bool as_float,
            int channels, const char* name) {
    const char* source = name ? name : "image from memory";
    if (size > unsigned(INT_MAX)) return false;
    DecodedImage decoded;
    IMAGE_DECODE_RESULT result = decode_png(data, size, channels, &decoded);
    if (result == IMAGE_DECODE_NOT_MINE) result = decode_jpeg(data, size, channels, &decoded);
    if (result == IMAGE_DECODE_NOT_MINE)
        return decode_with_stb(codec, image, data, size, as_float, channels, source);
    if (result == IMAGE_DECODE_TOO_LARGE) log_refused(codec, source, decoded.width, decoded.height);
    const bool ok = result == IMAGE_DECODE_OK && store_decoded(image, decoded, as_float, channels);
    delete[] decoded.pixels;
    return ok;
}

// The whole file plus a terminating zero byte, counted in `size`: regular files below INT_MAX bytes.
unsigned char* read_file(const char* file, unsigned* size) {
    unsigned length = 0;
    unsigned char* buffer = utils::file_content_read_capped(file, unsigned(INT_MAX) - 1, &length, true);
    if (!buffer) return nullptr;
    *size = length + 1;
    return buffer;
}

// The decode step shared by the memory and file forms.
bool load_any(Plugin* codec, Image* image, const unsigned char* data, unsigned size, PIXEL_FORMAT wanted,
              const char* name) {
    if (!image || !data || size == 0) return false;
    const bool as_float =
        wanted == PIXEL_FORMAT_RGB_F32 || wanted == PIXEL_FORMAT_RGBA_F32 || wanted == PIXEL_FORMAT_R_F32;
    int channels;
    switch (wanted) {
    case PIXEL_FORMAT_RGBA_U8:
    case PIXEL_FORMAT_RGBA_F32:
        channels = 4;
        break;
    case PIXEL_FORMAT_R_F32:
    case PIXEL_FORMAT_R_U8:
        channels = 1;
        break;
    case PIXEL_FORMAT_RG_U8:
        channels = 2;
        break;
    default:
        channels = 3;
        break; // the BGR orders and the half-float formats included
    }
    return decode(codec, image, data, size, as_float, channels, name);
}

bool load_hdr(Plugin* codec, Image* image, const unsigned char* data, unsigned size, PIXEL_FORMAT wanted,
              const char* name) {
    if (!image || !data || size == 0) return false;
    return decode(codec, image, data, size, true, wanted == PIXEL_FORMAT_RGBA_F32 ? 4 : 3, name);
}

} // namespace

ImageCodecStb::ImageCodecStb() {
    set_type(PLUGIN_TYPE_IMAGE_CODEC);
    set_name("stb");
    set_description(STB_DESCRIPTION);
    set_author("Kestrun");
    char info[128];
    snprintf(info, sizeof(info), "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    set_build_info(info);
    set_version(0, 1, 0);
}

ImageCodecStb::~ImageCodecStb() {}

int ImageCodecStb::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return 1;
}

int ImageCodecStb::terminate() {
    if (is_initialized()) Plugin::terminate();
    return 1;
}

bool ImageCodecStb::load_image_from_file(Image* image, const char* file, bool, PIXEL_FORMAT wanted) {
    if (!image || !file) return false;
    unsigned size = 0;
    unsigned char* data = read_file(file, &size);
    if (!data) return false;
    const bool ok = load_any(this, image, data, size, wanted, file);
    delete[] data;
    return ok;
}

bool ImageCodecStb::load_hdr_image_from_file(Image* image, const char* file, bool, PIXEL_FORMAT wanted) {
    if (!image || !file) return false;
    unsigned size = 0;
    unsigned char* data = read_file(file, &size);
    if (!data) return false;
    const bool ok = load_hdr(this, image, data, size, wanted, file);
    delete[] data;
    return ok;
}

bool ImageCodecStb::load_image_from_memory(Image* image, unsigned char* data, unsigned size, bool,
                                           PIXEL_FORMAT wanted) {
    return load_any(this, image, data, size, wanted, nullptr);
}

bool ImageCodecStb::load_hdr_image_from_memory(Image* image, unsigned char* data, unsigned size, bool,
                                               PIXEL_FORMAT wanted) {
    return load_hdr(this, image, data, size, wanted, nullptr);
}

namespace {

// The encoders write into memory; the file is then replaced whole (its part file renamed over it), so
// a failed or interrupted save leaves the old file, or none, never part of a picture.
struct MemorySink {
    std::vector<unsigned char> bytes;
    bool failed;
};

void write_to_sink(void* context, void* data, int size) {
    MemorySink* sink = static_cast<MemorySink*>(context);
    if (size <= 0 || sink->failed) return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (sink->bytes.size() + size_t(size) > size_t(UINT_MAX))
        sink->failed = true;
    else
        sink->bytes.insert(sink->bytes.end(), p, p + size);
}

// Runs `encode` into memory and replaces the file with its bytes (the writer logs a refusal or a
// failed write with the file's name); true when the whole file took its place.
template <typename Encode> bool write_checked(const char* path, Encode&& encode) {
    // A file the writer refuses (a folder, a FIFO, a link) is said before any encoding.
    if (!utils::file_writable(path)) return false;
    MemorySink sink{{}, false};
    if (encode(&sink) == 0 || sink.failed) return false;
    return utils::file_content_replace(path, sink.bytes.data(), unsigned(sink.bytes.size()));
}

bool known_save_type(const char* type) {
    return strcmp(type, "jpg") == 0 || strcmp(type, "png") == 0 || strcmp(type, "bmp") == 0 ||
           strcmp(type, "tga") == 0;
}

} // namespace

bool ImageCodecStb::save_image_to_file(Image* image, const char* file, const char* file_type,
                                       const char* options) {
    if (!image || !file) return false;
    const char* type = (file_type && *file_type) ? file_type : "jpg";
    const int quality = jpeg_quality(options && *options ? options : "quality_90");
    const PIXEL_FORMAT format = image->get_pixel_format();
    const uint32_t w = image->get_width();
    const uint32_t h = image->get_height();
    // The writers take int sizes and an int row stride of up to 4 bytes per pixel.
    if (w == 0 || h == 0 || w > uint32_t(INT_MAX / 4) || h > uint32_t(INT_MAX)) return false;
    const size_t pixels = size_t(w) * size_t(h);

    const int comp = u8_components(format);
    if (comp > 0 && image->get_u8_ptr()) {
        if (image->get_u8_capacity() < pixels * size_t(comp)) return false;
        const uint8_t* data = image->get_u8_ptr();
        if (!known_save_type(type)) {
            LogMgr::get()->tracef_error(
                "Image codec stb - %s not saved: unknown image type \"%s\" (jpg, png, "
                "bmp or tga).",
                file, type);
            return false;
        }
        return write_checked(file, [&](MemorySink* sink) {
            if (strcmp(type, "jpg") == 0)
                return stbi_write_jpg_to_func(write_to_sink, sink, int(w), int(h), comp, data, quality);
            if (strcmp(type, "png") == 0) {
                stbi_write_png_compression_level = 8;
                return stbi_write_png_to_func(write_to_sink, sink, int(w), int(h), comp, data, int(w) * comp);
            }
            if (strcmp(type, "bmp") == 0)
                return stbi_write_bmp_to_func(write_to_sink, sink, int(w), int(h), comp, data);
            return stbi_write_tga_to_func(write_to_sink, sink, int(w), int(h), comp, data);
        });
    }

    // Float images are written as JPEG whatever type was asked.
    if ((format == PIXEL_FORMAT_RGB_F32 || format == PIXEL_FORMAT_RGBA_F32) && image->get_f32_ptr()) {
        const size_t channels = format == PIXEL_FORMAT_RGBA_F32 ? 4 : 3;
        if (image->get_f32_capacity() < pixels * channels) return false;
        uint8_t* rgba = new (std::nothrow) uint8_t[pixels * 4];
        if (!rgba) return false;
        const float* src = image->get_f32_ptr();
        for (size_t i = 0; i < pixels; ++i) {
            const float* p = src + i * channels;
            rgba[i * 4] = unit_to_u8(p[0]);
            rgba[i * 4 + 1] = unit_to_u8(p[1]);
            rgba[i * 4 + 2] = unit_to_u8(p[2]);
            rgba[i * 4 + 3] = channels == 4 ? unit_to_u8(p[3]) : 255;
        }
        const bool written = write_checked(file, [&](MemorySink* sink) {
            return stbi_write_jpg_to_func(write_to_sink, sink, int(w), int(h), 4, rgba, quality);
        });
        delete[] rgba;
        return written;
    }
    return false;
}

bool ImageCodecStb::free_image_resources(Image*) {
    return false;
}

} // namespace ksc
