/*
 * Plots curves over two axis lines, each curve holding its points from one of two sources. Values
 * set by point index go to the curve at once and are also kept unshifted; appended positions wait
 * in a queue and are laid out along the x axis at each draw, overwriting the curve's first points.
 * While the viewport is enabled, coordinates are moved by half its size, which puts the origin at
 * its centre. The layout reads the x axis ends as they were given, both 0 at first, so set the x
 * axis before drawing appended positions.
 */
#include "objects/ksc_graph2d.h"

#include "geometry/ksc_geometry_core.h"
#include "base/ksc_log.h"
#include "objects/ksc_polyline_shapes.h"

#include <algorithm>
#include <deque>
#include <new>
#include <vector>

namespace ksc {

// Owns one curve and the unshifted copy of its indexed values. Indexed values and appended
// positions are stored apart: the first are shifted again when the viewport changes, the second at
// each layout.
struct _Curve2D {
    uint32_t diff_points = 0;
    uint32_t num_drawn = 0;
    Curve* curve = nullptr;
    vec4* values = nullptr;
    // The newest appended positions, oldest first, at most the curve's point count.
    std::deque<vec4> positions;
    // Positions dropped from the front so far: what an untrimmed list would hold before them.
    uint64_t num_dropped = 0;

    ~_Curve2D() { cleanup(nullptr); }

