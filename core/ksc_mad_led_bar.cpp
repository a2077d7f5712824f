/*
 * Draws a row of coloured points, one per LED, spaced along a straight segment. The points live in
 * a vertex pool that initialize creates and attaches as a child; colour, vertex and render calls
 * all go through it. initialize has to run first: until then the LED count is 0 and those calls do
 * nothing or return empty results.
 */
#include "ksc_mad_led_bar.h"

#include "ksc_vertex_pool.h"

namespace ksc {

struct MadLedBar::MadLedBarData {
    VertexPool* point_pool = nullptr;
    uint32_t num_leds = 0;
    vec3 start_position{-4.0f, 0.0f, 0.0f};
    vec3 end_position{4.0f, 0.0f, 0.0f};
};

MadLedBar::MadLedBar() : _data(new MadLedBarData) {
    set_type(NODE_TYPE_MAD_LED_BAR);
}

// Detaches the pool before deleting it, so the child list never holds a dead pointer. After
// _cleanup the pool is already null and only the data block is left to free.
MadLedBar::~MadLedBar() {
    if (_data->point_pool) {
        remove_child(_data->point_pool);
        delete _data->point_pool;
    }
    delete _data;
}

// May be called again: the existing pool is kept and set up anew for the new count, and all
// colours return to white.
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

int MadLedBar::_vp_update_leds_positions() {
    MadLedBarData& d = *_data;
    if (d.num_leds == 0 || !d.point_pool) return 0;
    const vec3& s = d.start_position;
    const vec3& e = d.end_position;
    for (uint32_t i = 0; i < d.num_leds; ++i) {
        // Dividing by the count puts the first LED on the start and the last one step before the
        // end: 4 LEDs from x = -4 to 4 sit at -4, -2, 0 and 2.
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

void MadLedBar::set_led_color(unsigned int index, const vec4& c) {
    if (index >= _data->num_leds || !_data->point_pool) return;
    _data->point_pool->set_vertex_color(index, c);
}

void MadLedBar::set_led_color(unsigned int index, float r, float g, float b, float a) {
    set_led_color(index, vec4(r, g, b, a));
}

Vertex* MadLedBar::get_vertex(unsigned int index) {
    if (index >= _data->num_leds || !_data->point_pool) return nullptr;
    return _data->point_pool->get_vertex(index);
}

// Out of range or without a pool, gives a default-constructed Vertex where get_vertex gives null.
Vertex MadLedBar::get_vertex_v2(unsigned int index) {
    if (index >= _data->num_leds || !_data->point_pool) return Vertex();
    return _data->point_pool->get_vertex_v2(index);
}

int MadLedBar::_render(Renderer* renderer) {
    if (!renderer || _data->num_leds == 0) return 1;
    if (_data->point_pool) _data->point_pool->_render(renderer);
    return 1;
}

// The pool needs the renderer for its own cleanup, so that runs before the delete. The LED count
// stays as it was, which is why the accessors test the pool pointer too.
int MadLedBar::_cleanup(Renderer* renderer) {
    if (VertexPool* pool = _data->point_pool) {
        remove_child(pool);
        pool->_cleanup(renderer);
        delete pool;
        _data->point_pool = nullptr;
    }
    return Object::_cleanup(renderer);
}

void MadLedBar::set_opengl_2_3_rendering_states(bool state, Node* node) {
    if (_data->point_pool) _data->point_pool->set_opengl_2_3_rendering_states(state, nullptr);
    Object::set_opengl_2_3_rendering_states(state, node);
}

} // namespace ksc
