// Instancing and meshlets of ksc::Mesh. Both live in the store, so every mesh drawing the store
// sees the same instance streams and meshlets.
#include "geometry/ksc_geometry_core.h"
#include "base/ksc_log.h"
#include "base/ksc_mat4.h"
#include "meshes/ksc_mesh.h"
#include "base/ksc_quat.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace ksc {

namespace {

const char* const kStandardInstanceNames[5] = {"ksl3d_Instance_Position", "ksl3d_Instance_Rotation",
                                               "ksl3d_Instance_Scale", "ksl3d_Instance_Color",
                                               "ksl3d_Instance_Misc"};

const vec4 kNoInstanceValue(0.0f, 0.0f, 0.0f, 1.0f);

// Store index of instance stream `offset`, or -1 before instancing was set up.
int stream_index(GeometryCore* store, unsigned int offset) {
    if (!store || store->get_first_instance_attrib() < 0) return -1;
    return store->get_first_instance_attrib() + static_cast<int>(offset);
}

VertexAttribArray* stream_array(GeometryCore* store, unsigned int offset) {
    const int k = stream_index(store, offset);
    return k < 0 ? nullptr : store->get_vertex_attrib_array(static_cast<uint32_t>(k));
}

int set_stream_value(GeometryCore* store, unsigned int offset, unsigned int i, const vec4& v) {
    const int k = stream_index(store, offset);
    if (k < 0 || i >= store->get_instance_count()) return 0;
    return store->set_vertex_attrib_element(static_cast<uint32_t>(k), i, v);
}

vec4 get_stream_value(GeometryCore* store, unsigned int offset, unsigned int i) {
    const int k = stream_index(store, offset);
    if (k < 0 || i >= store->get_instance_count()) return kNoInstanceValue;
    return store->get_vertex_attrib_element(static_cast<uint32_t>(k), i);
}

int set_stream_range(GeometryCore* store, unsigned int offset, vec4* src, unsigned int first,
                     unsigned int count) {
    const int k = stream_index(store, offset);
    if (k < 0 || !src) return 0;
    return store->update_vertex_attrib_subbuffer(static_cast<uint32_t>(k), src, first, count);
}

void free_meshlet_array(Meshlet* meshlets, uint32_t capacity) {
    if (!meshlets) return;
    for (uint32_t m = 0; m < capacity; ++m) {
        delete[] meshlets[m].vertices;
        delete[] meshlets[m].indices;
    }
    delete[] meshlets;
}

// Gives meshlets [from, to) their zeroed arrays; false when memory runs out.
bool alloc_meshlet_arrays(Meshlet* meshlets, uint32_t from, uint32_t to, uint32_t mv, uint32_t mi) {
    for (uint32_t m = from; m < to; ++m) {
        meshlets[m].vertices = new (std::nothrow) uint32_t[mv]();
        meshlets[m].indices = new (std::nothrow) uint32_t[mi]();
        if (!meshlets[m].vertices || !meshlets[m].indices) return false;
        meshlets[m].max_vertices = mv;
        meshlets[m].max_indices = mi;
    }
    return true;
}

// Doubles the meshlet array, keeping the filled meshlets; false when memory runs out (the old
// array is kept).
bool grow_meshlets(Meshlet*& meshlets, uint32_t& capacity, uint32_t mv, uint32_t mi) {
    const uint32_t grown = capacity * 2;
    Meshlet* bigger = new (std::nothrow) Meshlet[grown];
    if (!bigger) return false;
    memcpy(static_cast<void*>(bigger), meshlets, sizeof(Meshlet) * capacity);
    if (!alloc_meshlet_arrays(bigger, capacity, grown, mv, mi)) {
        for (uint32_t m = capacity; m < grown; ++m) {
            delete[] bigger[m].vertices;
            delete[] bigger[m].indices;
        }
        delete[] bigger;
        return false;
    }
    delete[] meshlets;
    meshlets = bigger;
    capacity = grown;
    return true;
}

const Meshlet* meshlet_at(GeometryCore* store, unsigned int m) {
    if (!store || !store->get_meshlets() || m >= store->get_num_meshlets()) return nullptr;
    return store->get_meshlets() + m;
}

} // namespace

