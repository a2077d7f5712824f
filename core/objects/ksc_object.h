// The base of everything that has a place in a scene: a node with a local frame, an absolute
// transform through its parents, materials, one GPU program, render states and a bounding volume.
#pragma once

#include "base/ksc_bounding_volume.h"
#include "base/ksc_mat4.h"
#include "base/ksc_node.h"
#include "gpu/ksc_pixel_format.h"
#include "base/ksc_quat.h"
#include "base/ksc_tripod.h"
#include "base/ksc_vec.h"

namespace ksc {

class Renderer;
class GpuProgram;
class GpuProgramData;
class Material;
class Vertex;

// Six column-major matrices that explicit-API renderers read from an object: 0 projection·view·model,
// 1 and 2 view·model, 3 view, 4 projection, 5 projection·view (3 to 5 only while the object sends the
// camera matrices).
struct GpuProgramModelViewParams {
    mat4 matrices[6];
};

// Setters that take a node pass the call on to every child of that node that is an object, each
// child passing itself as the node, so a call with the object itself covers its whole subtree.
class Object : public Node {
public:
    Object();
    ~Object() override;

    int _init(Renderer* renderer) override;
    int _cleanup(Renderer* renderer) override;
    int _build() override;
    int _render(Renderer* renderer) override;
    int _kill(Renderer* renderer) override;

    // Drawing and geometry hooks; drawable classes implement them.
    virtual void render_geometry(Renderer* renderer);
    virtual void render_geometry_prepare(Renderer* renderer);
    virtual void render_geometry_draw(Renderer* renderer);
    virtual void render_geometry_finish(Renderer* renderer);
    virtual void set_use_generic_vertex_attribs_state(bool state, Node* node = nullptr);
    virtual void set_opengl_2_3_rendering_states(bool state, Node* node = nullptr);
    virtual void set_use_gl2_vertex_array_state(bool state, Node* node = nullptr);
    virtual void set_use_fixed_mvp_matrices_state(bool state, Node* node = nullptr);
    virtual void set_tessellation_state(bool state, Node* node = nullptr);
    // With an OpenGL renderer: records the automatic uniforms in the program and has the renderer
    // upload the program's recorded uniforms.
    virtual void bind_gpu_program_uniforms(Renderer* renderer, GpuProgramData* program,
                                           bool load_fixed_matrices);
    virtual void _update_automatic_uniforms(Renderer* renderer, GpuProgramData* program,
                                            bool load_fixed_matrices);
    virtual void _update_automatic_uniforms_gpu_buffer(Renderer* renderer, GpuProgramData* program);
    virtual void display_tripod(Renderer* renderer, Node* node = nullptr);
    virtual void render_tripod(Renderer* renderer, const vec4& size);
    // Holds one reference on the program; a different program releases the previous one.
    virtual void set_gpu_program(GpuProgram* program, Node* node = nullptr);
    virtual int get_num_vertices(Node* node = nullptr);
    virtual int get_num_faces(Node* node = nullptr);
    // Counts of the whole subtree below node (this object's own when null), this object included.
    virtual int get_num_vertices_v2(Node* node = nullptr);
    virtual int get_num_faces_v2(Node* node = nullptr);
    virtual Vertex* get_vertex(unsigned int index);
    // By value: an empty vertex for objects without geometry.
    virtual Vertex get_vertex_v2(unsigned int index);
    virtual bool compute_faces_normal(Node* node = nullptr);
    virtual bool compute_vertices_normal(Node* node = nullptr);
    virtual bool average_vertices_normal(float threshold, Node* node = nullptr);
    // Holds one reference per material; a material already listed (same id) is not added again.
    virtual bool add_material(Material* material, Node* node = nullptr);
    // Drops this object's reference and hands the material back to the material manager.
    virtual bool remove_material(Material* material, Node* node = nullptr);
    virtual void translate_vertices_position(const vec4& v, Node* node = nullptr);
    virtual void translate_vertices_position(const vec3& v, Node* node = nullptr);
    virtual void scale_vertices_position(const vec4& v, Node* node = nullptr);
    virtual void rotate_vertices_position(float x, float y, float z, Node* node = nullptr);
    virtual void rotate_vertices_position(const quat& q, Node* node = nullptr);
    virtual void set_vertices_color(const vec4& color, Node* node = nullptr);
    virtual void set_vertices_color(float r, float g, float b, float a, Node* node = nullptr);
    virtual void flip_faces(Node* node = nullptr);
    virtual void flip_vertex_normals(Node* node = nullptr);
    virtual bool bounding_volume_compute(Node* node = nullptr);
    virtual bool _update_bounding_sphere();
    virtual bool _bounding_volume_compute();
    virtual void dump_all_vertices();
    virtual void dump_all_faces();

    // ---- Local frame (the tripod's): getters hand out copies, so that a window reading an object
    // that another window moves gets one whole frame (the pointer getters are for one thread) ----
    Tripod* get_tripod();
    void set_position(float x, float y, float z);
    void set_position(const vec4& position);
    vec4 get_position() const;
    void set_orientation(const quat& q);
    void set_orientation_euler_xyz(float x, float y, float z); // degrees
    void rotate(const quat& q, int mode);
    quat get_orientation();
    void get_orientation_vectors(vec4* x, vec4* y, vec4* z);
    void set_scale(float x, float y, float z);
    void set_scale(const vec4& scale);
    vec4 get_scale() const;
    void set_transform(const mat4& m);
    void set_transform(const float* m);
    void set_transform_4x4d(const double* m);
    void set_transform_v2(const mat4& m, const vec4& position, const quat& orientation);
    mat4 get_transform();
    mat4* get_transform_mat4_ptr();
    float* get_transform_float_ptr();

