// Mesh vertex and face data: staged user geometry, single attributes, vertex particles, faces,
// whole-geometry operations and the transfers between a mesh and a GPU buffer.
#include "api/scene/ksl_api_mesh.h"
#include "api/ksl_api_frame.h"

#include "gpu/ksc_gpu_buffer.h"
#include "meshes/ksc_mesh.h"

using namespace ksl;

namespace {

// By id in window 0, or a handle that must be a live mesh.
ksc::Mesh* mesh_of(int id) {
    return static_cast<ksc::Mesh*>(api::find_mesh(0, id));
}
// The type of the argument alone picks between the two overloads: an int goes through the id
// lookup in window 0, a void* through the live-node check. The templates below rely on that, so an
// id must reach them as an int and a handle as a void*. Both overloads report failure as null,
// which every caller in this group tests before touching the mesh.
ksc::Mesh* mesh_of(void* handle) {
    return static_cast<ksc::Mesh*>(api::live_node(handle, ksc::NODE_TYPE_MESH, true));
}

// Runs the operation on the mesh found by id or pointer: 1 when it exists, 0 otherwise.
template <typename Handle, typename Op> int with_mesh(Handle handle, Op&& op) {
    // Overload resolution on Handle picks the lookup, so one template serves both the id functions
    // and their _ptr twins.
    ksc::Mesh* mesh = mesh_of(handle);
    if (!mesh) return 0;
    // Whatever the operation yields is dropped. The 1 below therefore means that the mesh was
    // found, not that the operation had an effect; functions that must report the core's own
    // result avoid this helper.
    op(mesh);
    return 1;
}

// Writes each non-null output from the value.
void write3(const ksc::vec4& v, float* x, float* y, float* z) {
    if (x) *x = v.x;
    if (y) *y = v.y;
    if (z) *z = v.z;
}

// A null x, y or z is skipped inside write3, so any mix of outputs may be left out.
void write4(const ksc::vec4& v, float* x, float* y, float* z, float* w) {
    write3(v, x, y, z);
    if (w) *w = v.w;
}

// Answers 1 for an existing mesh even when no vertex index came back; in that case *index keeps
// its old value. A caller that needs to tell the cases apart can preset *index to a value it
// recognises.
template <typename Handle> int add_vertex(Handle handle, uint32_t* index, float x, float y, float z) {
    return with_mesh(handle, [&](ksc::Mesh* m) {
        const int i = m->user_geometry_add_vertex(ksc::vec4(x, y, z, 1.0f));
        // The sign test has to come before the cast: a result of -1 would turn into 4294967295 and
        // look like a real index.
        if (index && i >= 0) *index = static_cast<uint32_t>(i);
    });
}

} // namespace

// ---- Staged user geometry ----

int ksl_mesh_user_geometry_add_vertex(int mesh, uint32_t* index, float x, float y, float z) {
    return add_vertex(mesh, index, x, y, z);
}
int ksl_mesh_user_geometry_add_vertex_ptr(void* mesh, uint32_t* index, float x, float y, float z) {
    return add_vertex(mesh, index, x, y, z);
}

// Each use defines two functions, one taking an id and one taking a handle. With the name position
// they are ksl_mesh_user_geometry_set_vertex_position and the same name ending in _ptr. The value
// expression is pasted into the body, so it can use the parameter names that KSL_ARGS declares.
// Its commas sit inside the vec4 parentheses, which lets the preprocessor take it as one argument.
#define KSL_STAGED_SETTER(name, op, value)                                                                   \
    int ksl_mesh_user_geometry_set_vertex_##name(int mesh, uint32_t vertex, KSL_ARGS) {                      \
        return with_mesh(mesh, [&](ksc::Mesh* m) { m->op(vertex, value); });                                 \
    }                                                                                                        \
    int ksl_mesh_user_geometry_set_vertex_##name##_ptr(void* mesh, uint32_t vertex, KSL_ARGS) {              \
        return with_mesh(mesh, [&](ksc::Mesh* m) { m->op(vertex, value); });                                 \
    }
