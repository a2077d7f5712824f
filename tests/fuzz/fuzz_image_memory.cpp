// Encoded images handed to the texture manager from memory, decoded by the built-in stb codec.
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_pixel_format.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Every pixel format the codec tells apart; the input's size picks one, so that a finding replays.
static const ksc::PIXEL_FORMAT FORMATS[] = {
    ksc::PIXEL_FORMAT_RGBA_U8, ksc::PIXEL_FORMAT_RGB_U8,  ksc::PIXEL_FORMAT_R_U8,     ksc::PIXEL_FORMAT_RG_U8,
    ksc::PIXEL_FORMAT_BGRA_U8, ksc::PIXEL_FORMAT_RGB_F32, ksc::PIXEL_FORMAT_RGBA_F32, ksc::PIXEL_FORMAT_R_F32,
};
static const size_t NUM_FORMATS = sizeof(FORMATS) / sizeof(FORMATS[0]);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ksc::TextureMgr* mgr = [] {
        ksc::TextureMgr* m = ksc::TextureMgr::get();
        m->register_image_codec_plugin(new ksc::ImageCodecStb);
        return m;
    }();
    if (size == 0) return 0;
    std::vector<unsigned char> bytes(data, data + size); // the manager takes a writable buffer
    const size_t pick = size % (NUM_FORMATS + 1);
    ksc::Texture* t = mgr->create_texture();
    if (pick < NUM_FORMATS)
        mgr->load_texture_2d_from_memory(t, bytes.data(), unsigned(size), false, FORMATS[pick]);
    else
        mgr->load_hdr_texture_2d_from_memory(t, bytes.data(), unsigned(size), false,
                                             ksc::PIXEL_FORMAT_RGBA_F32);
    mgr->release_texture(nullptr, t, nullptr);
    return 0;
}
