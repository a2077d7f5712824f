/*
 * Manages the store behind a mesh: taking, sharing and giving back references to it, allocating
 * and freeing its arrays, and copying or exporting its geometry. The methods reach the data
 * through _mesh->mesh_data and have a fallback for when it is null. References change hands in
 * _set_mesh_data, which construction, sharing, cleanup, kill and destruction all go through. The
 * vertex count has to be set in the allocation parameters before alloc_vertex_data is called.
 * Because several meshes may hold one store, a write made through one of them shows in the others.
 */
#include "meshes/ksc_mesh.h"

#include "base/ksc_limits.h"
#include "base/ksc_log.h"
#include "base/ksc_utils_c_numbers.h"
#include "base/ksc_utils_file.h"
#include "meshes/ksc_mesh_record.h"
#include "gpu/ksc_renderer.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace ksc {

Mesh::Mesh() : Mesh(VERTEX_FORMAT_DEFAULT) {}

Mesh::Mesh(VERTEX_FORMAT format) : _mesh(new MeshRecord) {
    set_type(NODE_TYPE_MESH);
    init_mesh_data(nullptr, format);
}

Mesh::~Mesh() {
    // A mesh deleted outside the node life cycle would otherwise keep its store forever.
    _set_mesh_data(nullptr, nullptr);
    // Lists never built would otherwise outlive the mesh.
    user_geometry_cleanup();
    delete _mesh;
}

// ---- The store ----

int Mesh::init_mesh_data(Renderer* renderer, VERTEX_FORMAT format) {
    MeshData* data = new MeshData;
    data->set_vertex_format(format);
    return _set_mesh_data(renderer, data);
}

// Moves this mesh from its current store to data, one reference per mesh. With two meshes on a
// store, the first to leave takes the count from 2 to 1 and the store lives on; the second takes
// it to 0 and deletes it. Null data just lets go of the old store.
int Mesh::_set_mesh_data(Renderer* renderer, MeshData* data) {
    MeshData* old = _mesh->mesh_data;
    if (old && old == data) {
        // Re-attaching the store this mesh holds: letting go first would free it when we are its
        // only holder.
        old->set_owner_node_id(getid());
        return 1;
    }
    if (old) {
        if (old->dec_ref() == 0) {
            // The renderer is handed the store itself, so this has to happen before the store is
            // emptied and deleted.
            if (renderer) renderer->vertex_buffer_gcore_kill(old);
            // free_mesh_data works on _mesh->mesh_data, which still points at old here; clearing
            // the pointer first would make this call do nothing.
            free_mesh_data();
            delete old;
        }
        _mesh->mesh_data = nullptr;
    }
    _mesh->mesh_data = data;
    if (data) {
        data->inc_ref();
        // The owner is the mesh that attached last, so sharing a store moves ownership to the
        // newcomer.
        data->set_owner_node_id(getid());
    }
    return 1;
}

// Sharing adds a reference and copies no geometry. When other has no store, this mesh still lets
// go of its own and ends up without one.
int Mesh::share_mesh_data(Renderer* renderer, Mesh* other) {
    if (!other) return 0;
    return _set_mesh_data(renderer, other->_mesh->mesh_data);
}

int Mesh::cleanup_mesh_data(Renderer* renderer) {
    return _set_mesh_data(renderer, nullptr);
}

GeometryCore* Mesh::get_mesh_data() const {
    return _mesh->mesh_data;
}
GeometryCore* Mesh::get_data() const {
    return _mesh->mesh_data;
}

int Mesh::clear_cpu_gpu_data(Renderer* renderer, bool free_cpu, bool kill_gpu) {
    MeshData* d = _mesh->mesh_data;
    // The reference count is not consulted: other meshes holding this store lose its buffers as
    // well.
    if (renderer && kill_gpu && d) renderer->vertex_buffer_gcore_kill(d);
    if (d && free_cpu && d->get_num_vertices() > 0) {
        d->free_data();
        // The draw range went with the vertices.
        d->set_vertex_draw_range(0, 0);
        _mesh->arrays_freed = true;
        LogMgr::get()->tracef("Mesh %s(%d) - its vertex and face data are freed: it draws nothing until they "
                              "are filled again.",
                              get_name(), getid());
    } else if (d && free_cpu) {
        d->free_data();
    }
    return 1;
}