// ---- Instancing ----

int Mesh::instancing_init(unsigned int num_instances, InstancingInitParams& params) {
    GeometryCore* store = get_mesh_data();
    if (!store || num_instances == 0 || params.num_instance_arrays == 0) return 0;
    if (!store->has_separate_vertex_arrays()) {
        LogMgr::get()->tracef_error(
            "Mesh %s(%d) - instancing requires separate vertex arrays. Instancing init failed.", get_name(),
            getid());
        return 0;
    }
    set_num_instances(num_instances);
    store->set_instance_count(num_instances);
    store->set_instances_to_render(num_instances);
    for (unsigned int i = 0; i < params.num_instance_arrays; ++i) {
        VertexAttribArray* a = store->alloc_new_vertex_attrib_array(num_instances);
        if (!a) continue;
        a->set_instancing_divisor(1);
        if (store->get_first_instance_attrib() == -1) store->set_first_instance_attrib(a->get_location());
        char name[64] = {};
        if (!params.use_standard_names)
            snprintf(name, sizeof(name), "%s%d", "ksl3d_Instance_Attrib", a->get_location());
        else if (i < 5)
            snprintf(name, sizeof(name), "%s", kStandardInstanceNames[i]);
        // An empty name leaves the array's generic name in place.
        a->set_name(name);
    }
    return 1;
}

void Mesh::instancing_set_num_instances_to_render(unsigned int n) {
    GeometryCore* store = get_mesh_data();
    if (store && n <= store->get_instance_count()) store->set_instances_to_render(n);
}

int Mesh::get_instance_pos_va_index() const {
    GeometryCore* s = get_mesh_data();
    return s ? s->get_first_instance_attrib() : -1;
}
int Mesh::get_instance_rot_va_index() const {
    return get_instance_pos_va_index() + 1;
}
int Mesh::get_instance_scale_va_index() const {
    return get_instance_pos_va_index() + 2;
}
int Mesh::get_instance_color_va_index() const {
    return get_instance_pos_va_index() + 3;
}
int Mesh::get_instance_misc_va_index() const {
    return get_instance_pos_va_index() + 4;
}

#define KSC_MESH_INSTANCE_STREAM(one, many, offset)                                                          \
    int Mesh::set_instance_##one(unsigned int i, const vec4& v) {                                            \
        return set_stream_value(get_mesh_data(), offset, i, v);                                              \
    }                                                                                                        \
    vec4 Mesh::get_instance_##one(unsigned int i) const {                                                    \
        return get_stream_value(get_mesh_data(), offset, i);                                                 \
    }                                                                                                        \
    vec4* Mesh::get_instance_##many##_vec4_ptr() const {                                                     \
        VertexAttribArray* a = stream_array(get_mesh_data(), offset);                                        \
        return a ? a->get_data_vec4_ptr() : nullptr;                                                         \
    }                                                                                                        \
    float* Mesh::get_instance_##many##_float_ptr() const {                                                   \
        VertexAttribArray* a = stream_array(get_mesh_data(), offset);                                        \
        return a ? a->get_data_f32_ptr() : nullptr;                                                          \
    }                                                                                                        \
    int Mesh::set_instance_##many(vec4* src) {                                                               \
        GeometryCore* s = get_mesh_data();                                                                   \
        return set_stream_range(s, offset, src, 0, s ? s->get_instance_count() : 0);                         \
    }                                                                                                        \
    int Mesh::set_instance_##many##_sub(vec4* src, unsigned int first, unsigned int count) {                 \
        return set_stream_range(get_mesh_data(), offset, src, first, count);                                 \
    }                                                                                                        \
    void Mesh::set_instance_##one##_update_range(unsigned int first, unsigned int count) {                   \
        const int k = stream_index(get_mesh_data(), offset);                                                 \
        if (k >= 0) get_mesh_data()->set_vertex_attrib_update_range(static_cast<uint32_t>(k), first, count); \
    }
