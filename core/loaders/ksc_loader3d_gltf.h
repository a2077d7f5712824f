// glTF 2.0 models (JSON with buffer files, GLB, or bytes in memory with the buffer in a zip archive),
// parsed by tinygltf: one mesh per triangle primitive of every mesh a node reaches, placed with that
// node's world transform.
#pragma once

#include "loaders/ksc_loader3d_builtin.h"

namespace ksc {

class Loader3D_CCGLTF : public Loader3DBuiltin {
public:
    Loader3D_CCGLTF();
    ~Loader3D_CCGLTF() override;

    int load_from_file(Model* model, const char* file) override;
    // "print_info" in the options switches the detailed traces on.
    int load_from_file_v2(Model* model, const char* file, const char* options) override;
    int load_from_memory_v2(Model* model, void* data, unsigned size, const char* options) override;
    // `zip_name` (a zip file) or else `zip_data` (a zip archive in memory) holds the first buffer's
    // file when the bytes are JSON that name one.
    int load_from_memory_v3(Model* model, void* data, unsigned size, const char* options,
                            unsigned char* zip_data, unsigned zip_size, const char* zip_name) override;

private:
    struct GltfData;
    GltfData* _gltf;
};

} // namespace ksc
