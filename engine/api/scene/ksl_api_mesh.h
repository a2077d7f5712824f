// Mesh calls of the scripting API: creating meshes, reading and writing their vertices and faces, and
// driving instancing, subsets, meshlets and shared geometry. 1 for success and 0 for failure unless a
// call says otherwise; results are given only on success (else their failure values).
#pragma once

#include "api/ksl_api_export.h"

#include <cstdint>

extern "C" {

// ---- Vertex allocation parameters of the engine core (the leading window id is ignored) ----
// Sets how the meshes created next lay out their vertices: standard attributes on, the number of
// user attributes, separate arrays, 32-bit face indices, the alignment and vertex particles.
KSL_API_C int ksl_mesh_set_vertex_alloc_params(int window, int use_std_attribs, uint32_t num_user_attribs,
                                               int separate_arrays, int force_face_u32, int alignment,
                                               int vertex_particles);
// Whether the meshes created next keep one array per vertex attribute (1) or one interleaved array
// (0); instancing needs separate arrays.
KSL_API_C int ksl_mesh_set_vertex_alloc_params_separate_vertex_arrays(int window, int state);
// Whether the meshes created next keep 32-bit face indices whatever their vertex count.
KSL_API_C int ksl_mesh_set_vertex_alloc_params_force_face_u32(int window, int state);
// The number of components (1 to 4) of vertex attribute `index` for the meshes created next.
KSL_API_C int ksl_mesh_alloc_params_set_vertex_attrib_dim(int window, uint32_t index, int dimension);

// ---- Empty meshes ----
// An empty mesh of the window with the default vertex layout, separate arrays and alignment as
// given (the current allocation parameters are not read): its id.
KSL_API_C int KSL_C_Mesh_Create(int window, int* id, int separate_arrays, int alignment, int kind);
// An empty mesh of the window with the current vertex allocation parameters: its id.
KSL_API_C int ksl_mesh_create_v2(int window, int* id);
// Gives the mesh room for that many vertices and faces (with the current allocation parameters);
// 0 for counts above the mesh limits or when memory runs out.
KSL_API_C int ksl_mesh_alloc_mesh_data(int mesh, uint32_t num_vertices, uint32_t num_faces);

// ---- Procedural shapes ----
// A plane of width x height in the x-z plane with that many segments, turned by the angles (degrees)
// about x, y and z: its id.
KSL_API_C int KSL_C_Mesh_Create_Plane(int window, int* id, float width, float height, int wsegs, int hsegs,
                                      float angle_x, float angle_y, float angle_z);
// A quad of width x height facing +z: its id.
KSL_API_C int KSL_C_Mesh_Create_Quad(int window, int* id, float width, float height);
// A single triangle: its id.
KSL_API_C int KSL_C_Mesh_Create_Triangle(int window, int* id);
// A torus of that radius and tube radius with that many slices: its id.
KSL_API_C int KSL_C_Mesh_Create_Torus(int window, int* id, float radius, float tube_radius, int slices);
// A (p, q) torus knot of that radius and tube radius, with a ripple of that frequency, phase and
// amplitude and the texture tiling in u and v: its id.
KSL_API_C int KSL_C_Mesh_Create_PQTorus(int window, int* id, int slices, int stacks, float radius,
                                        float tube_radius, float ripple_frequency, float ripple_phase,
                                        float ripple_amplitude, float u_tiling, float v_tiling, float p,
                                        float q);
// A sphere of that radius with that many slices and stacks: its id.
KSL_API_C int KSL_C_Mesh_Create_Sphere(int window, int* id, float radius, int slices, int stacks);
// A sphere of that radius from an icosahedron subdivided `level` times: its id.
KSL_API_C int ksl_mesh_create_icosphere(int window, int* id, float radius, int level);
// A cylinder (no caps) of that radius and height along the axis (0 x, 1 y, 2 z; any other z) with
// that many stacks and slices: its id.
KSL_API_C int KSL_C_Mesh_Create_Cylinder(int window, int* id, int axis, float radius, float height,
                                         int stacks, int slices);
// A flat ellipse in the x-z plane with radii x and z, slices and rings, swept over `angle` degrees (360
// for a whole one): its id.
KSL_API_C int KSL_C_Mesh_Create_Ellipse(int window, int* id, float radius_x, float radius_z, int slices,
                                        int rings, float angle);
// A flat ring of that outer radius and width with that many slices: its id.
KSL_API_C int KSL_C_Mesh_Create_Disc(int window, int* id, float radius, float width, int slices);
// A platonic solid of 4, 6, 8, 12 or 20 faces (any other count gives 4) and that size: its id.
KSL_API_C int ksl_mesh_create_platonic_solid_v2(int window, int* id, int num_faces, float size);
// A box of width x height x depth made of only 8 shared vertices: its id.
KSL_API_C int ksl_mesh_create_box_8v(int window, int* id, float width, float height, float depth);
// A box of width x height x depth with that many segments along x, y and z: its id.
KSL_API_C int KSL_C_Mesh_Create_Box(int window, int* id, float width, float height, float depth, int xsegs,
                                    int ysegs, int zsegs);
// A terrain from the height map texture: a grid of segments x segments over a square of twice the
// half size in the x-z plane, heights scaled by height_scale and raised to min_height where lower; its
// id (0 when the texture is missing).
KSL_API_C int ksl_mesh_create_terrain(int window, int* id, int texture, int segments, float height_scale,
                                      float half_size, float min_height);
// A gear with those inner and outer radii, tooth depth, number of teeth and width: its id.
KSL_API_C int ksl_mesh_create_gear(int window, int* id, float inner_radius, float outer_radius,
                                   float tooth_depth, int teeth, float width);
// A solid by name: "tetrahedron", "cube", "octohedron", "dodecahedron" or "icosahedron": its id; any
// other name (or none) is refused with a line.
KSL_API_C int ksl_mesh_create_platonic_solid(int window, int* id, const char* shape);
// A trefoil knot with that many slices and stacks (at least 3 of each, refused with a line below): its
// id.
KSL_API_C int ksl_mesh_create_trefoil_knot(int window, int* id, int slices, int stacks);
// A Klein bottle with that many slices and stacks (at least 3 of each, refused with a line below): its
// id.
KSL_API_C int ksl_mesh_create_klein_bottle(int window, int* id, int slices, int stacks);
// A parametric sphere with that many slices and stacks (at least 3 of each, refused with a line below):
// its id.
KSL_API_C int ksl_mesh_create_parametric_sphere(int window, int* id, int slices, int stacks);
// A sphere subdivided `level` times: its id.
KSL_API_C int ksl_mesh_create_subdivided_sphere(int window, int* id, int level);
// A rock-like shape from the random seed, subdivided `level` times: its id.
KSL_API_C int ksl_mesh_create_rock(int window, int* id, int seed, int level);
// A shape grown by the L-system program text up to max_depth, with tubes of that many slices: its
// id.
KSL_API_C int ksl_mesh_create_lsystem(int window, int* id, int slices, int max_depth, const char* program);

// ---- Ribbons ----
// An empty ribbon mesh of that thickness: its id. It has no vertices and draws nothing until
// kz_mesh.build makes its band from the points added to it (two at least); after more points
// are added, build it again.
KSL_API_C int ksl_mesh_create_ribbon(int window, int* id, float thickness);
// Adds a point (position and colour) to the ribbon: the number of its points. The band takes it at
// the ribbon's next build.
KSL_API_C int ksl_mesh_ribbon_add_point(int window, int mesh, float x, float y, float z, float w, float r,
                                        float g, float b, float a, uint32_t* count);
// The direction crossed with the ribbon's travel to lay its width along (at first the y axis). It
// takes effect at a build that follows an added point: set it before adding the points.
KSL_API_C int ksl_mesh_ribbon_set_cross_vector(int window, int mesh, float x, float y, float z);

// ---- Resizing built shapes ----
// Resizes a plane mesh to width x height; 0 for a mesh that is no plane.
KSL_API_C int ksl_mesh_update_plane_size(int mesh, float width, float height);
// Resizes a quad mesh to width x height; 0 for a mesh that is no quad.
KSL_API_C int KSL_C_Mesh_Update_Quad_Size(int mesh, float width, float height);
// Resizes a live quad mesh handle to width x height.
KSL_API_C int KSL_C_Mesh_Update_Quad_Size_ptr(void* mesh, float width, float height);
// Resizes a box mesh to width x height x depth; 0 for a mesh that is no box.
KSL_API_C int ksl_mesh_update_box_size(int mesh, float width, float height, float depth);
// The texture tiling in u and v of one face (0 to 5) of a box mesh; the other faces are set back to
// 1, 1.
KSL_API_C int ksl_mesh_update_box_face_uv_tiling(int mesh, uint32_t face, float u_tiling, float v_tiling);

// ---- Meshes from a user library ----
// A mesh of the window from a user library's mesh functions (fed `param`): its id. A relative path
// resolves under the demo directory and must stay inside it; user libraries can be switched off.
KSL_API_C int ksl_mesh_create_from_dynlib_v2(int window, const char* path, const char* param, int* id);
// As create_from_dynlib_v2; an absolute name is taken only with `absolute` on.
KSL_API_C int ksl_mesh_create_from_dynlib(int window, const char* name, int absolute, const char* param,
                                          int* id);
// Whether meshes may come from user libraries (on by default).
KSL_API_C void ksl_mesh_set_user_libraries_state(int allowed);
KSL_API_C int ksl_mesh_get_user_libraries_state();

// ---- Staged user geometry ----
// Adds a vertex at that position to the mesh's staged geometry: its index. kz_mesh.build makes
// the staged vertices and faces the mesh's geometry.
KSL_API_C int ksl_mesh_user_geometry_add_vertex(int mesh, uint32_t* index, float x, float y, float z);
// Adds a vertex to the staged geometry of a live mesh handle: its index.
KSL_API_C int ksl_mesh_user_geometry_add_vertex_ptr(void* mesh, uint32_t* index, float x, float y, float z);
// Sets the position of a staged vertex.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_position(int mesh, uint32_t vertex, float x, float y,
                                                         float z);
