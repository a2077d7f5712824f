#include "gpu/ksc_image_decoders.h"

#include <png.h>
// libjpeg's header needs FILE and size_t declared before it.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

namespace ksc {

bool image_size_allowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= int64_t(IMAGE_MAX_SIDE) && height <= int64_t(IMAGE_MAX_SIDE) &&
           uint64_t(width) * uint64_t(height) <= IMAGE_MAX_PIXELS;
}

bool image_is_png(const uint8_t* data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data && size >= 8 && memcmp(data, signature, 8) == 0;
}

bool image_is_jpeg(const uint8_t* data, size_t size) {
    return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {

// Deflate codes at most 258 bytes in 2 bits: no PNG's filtered rows exceed 1032 bytes per byte read.
const uint64_t DEFLATE_MAX_EXPANSION = 1032;
// A baseline JPEG spends at least 2 bits on every 8 x 8 block of every component.
const uint64_t JPEG_MAX_PIXELS_PER_BYTE = 256;
// Far above any real progressive JPEG; a file of endless scans would otherwise keep the decoder busy.
const int JPEG_MAX_SCANS = 1000;

// Channel values of one pixel (n = 1 grey, 2 grey-alpha, 3 RGB, 4 RGBA) on a 0..full scale,
// converted to `req` channels as the stb decoder does; the results stay on the same scale.
void convert_pixel(const uint32_t* v, int n, uint32_t full, int req, uint32_t* o) {
    const uint32_t a = (n == 2 || n == 4) ? v[n - 1] : full;
    uint32_t r, g, b, y;
    if (n <= 2) {
        r = g = b = y = v[0];
    } else {
        r = v[0];
        g = v[1];
        b = v[2];
        y = (r * 77 + g * 150 + b * 29) >> 8;
    }
    switch (req) {
    case 1:
        o[0] = y;
        break;
    case 2:
        o[0] = y;
        o[1] = a;
        break;
    case 3:
        o[0] = r;
        o[1] = g;
        o[2] = b;
        break;
    default:
        o[0] = r;
        o[1] = g;
        o[2] = b;
        o[3] = a;
        break;
    }
}

// Canonical pixels (n channels of `bytes` bytes each, 16-bit ones big-endian) into a new 8-bit
// buffer of `req` channels; null when memory runs out.
uint8_t* convert_pixels(const uint8_t* src, size_t pixels, int n, int bytes, int req) {
    uint8_t* dst = new (std::nothrow) uint8_t[pixels * size_t(req)];
    if (!dst) return nullptr;
    const uint32_t full = bytes == 2 ? 0xFFFF : 0xFF;
    const int shift = bytes == 2 ? 8 : 0;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t v[4], o[4];
        const uint8_t* p = src + i * size_t(n) * size_t(bytes);
        for (int c = 0; c < n; ++c)
            v[c] = bytes == 2 ? (uint32_t(p[c * 2]) << 8) | p[c * 2 + 1] : p[c];
        convert_pixel(v, n, full, req, o);
        for (int c = 0; c < req; ++c)
            dst[i * size_t(req) + c] = uint8_t(o[c] >> shift);
    }
    return dst;
}

// ---- PNG ----

struct PngJob {
    const uint8_t* data;
    size_t size;
    size_t pos;
    uint8_t* canonical; // freed by the caller, also after a failure
    png_bytep* rows;
    uint32_t width, height;
    int channels, bytes;
};

void png_read_memory(png_structp png, png_bytep out, png_size_t n) {
    PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (n > job->size - job->pos) png_error(png, "truncated");
    memcpy(out, job->data + job->pos, n);
    job->pos += n;
}

// libpng reports errors by jumping back; warnings are dropped (the codec writes no messages).
void png_fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void png_quiet(png_structp, png_const_charp) {}

// Every step that may jump back lives in this frame; its state is in the job, not in locals.
IMAGE_DECODE_RESULT png_run(png_structp png, png_infop info, PngJob* job) {
    if (setjmp(png_jmpbuf(png))) return IMAGE_DECODE_FAILED;
    png_set_read_fn(png, job, png_read_memory);
    // Our own limits decide, so that every refusal is the same refusal.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    job->width = png_get_image_width(png, info);
    job->height = png_get_image_height(png, info);
    if (!image_size_allowed(job->width, job->height)) return IMAGE_DECODE_TOO_LARGE;
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, a tRNS key to alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    job->channels = png_get_channels(png, info);
    job->bytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    const size_t row = size_t(job->width) * size_t(job->channels) * size_t(job->bytes);
    if (job->channels < 1 || job->channels > 4 || png_get_rowbytes(png, info) != row)
        return IMAGE_DECODE_FAILED;
    if ((uint64_t(row) + 1) * job->height > uint64_t(job->size) * DEFLATE_MAX_EXPANSION)
        return IMAGE_DECODE_FAILED;
    job->canonical = new (std::nothrow) uint8_t[row * job->height];
    job->rows = new (std::nothrow) png_bytep[job->height];
    if (!job->canonical || !job->rows) return IMAGE_DECODE_FAILED;
    for (uint32_t y = 0; y < job->height; ++y)
        job->rows[y] = job->canonical + size_t(y) * row;
    png_read_image(png, job->rows);
    return IMAGE_DECODE_OK;
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool too_big; // the library's own size limit (65500) struck before ours could
};

void jpeg_fail(j_common_ptr cinfo) {
    JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->too_big = cinfo->err->msg_code == JERR_IMAGE_TOO_BIG;
    longjmp(err->jump, 1);
}

// Warnings name damaged data that the library would paper over (with grey blocks, or by going on
// past the end of the data); a damaged file fails instead. Trace messages are dropped.
void jpeg_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
    jpeg_fail(cinfo);
}

