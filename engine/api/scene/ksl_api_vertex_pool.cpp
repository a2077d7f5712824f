// Vertex pools of the scripting API: thin calls over the core pool of the window's node, and the
// n-body step on the arrays its scene node holds.
#include "api/scene/ksl_api_vertex_pool.h"
#include "api/common/ksl_api_mapping.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_vertex_pool.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_limits.h"
#include "base/ksc_vec.h"
#include "geometry/ksc_geometry_core.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_renderer.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_vertex_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Byte layout of one interleaved vertex as the mapped-buffer calls see it: position at 0, normal
// at 32, colour at 48, each four floats. The colour of vertex 2 thus starts at 2 * 64 + 48 = 176
// and ends before 192. These numbers must agree with the core's vertex format, since nothing here
// checks them against it.
constexpr size_t kVertexBytes = 64;
constexpr size_t kNormalOffset = 32;
constexpr size_t kColorOffset = 48;

// Looks the pool up by id on each call and keeps no pointer between calls. A null result is an
// ordinary outcome that the callers must test or hand to a helper that does.
ksc::VertexPool* find(int window_id, int id) {
    return static_cast<ksc::VertexPool*>(ksl::api::find_vertex_pool(window_id, id));
}

// The counterpart of find() for the _ptr calls: the raw handle goes through live_node with the
// vertex pool type before it is used as a pool.
ksc::VertexPool* live(const void* handle) {
    return static_cast<ksc::VertexPool*>(ksl::api::live_node(handle, ksc::NODE_TYPE_VERTEX_POOL, false));
}

// Needs a non-null pool, so callers test the pool first. A pool without a store counts as empty,
// which makes each `index >= pool_size(pool)` test refuse any index. The size is that of the
// pool's own store, not of a vertex source set on it.
unsigned pool_size(ksc::VertexPool* pool) {
    ksc::GeometryCore* store = pool->get_vertex_pool_data();
    return store ? store->get_num_vertices() : 0;
}

// The 16 bytes at `offset` of mapped vertex `index`, or null when the pool is not mapped or they lie
// past the mapped bytes (a vertex source may be smaller than the pool).
float* mapped_field(ksc::VertexPool* pool, unsigned index, size_t offset) {
    // A null pool is accepted here so that the vb_ calls can pass the result of find() or live()
    // straight in.
    if (!pool) return nullptr;
    auto* base = static_cast<unsigned char*>(pool->get_mapped_vertex_buffer());
    ksc::GeometryCore* store = pool->get_vertex_pool_data();
    // The address comes from the pool but the limit from the store's buffer source, so both must
    // be there before any offset is worked out.
    ksc::GpuBufferData* source = store ? store->get_vb_source() : nullptr;
    if (!base || !source) return nullptr;
    // The end is exclusive and computed in 64 bits. The colour of vertex 2 gives 128 + 48 + 16 =
    // 192, which still fits a mapping of exactly 192 bytes. In 32 bits, index 67108864 times 64
    // would wrap to 0 and pass the test.
    const uint64_t end = uint64_t(index) * kVertexBytes + offset + 4 * sizeof(float);
    if (end > source->get_mapped_limit()) return nullptr;
    return reinterpret_cast<float*>(base + size_t(index) * kVertexBytes + offset);
}

// Shared by the mapped setters; the offset picks the field. All four floats are written or, on
// failure, none.
int put_field(ksc::VertexPool* pool, unsigned index, size_t offset, float a, float b, float c, float d) {
    float* field = mapped_field(pool, index, offset);
    if (!field) return 0;
    const float values[4] = {a, b, c, d};
    memcpy(field, values, sizeof(values));
    return 1;
}

// Shared by the mapped getters. On failure the outputs keep their old values, so a caller must
// look at the result before using them.
int get_field(ksc::VertexPool* pool, unsigned index, size_t offset, float* a, float* b, float* c, float* d) {
    const float* field = mapped_field(pool, index, offset);
    if (!field) return 0;
    float values[4];
    memcpy(values, field, sizeof(values));
    // Each output is optional: a caller that wants only x and y may pass null for the other two.
    if (a) *a = values[0];
    if (b) *b = values[1];
    if (c) *c = values[2];
    if (d) *d = values[3];
    return 1;
}

