// glTF JSON and GLB, from a file and from memory.
#include "fuzz_model_target.h"
#include "loaders/ksc_loader3d_gltf.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ksc::Loader3D_CCGLTF loader;
    // The input's size picks the road, so that a finding replays.
    if (size % 2) {
        kesfuzz::load_model(loader, "model.gltf", data, size);
        return 0;
    }
    std::vector<uint8_t> copy(data, data + size);
    ksc::Model* model = new ksc::Model;
    loader.set_model_dir(kesfuzz::model_folder().c_str());
    loader.load_from_memory_v2(model, copy.empty() ? nullptr : copy.data(), unsigned(copy.size()), nullptr);
    model->release(nullptr);
    return 0;
}