void jpeg_progress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JPEG_MAX_SCANS)
        jpeg_fail(cinfo);
}

struct JpegJob {
    const uint8_t* data;
    size_t size;
    jpeg_progress_mgr* progress;
    uint8_t* canonical; // freed by the caller, also after a failure
    uint32_t width, height;
    int components; // of the output: 1, 3 or 4 (CMYK)
};

// Every step that may jump back lives in this frame; its state is in the job, not in locals.
IMAGE_DECODE_RESULT jpeg_run(jpeg_decompress_struct* cinfo, JpegError* err, JpegJob* job) {
    if (setjmp(err->jump)) {
        if (!err->too_big) return IMAGE_DECODE_FAILED;
        job->width = cinfo->image_width;
        job->height = cinfo->image_height;
        return IMAGE_DECODE_TOO_LARGE;
    }
    jpeg_create_decompress(cinfo);
    cinfo->progress = job->progress;
    jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(cinfo, TRUE);
    job->width = cinfo->image_width;
    job->height = cinfo->image_height;
    if (!image_size_allowed(job->width, job->height)) return IMAGE_DECODE_TOO_LARGE;
    if (uint64_t(job->width) * job->height > uint64_t(job->size) * JPEG_MAX_PIXELS_PER_BYTE)
        return IMAGE_DECODE_FAILED;
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        cinfo->out_color_space = JCS_CMYK;
    else if (cinfo->num_components == 1)
        cinfo->out_color_space = JCS_GRAYSCALE;
    else
        cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    job->components = cinfo->output_components;
    if (cinfo->output_width != job->width || cinfo->output_height != job->height ||
        (job->components != 1 && job->components != 3 && job->components != 4))
        return IMAGE_DECODE_FAILED;
    const size_t row = size_t(job->width) * size_t(job->components);
    job->canonical = new (std::nothrow) uint8_t[row * job->height];
    if (!job->canonical) return IMAGE_DECODE_FAILED;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW line = job->canonical + size_t(cinfo->output_scanline) * row;
        if (jpeg_read_scanlines(cinfo, &line, 1) != 1) return IMAGE_DECODE_FAILED;
    }
    jpeg_finish_decompress(cinfo);
    return IMAGE_DECODE_OK;
}