    // ---- Derived frame queries ----
    void get_orientation_euler_angles(float* x, float* y, float* z); // radians
    void get_orientation_vectors_v2(float* x, float* y, float* z);
    // How the parent chain enters the absolute transform (P: an ancestor's local transform, A: the
    // transform so far, starting from this object's local transform): 0 A = P·A; 1 A = A·P; 2 A = P
    // (the root's local transform wins); 3 A = inverse(P)·A and the local frame becomes
    // inverse(P)·local; 4 the same with P. Modes 3 and 4 bake the ancestors into the local frame again
    // on every call. Other values leave A as it is.
    void absolute_transform_set_update_mode(int mode);
    int absolute_transform_get_update_mode() const;
    mat4 get_absolute_transform();
    mat4* get_absolute_transform_mat4_ptr();
    float* get_absolute_transform_float_ptr();
    vec4 get_absolute_position();
    void get_absolute_orientation(quat& out);
    void get_absolute_orientation_euler_angles(float* x, float* y, float* z);
    void get_absolute_orientation_vectors(vec4* x, vec4* y, vec4* z);
    void get_absolute_orientation_vectors_v2(float* x, float* y, float* z);
    // The object's local X-Z plane in world space.
    void get_plane_equation(float* a, float* b, float* c, float* d);
    void get_plane_equation(float* abcd);
    void set_projection_matrix(const mat4& m, Node* node = nullptr);
    void set_view_matrix(const mat4& m, Node* node = nullptr);
    mat4* get_projection_matrix();
    mat4* get_view_matrix();

    // ---- GPU program and materials ----
    GpuProgram* get_gpu_program() const;
    void remove_all_materials(Renderer* renderer, Node* node = nullptr);
    // Destroys every material whoever else holds it.
    void kill_all_materials(Renderer* renderer, Node* node = nullptr);
    unsigned int get_num_materials() const;
    Material* get_material_by_index(unsigned int index) const;
    Material* get_material_by_name(const char* name) const; // first 127 characters compared
    Material* get_material(int id) const;
    void set_all_materials_texture_unit_offset(unsigned int offset, Node* node = nullptr);

    // ---- Progressive texture loading through the materials ----
    int async_texture_loading_reset_counters();
    // Textures left to load on this object; 0 when done.
    int async_texture_loading_process_next_texture(Renderer* renderer, const char* directory,
                                                   PIXEL_FORMAT format);
    int async_texture_loading_process_all_materials(Renderer* renderer, const char* directory,
                                                    PIXEL_FORMAT format, bool flag, Node* node = nullptr);
    // The zip forms read each texture as the entry `directory` followed by its name.
    int async_texture_loading_process_all_materials_v2(Renderer* renderer, const char* zip_filename,
                                                       const char* directory, PIXEL_FORMAT format, bool flag,
                                                       Node* node = nullptr);
    int async_texture_loading_process_all_materials_v3(Renderer* renderer, unsigned char* zip_buffer,
                                                       unsigned int size, const char* directory,
                                                       PIXEL_FORMAT format, bool flag, Node* node = nullptr);

    // ---- Render states ----
    bool get_use_generic_vertex_attribs_state() const;
    bool get_use_gl2_vertex_array_state() const;
    bool get_use_fixed_mvp_matrices_state() const;
    void set_display_tripod_state(bool state, Node* node = nullptr);
    void set_display_grid_state(bool state, Node* node = nullptr);
    bool get_display_tripod_state() const;
    bool get_display_grid_state() const;
    void set_tripod_size(float x, float y, float z, Node* node = nullptr);
    const vec4& get_tripod_size() const;
    bool set_grid_params(float size_x, float size_z, int divisions_x, int divisions_z, bool lines,
                         bool outline);
    void update_build_state(bool state);
    bool get_build_state() const;
    void set_num_instances(unsigned int count);
    unsigned int get_num_instances() const;
    void automatic_uniform_send_camera_matrices(bool state);
    bool get_send_camera_matrices_state() const;
    GpuProgramModelViewParams* get_model_view_params();
    // The slab of a shared geometry buffer that holds this object's geometry; -1 when none. While it
    // is set, drawables skip their own geometry steps.
    void set_mega_geometry_slab_id(int id);
    int get_mega_geometry_slab_id() const;

    // ---- Overlays ----
    void display_grid(Renderer* renderer, Node* node = nullptr);
    void render_grid(Renderer* renderer, float size_x, float size_z, int divisions_x, int divisions_z,
                     bool lines, bool outline);

    // ---- Bounding volume ----
    bool bounding_volume_update(bool recompute);
    void bounding_volume_dirty(bool state);
    bool bounding_volume_is_dirty() const;
    BoundingVolume bounding_volume_get() const;
    BoundingVolume* bounding_volume_get_ptr();
    void bounding_volume_set_sphere_radius(float radius);
    void bounding_volume_set_aabb_min(const vec4& v);
    void bounding_volume_set_aabb_max(const vec4& v);
    vec4 get_bounding_box_size() const;
    vec4 get_bounding_box_min() const;
    vec4 get_bounding_box_max() const;
    float get_bounding_sphere_radius() const;
    vec4 get_bounding_volume_center() const;
    vec4 get_absolute_bounding_box_size() const;
    vec4 get_absolute_bounding_box_min() const;
    vec4 get_absolute_bounding_box_max() const;
    float get_absolute_bounding_sphere_radius() const;
    vec4 get_absolute_bounding_volume_center() const;

private:
    struct ObjectData;
    ObjectData* _data;
};

} // namespace ksc