// `out` must have room for four floats; the callers test it for null beforehand.
void put4(const ksc::vec4& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

// The pool's scene node with its n-body arrays, or null.
ksl::SceneNodeVertexPool* nbody_node(int window_id, int id, unsigned* bodies) {
    // Ties the two sides of a pool together: the core pool holds the vertices, the scene node
    // holds the n-body arrays, and both are reached by the same id.
    ksl::Window3D* window = ksl::api::window(window_id);
    ksc::VertexPool* pool = find(window_id, id);
    if (!window || !pool) return nullptr;
    auto* node = static_cast<ksl::SceneNodeVertexPool*>(window->fetch_scene_node_from_cache(id));
    // The cached node must wrap the very pool that was found, or the body count would belong to
    // another object than the arrays. A non-null nbody_positions is taken as the sign that the
    // whole set was allocated. `bodies` is written on success only, which is why callers start it
    // at 0.
    if (!node || node->get_KSC_node() != pool || !node->nbody_positions) return nullptr;
    *bodies = pool_size(pool);
    return node;
}

// Folds success and id into one value for the Lua-facing creators, with 0 meaning no pool.
int init(unsigned count, bool nbody, bool separate, int position_dim) {
    int id = 0;
    return KSL_C_VertexPool_Init(count, nbody, separate, position_dim, &id) ? id : 0;
}

} // namespace

KSL_API_C int KSL_C_VertexPool_Init(unsigned count, bool nbody, bool separate, int position_dim, int* id) {
    // Tested before the node is created, so a refused count leaves no half-made pool in the scene.
    if (!ksc::count_allowed("vertex_pool create", "points", count, ksc::MESH_MAX_VERTICES)) return 0;
    auto* node = ksl::api::create_node(0, false, [](ksl::CoreServices* c) {
        return c->_scene_graph_create_default_node_vertex_pool(nullptr);
    });
    if (!node) return 0;
    // init_pool has to come before nbody_alloc, because the arrays are sized from the finished
    // pool rather than from `count`. nbody_node later reports that same pool size as the bound for
    // indexing them.
    static_cast<ksc::VertexPool*>(node->get_KSC_node())->init_pool(count, separate, position_dim);
    if (nbody) node->nbody_alloc(pool_size(static_cast<ksc::VertexPool*>(node->get_KSC_node())));
    return ksl::api::created(node, id);
}

// Goes through the handle version, so both share one body. A missing pool reaches it as a null
// handle.
KSL_API_C int KSL_C_VertexPool_SetVertexPosition(int id, unsigned index, float x, float y, float z, float w) {
    return KSL_C_VertexPool_SetVertexPosition_ptr(find(0, id), index, x, y, z, w);
}

KSL_API_C int ksl_vertexpool_set_vertex_position_fast(int id, unsigned index, float x, float y, float z,
                                                      float w) {
    ksc::VertexPool* pool = find(0, id);
    if (!pool) return 0;
    ksc::GeometryCore* store = pool->get_vertex_pool_data();
    // The fast path has no check of its own.
    if (!store || store->has_separate_vertex_arrays() || index >= pool_size(pool)) return 0;
    // Reached only with an interleaved layout and an index inside the pool; both tests above must
    // stay ahead of this call.
    pool->set_vertex_position_fast(index, ksc::vec4(x, y, z, w));
    return 1;
}

KSL_API_C int KSL_C_VertexPool_SetVertexPosition_ptr(void* pool, unsigned index, float x, float y, float z,
                                                     float w) {
    // The handle comes from outside and may be stale, so it is checked before the first member
    // call. The result 1 says that the pool was live; the index is handed on to the pool's setter
    // as it came.
    ksc::VertexPool* p = live(pool);
    if (!p) return 0;
    p->set_vertex_position(index, x, y, z, w);
    return 1;
}

KSL_API_C int ksl_vertex_pool_get_vertex_position(int id, unsigned index, float* out) {
    ksc::VertexPool* pool = find(0, id);
    // An index past the pool is a failure, not the store's default value.
    if (!pool || !out || index >= pool_size(pool)) return 0;
    // Writes four floats to `out`, which stays untouched on the failure path above.
    put4(pool->get_vertex_position(index), out);
    return 1;
}

KSL_API_C int KSL_C_VertexPool_SetVertexColor(int id, unsigned index, float r, float g, float b, float a) {
    return KSL_C_VertexPool_SetVertexColor_ptr(find(0, id), index, r, g, b, a);
}

