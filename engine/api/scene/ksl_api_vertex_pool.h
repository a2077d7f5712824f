// Vertex-pool calls of the scripting API. A pool id must name a vertex pool of the window (window 0
// where a call has no window parameter; a node of another kind counts as missing); each call returns
// 1, or 0 (null) with nothing changed or written when the window or the pool is missing. Interleaved
// pools keep 64-byte vertices: position, texture coordinate, normal, colour. Indices are checked:
// against the pool for its own arrays, against the mapped bytes for a mapping.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksc {
class vec4;
}

// 0 only without an engine core, or for a count above the mesh limit (refused with a line).
KSL_API_C int KSL_C_VertexPool_Init(unsigned count, bool nbody, bool separate, int position_dim, int* id);
// Sets the position x, y, z, w of the pool's vertex of that index (w goes to the GPU; vertex_get_position
// reads w back as 1).
KSL_API_C int KSL_C_VertexPool_SetVertexPosition(int id, unsigned index, float x, float y, float z, float w);
// Sets a vertex position straight in an interleaved pool's array; 0 for a pool with separate arrays
// or an index past the pool.
KSL_API_C int ksl_vertexpool_set_vertex_position_fast(int id, unsigned index, float x, float y, float z,
                                                      float w);
// Sets a vertex position of a live pool handle.
KSL_API_C int KSL_C_VertexPool_SetVertexPosition_ptr(void* pool, unsigned index, float x, float y, float z,
                                                     float w);
// The position x, y, z of the pool's vertex of that index, and 1 for w: the stored w is not read back.
KSL_API_C int ksl_vertex_pool_get_vertex_position(int id, unsigned index, float* out);
// Sets the colour of the pool's vertex of that index.
KSL_API_C int KSL_C_VertexPool_SetVertexColor(int id, unsigned index, float r, float g, float b, float a);
// Sets a vertex colour of a live pool handle.
KSL_API_C int KSL_C_VertexPool_SetVertexColor_ptr(void* pool, unsigned index, float r, float g, float b,
                                                  float a);
// The colour r, g, b, a of the pool's vertex of that index.
KSL_API_C int ksl_vertex_pool_get_vertex_color(int id, unsigned index, float* out);
// Draws `count` of the pool's vertices from `first` on as points; the range is held inside the pool.
KSL_API_C int KSL_C_VertexPool_Render(int window_id, int id, int first, int count);
// Whether the pool's points are drawn as point sprites (1) or plain points (0).
KSL_API_C int ksl_vertex_pool_set_point_sprite_state(int window_id, int id, int state);

// ---- Direct array access ----
KSL_API_C void* ksl_vertex_pool_get_vertices_buffer(int id, unsigned* count);
KSL_API_C void ksl_vertex_pool_set_dirty(int id, bool state);
KSL_API_C void* ksl_vertex_pool_get_position_buffer(int window_id, int id);
KSL_API_C void* ksl_vertex_pool_get_color_buffer(int window_id, int id);
KSL_API_C void* ksl_vertex_pool_get_vertex_buffer(int window_id, int id);
KSL_API_C void* ksl_vertex_pool_get_mapped_vertex_buffer(int window_id, int id);
// At most the pool's size of `count` 4-value vectors.
KSL_API_C int ksl_vertex_pool_vertices_position_from_vec4_buffer(int window_id, int id, float* data,
                                                                 int count);
KSL_API_C int ksl_vertex_pool_vertices_position_from_vec4d_buffer(int window_id, int id, double* data,
                                                                  int count);
KSL_API_C int ksl_vertex_pool_vertices_color_from_vec4_buffer(int window_id, int id, float* data, int count);
KSL_API_C int ksl_vertex_pool_vertices_color_from_vec4d_buffer(int window_id, int id, double* data,
                                                               int count);

// ---- The mapped vertex buffer (interleaved pools): 0 when not mapped or past the mapped bytes ----
// Maps write-only; null for a pool with separate arrays. `count` gets the pool's size when it is
// mapped, 0 when not.
KSL_API_C void* ksl_vertex_pool_map_vb(int window_id, int id, unsigned* count);
// Ends the mapping of the pool's vertex buffer.
KSL_API_C int ksl_vertex_pool_unmap_vb(int window_id, int id);
// Writes the position of a vertex of the mapped buffer.
KSL_API_C int ksl_vertex_pool_vb_set_position(int window_id, int id, unsigned index, float x, float y,
                                              float z, float w);
// Writes a vertex position of the mapped buffer of a live pool handle.
KSL_API_C int ksl_vertex_pool_vb_set_position_ptr(void* pool, unsigned index, float x, float y, float z,
                                                  float w);
// The position x, y, z, w of a vertex of the mapped buffer.
KSL_API_C int ksl_vertex_pool_vb_get_position(int window_id, int id, unsigned index, float* x, float* y,
                                              float* z, float* w);
// A vertex position of the mapped buffer of a live pool handle.
KSL_API_C int ksl_vertex_pool_vb_get_position_ptr(void* pool, unsigned index, float* x, float* y, float* z,
                                                  float* w);
// Writes the colour of a vertex of the mapped buffer.
KSL_API_C int ksl_vertex_pool_vb_set_color(int window_id, int id, unsigned index, float r, float g, float b,
                                           float a);