int Mesh::free_mesh_data() {
    MeshData* d = _mesh->mesh_data;
    if (!d) return 1;
    // Meshlets refer to the mesh's vertices by index, so they would be stale once the arrays are
    // gone.
    free_meshlets();
    d->free_vertex_data();
    d->free_face_data();
    return 1;
}

// ---- Allocation ----

void Mesh::set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) {
    if (_mesh->mesh_data) _mesh->mesh_data->set_vertex_alloc_params(params);
}

MeshDataVertexAttribsAllocParams* Mesh::get_vertex_alloc_params() {
    return _mesh->mesh_data ? _mesh->mesh_data->get_vertex_alloc_params() : nullptr;
}

void Mesh::set_vertex_alloc_params_num_vertices(unsigned int n) {
    if (_mesh->mesh_data) _mesh->mesh_data->set_vertex_alloc_params_num_vertices(n);
}

void Mesh::set_vertex_alloc_params_num_user_attribs(unsigned int n) {
    if (_mesh->mesh_data) _mesh->mesh_data->set_vertex_alloc_params_num_user_attribs(n);
}

int Mesh::alloc_vertex_data() {
    MeshData* d = _mesh->mesh_data;
    if (!d) return 0;
    const uint32_t n = d->get_vertex_alloc_params()->get_num_vertices();
    if (n == 0) {
        LogMgr::get()->tracef_error(
            "Mesh %s::%d - vertices memory allocation failed - number of vertices is 0.", get_name(),
            getid());
        return 0;
    }
    char who[96];
    snprintf(who, sizeof(who), "Mesh %d - vertex allocation", getid());
    // Checked before the store is asked for memory, so a count over the limit leaves the current
    // arrays as they are.
    if (!count_allowed(who, "vertices", n, MESH_MAX_VERTICES)) return 0;
    if (d->alloc_vertex_data() != 1) {
        LogMgr::get()->tracef_error(
            "Mesh %s::%id - vertices memory allocation failed (bad alloc - %lu vertices required).",
            get_name(), getid(), static_cast<unsigned long>(n));
        return 0;
    }
    return 1;
}

int Mesh::alloc_face_data(unsigned int num_faces, bool force_u32) {
    MeshData* d = _mesh->mesh_data;
    if (!d) return 0;
    char who[96];
    snprintf(who, sizeof(who), "Mesh %d - face allocation", getid());
    if (!count_allowed(who, "faces", num_faces, MESH_MAX_FACES)) return 0;
    const int r = d->alloc_face_data(num_faces, force_u32);
    if (r != 1) LogMgr::get()->tracef_error("Mesh %s - faces memory allocation failed.", get_name());
    return r;
}

int Mesh::alloc_face_data_v2(unsigned int count, MESH_FACE_TRIANGLE_TYPE type) {
    MeshData* d = _mesh->mesh_data;
    if (!d) return 0;
    char who[96];
    snprintf(who, sizeof(who), "Mesh %d - index allocation", getid());
    if (!count_allowed(who, "indices", count, MESH_MAX_FACES)) return 0;
    const int r = d->alloc_face_data_v2(count, type);
    if (r != 1) LogMgr::get()->tracef_error("Mesh %s - faces memory allocation failed.", get_name());
    return r;
}

void Mesh::free_vertex_attrib_array(VertexAttribArray& array) {
    array.free_data();
}

// ---- Store state ----

void Mesh::set_draw_start_end_vertex(unsigned int start, unsigned int end) {
    // The store takes a start and a length: start 10 and end 30 give 20 vertices, 10 to 29. end
    // must not be below start, since the subtraction is unsigned.
    if (_mesh->mesh_data)
        _mesh->mesh_data->set_vertex_draw_range(static_cast<int>(start), static_cast<int>(end - start));
}

int Mesh::set_face_material(int material_id, unsigned int face) {
    MeshData* d = _mesh->mesh_data;
    if (!d || face >= d->get_num_faces()) return 0;
    int32_t* materials = d->get_face_materials_ptr();
    if (!materials) return 0;
    materials[face] = material_id;
    return 1;
}

