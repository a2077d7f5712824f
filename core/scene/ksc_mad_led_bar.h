// A drawable row of virtual LEDs whose colours are set one by one: in the point form each LED is one
// point of a point pool laid out along the segment between a start and an end position; in the plane
// form each LED is one cell of a plane subdivided along the distance between the two positions.
#pragma once

#include "objects/ksc_object.h"
#include "base/ksc_vec.h"
#include "geometry/ksc_vertex.h"

#include <cstdint>

namespace ksc {

class MeshPlane;
class Renderer;
class VertexPool;

class MadLedBar : public Object {
public:
    MadLedBar();
    ~MadLedBar() override;

    int _cleanup(Renderer* renderer) override;
    int _render(Renderer* renderer) override;
    void set_opengl_2_3_rendering_states(bool state, Node* node = nullptr) override;
    int get_num_vertices(Node* node = nullptr) override;
    Vertex* get_vertex(unsigned int index) override;
    Vertex get_vertex_v2(unsigned int index) override;

    // The point form: `num_leds` points from `start`, spaced (end - start) / num_leds. Returns 1.
    int initialize(const vec3& start, const vec3& end, unsigned int num_leds);
    // The plane form: a plane in XZ centred on the bar's origin, |end - start| long along X and
    // `height` deep along Z, one cell per LED. Returns 1; a plane that cannot hold the LEDs leaves
    // the bar with none.
    int initialize(const vec3& start, const vec3& end, unsigned int num_leds, float height);
    unsigned int get_num_leds() const;
    // An index past the LEDs changes nothing.
    void set_led_color(unsigned int index, const vec4& color);
    void set_led_color(unsigned int index, float r, float g, float b, float a);
    VertexPool* get_point_pool() const;
    MeshPlane* get_plane() const;

private:
    int _vp_update_leds_positions();
    // LED i is the column of plane vertices i + 1 and num_leds + i + 2.
    int _plane_set_led_color(unsigned int index, float r, float g, float b, float a);
    int _plane_set_led_normal(unsigned int index, float x, float y, float z);

    struct MadLedBarData;
    MadLedBarData* _data;
};

} // namespace ksc