KSL_API_C int KSL_C_VertexPool_SetVertexColor_ptr(void* pool, unsigned index, float r, float g, float b,
                                                  float a) {
    // Same pattern as the position setter: 1 reports a live pool and says nothing about the index.
    ksc::VertexPool* p = live(pool);
    if (!p) return 0;
    p->set_vertex_color(index, r, g, b, a);
    return 1;
}

KSL_API_C int ksl_vertex_pool_get_vertex_color(int id, unsigned index, float* out) {
    ksc::VertexPool* pool = find(0, id);
    // An index past the pool is a failure, not the store's default value.
    if (!pool || !out || index >= pool_size(pool)) return 0;
    put4(pool->get_vertex_color(index), out);
    return 1;
}

KSL_API_C int KSL_C_VertexPool_Render(int window_id, int id, int first, int count) {
    ksc::VertexPool* pool = find(window_id, id);
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    if (!pool || !renderer) return 0;
    // Signed 64-bit values let the int arguments and the unsigned pool size be compared without
    // sign or overflow surprises.
    const int64_t n = pool_size(pool);
    // The start is clamped first because the count is then held to what is left after it. With 100
    // vertices, first 90 and count 50 draw 10; first 200 gives start 100 and count 0. A negative
    // first moves to 0 without shortening the count, so -5 and 10 draw vertices 0 to 9.
    const int64_t start = std::clamp<int64_t>(first, 0, n);
    pool->set_render_start_offset(static_cast<int>(start));
    pool->set_render_num_vertices(static_cast<int>(std::clamp<int64_t>(count, 0, n - start)));
    pool->render(renderer, pool);
    return 1;
}

KSL_API_C int ksl_vertex_pool_set_point_sprite_state(int window_id, int id, int state) {
    ksc::VertexPool* pool = find(window_id, id);
    if (!pool) return 0;
    // Any non-zero state, negative ones included, turns sprites on.
    pool->set_point_sprite_state(state != 0);
    return 1;
}

// Answers the pool pointer for either layout, so the caller must know which one it made. `count`
// may be null, and it is left unwritten when the pool is missing. Writes through this pointer
// bypass the store's setters, which are what mark the array for upload; ksl_vertex_pool_set_dirty
// sets that state by hand.
KSL_API_C void* ksl_vertex_pool_get_vertices_buffer(int id, unsigned* count) {
    ksc::VertexPool* pool = find(0, id);
    if (!pool) return nullptr;
    if (count) *count = pool_size(pool);
    return pool->get_pool_ptr();
}

// Sets the state to the given value, so false clears it as well. There is no result, and a missing
// pool is passed over silently.
KSL_API_C void ksl_vertex_pool_set_dirty(int id, bool state) {
    ksc::VertexPool* pool = find(0, id);
    ksc::GeometryCore* store = pool ? pool->get_vertex_pool_data() : nullptr;
    if (store) store->update_interleaved_vertex_array_set_state(state);
}

// Only a pool with separate arrays answers here and in the colour version, while
// ksl_vertex_pool_get_vertex_buffer answers only for an interleaved one. Null can therefore mean
// the wrong layout as well as a missing pool.
KSL_API_C void* ksl_vertex_pool_get_position_buffer(int window_id, int id) {
    ksc::VertexPool* pool = find(window_id, id);
    ksc::GeometryCore* store = pool ? pool->get_vertex_pool_data() : nullptr;
    return store && store->has_separate_vertex_arrays() ? pool->get_position_ptr() : nullptr;
}

KSL_API_C void* ksl_vertex_pool_get_color_buffer(int window_id, int id) {
    ksc::VertexPool* pool = find(window_id, id);
    ksc::GeometryCore* store = pool ? pool->get_vertex_pool_data() : nullptr;
    return store && store->has_separate_vertex_arrays() ? pool->get_color_ptr() : nullptr;
}

KSL_API_C void* ksl_vertex_pool_get_vertex_buffer(int window_id, int id) {
    ksc::VertexPool* pool = find(window_id, id);
    ksc::GeometryCore* store = pool ? pool->get_vertex_pool_data() : nullptr;
    return store && !store->has_separate_vertex_arrays() ? pool->get_pool_ptr() : nullptr;
}

