// A small keyed curve in 3D: keys (t, x, y, z) added by the caller, the point at any t given by a
// uniform Catmull-Rom spline through them, drawn by sampling it into a line strip.
#pragma once

#include "objects/ksc_object.h"
#include "base/ksc_vec.h"

#include <cstdint>
#include <vector>

namespace ksc {

class Polyline;
class Renderer;

class MiniSpline : public Object {
public:
    struct MiniSplineData {
        std::vector<vec4*> keys; // (t, x, y, z), in the order added
        vec4* packed_keys = nullptr;
        bool values_changed = true;
        bool keys_added = true;
        bool geometry_changed = true;
        Polyline* line = nullptr;
        uint32_t num_segments = 1000;
    };

    MiniSpline();
    ~MiniSpline() override;

    int render(Renderer* renderer, Node* node = nullptr) override;
    // Deletes the keys and releases the drawing line.
    int _cleanup(Renderer* renderer) override;

    int add_keyframe(float t, float x, float y, float z);
    bool set_keyframe(unsigned int i, float t, float x, float y, float z);
    int get_num_keyframes() const;
    // Outside the keys' parameters t is clamped to them; no key gives (0, 0, 0), one key its point.
    void get_value(float t, float* out);
    // `num_keys` records of dim + 1 floats (the parameter, then the values), in increasing order.
    static void eval_spline(const float* keys, int num_keys, int dim, float t, float* out);

private:
    void _release_line(Renderer* renderer);

    MiniSplineData* spline_data;
};

} // namespace ksc
