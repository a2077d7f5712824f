/*
 * Keeps a block of vertices that can be edited one by one, loaded in bulk or written through a
 * mapped GPU buffer, and draws it. init_pool comes first: it sizes the storage and chooses between
 * one interleaved array and separate arrays per attribute. Nearly all methods forward to
 * pool_data, which the pool owns and which also carries the draw range and the current mapping.
 * Mapping and whole-buffer transfers need the interleaved layout, while the bulk loaders handle
 * both. A draw runs from _render through render_geometry to the prepare, draw and finish steps,
 * under holds on the program and the geometry. Point3D is a pool of a single vertex.
 */
#include "objects/ksc_vertex_pool.h"

#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_gpu_program_data.h"
#include "objects/ksc_geometry_draw.h"
#include "base/ksc_log.h"
#include "gpu/ksc_renderer.h"
#include "geometry/ksc_vertex_attrib_array.h"

namespace ksc {

// init_pool replaces this line strip with points.
VertexPoolData::VertexPoolData() {
    set_primitive_type(PRIMITIVE_LINE_STRIP);
}

VertexPoolData::~VertexPoolData() = default;

VertexPool::VertexPool() : pool_data(new VertexPoolData) {
    set_type(NODE_TYPE_VERTEX_POOL);
}

// GPU resources are released in _cleanup, which is given a renderer; there is none here.
VertexPool::~VertexPool() {
    delete pool_data;
}

// ---- Set-up ----

int VertexPool::init_pool(unsigned int n, bool separate, int position_dim) {
    GeometryCoreAllocParams* params = pool_data->get_alloc_params();
    params->use_separate_arrays = separate;
    params->set_num_vertices(n);
    // position_dim counts only for separate arrays; the interleaved layout ignores it.
    if (separate) params->vertex_attrib_dim[0] = position_dim;
    const int ok = pool_data->alloc_vertex_data();
    // Set even when the allocation failed; only the return value reports that.
    pool_data->set_primitive_type(PRIMITIVE_POINTS);
    return ok ? 1 : 0;
}

GeometryCore* VertexPool::get_vertex_pool_data() const {
    return pool_data;
}

// Each of the two range setters reads the other half back and stores it again, so they can be
// called in any order. Values outside the pool are accepted here and cut at draw time.
void VertexPool::set_render_start_offset(int first) {
    pool_data->set_vertex_draw_range(first, pool_data->get_draw_count());
}

void VertexPool::set_render_num_vertices(int count) {
    pool_data->set_vertex_draw_range(pool_data->get_draw_start(), count);
}

void VertexPool::set_point_sprite_state(bool state) {
    pool_data->set_point_sprite_state(state);
}

bool VertexPool::get_point_sprite_state() const {
    return pool_data->get_point_sprite_state();
}

int VertexPool::set_vertex_source(GpuBuffer* buffer) {
    return set_vertex_source_v2(buffer ? buffer->get_data() : nullptr);
}

int VertexPool::set_vertex_source_v2(GpuBufferData* data) {
    pool_data->set_vb_source(data);
    return 1;
}

// ---- Per-vertex access ----

int VertexPool::set_vertex_position(unsigned int i, const vec4& p) {
    return pool_data->set_position(i, p);
}
int VertexPool::set_vertex_position(unsigned int i, const vec3& p) {
    return pool_data->set_position(i, p);
}
int VertexPool::set_vertex_position(unsigned int i, float x, float y, float z, float w) {
    return pool_data->set_position(i, x, y, z, w);
}
void VertexPool::set_vertex_position_fast(unsigned int i, const vec4& p) {
    pool_data->set_vertex_position_fast(i, p);
}
int VertexPool::set_vertex_color(unsigned int i, const vec4& c) {
    return pool_data->set_color(i, c);
}
int VertexPool::set_vertex_color(unsigned int i, float r, float g, float b, float a) {
    return pool_data->set_color(i, r, g, b, a);
}
int VertexPool::set_vertex_normal(unsigned int i, const vec4& n) {
    return pool_data->set_normal(i, n);
}
// The w of 0 marks a direction, which a translation does not move. The four-float overload stores
// its w as given.
int VertexPool::set_vertex_normal(unsigned int i, const vec3& n) {
    return pool_data->set_normal(i, vec4(n.x, n.y, n.z, 0.0f));
}
int VertexPool::set_vertex_normal(unsigned int i, float x, float y, float z, float w) {
    return pool_data->set_normal(i, vec4(x, y, z, w));
}
vec4 VertexPool::get_vertex_position(unsigned int i) {
    vec4 p = pool_data->get_position_4f(i);
    // Only the returned copy is changed: a position stored with w 0.5 reads back with w 1.
    p.w = 1.0f;
    return p;
}
vec4 VertexPool::get_vertex_color(unsigned int i) {
    return pool_data->get_color(i);
}
vec4 VertexPool::get_vertex_normal(unsigned int i) {
    return pool_data->get_normal(i);
}
Vertex* VertexPool::get_vertex(unsigned int index) {
    return pool_data->get_vertex(index);
}
Vertex VertexPool::get_vertex_v2(unsigned int index) {
    return pool_data->get_vertex_v2(index);
}
Vertex* VertexPool::get_pool_ptr() {
    return pool_data->get_vertex(0);
}
void* VertexPool::get_position_ptr() {
    return pool_data->get_position_ptr();
}
void* VertexPool::get_color_ptr() {
    return pool_data->get_color_ptr();
}
int VertexPool::get_pool_size() const {
    return static_cast<int>(pool_data->get_num_vertices());
}
int VertexPool::get_num_vertices(Node*) {
    return get_pool_size();
}

// ---- The GPU vertex buffer ----

void* VertexPool::map_vertex_buffer(Renderer* renderer) {
    // Separate arrays do not form the single interleaved block that callers of this mapping
    // expect.
    if (pool_data->has_separate_vertex_arrays()) return nullptr;
    // Without a renderer nothing is mapped; the call returns the pointer kept from an earlier
    // mapping, or null.
    if (renderer) {
        // A pool not drawn yet has no GPU buffer: make it now, holding the pool's vertices, so a
        // mapping in INIT reads and writes them and the first draw has nothing left to overwrite.
        if (!pool_data->is_external_vb_source() && !pool_data->is_vb_uploaded()) {
            renderer->vertex_buffer_gcore_upload(nullptr, pool_data);
            renderer->vertex_buffer_gcore_update(pool_data);
        }
        // Read after the upload step, which may just have made the buffer.
        GpuBufferData* source = pool_data->get_vb_source();
        // OpenGL maps the buffer that is bound, so the bind comes first. It stays bound until
        // unmap_vertex_buffer.
        renderer->gpu_buffer_bind(source);
        // The kept pointer also redirects the bulk loaders, which write to it for as long as it is
        // set.
        pool_data->set_mapped_vertex_buffer(renderer->gpu_buffer_map(source, "GL_WRITE_ONLY"));
    }
    return pool_data->get_mapped_vertex_buffer();
}

int VertexPool::unmap_vertex_buffer(Renderer* renderer) {
    // Noted before the pointer is cleared. A second call finds null, leaves the renderer alone and
    // still answers 1.
    const bool mapped = pool_data->get_mapped_vertex_buffer() != nullptr;
    pool_data->set_mapped_vertex_buffer(nullptr);
    if (renderer && mapped) {
        GpuBufferData* source = pool_data->get_vb_source();
        renderer->gpu_buffer_unmap(source);
        renderer->gpu_buffer_unbind(source);
    }
    return 1;
}

void* VertexPool::get_mapped_vertex_buffer() const {
    return pool_data->get_mapped_vertex_buffer();
}

namespace {

// Maps `buffer` for a transfer of the pool's whole interleaved array, which must fit in it.
void* map_for_transfer(Renderer* renderer, GpuBuffer* buffer, const char* access, uint32_t bytes) {
    const GpuBufferData* d = buffer->get_data();
    // The copies that follow take no size, so this test is what bounds them. A larger buffer is
    // accepted, and only its first `bytes` bytes take part.
    if (d->size < bytes) {
        LogMgr::get()->tracef_error("vertex pool - transfer of %u bytes refused: GPU buffer of %u bytes.",
                                    bytes, d->size);
        return nullptr;
    }
    return buffer->map(renderer, access);
}

} // namespace

// Answers 0 for a null buffer, separate arrays, a buffer that is too small or a failed mapping; in
// these cases nothing is copied.
int VertexPool::vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer) {
    if (!buffer || pool_data->has_separate_vertex_arrays()) return 0;
    void* dst =
        map_for_transfer(renderer, buffer, "GL_WRITE_ONLY", pool_data->get_total_vertex_buffer_size());
    if (!dst) return 0;
    pool_data->vertex_arrays_to_memory(dst);
    // OpenGL does not allow drawing from a buffer that is mapped in the ordinary way, so the
    // mapping ends before the caller gets the buffer back.
    buffer->unmap(renderer);
    return 1;
}

