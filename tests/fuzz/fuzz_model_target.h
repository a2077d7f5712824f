// Shared by the model-loader fuzz targets: the input written to a file of a fixed name in a folder
// of its own (the loaders test the file name's ending and read beside it), and the load.
#pragma once

#include "geometry/ksc_mesh_data.h"
#include "meshes/ksc_model.h"
#include "gpu/ksc_plugin_interfaces.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kesfuzz {

inline std::string& model_dir() {
    static std::string dir;
    return dir;
}

inline void remove_model_dir() {
    const std::string& dir = model_dir();
    if (dir.empty()) return;
    for (const char* name : {"model.obj", "model.stl", "model.gltf", "model.3ds"})
        unlink((dir + name).c_str());
    rmdir(dir.c_str());
}

// "<tmp>/kestrun_fuzz_model_XXXXXX/", made once per process and removed at exit.
inline const std::string& model_folder() {
    std::string& dir = model_dir();
    if (dir.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrun_fuzz_model_XXXXXX";
        if (!mkdtemp(&d[0])) abort();
        dir = d + "/";
        atexit(remove_model_dir);
    }
    return dir;
}

inline void write_model(const char* name, const uint8_t* data, size_t size) {
    const std::string path = model_folder() + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size > 0 && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// One load of the input as `name` by `loader` into a fresh model, which then goes.
inline void load_model(ksc::Loader3D& loader, const char* name, const uint8_t* data, size_t size) {
    write_model(name, data, size);
    loader.set_model_dir(model_folder().c_str());
    ksc::Model* model = new ksc::Model;
    model->set_mesh_vertex_alloc_params(ksc::MeshDataVertexAttribsAllocParams());
    loader.load_from_file(model, name);
    model->release(nullptr);
}

} // namespace kesfuzz
