// The built-in image codec "stb": decodes the common 8-bit and HDR file formats and writes JPEG,
// PNG, BMP and TGA files.
#pragma once

#include "gpu/ksc_plugin_interfaces.h"

namespace ksc {

class ImageCodecStb : public ImageCodec {
public:
    ImageCodecStb();
    ~ImageCodecStb() override;

    int initialize() override;
    int terminate() override;

    bool load_image_from_file(Image* image, const char* file, bool option, PIXEL_FORMAT wanted) override;
    bool load_image_from_memory(Image* image, unsigned char* data, unsigned size, bool option,
                                PIXEL_FORMAT wanted) override;
    bool load_hdr_image_from_file(Image* image, const char* file, bool option, PIXEL_FORMAT wanted) override;
    bool load_hdr_image_from_memory(Image* image, unsigned char* data, unsigned size, bool option,
                                    PIXEL_FORMAT wanted) override;
    // file_type "jpg" (also for null or empty), "png", "bmp" or "tga"; options "quality_100" ...
    // "quality_10" for JPEG (anything else: 90). Float images are always written as JPEG.
    bool save_image_to_file(Image* image, const char* file, const char* file_type,
                            const char* options) override;
    // Every decode is copied into the image's own buffer: nothing is kept, so this gives false.
    bool free_image_resources(Image* image) override;
};

} // namespace ksc
