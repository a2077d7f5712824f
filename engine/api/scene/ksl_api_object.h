// Objects (any core node of type object: meshes, models, cameras, lights ...) by id in window 0, or
// by raw handle in the `_ptr` forms: placement, orientation, scale and bounding volume, drawing with a
// window's renderer, GPU feeding flags, tripod and grid, vertex edits and materials. 1 on success, 0
// when the object (or a required pointer) is missing; a handle must be a live object of the engine
// and a renderer handle the renderer of a live window.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Creation, placement and orientation ----
KSL_API_C int ksl_object_create(int* id);
KSL_API_C int ksl_object_copy_transform(int destination_id, int source_id);
KSL_API_C int KSL_C_Object_Set_Position(int id, float x, float y, float z);
KSL_API_C int KSL_C_Object_Set_Position_ptr(void* object, float x, float y, float z);
KSL_API_C int ksl_object_get_position(int id, float* x, float* y, float* z);
KSL_API_C int ksl_object_get_position_ptr(void* object, float* x, float* y, float* z);
KSL_API_C int ksl_object_get_absolute_position(int id, float* x, float* y, float* z);
KSL_API_C int ksl_object_get_absolute_position_ptr(void* object, float* x, float* y, float* z);
KSL_API_C int ksl_object_set_absolute_transform_update_mode(int id, int mode);
KSL_API_C int ksl_object_set_transform(int id, const float* m);
KSL_API_C int ksl_object_get_transform(int id, float* m);
KSL_API_C int ksl_object_set_transform_order(int id, int order);
KSL_API_C int ksl_object_set_orientation(int id, float x, float y, float z, float w);
KSL_API_C int ksl_object_rotate(int id, float x, float y, float z, float w, int mode);
KSL_API_C int ksl_object_set_orientation_v2(int id, float x1, float y1, float z1, float x2, float y2,
                                            float z2);
KSL_API_C int KSL_C_Object_Set_Orientation_Euler(int id, float pitch, float yaw, float roll);
KSL_API_C int KSL_C_Object_Set_Orientation_Euler_ptr(void* object, float pitch, float yaw, float roll);
KSL_API_C int ksl_object_get_orientation(int id, float* x, float* y, float* z, float* w);
KSL_API_C int ksl_object_get_orientation_euler_angles(int id, float* x, float* y, float* z);
KSL_API_C int ksl_object_get_absolute_orientation_euler_angles(int id, float* x, float* y, float* z);
KSL_API_C int ksl_object_get_absolute_orientation(int id, float* q);
KSL_API_C int ksl_object_get_orientation_vectors(int id, float* x_axis, float* y_axis, float* z_axis);
KSL_API_C int ksl_object_get_absolute_orientation_vectors(int id, float* x_axis, float* y_axis,
                                                          float* z_axis);
KSL_API_C int KSL_C_Object_Set_Scale(int id, float x, float y, float z);
KSL_API_C int KSL_C_Object_Set_Scale_ptr(void* object, float x, float y, float z);
KSL_API_C int ksl_object_transform_update_scale(int id, float x, float y, float z);
KSL_API_C int ksl_c_object_get_distance(int id1, int id2, float* distance);
KSL_API_C int ksl_object_get_plane_equation(int id, float* a, float* b, float* c, float* d);

// ---- Bounding volume ----
KSL_API_C int ksl_object_bounding_volume_update(int id, int recompute);
KSL_API_C int ksl_c_object_update_bounding_volume(int id);
KSL_API_C int ksl_object_bounding_volume_set_radius(int id, float radius);
KSL_API_C int ksl_object_bounding_volume_set_aabb_min(int id, float x, float y, float z);
KSL_API_C int ksl_object_bounding_volume_set_aabb_max(int id, float x, float y, float z);
KSL_API_C int ksl_object_bounding_volume_get_center_radius(int id, float* out);
KSL_API_C int ksl_object_bounding_volume_get_size(int id, float* out);
KSL_API_C int ksl_c_object_get_bounding_volume(int id, float* size, float* center, float* radius);
KSL_API_C int ksl_c_object_get_global_bounding_volume(int id, float* size, float* center, float* radius);

