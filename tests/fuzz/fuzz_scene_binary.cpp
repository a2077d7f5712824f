// Binary scene buffers: imported as they come (already unscrambled) and through the seed keys.
#include "fuzz_scene.h"

#include "ksl_scene3d.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ksl::Core3D* core = kesfuzz::scene_core();
    // Exactly `size` bytes on the heap, so a read past them is caught.
    std::vector<unsigned char> bytes(data, data + size);
    const unsigned n = static_cast<unsigned>(size);
    core->check_binary_scene_buffer(bytes.data(), n);
    {
        // The whole check agrees with the import it stands for on data that start as a binary scene
        // (the import does not look at the magic), and changes no byte.
        std::string why;
        const int whole =
            core->check_scene_buffer(bytes.data(), n, kesfuzz::kSceneKey1, kesfuzz::kSceneKey1Len,
                                     kesfuzz::kSceneKey2, kesfuzz::kSceneKey2Len, why);
        std::vector<unsigned char> copy(bytes);
        ksl::Scene3D scene;
        const int read =
            core->import_scene_buffer(copy.data(), n, &scene, kesfuzz::kSceneKey1, kesfuzz::kSceneKey1Len,
                                      kesfuzz::kSceneKey2, kesfuzz::kSceneKey2Len);
        const bool magic = core->check_binary_scene_buffer(bytes.data(), n) == 1;
        if ((magic && whole != read) || (!magic && whole) || (whole == 0) != !why.empty()) __builtin_trap();
    }
    {
        ksl::Scene3D scene;
        core->import_scene_buffer(bytes.data(), n, &scene, kesfuzz::kSceneKey1, kesfuzz::kSceneKey1Len,
                                  kesfuzz::kSceneKey2, kesfuzz::kSceneKey2Len);
    }
    std::vector<unsigned char> plain(data, data + size);
    ksl::Scene3D scene;
    core->import_scene_buffer(plain.data(), n, &scene, nullptr, 0, nullptr, 0);
    return 0;
}
