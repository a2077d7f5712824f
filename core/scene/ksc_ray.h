// Mouse picking: window pixels to world-space rays, rays against the triangles of a mesh, and object
// positions projected into a viewport. The caster holds no state.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_vec.h"
#include "base/ksc_viewport.h"

#include <cstdint>

namespace ksc {

class Camera;
class Mesh;
class Object;

struct Ray {
    vec4 origin;
    vec4 direction;
};

struct RayObjectIntersection {
    Ray ray; // not used by the caster
    Object* object = nullptr;
    vec4 point;            // world-space hit point (x, y, z written)
    float distance = 0.0f; // ray parameter of the nearest hit, in units of the direction's length
    uint32_t face_index = 0;
    bool first_hit_only = false; // in: stop at the first face hit
    bool hit = false;            // out
};

class RayCaster {
public:
    RayCaster() {}
    ~RayCaster() {}

    // Pixel (x, y) with the origin at the window's top left, through a perspective camera. False for
    // a null camera and for a viewport less than 2 pixels wide or high; the ray is then untouched.
    bool get_ray(Camera* camera, int x, int y, Ray& ray);
    // Through an orthographic camera: the origin takes the camera's rotation but not its position,
    // and the direction is always (0, 0, -1, 0).
    bool get_ray_ortho_cam(Camera* camera, int x, int y, Ray& ray);

    // False for a null object or one that is not a mesh. The sphere pre-test rejects rays that miss
    // the object's absolute bounding sphere.
    bool cast_ray_object(const Ray& ray, Object* object, RayObjectIntersection& result);
    bool cast_ray_object_v2(const Ray& ray, Object* object, RayObjectIntersection& result,
                            bool sphere_pretest);
    bool _cast_ray_mesh(const Ray& ray, Mesh* mesh, RayObjectIntersection& result);
    bool _cast_ray_mesh_v2(const Ray& ray, Mesh* mesh, RayObjectIntersection& result, bool sphere_pretest);

    // Window x, y and depth (0 to 1) of the object's world position; no perspective division.
    bool project_object_position_into_viewport(Camera* camera, Object* object, vec4& out);
    // (P x V) x model applied to the point, then mapped into the viewport. Always true.
    bool project_object_position_into_viewport_v2(const mat4& projection, const mat4& view,
                                                  const Viewport& viewport, const mat4& model,
                                                  const vec4& point, vec4& out);
};

} // namespace ksc
