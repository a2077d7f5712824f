// Bounding volume of an object (local axis-aligned box plus sphere radius, and the box's world
// image after the object's transform) and the six-plane view frustum that culls against it.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_vec.h"

namespace ksc {

class BoundingVolume {
public:
    BoundingVolume();
    BoundingVolume(const BoundingVolume&) = default;
    ~BoundingVolume() {}
    BoundingVolume& operator=(const BoundingVolume& other);

    // Empty box (min 1e30, max -1e30) so that the first merge or min/max pass replaces it.
    void reset();

    bool is_dirty() const { return dirty; }
    const vec4& get_aabb_min() const { return aabb_min; }
    const vec4& get_aabb_max() const { return aabb_max; }
    const vec4& get_absolute_aabb_min() const { return absolute_aabb_min; }
    const vec4& get_absolute_aabb_max() const { return absolute_aabb_max; }
    const vec4& get_aabb_size() const { return aabb_size; }
    const vec4& get_absolute_aabb_size() const { return absolute_aabb_size; }
    const vec4& get_center() const { return center; }
    const vec4& get_absolute_center() const { return absolute_center; }
    float get_sphere_radius() const { return sphere_radius; }
    float get_absolute_sphere_radius() const { return absolute_sphere_radius; }

    void set_aabb_min(const vec4& v) {
        aabb_min = v;
        dirty = true;
    }
    void set_aabb_max(const vec4& v) {
        aabb_max = v;
        dirty = true;
    }
    // Does not mark the volume dirty.
    void set_sphere_radius(float r) { sphere_radius = r; }

    // Grows the local box to enclose the other's local box.
    void merge(const BoundingVolume& other);

    // Recomputes local size and centre and the absolute box around the transformed corners.
    // The absolute radius is the local one, not scaled by the matrix.
    void update(const mat4& m);

    // Writes x, y, z of the eight corners of the box of that centre and size.
    void _update_corners(vec4 corners[8], const vec4& c, const vec4& size);

private:
    vec4 aabb_min;
    vec4 aabb_max;
    vec4 absolute_aabb_min;
    vec4 absolute_aabb_max;
    bool dirty;
    float sphere_radius;
    float absolute_sphere_radius;
    vec4 aabb_size;
    vec4 absolute_aabb_size;
    vec4 center;
    vec4 absolute_center;
};

// Planes are kept as (a, b, c, d) with (a, b, c) a unit normal pointing inside, in the order right,
// left, bottom, top, near, far. With skip_far set the far plane is not tested.
class Frustum {
public:
    Frustum();

    // Planes of projection·view; both pointers must be valid.
    void update(const mat4* projection, const mat4* view);

    // Inside means strictly in front of every tested plane.
    bool check_point(float x, float y, float z, bool skip_far) const;
    bool check_point(const vec3& p, bool skip_far) const { return check_point(p.x, p.y, p.z, skip_far); }
    bool check_point(const vec4& p, bool skip_far) const { return check_point(p.x, p.y, p.z, skip_far); }

    // True when the sphere is at least partly inside.
    bool check_sphere(const vec4& c, float radius, bool skip_far) const;
    bool check_sphere(const BoundingVolume& bv, bool skip_far) const {
        return check_sphere(bv.get_absolute_center(), bv.get_absolute_sphere_radius(), skip_far);
    }

    // False only when all eight corners of the absolute box are behind one plane; a box near a
    // frustum corner may be reported inside.
    bool check_axis_aligned_box(const BoundingVolume& bv, bool skip_far) const;

private:
    float planes[6][4];
    mat4 combined;
};

} // namespace ksc
