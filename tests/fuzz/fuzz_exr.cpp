// EXR files read by the built-in tinyexr codec.
#include "fuzz_target.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_tinyexr.h"

#include <cstddef>
#include <cstdint>

// Each input is decoded from a file into a fresh image as RGBA floats by one codec that lives for
// the whole process; the load's result is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ksc::ImageCodecTinyEXR* codec = new ksc::ImageCodecTinyEXR;
    const char* file = kesfuzz::input_file(data, size);
    ksc::Image image;
    codec->load_image_from_file(&image, file, false, ksc::PIXEL_FORMAT_RGBA_F32);
    return 0;
}
