/*
 * Turns window pixels into world-space rays and finds where such a ray meets the triangles of a
 * mesh. A pick starts with a ray from the camera and goes through the cast calls, which all end in
 * detail::cast_ray_geometry; the answer comes back in a record the caller supplies. The walk moves
 * the triangles into world space by the owner's absolute transform, so ray, hit point and distance
 * share one space. A bounding sphere test can reject the mesh before the walk.
 */
#include "scene/ksc_ray.h"

#include "objects/ksc_camera.h"
#include "geometry/ksc_geometry_core.h"
#include "base/ksc_math.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_object.h"
#include "scene/ksc_ray_internal.h"

#include <algorithm>

namespace ksc {

bool RayCaster::get_ray(Camera* camera, int x, int y, Ray& ray) {
    if (!camera) return false;
    const Viewport& vp = camera->get_viewport();
    // A viewport under 2 pixels has a half size of 0, and the division would make a NaN ray.
    if (vp.width / 2 == 0 || vp.height / 2 == 0) return false;
    const float hw = (float)(vp.width / 2);
    const float hh = (float)(vp.height / 2);
    const float tan_half_fov = camera->get_tanfovdiv2();
    // Offsets from the view axis per unit of depth, with the signs turned because the points below
    // multiply by -n and -f. In an 800 x 600 viewport at (0, 0), pixel (400, 300) gives 0 and 0,
    // the view axis; pixel (0, 0) gives dx = aspect * tan and dy = -tan, which end up left and
    // top.
    const float dx = camera->get_aspect() * (1.0f - (float)(x - vp.x) / hw) * tan_half_fov;
    const float dy = ((float)(y - vp.y) / hh - 1.0f) * tan_half_fov;
    const float n = camera->get_znear();
    const float f = camera->get_zfar();
    const mat4& inv_view = camera->get_inv_view_matrix();
    vec4 p_near = inv_view * vec4(-n * dx, -n * dy, -n, 1.0f);
    vec4 p_far = inv_view * vec4(-f * dx, -f * dy, -f, 1.0f);
    vec4 direction = p_far - p_near; // member difference: w = 0
    direction.normalize();
    // The ray starts on the near plane, not at the eye, so hit distances count from there.
    ray.origin = p_near;
    ray.direction = direction;
    return true;
}

bool RayCaster::get_ray_ortho_cam(Camera* camera, int x, int y, Ray& ray) {
    if (!camera) return false;
    const Viewport& vp = camera->get_viewport();
    if (vp.width == 0 || vp.height == 0) return false;
    // Pixel to the range -1 to 1, with y turned over because window y grows downward: in an 800 x
    // 600 viewport at (0, 0), pixel (200, 150) gives nx = -0.5 and ny = 0.5.
    const float nx = 2.0f * (float)(x - vp.x) / (float)vp.width - 1.0f;
    const float ny = 1.0f - 2.0f * (float)(y - vp.y) / (float)vp.height;
    vec4 e = camera->get_inv_projection_matrix() * vec4(nx, ny, -1.0f, 1.0f);
    e.z = -1.0f;
    e.w = 0.0f;
    ray.origin = camera->get_inv_view_matrix() * e;
    ray.direction = vec4(0.0f, 0.0f, -1.0f, 0.0f);
    return true;
}

bool RayCaster::cast_ray_object(const Ray& ray, Object* object, RayObjectIntersection& result) {
    return cast_ray_object_v2(ray, object, result, true);
}

bool RayCaster::cast_ray_object_v2(const Ray& ray, Object* object, RayObjectIntersection& result,
                                   bool sphere_pretest) {
    if (!object || !object->is_type_of(NODE_TYPE_MESH)) return false;
    return _cast_ray_mesh_v2(ray, static_cast<Mesh*>(object), result, sphere_pretest);
}

bool RayCaster::_cast_ray_mesh(const Ray& ray, Mesh* mesh, RayObjectIntersection& result) {
    return _cast_ray_mesh_v2(ray, mesh, result, true);
}

bool RayCaster::_cast_ray_mesh_v2(const Ray& ray, Mesh* mesh, RayObjectIntersection& result,
                                  bool sphere_pretest) {
    if (!mesh) return false;
    return detail::cast_ray_geometry(ray, mesh, mesh->get_mesh_data(), result, sphere_pretest);
}

namespace detail {

namespace {

// The sphere round the object's geometry where the object is now: the centre of its local box carried
// by the absolute transform, and the box's half diagonal times the transform's largest scale, so a
// move, turn, scale or parent since the build counts. A box never computed says nothing: the
// triangles decide.
bool ray_may_reach(const Ray& ray, Object* owner, const mat4& m) {
    const vec4 lo = owner->get_bounding_box_min(), hi = owner->get_bounding_box_max();
    // A negated test, so that a NaN corner also counts as a box that says nothing.
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return true;
    const vec4 centre = m * vec4((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
    const vec3 half(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    float scale = 0.0f;
    // Each group of three elements is where the transform sends one local axis, and its length is
    // the scale along that axis. A box 2 wide on every side under a scale of 3 gets the radius 0.5
    // * 3.46 * 3 = 5.2.
    for (int column = 0; column < 3; ++column)
        scale = std::max(scale, vec3(m.m[4 * column], m.m[4 * column + 1], m.m[4 * column + 2]).length());
    return Math::check_ray_sphere_intersection(ray.origin, ray.direction, centre,
                                               0.5f * half.length() * scale);
}

} // namespace

bool cast_ray_geometry(const Ray& ray, Object* owner, GeometryCore* store, RayObjectIntersection& result,
                       bool sphere_pretest) {
    if (!owner || !store) return false;
    const uint32_t num_vertices = store->get_num_vertices();
    const uint32_t num_faces = store->get_num_faces();
    if (num_vertices == 0 || num_faces == 0) return false;

    const mat4 m = owner->get_absolute_transform();
    if (sphere_pretest && !ray_may_reach(ray, owner, m)) {
        result.hit = false;
        return false;
    }

    const bool wide = store->get_index_type_bits() == 32;
    const FaceU32* faces32 = wide ? store->get_faces_u32_ptr() : nullptr;
    const FaceU16* faces16 = wide ? nullptr : store->get_faces_u16_ptr();

    // Stands for no hit yet and also goes out as the distance on a miss.
    float best = 10000000000000.0f;
    bool found = false;
    result.face_index = 0;
    // A store holding a raw index list has no triangle array of its width: nothing to test.
    if (faces32 || faces16) {
        for (uint32_t i = 0; i < num_faces; ++i) {
            uint32_t a, b, c;
            if (wide) {
                a = faces32[i].a;
                b = faces32[i].b;
                c = faces32[i].c;
            } else {
                a = faces16[i].a;
                b = faces16[i].b;
                c = faces16[i].c;
            }
            const vec4 p0 = m * vec4(store->get_position(a));
            const vec4 p1 = m * vec4(store->get_position(b));
            const vec4 p2 = m * vec4(store->get_position(c));
            float t = 0.0f;
            // Only hits ahead of the origin count: one at or behind it, or a NaN parameter, is
            // passed over.
            if (!Math::ray_triangle_intersection(ray.origin, ray.direction, p0, p1, p2, &t) || !(t > 0.0f))
                continue;
            if (t < best) {
                best = t;
                result.face_index = i;
                found = true;
            }
            // Stops at the first face hit in index order, which need not be the nearest. With face
            // 3 hit at 9 and face 7 at 4, the flag ends with face 3 at distance 9; without it the
            // walk goes on to face 7 at distance 4.
            if (result.first_hit_only) break;
        }
    }

    result.distance = best;
    // On a miss object and point stay as they were and face_index is 0, the same as for a hit on
    // the first face, so hit must be read first.
    result.hit = found;
    if (found) {
        result.object = owner;
        result.point.x = ray.origin.x + best * ray.direction.x;
        result.point.y = ray.origin.y + best * ray.direction.y;
        result.point.z = ray.origin.z + best * ray.direction.z;
    }
    return found;
}

} // namespace detail

bool RayCaster::project_object_position_into_viewport(Camera* camera, Object* object, vec4& out) {
    if (!camera || !object) return false;
    const mat4 m =
        camera->get_projection_matrix() * camera->get_view_matrix() * object->get_absolute_transform();
    // The absolute transform already carries the object's position: the point to project is the
    // local origin, which lands on the object's world position.
    Math::project_3d_to_2d(m, camera->get_viewport(), vec4(0.0f, 0.0f, 0.0f, 1.0f), &out);
    return true;
}

bool RayCaster::project_object_position_into_viewport_v2(const mat4& projection, const mat4& view,
                                                         const Viewport& viewport, const mat4& model,
                                                         const vec4& point, vec4& out) {
    Math::project_3d_to_2d((projection * view) * model, viewport, point, &out);
    return true;
}

} // namespace ksc
