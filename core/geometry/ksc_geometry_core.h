// The CPU-side vertex and face store under every drawable, with the bookkeeping the renderer needs
// to create, update, bind, draw and free its GPU vertex and index buffers. The store never touches
// the GPU itself: the renderer's geometry operations read and write the state kept here.
#pragma once

#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_renderer_types.h"
#include "base/ksc_record_pool.h"
#include "base/ksc_thread.h"
#include "base/ksc_vec.h"
#include "geometry/ksc_vertex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ksc {

class GeometryCore;
class VertexAttribArray;
struct Meshlet;

// A link to a store that does not keep it alive: get answers null once the store is destroyed, so
// a holder never reaches a freed store.
class GeometryLink {
public:
    GeometryLink() = default;
    GeometryCore* get() const { return _cell ? *_cell : nullptr; }

private:
    friend class GeometryCore;
    explicit GeometryLink(const std::shared_ptr<GeometryCore*>& cell) : _cell(cell) {}
    std::shared_ptr<GeometryCore*> _cell;
};

// Layout of a raw index list: 2 a triangle strip, any other value a triangle list.
enum MESH_FACE_TRIANGLE_TYPE : int {
    MESH_FACE_TRIANGLE_LIST = 0,
    MESH_FACE_TRIANGLE_STRIP = 2,
};

// Attribute selector of the mesh operations. UV1 and TANGENT are accepted but nothing is stored
// for them.
enum VERTEX_ATTRIB_TYPE : int {
    VERTEX_ATTRIB_POSITION = 0,
    VERTEX_ATTRIB_UV0 = 1,
    VERTEX_ATTRIB_NORMAL = 2,
    VERTEX_ATTRIB_COLOR = 3,
    VERTEX_ATTRIB_UV1 = 4,
    VERTEX_ATTRIB_TANGENT = 5,
};

// Vertex layout asked of a mesh; 0 is the only one in use (the mesh makes its own store).
enum VERTEX_FORMAT : int {
    VERTEX_FORMAT_DEFAULT = 0,
};

// One run of faces drawn with one material; last_face is inclusive, so the constructed subset
// (0 to 0xFFFFFFFF) holds no face.
struct MaterialSubset {
    uint32_t first_face = 0;
    uint32_t last_face = 0xFFFFFFFFu;
    int32_t material_id = 0;
};

// How one attribute of the interleaved vertex is fed to a shader.
struct VertexAttribData {
    int32_t dim = 4;
    uint32_t element_size = 16;
    int32_t location = -1;
    char name[64] = {};

    uint32_t get_element_size() const { return element_size; }
};

// The request that alloc_vertex_data executes.
class GeometryCoreAllocParams {
public:
    static const int MAX_VERTEX_ATTRIBS = 16;

    GeometryCoreAllocParams() { reset(); }
    GeometryCoreAllocParams(const GeometryCoreAllocParams&) = default;
    GeometryCoreAllocParams& operator=(const GeometryCoreAllocParams&) = default;

    void reset();
    void set_num_vertices(uint32_t n) { num_vertices = n; }
    uint32_t get_num_vertices() const { return num_vertices; }
    void set_num_user_attribs(uint32_t n) { num_user_attribs = n; }
    uint32_t get_num_user_attribs() const { return num_user_attribs; }

    bool use_std_attribs;
    bool use_separate_arrays;
    bool force_face_u32;
    int32_t alignment; // 0 or less: plain allocation
    int32_t vertex_attrib_dim[MAX_VERTEX_ATTRIBS];
    uint32_t num_vertices;
    uint32_t num_user_attribs;
    bool use_vertex_particles;
    VERTEX_FORMAT vertex_format;
};

