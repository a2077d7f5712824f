/*
 * Draws lines from a vertex store that several polylines can hold at once by reference count, so a
 * change to a shared store, its draw range included, shows in each holder. A polyline starts with
 * a store of its own; initialize or wideline_initialize gives it vertices, and the setters, draw
 * range and buffer mapping then work on that store. Rendering binds the material, then prepares,
 * draws and unbinds the store. The wide-line builder also keeps its own list of points, from which
 * it works out the extra end vertices of an adjacency strip. _cleanup should run before
 * destruction, since the destructor has no renderer.
 */
#include "objects/ksc_polyline.h"

#include "objects/ksc_geometry_draw.h"
#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_gpu_program_data.h"
#include "objects/ksc_material.h"
#include "gpu/ksc_renderer.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <cstring>
#include <new>

namespace ksc {

PRIMITIVE_TYPE line_render_mode_to_primitive(LINE_RENDER_MODE mode) {
    switch (mode) {
    case LINE_RENDER_MODE_LINE_STRIP:
        return PRIMITIVE_LINE_STRIP;
    case LINE_RENDER_MODE_LINE_LOOP:
        return PRIMITIVE_LINE_LOOP;
    case LINE_RENDER_MODE_LINES_ADJACENCY:
        return PRIMITIVE_LINES_ADJACENCY;
    case LINE_RENDER_MODE_LINE_STRIP_ADJACENCY:
        return PRIMITIVE_LINE_STRIP_ADJACENCY;
    // LINE_RENDER_MODE_LINES has no case of its own and lands here too.
    default:
        return PRIMITIVE_LINES;
    }
}

PolylineData::PolylineData() {
    set_primitive_type(PRIMITIVE_LINE_STRIP);
}

PolylineData::~PolylineData() = default;

Polyline::Polyline() : polyline_data(nullptr), wideline_data(new PolylineWidelineData) {
    set_type(NODE_TYPE_POLYLINE);
    // A null renderer is enough, as there is no old store whose GPU buffers would need releasing.
    init_polyline_data(nullptr);
}

Polyline::~Polyline() {
    _set_polyline_data(nullptr, nullptr);
    delete[] wideline_data->points;
    delete wideline_data;
}

// ---- The store ----

int Polyline::init_polyline_data(Renderer* renderer) {
    return _set_polyline_data(renderer, new PolylineData);
}

int Polyline::_set_polyline_data(Renderer* renderer, PolylineData* data) {
    PolylineData* old = polyline_data;
    // Setting the store already held must leave the count alone: with a single holder, the release
    // below would delete the very store about to be kept.
    if (old && old == data) return 1;
    if (old) {
        if (old->dec_ref() == 0) {
            // The renderer gets the store while it still exists; free_data and delete have to come
            // after this.
            if (renderer) renderer->vertex_buffer_gcore_kill(old);
            old->free_data();
            delete old;
        }
        polyline_data = nullptr;
    }
    polyline_data = data;
    if (data) data->inc_ref();
    return 1;
}

int Polyline::share_polyline_data(Renderer* renderer, Polyline* other) {
    if (!other) return 0;
    // Both polylines then hold the same store, so vertices, colours, primitive type and draw range
    // are common to them until one takes another store.
    return _set_polyline_data(renderer, other->polyline_data);
}

int Polyline::cleanup_polyline_data(Renderer* renderer) {
    return _set_polyline_data(renderer, nullptr);
}

GeometryCore* Polyline::get_polyline_data() const {
    return polyline_data;
}

int Polyline::free_polyline_data() {
    if (!polyline_data) return 0;
    // Empties the store but keeps the object and its reference, so polylines sharing it lose their
    // vertices too. The shapes call this before allocating again.
    return polyline_data->free_data();
}

int Polyline::alloc_vertex_data(unsigned int n) {
    if (!polyline_data) return 0;
    GeometryCoreAllocParams* params = polyline_data->get_alloc_params();
    params->set_num_vertices(n);
    params->use_separate_arrays = true;
    params->use_std_attribs = true;
    return polyline_data->alloc_vertex_data();
}

// ---- Set-up ----

int Polyline::initialize(unsigned int n, LINE_RENDER_MODE mode) {
    return initialize_v2(n, line_render_mode_to_primitive(mode));
}

int Polyline::initialize_v2(unsigned int n, PRIMITIVE_TYPE type) {
    const int allocated = alloc_vertex_data(n);
    // The primitive is set whether or not the allocation worked; the return value reports the
    // allocation alone.
    if (polyline_data) polyline_data->set_primitive_type(type);
    return allocated;
}

// ---- Vertices ----

vec4 Polyline::get_vertex_position(unsigned int i) {
    if (!polyline_data) return vec4(0.0f, 0.0f, 0.0f, 1.0f);
    vec4 p = polyline_data->get_position_4f(i);
    // A stored w can differ from 1, since the vec4 and four-float setters pass it on unchanged; it
    // is hidden from the caller here.
    p.w = 1.0f;
    return p;
}

int Polyline::set_vertex_position(unsigned int i, const vec4& p) {
    return polyline_data ? polyline_data->set_position(i, p) : 0;
}
int Polyline::set_vertex_position(unsigned int i, const vec3& p) {
    return set_vertex_position(i, vec4(p.x, p.y, p.z, 1.0f));
}
int Polyline::set_vertex_position(unsigned int i, float x, float y, float z) {
    return set_vertex_position(i, vec4(x, y, z, 1.0f));
}
int Polyline::set_vertex_position(unsigned int i, float x, float y, float z, float w) {
    return set_vertex_position(i, vec4(x, y, z, w));
}

// Vertices first to first + count - 1 that exist; 0 when none does.
static unsigned int block_end(GeometryCore* store, unsigned int first, unsigned int count) {
    // The sum is taken in 64 bits so that a huge count cannot wrap round to a small end. The
    // result is an exclusive end index to be compared with first: in a store of 10 vertices, first
    // 8 and count 5 give 10, so two vertices are written; first 12 also gives 10, which is below
    // first, so none are.
    const uint64_t end = uint64_t(first) + count;
    const uint64_t n = store->get_num_vertices();
    return static_cast<unsigned int>(end < n ? end : n);
}

int Polyline::set_vertices_position(float* src, unsigned int first, unsigned int count) {
    if (!polyline_data || !src) return 0;
    const unsigned int end = block_end(polyline_data, first, count);
    vec4* positions = static_cast<vec4*>(polyline_data->get_position_ptr());
    if (first < end && positions)
        memcpy(static_cast<void*>(positions + first), src, size_t(end - first) * sizeof(vec4));
    // The memcpy goes around set_position, so attribute array 0 is marked for update by hand.
    if (VertexAttribArray* a = polyline_data->get_vertex_attrib_array(0)) a->update_needed(true);
    return 1;
}

vec4 Polyline::get_vertex_color(unsigned int i) {
    return polyline_data ? polyline_data->get_color(i) : vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

int Polyline::set_vertex_color(unsigned int i, const vec4& c) {
    return polyline_data ? polyline_data->set_color(i, c) : 0;
}

int Polyline::set_vertices_color(float* src, unsigned int first, unsigned int count) {
    if (!polyline_data || !src) return 0;
    const unsigned int end = block_end(polyline_data, first, count);
    for (unsigned int k = 0; first + k < end; ++k) {
        // Source colours are packed four floats apiece and counted from the start of src, not from
        // vertex first.
        const float* c = src + 4 * size_t(k);
        polyline_data->set_color(first + k, vec4(c[0], c[1], c[2], c[3]));
    }
    return 1;
}

void Polyline::set_vertices_color(const vec4& color, Node* node) {
    if (polyline_data) {
        const uint32_t n = polyline_data->get_num_vertices();
        for (uint32_t i = 0; i < n; ++i)
            polyline_data->set_color(i, color);
    }
    Object::set_vertices_color(color, node);
}

void Polyline::set_vertices_color(float r, float g, float b, float a, Node* node) {
    set_vertices_color(vec4(r, g, b, a), node);
}

int Polyline::get_num_vertices(Node* node) {
    const int own = polyline_data ? static_cast<int>(polyline_data->get_num_vertices()) : 0;
    // The sum can exceed this store's own count, so it is no bound for a vertex index; the code
    // that needs one asks the store.
    return own + Object::get_num_vertices(node);
}

// ---- Draw range ----
// The range always stays inside the vertices: a first vertex past them or an end offset larger than
// what is left after the first vertex draws nothing rather than reaching outside the store.

void Polyline::set_vertex_start_offset(int first) {
    if (!polyline_data) return;
    const int n = static_cast<int>(polyline_data->get_num_vertices());
    if (first > n) first = n;
    if (first < 0) first = 0;
    // The count is kept and only cut to fit, so moving the start can change the end offset. With
    // 10 vertices and an end offset of 3 the range is 0 to 6; a start of 2 keeps the count of 7
    // and leaves an end offset of 1. Set the start first, then the end.
    int count = polyline_data->get_draw_count();
    if (count > n - first) count = n - first;
    if (count < 0) count = 0;
    polyline_data->set_vertex_draw_range(first, count);
}

int Polyline::get_vertex_start_offset() const {
    return polyline_data ? polyline_data->get_draw_start() : 0;
}

void Polyline::set_vertex_end_offset(int end) {
    if (!polyline_data) return;
    const int n = static_cast<int>(polyline_data->get_num_vertices());
    if (end > n) end = n;
    if (end < 0) end = 0;
    const int first = polyline_data->get_draw_start();
    // With 10 vertices, a start of 4 and an end offset of 3 this gives 3, so vertices 4 to 6 are
    // drawn.
    int count = n - end - first;
    if (count < 0) count = 0;
    polyline_data->set_vertex_draw_range(first, count);
}

int Polyline::get_vertex_end_offset() const {
    if (!polyline_data) return 0;
    return static_cast<int>(polyline_data->get_num_vertices()) - polyline_data->get_draw_start() -
           polyline_data->get_draw_count();
}

// ---- The GPU vertex buffer ----

void* Polyline::map_vertex_buffer(Renderer* renderer) {
    if (!polyline_data) return nullptr;
    // The store's own buffer, created at its first draw; before that there is nothing to map.
    if (renderer) {
        const unsigned int name = polyline_data->vb()->buffer_object;
        // The pointer is kept in the store, so a call without a renderer just returns the last
        // mapping. A buffer name of 0 means no buffer yet and records null.
        polyline_data->set_mapped_vertex_buffer(name ? renderer->vertex_buffer_map(name) : nullptr);
    }
    return polyline_data->get_mapped_vertex_buffer();
}

int Polyline::unmap_vertex_buffer(Renderer* renderer) {
    if (!polyline_data) return 1;
    // The state is read before the pointer is cleared, so that a second unmap does not reach the
    // renderer.
    const bool mapped = polyline_data->get_mapped_vertex_buffer() != nullptr;
    polyline_data->set_mapped_vertex_buffer(nullptr);
    if (renderer && mapped) renderer->vertex_buffer_unmap(polyline_data->vb()->buffer_object);
    return 1;
}

void* Polyline::get_mapped_vertex_buffer() const {
    return polyline_data ? polyline_data->get_mapped_vertex_buffer() : nullptr;
}

// ---- Wide lines ----

int Polyline::wideline_initialize(Renderer* renderer, unsigned int n, float width) {
    PolylineWidelineData& w = *wideline_data;
    // The two extra vertices hold the adjacency points before the first and after the last point.
    alloc_vertex_data(n + 2);
    if (polyline_data) polyline_data->set_primitive_type(PRIMITIVE_LINE_STRIP_ADJACENCY);
    delete[] w.points;
    w.points = new (std::nothrow) vec4[size_t(n) + 2];
    // A failed allocation leaves a capacity of 0, and wideline_add_point then refuses points.
    w.capacity = w.points ? static_cast<int>(n) : 0;
    // Counters past the new capacity would write outside the new arrays.
    if (w.num_points > w.capacity) {
        w.num_points = 0;
        w.num_emitted = 0;
    }
    wideline_set_line_width(renderer, width);
    return 1;
}

void Polyline::wideline_set_line_width(Renderer*, float width) {
    wideline_data->line_width = width;
}

float Polyline::wideline_get_line_width() const {
    return wideline_data->line_width;
}

int Polyline::wideline_reset_points() {
    wideline_data->num_points = 0;
    wideline_data->num_emitted = 0;
    // Old vertices stay in the store; the empty range keeps them from being drawn until two new
    // points have been added.
    if (polyline_data) polyline_data->set_vertex_draw_range(0, 0);
    return 1;
}

void Polyline::_write_vertex(unsigned int i, const vec4& p, const vec4& color) {
    if (!polyline_data) return;
    polyline_data->set_position(i, p);
    polyline_data->set_color(i, color);
}

int Polyline::wideline_add_point(const vec4& p, const vec4& c) {
    PolylineWidelineData& w = *wideline_data;
    if (!w.points || !polyline_data) return -1;
    // The store has room for `capacity` points between its two adjacency vertices.
    if (w.num_points >= w.capacity) return -1;
    w.points[w.num_points++] = p;
    // One point gives no direction yet, so it is only remembered; the second call writes both.
    if (w.num_points < 2) return -1;
    if (w.num_emitted == 0) {
        const vec4& a = w.points[0];
        const vec4& b = w.points[1];
        // The neighbour before the first point is the second point mirrored through it. For points
        // at x = 0, 1 and 3, the second call writes vertices at -1, 0, 1 and 2, the last being 1
        // mirrored the other way, and returns 2. The third call writes 3 over that 2, adds 5 as
        // the new end and returns 3.
        _write_vertex(0, vec4(2.0f * a.x - b.x, 2.0f * a.y - b.y, 2.0f * a.z - b.z, p.w), c);
        _write_vertex(1, vec4(a.x, a.y, a.z, p.w), c);
        w.num_emitted = 2;
    }
    _write_vertex(static_cast<unsigned int>(w.num_emitted), p, c);
    // num_emitted now counts the leading neighbour and the real points, but not the trailing
    // neighbour written next. That one sits at index num_emitted, where the next call puts its
    // real point.
    w.num_emitted += 1;
    const vec4& q = w.points[w.num_points - 1];
    const vec4& o = w.points[w.num_points - 2];
    _write_vertex(static_cast<unsigned int>(w.num_emitted),
                  vec4(2.0f * q.x - o.x, 2.0f * q.y - o.y, 2.0f * q.z - o.z, p.w), c);
    // The trailing neighbour belongs to the strip, hence the + 1.
    polyline_data->set_vertex_draw_range(0, w.num_emitted + 1);
    return w.num_emitted - 1;
}

int Polyline::wideline_set_point_attribs(unsigned int i, const vec4& p, const vec4& c) {
    // The index is a store vertex, as wideline_add_point returns it, not a point number. Just this
    // vertex changes: the point list keeps the old position, and the mirrored end vertices are not
    // worked out again.
    if (!wideline_data->points || !polyline_data || i >= polyline_data->get_num_vertices()) return 0;
    _write_vertex(i, p, c);
    return 1;
}

// ---- Node and object overrides ----

int Polyline::get_renderer_id() const {
    return polyline_data ? polyline_data->get_renderer_id() : 0;
}

void Polyline::set_tessellation_state(bool state, Node* node) {
    if (polyline_data) polyline_data->set_tessellation_state(state);
    Object::set_tessellation_state(state, node);
}

int Polyline::_build() {
    // A pending build state is used up by one call, which returns without reaching the Object
    // build; later calls go on to it.
    if (get_build_state()) {
        update_build_state(false);
        return 1;
    }
    return Object::_build();
}

int Polyline::_render(Renderer* renderer) {
    if (!renderer) return 0;
    Material* material = get_material_by_index(0);
    if (material) material->bind(renderer);
    // Without a program the fixed-function pipeline samples the material's textures only while 2D
    // texturing is on.
    const bool fixed_texturing =
        !renderer->gpu_program_get_active_program() && material && material->get_num_textures() > 0;
    // Decided once, after the material is bound, and kept in a local so that the switch-off below
    // matches this switch-on.
    if (fixed_texturing) renderer->set_texture2d_state(true);
    {
        // The automatic uniforms recorded here are the ones this draw sends.
        GpuProgramHold program_hold(renderer->gpu_program_get_active_program());
        bind_object_to_active_program(this, renderer);
        render_geometry(renderer);
    }
    if (material) material->unbind(renderer);
    if (fixed_texturing) renderer->set_texture2d_state(false);
    return 1;
}

void Polyline::render_geometry(Renderer* renderer) {
    // Windows drawing this line from their own threads take turns, each draw whole; the program
    // first, as every draw takes them.
    GpuProgramHold program_hold(renderer ? renderer->gpu_program_get_active_program() : nullptr);
    // Holds end in reverse order, the store's before the program's. When _render is the caller it
    // already holds the program, so the hold above nests inside that one.
    GeometryDrawHold hold(polyline_data);
    render_geometry_prepare(renderer);
    render_geometry_draw(renderer);
    render_geometry_finish(renderer);
}

void Polyline::render_geometry_prepare(Renderer* renderer) {
    geometry_draw_prepare(renderer, polyline_data);
}

void Polyline::render_geometry_draw(Renderer* renderer) {
    if (renderer && polyline_data) renderer->vertex_buffer_gcore_draw(polyline_data);
}

void Polyline::render_geometry_finish(Renderer* renderer) {
    if (renderer && polyline_data) renderer->vertex_buffer_gcore_unbind(polyline_data);
}

int Polyline::_cleanup(Renderer* renderer) {
    // Done while a renderer is at hand, so that the last holder can release the GPU buffers as
    // well.
    cleanup_polyline_data(renderer);
    delete[] wideline_data->points;
    wideline_data->points = nullptr;
    // The wide-line record itself lives until the destructor, so its methods need no null check on
    // it; a capacity of 0 blocks new points until wideline_initialize runs again.
    wideline_data->capacity = 0;
    wideline_data->num_points = 0;
    wideline_data->num_emitted = 0;
    return Object::_cleanup(renderer);
}

} // namespace ksc