#include "geometry/ksc_mesh_instance_streams.inc"
#undef KSC_MESH_INSTANCE_STREAM

void Mesh::set_instance_position_rotation(unsigned int i, const vec4& position, const vec4& rotation) {
    set_instance_position(i, position);
    set_instance_rotation(i, rotation);
}

int Mesh::set_instance_user_vertex_stream_value(unsigned int k, unsigned int i, const vec4& v) {
    return set_stream_value(get_mesh_data(), k, i, v);
}

vec4 Mesh::get_instance_user_vertex_stream_value(unsigned int k, unsigned int i) const {
    return get_stream_value(get_mesh_data(), k, i);
}

vec4* Mesh::get_instance_user_vertex_stream(unsigned int k) const {
    VertexAttribArray* a = stream_array(get_mesh_data(), k);
    return a ? a->get_data_vec4_ptr() : nullptr;
}

int Mesh::set_instance_user_vertex_stream(unsigned int k, vec4* src) {
    GeometryCore* s = get_mesh_data();
    return set_stream_range(s, k, src, 0, s ? s->get_instance_count() : 0);
}

int Mesh::set_instance_user_vertex_stream_sub(unsigned int k, vec4* src, unsigned int first,
                                              unsigned int count) {
    return set_stream_range(get_mesh_data(), k, src, first, count);
}

mat4 Mesh::get_instance_transform(unsigned int i, TRANSFORM_ORDER order) const {
    mat4 result;
    GeometryCore* store = get_mesh_data();
    if (!store || i >= store->get_instance_count()) return result;
    if (!stream_array(store, 0) || !stream_array(store, 1) || !stream_array(store, 2)) return result;
    const vec4 p = get_instance_position(i);
    const vec4 q = get_instance_rotation(i);
    const vec4 s = get_instance_scale(i);
    mat4 t, r, sc;
    t.init_translate(p.x, p.y, p.z);
    r.from_quat(quat(q.x, q.y, q.z, q.w));
    sc.init_scale(s.x, s.y, s.z);
    switch (order) {
    case TRANSFORM_ORDER_TRS:
        return t * r * sc;
    case TRANSFORM_ORDER_RTS:
        return r * t * sc;
    case TRANSFORM_ORDER_TSR:
        return t * sc * r;
    case TRANSFORM_ORDER_RST:
        return r * sc * t;
    default:
        return result;
    }
}

// ---- Meshlets ----

int Mesh::face_get_vertex_indices(unsigned int f, unsigned int* a, unsigned int* b, unsigned int* c) const {
    GeometryCore* store = get_mesh_data();
    if (!store || f >= store->get_num_faces() || !a || !b || !c) return 0;
    if (store->get_index_type_bits() == 16 && store->get_faces_u16_ptr()) {
        const FaceU16& t = store->get_faces_u16_ptr()[f];
        *a = t.a, *b = t.b, *c = t.c;
        return 1;
    }
    if (store->get_index_type_bits() == 32 && store->get_faces_u32_ptr()) {
        const FaceU32& t = store->get_faces_u32_ptr()[f];
        *a = t.a, *b = t.b, *c = t.c;
        return 1;
    }
    return 0;
}

