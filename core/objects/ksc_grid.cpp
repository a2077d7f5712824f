/*
 * Draws a flat grid by moving a single line object through the wanted positions and rendering it
 * each time. Sizes, subdivisions and colours are only stored by the setters and read at the next
 * render, so no geometry has to be rebuilt when they change. The line is made at the first render
 * and dropped by the clean-up, after which another render makes a new one.
 */
#include "objects/ksc_grid.h"

#include "objects/ksc_polyline_shapes.h"

namespace ksc {

Grid::Grid() {
    set_type(NODE_TYPE_GRID);
}

Grid::~Grid() {
    if (!line) return;
    remove_child(line);
    line->release(nullptr);
}

void Grid::set_size(float x, float z) {
    size_x = x;
    size_z = z;
}

void Grid::set_num_subdiv(int x, int z) {
    num_subdiv_x = x;
    num_subdiv_z = z;
}

void Grid::set_main_lines_color(float r, float g, float b, float a) {
    main_lines_color = vec4(r, g, b, a);
}
void Grid::set_lines_color(float r, float g, float b, float a) {
    lines_color = vec4(r, g, b, a);
}
void Grid::set_main_x_axis_color(float r, float g, float b, float a) {
    main_x_axis_color = vec4(r, g, b, a);
}
void Grid::set_main_z_axis_color(float r, float g, float b, float a) {
    main_z_axis_color = vec4(r, g, b, a);
}
void Grid::set_display_lines_options(bool main_lines, bool lines) {
    display_main_lines = main_lines;
    display_lines = lines;
}

// Needs the line to exist, as does the drawing helper below; the render creates it before calling
// either.
void Grid::_set_color(const vec4& c) {
    line->set_start_color(c);
    line->set_end_color(c);
}

void Grid::_draw(Renderer* renderer, const vec3& a, const vec3& b) {
    line->set_start_position(a);
    line->set_end_position(b);
    line->render(renderer, nullptr);
}

int Grid::_render(Renderer* renderer) {
    if (!line) {
        // The grid takes its own reference before adding the line as a child, and gives it back in
        // the clean-up or the destructor.
        line = new Line;
        line->add_ref();
        add_child(line);
    }
    const float hw = size_x / 2.0f, hd = size_z / 2.0f;
    // A size of 10 with 10 subdivisions gives a step of 1, starting from -5.
    const float sx = size_x / static_cast<float>(num_subdiv_x);
    const float sz = size_z / static_cast<float>(num_subdiv_z);

    if (display_lines) {
        _set_color(lines_color);
        // With the main lines on, the border and the axis are theirs: inner lines skip them. The step
        // is added once per index, skipped ones included.
        const int first = display_main_lines ? 1 : 0;
        // Added, not multiplied: with no subdivision the step is infinite and 0 x step no number.
        float x = first ? -hw + sx : -hw;
        // With 10 subdivisions and main lines on, i runs from 1 to 9 and skips 5, giving 8 lines
        // at -4 to -1 and 1 to 4. With main lines off it runs from 0 to 10 and draws 11, border
        // and centre included.
        for (int i = first; display_main_lines ? i < num_subdiv_x : i <= num_subdiv_x; ++i, x += sx)
            if (!display_main_lines || i != num_subdiv_x / 2)
                _draw(renderer, vec3(x, 0.0f, -hd), vec3(x, 0.0f, hd));
        float z = first ? -hd + sz : -hd;
        for (int i = first; display_main_lines ? i < num_subdiv_z : i <= num_subdiv_z; ++i, z += sz)
            if (!display_main_lines || i != num_subdiv_z / 2)
                _draw(renderer, vec3(-hw, 0.0f, z), vec3(hw, 0.0f, z));
    }
    if (display_main_lines) {
        _set_color(main_lines_color);
        _draw(renderer, vec3(-hw, 0.0f, -hd), vec3(-hw, 0.0f, hd));
        _draw(renderer, vec3(hw, 0.0f, -hd), vec3(hw, 0.0f, hd));
        _draw(renderer, vec3(-hw, 0.0f, -hd), vec3(hw, 0.0f, -hd));
        _draw(renderer, vec3(-hw, 0.0f, hd), vec3(hw, 0.0f, hd));
        _set_color(main_x_axis_color);
        _draw(renderer, vec3(-hw, 0.0f, 0.0f), vec3(hw, 0.0f, 0.0f));
        _set_color(main_z_axis_color);
        _draw(renderer, vec3(0.0f, 0.0f, -hd), vec3(0.0f, 0.0f, hd));
    }
    return 1;
}

int Grid::_cleanup(Renderer* renderer) {
    if (line) {
        // The line leaves the child list before its reference is given back, and the null pointer
        // keeps the destructor from releasing it again.
        remove_child(line);
        line->release(renderer, nullptr);
        line = nullptr;
    }
    // Materials and a program given to the grid are released as for any object.
    return Object::_cleanup(renderer);
}

} // namespace ksc
