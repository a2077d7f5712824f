// Objects (any core node of type object: meshes, models, cameras, lights ...) by id in window 0, or
// by raw handle in the `_ptr` forms: placement, orientation, scale and bounding volume, drawing with a
// window's renderer, GPU feeding flags, tripod and grid, vertex edits and materials. 1 on success, 0
// when the object (or a required pointer) is missing; a handle must be a live object of the engine
// and a renderer handle the renderer of a live window.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Creation, placement and orientation ----
// An empty object of window 0 (a transform with no geometry, e.g. a parent for others): its id.
KSL_API_C int ksl_object_create(int* id);
// Gives the object the local transform of the source object, as set_transform does (its parts stay).
KSL_API_C int ksl_object_copy_transform(int destination_id, int source_id);
// Moves the object to that position relative to its parent.
KSL_API_C int KSL_C_Object_Set_Position(int id, float x, float y, float z);
// Moves a live object handle to that position relative to its parent.
KSL_API_C int KSL_C_Object_Set_Position_ptr(void* object, float x, float y, float z);
// The object's position relative to its parent.
KSL_API_C int ksl_object_get_position(int id, float* x, float* y, float* z);
// The position of a live object handle relative to its parent.
KSL_API_C int ksl_object_get_position_ptr(void* object, float* x, float* y, float* z);
// The object's position in the world, its parents' transforms applied.
KSL_API_C int ksl_object_get_absolute_position(int id, float* x, float* y, float* z);
// The world position of a live object handle.
KSL_API_C int ksl_object_get_absolute_position_ptr(void* object, float* x, float* y, float* z);
// How the parents' transforms enter the object's world transform, at each ancestor up to the root:
// 0 parent x world (the usual), 1 world x parent, 2 the root's local transform alone, 3
// inverse(parent) x world (compensating the parents), 4 as 0, where 3 and 4 also rewrite the local
// transform that way (scale 1) at every read of the world transform; any other: the local alone.
KSL_API_C int ksl_object_set_absolute_transform_update_mode(int id, int mode);
// Replaces the object's local transform with the 16 numbers (column-major). Its parts are not taken
// from them: get_position and get_orientation keep answering those from before the call, and a later
// change of position, orientation, Euler angles, scale or transform order rebuilds the transform from
// those parts (scale 1).
KSL_API_C int ksl_object_set_transform(int id, const float* m);
// The object's local transform, 16 numbers column-major.
KSL_API_C int ksl_object_get_transform(int id, float* m);
// The order the local transform is built in: 0 T R S (translation x rotation x scale), 1 R T S, 2
// T S R, 3 R S T; with any other the transform is no longer rebuilt and keeps its last value.
KSL_API_C int ksl_object_set_transform_order(int id, int order);
// Sets the object's orientation from the quaternion x, y, z, w.
KSL_API_C int ksl_object_set_orientation(int id, float x, float y, float z, float w);
// Turns the object further by the quaternion: mode 0 after its orientation (about its own axes),
// any other mode before it (about the parent's axes). Euler angles set since the orientation was
// last used (a getter, a draw) are not taken in: the turn starts from the quaternion before them,
// and they are lost.
KSL_API_C int ksl_object_rotate(int id, float x, float y, float z, float w, int mode);
// Orients the object by the rotation that turns the first direction onto the second.
KSL_API_C int ksl_object_set_orientation_v2(int id, float x1, float y1, float z1, float x2, float y2,
                                            float z2);
