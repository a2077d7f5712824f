// The mesh family of the scripting API: the C functions that create meshes, read and write their
// vertices and faces, and drive instancing, subsets, meshlets and shared geometry. 1 for success and
// 0 for failure unless a function says otherwise; outputs are written only on success.
#pragma once

#include "api/ksl_api_export.h"

#include <cstdint>
#include <string>

extern "C" {

// ---- Vertex allocation parameters of the engine core (the leading window id is ignored) ----
KSL_API_C int ksl_mesh_set_vertex_alloc_params(int window, int use_std_attribs, uint32_t num_user_attribs,
                                               int separate_arrays, int force_face_u32, int alignment,
                                               int vertex_particles);
KSL_API_C int ksl_mesh_set_vertex_alloc_params_separate_vertex_arrays(int window, int state);
KSL_API_C int ksl_mesh_set_vertex_alloc_params_force_face_u32(int window, int state);
KSL_API_C int ksl_mesh_alloc_params_set_vertex_attrib_dim(int window, uint32_t index, int dimension);

// ---- Empty meshes ----
KSL_API_C int KSL_C_Mesh_Create(int window, int* id, int separate_arrays, int alignment, int kind);
KSL_API_C int ksl_mesh_create_v2(int window, int* id);
KSL_API_C int ksl_mesh_alloc_mesh_data(int mesh, uint32_t num_vertices, uint32_t num_faces);

// ---- Procedural shapes ----
KSL_API_C int KSL_C_Mesh_Create_Plane(int window, int* id, float width, float height, int wsegs, int hsegs,
                                      float angle_x, float angle_y, float angle_z);
KSL_API_C int KSL_C_Mesh_Create_Quad(int window, int* id, float width, float height);
KSL_API_C int KSL_C_Mesh_Create_Triangle(int window, int* id);
KSL_API_C int KSL_C_Mesh_Create_Torus(int window, int* id, float radius, float tube_radius, int slices);
KSL_API_C int KSL_C_Mesh_Create_PQTorus(int window, int* id, int slices, int stacks, float radius,
                                        float tube_radius, float ripple_frequency, float ripple_phase,
                                        float ripple_amplitude, float u_tiling, float v_tiling, float p,
                                        float q);
KSL_API_C int KSL_C_Mesh_Create_Sphere(int window, int* id, float radius, int slices, int stacks);
KSL_API_C int ksl_mesh_create_icosphere(int window, int* id, float radius, int level);
KSL_API_C int KSL_C_Mesh_Create_Cylinder(int window, int* id, int axis, float radius, float height,
                                         int stacks, int slices);
KSL_API_C int KSL_C_Mesh_Create_Ellipse(int window, int* id, float radius_x, float radius_z, int slices,
                                        int rings, float angle);
KSL_API_C int KSL_C_Mesh_Create_Disc(int window, int* id, float radius, float width, int slices);
KSL_API_C int ksl_mesh_create_platonic_solid_v2(int window, int* id, int num_faces, float size);
KSL_API_C int ksl_mesh_create_box_8v(int window, int* id, float width, float height, float depth);
KSL_API_C int KSL_C_Mesh_Create_Box(int window, int* id, float width, float height, float depth, int xsegs,
                                    int ysegs, int zsegs);
KSL_API_C int ksl_mesh_create_terrain(int window, int* id, int texture, int segments, float height_scale,
                                      float half_size, float min_height);
KSL_API_C int ksl_mesh_create_gear(int window, int* id, float inner_radius, float outer_radius,
                                   float tooth_depth, int teeth, float width);
KSL_API_C int ksl_mesh_create_platonic_solid(int window, int* id, const char* shape);
KSL_API_C int ksl_mesh_create_trefoil_knot(int window, int* id, int slices, int stacks);
KSL_API_C int ksl_mesh_create_klein_bottle(int window, int* id, int slices, int stacks);
KSL_API_C int ksl_mesh_create_parametric_sphere(int window, int* id, int slices, int stacks);
KSL_API_C int ksl_mesh_create_subdivided_sphere(int window, int* id, int level);
KSL_API_C int ksl_mesh_create_rock(int window, int* id, int seed, int level);
KSL_API_C int ksl_mesh_create_lsystem(int window, int* id, int slices, int max_depth, const char* program);

// ---- Ribbons ----
KSL_API_C int ksl_mesh_create_ribbon(int window, int* id, float thickness);
KSL_API_C int ksl_mesh_ribbon_add_point(int window, int mesh, float x, float y, float z, float w, float r,
                                        float g, float b, float a, uint32_t* count);
KSL_API_C int ksl_mesh_ribbon_set_cross_vector(int window, int mesh, float x, float y, float z);

// ---- Resizing built shapes ----
KSL_API_C int ksl_mesh_update_plane_size(int mesh, float width, float height);
KSL_API_C int KSL_C_Mesh_Update_Quad_Size(int mesh, float width, float height);
KSL_API_C int KSL_C_Mesh_Update_Quad_Size_ptr(void* mesh, float width, float height);
KSL_API_C int ksl_mesh_update_box_size(int mesh, float width, float height, float depth);
KSL_API_C int ksl_mesh_update_box_face_uv_tiling(int mesh, uint32_t face, float u_tiling, float v_tiling);

// ---- Meshes from a user library ----
// Relative names resolve under the demo directory; user libraries can be switched off.
KSL_API_C int ksl_mesh_create_from_dynlib_v2(int window, const char* path, const char* param, int* id);
KSL_API_C int ksl_mesh_create_from_dynlib(int window, const char* name, int absolute, const char* param,
                                          int* id);
// Whether meshes may come from user libraries (on by default).
KSL_API_C void ksl_mesh_set_user_libraries_state(int allowed);
KSL_API_C int ksl_mesh_get_user_libraries_state();

// ---- Staged user geometry ----
KSL_API_C int ksl_mesh_user_geometry_add_vertex(int mesh, uint32_t* index, float x, float y, float z);
KSL_API_C int ksl_mesh_user_geometry_add_vertex_ptr(void* mesh, uint32_t* index, float x, float y, float z);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_position(int mesh, uint32_t vertex, float x, float y,
                                                         float z);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_position_ptr(void* mesh, uint32_t vertex, float x, float y,
                                                             float z);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_color(int mesh, uint32_t vertex, float r, float g, float b,
                                                      float a);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_color_ptr(void* mesh, uint32_t vertex, float r, float g,
                                                          float b, float a);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_normal(int mesh, uint32_t vertex, float x, float y, float z);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_normal_ptr(void* mesh, uint32_t vertex, float x, float y,
                                                           float z);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_uv0(int mesh, uint32_t vertex, float u, float v, float s,
                                                    float t);
KSL_API_C int ksl_mesh_user_geometry_set_vertex_uv0_ptr(void* mesh, uint32_t vertex, float u, float v,
                                                        float s, float t);
KSL_API_C int ksl_mesh_user_geometry_add_face32(int mesh, unsigned long a, unsigned long b, unsigned long c);
KSL_API_C int ksl_mesh_user_geometry_add_face32_ptr(void* mesh, unsigned long a, unsigned long b,
                                                    unsigned long c);
KSL_API_C int ksl_mesh_build(int mesh);
KSL_API_C int ksl_mesh_build_ptr(void* mesh);

// ---- Vertex attributes ----
KSL_API_C int ksl_mesh_get_vertex_position(int mesh, uint32_t vertex, float* x, float* y, float* z, float* w);
KSL_API_C int ksl_mesh_get_vertex_position_ptr(void* mesh, uint32_t vertex, float* x, float* y, float* z,
                                               float* w);
KSL_API_C int ksl_mesh_set_vertex_position(int mesh, uint32_t vertex, float x, float y, float z, float w);
KSL_API_C int ksl_mesh_set_vertex_position_w(int mesh, uint32_t vertex, float w);
KSL_API_C int ksl_mesh_get_vertex_absolute_position(int mesh, uint32_t vertex, float* x, float* y, float* z);
KSL_API_C int ksl_mesh_get_vertex_absolute_position_ptr(void* mesh, uint32_t vertex, float* x, float* y,
                                                        float* z);
KSL_API_C int ksl_mesh_get_vertex_absolute_normal(int mesh, uint32_t vertex, float* x, float* y, float* z);
KSL_API_C int ksl_mesh_set_vertices_color(int mesh, float r, float g, float b, float a);
KSL_API_C int ksl_mesh_set_vertex_color(int mesh, uint32_t vertex, float r, float g, float b, float a);
KSL_API_C int ksl_mesh_get_vertex_color(int mesh, uint32_t vertex, float* r, float* g, float* b, float* a);
KSL_API_C int ksl_mesh_set_vertex_normal(int mesh, uint32_t vertex, float x, float y, float z);
KSL_API_C int ksl_mesh_get_vertex_normal(int mesh, uint32_t vertex, float* x, float* y, float* z);
KSL_API_C int ksl_mesh_get_face_normal(int mesh, uint32_t face, float* x, float* y, float* z);
KSL_API_C int ksl_mesh_set_vertex_tangent(int mesh, uint32_t vertex, float x, float y, float z, float w);
KSL_API_C int ksl_mesh_get_vertex_tangent(int mesh, uint32_t vertex, float* x, float* y, float* z, float* w);
KSL_API_C int ksl_mesh_set_vertex_uv(int mesh, uint32_t vertex, uint32_t channel, float u, float v, float s,
                                     float t);
KSL_API_C int ksl_mesh_get_vertex_uv(int mesh, uint32_t vertex, uint32_t channel, float* u, float* v,
                                     float* s, float* t);
KSL_API_C int ksl_mesh_set_vertex_attrib_element(int mesh, uint32_t array, uint32_t vertex, float x, float y,
                                                 float z, float w);
KSL_API_C int ksl_mesh_get_vertex_attrib_element(int mesh, uint32_t array, uint32_t vertex, float* x,
                                                 float* y, float* z, float* w);
KSL_API_C int ksl_mesh_assign_vertex_attrib_name_and_location(int mesh, uint32_t attrib, const char* name,
                                                              int location);

// ---- Vertex particles ----
KSL_API_C int ksl_mesh_set_vertex_particle(int mesh, uint32_t vertex, const float* value);
KSL_API_C int ksl_mesh_set_vertex_particle_w(int mesh, uint32_t vertex, float w);
KSL_API_C int ksl_mesh_set_vertices_particle_w(int mesh, float w);
KSL_API_C int ksl_mesh_vertex_particle_attach_border(int mesh, int borders, int two_points);
KSL_API_C int ksl_mesh_update_vertex_particle_from_position(int mesh);

// ---- Faces ----
KSL_API_C int ksl_mesh_set_face_indexes(int mesh, uint32_t face, uint32_t a, uint32_t b, uint32_t c);
KSL_API_C int ksl_mesh_get_face_indexes(int mesh, uint32_t face, uint32_t* a, uint32_t* b, uint32_t* c);

// ---- Whole-geometry operations ----
KSL_API_C int ksl_mesh_copy_vertex_data(int src_mesh, int dst_mesh, bool reallocate);
KSL_API_C int ksl_mesh_copy_face_data(int src_mesh, int dst_mesh, bool reallocate);
KSL_API_C int ksl_mesh_clear_cpu_gpu_data(int window, int mesh, bool free_cpu, bool free_gpu);
KSL_API_C int ksl_mesh_do_linear_tweening(int mesh_a, int mesh_b, int target, float t);
KSL_API_C int ksl_mesh_voxelize(int mesh, float size_x, float size_y, float size_z, float precision);
KSL_API_C int ksl_mesh_optimize_faces(int mesh, int cache_size);

// ---- Vertex data and GPU buffers (ranges stay inside the buffer and the vertex array) ----
KSL_API_C int ksl_mesh_vertices_to_gpu_buffer(int window, int mesh, int gpu_buffer, int byte_offset,
                                              uint32_t unused);
KSL_API_C int ksl_mesh_vertices_from_gpu_buffer(int window, int mesh, int gpu_buffer, int byte_offset,
                                                uint32_t size, bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_vertices_position_to_gpu_buffer(int window, int mesh, int gpu_buffer, int byte_offset,
                                                       int stride);
KSL_API_C int ksl_mesh_vertices_position_from_gpu_buffer(int window, int mesh, int gpu_buffer,
                                                         int byte_offset, int stride, uint32_t size,
                                                         bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_vertices_position_from_vec4_buffer(int window, int mesh, float* values, int count,
                                                          bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_vertices_position_from_vec4d_buffer(int window, int mesh, double* values, int count,
                                                           bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_vertices_color_from_vec4_buffer(int window, int mesh, float* values, int count,
                                                       bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_set_vertex_source(int window, int mesh, int gpu_buffer);

// ---- Instancing ----
KSL_API_C int KSL_C_Mesh_InitInstancing(int window, int mesh, uint32_t instances);
KSL_API_C int KSL_C_Mesh_InitInstancing_ptr(void* mesh, uint32_t instances);
KSL_API_C int ksl_mesh_set_num_instances_to_render(int window, int mesh, uint32_t count);
KSL_API_C int KSL_C_Mesh_SetInstancePosition(int window, int mesh, uint32_t instance, float x, float y,
                                             float z);
KSL_API_C int ksl_mesh_set_instance_position_v2(int window, int mesh, uint32_t instance, float x, float y,
                                                float z, float w);
KSL_API_C int KSL_C_Mesh_SetInstancePosition_ptr(void* mesh, uint32_t instance, float x, float y, float z);
KSL_API_C int ksl_mesh_set_instance_position_rotation(int window, int mesh, uint32_t instance,
                                                      const float* position, const float* rotation);
KSL_API_C int ksl_mesh_get_instance_position(int window, int mesh, uint32_t instance, float* value);
KSL_API_C int KSL_C_Mesh_SetInstanceOrientation(int window, int mesh, uint32_t instance, float x, float y,
                                                float z);
KSL_API_C int ksl_mesh_set_instance_orientation_v2(int window, int mesh, uint32_t instance, float x, float y,
                                                   float z, float w);
KSL_API_C int KSL_C_Mesh_SetInstanceOrientation_ptr(void* mesh, uint32_t instance, float x, float y, float z);
KSL_API_C int KSL_C_Mesh_SetInstanceAxisAngle(int window, int mesh, uint32_t instance, float a, float b,
                                              float c, float d);
KSL_API_C int ksl_mesh_get_instance_orientation(int window, int mesh, uint32_t instance, float* value);
KSL_API_C int KSL_C_Mesh_SetInstanceColor(int window, int mesh, uint32_t instance, float r, float g, float b,
                                          float a);
KSL_API_C int ksl_mesh_get_instance_color(int window, int mesh, uint32_t instance, float* value);
KSL_API_C int KSL_C_Mesh_SetInstanceScale(int window, int mesh, uint32_t instance, float x, float y, float z);
KSL_API_C int ksl_mesh_get_instance_scale(int window, int mesh, uint32_t instance, float* value);
KSL_API_C int ksl_mesh_set_instance_position_update_range(int window, int mesh, uint32_t first,
                                                          uint32_t count);
KSL_API_C int ksl_mesh_set_instance_rotation_update_range(int window, int mesh, uint32_t first,
                                                          uint32_t count);
KSL_API_C int ksl_mesh_set_instance_color_update_range(int window, int mesh, uint32_t first, uint32_t count);
KSL_API_C int ksl_mesh_set_instance_scale_update_range(int window, int mesh, uint32_t first, uint32_t count);
// The raw data of a vertex attribute array and its size in bytes; null when there is none.
KSL_API_C void* ksl_mesh_instancing_attrib_buffer_get(int window, int mesh, uint32_t array, uint32_t* size);
KSL_API_C int ksl_mesh_instancing_attrib_buffer_update_needed(int window, int mesh, uint32_t array);

// ---- Subsets ----
KSL_API_C int ksl_mesh_init_subsets(int mesh, uint32_t* count);
KSL_API_C int ksl_mesh_get_num_subsets(int mesh, uint32_t* count);
KSL_API_C int ksl_mesh_render_subset(int mesh, uint32_t subset);
KSL_API_C int ksl_mesh_render_subset_geometry(int mesh, uint32_t subset);
KSL_API_C int ksl_mesh_render_subset_geometry_draw(int mesh, uint32_t subset);

// ---- Meshlets ----
KSL_API_C int ksl_mesh_meshlet_generate(int mesh, uint32_t max_vertices, uint32_t max_indices);
KSL_API_C int ksl_mesh_meshlet_get_count(int mesh, uint32_t* count);
KSL_API_C int ksl_mesh_meshlet_get_vertex_count(int mesh, uint32_t meshlet, uint32_t* count);
KSL_API_C int ksl_mesh_meshlet_get_index_count(int mesh, uint32_t meshlet, uint32_t* count);
KSL_API_C int ksl_mesh_meshlet_get_vertex(int mesh, uint32_t meshlet, uint32_t position, uint32_t* vertex);
KSL_API_C int ksl_mesh_meshlet_get_index(int mesh, uint32_t meshlet, uint32_t position, uint32_t* index);

// ---- Mega geometries (the leading window id is ignored: window 0 is used) ----
KSL_API_C int ksl_mesh_mega_geometry_alloc(int window, int* id, uint32_t vertex_capacity,
                                           uint32_t triangle_capacity);
KSL_API_C int ksl_mesh_mega_geometry_free(int window, int mega);
KSL_API_C int ksl_mesh_mega_geometry_bind(int window, int mega);
KSL_API_C int ksl_mesh_mega_geometry_unbind(int window, int mega);
KSL_API_C int ksl_mesh_mega_geometry_upload(int window, int mega);
KSL_API_C int ksl_mesh_mega_geometry_upload_mesh(int window, int mega, int mesh);
KSL_API_C int ksl_mesh_mega_geometry_draw_mesh(int window, int mega, int mesh, bool bind_uniforms);

// ---- Shared geometry and the wireframe-quad flag ----
KSL_API_C int ksl_mesh_share_mesh_data(int window, int mesh, int source);
KSL_API_C int ksl_mesh_share_mesh_data_ptr(void* renderer, void* mesh, void* source);
KSL_API_C int ksl_mesh_set_render_wireframe_quad_state(int mesh, int state);
KSL_API_C int ksl_mesh_get_render_wireframe_quad_state(int mesh, int* state);

} // extern "C"

namespace ksl::api {
// The canonical path of a user library (also textures' libraries): inside the demo directory,
// which the name must not leave; an absolute name stands as it is only where `absolute_allowed`.
// Empty when the file does not exist or lies outside.
std::string resolve_user_library_path(const char* name, bool absolute_allowed);
} // namespace ksl::api