// The reverse transfer, with the same refusals. The pool keeps its size: it reads exactly as many
// bytes as its own interleaved array takes, however large the buffer is.
int VertexPool::vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer) {
    if (!buffer || pool_data->has_separate_vertex_arrays()) return 0;
    void* src = map_for_transfer(renderer, buffer, "GL_READ_ONLY", pool_data->get_total_vertex_buffer_size());
    if (!src) return 0;
    pool_data->vertex_arrays_from_memory(src);
    buffer->unmap(renderer);
    return 1;
}

// ---- Bulk loaders ----

// attrib 0 position, 3 colour. Float sources of 4-component separate arrays and double sources are
// converted element by element alike; only n = min(count, pool size) vertices are read or written.
template <typename T> int VertexPool::_load(int attrib, const T* src, int count) {
    if (!src) return 0;
    const uint32_t size = pool_data->get_num_vertices();
    // The sign is tested before the cast, which would turn -1 into a huge count. For a pool of
    // 100, a count of 500 gives 100 and -1 gives 0; loading 0 vertices still counts as success
    // once a destination exists.
    const uint32_t n = count <= 0 ? 0 : (uint32_t(count) < size ? uint32_t(count) : size);
    if (!pool_data->has_separate_vertex_arrays()) {
        // While the pool is mapped, the values go straight into the mapped memory; otherwise they
        // go into the pool's own vertices.
        Vertex* dst = pool_data->get_mapped_vertex_buffer()
                          ? static_cast<Vertex*>(pool_data->get_mapped_vertex_buffer())
                          : pool_data->get_vertex(0);
        if (!dst) return 0;
        for (uint32_t k = 0; k < n; ++k) {
            // The source holds four values per vertex, so vertex 2 reads elements 8 to 11.
            const T* s = src + 4 * size_t(k);
            vec4& v = attrib == 0 ? dst[k].position : dst[k].color;
            v = vec4(float(s[0]), float(s[1]), float(s[2]), float(s[3]));
        }
        pool_data->update_interleaved_vertex_array_set_state(true);
        return 1;
    }
    VertexAttribArray* a = pool_data->get_vertex_attrib_array(uint32_t(attrib));
    if (!a) return 0;
    const int dim = a->get_element_dim();
    // Source and destination advance by the same dim: with 4 components, vertex 2 covers elements
    // 8 to 11 in both.
    if (dim != 3 && dim != 4) return 0;
    float* dst = a->get_data_f32_ptr();
    if (!dst) return 0;
    for (uint32_t k = 0; k < n; ++k)
        for (int c = 0; c < dim; ++c)
            dst[size_t(k) * dim + c] = float(src[size_t(k) * dim + c]);
    a->update_needed(true);
    return 1;
}

