/*
 * Keeps an object's local box together with its transformed world box, and tests world volumes
 * against six view planes. Setting or merging local bounds only marks the volume dirty; sizes,
 * centres and the world box stay stale until BoundingVolume::update runs with the object's matrix.
 * Frustum::update derives inward planes, scaled so that a plane value is a signed distance. The
 * checks that take a volume read its absolute fields alone, so both updates must come before them.
 */
#include "base/ksc_bounding_volume.h"

namespace ksc {

BoundingVolume::BoundingVolume() {
    reset();
}

BoundingVolume& BoundingVolume::operator=(const BoundingVolume& o) {
    aabb_min = o.get_aabb_min();
    aabb_max = o.get_aabb_max();
    absolute_aabb_min = o.get_absolute_aabb_min();
    absolute_aabb_max = o.get_absolute_aabb_max();
    // The flag travels with the values: a copy of a volume that awaits an update awaits it too.
    dirty = o.is_dirty();
    sphere_radius = o.get_sphere_radius();
    absolute_sphere_radius = o.get_absolute_sphere_radius();
    aabb_size = o.get_aabb_size();
    absolute_aabb_size = o.get_absolute_aabb_size();
    center = o.get_center();
    absolute_center = o.get_absolute_center();
    return *this;
}

void BoundingVolume::reset() {
    aabb_min.set(1e30f, 1e30f, 1e30f, 1.0f);
    aabb_max.set(-1e30f, -1e30f, -1e30f, 1.0f);
    absolute_aabb_min = aabb_min;
    absolute_aabb_max = aabb_max;
    sphere_radius = 0.0f;
    absolute_sphere_radius = 0.0f;
    aabb_size.set(0.0f, 0.0f, 0.0f, 1.0f);
    absolute_aabb_size = aabb_size;
    center = aabb_size;
    absolute_center = aabb_size;
    dirty = false;
}

void BoundingVolume::merge(const BoundingVolume& o) {
    const vec4& omin = o.get_aabb_min();
    const vec4& omax = o.get_aabb_max();
    if (omin.x < aabb_min.x) aabb_min.x = omin.x;
    if (omin.y < aabb_min.y) aabb_min.y = omin.y;
    if (omin.z < aabb_min.z) aabb_min.z = omin.z;
    if (omax.x > aabb_max.x) aabb_max.x = omax.x;
    if (omax.y > aabb_max.y) aabb_max.y = omax.y;
    if (omax.z > aabb_max.z) aabb_max.z = omax.z;
    // Set even when nothing grew. Until the next update, size, centre and the absolute box still
    // describe the bounds before the merge.
    dirty = true;
}

void BoundingVolume::_update_corners(vec4 corners[8], const vec4& c, const vec4& size) {
    float hx = size.x / 2.0f, hy = size.y / 2.0f, hz = size.z / 2.0f;
    float x0 = c.x - hx, x1 = c.x + hx, y0 = c.y - hy, y1 = c.y + hy, z0 = c.z - hz, z1 = c.z + hz;
    const float xyz[8][3] = {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0},
                             {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}};
    for (int i = 0; i < 8; ++i) {
        corners[i].x = xyz[i][0];
        corners[i].y = xyz[i][1];
        corners[i].z = xyz[i][2];
    }
}

namespace {

// x, y, z only: the w of size and centre stays as it was.
void size_and_center(const vec4& lo, const vec4& hi, vec4& size, vec4& center) {
    size.x = hi.x - lo.x;
    size.y = hi.y - lo.y;
    size.z = hi.z - lo.z;
    center.x = lo.x + size.x / 2.0f;
    center.y = lo.y + size.y / 2.0f;
    center.z = lo.z + size.z / 2.0f;
}

} // namespace

