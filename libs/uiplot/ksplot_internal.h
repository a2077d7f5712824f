// What the plot kinds share: the vertex room of a draw list, tick steps and frame sizes.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace ksplot {

// Draw lists index their vertices with 16 bits and the UI's back end draws no larger lists: a plot
// stops adding marks before the list is full.
constexpr unsigned kVertexRoom = 60000;
inline bool room(const ImDrawList* d, unsigned vertices) {
    return d->_VtxCurrentIdx + vertices < kVertexRoom;
}

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about `parts`.
double nice_step(double range, double parts);

// The spacing of major grid lines over `range`, each cut into `subticks` steps: `size`, widened by
// 2, 5, 10, 20... times when the range would need more than `max_lines` lines, so that the grid
// always covers the whole range. 0 when there is no grid to draw.
double grid_major(double range, double size, int subticks, int max_lines);

// A frame's width and height: finite, between 1 and 8192; 0 or less takes the fallback.
float frame_extent(float value, float fallback);

// Lines at every `step` from `from` to `to`, at most `max_lines`; calls line(value).
template <class F> void each_step(double from, double to, double step, int max_lines, F&& line) {
    if (!(step > 0.0) || !(to >= from)) return;
    const double first = std::ceil(from / step) * step;
    for (int i = 0; i < max_lines; ++i) {
        const double v = first + step * i;
        if (v > to + step * 1e-6) break;
        line(v);
    }
}

// Grid lines over [from, to], `major` apart with `subticks` steps between them, at most `max_lines`;
// calls line(value, is_major).
template <class F>
void each_grid_line(double from, double to, double major, int subticks, int max_lines, F&& line) {
    const double step = major / subticks;
    if (!(step > 0.0) || !std::isfinite(step) || !(to >= from)) return;
    const double first = std::ceil(from / step);
    for (int i = 0; i < max_lines; ++i) {
        const double j = first + i;
        const double v = j * step;
        if (v > to + step * 1e-6) break;
        line(v, std::fmod(std::fabs(j), static_cast<double>(subticks)) == 0.0);
    }
}

} // namespace ksplot
