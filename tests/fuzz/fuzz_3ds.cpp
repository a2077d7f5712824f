// 3DS files, as models and as scenes with their cameras.
#include "fuzz_model_target.h"
#include "loaders/ksc_loader3d_lib3ds.h"
#include "scene/ksc_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ksc::Loader3D_Lib3ds loader;
    // The input's size picks the road, so that a finding replays.
    if (size % 2) {
        kesfuzz::load_model(loader, "model.3ds", data, size);
        return 0;
    }
    kesfuzz::write_model("model.3ds", data, size);
    loader.set_model_dir(kesfuzz::model_folder().c_str());
    ksc::Scene scene;
    loader.load_scene_from_file(&scene, "model.3ds", "material + mesh + camera");
    return 0;
}
