// Wavefront OBJ files with their MTL libraries, read by our own one-pass reader: one mesh of
// unshared vertices per group of faces, with one material each.
#pragma once

#include "loaders/ksc_loader3d_builtin.h"

namespace ksc {

struct OBJ_Model;

class Loader3D_OBJ : public Loader3DBuiltin {
public:
    Loader3D_OBJ();
    ~Loader3D_OBJ() override;

    // Names ending in "obj" (any case). 0 without a log line for a file that does not open.
    int load_from_file(Model* model, const char* file) override;
    // ".obj" in any letter case.
    int is_extension_supported(const char* extension) override;

private:
    int read_obj_file(OBJ_Model& obj, const char* path);
    void read_material_file(OBJ_Model& obj, const char* name);
    void build_model(OBJ_Model& obj, Model* model);
};

} // namespace ksc
