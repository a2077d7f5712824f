#include "ksc_image_codec_tinyexr.h"

#include "ksc_image.h"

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
    float* rgba = nullptr;
    int w = 0, h = 0;
    const char* err = nullptr;
    int result;
    // The reader is C++ and may throw: nothing of it passes this point.
    try {
        result = LoadEXR(&rgba, &w, &h, file, &err);
    } catch (const std::exception& e) {
        tracef_error("loading %s failed: %s", file, e.what());
        return false;
    } catch (...) {
        tracef_error("loading %s failed.", file);
        return false;
    }
    if (result != TINYEXR_SUCCESS) {
        if (err && *err) {
            char text[512];
            one_line(text, sizeof(text), err);
            tracef_error("loading %s failed: %s", file, text);
        } else {
            tracef_error("loading %s failed.", file);
        }
        if (err) FreeEXRErrorMessage(err);
        free(rgba);
        return false;
    }
    if (!rgba || w <= 0 || h <= 0) {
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