// Only reports the current mapping and does not start one; ksl_vertex_pool_map_vb does that.
KSL_API_C void* ksl_vertex_pool_get_mapped_vertex_buffer(int window_id, int id) {
    ksc::VertexPool* pool = find(window_id, id);
    return pool ? pool->get_mapped_vertex_buffer() : nullptr;
}

// One body for the four bulk loads. `name` is pasted into both the exported function and the pool
// method vertices_<name>, so a new row needs a core method of the same name. Data and count go on
// unchanged.
#define KSL_VERTEX_POOL_LOAD(name, type)                                                                     \
    KSL_API_C int ksl_vertex_pool_vertices_##name(int window_id, int id, type* data, int count) {            \
        ksc::VertexPool* pool = find(window_id, id);                                                         \
        return pool ? pool->vertices_##name(ksl::api::renderer(window_id), data, count) : 0;                 \
    }
KSL_VERTEX_POOL_LOAD(position_from_vec4_buffer, float)
KSL_VERTEX_POOL_LOAD(position_from_vec4d_buffer, double)
KSL_VERTEX_POOL_LOAD(color_from_vec4_buffer, float)
KSL_VERTEX_POOL_LOAD(color_from_vec4d_buffer, double)
#undef KSL_VERTEX_POOL_LOAD

KSL_API_C void* ksl_vertex_pool_map_vb(int window_id, int id, unsigned* count) {
    ksc::VertexPool* pool = find(window_id, id);
    // The missing pool also goes through mapped_with_size, so that `count` is set to 0 on this
    // path too instead of keeping an old value.
    if (!pool) return ksl::api::mapped_with_size(nullptr, count, 0);
    return ksl::api::mapped_with_size(pool->map_vertex_buffer(ksl::api::renderer(window_id)), count,
                                      pool_size(pool));
}

// Answers 1 for any pool that is found. Pointers taken from the mapping must not be used after
// this call.
KSL_API_C int ksl_vertex_pool_unmap_vb(int window_id, int id) {
    ksc::VertexPool* pool = find(window_id, id);
    if (!pool) return 0;
    pool->unmap_vertex_buffer(ksl::api::renderer(window_id));
    return 1;
}

KSL_API_C int ksl_vertex_pool_vb_set_position(int window_id, int id, unsigned index, float x, float y,
                                              float z, float w) {
    return put_field(find(window_id, id), index, 0, x, y, z, w);
}
KSL_API_C int ksl_vertex_pool_vb_set_position_ptr(void* pool, unsigned index, float x, float y, float z,
                                                  float w) {
    return put_field(live(pool), index, 0, x, y, z, w);
}
KSL_API_C int ksl_vertex_pool_vb_get_position(int window_id, int id, unsigned index, float* x, float* y,
                                              float* z, float* w) {
    return get_field(find(window_id, id), index, 0, x, y, z, w);
}
KSL_API_C int ksl_vertex_pool_vb_get_position_ptr(void* pool, unsigned index, float* x, float* y, float* z,
                                                  float* w) {
    return get_field(live(pool), index, 0, x, y, z, w);
}
KSL_API_C int ksl_vertex_pool_vb_set_color(int window_id, int id, unsigned index, float r, float g, float b,
                                           float a) {
    return put_field(find(window_id, id), index, kColorOffset, r, g, b, a);
}
KSL_API_C int ksl_vertex_pool_vb_set_color_ptr(void* pool, unsigned index, float r, float g, float b,
                                               float a) {
    return put_field(live(pool), index, kColorOffset, r, g, b, a);
}
KSL_API_C int ksl_vertex_pool_vb_get_color(int window_id, int id, unsigned index, float* r, float* g,
                                           float* b, float* a) {
    return get_field(find(window_id, id), index, kColorOffset, r, g, b, a);
}
KSL_API_C int ksl_vertex_pool_vb_get_color_ptr(void* pool, unsigned index, float* r, float* g, float* b,
                                               float* a) {
    return get_field(live(pool), index, kColorOffset, r, g, b, a);
}
KSL_API_C int ksl_vertex_pool_vb_set_normal(int window_id, int id, unsigned index, float x, float y, float z,
                                            float w) {
    return put_field(find(window_id, id), index, kNormalOffset, x, y, z, w);
}
KSL_API_C int ksl_vertex_pool_vb_get_normal(int window_id, int id, unsigned index, float* x, float* y,
                                            float* z, float* w) {
    return get_field(find(window_id, id), index, kNormalOffset, x, y, z, w);
}
// The parameters are unnamed because the 64-byte layout has no room for a tangent. The calls exist
// so that the set of vertex attributes stays uniform.
KSL_API_C int ksl_vertex_pool_vb_set_tangent(int, int, unsigned, float, float, float, float) {
    return 0;
}
// The output pointers are not written, so the caller's variables keep what they held.
KSL_API_C int ksl_vertex_pool_vb_get_tangent(int, int, unsigned, float*, float*, float*, float*) {
    return 0;
}

