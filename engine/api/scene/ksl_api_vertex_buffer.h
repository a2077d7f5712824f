// Raw vertex buffers of the scripting API (kz_vb). They are no scene nodes: the engine core's list
// holds them and their ids come from the global id generator. Each call returns 1, or 0 (null) when
// the id is not listed or the window does not resolve. Offsets are bytes from the buffer's start.
#pragma once

#include "api/ksl_api_frame.h"

// `size` bytes (up to the engine's script GPU-buffer limit) and `count` attribute slots (up to
// VERTEX_BUFFER_MAX_ATTRIBS); a request above either is refused with a line. 0, with one line, on a
// thread without a GL context (a script thread without a worker window).
KSL_API_C int ksl_vertex_buffer_create(int window_id, int* id, unsigned size, unsigned count);
// Frees the buffer and its GPU memory; its id names nothing afterwards.
KSL_API_C int ksl_vertex_buffer_kill(int window_id, int id);
// Binds the buffer and enables its described vertex attributes for the draws that follow.
KSL_API_C int ksl_vertex_buffer_bind(int window_id, int id);
// Disables the buffer's vertex attributes and unbinds it.
KSL_API_C int ksl_vertex_buffer_unbind(int window_id, int id);
// Draws `count` vertices from `first` of the bound buffer as points. The draws bind nothing; their
// range is cut to the vertices the described attributes reach.
KSL_API_C int ksl_vertex_buffer_draw_points(int window_id, int id, unsigned count, unsigned first);
// Draws `count` vertices from `first` of the bound buffer as lines; mode 0: segments, 1: a strip, 2: a
// loop (any other draws nothing). The range is cut to the vertices the attributes reach.
KSL_API_C int ksl_vertex_buffer_draw_lines(int window_id, int id, unsigned count, unsigned first, int mode);
// Draws `count` vertices from `first` of the bound buffer as triangles; mode 0: a list, 1: a strip, 9: a
// fan (any other draws nothing). The range is cut to the vertices the attributes reach.
KSL_API_C int ksl_vertex_buffer_draw_triangles(int window_id, int id, unsigned count, unsigned first,
                                               int mode);
// Describes attribute slot `index`: shader location, value type (1: 32-bit floats, 2: 32-bit
// unsigned integers; another type is refused with a line), `components` values a vertex, `stride`
// bytes from one vertex to the next (0: packed) and the first value's byte `offset`. A slot at or
// beyond the attribute count is ignored (still 1).
KSL_API_C int ksl_vertex_buffer_set_vertex_attrib_data(int window_id, int id, unsigned index,
                                                       unsigned location, int type, int components,
                                                       int stride, int offset);
// How often attribute slot `index` advances: 0 per vertex, n once every n instances.
KSL_API_C int ksl_vertex_buffer_set_vertex_attrib_instancing_divisor(int window_id, int id, unsigned index,
                                                                     int divisor);
// "GL_WRITE_ONLY", "GL_READ_WRITE" or "GL_READ_ONLY"; anything else maps write-only. `size` gets the
// buffer's bytes when it is mapped, 0 when not.
KSL_API_C void* ksl_vertex_buffer_map(int window_id, int id, const char* access, unsigned* size);
// Ends the buffer's mapping, so the GPU sees what was written.
KSL_API_C int ksl_vertex_buffer_unmap(int window_id, int id);
// Typed writes into the mapping: 1 also when the buffer is not mapped (nothing written); 0 with an
// error line when the values would reach past the mapped bytes.
KSL_API_C int ksl_vertex_buffer_set_value_1f(int window_id, int id, unsigned offset, float x);
// Writes two floats at the byte offset of the mapped buffer (see set_value_1f).
KSL_API_C int ksl_vertex_buffer_set_value_2f(int window_id, int id, unsigned offset, float x, float y);
// Writes three floats at the byte offset of the mapped buffer (see set_value_1f).
KSL_API_C int ksl_vertex_buffer_set_value_3f(int window_id, int id, unsigned offset, float x, float y,
                                             float z);
// Writes four floats at the byte offset of the mapped buffer (see set_value_1f).
KSL_API_C int ksl_vertex_buffer_set_value_4f(int window_id, int id, unsigned offset, float x, float y,
                                             float z, float w);
// Writes a 4x4 matrix (16 floats) at the byte offset of the mapped buffer (see set_value_1f).
KSL_API_C int ksl_vertex_buffer_set_value_4x4f(int window_id, int id, unsigned offset, float* m);
// Writes an unsigned 32-bit integer at the byte offset of the mapped buffer (see set_value_1f).
KSL_API_C int ksl_vertex_buffer_set_value_1ui(int window_id, int id, unsigned offset, unsigned value);
// Lowers the alpha (the fourth float) of `count` colours at `offset` + k * `stride` by `decrement`,
// not below 0, in window 0. The buffer is mapped for reading and writing, since the alphas are read.
// 0 with an error line when a colour would lie outside the buffer, the offset is negative or colours
// overlap (a stride below 16).
KSL_API_C int ksl_vertex_buffer_particles_update_color_alpha(int id, int count, int offset, int stride,
                                                             float decrement);