// Sets the object's orientation from Euler angles in degrees, pitch about x, yaw about y and roll
// about z (the quaternion qx x qy x qz, built when the orientation is next used).
KSL_API_C int KSL_C_Object_Set_Orientation_Euler(int id, float pitch, float yaw, float roll);
// Sets the orientation of a live object handle from Euler angles in degrees.
KSL_API_C int KSL_C_Object_Set_Orientation_Euler_ptr(void* object, float pitch, float yaw, float roll);
// The object's orientation as a quaternion x, y, z, w.
KSL_API_C int ksl_object_get_orientation(int id, float* x, float* y, float* z, float* w);
// The object's orientation as Euler angles about x, y and z, in radians.
KSL_API_C int ksl_object_get_orientation_euler_angles(int id, float* x, float* y, float* z);
// The object's orientation in the world as Euler angles about x, y and z, in radians.
KSL_API_C int ksl_object_get_absolute_orientation_euler_angles(int id, float* x, float* y, float* z);
// The object's orientation in the world as a quaternion x, y, z, w.
KSL_API_C int ksl_object_get_absolute_orientation(int id, float* q);
// The object's x, y and z axes relative to its parent, three vectors of three numbers.
KSL_API_C int ksl_object_get_orientation_vectors(int id, float* x_axis, float* y_axis, float* z_axis);
// The object's x, y and z axes in the world, three vectors of three numbers.
KSL_API_C int ksl_object_get_absolute_orientation_vectors(int id, float* x_axis, float* y_axis,
                                                          float* z_axis);
// Sets the object's scale to x, y and z (not multiplied with the scale before; its own size is
// scale 1 on each axis).
KSL_API_C int KSL_C_Object_Set_Scale(int id, float x, float y, float z);
// Sets the scale of a live object handle to x, y and z.
KSL_API_C int KSL_C_Object_Set_Scale_ptr(void* object, float x, float y, float z);
// Multiplies the object's current local matrix by the scale x, y, z (its translation too), until
// the next rebuild of the transform.
KSL_API_C int ksl_object_transform_update_scale(int id, float x, float y, float z);
// The distance between the two objects' world positions.
KSL_API_C int ksl_c_object_get_distance(int id1, int id2, float* distance);
// The plane of the object's local x-z plane in the world: a, b, c, d of a x + b y + c z + d = 0.
KSL_API_C int ksl_object_get_plane_equation(int id, float* a, float* b, float* c, float* d);

// ---- Bounding volume ----
// Moves the bounding volume to the object's world transform; recompute 1 first measures it again
// from the vertices.
KSL_API_C int ksl_object_bounding_volume_update(int id, int recompute);
// Moves the bounding volume to the object's world transform (without measuring it again).
KSL_API_C int ksl_c_object_update_bounding_volume(int id);
// Sets the bounding sphere's radius by hand, in the object's own space; its world radius follows at
// the next update.
KSL_API_C int ksl_object_bounding_volume_set_radius(int id, float radius);
// Sets the bounding box's lower corner by hand, in the object's own space; the box's size and centre,
// in its own space and in the world, follow at the next update without measuring.
KSL_API_C int ksl_object_bounding_volume_set_aabb_min(int id, float x, float y, float z);
// Sets the bounding box's upper corner by hand (see bounding_volume_set_aabb_min).
KSL_API_C int ksl_object_bounding_volume_set_aabb_max(int id, float x, float y, float z);
// The bounding sphere in the world as of its last update: centre x, y, z and radius.
KSL_API_C int ksl_object_bounding_volume_get_center_radius(int id, float* out);
// The size of the bounding box in the world as of its last update.
KSL_API_C int ksl_object_bounding_volume_get_size(int id, float* out);
KSL_API_C int ksl_c_object_get_bounding_volume(int id, float* size, float* center, float* radius);
KSL_API_C int ksl_c_object_get_global_bounding_volume(int id, float* size, float* center, float* radius);

