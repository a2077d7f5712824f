// The reference grid of a scene: a rectangle in the local XZ plane, centred on the origin, with
// inner lines, a border and the two axis lines, drawn by moving one line to every grid line in turn.
#pragma once

#include "objects/ksc_object.h"
#include "base/ksc_vec.h"

namespace ksc {

class Line;
class Renderer;

class Grid : public Object {
public:
    Grid();
    // Releases a drawing line that no clean-up released (GPU buffers only go with a renderer).
    ~Grid() override;

    int _cleanup(Renderer* renderer) override;
    int _render(Renderer* renderer) override;

    void set_size(float size_x, float size_z);
    void set_num_subdiv(int num_subdiv_x, int num_subdiv_z);
    void set_main_lines_color(float r, float g, float b, float a);
    void set_lines_color(float r, float g, float b, float a);
    void set_main_x_axis_color(float r, float g, float b, float a);
    void set_main_z_axis_color(float r, float g, float b, float a);
    void set_display_lines_options(bool display_main_lines, bool display_lines);

private:
    void _draw(Renderer* renderer, const vec3& a, const vec3& b);
    void _set_color(const vec4& c);

    float size_x = 10.0f;
    float size_z = 10.0f;
    int num_subdiv_x = 10;
    int num_subdiv_z = 10;
    bool display_main_lines = true;
    bool display_lines = true;
    vec4 main_lines_color{1.0f, 1.0f, 0.0f, 1.0f};
    vec4 lines_color{0.7f, 0.7f, 0.7f, 1.0f};
    vec4 main_x_axis_color{1.0f, 0.0f, 0.0f, 1.0f};
    vec4 main_z_axis_color{0.0f, 0.0f, 1.0f, 1.0f};
    Line* line = nullptr;
};

} // namespace ksc
