// An image codec that decodes and saves nothing: a test derives from it and overrides the calls it
// watches.
#pragma once

#include "gpu/ksc_plugin_interfaces.h"

namespace kstest {

class NullImageCodec : public ksc::ImageCodec {
public:
    bool load_image_from_file(ksc::Image*, const char*, bool, ksc::PIXEL_FORMAT) override { return false; }
    bool load_image_from_memory(ksc::Image*, unsigned char*, unsigned, bool, ksc::PIXEL_FORMAT) override {
        return false;
    }
    bool load_hdr_image_from_file(ksc::Image*, const char*, bool, ksc::PIXEL_FORMAT) override {
        return false;
    }
    bool load_hdr_image_from_memory(ksc::Image*, unsigned char*, unsigned, bool, ksc::PIXEL_FORMAT) override {
        return false;
    }
    bool save_image_to_file(ksc::Image*, const char*, const char*, const char*) override { return false; }
    // Nothing it decoded holds memory of its own.
    bool free_image_resources(ksc::Image*) override { return true; }
};

} // namespace kstest