// ---- How the object feeds the GPU ----
// Whether the object and its subtree load their matrices into the fixed-function pipeline when
// drawn.
KSL_API_C int ksl_object_set_use_fixed_mvp_matrices_state(int id, bool state);
// The fixed-function matrices flag of a live object handle and its subtree.
KSL_API_C int ksl_object_set_use_fixed_mvp_matrices_state_ptr(void* object, bool state);
// On: the object and its subtree feed the built-in OpenGL 2 vertex attributes and fixed-function
// matrices; off: generic vertex attributes.
KSL_API_C int ksl_object_use_gl2_vertex_array(int id, bool state);
// The flag of use_old_gl2_rendering for a live object handle and its subtree.
KSL_API_C int ksl_object_use_gl2_vertex_array_ptr(void* object, bool state);
// On: the object and its subtree feed the built-in OpenGL 2/3 vertex attributes and fixed-function
// matrices; off: generic vertex attributes.
KSL_API_C int ksl_object_use_old_opengl(int id, bool state);
// On: the object and its subtree feed generic vertex attributes to the GPU program (and no
// fixed-function matrices); off: the built-in ones.
KSL_API_C int ksl_object_use_generic_vertex_attribs(int id, bool state);
// Whether the object and its subtree are drawn as patches for tessellation shaders.
KSL_API_C int ksl_object_set_tessellation_state(int id, bool state);
// The tessellation flag of a live object handle and its subtree.
KSL_API_C int ksl_object_set_tessellation_state_ptr(void* object, bool state);
// Sends the object's matrices (model, view, projection and their products; the camera's own only
// while set_automatic_uniform_state leaves them on) to the active GPU program's built-in uniforms, as
// a draw would; into the fixed-function matrices too with use_fixed_mvp_matrices, or with no program.
KSL_API_C int ksl_object_update_automatic_uniforms(int window_id, int id);
// Turns the sending of the camera matrices to the built-in uniforms on or off when `which` contains
// "camera" (other names change nothing).
KSL_API_C int ksl_object_set_automatic_uniform_state(int id, int state, const char* which);

// ---- Drawing ----
// Draws the object and its children in the window: material, program uniforms and geometry, with
// its tripod and grid when shown.
KSL_API_C int ksl_object_render(int window_id, int id);
// Draws a live object handle with a live renderer handle, as render.
KSL_API_C int ksl_object_render_ptr(void* renderer, void* object);
// Draws the object's geometry alone, with what is bound now (no material of its own).
KSL_API_C int ksl_object_render_geometry(int window_id, int id);
// Draws the geometry of a live object handle with a live renderer handle.
KSL_API_C int ksl_object_render_geometry_ptr(void* renderer, void* object);
// The first step of a geometry draw: uploads the object's vertices when changed and binds them.
KSL_API_C int ksl_object_render_geometry_prepare(int window_id, int id);
// The first step of a geometry draw, by handles: uploads and binds the vertices.
KSL_API_C int ksl_object_render_geometry_prepare_ptr(void* renderer, void* object);
// The second step of a geometry draw: draws the bound vertices (after render_geometry_prepare).
KSL_API_C int ksl_object_render_geometry_draw(int window_id, int id);
// The last step of a geometry draw: unbinds the object's vertices.
KSL_API_C int ksl_object_render_geometry_finish(int window_id, int id);

// ---- Tripod and grid ----
// Whether the object's tripod (its three axes) is drawn with it.
KSL_API_C int ksl_object_set_display_tripod_state(int id, bool state);
// Whether the tripod of a live object handle is drawn with it.
KSL_API_C int ksl_object_set_display_tripod_state_ptr(void* object, bool state);
// The length of the tripod's x, y and z axes.
KSL_API_C int ksl_object_set_tripod_size(int id, float x, float y, float z);
// The tripod size of a live object handle.
KSL_API_C int ksl_object_set_tripod_size_ptr(void* object, float x, float y, float z);
// Draws the object's tripod now, with axes of that length, which stay its tripod size.
KSL_API_C int ksl_object_display_tripod(int window_id, int id, float x, float y, float z);
// Draws the tripod of a live object handle now, by a live renderer handle.
KSL_API_C int ksl_object_display_tripod_ptr(void* renderer, void* object, float x, float y, float z);
// Whether the object's grid is drawn with it.
KSL_API_C int ksl_object_set_display_grid_state(int id, bool state);
// Whether the grid of a live object handle is drawn with it.
KSL_API_C int ksl_object_set_display_grid_state_ptr(void* object, bool state);
// The object's grid in its x-z plane, centred on it: its size in x and z, its divisions in x and
// z, whether it draws its grey cell lines (flag1) and whether its yellow border and centre axes
// (flag2).
KSL_API_C int ksl_object_set_grid_params(int id, float size_x, float size_z, int subdivisions_x,
                                         int subdivisions_z, bool flag1, bool flag2);
