/*
 * Builds and recolours a row of LEDs in one of two forms, chosen by the initialize overload that
 * is called. Each form is a child node that the bar creates on first use and deletes itself. One
 * LED count serves both and limits drawing and access by index; a build that fails sets it to 0,
 * which turns the bar off. Colours are set after initialize, which resets the LEDs to white.
 */
#include "scene/ksc_mad_led_bar.h"

#include "geometry/ksc_mesh_data.h"
#include "meshes/ksc_mesh_plane.h"
#include "objects/ksc_vertex_pool.h"

#include <cmath>

namespace ksc {

// The two positions feed the point layout; the plane form stores them too but uses only the
// distance between them.
struct MadLedBar::MadLedBarData {
    VertexPool* point_pool = nullptr;
    MeshPlane* plane = nullptr;
    uint32_t num_leds = 0;
    vec3 start_position{-4.0f, 0.0f, 0.0f};
    vec3 end_position{4.0f, 0.0f, 0.0f};
};

MadLedBar::MadLedBar() : _data(new MadLedBarData) {
    set_type(NODE_TYPE_MAD_LED_BAR);
}

// The children are detached before they are deleted, so the base class destructor, which runs
// after this body, finds no deleted node among them.
MadLedBar::~MadLedBar() {
    if (_data->point_pool) {
        remove_child(_data->point_pool);
        delete _data->point_pool;
    }
    if (_data->plane) {
        remove_child(_data->plane);
        delete _data->plane;
    }
    delete _data;
}

// Calling it again keeps the pool object but sets up its vertices anew, so positions follow the
// new ends and earlier colours are lost.
int MadLedBar::initialize(const vec3& start, const vec3& end, unsigned int num_leds) {
    MadLedBarData& d = *_data;
    d.start_position = start;
    d.end_position = end;
    d.num_leds = num_leds;
    if (!d.point_pool) {
        d.point_pool = new VertexPool;
        // The bar's own reference keeps the pool alive when a release of the tree lets go of the
        // children first; the bar deletes it itself.
        d.point_pool->add_ref();
        add_child(d.point_pool);
    }
    // A bar of no LEDs keeps no vertices and draws nothing.
    if (!d.point_pool->init_pool(num_leds, false, 3)) d.num_leds = 0;
    _vp_update_leds_positions();
    for (uint32_t i = 0; i < d.num_leds; ++i) {
        d.point_pool->set_vertex_color(i, vec4(1.0f, 1.0f, 1.0f, 1.0f));
        d.point_pool->set_vertex_normal(i, vec4(0.0f, 1.0f, 0.0f, 0.0f));
    }
    return 1;
}

int MadLedBar::initialize(const vec3& start, const vec3& end, unsigned int num_leds, float height) {
    MadLedBarData& d = *_data;
    d.start_position = start;
    d.end_position = end;
    d.num_leds = num_leds;
    const vec3 span(end.x - start.x, end.y - start.y, end.z - start.z);
    // Direction has no effect on the plane: from (-4, 0, 0) to (4, 0, 0) the length is 8, and 4
    // LEDs get cells 2 wide.
    const float length = std::sqrt(span.x * span.x + span.y * span.y + span.z * span.z);
    if (!d.plane) {
        d.plane = new MeshPlane;
        MeshDataVertexAttribsAllocParams params = *d.plane->get_vertex_alloc_params();
        params.alloc_params.use_separate_arrays = false;
        d.plane->set_vertex_alloc_params(params);
        // Kept alive across a release of the tree, as the point pool is.
        d.plane->add_ref();
        add_child(d.plane);
    }
    // One row of num_leds cells has two rows of num_leds + 1 vertices, so 4 LEDs need 10. The
    // check below counts in 64 bits, so that a huge LED count cannot wrap round to a small
    // matching number.
    d.plane->set_build_params(length, height, static_cast<int>(num_leds), 1);
    d.plane->build(nullptr);
    // A count the generator cannot subdivide by, or a failed allocation, gives no column per LED.
    if (num_leds > 0 && uint64_t(d.plane->get_num_vertices()) != 2 * (uint64_t(num_leds) + 1)) d.num_leds = 0;
    for (uint32_t i = 0; i < d.num_leds; ++i) {
        _plane_set_led_color(i, 1.0f, 1.0f, 1.0f, 1.0f);
        _plane_set_led_normal(i, 0.0f, 1.0f, 0.0f);
    }
    return 1;
}

// With 4 LEDs a row has 5 vertices: LED 0 sets vertices 1 and 6, LED 3 sets 4 and 9. The index is
// not checked here, so callers must keep it below num_leds and have a plane.
int MadLedBar::_plane_set_led_color(unsigned int index, float r, float g, float b, float a) {
    const vec4 c(r, g, b, a);
    _data->plane->set_vertex_color(index + 1, c);
    _data->plane->set_vertex_color(_data->num_leds + index + 2, c);
    return 1;
}

int MadLedBar::_plane_set_led_normal(unsigned int index, float x, float y, float z) {
    const vec4 n(x, y, z, 0.0f);
    _data->plane->set_vertex_normal(index + 1, n);
    _data->plane->set_vertex_normal(_data->num_leds + index + 2, n);
    return 1;
}

int MadLedBar::_vp_update_leds_positions() {
    MadLedBarData& d = *_data;
    if (d.num_leds == 0 || !d.point_pool) return 0;
    const vec3& s = d.start_position;
    const vec3& e = d.end_position;
    for (uint32_t i = 0; i < d.num_leds; ++i) {
        // Dividing by the count leaves the last point one step short of the end: 4 LEDs from x =
        // -4 to 4 stand at -4, -2, 0 and 2. A single LED sits on the start, and the test above
        // rules out a division by zero.
        const float f = float(i) / float(d.num_leds);
        d.point_pool->set_vertex_position(
            i, vec4(s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f, s.z + (e.z - s.z) * f, 1.0f));
    }
    return 1;
}

unsigned int MadLedBar::get_num_leds() const {
    return _data->num_leds;
}

int MadLedBar::get_num_vertices(Node*) {
    return static_cast<int>(_data->num_leds);
}

VertexPool* MadLedBar::get_point_pool() const {
    return _data->point_pool;
}

MeshPlane* MadLedBar::get_plane() const {
    return _data->plane;
}

void MadLedBar::set_led_color(unsigned int index, const vec4& c) {
    if (index >= _data->num_leds) return;
    if (_data->point_pool) _data->point_pool->set_vertex_color(index, c);
    if (_data->plane) _plane_set_led_color(index, c.x, c.y, c.z, c.w);
}

void MadLedBar::set_led_color(unsigned int index, float r, float g, float b, float a) {
    set_led_color(index, vec4(r, g, b, a));
}

Vertex* MadLedBar::get_vertex(unsigned int index) {
    if (index >= _data->num_leds) return nullptr;
    if (_data->point_pool) return _data->point_pool->get_vertex(index);
    return _data->plane ? _data->plane->get_vertex(index) : nullptr;
}

Vertex MadLedBar::get_vertex_v2(unsigned int index) {
    // The result is a value, so an index past the LEDs gives a default Vertex where get_vertex
    // gives null.
    if (index >= _data->num_leds) return Vertex();
    Vertex v;
    if (_data->point_pool) v = _data->point_pool->get_vertex_v2(index);
    if (_data->plane) v = _data->plane->get_vertex_v2(index);
    return v;
}

// Returns 1 even when nothing is drawn, so the result does not tell whether the bar is visible.
int MadLedBar::_render(Renderer* renderer) {
    if (!renderer || _data->num_leds == 0) return 1;
    if (_data->point_pool) _data->point_pool->_render(renderer);
    if (_data->plane) _data->plane->render(renderer, nullptr);
    return 1;
}

// The children are detached and freed before the base cleanup, so that it does not reach them a
// second time. With the pointers cleared the destructor skips them, and a later initialize can
// create them again.
int MadLedBar::_cleanup(Renderer* renderer) {
    if (VertexPool* pool = _data->point_pool) {
        remove_child(pool);
        pool->_cleanup(renderer);
        delete pool;
        _data->point_pool = nullptr;
    }
    if (MeshPlane* plane = _data->plane) {
        remove_child(plane);
        plane->_cleanup(renderer);
        delete plane;
        _data->plane = nullptr;
    }
    return Object::_cleanup(renderer);
}

// The children get null for the node; only the base call receives the caller's.
void MadLedBar::set_opengl_2_3_rendering_states(bool state, Node* node) {
    if (_data->point_pool) _data->point_pool->set_opengl_2_3_rendering_states(state, nullptr);
    if (_data->plane) _data->plane->set_opengl_2_3_rendering_states(state, nullptr);
    Object::set_opengl_2_3_rendering_states(state, node);
}

} // namespace ksc