    // Runs twice for a killed curve: once with the renderer, then again from the destructor with
    // null. Clearing both pointers turns the second run into a no-op.
    void cleanup(Renderer* renderer) {
        if (curve) {
            curve->_cleanup(renderer);
            delete curve;
            curve = nullptr;
        }
        delete[] values;
        values = nullptr;
    }
};

struct Graph2d::Graph2dData {
    std::vector<_Curve2D*> curves;
};

Graph2d::Graph2d() : graph_data(new Graph2dData), axis_line(new Line) {
    set_type(NODE_TYPE_GRAPH_2D);
}

Graph2d::~Graph2d() {
    axis_line->release(nullptr, nullptr);
    for (_Curve2D* e : graph_data->curves)
        delete e;
    delete graph_data;
}

// ---- Curves ----

Curve* Graph2d::create_curve(unsigned int num_points) {
    // The entry joins the list only when the curve and its values both exist, so a failure at any
    // step can delete the entry, which frees what was made so far, and leave the graph unchanged.
    _Curve2D* e = new (std::nothrow) _Curve2D;
    if (!e) return nullptr;
    e->curve = new (std::nothrow) Curve;
    if (!e->curve || !e->curve->alloc(num_points)) {
        delete e;
        return nullptr;
    }
    e->values = new (std::nothrow) vec4[num_points];
    if (!e->values) {
        LogMgr::get()->tracef_error("std::bad_alloc exception caught - what: %s", "std::bad_alloc");
        delete e;
        return nullptr;
    }
    e->num_drawn = num_points;
    graph_data->curves.push_back(e);
    return e->curve;
}

int Graph2d::kill_curve(Renderer* renderer, Curve* curve) {
    if (!curve) return 0;
    std::vector<_Curve2D*>& list = graph_data->curves;
    for (auto it = list.begin(); it != list.end(); ++it) {
        // Matching is by pointer, so a curve this graph does not hold is left alone and gives 0.
        // The entry is copied out before the erase, which invalidates the iterator.
        if ((*it)->curve != curve) continue;
        _Curve2D* e = *it;
        list.erase(it);
        e->cleanup(renderer);
        delete e;
        return 1;
    }
    return 0;
}

int Graph2d::kill_all_curves(Renderer* renderer) {
    for (_Curve2D* e : graph_data->curves) {
        e->cleanup(renderer);
        delete e;
    }
    graph_data->curves.clear();
    return 1;
}

int Graph2d::get_num_curves() const {
    return static_cast<int>(graph_data->curves.size());
}

_Curve2D* Graph2d::_entry(unsigned int index) const {
    return index < graph_data->curves.size() ? graph_data->curves[index] : nullptr;
}

Curve* Graph2d::get_curve(unsigned int index) const {
    _Curve2D* e = _entry(index);
    return e ? e->curve : nullptr;
}

// ---- Feeding values ----

int Graph2d::add_curve_position(unsigned int index, const vec4& position) {
    _Curve2D* e = _entry(index);
    if (!e) return 0;
    e->positions.push_back(position);
    // With 4 points, a fifth position drops the first and num_dropped becomes 1. At least one
    // position stays even for a curve of no points.
    const size_t keep = std::max<size_t>(e->curve->get_num_points(), 1);
    while (e->positions.size() > keep) {
        e->positions.pop_front();
        ++e->num_dropped;
    }
    return 1;
}

int Graph2d::add_curve_scalar(unsigned int index, float value) {
    return add_curve_position(index, vec4(0.0f, value, 0.0f, 1.0f));
}

vec4 Graph2d::_shift_int(const vec4& v) const {
    if (!viewport_enabled) return v;
    // The halves are whole numbers here: a width of 801 shifts x by 400, whereas the layout of
    // appended positions uses 400.5.
    return vec4(v.x + float(-(viewport.width / 2)), v.y + float(-(viewport.height / 2)), v.z, v.w);
}

int Graph2d::set_curve_value(unsigned int curve_index, unsigned int point_index, const vec4& value) {
    _Curve2D* e = _entry(curve_index);
    // The graph's own values have one entry per point: nothing is written past them.
    if (!e || !e->values || point_index >= e->curve->get_num_points()) return 0;
    // The value is stored as given and only the curve receives the shifted one. Storing the
    // shifted value would add a further shift at each viewport change.
    e->values[point_index] = value;
    e->curve->set_value(point_index, _shift_int(value));
    return 1;
}

int Graph2d::set_curve_value(unsigned int curve_index, unsigned int point_index, float x, float y, float z,
                             float w) {
    return set_curve_value(curve_index, point_index, vec4(x, y, z, w));
}

int Graph2d::set_curve_color(unsigned int index, float r, float g, float b, float a) {
    _Curve2D* e = _entry(index);
    if (!e) return 0;
    e->curve->set_vertices_color(r, g, b, a, nullptr);
    return 1;
}

// Lays the newest positions out from the x axis start. With 4 points, 6 positions appended and an
// axis from 0 to 100, 2 are already dropped, skip is 2, first is 0, and x runs 0, 25, 50, 75; the
// end coordinate itself is not reached. The appended x is replaced, and y is raised by the axis's
// own y. A curve of no points gets a count of 0, so the infinite step is not used.
int Graph2d::_sync(_Curve2D* e) {
    if (e->positions.empty()) return 0;
    const uint32_t points = e->curve->get_num_points();
    const uint64_t n = e->num_dropped + e->positions.size();
    const float x0 = x_axis_start_given.x, x1 = x_axis_end_given.x, y0 = x_axis_start_given.y;
    const float step = (x1 - x0) / float(points);
    const uint64_t skip = n > points ? n - points : 0;
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(points, n));
    // A very long feed saturates the 32-bit count instead of wrapping round to a small one.
    e->diff_points = static_cast<uint32_t>(std::min<uint64_t>(skip, 0xFFFFFFFFu));
    // The list holds the newest positions only; the first one shown sits `skip` after the oldest
    // ever appended.
    const size_t first = static_cast<size_t>(skip - e->num_dropped);
    const float hw = float(viewport.width) / 2.0f, hh = float(viewport.height) / 2.0f;
    float x = x0;
    for (uint32_t i = 0; i < count; ++i, x += step) {
        vec4 v = e->positions[first + i];
        v.x = x;
        v.y = v.y + y0;
        if (viewport_enabled) {
            v.x = x - hw;
            v.y = v.y - hh;
        }
        e->curve->set_value(i, v);
    }
    e->num_drawn = count;
    return static_cast<int>(count);
}

int Graph2d::sync_curve_scalars(unsigned int index) {
    _Curve2D* e = _entry(index);
    return e ? _sync(e) : 0;
}

int Graph2d::curve_get_diff_points(unsigned int index) const {
    _Curve2D* e = _entry(index);
    return e ? static_cast<int>(e->diff_points) : 0;
}