// Sets the position of a staged vertex of a live mesh handle.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_position_ptr(void* mesh, uint32_t vertex, float x, float y,
                                                             float z);
// Sets the colour of a staged vertex.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_color(int mesh, uint32_t vertex, float r, float g, float b,
                                                      float a);
// Sets the colour of a staged vertex of a live mesh handle.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_color_ptr(void* mesh, uint32_t vertex, float r, float g,
                                                          float b, float a);
// Sets the normal of a staged vertex.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_normal(int mesh, uint32_t vertex, float x, float y, float z);
// Sets the normal of a staged vertex of a live mesh handle.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_normal_ptr(void* mesh, uint32_t vertex, float x, float y,
                                                           float z);
// Sets the first texture coordinates of a staged vertex.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_uv0(int mesh, uint32_t vertex, float u, float v, float s,
                                                    float t);
// Sets the first texture coordinates of a staged vertex of a live mesh handle.
KSL_API_C int ksl_mesh_user_geometry_set_vertex_uv0_ptr(void* mesh, uint32_t vertex, float u, float v,
                                                        float s, float t);
// Adds a triangle of three staged vertex indices to the staged geometry, which kz_mesh.build
// makes the mesh's geometry.
KSL_API_C int ksl_mesh_user_geometry_add_face32(int mesh, unsigned long a, unsigned long b, unsigned long c);
// Adds a triangle to the staged geometry of a live mesh handle.
KSL_API_C int ksl_mesh_user_geometry_add_face32_ptr(void* mesh, unsigned long a, unsigned long b,
                                                    unsigned long c);
