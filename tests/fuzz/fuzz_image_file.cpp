// Image files loaded by the texture manager, decoded by the built-in stb codec.
#include "fuzz_target.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_pixel_format.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ksc::TextureMgr* mgr = [] {
        ksc::TextureMgr* m = ksc::TextureMgr::get();
        m->register_image_codec_plugin(new ksc::ImageCodecStb);
        return m;
    }();
    const char* file = kesfuzz::input_file(data, size);
    // The input's size picks the call, so that a finding replays.
    ksc::Texture* t = nullptr;
    switch (size % 3) {
    case 0:
        t = mgr->create_texture_2d_from_file(file, false, ksc::PIXEL_FORMAT_RGBA_U8);
        break;
    case 1:
        t = mgr->create_texture();
        mgr->load_hdr_texture_2d_from_file(t, file, false, ksc::PIXEL_FORMAT_RGB_F32);
        break;
    default:
        t = mgr->create_texture_cube(4, ksc::PIXEL_FORMAT_RGB_U8, false);
        mgr->load_cubemap_face_from_file(t, ksc::CUBEMAP_FACE(0), file, false);
        break;
    }
    if (t) mgr->release_texture(nullptr, t, nullptr);
    return 0;
}
