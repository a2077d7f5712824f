// The built-in image codec "tinyexr": reads OpenEXR files as RGBA float images. It reads files
// only; its memory, HDR and save operations fail.
#pragma once

#include "gpu/ksc_plugin_interfaces.h"

namespace ksc {

class ImageCodecTinyEXR : public ImageCodec {
public:
    ImageCodecTinyEXR();
    ~ImageCodecTinyEXR() override;

    int initialize() override;
    int terminate() override;

    bool load_image_from_file(Image* image, const char* file, bool option, PIXEL_FORMAT wanted) override;
    bool load_image_from_memory(Image* image, unsigned char* data, unsigned size, bool option,
                                PIXEL_FORMAT wanted) override;
    bool load_hdr_image_from_file(Image* image, const char* file, bool option, PIXEL_FORMAT wanted) override;
    bool load_hdr_image_from_memory(Image* image, unsigned char* data, unsigned size, bool option,
                                    PIXEL_FORMAT wanted) override;
    bool save_image_to_file(Image* image, const char* file, const char* file_type,
                            const char* options) override;
    bool free_image_resources(Image* image) override;
};

} // namespace ksc