// Frees the mesh's CPU and GPU data, then builds it: staged user geometry becomes its vertices and
// faces, a ribbon given points since its last build makes its band from all its points, and a shape
// whose parameters changed is made again. Anything else is left without geometry (a shape whose
// parameters did not change, a ribbon of fewer than two points).
KSL_API_C int ksl_mesh_build(int mesh);
// Builds a live mesh handle from its staged geometry (or shape parameters).
KSL_API_C int ksl_mesh_build_ptr(void* mesh);

// ---- Vertex attributes ----
// The position x, y, z of the vertex, and 1 for w: the stored w is not read back; (0, 0, 0, 1) past the
// vertices.
KSL_API_C int ksl_mesh_get_vertex_position(int mesh, uint32_t vertex, float* x, float* y, float* z, float* w);
// The position x, y, z, w of a vertex of a live mesh handle.
KSL_API_C int ksl_mesh_get_vertex_position_ptr(void* mesh, uint32_t vertex, float* x, float* y, float* z,
                                               float* w);
// Sets the position x, y, z, w of the vertex (w goes to the GPU; get_vertex_position reads w back as 1); a
// vertex past the vertices changes nothing.
KSL_API_C int ksl_mesh_set_vertex_position(int mesh, uint32_t vertex, float x, float y, float z, float w);
// Sets only the w of the vertex's position.
KSL_API_C int ksl_mesh_set_vertex_position_w(int mesh, uint32_t vertex, float w);
// The vertex's position in the world, the mesh's transform applied.
KSL_API_C int ksl_mesh_get_vertex_absolute_position(int mesh, uint32_t vertex, float* x, float* y, float* z);
// The world position of a vertex of a live mesh handle; 0, 0, 0 past the vertices.
KSL_API_C int ksl_mesh_get_vertex_absolute_position_ptr(void* mesh, uint32_t vertex, float* x, float* y,
                                                        float* z);