// KSL_ARGS is not a macro parameter; it is expanded at each use of KSL_STAGED_SETTER. It must
// therefore be defined before the use and redefined whenever the parameter list changes, with
// names that match those in the value expression.
#define KSL_ARGS float x, float y, float z
// Positions carry w = 1 and normals w = 0, the homogeneous convention in which a translation moves
// points but leaves directions alone.
KSL_STAGED_SETTER(position, user_geometry_set_vertex_position, ksc::vec4(x, y, z, 1.0f))
KSL_STAGED_SETTER(normal, user_geometry_set_vertex_normal, ksc::vec4(x, y, z, 0.0f))
#undef KSL_ARGS
#define KSL_ARGS float r, float g, float b, float a
KSL_STAGED_SETTER(color, user_geometry_set_vertex_color, ksc::vec4(r, g, b, a))
#undef KSL_ARGS
#define KSL_ARGS float u, float v, float s, float t
KSL_STAGED_SETTER(uv0, user_geometry_set_vertex_uv0, ksc::vec4(u, v, s, t))
#undef KSL_ARGS
#undef KSL_STAGED_SETTER

int ksl_mesh_user_geometry_add_face32(int mesh, unsigned long a, unsigned long b, unsigned long c) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->user_geometry_add_face32(a, b, c); });
}
int ksl_mesh_user_geometry_add_face32_ptr(void* mesh, unsigned long a, unsigned long b, unsigned long c) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->user_geometry_add_face32(a, b, c); });
}

// The id form frees the CPU and GPU data through the renderer of window 0 and then builds. The
// order matters, since clearing afterwards would drop what the build had just made. The handle
// form goes straight to the build, so the two are not interchangeable on a mesh that already holds
// data.
int ksl_mesh_build(int mesh) {
    ksc::Renderer* renderer = api::renderer(0);
    return with_mesh(mesh, [&](ksc::Mesh* m) {
        m->clear_cpu_gpu_data(renderer, true, true);
        m->build(nullptr);
    });
}
int ksl_mesh_build_ptr(void* mesh) {
    return with_mesh(mesh, [](ksc::Mesh* m) { m->build(nullptr); });
}

// ---- Vertex attributes ----

int ksl_mesh_get_vertex_position(int mesh, uint32_t vertex, float* x, float* y, float* z, float* w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { write4(m->get_vertex_position(vertex), x, y, z, w); });
}
int ksl_mesh_get_vertex_position_ptr(void* mesh, uint32_t vertex, float* x, float* y, float* z, float* w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { write4(m->get_vertex_position(vertex), x, y, z, w); });
}
// Here w comes from the caller, while the staged position setter fixes it at 1.
int ksl_mesh_set_vertex_position(int mesh, uint32_t vertex, float x, float y, float z, float w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertex_position(vertex, ksc::vec4(x, y, z, w)); });
}
int ksl_mesh_set_vertex_position_w(int mesh, uint32_t vertex, float w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertex_position_w(vertex, w); });
}

namespace {

using AbsoluteGetter = int (ksc::Mesh::*)(unsigned int, ksc::vec4*);

// A vertex value in world space; 0 and nothing written when the core cannot give it.
int absolute_value(ksc::Mesh* mesh, AbsoluteGetter get, uint32_t vertex, float* x, float* y, float* z) {
    ksc::vec4 v;
    // The null test comes first because calling through the member pointer needs a real mesh. The
    // getter fills the local v, so the caller's outputs stay untouched unless it succeeds.
    if (!mesh || !(mesh->*get)(vertex, &v)) return 0;
    write3(v, x, y, z);
    return 1;
}

} // namespace

// A missing mesh and a value the core cannot give both come back as 0, with the outputs unchanged.
// mesh_of may hand over null here, as absolute_value tests for it.
int ksl_mesh_get_vertex_absolute_position(int mesh, uint32_t vertex, float* x, float* y, float* z) {
    return absolute_value(mesh_of(mesh), &ksc::Mesh::get_vertex_absolute_position, vertex, x, y, z);
}
// The handle form answers 1 for a live mesh whatever the index, with zeros past the vertices.
int ksl_mesh_get_vertex_absolute_position_ptr(void* mesh, uint32_t vertex, float* x, float* y, float* z) {
    // The handle is resolved here rather than inside absolute_value so that 0 can stand for a dead
    // handle alone. A failed read of a live mesh then falls through to the zeros and still answers
    // 1.
    ksc::Mesh* m = mesh_of(mesh);
    if (!m) return 0;
    if (!absolute_value(m, &ksc::Mesh::get_vertex_absolute_position, vertex, x, y, z))
        write3(ksc::vec4(0.0f, 0.0f, 0.0f, 0.0f), x, y, z);
    return 1;
}
int ksl_mesh_get_vertex_absolute_normal(int mesh, uint32_t vertex, float* x, float* y, float* z) {
    return absolute_value(mesh_of(mesh), &ksc::Mesh::get_vertex_absolute_normal, vertex, x, y, z);
}

