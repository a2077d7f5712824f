#include "periphery/ksc_qrcode.h"

#include "base/ksc_log.h"
#include "gpu/ksc_texture_data.h"

#include <qrcodegen/qrcodegen.h>
#include <zbar.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ksc {

namespace {

// The decoder takes 32-bit sizes; larger images are refused rather than wrapped.
const uint64_t kMaxScanPixels = 0x7fffffffu;
// Codes drawn one pixel per module often escape the decoder at their own size but read at twice
// it; images up to this many pixels get that second look.
const uint64_t kMaxRetryPixels = 4u * 1024u * 1024u;

struct Decoded {
    std::string payload;
    int corners[8];
};

// The first QR code the decoder reads in a grey buffer. -1 when no decoder can be made, 0 when no
// code decodes, 1 with out filled.
int decode_first(const unsigned char* grey, uint32_t width, uint32_t height, Decoded* out) {
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    if (!scanner || !image) {
        if (image) zbar::zbar_image_destroy(image);
        if (scanner) zbar::zbar_image_scanner_destroy(scanner);
        return -1;
    }
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Payload bytes as they were encoded, not re-encoded by a guessed character set.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, width, height);
    zbar::zbar_image_set_data(image, grey, static_cast<unsigned long>(width) * height, nullptr);

    int found = 0;
    if (zbar::zbar_scan_image(scanner, image) > 0) {
        for (const zbar::zbar_symbol_t* sym = zbar::zbar_image_first_symbol(image); sym;
             sym = zbar::zbar_symbol_next(sym)) {
            if (zbar::zbar_symbol_get_type(sym) != zbar::ZBAR_QRCODE) continue;
            if (zbar::zbar_symbol_get_loc_size(sym) < 4) continue;
            const char* data = zbar::zbar_symbol_get_data(sym);
            unsigned int size = zbar::zbar_symbol_get_data_length(sym);
            out->payload.assign(data ? data : "", data ? size : 0);
            // The decoder goes top-left, bottom-left, bottom-right, top-right (in the code's own
            // orientation); callers get them clockwise from the top-left.
            static const unsigned kOrder[4] = {0, 3, 2, 1};
            for (int i = 0; i < 4; ++i) {
                out->corners[2 * i] = zbar::zbar_symbol_get_loc_x(sym, kOrder[i]);
                out->corners[2 * i + 1] = zbar::zbar_symbol_get_loc_y(sym, kOrder[i]);
            }
            found = 1;
            break;
        }
    }
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return found;
}

// decode_first, and for small images that hold no readable code a second try at twice the size
// (corners scaled back).
int locate(const unsigned char* grey, uint32_t width, uint32_t height, Decoded* out) {
    int result = decode_first(grey, width, height, out);
    if (result != 0) return result;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pixels > kMaxRetryPixels) return 0;

    const uint32_t w2 = width * 2, h2 = height * 2;
    unsigned char* big = static_cast<unsigned char*>(malloc(static_cast<size_t>(pixels) * 4));
    if (!big) return 0;
    for (uint32_t y = 0; y < h2; ++y) {
        const unsigned char* src = grey + static_cast<size_t>(y / 2) * width;
        unsigned char* dst = big + static_cast<size_t>(y) * w2;
        for (uint32_t x = 0; x < w2; ++x)
            dst[x] = src[x / 2];
    }
    result = decode_first(big, w2, h2, out);
    free(big);
    if (result == 1)
        for (int& c : out->corners)
            c /= 2;
    return result;
}

// Logs the code and writes the requested outputs. The payload gets at most capacity - 1 bytes and
// a NUL; length gets the count copied.
void report(const Decoded& code, int capacity, int* length, char* payload, int* corners) {
    const int size = static_cast<int>(code.payload.size());
    LogMgr* log = LogMgr::get();
    log->tracef("QR code info:");
    log->tracef("- version: %d", 0);
    log->tracef("- ECC level: %c", '?');
    log->tracef("- mask: %d", -1);
    log->tracef("- data type: %d (%s)", 0, _data_type_str(0));
    log->tracef("- length: %d", size);
    log->tracef("- payload: %s", code.payload.c_str());

    if (corners) memcpy(corners, code.corners, sizeof(code.corners));
    const int count = size < capacity - 1 ? size : capacity - 1;
    if (length) *length = count;
    if (payload) {
        memcpy(payload, code.payload.data(), static_cast<size_t>(count));
        payload[count] = '\0';
    }
}