// The vertex's normal in the world, the mesh's transform applied.
KSL_API_C int ksl_mesh_get_vertex_absolute_normal(int mesh, uint32_t vertex, float* x, float* y, float* z);
// Gives every vertex of the mesh that colour.
KSL_API_C int ksl_mesh_set_vertices_color(int mesh, float r, float g, float b, float a);
// Sets the colour r, g, b, a of the vertex; a vertex past the vertices changes nothing.
KSL_API_C int ksl_mesh_set_vertex_color(int mesh, uint32_t vertex, float r, float g, float b, float a);
// The colour r, g, b, a of the vertex; (0, 0, 0, 1) past the vertices.
KSL_API_C int ksl_mesh_get_vertex_color(int mesh, uint32_t vertex, float* r, float* g, float* b, float* a);
// Sets the normal of the vertex; a vertex past the vertices changes nothing.
KSL_API_C int ksl_mesh_set_vertex_normal(int mesh, uint32_t vertex, float x, float y, float z);
// The normal of the vertex; 0, 0, 0 past the vertices.
KSL_API_C int ksl_mesh_get_vertex_normal(int mesh, uint32_t vertex, float* x, float* y, float* z);
// The normal of the face; 0, 0, 0 past the faces or for a mesh without face normals.
KSL_API_C int ksl_mesh_get_face_normal(int mesh, uint32_t face, float* x, float* y, float* z);
// Would set the tangent of the vertex: the mesh's geometry store stores no tangents, so it writes nothing.
KSL_API_C int ksl_mesh_set_vertex_tangent(int mesh, uint32_t vertex, float x, float y, float z, float w);
// The tangent of the vertex: the mesh's geometry store stores no tangents, so it reads 0, 0, 0, 1.
KSL_API_C int ksl_mesh_get_vertex_tangent(int mesh, uint32_t vertex, float* x, float* y, float* z, float* w);
KSL_API_C int ksl_mesh_set_vertex_uv(int mesh, uint32_t vertex, uint32_t channel, float u, float v, float s,
                                     float t);