// The pointer type picks the float or double version of _load. The renderer is unused in all four
// loaders.
int VertexPool::vertices_position_from_vec4_buffer(Renderer*, float* src, int count) {
    return _load(0, src, count);
}
int VertexPool::vertices_position_from_vec4d_buffer(Renderer*, double* src, int count) {
    return _load(0, src, count);
}
int VertexPool::vertices_color_from_vec4_buffer(Renderer*, float* src, int count) {
    return _load(3, src, count);
}
int VertexPool::vertices_color_from_vec4d_buffer(Renderer*, double* src, int count) {
    return _load(3, src, count);
}

// ---- Drawing ----

int VertexPool::_render(Renderer* renderer) {
    if (!renderer) return 0;
    {
        // The automatic uniforms recorded here are the ones this draw sends.
        GpuProgramHold program_hold(renderer->gpu_program_get_active_program());
        bind_object_to_active_program(this, renderer);
        // render_geometry asks for a program hold again inside this one, so the hold must allow
        // nesting on one thread.
        render_geometry(renderer);
    }
    // Outside the block, so the program hold is already released when the base class runs.
    return Object::_render(renderer);
}

void VertexPool::render_geometry(Renderer* renderer) {
    // Windows drawing this pool from their own threads take turns, each draw whole (the draw sets
    // the store's range for its time); the program first, as every draw takes them.
    GpuProgramHold program_hold(renderer ? renderer->gpu_program_get_active_program() : nullptr);
    // Declared after the program hold and therefore released before it, as destructors run in
    // reverse order.
    GeometryDrawHold hold(pool_data);
    render_geometry_prepare(renderer);
    render_geometry_draw(renderer);
    render_geometry_finish(renderer);
}

