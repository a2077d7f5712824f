// Wavefront OBJ files parsed and triangulated by tinyobjloader: one mesh per shape, materials per
// face.
#pragma once

#include "loaders/ksc_loader3d_builtin.h"

namespace ksc {

class Loader3D_OBJ_V2 : public Loader3DBuiltin {
public:
    Loader3D_OBJ_V2();
    ~Loader3D_OBJ_V2() override;

    // Names ending in "obj" (any case); 0 with a log line when the library cannot read the file.
    int load_from_file(Model* model, const char* file) override;
    int is_extension_supported(const char* extension) override;

    int buid_from_file(Model* model, const char* path);
};

} // namespace ksc
