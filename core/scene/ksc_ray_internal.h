// Internal: the triangle walk behind mesh picking, on an object and the geometry store it draws.
#pragma once

#include "scene/ksc_ray.h"

namespace ksc {

class GeometryCore;

namespace detail {

// The mesh cast on `owner` (absolute transform, bounding sphere) and its store. False, record
// untouched, for a null owner or store and a store without vertices or faces.
bool cast_ray_geometry(const Ray& ray, Object* owner, GeometryCore* store, RayObjectIntersection& result,
                       bool sphere_pretest);

} // namespace detail
} // namespace ksc
