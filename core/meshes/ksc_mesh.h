// The drawable triangle mesh: an object whose vertices and faces live in a reference-counted store
// (MeshData) that several meshes may draw, with material subsets for meshes of several materials.
#pragma once

#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_mesh_data.h"
#include "objects/ksc_object.h"
#include "base/ksc_tripod.h"

#include <cstdint>

namespace ksc {

class GpuBuffer;
class GpuBufferData;
class Renderer;
class VertexAttribArray;

// One group of a mesh's triangles: the mesh vertices it uses and its triangles as positions in
// that list (three per triangle).
struct Meshlet {
    uint32_t vertex_count = 0;
    uint32_t max_vertices = 0;
    uint32_t* vertices = nullptr;
    uint32_t index_count = 0;
    uint32_t max_indices = 0;
    uint32_t* indices = nullptr;
};

// What the engine asks of instancing_init; only the array count and the naming are read.
struct InstancingInitParams {
    bool enable_position = true;
    bool enable_rotation = true;
    bool enable_scale = true;
    bool enable_color = true;
    bool enable_misc = false;
    uint32_t reserved = 0;
    uint32_t num_instance_arrays = 5;
    bool use_standard_names = true;
    int32_t reserved2 = -1;

    void disable_all() {
        enable_position = enable_rotation = enable_scale = enable_color = enable_misc = false;
    }
};

// Borders of a mesh's extent, as a bit set.
enum MESH_PLANE_BORDER_TYPE : int {
    MESH_PLANE_BORDER_MIN_X = 1,
    MESH_PLANE_BORDER_MAX_X = 2,
    MESH_PLANE_BORDER_MIN_Z = 4,
    MESH_PLANE_BORDER_MAX_Z = 8,
    MESH_PLANE_BORDER_MIN_Y = 16,
    MESH_PLANE_BORDER_MAX_Y = 32,
};

// Operations on the store answer 0 (or null, or nothing) when the mesh holds no store.
// Generators derive from Mesh: their setters raise the build state and their build fills the store.
class Mesh : public Object {
public:
    struct MeshBuildUserGeometryData;

    Mesh();
    // Every format gets a store of its own: the mesh operations all need one.
    explicit Mesh(VERTEX_FORMAT format);
    // Gives back a store reference that the life cycle (cleanup or kill) did not, without a renderer:
    // GPU buffers are released only through cleanup or kill.
    ~Mesh() override;

    // ---- Node and object overrides ----
    // Draws every material subset in turn, or the whole mesh once when there are none.
    int render(Renderer* renderer, Node* node = nullptr) override;
    int _cleanup(Renderer* renderer) override;
    int _build() override;
    int _render(Renderer* renderer) override;
    int _kill(Renderer* renderer) override;
    int get_renderer_id() const override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;
    void set_tessellation_state(bool state, Node* node = nullptr) override;
    int get_num_vertices(Node* node = nullptr) override;
    int get_num_faces(Node* node = nullptr) override;
    Vertex* get_vertex(unsigned int index) override;
    Vertex get_vertex_v2(unsigned int index) override;
    bool compute_faces_normal(Node* node = nullptr) override;
    bool compute_vertices_normal(Node* node = nullptr) override;
    bool average_vertices_normal(float threshold, Node* node = nullptr) override;
    // Moving, scaling and rotating also move the object children of this mesh.
    void translate_vertices_position(const vec4& v, Node* node = nullptr) override;
    void translate_vertices_position(const vec3& v, Node* node = nullptr) override;
    void scale_vertices_position(const vec4& v, Node* node = nullptr) override;
    void rotate_vertices_position(float x, float y, float z, Node* node = nullptr) override;
    void rotate_vertices_position(const quat& q, Node* node = nullptr) override;
    // Colours this mesh only, never its children.
    void set_vertices_color(const vec4& color, Node* node = nullptr) override;
    void set_vertices_color(float r, float g, float b, float a, Node* node = nullptr) override;
    void flip_faces(Node* node = nullptr) override;
    void flip_vertex_normals(Node* node = nullptr) override;
    bool _update_bounding_sphere() override;
    bool _bounding_volume_compute() override;
    void dump_all_vertices() override;
    void dump_all_faces() override;

