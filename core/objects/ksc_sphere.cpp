#include "objects/ksc_sphere.h"

#include "objects/ksc_polyline_shapes.h"

namespace ksc {

struct Sphere::SphereData {
    Circle* circle = nullptr;
    float radius = 10.0f;
    unsigned int segments = 10;
    vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
    bool rgb_color = false;
    // Green, blue and red: the colours of the XZ, XY and YZ drawings.
    vec4 axis_colors[3] = {vec4(0.0f, 1.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f),
                           vec4(1.0f, 0.0f, 0.0f, 1.0f)};
    bool rebuild = true;
};

Sphere::Sphere() : _data(new SphereData) {
    set_type(NODE_TYPE_SPHERE);
}

Sphere::~Sphere() {
    // A sphere deleted without a clean-up still owns its circle.
    if (Circle* c = _data->circle) {
        remove_child(c);
        c->release(nullptr);
    }
    delete _data;
}

int Sphere::build(Node*) {
    if (!_data->rebuild) return 1;
    _data->rebuild = false;
    return _build();
}

int Sphere::_build() {
    SphereData& d = *_data;
    if (!d.circle) {
        d.circle = new Circle;
        // Our own reference keeps the circle alive when a release of the tree lets go of the
        // children first; _cleanup gives it back.
        d.circle->add_ref();
        add_child(d.circle);
    }
    d.circle->set_params(0, d.radius, d.segments, d.color.x, d.color.y, d.color.z, d.color.w);
    return d.circle->build(nullptr);
}

int Sphere::_render(Renderer* renderer) {
    SphereData& d = *_data;
    if (!d.circle) return 1;
    // The circle lies in XZ; turned about X it lies in XY, turned about Z in YZ.
    const vec3 turns[3] = {vec3(0.0f, 0.0f, 0.0f), vec3(90.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 90.0f)};
    for (int k = 0; k < 3; ++k) {
        if (d.rgb_color) {
            const vec4& c = d.axis_colors[k];
            d.circle->update_color(c.x, c.y, c.z, c.w);
        }
        d.circle->set_orientation_euler_xyz(turns[k].x, turns[k].y, turns[k].z);
        d.circle->render(renderer, nullptr);
    }
    return 1;
}

int Sphere::_cleanup(Renderer* renderer) {
    if (Circle* c = _data->circle) {
        remove_child(c);
        c->release(renderer, nullptr);
        _data->circle = nullptr;
    }
    _data->rebuild = true;
    // Materials and the program reference go back too, or they would outlive the sphere.
    Object::_cleanup(renderer);
    return 1;
}

void Sphere::set_params(float radius, unsigned int segments, float r, float g, float b, float a) {
    _data->radius = radius;
    _data->segments = segments;
    _data->color = vec4(r, g, b, a);
    _data->rebuild = true;
}

void Sphere::update_radius(float radius) {
    _data->radius = radius;
    if (_data->circle) _data->circle->update_radius(radius);
}

void Sphere::update_color(float r, float g, float b, float a) {
    _data->color = vec4(r, g, b, a);
    if (_data->circle) _data->circle->update_color(r, g, b, a);
}

void Sphere::enable_rgb_color(bool state) {
    _data->rgb_color = state;
}

Circle* Sphere::get_circle() const {
    return _data->circle;
}

float Sphere::get_radius() const {
    return _data->radius;
}

unsigned int Sphere::get_num_segments() const {
    return _data->segments;
}

} // namespace ksc
