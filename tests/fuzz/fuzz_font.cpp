// Font files baked into glyph atlases by the texture manager.
#include "fuzz_target.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    const char* file = kesfuzz::input_file(data, size);
    // Sizes from tiny to large against a small atlas, so that rows fill up and run out.
    const float heights[] = {8.0f, 24.0f, 90.0f};
    ksc::Texture* t = mgr->create_texture_from_truetype_file(file, heights[size % 3], 128, 96);
    if (t) mgr->release_texture(nullptr, t, nullptr);
    return 0;
}
