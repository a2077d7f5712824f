// OBJ files through both OBJ loaders: our own reader and the one on tinyobjloader.
#include "fuzz_model_target.h"
#include "loaders/ksc_loader3d_obj.h"
#include "loaders/ksc_loader3d_obj_v2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ksc::Loader3D_OBJ v1;
    static ksc::Loader3D_OBJ_V2 v2;
    // The input's size picks the reader, so that a finding replays.
    if (size % 2)
        kesfuzz::load_model(v1, "model.obj", data, size);
    else
        kesfuzz::load_model(v2, "model.obj", data, size);
    return 0;
}