// Operations answer 1 on success and 0 on failure; pointer getters answer null for what does not
// exist; element getters answer (0, 0, 0, 1) for an index they cannot serve. A store is used by one
// thread at a time, save for two things: windows draw a shared store from their own threads, each
// draw under the store's draw lock, and the vertex-array objects (one per context) are kept under a
// lock of their own.
class GeometryCore {
public:
    KSC_RECORD_POOL_ALLOCATED
    static const uint32_t MAX_VERTEX_ATTRIB_ARRAYS = 16;
    // Below this many vertices the default request gives 16-bit triangles.
    static const uint32_t MAX_U16_VERTICES = 65536;

    GeometryCore();
    // Frees the CPU data; GPU objects must have been released through the renderer before.
    virtual ~GeometryCore();
    GeometryCore(const GeometryCore&) = delete;
    GeometryCore& operator=(const GeometryCore&) = delete;

    // ---- Virtual operations, in slot order ----
    virtual Vertex* get_vertex(uint32_t i); // null past the vertices
    virtual Vertex get_vertex_v2(uint32_t i);
    virtual uint32_t get_vertex_elt_size();
    virtual Vertex* get_vertex_ptr();
    virtual int alloc_vertex_data();
    virtual int free_vertex_data();
    virtual int alloc_face_data(uint32_t n, bool force_u32);
    virtual int alloc_face_data_v2(uint32_t n, MESH_FACE_TRIANGLE_TYPE type);
    virtual int alloc_face_data_v3(uint32_t n, PRIMITIVE_TYPE prim);
    virtual int free_face_data();
    virtual int copy_vertex_data(GeometryCore* src, bool realloc);
    virtual int copy_face_data(GeometryCore* src, bool realloc);
    virtual int alloc_quad_edge_data(uint32_t n);
    virtual int free_quad_edge_data();
    virtual uint32_t get_position_size();
    virtual uint32_t get_color_size();
    virtual uint32_t get_normal_size();
    virtual uint32_t get_uv0_size();
    virtual uint32_t get_uv1_size();
    virtual uint32_t get_tangent_size();
    virtual int get_position_vector_dim();
    virtual int get_color_vector_dim();
    virtual int get_normal_vector_dim();
    virtual int get_uv0_vector_dim();
    virtual int get_uv1_vector_dim();
    virtual int get_tangent_vector_dim();
    virtual uint32_t get_position_elt_size();
    virtual uint32_t get_color_elt_size();
    virtual uint32_t get_normal_elt_size();
    virtual uint32_t get_uv0_elt_size();
    virtual uint32_t get_uv1_elt_size();
    virtual uint32_t get_tangent_elt_size();
    virtual void* get_position_ptr();
    virtual void* get_color_ptr();
    virtual void* get_normal_ptr();
    virtual void* get_uv0_ptr();
    virtual void* get_uv1_ptr();
    virtual void* get_tangent_ptr();
    virtual int update_position_buffer(vec4* src);
    virtual int update_position_subbuffer(vec4* src, uint32_t first, uint32_t count);
    virtual void set_vertex_position_fast(uint32_t i, const vec4& v);
    virtual int set_position(uint32_t i, const vec3& v); // w = 1
    virtual int set_position(uint32_t i, const vec4& v);
    virtual int set_position(uint32_t i, float x, float y, float z, float w);
    virtual vec3 get_position(uint32_t i);
    virtual vec4 get_position_4f(uint32_t i);
    virtual int update_color_buffer(vec4* src);
    virtual int update_color_subbuffer(vec4* src, uint32_t first, uint32_t count);
    virtual void set_vertex_color_fast(uint32_t i, const vec4& v);
    virtual int set_color(uint32_t i, const vec4& v);
    virtual int set_color(uint32_t i, float r, float g, float b, float a);
    virtual vec4 get_color(uint32_t i);
    virtual int update_normal_buffer(vec4* src);
    virtual int update_normal_subbuffer(vec4* src, uint32_t first, uint32_t count);
    virtual int set_normal(uint32_t i, const vec3& v); // w = 0
    virtual int set_normal(uint32_t i, const vec4& v);
    virtual vec4 get_normal(uint32_t i);
    virtual vec3 get_normal_vec3(uint32_t i);
    virtual int update_uv0_buffer(vec4* src);
    virtual int update_uv0_subbuffer(vec4* src, uint32_t first, uint32_t count);
    virtual int set_uv0(uint32_t i, const vec4& v);
    virtual vec4 get_uv0(uint32_t i);
    virtual int update_uv1_buffer(vec4* src);
    virtual int update_uv1_subbuffer(vec4* src, uint32_t first, uint32_t count);
    virtual int set_uv1(uint32_t i, const vec4& v);
    virtual vec4 get_uv1(uint32_t i);
    virtual int update_tangent_subbuffer(vec4* src, uint32_t first, uint32_t count);
    virtual int update_tangent_buffer(vec4* src);
    virtual int set_tangent(uint32_t i, const vec4& v);
    virtual vec4 get_tangent(uint32_t i);

