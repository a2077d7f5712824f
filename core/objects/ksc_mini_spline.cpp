/*
 * Keeps keys one by one on the heap, evaluates the curve through them and draws it as a polyline.
 * Edits only raise flags: get_value rebuilds or refills a packed array from the keys when it is
 * next asked for a point, and render resamples the line only after such a flag. Both rely on the
 * static eval_spline, which works on plain float records. Nothing here sorts the keys, so they
 * have to be added in increasing t.
 */
#include "objects/ksc_mini_spline.h"

#include "objects/ksc_polyline.h"

#include <new>

namespace ksc {

namespace {

// Rows weigh control points k - 2, k - 1, k and k + 1 of the segment from key k - 1 to key k.
const signed char kCatmullRom[4][4] = {{-1, 2, -1, 0}, {3, -5, 0, 2}, {-3, 4, 1, 0}, {1, -1, 0, 0}};

} // namespace

MiniSpline::MiniSpline() : spline_data(new MiniSplineData) {
    set_type(NODE_TYPE_MINI_SPLINE);
}

MiniSpline::~MiniSpline() {
    for (vec4* k : spline_data->keys)
        delete k;
    delete[] spline_data->packed_keys;
    _release_line(nullptr);
    delete spline_data;
}

int MiniSpline::add_keyframe(float t, float x, float y, float z) {
    spline_data->keys.push_back(new vec4(t, x, y, z));
    spline_data->values_changed = spline_data->keys_added = spline_data->geometry_changed = true;
    return static_cast<int>(spline_data->keys.size()) - 1;
}

bool MiniSpline::set_keyframe(unsigned int i, float t, float x, float y, float z) {
    if (i >= spline_data->keys.size()) return false;
    *spline_data->keys[i] = vec4(t, x, y, z);
    // The number of keys is unchanged, so the packed array is refilled in place, not reallocated.
    spline_data->values_changed = spline_data->geometry_changed = true;
    return true;
}

int MiniSpline::get_num_keyframes() const {
    return static_cast<int>(spline_data->keys.size());
}

void MiniSpline::eval_spline(const float* keys, int n, int dim, float t, float* out) {
    if (!out || dim < 1) return;
    for (int j = 0; j < dim; ++j)
        out[j] = 0.0f;
    if (!keys || n < 1) return;
    const int stride = dim + 1;
    auto param = [&](int k) { return keys[stride * k]; };
    auto value = [&](int k, int j) { return keys[stride * k + 1 + j]; };
    // The curve passes through its keys: at or past the last key, and with a single key, it is that
    // key's point; before the first key (or for a t that is no number) it starts at the first.
    if (n == 1 || t >= param(n - 1)) {
        for (int j = 0; j < dim; ++j)
            out[j] = value(n - 1, j);
        return;
    }
    if (!(t >= param(0))) t = param(0);

    // t is now at least the first parameter, so the scan passes key 0. With keys at 0, 1, 2, 3 and
    // t = 1.5 it stops at k = 2, where h = 0.5 gives the weights -0.0625, 0.5625, 0.5625, -0.0625
    // for keys 0 to 3.
    int k = 0;
    while (k < n && t >= param(k))
        ++k;
    const float t0 = param(k - 1), t1 = param(k);
    const float h = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0f;
    for (int i = 0; i < 4; ++i) {
        // An end segment lacks a neighbour on one side, and the end key stands in for it: k = 1
        // with i = 0 gives -1, which becomes 0.
        int c = k + i - 2;
        if (c < 0) c = 0;
        if (c > n - 1) c = n - 1;
        const signed char* row = kCatmullRom[i];
        const float b = 0.5f * (((row[0] * h + row[1]) * h + row[2]) * h + row[3]);
        for (int j = 0; j < dim; ++j)
            out[j] += b * value(c, j);
    }
}

void MiniSpline::get_value(float t, float* out) {
    if (!out) return;
    MiniSplineData& d = *spline_data;
    if (d.keys_added) {
        d.keys_added = false;
        delete[] d.packed_keys;
        // One element is allocated even without keys, so null after this line means that the
        // allocation failed.
        d.packed_keys = new (std::nothrow) vec4[d.keys.size() ? d.keys.size() : 1];
        d.values_changed = true;
    }
    if (!d.packed_keys) {
        d.keys_added = true; // try again next time
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    if (d.values_changed) {
        d.values_changed = false;
        for (size_t i = 0; i < d.keys.size(); ++i)
            d.packed_keys[i] = *d.keys[i];
    }
    // The vec4 array is read as records of four floats with t in x, so vec4 has to stay four
    // packed floats.
    eval_spline(&d.packed_keys[0].x, static_cast<int>(d.keys.size()), 3, t, out);
}

int MiniSpline::render(Renderer* renderer, Node* node) {
    MiniSplineData& d = *spline_data;
    if (!d.line) {
        d.line = new Polyline;
        d.line->free_polyline_data();
        d.line->alloc_vertex_data(d.num_segments);
    }
    if (d.geometry_changed) {
        d.geometry_changed = false;
        // Samples sit at i / num_segments, 0 to 0.999 for 1000, so the line shows keys whose t
        // lies between 0 and 1.
        for (uint32_t i = 0; i < d.num_segments; ++i) {
            const float t = float(i) / float(d.num_segments);
            float p[3] = {0.0f, 0.0f, 0.0f};
            get_value(t, p);
            d.line->set_vertex_position(i, vec4(p[0], p[1], p[2], 1.0f));
        }
    }
    d.line->render(renderer, nullptr);
    return Node::render(renderer, node);
}

void MiniSpline::_release_line(Renderer* renderer) {
    if (!spline_data->line) return;
    spline_data->line->release(renderer, nullptr);
    // With the pointer cleared, the destructor can follow _cleanup without a second release.
    spline_data->line = nullptr;
}

int MiniSpline::_cleanup(Renderer* renderer) {
    MiniSplineData& d = *spline_data;
    for (vec4* k : d.keys)
        delete k;
    d.keys.clear();
    delete[] d.packed_keys;
    d.packed_keys = nullptr;
    // The packed array and the line are gone, so a later render has to fill its new line even if
    // no key was added in between.
    d.keys_added = d.values_changed = d.geometry_changed = true;
    _release_line(renderer);
    return Object::_cleanup(renderer);
}

} // namespace ksc
