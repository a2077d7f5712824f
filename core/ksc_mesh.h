// The drawable triangle mesh: an object whose vertices and faces live in a reference-counted store
// (MeshData) that several meshes may draw, with material subsets for meshes of several materials.
#pragma once

#include "ksc_geometry_core.h"
#include "ksc_mesh_data.h"
#include "ksc_object.h"

namespace ksc {

class Renderer;
class VertexAttribArray;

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
    // Colours this mesh only, never its children.
    void set_vertices_color(const vec4& color, Node* node = nullptr) override;
    void set_vertices_color(float r, float g, float b, float a, Node* node = nullptr) override;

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

private:
    struct MeshRecord;
    MeshRecord* _mesh;
};

} // namespace ksc