    // ---- Allocation and release ----
    // Vertex, face and quad-edge data and the material subsets; GPU objects are not touched.
    int free_data();
    int set_alloc_params(const GeometryCoreAllocParams& params);
    GeometryCoreAllocParams* get_alloc_params();
    GeometryCoreAllocParams* get_alloc_params_ptr();
    void set_alloc_params_num_vertices(uint32_t n);
    void set_alloc_params_num_user_attribs(uint32_t n);
    void force_interleaved_vertex(bool state);
    void force_face_type_u32(bool state);
    uint32_t get_num_vertices() const;
    uint32_t get_num_faces() const; // triangles, or indices of a raw index list
    bool has_separate_vertex_arrays() const;
    bool has_std_vertex_attribs() const;
    int get_vertex_alignment() const;
    uint32_t getid() const;

    // ---- Attribute locations of the four standard attributes (-1 when absent) ----
    int get_position_attrib_location() const;
    int get_uv0_attrib_location() const;
    int get_normal_attrib_location() const;
    int get_color_attrib_location() const;
    int get_uv1_attrib_location() const;
    int get_tangent_attrib_location() const;
    // Descriptor k (0 to 3) of the interleaved vertex; null past 3.
    const VertexAttribData* get_interleaved_attrib(uint32_t k) const;

    // ---- Attribute arrays (index k below get_num_vertex_attrib_arrays) ----
    VertexAttribArray* alloc_new_vertex_attrib_array(uint32_t n);
    int alloc_vertex_attrib_arrays(uint32_t count, uint32_t n);
    void free_vertex_attrib_arrays();
    VertexAttribArray* get_vertex_attrib_array(uint32_t k) const;
    uint32_t get_num_vertex_attrib_arrays() const;
    int init_standard_vertex_attrib_arrays(uint32_t n);
    int init_user_vertex_attribs_arrays(uint32_t n);
    int copy_vertex_attrib_arrays(GeometryCore* src);
    int set_vertex_attrib_element(uint32_t k, uint32_t e, const vec4& v);
    int set_vertex_attrib_element(uint32_t k, uint32_t e, const vec3& v); // w = 1
    int set_vertex_attrib_element(uint32_t k, uint32_t e, float x, float y, float z, float w);
    vec4 get_vertex_attrib_element(uint32_t k, uint32_t e) const;
    vec3 get_vertex_attrib_element_vec3(uint32_t k, uint32_t e) const;
    // Copies `count` source vec4 into elements first onward, each cut to the array's dimension.
    int update_vertex_attrib_subbuffer(uint32_t k, vec4* src, uint32_t first, uint32_t count);
    int update_vertex_attrib_buffer(uint32_t k, vec4* src);
    vec4* get_vertex_attrib_buffer(uint32_t k) const;
    float* get_vertex_attrib_buffer_float_ptr(uint32_t k) const;
    // Refused (0, with an error line) when the range reaches past the array's elements.
    int set_vertex_attrib_update_range(uint32_t k, uint32_t first, uint32_t count);
    int assign_vertex_attrib_name_and_location(uint32_t k, const char* name, int location);