KSL_API_C int ksl_vertex_pool_vertices_to_gpu_buffer(int window_id, int id, int gpu_buffer) {
    ksc::VertexPool* pool = find(window_id, id);
    auto* buffer = static_cast<ksc::GpuBuffer*>(ksl::api::find_gpu_buffer(window_id, gpu_buffer));
    // Both objects must be found before the core is asked; the result is then the core's own, so 0
    // can also mean that the copy itself was refused.
    return pool && buffer ? pool->vertices_to_gpu_buffer(ksl::api::renderer(window_id), buffer) : 0;
}

KSL_API_C int ksl_vertex_pool_vertices_from_gpu_buffer(int window_id, int id, int gpu_buffer) {
    ksc::VertexPool* pool = find(window_id, id);
    auto* buffer = static_cast<ksc::GpuBuffer*>(ksl::api::find_gpu_buffer(window_id, gpu_buffer));
    return pool && buffer ? pool->vertices_from_gpu_buffer(ksl::api::renderer(window_id), buffer) : 0;
}

KSL_API_C int ksl_vertex_pool_set_vertex_source(int window_id, int id, int gpu_buffer) {
    ksc::VertexPool* pool = find(window_id, id);
    if (!pool) return 0;
    // Unlike the two copy calls above, a null buffer is passed on, since that is how the pool
    // returns to its own vertices. Adding a null test here would take that way back away.
    return pool->set_vertex_source(
        static_cast<ksc::GpuBuffer*>(ksl::api::find_gpu_buffer(window_id, gpu_buffer)));
}

KSL_API_C int ksl_vertex_pool_set_vertex_source_v2(int window_id, int id, int mesh) {
    ksc::VertexPool* pool = find(window_id, id);
    auto* m = static_cast<ksc::Mesh*>(ksl::api::find_mesh(window_id, mesh));
    // A mesh may be found and still have no data, hence the second null step before the layout is
    // asked for.
    ksc::GeometryCore* data = m ? m->get_mesh_data() : nullptr;
    if (!pool || !data) return 0;
    // The pool takes over one buffer source, which must hold whole interleaved vertices. The test
    // comes after the lookups, so the error line is printed only for a mesh that exists.
    if (data->has_separate_vertex_arrays()) {
        ksl::Utils::tracef_error(
            "*** kz_vertex_pool.set_vertex_source_v2(): mesh must have interleaved vertex array "
            "- Call kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0) before creating "
            "the mesh.");
        return 0;
    }
    return pool->set_vertex_source_v2(data->get_vb_source());
}

// ---- N-body ----

namespace {

// The pointer to member picks which array of the node is filled, so one body serves positions,
// velocities, masses and damping. Its `T* const` form lets the helper write elements but not
// repoint the array. `src` must hold one entry per body: for 1000 bodies that is 1000 vectors or
// 1000 masses, and a shorter source would be read past its end.
template <class T>
int nbody_copy(int window_id, int id, T* const ksl::SceneNodeVertexPool::*array, const T* src) {
    unsigned bodies = 0;
    ksl::SceneNodeVertexPool* node = nbody_node(window_id, id, &bodies);
    if (!node || !src) return 0;
    std::copy(src, src + bodies, node->*array);
    return 1;
}

// Single-entry version of nbody_copy. The bound is the pool size that nbody_node reports, so an
// empty pool refuses each index.
template <class T>
int nbody_set(int window_id, int id, T* const ksl::SceneNodeVertexPool::*array, unsigned index,
              const T& value) {
    unsigned bodies = 0;
    ksl::SceneNodeVertexPool* node = nbody_node(window_id, id, &bodies);
    if (!node || index >= bodies) return 0;
    (node->*array)[index] = value;
    return 1;
}

} // namespace