void VertexPool::render_geometry_prepare(Renderer* renderer) {
    geometry_draw_prepare(renderer, pool_data);
}

// The stored range is drawn cut to the pool's own vertices; the range itself stays as the caller
// set it. A pool drawing from an outside buffer is checked against that buffer by the renderer.
void VertexPool::render_geometry_draw(Renderer* renderer) {
    if (!renderer) return;
    GeometryCore* g = pool_data;
    // The caller's range is remembered here because the clamped one replaces it during the draw.
    const int start = g->get_draw_start(), count = g->get_draw_count();
    if (g->is_external_vb_source()) {
        // The pool's own vertex count says nothing about an outside buffer, so the range goes
        // through uncut.
        renderer->vertex_buffer_gcore_draw(g);
        return;
    }
    const int64_t n = g->get_num_vertices();
    // A negative start trims the range instead of shifting it. With 100 vertices, start -10 and
    // count 30 draw vertices 0 to 19; start 90 and count 30 draw 90 to 99.
    const int64_t first = start < 0 ? 0 : (start > n ? n : start);
    // Summed in 64 bits, as start plus count could overflow an int.
    const int64_t end = int64_t(start) + (count < 0 ? 0 : count);
    const int64_t last = end > n ? n : end;
    // Catches an empty pool, a count of 0 or less, and a range that lies wholly outside the pool.
    if (last <= first) return;
    // The shared range is overwritten until the restore below, so callers of this step need the
    // geometry hold that render_geometry takes.
    g->set_vertex_draw_range(int(first), int(last - first));
    renderer->vertex_buffer_gcore_draw(g);
    g->set_vertex_draw_range(start, count);
}

void VertexPool::render_geometry_finish(Renderer* renderer) {
    if (renderer) renderer->vertex_buffer_gcore_unbind(pool_data);
}

int VertexPool::get_renderer_id() const {
    return pool_data->get_renderer_id();
}

int VertexPool::_cleanup(Renderer* renderer) {
    // The renderer works from the pool's record, so it has to run before free_data. Without a
    // renderer only the pool's own data is freed.
    if (renderer) renderer->vertex_buffer_gcore_kill(pool_data);
    pool_data->free_data();
    return Object::_cleanup(renderer);
}

// ---- Point3D ----

Point3D::Point3D() : Point3D(vec3(0.0f, 0.0f, 0.0f)) {}

Point3D::Point3D(const vec3& p) {
    // Replaces the type that the VertexPool constructor has already set.
    set_type(NODE_TYPE_POINT_3D);
    // Has to precede the two setters below, which write to vertex 0.
    init_pool(1, false, 3);
    set_position(p);
    set_color(1.0f, 1.0f, 1.0f, 1.0f);
}

Point3D::~Point3D() = default;

// The result of the write is dropped, so a point whose init_pool failed gives no sign of it here.
void Point3D::set_position(const vec3& p) {
    set_vertex_position(0, vec4(p.x, p.y, p.z, 1.0f));
}
void Point3D::set_position(float x, float y, float z) {
    set_vertex_position(0, vec4(x, y, z, 1.0f));
}
void Point3D::set_color(const vec4& c) {
    set_vertex_color(0, c);
}
void Point3D::set_color(float r, float g, float b, float a) {
    set_vertex_color(0, vec4(r, g, b, a));
}

} // namespace ksc