// Writes a vertex colour of the mapped buffer of a live pool handle.
KSL_API_C int ksl_vertex_pool_vb_set_color_ptr(void* pool, unsigned index, float r, float g, float b,
                                               float a);
// The colour r, g, b, a of a vertex of the mapped buffer.
KSL_API_C int ksl_vertex_pool_vb_get_color(int window_id, int id, unsigned index, float* r, float* g,
                                           float* b, float* a);
// A vertex colour of the mapped buffer of a live pool handle.
KSL_API_C int ksl_vertex_pool_vb_get_color_ptr(void* pool, unsigned index, float* r, float* g, float* b,
                                               float* a);
// Writes the normal of a vertex of the mapped buffer.
KSL_API_C int ksl_vertex_pool_vb_set_normal(int window_id, int id, unsigned index, float x, float y, float z,
                                            float w);
// The normal x, y, z, w of a vertex of the mapped buffer.
KSL_API_C int ksl_vertex_pool_vb_get_normal(int window_id, int id, unsigned index, float* x, float* y,
                                            float* z, float* w);
// The layout has no tangent: it does nothing and answers 0.
KSL_API_C int ksl_vertex_pool_vb_set_tangent(int window_id, int id, unsigned index, float x, float y, float z,
                                             float w);
// The layout has no tangent: it reads nothing and answers 0, 0, 0, 0.
KSL_API_C int ksl_vertex_pool_vb_get_tangent(int window_id, int id, unsigned index, float* x, float* y,
                                             float* z, float* w);

// ---- GPU buffers and vertex sources ----
// Copies an interleaved pool's vertices into the GPU buffer; 1 when they were copied.
KSL_API_C int ksl_vertex_pool_vertices_to_gpu_buffer(int window_id, int id, int gpu_buffer);
// Copies the GPU buffer's contents back into an interleaved pool's vertices; 1 when they were copied.
KSL_API_C int ksl_vertex_pool_vertices_from_gpu_buffer(int window_id, int id, int gpu_buffer);
// Draws the pool from that GPU buffer's vertices instead of its own; an id that names no buffer puts
// the pool back on its own.
KSL_API_C int ksl_vertex_pool_set_vertex_source(int window_id, int id, int gpu_buffer);
// Draws the pool from the mesh's vertex buffer; the mesh must keep an interleaved vertex array (else
// an error line and 0).
KSL_API_C int ksl_vertex_pool_set_vertex_source_v2(int window_id, int id, int mesh);

// ---- N-body: 0 also for a pool made without the n-body arrays. The array loads copy the pool's
// size of entries from `src`. ----
KSL_API_C int ksl_vertexpool_nbody_set_positions(int window_id, int id, ksc::vec4* src);
KSL_API_C int ksl_vertexpool_nbody_set_position(int window_id, int id, unsigned index, const ksc::vec4& p);
KSL_API_C int ksl_vertexpool_nbody_set_velocities(int window_id, int id, ksc::vec4* src);
KSL_API_C int ksl_vertexpool_nbody_set_velocity(int window_id, int id, unsigned index, const ksc::vec4& v);
KSL_API_C int ksl_vertexpool_nbody_set_masses(int window_id, int id, float* src);
// Sets the mass of the body of that index.
KSL_API_C int ksl_vertexpool_nbody_set_mass(int window_id, int id, unsigned index, float mass);
KSL_API_C int ksl_vertexpool_nbody_set_vel_damping(int window_id, int id, float* src);
// One gravitational step of dt seconds; bodies without mass feel no acceleration. The pool gets the
// positions divided by one astronomical unit and multiplied by `scale` (w by scale / 20).
KSL_API_C int ksl_vertexpool_nbody_run_gravitational_simulation_step(int window_id, int id, float dt,
                                                                     float scale);

namespace ksl::api {
// A pool of `count` points with interleaved vertices in window 0: answers its id, 0 when none was made.
int vertex_pool_create(unsigned count);
// A pool of `count` points, with separate position and colour arrays of `position_dim` position
// components when `separate` is non-zero (interleaved vertices keep 4 whatever `position_dim` says):
// answers its id, 0 when none was made.
int vertex_pool_create_v2(int count, int separate, int position_dim);
// A pool of `count` points with the n-body arrays (positions, velocities, masses, damping): answers
// its id, 0 when none was made.
int vertex_pool_nbody_create(unsigned count);
// Sets the n-body position of the body of that index.
int vertex_pool_nbody_set_position(int id, unsigned index, float x, float y, float z, float w);
// Sets the n-body velocity of the body of that index.
int vertex_pool_nbody_set_velocity(int id, unsigned index, float x, float y, float z, float w);

// Writes the positions (`colours` false) or the colours of the first `count` vertices of window 0's
// interleaved pool from `values`, four floats a vertex, and marks them for the next upload; the count
// is cut at the pool's size. 0 for a pool with separate arrays or none.
int vertex_pool_write_vertices(int id, bool colours, const float* values, unsigned count);

// The n-body array of window 0's pool that a table load fills: `kind` 0 positions, 1 velocities
// (4 floats a body), 2 masses, 3 damping (1 float). Null when the pool or its n-body arrays are
// missing; `bodies` gets the pool's size.
float* vertex_pool_nbody_array(int id, int kind, unsigned* bodies);
} // namespace ksl::api
