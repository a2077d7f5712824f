// Binary STL files: one mesh of unshared triangles, turned from the file's Z-up to Y-up.
#pragma once

#include "loaders/ksc_loader3d_builtin.h"

#include <cstdint>

namespace ksc {

class Loader3D_STL : public Loader3DBuiltin {
public:
    Loader3D_STL();
    ~Loader3D_STL() override;

    // Names ending in "stl" (any case). 0 with a log line when the file does not open, its triangle
    // count does not fit its size or it reads short; a count of 0 builds nothing and gives 1.
    int load_from_file(Model* model, const char* file) override;

private:
    struct Loader3D_STLData;
    Loader3D_STLData* _stl;

    int stl_read_header(FILE* f);
    int stl_read_num_triangles(FILE* f);
    int stl_read_all_triangles(FILE* f, uint64_t file_size, const char* path);
    void stl_free_all_triangles();
    void build_mesh(Model* model);
};

} // namespace ksc