    // ---- Faces ----
    int set_face_indices(uint32_t f, uint32_t a, uint32_t b, uint32_t c);
    uint32_t get_index_type_bits() const;
    FaceU16* get_faces_u16_ptr() const;
    FaceU32* get_faces_u32_ptr() const;
    uint32_t* get_index_list_ptr() const; // raw index list, null when the faces are triangles
    vec4* get_face_normals_ptr() const;
    int32_t* get_face_materials_ptr() const;
    void* get_index_buffer_data_ptr() const;
    uint32_t get_total_index_buffer_size() const;

    // ---- Per-vertex extras ----
    vec4* get_vertex_particles_ptr() const;
    int32_t* get_quad_edge_data_ptr() const;
    uint32_t get_quad_edge_data_size() const;
    void set_render_wireframe_quad_state(bool state);
    bool get_render_wireframe_quad_state() const;

    // ---- The vertex buffer image: interleaved array, then each attribute array packed ----
    // Callers give blocks of get_total_vertex_buffer_size bytes (or of the part's size).
    int interleaved_vertex_array_to_memory(void* dst);
    int separate_vertex_arrays_to_memory(void* dst);
    int vertex_arrays_to_memory(void* dst);
    int interleaved_vertex_array_from_memory(void* src);
    int separate_vertex_arrays_from_memory(void* src);
    int vertex_arrays_from_memory(void* src);
    uint32_t get_total_vertex_buffer_size() const;
    uint32_t get_interleaved_vertex_array_size() const;
    uint32_t get_separate_vertex_arrays_size() const;
    // Byte offset of attribute array k in the vertex buffer image.
    uint32_t get_vertex_attrib_array_offset(uint32_t k) const;

    // ---- GPU bookkeeping (written by the renderer) ----
    GpuBufferData* vb();
    GpuBufferData* getvb();
    GpuBufferData* get_vb_source();
    void set_vb_source(GpuBufferData* source); // null selects the own record
    bool is_external_vb_source() const;
    bool is_vb_uploaded() const;
    void vb_uploaded_set_state(bool state);
    GPU_BUFFER_TYPE get_vertex_buffer_type() const;
    void set_vertex_buffer_type(GPU_BUFFER_TYPE type);
    BUFFER_OBJECT_USAGE get_vertex_buffer_usage() const;
    void set_vertex_buffer_usage(BUFFER_OBJECT_USAGE usage);
    BUFFER_OBJECT_USAGE get_index_buffer_usage() const;
    void set_index_buffer_usage(BUFFER_OBJECT_USAGE usage);
    bool is_ib_uploaded() const;
    void ib_uploaded_set_state(bool state);
    uint32_t get_ibo() const;
    void set_ibo(uint32_t name);
    // Bytes of the GPU index buffer, and the largest index last written to it (0xFFFFFFFF until
    // the renderer has written the indices): draws are checked against both.
    uint32_t get_ibo_size() const;
    void set_ibo_size(uint32_t bytes);
    uint32_t get_ibo_max_index() const;
    void set_ibo_max_index(uint32_t index);
    // The largest index of the index data, 0 without indices.
    uint32_t compute_max_index() const;
    bool is_ib_update_faces_list_needed() const;
    void ib_update_faces_list_set_state(bool state);
    bool is_update_interleaved_vertex_array_needed() const;
    void update_interleaved_vertex_array_set_state(bool state);
    bool is_update_separate_vertex_arrays_needed() const;
    bool is_update_vertex_buffer_needed() const;
    // The vertex-array object made in the GL context numbered `context` (0: none); an array of one
    // context means nothing in another. Name 0 forgets the context's array.
    uint32_t get_vertex_array_object(uint64_t context) const;
    void set_vertex_array_object(uint64_t context, uint32_t name);
    // Every context's array, forgotten here: the renderer deletes each in its own context.
    std::vector<ContextVertexArray> take_vertex_array_objects();
    uint32_t get_num_vertex_array_objects() const;
    uint32_t get_gl_vertex_buffer_name() const;
    void* get_mapped_vertex_buffer() const;
    void set_mapped_vertex_buffer(void* address);

