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

} // namespace ksplot
