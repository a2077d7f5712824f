// Scrolling plots: curves fed with positions or scalars, laid out left to right between the X axis's
// two x coordinates so that a curve of N points shows its last N values, over two axis lines.
#pragma once

#include "objects/ksc_object.h"
#include "base/ksc_vec.h"
#include "base/ksc_viewport.h"

#include <cstdint>

namespace ksc {

class Curve;
class Line;
class Renderer;

// One curve of a graph. Only the last `num_points` appended positions can ever be drawn, so older
// ones are dropped as new ones arrive: a graph fed every frame keeps bounded memory.
struct _Curve2D;

class Graph2d : public Object {
public:
    struct Graph2dData;

    Graph2d();
    ~Graph2d() override;

    int _cleanup(Renderer* renderer) override;
    int _render(Renderer* renderer) override;

    // ---- Curves ----
    // The new curve, the handle for kill_curve; null when it cannot be allocated.
    Curve* create_curve(unsigned int num_points);
    int kill_curve(Renderer* renderer, Curve* curve);
    int kill_all_curves(Renderer* renderer);
    int get_num_curves() const;
    Curve* get_curve(unsigned int index) const;

    // ---- Feeding values: 0 for an index past the curves ----
    int add_curve_position(unsigned int index, const vec4& position);
    int add_curve_scalar(unsigned int index, float value);
    // 0 as well for a point index past the curve's points.
    int set_curve_value(unsigned int curve_index, unsigned int point_index, const vec4& value);
    int set_curve_value(unsigned int curve_index, unsigned int point_index, float x, float y, float z,
                        float w);
    int set_curve_color(unsigned int index, float r, float g, float b, float a);
    int sync_curve_scalars(unsigned int index);
    int curve_get_diff_points(unsigned int index) const;
    // Appended positions the curve still keeps: never more than its point count.
    int curve_get_num_positions(unsigned int index) const;

    // ---- Drawing ----
    int draw_curve(Renderer* renderer, unsigned int index);
    int draw_all_curves(Renderer* renderer);
    void draw_axis(Renderer* renderer);

    // ---- Axes and viewport ----
    void set_x_axis_positions(const vec4& start, const vec4& end);
    void set_y_axis_positions(const vec4& start, const vec4& end);
    void set_x_axis_color(const vec4& start, const vec4& end);
    void set_y_axis_color(const vec4& start, const vec4& end);
    void enable_viewport(bool state);
    bool is_viewport_enabled() const;
    void set_viewport(int x, int y, int width, int height);
    const Viewport& get_viewport() const { return viewport; }

private:
    _Curve2D* _entry(unsigned int index) const;
    vec4 _shift_int(const vec4& v) const;
    int _sync(_Curve2D* entry);

    Graph2dData* graph_data;
    Line* axis_line;
    Viewport viewport;
    bool viewport_enabled = true;
    vec4 x_axis_start{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 x_axis_end{100.0f, 0.0f, 0.0f, 1.0f};
    vec4 x_axis_start_color{1.0f, 1.0f, 1.0f, 1.0f};
    vec4 x_axis_end_color{1.0f, 1.0f, 1.0f, 1.0f};
    vec4 y_axis_start{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 y_axis_end{0.0f, 100.0f, 0.0f, 1.0f};
    vec4 y_axis_start_color{1.0f, 1.0f, 1.0f, 1.0f};
    vec4 y_axis_end_color{1.0f, 1.0f, 1.0f, 1.0f};
    vec4 x_axis_start_given{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 x_axis_end_given{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 y_axis_start_given{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 y_axis_end_given{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace ksc
