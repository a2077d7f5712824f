// Point clouds: an object owning one store whose vertices (interleaved, or separate attribute arrays
// with a 3- or 4-component position) are drawn as points, filled vertex by vertex, in bulk from
// float or double arrays, through the mapped GPU buffer or from and to a GPU buffer.
#pragma once

#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_object.h"
#include "base/ksc_vec.h"
#include "geometry/ksc_vertex.h"

namespace ksc {

class GpuBuffer;
class GpuBufferData;
class Renderer;

class VertexPoolData : public GeometryCore {
public:
    VertexPoolData();
    ~VertexPoolData() override;
};

class VertexPool : public Object {
public:
    VertexPool();
    ~VertexPool() override;

    // ---- Node and object overrides ----
    int _cleanup(Renderer* renderer) override;
    int _render(Renderer* renderer) override;
    int get_renderer_id() const override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;
    int get_num_vertices(Node* node = nullptr) override;
    Vertex* get_vertex(unsigned int index) override;
    Vertex get_vertex_v2(unsigned int index) override;

    // ---- Set-up ----
    // 0 when the store cannot allocate (a count of 0 included).
    int init_pool(unsigned int n, bool separate, int position_dim);
    GeometryCore* get_vertex_pool_data() const;
    // The caller keeps the range inside the pool; the renderer refuses a draw past the vertices.
    void set_render_start_offset(int first);
    void set_render_num_vertices(int count);
    void set_point_sprite_state(bool state);
    bool get_point_sprite_state() const;
    int set_vertex_source(GpuBuffer* buffer);
    int set_vertex_source_v2(GpuBufferData* data);

    // ---- Per-vertex access (an index past the pool changes nothing) ----
    int set_vertex_position(unsigned int i, const vec4& p);
    int set_vertex_position(unsigned int i, const vec3& p);
    int set_vertex_position(unsigned int i, float x, float y, float z, float w);
    // Interleaved pools and valid indices only.
    void set_vertex_position_fast(unsigned int i, const vec4& p);
    int set_vertex_color(unsigned int i, const vec4& c);
    int set_vertex_color(unsigned int i, float r, float g, float b, float a);
    int set_vertex_normal(unsigned int i, const vec4& n);
    int set_vertex_normal(unsigned int i, const vec3& n);
    int set_vertex_normal(unsigned int i, float x, float y, float z, float w);
    vec4 get_vertex_position(unsigned int i); // w is always 1
    vec4 get_vertex_color(unsigned int i);
    vec4 get_vertex_normal(unsigned int i);
    Vertex* get_pool_ptr();
    void* get_position_ptr();
    void* get_color_ptr();
    int get_pool_size() const;

    // ---- The GPU vertex buffer ----
    void* map_vertex_buffer(Renderer* renderer);
    int unmap_vertex_buffer(Renderer* renderer);
    void* get_mapped_vertex_buffer() const;
    // Interleaved pools only; 0 when the buffer is smaller than the pool's vertices or cannot be
    // mapped.
    int vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer);
    int vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer);

    // ---- Bulk loaders: the first min(count, pool size) source vertices, 4 values each (3 for a
    // separate 3-component array); 0 for a null source or an unsupported array dimension ----
    int vertices_position_from_vec4_buffer(Renderer* renderer, float* src, int count);
    int vertices_position_from_vec4d_buffer(Renderer* renderer, double* src, int count);
    int vertices_color_from_vec4_buffer(Renderer* renderer, float* src, int count);
    int vertices_color_from_vec4d_buffer(Renderer* renderer, double* src, int count);

private:
    template <typename T> int _load(int attrib, const T* src, int count);

    VertexPoolData* pool_data;
};

// A pool of exactly one point, white, at the origin or at a given position.
class Point3D : public VertexPool {
public:
    Point3D();
    explicit Point3D(const vec3& p);
    ~Point3D() override;

    void set_position(const vec3& p);
    void set_position(float x, float y, float z);
    void set_color(const vec4& c);
    void set_color(float r, float g, float b, float a);
};

} // namespace ksc