// ---- How the object feeds the GPU ----
KSL_API_C int ksl_object_set_use_fixed_mvp_matrices_state(int id, bool state);
KSL_API_C int ksl_object_set_use_fixed_mvp_matrices_state_ptr(void* object, bool state);
KSL_API_C int ksl_object_use_gl2_vertex_array(int id, bool state);
KSL_API_C int ksl_object_use_gl2_vertex_array_ptr(void* object, bool state);
KSL_API_C int ksl_object_use_old_opengl(int id, bool state);
KSL_API_C int ksl_object_use_generic_vertex_attribs(int id, bool state);
KSL_API_C int ksl_object_set_tessellation_state(int id, bool state);
KSL_API_C int ksl_object_set_tessellation_state_ptr(void* object, bool state);
KSL_API_C int ksl_object_update_automatic_uniforms(int window_id, int id);
KSL_API_C int ksl_object_set_automatic_uniform_state(int id, int state, const char* which);

// ---- Drawing ----
KSL_API_C int ksl_object_render(int window_id, int id);
KSL_API_C int ksl_object_render_ptr(void* renderer, void* object);
KSL_API_C int ksl_object_render_geometry(int window_id, int id);
KSL_API_C int ksl_object_render_geometry_ptr(void* renderer, void* object);
KSL_API_C int ksl_object_render_geometry_prepare(int window_id, int id);
KSL_API_C int ksl_object_render_geometry_prepare_ptr(void* renderer, void* object);
KSL_API_C int ksl_object_render_geometry_draw(int window_id, int id);
KSL_API_C int ksl_object_render_geometry_finish(int window_id, int id);

// ---- Tripod and grid ----
KSL_API_C int ksl_object_set_display_tripod_state(int id, bool state);
KSL_API_C int ksl_object_set_display_tripod_state_ptr(void* object, bool state);
KSL_API_C int ksl_object_set_tripod_size(int id, float x, float y, float z);
KSL_API_C int ksl_object_set_tripod_size_ptr(void* object, float x, float y, float z);
KSL_API_C int ksl_object_display_tripod(int window_id, int id, float x, float y, float z);
KSL_API_C int ksl_object_display_tripod_ptr(void* renderer, void* object, float x, float y, float z);
KSL_API_C int ksl_object_set_display_grid_state(int id, bool state);
KSL_API_C int ksl_object_set_display_grid_state_ptr(void* object, bool state);
KSL_API_C int ksl_object_set_grid_params(int id, float size_x, float size_z, int subdivisions_x,
                                         int subdivisions_z, bool flag1, bool flag2);
KSL_API_C int ksl_object_set_grid_params_ptr(void* object, float size_x, float size_z, int subdivisions_x,
                                             int subdivisions_z, bool flag1, bool flag2);
KSL_API_C int ksl_object_display_grid(int window_id, int id);
KSL_API_C int ksl_object_display_grid_ptr(void* renderer, void* object);

// ---- Vertices and faces ----
KSL_API_C int ksl_object_get_num_vertices(int id, unsigned* count);
KSL_API_C int ksl_object_get_num_vertices_v2(int id, unsigned* count);
KSL_API_C int ksl_object_get_num_vertices_ptr(void* object, unsigned* count);
KSL_API_C int ksl_object_get_num_faces(int id, unsigned* count);
KSL_API_C int ksl_object_get_num_faces_v2(int id, unsigned* count);
KSL_API_C int ksl_object_get_num_faces_ptr(void* object, unsigned* count);
KSL_API_C int ksl_object_compute_faces_normal(int id);
KSL_API_C int ksl_object_compute_vertices_normal(int id);
KSL_API_C int ksl_object_average_vertices_normal(int id, float threshold);
KSL_API_C int ksl_object_set_vertices_color(int id, float r, float g, float b, float a);
KSL_API_C int ksl_object_translate_vertices_position(int id, float x, float y, float z);
KSL_API_C int ksl_object_scale_vertices_position(int id, float x, float y, float z);
KSL_API_C int ksl_object_rotate_vertices_quaternion(int id, float x, float y, float z, float w);
KSL_API_C int ksl_object_rotate_vertices_euler_xyz(int id, float x, float y, float z);
KSL_API_C int ksl_object_flip_faces(int id);
KSL_API_C int ksl_object_flip_vertex_normals(int id);
KSL_API_C int ksl_object_dump_all_vertices_and_faces(int id, bool vertices, bool faces);

// ---- Materials ----
KSL_API_C int ksl_object_set_all_materials_texture_unit_offset(int id, unsigned offset);
KSL_API_C int ksl_object_get_num_materials(int id, unsigned* count);
KSL_API_C int ksl_object_get_material(int id, unsigned index, int* material_id);
KSL_API_C int ksl_object_add_material(int id, int material_id);
KSL_API_C int ksl_object_remove_material(int id, int material_id);
KSL_API_C int ksl_object_remove_all_materials(int id);