int Graph2d::curve_get_num_positions(unsigned int index) const {
    _Curve2D* e = _entry(index);
    return e ? static_cast<int>(e->positions.size()) : 0;
}

// ---- Drawing ----

int Graph2d::draw_curve(Renderer* renderer, unsigned int index) {
    _Curve2D* e = _entry(index);
    if (!e) return 0;
    // Without appended positions the layout does nothing and num_drawn keeps its value, at first
    // the full point count, so a curve filled by index is drawn whole. With 3 positions in a curve
    // of 10, the range ends after 3 and the unfilled points stay hidden.
    _sync(e);
    if (GeometryCore* store = e->curve->get_polyline_data())
        store->set_vertex_draw_range(0, static_cast<int>(e->num_drawn));
    e->curve->render(renderer, nullptr);
    return 1;
}

int Graph2d::draw_all_curves(Renderer* renderer) {
    for (unsigned int i = 0; i < graph_data->curves.size(); ++i)
        draw_curve(renderer, i);
    return 1;
}

void Graph2d::draw_axis(Renderer* renderer) {
    // One line object draws both axes, so its ends and colours must be set again before each
    // render.
    axis_line->set_start_position(x_axis_start.get_vec3());
    axis_line->set_end_position(x_axis_end.get_vec3());
    axis_line->set_start_color(x_axis_start_color);
    axis_line->set_end_color(x_axis_end_color);
    axis_line->render(renderer, nullptr);
    axis_line->set_start_position(y_axis_start.get_vec3());
    axis_line->set_end_position(y_axis_end.get_vec3());
    axis_line->set_start_color(y_axis_start_color);
    axis_line->set_end_color(y_axis_end_color);
    axis_line->render(renderer, nullptr);
}

// ---- Axes and viewport ----

void Graph2d::set_x_axis_positions(const vec4& start, const vec4& end) {
    // The ends are kept as given beside the shifted ones: the curve layout and later viewport
    // changes start from them, so shifts do not add up.
    x_axis_start_given = start;
    x_axis_end_given = end;
    x_axis_start = _shift_int(start);
    x_axis_end = _shift_int(end);
}

void Graph2d::set_y_axis_positions(const vec4& start, const vec4& end) {
    y_axis_start_given = start;
    y_axis_end_given = end;
    y_axis_start = _shift_int(start);
    y_axis_end = _shift_int(end);
}

void Graph2d::set_x_axis_color(const vec4& start, const vec4& end) {
    x_axis_start_color = start;
    x_axis_end_color = end;
}

void Graph2d::set_y_axis_color(const vec4& start, const vec4& end) {
    y_axis_start_color = start;
    y_axis_end_color = end;
}

void Graph2d::enable_viewport(bool state) {
    // Axis ends already stored keep their shift until they are next set; appended positions follow
    // the new state at their next layout.
    viewport_enabled = state;
}

bool Graph2d::is_viewport_enabled() const {
    return viewport_enabled;
}

void Graph2d::set_viewport(int x, int y, int width, int height) {
    viewport.set(x, y, width, height);
    if (!viewport_enabled) return;
    for (_Curve2D* e : graph_data->curves) {
        if (!e->values) continue;
        const uint32_t n = e->curve->get_num_points();
        // Indexed values are shifted afresh from their unshifted copies. Appended positions need
        // no work here, since the next draw lays them out with the new size.
        for (uint32_t j = 0; j < n; ++j)
            e->curve->set_value(j, _shift_int(e->values[j]));
    }
    set_x_axis_positions(x_axis_start_given, x_axis_end_given);
    set_y_axis_positions(y_axis_start_given, y_axis_end_given);
}

// ---- Node operations ----

int Graph2d::_render(Renderer* renderer) {
    draw_axis(renderer);
    draw_all_curves(renderer);
    return 1;
}

int Graph2d::_cleanup(Renderer* renderer) {
    kill_all_curves(renderer);
    // The line object itself remains after this call; the destructor releases it.
    axis_line->_cleanup(renderer);
    return 1;
}

} // namespace ksc