int ksl_mesh_set_vertices_color(int mesh, float r, float g, float b, float a) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertices_color(r, g, b, a, nullptr); });
}
int ksl_mesh_set_vertex_color(int mesh, uint32_t vertex, float r, float g, float b, float a) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertex_color(vertex, ksc::vec4(r, g, b, a)); });
}
int ksl_mesh_get_vertex_color(int mesh, uint32_t vertex, float* r, float* g, float* b, float* a) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { write4(m->get_vertex_color(vertex), r, g, b, a); });
}
int ksl_mesh_set_vertex_normal(int mesh, uint32_t vertex, float x, float y, float z) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertex_normal(vertex, ksc::vec4(x, y, z, 0.0f)); });
}
int ksl_mesh_get_vertex_normal(int mesh, uint32_t vertex, float* x, float* y, float* z) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { write3(m->get_vertex_normal(vertex), x, y, z); });
}
int ksl_mesh_get_face_normal(int mesh, uint32_t face, float* x, float* y, float* z) {
    return with_mesh(mesh, [&](ksc::Mesh* m) {
        // Out-of-range faces and meshes without face normals read as the zero vector.
        ksc::vec4 n(0.0f, 0.0f, 0.0f, 0.0f);
        // The strict comparison keeps the read inside the mesh: with 12 faces, index 11 is the
        // last one read, and index 12 leaves n at zero. The function still answers 1 in both
        // cases.
        if (face < static_cast<uint32_t>(m->get_num_faces(nullptr))) n = m->get_face_normal(face);
        write3(n, x, y, z);
    });
}
int ksl_mesh_set_vertex_tangent(int mesh, uint32_t vertex, float x, float y, float z, float w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertex_tangent(vertex, ksc::vec4(x, y, z, w)); });
}
int ksl_mesh_get_vertex_tangent(int mesh, uint32_t vertex, float* x, float* y, float* z, float* w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { write4(m->get_vertex_tangent(vertex), x, y, z, w); });
}
int ksl_mesh_set_vertex_uv(int mesh, uint32_t vertex, uint32_t channel, float u, float v, float s, float t) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertex_uv(vertex, ksc::vec4(u, v, s, t), channel); });
}
// Only channel 1 selects the second set; any other number, such as 2 or 7, reads channel 0.
int ksl_mesh_get_vertex_uv(int mesh, uint32_t vertex, uint32_t channel, float* u, float* v, float* s,
                           float* t) {
    return with_mesh(
        mesh, [&](ksc::Mesh* m) { write4(m->get_vertex_uv(vertex, channel == 1 ? 1 : 0), u, v, s, t); });
}
int ksl_mesh_set_vertex_attrib_element(int mesh, uint32_t array, uint32_t vertex, float x, float y, float z,
                                       float w) {
    return with_mesh(
        mesh, [&](ksc::Mesh* m) { m->set_vertex_attrib_element(array, vertex, ksc::vec4(x, y, z, w)); });
}
int ksl_mesh_get_vertex_attrib_element(int mesh, uint32_t array, uint32_t vertex, float* x, float* y,
                                       float* z, float* w) {
    return with_mesh(mesh,
                     [&](ksc::Mesh* m) { write4(m->get_vertex_attrib_element(array, vertex), x, y, z, w); });
}
int ksl_mesh_assign_vertex_attrib_name_and_location(int mesh_id, uint32_t attrib, const char* name,
                                                    int location) {
    ksc::Mesh* mesh = mesh_of(mesh_id);
    // A mesh can exist without geometry data, so both steps are tested. When the data is there,
    // the core's own result is returned instead of a plain 1.
    ksc::GeometryCore* data = mesh ? mesh->get_mesh_data() : nullptr;
    return data ? data->assign_vertex_attrib_name_and_location(attrib, name, location) : 0;
}

// ---- Vertex particles ----

int ksl_mesh_set_vertex_particle(int mesh, uint32_t vertex, const float* value) {
    // Tested before the lookup because the lambda reads four floats from value; the array must
    // hold at least that many.
    if (!value) return 0;
    return with_mesh(mesh, [&](ksc::Mesh* m) {
        m->set_vertex_particle(vertex, ksc::vec4(value[0], value[1], value[2], value[3]));
    });
}
int ksl_mesh_set_vertex_particle_w(int mesh, uint32_t vertex, float w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertex_particle_w(vertex, w); });
}
int ksl_mesh_set_vertices_particle_w(int mesh, float w) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_vertices_particle_w(w); });
}
int ksl_mesh_vertex_particle_attach_border(int mesh, int borders, int two_points) {
    return with_mesh(mesh, [&](ksc::Mesh* m) {
        // The integer is converted as it stands, so the caller must pass values that
        // ksc::MESH_PLANE_BORDER_TYPE defines.
        const auto bits = static_cast<ksc::MESH_PLANE_BORDER_TYPE>(borders);
        if (two_points)
            m->vertex_particle_attach_border_two_points(bits);
        else
            m->vertex_particle_attach_border(bits);
    });
}
int ksl_mesh_update_vertex_particle_from_position(int mesh) {
    return with_mesh(mesh, [](ksc::Mesh* m) { m->update_vertex_particle_from_position(); });
}

