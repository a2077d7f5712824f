// Picking rays and splines of kz_utils: thin calls over the core ray caster and the core spline of a
// spline node.
#include "ksl_api_utils_scene.h"

#include "ksl_core3d.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_window3d.h"

#include "objects/ksc_camera.h"
#include "objects/ksc_mini_spline.h"
#include "objects/ksc_object.h"
#include "scene/ksc_ray.h"

namespace {

// A null node stays null through the cast, so callers need a single test for a missing window or
// spline. The cast itself is not checked at run time and relies on the lookup returning only
// spline nodes.
ksc::MiniSpline* find_spline(int window_id, int id) {
    return static_cast<ksc::MiniSpline*>(ksl::api::find_spline(window_id, id));
}

// Drops w. The null test here is what makes the ray's two outputs optional.
void put3(const ksc::vec4& v, float* out) {
    if (!out) return;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

KSL_API_C int ksl_utils_raycast_get_ray(int window_id, int x, int y, int camera_id, float* origin,
                                        float* direction, int orthographic) {
    auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, camera_id));
    if (!camera) return 0;
    ksc::RayCaster caster;
    ksc::Ray ray;
    // Only the exact value 1 selects the orthographic ray; 0, 2 or -1 all go to get_ray.
    const bool ok =
        orthographic == 1 ? caster.get_ray_ortho_cam(camera, x, y, ray) : caster.get_ray(camera, x, y, ray);
    if (!ok) return 0;
    put3(ray.origin, origin);
    put3(ray.direction, direction);
    return 1;
}

KSL_API_C int ksl_utils_raycast_object(int window_id, float* origin, float* direction, int object_id,
                                       unsigned* triangle, float* t, float* point, bool sphere_test) {
    auto* object = static_cast<ksc::Object*>(ksl::api::find_object(window_id, object_id));
    if (!object || !origin || !direction) return 0;
    ksc::RayCaster caster;
    ksc::Ray ray;
    // With w 1 the origin is a point and with w 0 the direction is a vector, so a matrix that
    // moves things shifts the first and leaves the second alone.
    ray.origin = ksc::vec4(origin[0], origin[1], origin[2], 1.0f);
    ray.direction = ksc::vec4(direction[0], direction[1], direction[2], 0.0f);
    ksc::RayObjectIntersection hit;
    // Two separate failures: the cast could not be made, or it was made and met nothing. Outputs
    // are written only after both tests, so a miss leaves them as they were.
    if (!caster.cast_ray_object_v2(ray, object, hit, sphere_test) || !hit.hit) return 0;
    if (triangle) *triangle = hit.face_index;
    if (t) *t = hit.distance;
    if (point) {
        // The point is rebuilt from the caller's own direction, which need not have length 1: an
        // origin z of 5, a direction z of -2 and a distance of 1.5 give z 2.
        point[0] = origin[0] + hit.distance * direction[0];
        point[1] = origin[1] + hit.distance * direction[1];
        point[2] = origin[2] + hit.distance * direction[2];
    }
    return 1;
}

KSL_API_C int ksl_utils_create_spline(int window_id, int* id) {
    ksl::SceneNode* node = ksl::api::create_node(
        window_id, false, [](ksl::Core3D* c) { return c->_scene_graph_create_default_node_spline(nullptr); });
    return node ? ksl::api::created(node, id) : 0;
}

KSL_API_C int ksl_utils_spline_add_keyframe(int window_id, int id, float time, float x, float y, float z,
                                            unsigned* index) {
    ksc::MiniSpline* spline = find_spline(window_id, id);
    if (!spline) return 0;
    // Must be read before add_keyframe, because afterwards the count would already include the new
    // keyframe: with three present, the new one has index 3.
    const int before = spline->get_num_keyframes();
    spline->add_keyframe(time, x, y, z);
    if (index) *index = static_cast<unsigned>(before);
    return 1;
}

KSL_API_C int ksl_utils_spline_set_keyframe(int window_id, int id, unsigned index, float time, float x,
                                            float y, float z) {
    ksc::MiniSpline* spline = find_spline(window_id, id);
    if (!spline) return 0;
    spline->set_keyframe(index, time, x, y, z);
    return 1;
}

KSL_API_C int ksl_utils_spline_get_value(int window_id, int id, float time, float* point) {
    ksc::MiniSpline* spline = find_spline(window_id, id);
    if (!spline || !point) return 0;
    spline->get_value(time, point);
    return 1;
}
