// Binary STL files.
#include "fuzz_model_target.h"
#include "loaders/ksc_loader3d_stl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and reused for each later one.
    static ksc::Loader3D_STL loader;
    kesfuzz::load_model(loader, "model.stl", data, size);
    return 0;
}