    // ---- The store ----
    int init_mesh_data(Renderer* renderer, VERTEX_FORMAT format);
    // Lets go of the current store (the last holder frees it, its GPU buffers through the renderer
    // when one is given) and takes one reference on `data` (may be null).
    int _set_mesh_data(Renderer* renderer, MeshData* data);
    int share_mesh_data(Renderer* renderer, Mesh* other);
    int cleanup_mesh_data(Renderer* renderer);
    GeometryCore* get_mesh_data() const;
    GeometryCore* get_data() const;
    int clear_cpu_gpu_data(Renderer* renderer, bool free_cpu, bool kill_gpu);
    // Vertex and face data; the store itself stays.
    int free_mesh_data();

    // ---- Allocation ----
    void set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params);
    MeshDataVertexAttribsAllocParams* get_vertex_alloc_params();
    void set_vertex_alloc_params_num_vertices(unsigned int n);
    void set_vertex_alloc_params_num_user_attribs(unsigned int n);
    int alloc_vertex_data();
    int alloc_face_data(unsigned int num_faces, bool force_u32);
    int alloc_face_data_v2(unsigned int count, MESH_FACE_TRIANGLE_TYPE type);
    void free_vertex_attrib_array(VertexAttribArray& array);

    // ---- Store state ----
    // Vertices drawn when the store has no faces: start to end - 1.
    void set_draw_start_end_vertex(unsigned int start, unsigned int end);
    int set_face_material(int material_id, unsigned int face);
    int set_material_to_all_faces(int material_id);
    void set_render_wireframe_quad_state(bool state);
    bool get_render_wireframe_quad_state() const;
    unsigned int get_vertex_buffer_opengl_id() const;
    unsigned int get_index_buffer_opengl_id() const;

    // ---- Whole-mesh operations ----
    // Replaces this mesh's vertices and faces by copies of src's; 0 for a null or empty source.
    int copy_geometry(Mesh* src);
    // Appends the vertices (position, normal, uv) and faces to `path` as C arrays.
    int export_to_c(const char* path);
    // Replaces the geometry by one cube per grid cell of the given edge lengths that a triangle
    // touches; `precision` enlarges the box of the overlap test. False, the mesh unchanged, for an
    // empty mesh or an edge length of 0 or less; false with the mesh left empty when no cell is hit
    // or memory runs out.
    bool voxelize(float voxel_size_x, float voxel_size_y, float voxel_size_z, float precision);

    // ---- Drawing ----
    void render_prepare_vertex_attribs(Renderer* renderer);
    // One subset per material of the object, each spanning the first to the last face that uses it.
    void init_subsets();
    unsigned int get_num_subsets() const;
    void render_subset(Renderer* renderer, unsigned int index);
    void render_subset_geometry(Renderer* renderer, unsigned int index);
    void render_subset_geometry_draw(Renderer* renderer, unsigned int index);
    int _init_material_subset(unsigned int material_index, MaterialSubset* subset);

    // ---- Direct writes into the GPU vertex buffer ----
    void* map_vertex_buffer(Renderer* renderer);
    // Only for stores with separate arrays, whose buffer is a run of 4-float values.
    void* map_vertex_buffer_vec4(Renderer* renderer);
    int unmap_vertex_buffer(Renderer* renderer);
    void* get_map_vertex_buffer() const;
    void* get_mapped_vertex_buffer_vec4() const;

