// A sphere shown as a wire frame of three great circles, in the XZ, XY and YZ planes of its frame:
// one line circle, held as a child, drawn three times per frame with three orientations, optionally
// in the axis colours green, blue and red.
#pragma once

#include "objects/ksc_object.h"
#include "base/ksc_vec.h"

namespace ksc {

class Circle;
class Renderer;

class Sphere : public Object {
public:
    Sphere();
    ~Sphere() override;

    // Builds the circle when a parameter change asks for it; 1 otherwise. Children are not visited.
    int build(Node* node = nullptr) override;
    int _build() override;
    int _render(Renderer* renderer) override;
    // Releases the circle; the next build makes a new one.
    int _cleanup(Renderer* renderer) override;

    // Takes effect at the next build.
    void set_params(float radius, unsigned int segments, float r, float g, float b, float a);
    // Both change a built circle at once, without a rebuild.
    void update_radius(float radius);
    void update_color(float r, float g, float b, float a);
    void enable_rgb_color(bool state);

    Circle* get_circle() const;
    float get_radius() const;
    unsigned int get_num_segments() const;

private:
    struct SphereData;
    SphereData* _data;
};

} // namespace ksc