int Mesh::generate_meshlets(unsigned int mv, unsigned int mi) {
    GeometryCore* store = get_mesh_data();
    if (!store) return 0;
    if (store->get_meshlets()) return 1;
    const uint32_t num_vertices = store->get_num_vertices();
    const uint32_t num_faces = store->get_num_faces();
    if (num_vertices == 0 || num_faces == 0) return 0;
    // Local indices are bytes with 0xFF reserved, and a fresh meshlet must take a whole triangle.
    if (mv < 3 || mv > 255 || mi < 3) {
        LogMgr::get()->tracef_error("Mesh %s(%d) - meshlets need 3 to 255 vertices and at least 3 indices "
                                    "(asked: %u vertices, %u indices).",
                                    get_name(), getid(), mv, mi);
        return 0;
    }
    uint32_t capacity = static_cast<uint32_t>(static_cast<float>(num_faces / (mi / 3)) + 1.0f);
    if (capacity == 0) capacity = 1;
    Meshlet* meshlets = new (std::nothrow) Meshlet[capacity];
    unsigned char* cache = new (std::nothrow) unsigned char[num_vertices];
    if (!meshlets || !cache || !alloc_meshlet_arrays(meshlets, 0, capacity, mv, mi)) {
        free_meshlet_array(meshlets, meshlets ? capacity : 0);
        delete[] cache;
        return 0;
    }
    memset(cache, 0xFF, num_vertices);

    uint32_t count = 1;
    Meshlet* current = &meshlets[0];
    for (uint32_t f = 0; f < num_faces; ++f) {
        unsigned int v[3];
        face_get_vertex_indices(f, &v[0], &v[1], &v[2]);
        bool bad_index = false;
        for (unsigned int k : v)
            bad_index = bad_index || k >= num_vertices;
        if (bad_index) {
            // A face naming a vertex that does not exist cannot be placed; no meshlets are kept.
            LogMgr::get()->tracef_error(
                "Mesh %s(%d) - face %u names a vertex past the %u vertices: no meshlets.", get_name(),
                getid(), f, num_vertices);
            free_meshlet_array(meshlets, capacity);
            delete[] cache;
            return 0;
        }
        uint32_t fresh = 0;
        for (unsigned int k : v)
            fresh += cache[k] == 0xFF ? 1u : 0u;
        if (current->vertex_count + fresh > mv || current->index_count + 3 > mi) {
            for (uint32_t k = 0; k < current->vertex_count; ++k)
                cache[current->vertices[k]] = 0xFF;
            // The estimate assumed full index lists; meshlets closed on the vertex limit need more.
            if (count == capacity && !grow_meshlets(meshlets, capacity, mv, mi)) {
                LogMgr::get()->tracef_error("Mesh %s(%d) - out of memory for meshlets.", get_name(), getid());
                free_meshlet_array(meshlets, capacity);
                delete[] cache;
                return 0;
            }
            current = &meshlets[count++];
        }
        for (unsigned int k : v) {
            if (cache[k] != 0xFF) continue;
            cache[k] = static_cast<unsigned char>(current->vertex_count);
            current->vertices[current->vertex_count++] = k;
        }
        for (unsigned int k : v)
            current->indices[current->index_count++] = cache[k];
    }
    delete[] cache;
    store->set_meshlets(meshlets, count, capacity);
    return 1;
}

void Mesh::free_meshlets() {
    GeometryCore* store = get_mesh_data();
    if (!store || !store->get_meshlets()) return;
    free_meshlet_array(store->get_meshlets(), store->get_meshlet_capacity());
    store->set_meshlets(nullptr, 0, 0);
}

unsigned int Mesh::meshlet_get_count() const {
    GeometryCore* store = get_mesh_data();
    return store ? store->get_num_meshlets() : 0;
}

unsigned int Mesh::meshlet_get_vertex_count(unsigned int m) const {
    const Meshlet* ml = meshlet_at(get_mesh_data(), m);
    return ml ? ml->vertex_count : 0;
}

unsigned int Mesh::meshlet_get_index_count(unsigned int m) const {
    const Meshlet* ml = meshlet_at(get_mesh_data(), m);
    return ml ? ml->index_count : 0;
}

unsigned int Mesh::meshlet_get_vertex(unsigned int m, unsigned int k) const {
    const Meshlet* ml = meshlet_at(get_mesh_data(), m);
    return ml && k < ml->max_vertices ? ml->vertices[k] : 0;
}

unsigned int Mesh::meshlet_get_index(unsigned int m, unsigned int k) const {
    const Meshlet* ml = meshlet_at(get_mesh_data(), m);
    return ml && k < ml->max_indices ? ml->indices[k] : 0;
}

} // namespace ksc
