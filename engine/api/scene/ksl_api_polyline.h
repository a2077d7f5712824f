// Polyline calls of the scripting API. The creators take a window id; every other call works in
// window 0, where a polyline id must name a polyline (a node of another kind counts as missing).
// Each call returns 1, or 0 with nothing changed or written when the polyline is missing.
#pragma once

#include "api/ksl_api_frame.h"

#include <vector>

// 0 only without an engine core (and, for the sized ones, for a vertex count above the mesh limit,
// refused with a line); a missing window leaves the polyline in the scene but in no window.
KSL_API_C int ksl_polyline_create(int window_id, int* id);
// A polyline of that many vertices drawn in the render mode (0: line segments, 1: a line strip, 2: a
// line loop, 3 and 4: segments and a strip with adjacency); answers its id.
KSL_API_C int ksl_polyline_create_v2(int window_id, int* id, unsigned num_vertices, int render_mode);
// 0 when the index is not below the vertex count.
KSL_API_C int ksl_polyline_set_vertex_position(int id, unsigned index, float x, float y, float z, float w);
// 1 once the polyline is found, whatever the index (an index past the vertices changes nothing).
KSL_API_C int ksl_polyline_set_vertex_color(int id, unsigned index, float r, float g, float b, float a);
// Sets the position and colour of the vertex of that index.
KSL_API_C int ksl_polyline_set_vertex_position_color(int id, unsigned index, float* position, float* color);
// An index past the vertices reads (0, 0, 0, 1).
KSL_API_C int ksl_polyline_get_vertex_position(int id, unsigned index, float* xyzw);
// The colour r, g, b, a of the vertex of that index; (0, 0, 0, 1) past the vertices.
KSL_API_C int ksl_polyline_get_vertex_color(int id, unsigned index, float* rgba);
// `count` packed 4-float elements from vertex `first` on, cut at the last vertex.
KSL_API_C int ksl_polyline_set_vertices_position(int id, float* positions, unsigned first, unsigned count);
KSL_API_C int ksl_polyline_set_vertices_color(int id, float* colors, unsigned first, unsigned count);
// Gives every vertex that colour.
KSL_API_C int ksl_polyline_set_vertices_color_v2(int id, float r, float g, float b, float a);
// Draws from min(start, vertices) and leaves `end` vertices out at the end.
KSL_API_C int ksl_polyline_set_vertex_offsets(int id, int start, int end);
// The range is held inside the vertices, so a draw never reads past them.
KSL_API_C int ksl_polyline_set_vertex_draw_range(int id, int first, int count);
// Room for `max_points` points between two adjacency vertices, drawn as a line strip with adjacency.
KSL_API_C int ksl_polyline_wideline_create(int window_id, int* id, unsigned max_points, float line_width);
// Forgets the wide line's points, so the next add starts a new line.
KSL_API_C int ksl_polyline_wideline_reset_points(int id);
// White without a colour; `result` gets the point's vertex index, or -1 before the second point, when
// the points are used up or for a polyline not made for wide lines. 0 for a null position.
KSL_API_C int ksl_polyline_wideline_add_point(int id, float* position, float* color, int* result);
// The width the wide line is drawn with.
KSL_API_C int ksl_polyline_wideline_set_line_width(int id, float width);

namespace ksl::api {
// The staging of a bulk update of `count` elements from vertex `first`: the polyline's own current
// positions (or colours), cut at its last vertex, 4 floats each, for the caller to overwrite and
// hand back. Each calling thread has its own, so updates of two polylines, or from two windows'
// threads, never share one. Null when the polyline is missing; `elements` gets the element count.
std::vector<float>* polyline_staging(int id, unsigned first, unsigned count, bool colors, unsigned* elements);
} // namespace ksl::api