// ---- Faces ----

int ksl_mesh_set_face_indexes(int mesh, uint32_t face, uint32_t a, uint32_t b, uint32_t c) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->set_face_indexes(face, a, b, c); });
}
int ksl_mesh_get_face_indexes(int mesh, uint32_t face, uint32_t* a, uint32_t* b, uint32_t* c) {
    return with_mesh(mesh, [&](ksc::Mesh* m) {
        // The core writes into locals, which lets a, b and c each be null and keeps them unchanged
        // when the face cannot be read.
        unsigned int va = 0, vb = 0, vc = 0;
        // This return leaves only the lambda. The function still answers 1 for an existing mesh,
        // so a caller cannot detect a bad face index from the result.
        if (!m->face_get_vertex_indices(face, &va, &vb, &vc)) return;
        if (a) *a = va;
        if (b) *b = vb;
        if (c) *c = vc;
    });
}

// ---- Whole-geometry operations ----

namespace {

// Both meshes come from window 0 and both must already have geometry data, or nothing is copied
// and 0 is returned.
template <typename Copy> int copy_between(int src_id, int dst_id, Copy&& copy) {
    ksc::Mesh* src = mesh_of(src_id);
    ksc::Mesh* dst = mesh_of(dst_id);
    if (!src || !dst || !src->get_mesh_data() || !dst->get_mesh_data()) return 0;
    // The order flips here: ids arrive as source then destination, but the callback receives the
    // destination first, because the core copies into the object it is called on.
    return copy(dst->get_mesh_data(), src->get_mesh_data());
}

} // namespace

int ksl_mesh_copy_vertex_data(int src, int dst, bool reallocate) {
    return copy_between(src, dst, [&](ksc::GeometryCore* d, ksc::GeometryCore* s) {
        return d->copy_vertex_data(s, reallocate);
    });
}
int ksl_mesh_copy_face_data(int src, int dst, bool reallocate) {
    return copy_between(src, dst, [&](ksc::GeometryCore* d, ksc::GeometryCore* s) {
        return d->copy_face_data(s, reallocate);
    });
}

// Mesh and renderer are taken from the same window, unlike the functions above that always use
// window 0. The result is the mesh's own, or 0 when the id is not found.
int ksl_mesh_clear_cpu_gpu_data(int window, int mesh_id, bool free_cpu, bool free_gpu) {
    auto* mesh = static_cast<ksc::Mesh*>(api::find_mesh(window, mesh_id));
    return mesh ? mesh->clear_cpu_gpu_data(api::renderer(window), free_cpu, free_gpu) : 0;
}

int ksl_mesh_do_linear_tweening(int a, int b, int target, float t) {
    ksc::Mesh* ma = mesh_of(a);
    ksc::Mesh* mb = mesh_of(b);
    ksc::Mesh* mt = mesh_of(target);
    // All three meshes must exist before the target is touched; the target receives the call and
    // the other two are its inputs.
    if (!ma || !mb || !mt) return 0;
    return mt->do_linear_tweening(ma, mb, t);
}

int ksl_mesh_voxelize(int mesh_id, float size_x, float size_y, float size_z, float precision) {
    ksc::Mesh* mesh = mesh_of(mesh_id);
    // && binds tighter than ?:, so a missing mesh and a failed voxelization both give 0.
    return mesh && mesh->voxelize(size_x, size_y, size_z, precision) ? 1 : 0;
}

int ksl_mesh_optimize_faces(int mesh, int cache_size) {
    return with_mesh(mesh, [&](ksc::Mesh* m) { m->optimize_faces(cache_size); });
}

// ---- Vertex data and GPU buffers ----