// The texture coordinates u, v, s, t of the vertex in channel 0 ((0, 0, 0, 1) past the vertices); channel 1
// is not stored: it reads 0, 0, 0, 1, and any other channel reads channel 0.
KSL_API_C int ksl_mesh_get_vertex_uv(int mesh, uint32_t vertex, uint32_t channel, float* u, float* v,
                                     float* s, float* t);
// Sets the vertex's value x, y, z, w in the vertex attribute array of that index; a vertex past the array's
// elements, or an array the mesh does not have, changes nothing.
KSL_API_C int ksl_mesh_set_vertex_attrib_element(int mesh, uint32_t array, uint32_t vertex, float x, float y,
                                                 float z, float w);
// The vertex's value x, y, z, w in the vertex attribute array of that index; (0, 0, 0, 1) past the array's
// elements or for an array the mesh does not have.
KSL_API_C int ksl_mesh_get_vertex_attrib_element(int mesh, uint32_t array, uint32_t vertex, float* x,
                                                 float* y, float* z, float* w);
// Names vertex attribute `attrib` and gives it the shader location it is bound to.
KSL_API_C int ksl_mesh_assign_vertex_attrib_name_and_location(int mesh, uint32_t attrib, const char* name,
                                                              int location);

// ---- Vertex particles ----
// Sets the vertex particle (x, y, z, w) of the vertex, for meshes made with vertex particles.
KSL_API_C int ksl_mesh_set_vertex_particle(int mesh, uint32_t vertex, const float* value);
// Sets the w of the vertex's particle (0 pins it).
KSL_API_C int ksl_mesh_set_vertex_particle_w(int mesh, uint32_t vertex, float w);
// Sets the w of every vertex particle (0 pins them).
KSL_API_C int ksl_mesh_set_vertices_particle_w(int mesh, float w);
// Pins (w 0) the vertex particles on the borders named by the bits (1 min x, 2 max x, 4 min z, 8
// max z, 16 min y, 32 max y); two_points 1 pins only the two corner particles of each border.
KSL_API_C int ksl_mesh_vertex_particle_attach_border(int mesh, int borders, int two_points);
// Copies each vertex position into the vertex's particle.
KSL_API_C int ksl_mesh_update_vertex_particle_from_position(int mesh);

// ---- Faces ----
// Sets the three vertex indices of the face.
KSL_API_C int ksl_mesh_set_face_indexes(int mesh, uint32_t face, uint32_t a, uint32_t b, uint32_t c);
// The three vertex indices of the face; 0, 0, 0 past the faces.
KSL_API_C int ksl_mesh_get_face_indexes(int mesh, uint32_t face, uint32_t* a, uint32_t* b, uint32_t* c);

// ---- Whole-geometry operations ----
// Copies the source mesh's vertices into the target mesh (reallocating its array when asked).
KSL_API_C int ksl_mesh_copy_vertex_data(int src_mesh, int dst_mesh, bool reallocate);
// Copies the source mesh's faces into the target mesh, reallocating its array to the source's count
// when asked; without that the target must have as many faces as the source, else nothing is copied.
KSL_API_C int ksl_mesh_copy_face_data(int src_mesh, int dst_mesh, bool reallocate);
// Frees the mesh's vertex and face arrays in memory and/or its GPU buffers, as the flags say. Without
// its arrays in memory the mesh draws nothing until they are filled again (a build or a new
// allocation); the log says so once, naming the mesh.
KSL_API_C int ksl_mesh_clear_cpu_gpu_data(int window, int mesh, bool free_cpu, bool free_gpu);
// Sets the target mesh's vertices to a mix of meshes a and b of the same vertex count at t (0: a,
// 1: b); 0 when their counts differ.
KSL_API_C int ksl_mesh_do_linear_tweening(int mesh_a, int mesh_b, int target, float t);
// Rebuilds the mesh as voxels of size x, y, z; 0 for an empty mesh, a size not above 0 or a grid
// of too many cells.
KSL_API_C int ksl_mesh_voxelize(int mesh, float size_x, float size_y, float size_z, float precision);
// Reorders the mesh's faces for a vertex cache of that size (at most 64).
KSL_API_C int ksl_mesh_optimize_faces(int mesh, int cache_size);