// The grid of a live object handle (see set_grid_params).
KSL_API_C int ksl_object_set_grid_params_ptr(void* object, float size_x, float size_z, int subdivisions_x,
                                             int subdivisions_z, bool flag1, bool flag2);
// Draws the object's grid now.
KSL_API_C int ksl_object_display_grid(int window_id, int id);
// Draws the grid of a live object handle now, by a live renderer handle.
KSL_API_C int ksl_object_display_grid_ptr(void* renderer, void* object);

// ---- Vertices and faces ----
// The number of the object's own vertices.
KSL_API_C int ksl_object_get_num_vertices(int id, unsigned* count);
// The number of vertices of the object and its whole subtree.
KSL_API_C int ksl_object_get_num_vertices_v2(int id, unsigned* count);
// The number of vertices of a live object handle.
KSL_API_C int ksl_object_get_num_vertices_ptr(void* object, unsigned* count);
// The number of the object's own faces.
KSL_API_C int ksl_object_get_num_faces(int id, unsigned* count);
// The number of faces of the object and its whole subtree.
KSL_API_C int ksl_object_get_num_faces_v2(int id, unsigned* count);
// The number of faces of a live object handle.
KSL_API_C int ksl_object_get_num_faces_ptr(void* object, unsigned* count);
// Computes the face normals of the object and its subtree from their vertices.
KSL_API_C int ksl_object_compute_faces_normal(int id);
// Computes the vertex normals of the object and its subtree from their faces.
KSL_API_C int ksl_object_compute_vertices_normal(int id);
// Gives vertices closer than `threshold` to each other one averaged normal (smooth shading across
// seams), in the object and its subtree.
KSL_API_C int ksl_object_average_vertices_normal(int id, float threshold);
// Gives every vertex of the object and its subtree that colour (r, g, b, a from 0 to 1).
KSL_API_C int ksl_object_set_vertices_color(int id, float r, float g, float b, float a);
// Moves every vertex of the object and its subtree by x, y, z.
KSL_API_C int ksl_object_translate_vertices_position(int id, float x, float y, float z);
// Scales every vertex position of the object and its subtree by x, y, z.
KSL_API_C int ksl_object_scale_vertices_position(int id, float x, float y, float z);
// Rotates every vertex position of the object and its subtree by the quaternion x, y, z, w, taken
// as given (a unit quaternion is expected); vertex normals are not turned.
KSL_API_C int ksl_object_rotate_vertices_quaternion(int id, float x, float y, float z, float w);
// Rotates every vertex position of the object and its subtree by Euler angles in degrees: about z
// first, then x, then y (the quaternion qy x qx x qz); vertex normals are not turned.
KSL_API_C int ksl_object_rotate_vertices_euler_xyz(int id, float x, float y, float z);
// Reverses the winding of every face of the object and its subtree.
KSL_API_C int ksl_object_flip_faces(int id);
// Turns every vertex normal of the object and its subtree around.
KSL_API_C int ksl_object_flip_vertex_normals(int id);
// Writes the object's vertices and/or faces to the log.
KSL_API_C int ksl_object_dump_all_vertices_and_faces(int id, bool vertices, bool faces);

// ---- Materials ----
// The first texture unit the materials of the object and its subtree bind their textures to.
KSL_API_C int ksl_object_set_all_materials_texture_unit_offset(int id, unsigned offset);
// The number of the object's materials.
KSL_API_C int ksl_object_get_num_materials(int id, unsigned* count);
// The id of the object's material of that index; 0 past the last.
KSL_API_C int ksl_object_get_material(int id, unsigned index, int* material_id);
// Adds the material to the object; a material id that names none changes nothing.
KSL_API_C int ksl_object_add_material(int id, int material_id);
// Removes the material from the object.
KSL_API_C int ksl_object_remove_material(int id, int material_id);
// Removes every material of the object.
KSL_API_C int ksl_object_remove_all_materials(int id);