    // ---- Drawing state ----
    void set_primitive_type(PRIMITIVE_TYPE type);
    PRIMITIVE_TYPE get_primitive_type() const;
    // Vertices drawn when there are no faces; the renderer refuses a range past the vertices.
    void set_vertex_draw_range(int start, int count);
    int get_draw_start() const;
    int get_draw_count() const;
    void set_point_sprite_state(bool state);
    bool get_point_sprite_state() const;
    void set_tessellation_state(bool state);
    bool get_tessellation_state() const;
    void use_gl2_built_in_vertex_attribs_set_state(bool state);
    bool use_gl2_built_in_vertex_attribs_get_state() const;
    // Also sets the GL2 built-in state to the opposite.
    void set_use_generic_vertex_attribs_state(bool generic);
    bool get_use_generic_vertex_attribs_state() const;
    void set_vertex_format(VERTEX_FORMAT format);
    VERTEX_FORMAT get_vertex_format() const;

    // ---- Drawing from several threads ----
    // A draw (upload, update, bind, draw, unbind) holds the store's draw lock throughout, so that the
    // bind state it writes and the buffers it fills stay its own until it is done; the lock is
    // recursive. GeometryDrawHold takes it for a scope.
    void lock_draw();
    void unlock_draw();

    // ---- Sharing and the owner thread ----
    int inc_ref();
    int dec_ref(); // never below 0
    int get_ref() const;
    Thread get_thread() const;
    Thread* get_thread_ptr();
    void update_thread();
    bool check_thread() const;
    // The number of the GL context its vertex buffer was made in (renderer_opengl's numbering); 0:
    // unknown.
    uint64_t get_owner_context() const;
    void set_owner_context(uint64_t context);
    // The same for its index buffer, which a later upload may make in another context.
    uint64_t get_index_buffer_owner_context() const;
    void set_index_buffer_owner_context(uint64_t context);
    GeometryLink get_link() const;
    void set_owner_node_id(int id);
    int get_owner_node_id() const;
    int get_renderer_id() const;

    // ---- Held for the meshes: material subsets, instancing, meshlets ----
    // Replaces the subsets by n constructed ones; returns the array (null for 0 or no memory).
    MaterialSubset* alloc_material_subsets(int n);
    void free_material_subsets();
    MaterialSubset* get_material_subsets() const;
    int get_num_subsets() const;
    // A pointer into the subsets, or null; anything else is refused.
    void set_active_subset(MaterialSubset* subset);
    MaterialSubset* get_active_subset() const;
    void set_instance_count(uint32_t n);
    uint32_t get_instance_count() const;
    void set_instances_to_render(uint32_t n);
    uint32_t get_instances_to_render() const;
    void set_first_instance_attrib(int k);
    int get_first_instance_attrib() const;
    void set_meshlets(Meshlet* meshlets, uint32_t count, uint32_t capacity);
    Meshlet* get_meshlets() const;
    uint32_t get_num_meshlets() const;
    uint32_t get_meshlet_capacity() const;

    // The record behind the store, for fetching it ahead of a draw.
    const void* record() const { return _g; }

private:
    int _attrib_array_index_valid(uint32_t k) const;
    int _set_interleaved(uint32_t i, size_t field, const vec4& v);
    vec4 _get_attrib(uint32_t k, uint32_t i) const;

    struct GeometryCoreData;
    GeometryCoreData* _g;
};

// The store's draw lock for a scope; a null store holds nothing.
using GeometryDrawHold = ScopedHold<GeometryCore, &GeometryCore::lock_draw, &GeometryCore::unlock_draw>;

} // namespace ksc
