#include "loaders/ksc_loader3d_lib3ds.h"

#include "objects/ksc_camera.h"
#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_model.h"
#include "scene/ksc_scene.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_vec.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#define KSC_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KSC_LEAK_CHECKED 1
#endif
#endif
#if KSC_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ksc {

namespace {

// ---- The calls the loader makes, on lib3ds 1.3 ----
// Faces there name their material, where the loader works with positions in the material list.

// ---- A fresh copy of lib3ds for each file ----
// lib3ds records how deep it is in the chunk tree in one fixed buffer for the whole process, and a
// read that fails inside a chunk never takes its level back: enough damaged files and the next
// chunk overflows that buffer, which aborts the process. So each file is read by a copy of the
// library loaded for it alone (its buffer starts empty) and unloaded afterwards, one file at a time.

#define KSC_LIB3DS_CALLS(X)                                                                                  \
    X(lib3ds_io_new)                                                                                         \
    X(lib3ds_io_free)                                                                                        \
    X(lib3ds_file_new)                                                                                       \
    X(lib3ds_file_read)                                                                                      \
    X(lib3ds_file_free)                                                                                      \
    X(lib3ds_file_eval)                                                                                      \
    X(lib3ds_mesh_calculate_normals)                                                                         \
    X(lib3ds_vector_transform)                                                                               \
    X(lib3ds_matrix_copy)                                                                                    \
    X(lib3ds_matrix_translate_xyz)                                                                           \
    X(lib3ds_matrix_inv)                                                                                     \
    X(lib3ds_matrix_mult)

// Debian's run-time package of lib3ds 1.3.
constexpr const char* kLib3dsSoname = "lib3ds-1.so.3";

struct Lib3dsCalls {
#define KSC_LIB3DS_POINTER(name) decltype(&::name) name = nullptr;
    KSC_LIB3DS_CALLS(KSC_LIB3DS_POINTER)
#undef KSC_LIB3DS_POINTER
};

class Lib3dsCopy {
public:
    Lib3dsCopy() : lock_(mutex()) {
        handle_ = dlopen(kLib3dsSoname, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            error_ = why ? why : kLib3dsSoname;
            return;
        }
        bool all = true;
#define KSC_LIB3DS_RESOLVE(name)                                                                             \
    calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(handle_, #name));                              \
    all = all && calls.name;
        KSC_LIB3DS_CALLS(KSC_LIB3DS_RESOLVE)
#undef KSC_LIB3DS_RESOLVE
        if (!all) {
            error_ = std::string(kLib3dsSoname) + " lacks a call this loader makes";
            dlclose(handle_);
            handle_ = nullptr;
        }
    }
    ~Lib3dsCopy() {
        if (handle_) dlclose(handle_);
    }
    Lib3dsCopy(const Lib3dsCopy&) = delete;
    Lib3dsCopy& operator=(const Lib3dsCopy&) = delete;

    bool loaded() const {
        return handle_ != nullptr;
    }
    const std::string& error() const {
        return error_;
    }

    Lib3dsCalls calls;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> lock_;
    void* handle_ = nullptr;
    std::string error_;
};

// lib3ds trusts what it reads: it works out every face's normal while it reads, before a caller can
// look at the indices, and writes material names to the faces a group names. The bytes are checked
// first: a face naming a vertex past its mesh's list is set to (0, 0, 0) and dropped after the read,
// and a file whose chunks or arrays do not fit is not handed over at all.
struct Bytes3ds {
    unsigned char* data;
    uint64_t size;
    uint64_t pos = 0;
    uint64_t read_total = 0;
    bool failed = false;
};

uint32_t get_u16(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t get_u32(const unsigned char* p) {
    return get_u16(p) | get_u16(p + 2) << 16;
}

// The chunks in [begin, end): id and body range of each. False when a length leaves the range or
// is shorter than its header: lib3ds would walk such a chunk without end or out of its parent.
template <class F> bool for_each_chunk(unsigned char* data, uint64_t begin, uint64_t end, F f) {
    while (begin < end) {
        if (begin + 6 > end) return false;
        const uint32_t id = get_u16(data + begin), len = get_u32(data + begin + 2);
        if (len < 6 || begin + len > end) return false;
        if (!f(id, begin + 6, begin + len)) return false;
        begin += len;
    }
    return true;
}

// A triangle mesh: its arrays fit their chunks, the faces' material groups name faces it has, and
// faces naming a vertex past the (last) point list are cleared. False for a mesh lib3ds would
// misread.
bool check_trimesh(unsigned char* data, uint64_t begin, uint64_t end, unsigned* cleared) {
    uint32_t points = 0;
    bool ok = for_each_chunk(data, begin, end, [&](uint32_t id, uint64_t b, uint64_t e) {
        if (id == 0x4110) {
            if (b + 2 > e) return false;
            points = get_u16(data + b);
            return b + 2 + 12 * uint64_t(points) <= e;
        }
        if (id == 0x4140) return b + 2 <= e && b + 2 + 8 * uint64_t(get_u16(data + b)) <= e;
        return true;
    });
    if (!ok) return false;
    return for_each_chunk(data, begin, end, [&](uint32_t id, uint64_t b, uint64_t e) {
        if (id != 0x4120) return true;
        if (b + 2 > e) return false;
        const uint32_t faces = get_u16(data + b);
        const uint64_t list_end = b + 2 + 8 * uint64_t(faces);
        // Faces without any vertex: the library would work their normals out of no list at all.
        if (list_end > e || (faces && !points)) return false;
        for (uint64_t at = b + 2; at < list_end; at += 8)
            if (get_u16(data + at) >= points || get_u16(data + at + 2) >= points ||
                get_u16(data + at + 4) >= points) {
                memset(data + at, 0, 6);
                ++*cleared;
            }
        return for_each_chunk(data, list_end, e, [&](uint32_t sub, uint64_t sb, uint64_t se) {
            if (sub != 0x4130) return true;
            uint64_t at = sb;
            while (at < se && data[at])
                ++at;
            if (at + 3 > se) return false;
            const uint32_t n = get_u16(data + at + 1);
            if (at + 3 + 2 * uint64_t(n) > se) return false;
            for (uint32_t i = 0; i < n; ++i)
                if (get_u16(data + at + 3 + 2 * i) >= faces) return false;
            return true;
        });
    });
}

// Main chunk, editor, objects (a name, then their parts), triangle meshes. False for a file whose
// structure lib3ds would misread.
bool check_chunks(unsigned char* data, uint64_t begin, uint64_t end, unsigned* cleared, int depth) {
    if (depth > 8) return false;
    return for_each_chunk(data, begin, end, [&](uint32_t id, uint64_t b, uint64_t e) {
        if (id == 0x4D4D || id == 0x3D3D) return check_chunks(data, b, e, cleared, depth + 1);
        if (id == 0x4000) {
            uint64_t name_end = b;
            while (name_end < e && data[name_end])
                ++name_end;
            if (name_end >= e) return false;
            return for_each_chunk(data, name_end + 1, e, [&](uint32_t sub, uint64_t sb, uint64_t se) {
                return sub != 0x4100 || check_trimesh(data, sb, se, cleared);
            });
        }
        return true;
    });
}

Lib3dsBool io_error(void* self) {
    return static_cast<Bytes3ds*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

long io_seek(void* self, long offset, Lib3dsIoSeek origin) {
    Bytes3ds& b = *static_cast<Bytes3ds*>(self);
    const int64_t from = origin == LIB3DS_SEEK_SET   ? 0
                         : origin == LIB3DS_SEEK_CUR ? int64_t(b.pos)
                                                     : int64_t(b.size);
    const int64_t to = from + offset;
    if (to < 0 || uint64_t(to) > b.size) {
        b.failed = true;
        return -1;
    }
    b.pos = uint64_t(to);
    return 0;
}

long io_tell(void* self) {
    return long(static_cast<Bytes3ds*>(self)->pos);
}

// lib3ds walks a chunk of length 0 for ever and reads past the end without looking. Once the file
// is used up, or read far more often than a sane file needs, every read gives zeros: a chunk id of
// 0 ends each of the library's chunk loops, and the load is refused afterwards.
size_t io_read(void* self, void* buffer, size_t size) {
    Bytes3ds& b = *static_cast<Bytes3ds*>(self);
    b.read_total += size;
    if (b.read_total > 16 * b.size + (uint64_t(1) << 20)) b.failed = true;
    const size_t n = b.failed ? 0 : size_t(std::min<uint64_t>(size, b.size - b.pos));
    memcpy(buffer, b.data + b.pos, n);
    memset(static_cast<unsigned char*>(buffer) + n, 0, size - n);
    b.pos += n;
    if (n < size) b.failed = true;
    return size;
}

size_t io_write(void*, const void*, size_t) {
    return 0;
}

// lib3ds leaks a material on one of its error paths, and once the copy is unloaded the leak checker
// of sanitizer builds cannot name the library that made it (so cannot be told to let it through):
// there, what the library's read allocates is left out of the leak check.
Lib3dsBool read_by_lib3ds(const Lib3dsCalls& lib, Lib3dsFile* file, Lib3dsIo* io) {
#if KSC_LEAK_CHECKED
    __lsan::ScopedDisabler outside_leaks;
#endif
    return lib.lib3ds_file_read(file, io);
}

// The file read by lib3ds, or null with the reason in `why`.
Lib3dsFile* file_open(const Lib3dsCalls& lib, const char* path, unsigned* cleared, const char** why) {
    unsigned int size = 0;
    unsigned char* data = utils::file_content_read(path, &size);
    if (!data) {
        *why = "cannot read it";
        return nullptr;
    }
    if (size < 6 || get_u16(data) != 0x4D4D) {
        *why = "it does not start with a 3DS main chunk";
    } else if (!check_chunks(data, 0, size, cleared, 0)) {
        *why = "a chunk or array does not fit in the file";
    }
    if (*why) {
        utils::file_content_free(data);
        return nullptr;
    }
    Bytes3ds bytes{data, size};
    Lib3dsIo* io = lib.lib3ds_io_new(&bytes, io_error, io_seek, io_tell, io_read, io_write);
    Lib3dsFile* file = io ? lib.lib3ds_file_new() : nullptr;
    if (file && (!read_by_lib3ds(lib, file, io) || bytes.failed)) {
        lib.lib3ds_file_free(file);
        file = nullptr;
    }
    if (!file) *why = "lib3ds cannot read it";
    if (io) lib.lib3ds_io_free(io);
    utils::file_content_free(data);
    return file;
}

int material_index(Lib3dsFile* f, const char* name) {
    if (!name || !*name) return -1;
    int i = 0;
    for (Lib3dsMaterial* m = f->materials; m; m = m->next, ++i)
        if (strncmp(m->name, name, sizeof(m->name)) == 0) return i;
    return -1;
}

// Faces that name a vertex past the mesh's list, or that the byte check cleared, go before the
// loader reads them; their number.
unsigned drop_bad_faces(Lib3dsMesh* mesh) {
    if (!mesh->faceL) {
        mesh->faces = 0;
        return 0;
    }
    Lib3dsDword kept = 0;
    for (Lib3dsDword i = 0; i < mesh->faces; ++i) {
        const Lib3dsFace& face = mesh->faceL[i];
        const bool cleared = face.points[0] == 0 && face.points[1] == 0 && face.points[2] == 0;
        if (!cleared && face.points[0] < mesh->points && face.points[1] < mesh->points &&
            face.points[2] < mesh->points)
            mesh->faceL[kept++] = face;
    }
    const unsigned dropped = unsigned(mesh->faces - kept);
    mesh->faces = kept;
    return dropped;
}

// The world-space position of (x, y, z) in the engine's Y-up axes.
vec4 y_up(const float* v) {
    return vec4(v[0], v[2], -v[1], 1.0f);
}

struct MaterialRecord {
    Material* built = nullptr;
    std::string name;
    vec4 ambient{0.7f, 0.7f, 0.7f, 1.0f};
    vec4 diffuse{0.2f, 0.4f, 0.9f, 1.0f};
    vec4 specular{0.1f, 0.1f, 0.1f, 1.0f};
    float shininess = 16.0f;
    float opacity = 1.0f;
    std::string texture;
};

struct MeshRecord {
    std::string name;
    std::vector<vec4> positions; // world space, file axes
    std::vector<vec4> normals;   // one per face corner
    std::vector<vec4> uvs;
    std::vector<unsigned> faces; // three per face
    std::vector<int> face_materials;
};

struct CameraRecord {
    vec4 position{0, 0, 0, 1}, target{0, 0, 0, 1};
    float fov = 60.0f, znear = 1.0f, zfar = 1000.0f;
};

} // namespace

struct Loader3D_Lib3ds::Lib3dsData {
    std::vector<MaterialRecord> materials;
    std::vector<MeshRecord> meshes;
    std::vector<CameraRecord> cameras;
    unsigned faces_dropped = 0;
};

Loader3D_Lib3ds::Loader3D_Lib3ds()
    : Loader3DBuiltin("lib3ds", "Lib3ds loader (core plugin)."), _3ds(new Lib3dsData) {}

Loader3D_Lib3ds::~Loader3D_Lib3ds() {
    delete _3ds;
}

int Loader3D_Lib3ds::is_extension_supported(const char* extension) {
    return loader3d::extension_is(extension, "3ds") ? 1 : 0;
}

namespace {

void read_materials(Loader3D_Lib3ds* loader, Lib3dsFile* f, std::vector<MaterialRecord>& out) {
    std::set<std::string> names;
    bool duplicates = false;
    for (Lib3dsMaterial* m = f->materials; m; m = m->next)
        duplicates =
            duplicates || !names.insert(std::string(m->name, strnlen(m->name, sizeof(m->name)))).second;
    int i = 0;
    for (Lib3dsMaterial* m = f->materials; m; m = m->next, ++i) {
        MaterialRecord r;
        if (duplicates)
            r.name = "KSC_mat_" + std::to_string(i);
        else
            r.name.assign(m->name, strnlen(m->name, std::min(sizeof(m->name), size_t(127))));
        r.ambient = vec4(m->ambient[0], m->ambient[1], m->ambient[2], 1.0f);
        r.diffuse = vec4(m->diffuse[0], m->diffuse[1], m->diffuse[2], 1.0f);
        r.specular = vec4(m->specular[0], m->specular[1], m->specular[2], 1.0f);
        r.shininess = std::pow(2.0f, 10.0f * m->shininess + 1.0f);
        r.opacity = 1.0f - m->transparency;
        const std::string texture(m->texture1_map.name,
                                  strnlen(m->texture1_map.name, sizeof(m->texture1_map.name)));
        if (!texture.empty() && !loader3d::is_name_inside_folder(texture.c_str()))
            loader->tracef_warning("texture %s of material %s is outside the model's folder: not used",
                                   texture.c_str(), r.name.c_str());
        else
            r.texture = texture;
        out.push_back(r);
    }
}

// One record for a mesh placed by `m` (node matrix x minus the pivot x inverse mesh matrix). The
// file's own vertices stay as they are, so a mesh used by two nodes is placed by each on its own.
void write_mesh(const Lib3dsCalls& lib, Lib3dsFile* f, Lib3dsMesh* mesh, const char* name, Lib3dsMatrix m,
                std::vector<MeshRecord>& out) {
    if (!mesh || !mesh->pointL || mesh->points == 0) return;
    MeshRecord r;
    r.name.assign(name, strnlen(name, 63));
    for (Lib3dsDword i = 0; i < mesh->points; ++i) {
        Lib3dsVector p;
        lib.lib3ds_vector_transform(p, m, mesh->pointL[i].pos);
        r.positions.push_back(vec4(p[0], p[1], p[2], 1.0f));
    }
    if (mesh->texelL)
        for (Lib3dsDword i = 0; i < mesh->texels && i < mesh->points; ++i)
            r.uvs.push_back(vec4(mesh->texelL[i][0], mesh->texelL[i][1], 0.0f, 1.0f));
    if (mesh->faces) {
        std::vector<Lib3dsVector> normals(3 * size_t(mesh->faces));
        lib.lib3ds_mesh_calculate_normals(mesh, normals.data());
        for (const Lib3dsVector& n : normals)
            r.normals.push_back(vec4(n[0], n[1], n[2], 0.0f));
    }
    for (Lib3dsDword i = 0; i < mesh->faces; ++i) {
        const Lib3dsFace& face = mesh->faceL[i];
        for (int k = 0; k < 3; ++k)
            r.faces.push_back(face.points[k]);
        const int mi = material_index(f, face.material);
        r.face_materials.push_back(mi < 0 ? 0 : mi);
    }
    out.push_back(r);
}

Lib3dsMesh* mesh_named(Lib3dsFile* f, const char* name) {
    for (Lib3dsMesh* m = f->meshes; m; m = m->next)
        if (strncmp(m->name, name, sizeof(m->name)) == 0) return m;
    return nullptr;
}

// Mesh-instance nodes along each sibling list, then their children.
void write_nodes(const Lib3dsCalls& lib, Lib3dsFile* f, Lib3dsNode* first, std::vector<MeshRecord>& out,
                 int depth) {
    if (depth > 64) return; // deeper trees are not models anyone draws
    for (Lib3dsNode* node = first; node; node = node->next) {
        if (node->type != LIB3DS_OBJECT_NODE) continue;
        Lib3dsMesh* mesh = mesh_named(f, node->name);
        if (mesh && mesh->pointL) {
            Lib3dsMatrix m, inverse;
            lib.lib3ds_matrix_copy(m, node->matrix);
            lib.lib3ds_matrix_translate_xyz(m, -node->data.object.pivot[0], -node->data.object.pivot[1],
                                            -node->data.object.pivot[2]);
            lib.lib3ds_matrix_copy(inverse, mesh->matrix);
            lib.lib3ds_matrix_inv(inverse);
            lib.lib3ds_matrix_mult(m, inverse);
            const char* name = node->data.object.instance[0] ? node->data.object.instance : node->name;
            write_mesh(lib, f, mesh, name, m, out);
        }
        write_nodes(lib, f, node->childs, out, depth + 1);
    }
}

// A file without a node tree: every mesh once, in its own frame, as one node at the origin gives.
void read_meshes(const Lib3dsCalls& lib, Lib3dsFile* f, std::vector<MeshRecord>& out) {
    if (f->nodes) {
        lib.lib3ds_file_eval(f, 0.0f);
        write_nodes(lib, f, f->nodes, out, 0);
        return;
    }
    for (Lib3dsMesh* mesh = f->meshes; mesh; mesh = mesh->next) {
        Lib3dsMatrix inverse;
        lib.lib3ds_matrix_copy(inverse, mesh->matrix);
        lib.lib3ds_matrix_inv(inverse);
        write_mesh(lib, f, mesh, mesh->name, inverse, out);
    }
}

void read_cameras(Lib3dsFile* f, std::vector<CameraRecord>& out) {
    for (Lib3dsCamera* c = f->cameras; c; c = c->next) {
        CameraRecord r;
        r.position = y_up(c->position);
        r.target = y_up(c->target);
        r.fov = c->fov;
        r.znear = c->near_range;
        r.zfar = c->far_range;
        out.push_back(r);
    }
}

void build_material(Loader3D_Lib3ds*, MaterialRecord& r, Model* model) {
    MaterialMgr* mgr = MaterialMgr::get();
    if (Resource* known = mgr->get_resource(r.name.c_str())) {
        if (model && !model->get_material_by_name(r.name.c_str()))
            model->add_material(static_cast<Material*>(known));
        return;
    }
    Material* m = mgr->create_material(r.name.c_str());
    if (!m) return;
    if (model) model->add_material(m);
    r.built = m;
    m->set_ambient(r.ambient);
    m->set_diffuse(r.diffuse);
    m->set_specular(r.specular);
    m->set_shininess(r.shininess == 0.0f ? 1.0f : r.shininess);
    m->set_opacity(r.opacity);
    if (!r.texture.empty()) m->async_loading_add_texture_filename(r.texture.c_str());
}

// The corner normals of the faces become the normals of the vertices they name (the last corner
// wins) and, averaged, the face normals; all turned to Y-up.
Mesh* build_mesh(MeshRecord& r, std::vector<MaterialRecord>& materials, Model* model) {
    const unsigned vertices = unsigned(r.positions.size()), faces = unsigned(r.faces.size() / 3);
    if (vertices < 3 || faces == 0) return nullptr;
    Mesh* mesh = loader3d::new_mesh(model, r.name.c_str(), vertices, faces);
    if (!mesh) return nullptr;
    for (unsigned i = 0; i < vertices; ++i) {
        mesh->set_vertex_position(i, y_up(&r.positions[i].x));
        if (i < r.uvs.size()) mesh->set_vertex_uv(i, r.uvs[i], 0);
    }
    mesh->set_vertices_color(1.0f, 1.0f, 1.0f, 1.0f);
    vec4* face_normals = mesh->get_mesh_data() ? mesh->get_mesh_data()->get_face_normals_ptr() : nullptr;
    Material* fallback = nullptr;
    for (unsigned f = 0; f < faces; ++f) {
        vec4 sum(0, 0, 0, 0);
        for (unsigned k = 0; k < 3; ++k) {
            const size_t corner = 3 * size_t(f) + k;
            if (corner < r.normals.size()) {
                const vec4& n = r.normals[corner];
                const vec4 turned(n.x, n.z, -n.y, 0.0f);
                mesh->set_vertex_normal(r.faces[corner], turned);
                sum = vec4(sum.x + turned.x, sum.y + turned.y, sum.z + turned.z, 0.0f);
            }
        }
        sum.normalize();
        if (face_normals) face_normals[f] = sum;
        mesh->set_face_indexes(f, r.faces[3 * f], r.faces[3 * f + 1], r.faces[3 * f + 2]);
        const int mi = r.face_materials[f];
        Material* material = mi >= 0 && size_t(mi) < materials.size() ? materials[mi].built : nullptr;
        if (!material) {
            // The mesh's own unnamed material, made once it is needed.
            if (!fallback) fallback = MaterialMgr::get()->create_material(nullptr);
            material = fallback;
        }
        if (!material) continue;
        mesh->set_face_material(material->get_id(), f);
        if (!mesh->get_material(material->get_id())) mesh->add_material(material);
    }
    return mesh;
}

// Checked before anything is built, so that a refused scene load leaves no model in the scene.
bool finite_positions(const std::vector<MeshRecord>& meshes) {
    for (const MeshRecord& r : meshes)
        for (const vec4& p : r.positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

} // namespace

int Loader3D_Lib3ds::load(Model* model, Scene* scene, const char* file, bool materials, bool meshes,
                          bool cameras) {
    if (!file) return 0;
    const std::string path = model_path(file);
    if (!loader3d::file_name_ends_with(file, "3ds")) {
        tracef_error("unable to load file %s - its name does not end in .3ds", path.c_str());
        return 0;
    }
    Lib3dsCopy lib3ds;
    if (!lib3ds.loaded()) {
        tracef_error("lib3ds cannot be loaded: %s", lib3ds.error().c_str());
        return 0;
    }
    const Lib3dsCalls& lib = lib3ds.calls;
    unsigned cleared = 0;
    const char* why = nullptr;
    Lib3dsFile* f = file_open(lib, path.c_str(), &cleared, &why);
    if (!f) {
        tracef_error("unable to load file %s - %s", path.c_str(), why);
        return 0;
    }
    unsigned dropped = 0;
    for (Lib3dsMesh* mesh = f->meshes; mesh; mesh = mesh->next)
        dropped += drop_bad_faces(mesh);
    if (dropped || cleared)
        tracef_warning("%u faces name a missing vertex: dropped", std::max(dropped, cleared));
    if (materials) read_materials(this, f, _3ds->materials);
    if (meshes) read_meshes(lib, f, _3ds->meshes);
    if (cameras) read_cameras(f, _3ds->cameras);
    lib.lib3ds_file_free(f);
    if (!finite_positions(_3ds->meshes)) {
        tracef_error("unable to load file %s - a vertex position is not a finite number", path.c_str());
        _3ds->materials.clear();
        _3ds->meshes.clear();
        _3ds->cameras.clear();
        return 0;
    }
    if (scene && meshes) model = scene->model_create();
    if (materials)
        for (MaterialRecord& r : _3ds->materials)
            build_material(this, r, model);
    if (meshes && model)
        for (MeshRecord& r : _3ds->meshes)
            if (Mesh* mesh = build_mesh(r, _3ds->materials, model)) model->add_child(mesh);
    if (scene && cameras)
        for (const CameraRecord& r : _3ds->cameras) {
            Camera* camera = scene->camera_create();
            if (!camera) continue;
            camera->build_projection_persp(r.fov, 1.333f, r.znear, r.zfar, true);
            camera->set_position(r.position);
            camera->set_lookat(r.target);
        }
    _3ds->materials.clear();
    _3ds->meshes.clear();
    _3ds->cameras.clear();
    return 1;
}

int Loader3D_Lib3ds::load_from_file(Model* model, const char* file) {
    if (!model) return 0;
    return load(model, nullptr, file, true, true, false);
}

int Loader3D_Lib3ds::load_scene_from_file(Scene* scene, const char* file, const char* what) {
    if (!scene) return 0;
    const bool materials = what && strstr(what, "material"), meshes = what && strstr(what, "mesh"),
               cameras = what && strstr(what, "camera");
    return load(nullptr, scene, file, materials, meshes, cameras);
}

} // namespace ksc
