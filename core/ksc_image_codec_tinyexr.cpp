#include "ksc_image_codec_tinyexr.h"

#include "ksc_image.h"
#include "ksc_image_decoders.h"
#include "ksc_utils_file.h"

#include <tinyexr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace ksc {

namespace {

// The reader's message on one log line: line breaks become spaces, trailing ones go.
void one_line(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text);
    size_t n = strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' '))
        out[--n] = 0;
    for (size_t i = 0; i < n; ++i)
        if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

// Header checks that tinyexr leaves out, done before it allocates anything for the picture. Sizes
// are formed in 64 bits from the header's 32-bit fields.
const int EXR_REFUSED = 1;
// No EXR compression gives more than about 1.4 kB per byte read (zlib's 1032 for 4/3 of PXR24).
const uint64_t EXR_MAX_EXPANSION = 2048;

// Scanlines per block for each compression; tiles use the tile size instead.
int64_t exr_lines_per_block(int compression) {
    switch (compression) {
    case TINYEXR_COMPRESSIONTYPE_ZIP:
    case 5: // PXR24
        return 16;
    case TINYEXR_COMPRESSIONTYPE_PIZ:
    case 6: // B44
    case 7: // B44A
        return 32;
    default:
        return 1;
    }
}

int64_t ceil_div(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

// False when the file is not an EXR single-part picture whose declared sizes it can hold; a picture
// above the size limits is refused with a line that names the file.
bool header_fits(Plugin* codec, const char* file, const unsigned char* data, size_t size) {
    EXRVersion version;
    if (ParseEXRVersionFromMemory(&version, data, size) != TINYEXR_SUCCESS) return true; // the reader says why
    if (version.multipart || version.non_image) return true;
    EXRHeader header;
    InitEXRHeader(&header);
    const char* err = nullptr;
    if (ParseEXRHeaderFromMemory(&header, &version, data, size, &err) != TINYEXR_SUCCESS) {
        if (err) FreeEXRErrorMessage(err);
        FreeEXRHeader(&header);
        return true;
    }
    const int64_t w = int64_t(header.data_window.max_x) - header.data_window.min_x + 1;
    const int64_t h = int64_t(header.data_window.max_y) - header.data_window.min_y + 1;
    bool fits = image_size_allowed(w, h);
    if (!fits) {
        codec->tracef_error("loading %s refused: %lld x %lld pixels is above the limit of %u x %u", file,
                            static_cast<long long>(w), static_cast<long long>(h), IMAGE_MAX_SIDE,
                            IMAGE_MAX_SIDE);
    } else {
        uint64_t bytes_per_pixel = 0;
        for (int i = 0; i < header.num_channels; ++i)
            bytes_per_pixel += header.pixel_types[i] == TINYEXR_PIXELTYPE_HALF ? 2 : 4;
        const bool tiled = header.tiled != 0;
        fits = header.num_channels > 0 && header.num_channels <= 1024 &&
               (!tiled || image_size_allowed(header.tile_size_x, header.tile_size_y));
        if (fits) {
            const int64_t blocks = tiled ? ceil_div(w, header.tile_size_x) * ceil_div(h, header.tile_size_y)
                                         : ceil_div(h, exr_lines_per_block(header.compression_type));
            // Every block has an 8-byte entry in the offset table, and no block expands beyond the
            // compression's limit.
            fits = uint64_t(blocks) * 8 <= size &&
                   uint64_t(w) * uint64_t(h) * bytes_per_pixel <= uint64_t(size) * EXR_MAX_EXPANSION;
        }
        if (!fits) codec->tracef_error("loading %s failed: the header declares more than the file holds", file);
    }
    FreeEXRHeader(&header);
    return fits;
}

} // namespace

ImageCodecTinyEXR::ImageCodecTinyEXR() {
    set_type(PLUGIN_TYPE_IMAGE_CODEC);
    set_name("tinyexr");
    set_description("EXR image loader.");
    set_author("Kestrun");
    char info[128];
    snprintf(info, sizeof(info), "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    set_build_info(info);
    set_version(0, 1, 0);
}

ImageCodecTinyEXR::~ImageCodecTinyEXR() {}

int ImageCodecTinyEXR::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return 1;
}

int ImageCodecTinyEXR::terminate() {
    if (is_initialized()) Plugin::terminate();
    return 1;
}

bool ImageCodecTinyEXR::load_image_from_file(Image* image, const char* file, bool, PIXEL_FORMAT) {
    if (!image || !file || !*file) return false;
    unsigned int size = 0;
    unsigned char* data = utils::file_content_read(file, &size);
    if (!data) {
        tracef_error("loading %s failed: cannot read the file", file);
        return false;
    }
    float* rgba = nullptr;
    int w = 0, h = 0;
    const char* err = nullptr;
    int result = EXR_REFUSED;
    // The reader is C++ and may throw: nothing of it passes this point.
    try {
        if (header_fits(this, file, data, size)) result = LoadEXRFromMemory(&rgba, &w, &h, data, size, &err);
    } catch (const std::exception& e) {
        utils::file_content_free(data);
        tracef_error("loading %s failed: %s", file, e.what());
        return false;
    } catch (...) {
        utils::file_content_free(data);
        tracef_error("loading %s failed.", file);
        return false;
    }
    utils::file_content_free(data);
    if (result != TINYEXR_SUCCESS) {
        if (err && *err) {
            char text[512];
            one_line(text, sizeof(text), err);
            tracef_error("loading %s failed: %s", file, text);
        } else if (result != EXR_REFUSED) {
            tracef_error("loading %s failed.", file);
        }
        if (err) FreeEXRErrorMessage(err);
        free(rgba);
        return false;
    }
    // The header was checked, but the picture delivered is what gets copied.
    if (!rgba || !image_size_allowed(w, h)) {
        free(rgba);
        tracef_error("loading %s failed: empty image", file);
        return false;
    }
    if (!image->create(uint32_t(w), uint32_t(h), 1, PIXEL_FORMAT_RGBA_F32, false, true)) {
        free(rgba);
        tracef_error("loading %s failed: no memory for %d x %d pixels", file, w, h);
        return false;
    }
    memcpy(image->get_f32_ptr(), rgba, size_t(w) * size_t(h) * 4 * sizeof(float));
    free(rgba);
    tracef("EXR image (%s) loaded - Size: %d x %d", file, w, h);
    return true;
}

bool ImageCodecTinyEXR::load_image_from_memory(Image*, unsigned char*, unsigned, bool, PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::load_hdr_image_from_file(Image*, const char*, bool, PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::load_hdr_image_from_memory(Image*, unsigned char*, unsigned, bool, PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::save_image_to_file(Image*, const char*, const char*, const char*) {
    return false;
}

bool ImageCodecTinyEXR::free_image_resources(Image*) {
    return true;
}

} // namespace ksc