int bytes_per_scan_pixel(PIXEL_FORMAT format) {
    switch (format) {
    case PIXEL_FORMAT_RGB_U8:
    case PIXEL_FORMAT_BGR_U8:
        return 3;
    case PIXEL_FORMAT_RGBA_U8:
        return 4;
    case PIXEL_FORMAT_R_U8:
        return 1;
    default:
        return 0;
    }
}

struct VersionText {
    char text[32];
    VersionText() {
        unsigned major = 0, minor = 0, patch = 0;
        zbar::zbar_version(&major, &minor, &patch);
        snprintf(text, sizeof(text), "%u.%u.%u", major, minor, patch);
    }
};

} // namespace

const char* _data_type_str(int data_type) {
    switch (data_type) {
    case 1:
        return "NUMERIC";
    case 2:
        return "ALPHA";
    case 4:
        return "BYTE";
    case 8:
        return "KANJI";
    default:
        return "unknown";
    }
}

const char* qrcode::get_version() {
    static const VersionText version;
    return version.text;
}

int qrcode::scan_v1(unsigned char* grey, int width, int height, int* length, char* payload, int* corners) {
    if (!grey || width <= 0 || height <= 0) return 0;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxScanPixels) return 0;

    Decoded code;
    const int found = locate(grey, static_cast<uint32_t>(width), static_cast<uint32_t>(height), &code);
    if (found < 0) return 0;
    if (found == 1) report(code, MAX_PAYLOAD_SIZE, length, payload, corners);
    return 1;
}

int qrcode::scan_v2(TextureData* data, int threshold, int* length, char* payload, int* corners) {
    if (!data) return 0;
    const PIXEL_FORMAT format = data->get_pixel_format();
    const int bpp = bytes_per_scan_pixel(format);
    if (bpp == 0) return 0;

    const uint32_t width = data->get_width();
    const uint32_t height = data->get_height();
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const unsigned char* src = data->get_pixmap_u8_ptr();
    // The pixels come from the same image as the size; its capacity says how many there really are.
    const Image& front = data->get_num_layers() > 0 ? data->layers.layer_images[0] : data->image;
    if (!src || pixels == 0 || pixels > kMaxScanPixels) return 0;
    if (front.get_u8_capacity() < pixels * static_cast<uint64_t>(bpp)) return 0;

    unsigned char* grey = static_cast<unsigned char*>(malloc(static_cast<size_t>(pixels)));
    if (!grey) return 0;
    for (size_t i = 0; i < static_cast<size_t>(pixels); ++i) {
        const unsigned char* p = src + i * static_cast<size_t>(bpp);
        const int level = bpp == 1 ? p[0] : (p[0] + p[1] + p[2]) / 3;
        grey[i] = level > threshold ? 255 : 0;
    }

    Decoded code;
    const int found = locate(grey, width, height, &code);
    free(grey);
    if (found < 0) return 0;
    if (found == 1) {
        const int capacity = length && *length > 0 ? *length : MAX_PAYLOAD_SIZE;
        report(code, capacity, length, payload, corners);
    }
    return 1;
}

bool qrcode::gen_v1(const char* text, TextureData* data, int ecc_level) {
    if (!text || !data) return false;
    if (ecc_level < qrcodegen_Ecc_LOW || ecc_level > qrcodegen_Ecc_HIGH) return false;

    uint8_t temp[qrcodegen_BUFFER_LEN_MAX];
    uint8_t code[qrcodegen_BUFFER_LEN_MAX];
    if (!qrcodegen_encodeText(text, temp, code, static_cast<qrcodegen_Ecc>(ecc_level), qrcodegen_VERSION_MIN,
                              qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, true))
        return false;

    const int modules = qrcodegen_getSize(code);
    const uint32_t side = static_cast<uint32_t>(modules) + 12;
    if (!data->image.create(side, side, 1, PIXEL_FORMAT_R_U8, true, true)) return false;
    data->type = TEXTURE_TYPE_2D;

    unsigned char* pixels = data->image.get_u8_ptr();
    memset(pixels, 255, static_cast<size_t>(side) * side);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (qrcodegen_getModule(code, x, y)) pixels[static_cast<size_t>(6 + y) * side + 6 + x] = 0;
    return true;
}

} // namespace ksc