int Mesh::set_material_to_all_faces(int material_id) {
    MeshData* d = _mesh->mesh_data;
    if (!d) return 0;
    int32_t* materials = d->get_face_materials_ptr();
    // Without a material array there is nothing to change and this counts as success, while
    // set_face_material answers 0 for the same store.
    if (!materials) return 1;
    for (uint32_t f = 0; f < d->get_num_faces(); ++f)
        materials[f] = material_id;
    return 1;
}

void Mesh::set_tessellation_state(bool state, Node* node) {
    if (_mesh->mesh_data) _mesh->mesh_data->set_tessellation_state(state);
    Object::set_tessellation_state(state, node);
}

void Mesh::set_render_wireframe_quad_state(bool state) {
    if (_mesh->mesh_data) _mesh->mesh_data->set_render_wireframe_quad_state(state);
}

bool Mesh::get_render_wireframe_quad_state() const {
    return _mesh->mesh_data && _mesh->mesh_data->get_render_wireframe_quad_state();
}

unsigned int Mesh::get_vertex_buffer_opengl_id() const {
    return _mesh->mesh_data ? _mesh->mesh_data->get_gl_vertex_buffer_name() : 0;
}

unsigned int Mesh::get_index_buffer_opengl_id() const {
    return _mesh->mesh_data ? _mesh->mesh_data->get_ibo() : 0;
}

int Mesh::get_renderer_id() const {
    return _mesh->mesh_data ? _mesh->mesh_data->get_renderer_id() : 0;
}

int Mesh::get_num_vertices(Node*) {
    return _mesh->mesh_data ? static_cast<int>(_mesh->mesh_data->get_num_vertices()) : 0;
}

int Mesh::get_num_faces(Node*) {
    return _mesh->mesh_data ? static_cast<int>(_mesh->mesh_data->get_num_faces()) : 0;
}

void Mesh::set_vertices_color(const vec4& color, Node*) {
    MeshData* d = _mesh->mesh_data;
    if (!d) return;
    const uint32_t n = d->get_num_vertices();
    for (uint32_t i = 0; i < n; ++i)
        d->set_color(i, color);
}

void Mesh::set_vertices_color(float r, float g, float b, float a, Node* node) {
    set_vertices_color(vec4(r, g, b, a), node);
}

// ---- Whole-mesh operations ----

int Mesh::copy_geometry(Mesh* src) {
    if (!src) return 0;
    const int num_faces = src->get_num_faces(nullptr);
    const int num_vertices = src->get_num_vertices(nullptr);
    if (num_faces <= 0 || num_vertices <= 0) return 0;
    MeshData* s = src->_mesh->mesh_data;
    MeshData* d = _mesh->mesh_data;
    if (!s || !d) return 0;
    // A store copied onto itself would be freed before it is read.
    if (s == d) return 1;

    // From here on a failure leaves the mesh without its former geometry, because the old arrays
    // are freed before the new ones are made.
    free_mesh_data();
    if (!d->copy_vertex_data(s, true)) return 0;
    // 32-bit indices are not forced, so the new faces may have another width than the source's;
    // the loop below covers that case.
    if (alloc_face_data(static_cast<unsigned int>(num_faces), false) != 1) return 0;
    d->copy_face_data(s, true);
    // The copy moves whole arrays only between faces of one width; faces of the other width are
    // carried over one by one.
    if (d->get_index_type_bits() != s->get_index_type_bits() && d->get_num_faces() == s->get_num_faces()) {
        const FaceU16* f16 = s->get_faces_u16_ptr();
        const FaceU32* f32 = s->get_faces_u32_ptr();
        for (uint32_t f = 0; f < s->get_num_faces(); ++f) {
            if (f32)
                d->set_face_indices(f, f32[f].a, f32[f].b, f32[f].c);
            else if (f16)
                d->set_face_indices(f, f16[f].a, f16[f].b, f16[f].c);
        }
    }
    return 1;
}

namespace {

// Writes one formatted fragment whole: a line of very large coordinates outgrows the usual buffer
// and would otherwise be cut in the middle of a number.
template <typename... Args> void put(FILE* f, const char* format, Args... args) {
    // The length c_snprintf reports excludes the terminating zero, so 255 characters still fit
    // here and 256 go to the larger buffer. Eight values near the float maximum take 46 characters
    // each, 368 before any separator.
    char text[256];
    const int n = utils::c_snprintf(text, sizeof(text), format, args...);
    if (n < 0) return;
    if (n < static_cast<int>(sizeof(text))) {
        fwrite(text, 1, static_cast<size_t>(n), f);
        return;
    }
    std::vector<char> longer(static_cast<size_t>(n) + 1);
    if (utils::c_snprintf(longer.data(), longer.size(), format, args...) == n)
        fwrite(longer.data(), 1, static_cast<size_t>(n), f);
}

// Passes the text as an argument rather than as the format, so a percent sign in it is written as
// it stands.
void put_text(FILE* f, const char* text) {
    put(f, "%s", text);
}

} // namespace