// ---- Vertex data and GPU buffers (ranges stay inside the buffer and the vertex array) ----
// Copies the mesh's vertices into the GPU buffer at the byte offset: 1 when copied.
KSL_API_C int ksl_mesh_vertices_to_gpu_buffer(int window, int mesh, int gpu_buffer, int byte_offset,
                                              uint32_t unused);
// Copies `size` bytes of vertices from the GPU buffer at the byte offset into the mesh, to its
// memory and/or its GPU copy as the flags say: 1 when copied.
KSL_API_C int ksl_mesh_vertices_from_gpu_buffer(int window, int mesh, int gpu_buffer, int byte_offset,
                                                uint32_t size, bool to_cpu, bool to_gpu);
// Copies the mesh's vertex positions into the GPU buffer at the byte offset, one every `stride`
// bytes: 1 when copied.
KSL_API_C int ksl_mesh_vertices_position_to_gpu_buffer(int window, int mesh, int gpu_buffer, int byte_offset,
                                                       int stride);
// Copies vertex positions from the GPU buffer (byte offset, stride, size) into the mesh, to its
// memory and/or its GPU copy as the flags say: 1 when copied.
KSL_API_C int ksl_mesh_vertices_position_from_gpu_buffer(int window, int mesh, int gpu_buffer,
                                                         int byte_offset, int stride, uint32_t size,
                                                         bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_vertices_position_from_vec4_buffer(int window, int mesh, float* values, int count,
                                                          bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_vertices_position_from_vec4d_buffer(int window, int mesh, double* values, int count,
                                                           bool to_cpu, bool to_gpu);
KSL_API_C int ksl_mesh_vertices_color_from_vec4_buffer(int window, int mesh, float* values, int count,
                                                       bool to_cpu, bool to_gpu);
// Draws the mesh from that GPU buffer's vertices; the C call answers 1 when set, a script gets no
// answer.
KSL_API_C int ksl_mesh_set_vertex_source(int window, int mesh, int gpu_buffer);

// ---- Instancing ----
// Makes the mesh drawn as that many instances, with per-instance position, rotation, scale and colour
// streams; the mesh needs separate vertex arrays (else an error line and 0). 0, with one line naming
// the feature, when the window's context cannot draw instances (GL_ARB_draw_instanced and
// GL_ARB_instanced_arrays).
KSL_API_C int KSL_C_Mesh_InitInstancing(int window, int mesh, uint32_t instances);
// Makes a live mesh handle drawn as that many instances.
KSL_API_C int KSL_C_Mesh_InitInstancing_ptr(void* mesh, uint32_t instances);
// How many of the mesh's instances are drawn.
KSL_API_C int ksl_mesh_set_num_instances_to_render(int window, int mesh, uint32_t count);
// Sets the position of the instance (w 1).
KSL_API_C int KSL_C_Mesh_SetInstancePosition(int window, int mesh, uint32_t instance, float x, float y,
                                             float z);
// Sets the position x, y, z, w of the instance.
KSL_API_C int ksl_mesh_set_instance_position_v2(int window, int mesh, uint32_t instance, float x, float y,
                                                float z, float w);
// Sets the position of an instance of a live mesh handle.
KSL_API_C int KSL_C_Mesh_SetInstancePosition_ptr(void* mesh, uint32_t instance, float x, float y, float z);
// Sets the position and the rotation (four numbers each) of the instance.
KSL_API_C int ksl_mesh_set_instance_position_rotation(int window, int mesh, uint32_t instance,
                                                      const float* position, const float* rotation);
// The position x, y, z, w of the instance; (0, 0, 0, 1) for an instance past the count given to
// instancing_init.
KSL_API_C int ksl_mesh_get_instance_position(int window, int mesh, uint32_t instance, float* value);
// Writes x, y, z (w 0) into the instance's rotation stream, for the GPU program to read.
KSL_API_C int KSL_C_Mesh_SetInstanceOrientation(int window, int mesh, uint32_t instance, float x, float y,
                                                float z);
// Writes x, y, z, w into the instance's rotation stream, for the GPU program to read.
KSL_API_C int ksl_mesh_set_instance_orientation_v2(int window, int mesh, uint32_t instance, float x, float y,
                                                   float z, float w);
// Writes x, y, z (w 1) into the rotation stream of an instance of a live mesh handle.
KSL_API_C int KSL_C_Mesh_SetInstanceOrientation_ptr(void* mesh, uint32_t instance, float x, float y, float z);
// Writes the four numbers (axis and angle) into the instance's rotation stream.
KSL_API_C int KSL_C_Mesh_SetInstanceAxisAngle(int window, int mesh, uint32_t instance, float a, float b,
                                              float c, float d);
// The four numbers of the instance's rotation stream; (0, 0, 0, 1) for an instance past the count
// given to instancing_init.
KSL_API_C int ksl_mesh_get_instance_orientation(int window, int mesh, uint32_t instance, float* value);
// Sets the colour r, g, b, a of the instance.
KSL_API_C int KSL_C_Mesh_SetInstanceColor(int window, int mesh, uint32_t instance, float r, float g, float b,
                                          float a);
// The colour r, g, b, a of the instance; (0, 0, 0, 1) for an instance past the count given to
// instancing_init.
KSL_API_C int ksl_mesh_get_instance_color(int window, int mesh, uint32_t instance, float* value);
// Sets the scale x, y, z of the instance.
KSL_API_C int KSL_C_Mesh_SetInstanceScale(int window, int mesh, uint32_t instance, float x, float y, float z);
// The scale x, y, z, w of the instance; (0, 0, 0, 1) for an instance past the count given to
// instancing_init.
KSL_API_C int ksl_mesh_get_instance_scale(int window, int mesh, uint32_t instance, float* value);
// Which instances' positions (first, count) the next upload sends to the GPU.
KSL_API_C int ksl_mesh_set_instance_position_update_range(int window, int mesh, uint32_t first,
                                                          uint32_t count);
// Which instances' rotations (first, count) the next upload sends to the GPU.
KSL_API_C int ksl_mesh_set_instance_rotation_update_range(int window, int mesh, uint32_t first,
                                                          uint32_t count);
// Which instances' colours (first, count) the next upload sends to the GPU.
KSL_API_C int ksl_mesh_set_instance_color_update_range(int window, int mesh, uint32_t first, uint32_t count);
// Which instances' scales (first, count) the next upload sends to the GPU.
KSL_API_C int ksl_mesh_set_instance_scale_update_range(int window, int mesh, uint32_t first, uint32_t count);
// The raw data of a vertex attribute array and its size in bytes; null when there is none.
KSL_API_C void* ksl_mesh_instancing_attrib_buffer_get(int window, int mesh, uint32_t array, uint32_t* size);
// Marks the mesh's vertex attribute array of that index to be uploaded to the GPU again.
KSL_API_C int ksl_mesh_instancing_attrib_buffer_update_needed(int window, int mesh, uint32_t array);

// ---- Subsets ----
// Splits the mesh's faces into one subset per material: the number of subsets.
KSL_API_C int ksl_mesh_init_subsets(int mesh, uint32_t* count);
// The number of the mesh's material subsets.
KSL_API_C int ksl_mesh_get_num_subsets(int mesh, uint32_t* count);
// Draws one material subset of the mesh with its material in window 0.
KSL_API_C int ksl_mesh_render_subset(int mesh, uint32_t subset);
// Draws the geometry of one material subset of the mesh (no material bound).
KSL_API_C int ksl_mesh_render_subset_geometry(int mesh, uint32_t subset);
// Only the draw step of one subset's geometry (its vertices already bound).
KSL_API_C int ksl_mesh_render_subset_geometry_draw(int mesh, uint32_t subset);

// ---- Meshlets ----
// Splits the mesh into meshlets of at most max_vertices vertices and max_indices indices: 1 when
// made.
KSL_API_C int ksl_mesh_meshlet_generate(int mesh, uint32_t max_vertices, uint32_t max_indices);
// The number of the mesh's meshlets.
KSL_API_C int ksl_mesh_meshlet_get_count(int mesh, uint32_t* count);
// The number of vertices of the meshlet.
KSL_API_C int ksl_mesh_meshlet_get_vertex_count(int mesh, uint32_t meshlet, uint32_t* count);
// The number of indices of the meshlet.
KSL_API_C int ksl_mesh_meshlet_get_index_count(int mesh, uint32_t meshlet, uint32_t* count);
// The mesh vertex index at that position of the meshlet's vertex list.
KSL_API_C int ksl_mesh_meshlet_get_vertex(int mesh, uint32_t meshlet, uint32_t position, uint32_t* vertex);
// The index at that position of the meshlet's index list.
KSL_API_C int ksl_mesh_meshlet_get_index(int mesh, uint32_t meshlet, uint32_t position, uint32_t* index);

// ---- Mega geometries (the leading window id is ignored: window 0 is used) ----
// A mega geometry: one shared vertex and index buffer for that many vertices and triangles, which
// several meshes are drawn from: its id.
KSL_API_C int ksl_mesh_mega_geometry_alloc(int window, int* id, uint32_t vertex_capacity,
                                           uint32_t triangle_capacity);
// Frees the mega geometry.
KSL_API_C int ksl_mesh_mega_geometry_free(int window, int mega);
// Binds the mega geometry's buffers for the draws that follow.
KSL_API_C int ksl_mesh_mega_geometry_bind(int window, int mega);
// Unbinds the mega geometry's buffers.
KSL_API_C int ksl_mesh_mega_geometry_unbind(int window, int mega);
// Uploads the mega geometry's buffers to the GPU.
KSL_API_C int ksl_mesh_mega_geometry_upload(int window, int mega);
// Adds the mesh's geometry to the mega geometry (which then draws it): 1 when added; 0 for a mesh
// with separate arrays, 16-bit faces or too large for the space left.
KSL_API_C int ksl_mesh_mega_geometry_upload_mesh(int window, int mega, int mesh);
// Draws the mesh's part of the mega geometry, first sending the mesh's matrices to the active
// program when bind_uniforms is on.
KSL_API_C int ksl_mesh_mega_geometry_draw_mesh(int window, int mega, int mesh, bool bind_uniforms);

// ---- Shared geometry and the wireframe-quad flag ----
// Makes the mesh draw the geometry of the source mesh (shared, not copied): 1 when shared.
KSL_API_C int ksl_mesh_share_mesh_data(int window, int mesh, int source);
// share_mesh_data by live renderer and mesh handles.
KSL_API_C int ksl_mesh_share_mesh_data_ptr(void* renderer, void* mesh, void* source);
// Whether the mesh's quads are drawn as wireframes without their diagonals.
KSL_API_C int ksl_mesh_set_render_wireframe_quad_state(int mesh, int state);
// 1 when the mesh's quads are drawn as wireframes, else 0.
KSL_API_C int ksl_mesh_get_render_wireframe_quad_state(int mesh, int* state);

} // extern "C"