// The stb decoder's CMYK step: each colour is c x k / 255, rounded.
uint8_t blinn_8x8(uint8_t x, uint8_t y) {
    const unsigned t = unsigned(x) * y + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

} // namespace

IMAGE_DECODE_RESULT decode_png(const uint8_t* data, size_t size, int channels, DecodedImage* out) {
    if (!image_is_png(data, size)) return IMAGE_DECODE_NOT_MINE;
    if (!out || channels < 1 || channels > 4) return IMAGE_DECODE_FAILED;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (!png) return IMAGE_DECODE_FAILED;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return IMAGE_DECODE_FAILED;
    }
    PngJob job = {data, size, 0, nullptr, nullptr, 0, 0, 0, 0};
    IMAGE_DECODE_RESULT result = png_run(png, info, &job);
    png_destroy_read_struct(&png, &info, nullptr);
    out->width = job.width;
    out->height = job.height;
    if (result == IMAGE_DECODE_OK) {
        out->pixels =
            convert_pixels(job.canonical, size_t(job.width) * job.height, job.channels, job.bytes, channels);
        if (!out->pixels) result = IMAGE_DECODE_FAILED;
    }
    delete[] job.rows;
    delete[] job.canonical;
    return result;
}

IMAGE_DECODE_RESULT decode_jpeg(const uint8_t* data, size_t size, int channels, DecodedImage* out) {
    if (!image_is_jpeg(data, size)) return IMAGE_DECODE_NOT_MINE;
    if (!out || channels < 1 || channels > 4) return IMAGE_DECODE_FAILED;
    jpeg_decompress_struct cinfo;
    memset(&cinfo, 0, sizeof(cinfo)); // destroyable even when creating it fails
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_message;
    err.too_big = false;
    jpeg_progress_mgr progress;
    progress.progress_monitor = jpeg_progress;
    JpegJob job = {data, size, &progress, nullptr, 0, 0, 0};
    IMAGE_DECODE_RESULT result = jpeg_run(&cinfo, &err, &job);
    jpeg_destroy_decompress(&cinfo);
    out->width = job.width;
    out->height = job.height;
    if (result == IMAGE_DECODE_OK) {
        const size_t pixels = size_t(job.width) * job.height;
        if (job.components == 4) {
            // CMYK to RGB in place, as the stb decoder mixes it.
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* p = job.canonical + i * 4;
                uint8_t* o = job.canonical + i * 3;
                const uint8_t k = p[3];
                const uint8_t r = blinn_8x8(p[0], k), g = blinn_8x8(p[1], k), b = blinn_8x8(p[2], k);
                o[0] = r;
                o[1] = g;
                o[2] = b;
            }
        }
        out->pixels = convert_pixels(job.canonical, pixels, job.components == 1 ? 1 : 3, 1, channels);
        if (!out->pixels) result = IMAGE_DECODE_FAILED;
    }
    delete[] job.canonical;
    return result;
}

void image_u8_to_linear_f32(const uint8_t* src, float* dst, size_t pixels, int channels) {
    // The decoder computes in double from float operands; the table keeps its exact values.
    static float linear[256];
    static bool ready = [] {
        for (int v = 0; v < 256; ++v)
            linear[v] = static_cast<float>(
                std::pow(static_cast<double>(float(v) / 255.0f), static_cast<double>(2.2f)) *
                static_cast<double>(1.0f));
        return true;
    }();
    (void)ready;
    const int colours = (channels & 1) ? channels : channels - 1;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c) {
            const uint8_t v = src[i * size_t(channels) + c];
            dst[i * size_t(channels) + c] = c < colours ? linear[v] : float(v) / 255.0f;
        }
}

} // namespace ksc
