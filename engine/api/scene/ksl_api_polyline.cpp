// Polylines of the scripting API: thin calls over the core polyline of the window's node.
#include "api/scene/ksl_api_polyline.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_window3d.h"

#include "base/ksc_limits.h"
#include "base/ksc_vec.h"
#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_polyline.h"

#include <algorithm>
#include <cstdint>

namespace {

// Looks in window 0 whatever window the polyline was created in, so callers have to test for null
// before they use the result.
ksc::Polyline* find(int id) {
    return static_cast<ksc::Polyline*>(ksl::api::find_polyline(0, id));
}

// A polyline without geometry storage counts as having 0 vertices. Callers that test `index <
// num_vertices(...)` therefore refuse every index for it and never reach its data. The pointer
// itself must not be null.
unsigned num_vertices(ksc::Polyline* polyline) {
    ksc::GeometryCore* store = polyline->get_polyline_data();
    return store ? store->get_num_vertices() : 0;
}

// Shared first step of the three creators. `target`, when given, receives the window that was
// found; only the wide line asks for it, because it needs that window's renderer.
ksl::SceneNode* create(int window_id, ksl::Window3D** target) {
    return ksl::api::create_node(
        window_id, false,
        [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_polyline(nullptr); }, target);
}

// Writes four floats without testing `out`, so the getters check their output pointer first.
void put4(const ksc::vec4& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

} // namespace

// Calls no initialize, so the caller gets the polyline just as the engine core's factory made it.
KSL_API_C int ksl_polyline_create(int window_id, int* id) {
    ksl::SceneNode* node = create(window_id, nullptr);
    return node ? ksl::api::created(node, id) : 0;
}

KSL_API_C int ksl_polyline_create_v2(int window_id, int* id, unsigned n, int render_mode) {
    // The count is checked before the node exists, so a refusal leaves nothing in the scene to
    // undo.
    if (!ksc::count_allowed("polyline create_v2", "vertices", n, ksc::MESH_MAX_VERTICES)) return 0;
    ksl::SceneNode* node = create(window_id, nullptr);
    if (!node) return 0;
    auto* polyline = static_cast<ksc::Polyline*>(node->get_KSC_node());
    // By now the node has been created, so a failed initialize has to go through undo_create; the
    // id is not handed out on that path. The render mode is cast without a range check here.
    if (!polyline->initialize(n, static_cast<ksc::LINE_RENDER_MODE>(render_mode)))
        return ksl::api::undo_create(node);
    return ksl::api::created(node, id);
}

// Passes the core's own answer on, which is how a bad index becomes 0 here while the colour setter
// still answers 1.
KSL_API_C int ksl_polyline_set_vertex_position(int id, unsigned index, float x, float y, float z, float w) {
    ksc::Polyline* polyline = find(id);
    return polyline ? polyline->set_vertex_position(index, x, y, z, w) : 0;
}

KSL_API_C int ksl_polyline_set_vertex_color(int id, unsigned index, float r, float g, float b, float a) {
    ksc::Polyline* polyline = find(id);
    if (!polyline) return 0;
    polyline->set_vertex_color(index, ksc::vec4(r, g, b, a));
    return 1;
}

KSL_API_C int ksl_polyline_set_vertex_position_color(int id, unsigned index, float* position, float* color) {
    ksc::Polyline* polyline = find(id);
    if (!polyline) return 0;
    // Either pointer may be null to leave that half of the vertex alone, and one that is given
    // must hold four floats. The core's answer for the position is dropped, so a bad index still
    // returns 1 here, unlike in ksl_polyline_set_vertex_position.
    if (position) polyline->set_vertex_position(index, position[0], position[1], position[2], position[3]);
    if (color) polyline->set_vertex_color(index, ksc::vec4(color[0], color[1], color[2], color[3]));
    return 1;
}

KSL_API_C int ksl_polyline_get_vertex_position(int id, unsigned index, float* xyzw) {
    ksc::Polyline* polyline = find(id);
    if (!polyline || !xyzw) return 0;
    ksc::GeometryCore* store = polyline->get_polyline_data();
    // Positions are read straight from the store as an array of vec4, with no accessor in between
    // to check the index.
    const auto* positions = store ? static_cast<const ksc::vec4*>(store->get_position_ptr()) : nullptr;
    // The null test and the index test both come before the read. With 10 vertices, index 9 reads
    // positions[9] and index 10 takes the fallback.
    put4(positions && index < num_vertices(polyline) ? positions[index] : ksc::vec4(0, 0, 0, 1), xyzw);
    return 1;
}

KSL_API_C int ksl_polyline_get_vertex_color(int id, unsigned index, float* rgba) {
    ksc::Polyline* polyline = find(id);
    if (!polyline || !rgba) return 0;
    // Colours go through the polyline's accessor rather than a raw pointer, but the index is still
    // tested first so that both getters share one fallback.
    put4(index < num_vertices(polyline) ? polyline->get_vertex_color(index) : ksc::vec4(0, 0, 0, 1), rgba);
    return 1;
}

KSL_API_C int ksl_polyline_set_vertices_position(int id, float* positions, unsigned first, unsigned count) {
    ksc::Polyline* polyline = find(id);
    // The array is handed on as it is, so it must hold four floats for each element written. The
    // Lua bulk update meets this by passing the element count that polyline_staging gave it, not
    // the count the script asked for.
    return polyline ? polyline->set_vertices_position(positions, first, count) : 0;
}

KSL_API_C int ksl_polyline_set_vertices_color(int id, float* colors, unsigned first, unsigned count) {
    ksc::Polyline* polyline = find(id);
    return polyline ? polyline->set_vertices_color(colors, first, count) : 0;
}

KSL_API_C int ksl_polyline_set_vertices_color_v2(int id, float r, float g, float b, float a) {
    ksc::Polyline* polyline = find(id);
    if (!polyline) return 0;
    polyline->set_vertices_color(r, g, b, a);
    return 1;
}

KSL_API_C int ksl_polyline_set_vertex_offsets(int id, int start, int end) {
    ksc::Polyline* polyline = find(id);
    if (!polyline) return 0;
    // Both offsets are passed on without clamping here, unlike the draw range below.
    polyline->set_vertex_start_offset(start);
    polyline->set_vertex_end_offset(end);
    return 1;
}

KSL_API_C int ksl_polyline_set_vertex_draw_range(int id, int first, int count) {
    ksc::Polyline* polyline = find(id);
    ksc::GeometryCore* store = polyline ? polyline->get_polyline_data() : nullptr;
    // A polyline that is found but has no geometry store also answers 0, since the range is kept
    // in the store.
    if (!store) return 0;
    // The vertex count is widened to a signed 64-bit value so that it compares correctly with
    // negative arguments and `n - start` cannot wrap.
    const int64_t n = store->get_num_vertices();
    // The start is clamped first, which keeps `n - start` at 0 or more, as std::clamp needs its
    // upper bound not below its lower one. With 10 vertices, first 7 and count 20 give 7 and 3;
    // first 15 gives 10 and 0; first -5 with count 4 gives 0 and 4, so a negative start does not
    // shorten the count.
    const int64_t start = std::clamp<int64_t>(first, 0, n);
    store->set_vertex_draw_range(static_cast<int>(start),
                                 static_cast<int>(std::clamp<int64_t>(count, 0, n - start)));
    return 1;
}

KSL_API_C int ksl_polyline_wideline_create(int window_id, int* id, unsigned max_points, float line_width) {
    // The two extra vertices are the adjacency ends. The sum is made in 64 bits because 4294967295
    // + 2 would wrap to 1 in 32 bits and pass the limit.
    if (!ksc::count_allowed("polyline wideline_create", "points", uint64_t(max_points) + 2,
                            ksc::MESH_MAX_VERTICES))
        return 0;
    ksl::Window3D* target = nullptr;
    ksl::SceneNode* node = create(window_id, &target);
    if (!node) return 0;
    auto* polyline = static_cast<ksc::Polyline*>(node->get_KSC_node());
    // `target` stays null when no window was found, and the wide line is then initialized with a
    // null renderer. The polyline is still created and its id returned.
    polyline->wideline_initialize(target ? target->get_renderer() : nullptr, max_points, line_width);
    return ksl::api::created(node, id);
}

KSL_API_C int ksl_polyline_wideline_reset_points(int id) {
    ksc::Polyline* polyline = find(id);
    if (!polyline) return 0;
    polyline->wideline_reset_points();
    return 1;
}

KSL_API_C int ksl_polyline_wideline_add_point(int id, float* position, float* color, int* result) {
    ksc::Polyline* polyline = find(id);
    if (!polyline || !position) return 0;
    // The colour is optional, but one that is given must hold four floats.
    const ksc::vec4 c = color ? ksc::vec4(color[0], color[1], color[2], color[3]) : ksc::vec4(1, 1, 1, 1);
    const int index =
        polyline->wideline_add_point(ksc::vec4(position[0], position[1], position[2], position[3]), c);
    // A point that yields no vertex is not a failed call: `result` gets -1 while the function
    // still returns 1.
    if (result) *result = index;
    return 1;
}

KSL_API_C int ksl_polyline_wideline_set_line_width(int id, float width) {
    ksc::Polyline* polyline = find(id);
    if (!polyline) return 0;
    polyline->wideline_set_line_width(nullptr, width);
    return 1;
}

// The caller must be done with the returned vector before the same thread calls this again,
// because the next call resizes and refills the same one.
std::vector<float>* ksl::api::polyline_staging(int id, unsigned first, unsigned count, bool colors,
                                               unsigned* elements) {
    thread_local std::vector<float> staging;
    *elements = 0;
    ksc::Polyline* polyline = find(id);
    if (!polyline) return nullptr;
    const uint64_t n = num_vertices(polyline);
    // The end is added up in 64 bits so that a large `first` plus `count` cannot wrap to a small
    // valid range. With 10 vertices, first 8 and count 5 give end 10.
    const uint64_t end = std::min<uint64_t>(uint64_t(first) + count, n);
    // A start at or past the end gives 0 elements instead of an unsigned underflow. In the case
    // above k is 2, so the staging holds 8 floats; first 12 would give 0.
    const unsigned k = first < end ? static_cast<unsigned>(end - first) : 0;
    staging.resize(size_t(k) * 4);
    ksc::GeometryCore* store = polyline->get_polyline_data();
    const auto* positions = store ? static_cast<const ksc::vec4*>(store->get_position_ptr()) : nullptr;
    // Filling in the current values first is what lets a caller overwrite only some elements and
    // write the whole block back. `first + i` stays below the vertex count because k was cut to
    // it.
    for (unsigned i = 0; i < k; ++i) {
        const ksc::vec4 v = colors ? polyline->get_vertex_color(first + i)
                                   : (positions ? positions[first + i] : ksc::vec4(0, 0, 0, 1));
        put4(v, staging.data() + size_t(i) * 4);
    }
    *elements = k;
    // An empty range still returns the vector, with `elements` 0; null is kept for a missing
    // polyline.
    return &staging;
}