    // ---- Instancing (the streams live in the store, so meshes sharing it share them) ----
    int instancing_init(unsigned int num_instances, InstancingInitParams& params);
    // Values above the instance count are ignored; 0 draws no instance.
    void instancing_set_num_instances_to_render(unsigned int n);
    int get_instance_pos_va_index() const;
    int get_instance_rot_va_index() const;
    int get_instance_scale_va_index() const;
    int get_instance_color_va_index() const;
    int get_instance_misc_va_index() const;
    // Six operations per stream; out-of-range instances are not written and read as (0, 0, 0, 1).
#define KSC_MESH_INSTANCE_STREAM(one, many, offset)                                                          \
    int set_instance_##one(unsigned int i, const vec4& v);                                                   \
    vec4 get_instance_##one(unsigned int i) const;                                                           \
    vec4* get_instance_##many##_vec4_ptr() const;                                                            \
    float* get_instance_##many##_float_ptr() const;                                                          \
    int set_instance_##many(vec4* src);                                                                      \
    int set_instance_##many##_sub(vec4* src, unsigned int first, unsigned int count);                        \
    void set_instance_##one##_update_range(unsigned int first, unsigned int count);
#include "geometry/ksc_mesh_instance_streams.inc"
#undef KSC_MESH_INSTANCE_STREAM
    void set_instance_position_rotation(unsigned int i, const vec4& position, const vec4& rotation);
    int set_instance_user_vertex_stream_value(unsigned int k, unsigned int i, const vec4& v);
    vec4 get_instance_user_vertex_stream_value(unsigned int k, unsigned int i) const;
    vec4* get_instance_user_vertex_stream(unsigned int k) const;
    int set_instance_user_vertex_stream(unsigned int k, vec4* src);
    int set_instance_user_vertex_stream_sub(unsigned int k, vec4* src, unsigned int first,
                                            unsigned int count);
    // Identity for an instance or stream that does not exist.
    mat4 get_instance_transform(unsigned int i, TRANSFORM_ORDER order) const;

    // ---- Meshlets ----
    // Splits the triangles in order into meshlets of at most max_vertices (3 to 255) vertices and
    // max_indices (3 or more) indices; every face lands in a meshlet. Made once: 1 without change
    // while meshlets exist.
    int generate_meshlets(unsigned int max_vertices, unsigned int max_indices);
    void free_meshlets();
    unsigned int meshlet_get_count() const;
    // 0 for a meshlet or element that does not exist.
    unsigned int meshlet_get_vertex_count(unsigned int m) const;
    unsigned int meshlet_get_index_count(unsigned int m) const;
    unsigned int meshlet_get_vertex(unsigned int m, unsigned int k) const;
    unsigned int meshlet_get_index(unsigned int m, unsigned int k) const;
    // 0 (and the outputs untouched) past the faces or without triangle faces.
    int face_get_vertex_indices(unsigned int f, unsigned int* a, unsigned int* b, unsigned int* c) const;

    // ---- Vertex and face access ----
    void set_vertex_position(unsigned int i, const vec4& p);
    vec4 get_vertex_position(unsigned int i) const; // w = 1
    void set_vertex_position_w(unsigned int i, float w);
    int get_vertex_absolute_position(unsigned int i, vec4* out);
    int get_vertex_absolute_normal(unsigned int i, vec4* out);
    void set_vertex_normal(unsigned int i, const vec4& n);
    vec4 get_vertex_normal(unsigned int i) const; // w = 0
    void set_vertex_tangent(unsigned int i, const vec4& t);
    vec4 get_vertex_tangent(unsigned int i) const;
    void set_vertex_color(unsigned int i, const vec4& c);
    vec4 get_vertex_color(unsigned int i) const;
    // Set 0 or 1; other sets write nothing and read set 0.
    void set_vertex_uv(unsigned int i, const vec4& uv, unsigned int set);
    vec4 get_vertex_uv(unsigned int i, unsigned int set) const;
    void set_vertex_attrib_element(unsigned int array, unsigned int i, const vec4& v);
    vec4 get_vertex_attrib_element(unsigned int array, unsigned int i) const;
    int update_vertex_attrib_buffer(VERTEX_ATTRIB_TYPE a, vec4* src);
    int update_vertex_attrib_sub_buffer(VERTEX_ATTRIB_TYPE a, vec4* src, unsigned int first,
                                        unsigned int count);
    void set_face_indexes(unsigned int f, unsigned int a, unsigned int b, unsigned int c);
    void get_face_indexes(unsigned int f, unsigned int* a, unsigned int* b, unsigned int* c) const;
    vec4 get_face_normal(unsigned int f) const;
    // Reorders the triangles for the post-transform vertex cache (size capped at 64), carrying the
    // face normals and materials along. 0 when a face names a vertex past the vertex count (the
    // order is kept) or memory runs out.
    int optimize_faces(int cache_size);