void BoundingVolume::update(const mat4& m) {
    size_and_center(aabb_min, aabb_max, aabb_size, center);

    vec4 corners[8];
    _update_corners(corners, center, aabb_size);
    // Corners are used without division by w.
    for (vec4& c : corners)
        c = m * c;

    vec4& lo = absolute_aabb_min;
    vec4& hi = absolute_aabb_max;
    // Seeding from a real corner drops the previous absolute box, which could otherwise only grow.
    // A 2 x 2 square about the origin, turned 45 degrees around z, has its corners about 1.41 out
    // on the axes, so its absolute width becomes 2.83.
    lo.x = hi.x = corners[0].x;
    lo.y = hi.y = corners[0].y;
    lo.z = hi.z = corners[0].z;
    for (int i = 1; i < 8; ++i) {
        const vec4& c = corners[i];
        if (c.x <= lo.x) lo.x = c.x;
        if (c.y <= lo.y) lo.y = c.y;
        if (c.z <= lo.z) lo.z = c.z;
        if (c.x >= hi.x) hi.x = c.x;
        if (c.y >= hi.y) hi.y = c.y;
        if (c.z >= hi.z) hi.z = c.z;
    }

    // The sphere test on a volume reads this copy, so a radius given to set_sphere_radius counts
    // in culling only after an update.
    absolute_sphere_radius = sphere_radius;
    size_and_center(lo, hi, absolute_aabb_size, absolute_center);
    dirty = false;
}

namespace {

enum { RIGHT, LEFT, BOTTOM, TOP, NEAR_PLANE, FAR_PLANE };

inline float plane_value(const float* p, float x, float y, float z) {
    return p[0] * x + p[1] * y + p[2] * z + p[3];
}

} // namespace

Frustum::Frustum() {
    for (auto& p : planes)
        for (float& v : p)
            v = 0.0f;
    combined.zero();
}

void Frustum::update(const mat4* projection, const mat4* view) {
    combined = *projection * *view;
    const float* c = combined.m;
    // Pass i gathers coefficient i of every plane; m[i * 4 + r] is row r, column i. The right clip
    // condition x <= w means (row 3 - row 0) · point >= 0, hence r3 - r0.
    for (int i = 0; i < 4; ++i) {
        float r0 = c[i * 4 + 0], r1 = c[i * 4 + 1], r2 = c[i * 4 + 2], r3 = c[i * 4 + 3];
        planes[RIGHT][i] = r3 - r0;
        planes[LEFT][i] = r3 + r0;
        planes[BOTTOM][i] = r3 + r1;
        planes[TOP][i] = r3 - r1;
        planes[NEAR_PLANE][i] = r3 + r2;
        planes[FAR_PLANE][i] = r3 - r2;
    }
    for (auto& p : planes) {
        float len = sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A degenerate matrix leaves a plane without a normal; keep it as it is rather than NaN.
        if (len == 0.0f) continue;
        // The d term is scaled as well, or plane values would not be distances: (0, 0, 2, 6)
        // becomes (0, 0, 1, 3), and a point at z = -1 lies 2 inside.
        float inv = 1.0f / len;
        for (float& v : p)
            v *= inv;
    }
}

bool Frustum::check_point(float x, float y, float z, bool skip_far) const {
    int n = skip_far ? 5 : 6;
    // The negated comparison also refuses a NaN coordinate. Planes still all zero from the
    // constructor refuse every point.
    for (int i = 0; i < n; ++i)
        if (!(plane_value(planes[i], x, y, z) > 0.0f)) return false;
    return true;
}

bool Frustum::check_sphere(const vec4& c, float radius, bool skip_far) const {
    int n = skip_far ? 5 : 6;
    for (int i = 0; i < n; ++i)
        if (plane_value(planes[i], c.x, c.y, c.z) < -radius) return false;
    return true;
}

bool Frustum::check_axis_aligned_box(const BoundingVolume& bv, bool skip_far) const {
    const vec4& c = bv.get_absolute_center();
    const vec4& s = bv.get_absolute_aabb_size();
    float hx = s.x / 2.0f, hy = s.y / 2.0f, hz = s.z / 2.0f;
    const float xs[2] = {c.x - hx, c.x + hx}, ys[2] = {c.y - hy, c.y + hy}, zs[2] = {c.z - hz, c.z + hz};
    int n = skip_far ? 5 : 6;
    for (int i = 0; i < n; ++i) {
        bool any_in_front = false;
        // The bits of k choose the corner: k = 5 takes xs[1], ys[0], zs[1]. One corner on or in
        // front of the plane settles it, so the scan stops there.
        for (int k = 0; k < 8 && !any_in_front; ++k)
            any_in_front = plane_value(planes[i], xs[k & 1], ys[(k >> 1) & 1], zs[(k >> 2) & 1]) >= 0.0f;
        if (!any_in_front) return false;
    }
    return true;
}

} // namespace ksc