int Mesh::export_to_c(const char* path) {
    if (!path) return 0;
    FILE* f = utils::file_fopen_regular_write(path, true);
    if (!f) return 0;
    // A write that fails takes the file back to what it held before: no half export is left.
    const off_t start = lseek(fileno(f), 0, SEEK_END);
    const int num_vertices = get_num_vertices(nullptr);
    const int num_faces = get_num_faces(nullptr);
    MeshData* d = _mesh->mesh_data;

    put_text(f, "\ntypedef struct MeshVertexStruct {");
    put_text(f, "\n\tfloat x, y, z; // Position");
    put_text(f, "\n\tfloat nx, ny, nz; // Normal");
    put_text(f, "\n\tfloat u, v; // UV Map");
    put_text(f, "\n} MeshVertex;");

    put_text(f, "\n\ntypedef struct MeshFaceStruct {");
    put_text(f, "\n\tlong a, b, c; // Vertices list indexes");
    put_text(f, "\n\tint material_index;");
    put_text(f, "\n} MeshFace;");

    put_text(f, "\n\nstatic MeshVertex vertices_list[] = {");
    for (int i = 0; d && i < num_vertices; ++i) {
        const vec4 p = d->get_position_4f(static_cast<uint32_t>(i));
        const vec4 n = d->get_normal(static_cast<uint32_t>(i));
        const vec4 uv = d->get_uv0(static_cast<uint32_t>(i));
        // The second f of each %ff is literal: 1.5 is written as 1.500000f, a C float constant.
        put(f, "\n\t{%ff,%ff,%ff,%ff,%ff,%ff,%ff,%ff},", p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y);
    }
    put_text(f, "\n};");

    put_text(f, "\n\nstatic MeshFace faces_list[] = {");
    for (int i = 0; i < num_faces; ++i) {
        // Zeros are what gets written for a face whose indices cannot be read, since the outputs
        // are then left untouched.
        unsigned int a = 0, b = 0, c = 0;
        face_get_vertex_indices(static_cast<unsigned int>(i), &a, &b, &c);
        // The last field is material_index; it is written as 0 whatever material the face has.
        put(f, "\n\t{%u,%u,%u,0},", a, b, c);
    }
    put_text(f, "\n};");

    // put reports no errors, so failed writes are picked up here from the stream's error flag.
    // Flushing before the close makes late errors show while the descriptor is still open and the
    // file can be cut back.
    if (ferror(f) || fflush(f) != 0) {
        // start is -1 when the seek failed; the file is then left uncut rather than truncated to a
        // wrong length.
        const bool cut_back = start >= 0 && ftruncate(fileno(f), start) == 0;
        (void)cut_back; // the answer says the export failed either way
        fclose(f);
        return 0;
    }
    return fclose(f) == 0 ? 1 : 0;
}

// ---- Life cycle ----

int Mesh::_build() {
    // Only a mesh given a geometry list by a script has something to build here; for any other
    // mesh the consumed build state is not a failure.
    if (get_build_state()) {
        // Cleared before building, so a build that fails is not tried again until something raises
        // the state once more.
        update_build_state(false);
        if (_mesh->user_geometry && _user_geometry_build() != 1) return 0;
    }
    return Object::_build();
}

int Mesh::_cleanup(Renderer* renderer) {
    // Done while the renderer is at hand, so that the last holder's GPU buffers can be released.
    // The mesh has no store afterwards, and the destructor then finds none to give back.
    cleanup_mesh_data(renderer);
    return Object::_cleanup(renderer);
}

// Gives back the store as _cleanup does; if that already ran, the store pointer is null and the
// release changes nothing.
int Mesh::_kill(Renderer* renderer) {
    cleanup_mesh_data(renderer);
    return Object::_kill(renderer);
}

} // namespace ksc