    // ---- Vertex particles (nothing happens without the particle array) ----
    void set_vertex_particle(unsigned int i, const vec4& p);
    void set_vertex_particle_w(unsigned int i, float w);
    void set_vertices_particle_w(float w);
    vec4* get_vertex_particles() const;
    int update_vertex_particle_from_position();
    int vertex_particle_attach_border(MESH_PLANE_BORDER_TYPE borders);
    int vertex_particle_attach_border_two_points(MESH_PLANE_BORDER_TYPE borders);

    // ---- Tweening and user geometry ----
    // This mesh becomes a + t (b - a) (t clamped to 0..1) in positions and normals.
    int do_linear_tweening(Mesh* a, Mesh* b, float t);
    int user_geometry_add_vertex(const vec4& position);
    int user_geometry_set_vertex_position(unsigned int i, const vec4& v);
    int user_geometry_set_vertex_color(unsigned int i, const vec4& v);
    int user_geometry_set_vertex_normal(unsigned int i, const vec4& v);
    int user_geometry_set_vertex_uv0(unsigned int i, const vec4& v);
    int user_geometry_add_face32(unsigned long a, unsigned long b, unsigned long c);
    int user_geometry_cleanup();
    // Builds from the lists; 0 (lists kept) when a list is empty or a face names a missing vertex.
    int _user_geometry_build();

    // ---- Vertex transfers with GPU buffers and client arrays ----
    // Every transfer stays inside the store and inside the buffer: ranges are cut to what both hold.
    int vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int unused, unsigned int byte_offset);
    int vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, unsigned int len,
                                 bool to_cpu, bool to_gpu);
    int vertices_attrib_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                      VERTEX_ATTRIB_TYPE a);
    int vertices_position_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride);
    int vertices_normal_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride);
    int vertices_color_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride);
    int vertices_uv0_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride);
    int vertices_attrib_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                        unsigned int len, VERTEX_ATTRIB_TYPE a, bool to_cpu, bool to_gpu);
    int vertices_position_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                          unsigned int len, bool to_cpu, bool to_gpu);
    int vertices_normal_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                        unsigned int len, bool to_cpu, bool to_gpu);
    int vertices_color_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                       unsigned int len, bool to_cpu, bool to_gpu);
    int vertices_uv0_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                     unsigned int len, bool to_cpu, bool to_gpu);
    int vertices_attrib_from_vec4_buffer(Renderer* renderer, float* src, int count, VERTEX_ATTRIB_TYPE a,
                                         bool to_cpu, bool to_gpu);
    int vertices_position_from_vec4_buffer(Renderer* renderer, float* src, int count, bool to_cpu,
                                           bool to_gpu);
    int vertices_color_from_vec4_buffer(Renderer* renderer, float* src, int count, bool to_cpu, bool to_gpu);
    int vertices_attrib_from_vec4d_buffer(Renderer* renderer, double* src, int count, VERTEX_ATTRIB_TYPE a,
                                          bool to_cpu, bool to_gpu);
    int vertices_position_from_vec4d_buffer(Renderer* renderer, double* src, int count, bool to_cpu,
                                            bool to_gpu);
    // Null draws from the store's own buffer again.
    int set_vertex_source(GpuBufferData* data);

private:
    MeshBuildUserGeometryData* _user_geometry_get(bool create);

    struct MeshRecord;
    MeshRecord* _mesh;
};

} // namespace ksc