// Changes the simulation array only; the vertices that are drawn get new positions from the next
// simulation step.
KSL_API_C int ksl_vertexpool_nbody_set_positions(int window_id, int id, ksc::vec4* src) {
    return nbody_copy<ksc::vec4>(window_id, id, &ksl::SceneNodeVertexPool::nbody_positions, src);
}
KSL_API_C int ksl_vertexpool_nbody_set_position(int window_id, int id, unsigned index, const ksc::vec4& p) {
    return nbody_set<ksc::vec4>(window_id, id, &ksl::SceneNodeVertexPool::nbody_positions, index, p);
}
KSL_API_C int ksl_vertexpool_nbody_set_velocities(int window_id, int id, ksc::vec4* src) {
    return nbody_copy<ksc::vec4>(window_id, id, &ksl::SceneNodeVertexPool::nbody_velocities, src);
}
KSL_API_C int ksl_vertexpool_nbody_set_velocity(int window_id, int id, unsigned index, const ksc::vec4& v) {
    return nbody_set<ksc::vec4>(window_id, id, &ksl::SceneNodeVertexPool::nbody_velocities, index, v);
}
KSL_API_C int ksl_vertexpool_nbody_set_masses(int window_id, int id, float* src) {
    return nbody_copy<float>(window_id, id, &ksl::SceneNodeVertexPool::nbody_masses, src);
}
KSL_API_C int ksl_vertexpool_nbody_set_mass(int window_id, int id, unsigned index, float mass) {
    return nbody_set<float>(window_id, id, &ksl::SceneNodeVertexPool::nbody_masses, index, mass);
}
KSL_API_C int ksl_vertexpool_nbody_set_vel_damping(int window_id, int id, float* src) {
    return nbody_copy<float>(window_id, id, &ksl::SceneNodeVertexPool::nbody_velocity_damping, src);
}

KSL_API_C int ksl_vertexpool_nbody_run_gravitational_simulation_step(int window_id, int id, float dt,
                                                                     float scale) {
    unsigned n = 0;
    // Works in two passes: first the forces on all bodies from the unmoved positions, then the
    // motion. Merging the loops would let later bodies feel earlier ones at their new places. The
    // first pass visits each ordered pair, so the cost grows with the square of the count: 1000
    // bodies take 999000 pair computations.
    ksl::SceneNodeVertexPool* node = nbody_node(window_id, id, &n);
    if (!node) return 0;
    auto* pool = static_cast<ksc::VertexPool*>(node->get_KSC_node());
    // The constant is in SI units, so positions are metres, masses kilograms and velocities metres
    // per second.
    constexpr float kG = 6.67428e-11f;
    constexpr float kSoftening = 1e-4f;
    constexpr float kAstronomicalUnit = 1.4959788e11f;
    ksc::vec4* p = node->nbody_positions;
    ksc::vec4* v = node->nbody_velocities;
    ksc::vec4* f = node->nbody_forces;
    const float* m = node->nbody_masses;
    for (unsigned i = 0; i < n; ++i) {
        float fx = 0, fy = 0, fz = 0;
        for (unsigned j = 0; j < n; ++j) {
            if (j == i) continue;
            const float dx = p[j].x - p[i].x, dy = p[j].y - p[i].y, dz = p[j].z - p[i].z;
            // The softening keeps r at 0.01 or more, the square root of 1e-4, so two bodies at the
            // same spot do not divide by zero.
            const float r = std::sqrt(dx * dx + dy * dy + dz * dz + kSoftening);
            const float force = kG * m[i] * m[j] / (r * r);
            // Dividing the offset by r gives the direction from body i towards body j. For an
            // offset of (3, 4, 0), r is about 5, and the force splits into about 0.6 along x and
            // 0.8 along y.
            fx += force * dx / r;
            fy += force * dy / r;
            fz += force * dz / r;
        }
        // Overwritten in each step, so no force carries over from the step before.
        f[i] = ksc::vec4(fx, fy, fz, 0);
    }
    const bool interleaved = !pool->get_vertex_pool_data()->has_separate_vertex_arrays();
    // Turns metres into display units. With scale 20, a body at x = 1.4959788e11 is shown at x =
    // 20, and its w keeps its value because 20 / 20 is 1.
    const float s = scale / kAstronomicalUnit;
    for (unsigned i = 0; i < n; ++i) {
        // A body without mass feels no acceleration (instead of a division by zero).
        if (m[i] != 0.0f) {
            // The velocity is advanced before the position that uses it, which is the
            // semi-implicit Euler scheme. Moving the position first would make it explicit Euler,
            // under which orbits tend to gain energy and spiral outwards.
            v[i].x += f[i].x / m[i] * dt;
            v[i].y += f[i].y / m[i] * dt;
            v[i].z += f[i].z / m[i] * dt;
        }
        // Outside the mass test, so a massless body still drifts with the velocity it was given.
        p[i].x += v[i].x * dt;
        p[i].y += v[i].y * dt;
        p[i].z += v[i].z * dt;
        // The scaled copy goes to the pool only. nbody_positions must stay in metres, as the next
        // step computes its forces from them.
        const ksc::vec4 shown(p[i].x * s, p[i].y * s, p[i].z * s, p[i].w * (scale / 20.0f));
        // The fast setter is for interleaved pools only and checks no index; i stays below n,
        // which is the pool's own size.
        if (interleaved)
            pool->set_vertex_position_fast(i, shown);
        else
            pool->set_vertex_position(i, shown);
    }
    return 1;
}