namespace {

// The mesh and the GPU buffer of the window, and its renderer; the operation's result passes through.
template <typename Op> int with_mesh_and_buffer(int window_id, int mesh_id, int buffer_id, Op&& op) {
    // Both lookups use the window whose renderer is passed on below, so a mesh or buffer id from
    // another window is not searched for.
    auto* mesh = static_cast<ksc::Mesh*>(api::find_mesh(window_id, mesh_id));
    auto* buffer = static_cast<ksc::GpuBuffer*>(api::find_gpu_buffer(window_id, buffer_id));
    if (!mesh || !buffer) return 0;
    return op(api::renderer(window_id), mesh, buffer);
}

// The variant for data that comes from the caller's memory, where there is no GPU buffer to look
// up.
template <typename Op> int with_mesh_and_renderer(int window_id, int mesh_id, Op&& op) {
    auto* mesh = static_cast<ksc::Mesh*>(api::find_mesh(window_id, mesh_id));
    return mesh ? op(api::renderer(window_id), mesh) : 0;
}

} // namespace

int ksl_mesh_vertices_to_gpu_buffer(int window, int mesh, int buffer, int byte_offset, uint32_t) {
    // A negative offset is no place in the buffer.
    if (byte_offset < 0) return 0;
    // The test above keeps the cast exact: an offset of -16 would otherwise become 4294967280.
    return with_mesh_and_buffer(window, mesh, buffer, [&](ksc::Renderer* r, ksc::Mesh* m, ksc::GpuBuffer* b) {
        return m->vertices_to_gpu_buffer(r, b, 0, static_cast<unsigned>(byte_offset));
    });
}
int ksl_mesh_vertices_from_gpu_buffer(int window, int mesh, int buffer, int byte_offset, uint32_t size,
                                      bool to_cpu, bool to_gpu) {
    return with_mesh_and_buffer(window, mesh, buffer, [&](ksc::Renderer* r, ksc::Mesh* m, ksc::GpuBuffer* b) {
        return m->vertices_from_gpu_buffer(r, b, byte_offset, size, to_cpu, to_gpu);
    });
}
int ksl_mesh_vertices_position_to_gpu_buffer(int window, int mesh, int buffer, int byte_offset, int stride) {
    return with_mesh_and_buffer(window, mesh, buffer, [&](ksc::Renderer* r, ksc::Mesh* m, ksc::GpuBuffer* b) {
        return m->vertices_position_to_gpu_buffer(r, b, byte_offset, stride);
    });
}
int ksl_mesh_vertices_position_from_gpu_buffer(int window, int mesh, int buffer, int byte_offset, int stride,
                                               uint32_t size, bool to_cpu, bool to_gpu) {
    return with_mesh_and_buffer(window, mesh, buffer, [&](ksc::Renderer* r, ksc::Mesh* m, ksc::GpuBuffer* b) {
        return m->vertices_position_from_gpu_buffer(r, b, byte_offset, stride, size, to_cpu, to_gpu);
    });
}
// The array is passed on as a bare pointer and count with no copy made here, so it must stay valid
// for the whole call.
int ksl_mesh_vertices_position_from_vec4_buffer(int window, int mesh, float* values, int count, bool to_cpu,
                                                bool to_gpu) {
    return with_mesh_and_renderer(window, mesh, [&](ksc::Renderer* r, ksc::Mesh* m) {
        return m->vertices_position_from_vec4_buffer(r, values, count, to_cpu, to_gpu);
    });
}
// The doubles reach the mesh at full precision; nothing is narrowed to float on the way through
// this function.
int ksl_mesh_vertices_position_from_vec4d_buffer(int window, int mesh, double* values, int count, bool to_cpu,
                                                 bool to_gpu) {
    return with_mesh_and_renderer(window, mesh, [&](ksc::Renderer* r, ksc::Mesh* m) {
        return m->vertices_position_from_vec4d_buffer(r, values, count, to_cpu, to_gpu);
    });
}
int ksl_mesh_vertices_color_from_vec4_buffer(int window, int mesh, float* values, int count, bool to_cpu,
                                             bool to_gpu) {
    return with_mesh_and_renderer(window, mesh, [&](ksc::Renderer* r, ksc::Mesh* m) {
        return m->vertices_color_from_vec4_buffer(r, values, count, to_cpu, to_gpu);
    });
}
int ksl_mesh_set_vertex_source(int window, int mesh, int buffer) {
    return with_mesh_and_buffer(window, mesh, buffer, [&](ksc::Renderer*, ksc::Mesh* m, ksc::GpuBuffer* b) {
        // The mesh is given the buffer's inner data rather than the GpuBuffer wrapper. No renderer
        // is needed, but the lambda still accepts one because with_mesh_and_buffer passes it to
        // every operation.
        return m->set_vertex_source(b->get_data());
    });
}
