/*
 * Reads a binary STL file into memory and turns it into one mesh with three separate vertices per
 * triangle. load_from_file drives the steps: it measures the file, then reads header, count and
 * records in that order, since each reader continues where the previous one left the stream. The
 * raw records wait in _stl until build_mesh decodes them after the file is closed, and are then
 * freed so that the loader can be used again.
 */
#include "loaders/ksc_loader3d_stl.h"

#include "meshes/ksc_mesh.h"
#include "meshes/ksc_model.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_vec.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sys/types.h>

namespace ksc {

namespace {

const unsigned kHeaderSize = 80;
const unsigned kRecordSize = 50; // normal, three corners (12 floats) and a 16-bit attribute count
// 0x7FFFFFFF / 3 is 715827882, and three times that is 2147483646, one below the int maximum.
const uint64_t kMaxTriangles = 0x7FFFFFFFu / 3; // three vertices each must fit an int count

// Assembles the value from little-endian bytes, so the result does not depend on the host's byte
// order. p needs no alignment: the 50-byte records put floats at offsets that are not multiples of
// 4.
float read_f32(const unsigned char* p) {
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    memcpy(&f, &u, sizeof(f));
    return f;
}

// A file point (x, y, z) in the engine's Y-up space.
vec4 y_up(const unsigned char* p, float w) {
    return vec4(read_f32(p), -read_f32(p + 8), read_f32(p + 4), w);
}

} // namespace

struct Loader3D_STL::Loader3D_STLData {
    unsigned char header[kHeaderSize] = {};
    uint32_t num_triangles = 0;
    // Owned raw file records, kRecordSize bytes each; null while none are held, whatever
    // num_triangles says.
    unsigned char* triangles = nullptr;
};

Loader3D_STL::Loader3D_STL()
    : Loader3DBuiltin("STL", "STL (StereoLithography) 3D loader (core plugin)."), _stl(new Loader3D_STLData) {
}

Loader3D_STL::~Loader3D_STL() {
    stl_free_all_triangles();
    delete _stl;
}

int Loader3D_STL::stl_read_header(FILE* f) {
    return fread(_stl->header, 1, kHeaderSize, f) == kHeaderSize ? 1 : 0;
}

int Loader3D_STL::stl_read_num_triangles(FILE* f) {
    unsigned char b[4];
    if (fread(b, 1, 4, f) != 4) return 0;
    _stl->num_triangles = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return 1;
}

int Loader3D_STL::stl_read_all_triangles(FILE* f, uint64_t file_size, const char* path) {
    const uint64_t count = _stl->num_triangles;
    // The count comes from the file: it must fit what the file holds before anything is allocated.
    const uint64_t needed = kHeaderSize + 4 + count * kRecordSize;
    // The sum is done in 64 bits, so no 32-bit count can overflow it. A file of 12 triangles needs
    // 80 + 4 + 12 * 50 = 684 bytes; extra bytes after the records are accepted.
    if (needed > file_size || count > kMaxTriangles) {
        tracef_error("file %s announces %llu triangles but holds %llu bytes", path, (unsigned long long)count,
                     (unsigned long long)file_size);
        return 0;
    }
    // The buffer stays null, which build_mesh takes as nothing to add.
    if (count == 0) return 1;
    const size_t bytes = size_t(count * kRecordSize);
    _stl->triangles = new (std::nothrow) unsigned char[bytes];
    if (!_stl->triangles) {
        tracef_error("out of memory for %llu triangles of %s", (unsigned long long)count, path);
        return 0;
    }
    if (fread(_stl->triangles, 1, bytes, f) != bytes) {
        tracef_error("file %s is shorter than its %llu triangles", path, (unsigned long long)count);
        stl_free_all_triangles();
        return 0;
    }
    return 1;
}

void Loader3D_STL::stl_free_all_triangles() {
    delete[] _stl->triangles;
    _stl->triangles = nullptr;
}

void Loader3D_STL::build_mesh(Model* model) {
    if (!_stl->triangles) return;
    const unsigned n = _stl->num_triangles;
    Mesh* mesh = loader3d::new_mesh(model, nullptr, 3 * n, 0);
    if (!mesh) return;
    unsigned v = 0;
    const vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    for (unsigned t = 0; t < n; ++t) {
        const unsigned char* rec = _stl->triangles + size_t(t) * kRecordSize;
        const vec4 normal = y_up(rec, 0.0f);
        for (unsigned k = 0; k < 3; ++k, ++v) {
            mesh->set_vertex_color(v, white);
            mesh->set_vertex_normal(v, normal);
            // Corners start at bytes 12, 24 and 36 of the record, after the normal; the attribute
            // count at bytes 48 and 49 is not used.
            mesh->set_vertex_position(v, y_up(rec + 12 + 12 * k, 1.0f));
        }
    }
    model->add_child(mesh);
}

int Loader3D_STL::load_from_file(Model* model, const char* file) {
    if (!model || !file) return 0;
    const std::string path = model_path(file);
    if (!loader3d::file_name_ends_with(file, "stl")) {
        note_reason("unable to load file %s - its name does not end in .stl", path.c_str());
        return 0;
    }
    FILE* f = utils::file_fopen_regular(path.c_str(), ~0ull);
    if (!f) {
        tracef_error("unable to load file: %s", path.c_str());
        return 0;
    }
    // A size that cannot be measured stays 0 and the load fails, because even a file of no
    // triangles needs 84 bytes.
    uint64_t file_size = 0;
    if (fseeko(f, 0, SEEK_END) == 0) {
        const off_t end = ftello(f);
        if (end > 0) file_size = uint64_t(end);
    }
    fseeko(f, 0, SEEK_SET);
    int ok = stl_read_header(f) && stl_read_num_triangles(f);
    if (!ok) tracef_error("file %s is too short for an STL header", path.c_str());
    if (ok) ok = stl_read_all_triangles(f, file_size, path.c_str());
    fclose(f);
    if (ok) build_mesh(model);
    stl_free_all_triangles();
    return ok ? check_positions(model, ("file " + path).c_str()) : 0;
}

} // namespace ksc