// ---- For the Lua rows ----

int ksl::api::vertex_pool_create(unsigned count) {
    return init(count, false, false, 3);
}
int ksl::api::vertex_pool_create_v2(int count, int separate, int position_dim) {
    // A negative count becomes a very large unsigned one, -1 turning into 4294967295, and meets
    // the count limit in KSL_C_VertexPool_Init.
    return init(static_cast<unsigned>(count), false, separate != 0, position_dim);
}
int ksl::api::vertex_pool_nbody_create(unsigned count) {
    return init(count, true, false, 3);
}
int ksl::api::vertex_pool_nbody_set_position(int id, unsigned index, float x, float y, float z, float w) {
    return ksl_vertexpool_nbody_set_position(0, id, index, ksc::vec4(x, y, z, w));
}
int ksl::api::vertex_pool_nbody_set_velocity(int id, unsigned index, float x, float y, float z, float w) {
    return ksl_vertexpool_nbody_set_velocity(0, id, index, ksc::vec4(x, y, z, w));
}

int ksl::api::vertex_pool_write_vertices(int id, bool colours, const float* values, unsigned count) {
    ksc::VertexPool* pool = find(0, id);
    ksc::GeometryCore* store = pool ? pool->get_vertex_pool_data() : nullptr;
    if (!store || store->has_separate_vertex_arrays() || !values) return 0;
    // `values` needs four floats for each vertex written, after the cut: a count of 500 on a pool
    // of 100 reads 400 floats.
    const unsigned n = std::min(count, pool_size(pool));
    // The store's own setters mark the array for the next upload, so the next frame shows it.
    for (unsigned i = 0; i < n; ++i) {
        // Vertex 2 reads values[8] to values[11]. The index is widened to size_t before the
        // multiplication, as 4 * i would wrap in 32 bits from i = 1073741824 on.
        const ksc::vec4 v(values[4 * size_t(i)], values[4 * size_t(i) + 1], values[4 * size_t(i) + 2],
                          values[4 * size_t(i) + 3]);
        if (colours)
            store->set_color(i, v);
        else
            store->set_position(i, v);
    }
    return 1;
}

// Hands out the node's own array, not a copy, so writes land directly in the simulation data.
// `bodies` must not be null.
float* ksl::api::vertex_pool_nbody_array(int id, int kind, unsigned* bodies) {
    *bodies = 0;
    ksl::SceneNodeVertexPool* node = nbody_node(0, id, bodies);
    if (!node) return nullptr;
    // `bodies` already holds the pool size here, even for a kind that falls to the default, so the
    // caller must test the pointer and not the count.
    switch (kind) {
    case 0:
        // Vectors are viewed as plain floats, so the usable length depends on the kind: with 100
        // bodies, 400 floats for positions and velocities but 100 for masses and damping.
        return reinterpret_cast<float*>(node->nbody_positions);
    case 1:
        return reinterpret_cast<float*>(node->nbody_velocities);
    case 2:
        return node->nbody_masses;
    case 3:
        return node->nbody_velocity_damping;
    default:
        return nullptr;
    }
}
