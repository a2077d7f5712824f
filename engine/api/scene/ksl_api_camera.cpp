/*
 * Turns flat C calls into operations on camera objects. A call resolves an id or a raw handle to a
 * live camera, runs a small lambda on it and reports 1, or 0 when something needed is missing.
 * Creation goes the other way: a node is made first, its camera is set up, and only then is the id
 * handed out. The calls keep no state here, since projection, view, viewport and frustum planes
 * live in the camera. That makes call order matter: frustum checks read what the last frustum
 * update stored, and a bind sends what earlier calls have set.
 */
#include "api/scene/ksl_api_camera.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"
#include "ksl_scene_node_camera.h"
#include "ksl_window3d.h"

#include "objects/ksc_camera.h"
#include "gpu/ksc_renderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace api = ksl::api;

namespace {

// 180 divided by pi; an angle of 0.785398 radians times this gives 45 degrees.
const float kRadToDeg = 57.29578f;

// Null when the window holds no such camera, so callers test the result before using it.
ksc::Camera* camera_of(int window_id, int id) {
    return static_cast<ksc::Camera*>(api::find_camera(window_id, id));
}

// Null is an ordinary answer here: the matrix loader then works with the camera alone, while the
// frustum object checks return 0.
ksc::Object* object_of(int window_id, int id) {
    return static_cast<ksc::Object*>(api::find_object(window_id, id));
}

// Raw handles come from outside as void pointers, so they pass through the liveness and node type
// lookup before being used as a camera.
ksc::Camera* live_camera(void* handle) {
    return static_cast<ksc::Camera*>(api::live_node(handle, ksc::NODE_TYPE_CAMERA, false));
}

// Runs `op` on the camera of that id in window 0: 1, or 0 when there is none.
template <typename Op> int with_camera(int id, Op op) {
    // Window 0 is fixed here, so an id filed in another window is not found by the calls built on
    // this helper; the bind and GL2 matrix calls take a window id instead.
    ksc::Camera* camera = camera_of(0, id);
    if (!camera) return 0;
    // The lambda runs before this function returns, which is why callers may capture their
    // parameters and output pointers by reference. Its own outcome is not passed on: 1 means the
    // camera was found and the operation was run.
    op(camera);
    return 1;
}

// The handle twin of with_camera, with the same results; no window is involved because the handle
// itself names the camera.
template <typename Op> int with_camera_ptr(void* handle, Op op) {
    ksc::Camera* camera = live_camera(handle);
    if (!camera) return 0;
    op(camera);
    return 1;
}

// The creation road for a camera: filed in window 0 when it resolves (required with
// `window_required`), set up by `setup`.
template <typename Setup> int create_camera(int* id, bool window_required, Setup setup) {
    ksl::SceneNodeCamera* node = api::create_node(0, window_required, [](ksl::CoreServices* engine) {
        return engine->_scene_graph_create_default_node_camera(nullptr);
    });
    // On failure the setup does not run and the id is not written here.
    if (!node) return 0;
    // Setup comes before created, so the caller gets the id of a camera that already has its
    // projection and, where given, its viewport and position.
    setup(static_cast<ksc::Camera*>(node->get_KSC_node()));
    return api::created(node, id);
}

// The destination must have room for 16 floats; they are copied in the matrix's own storage order,
// with no transpose.
void copy_matrix(float* out, const ksc::mat4& m) {
    std::copy(m.m, m.m + 16, out);
}

} // namespace

// ---- Creation ----

int KSL_C_Camera_Create_Perspective(int* id, float fov, float aspect, float znear, float zfar) {
    return create_camera(id, false,
                         [&](ksc::Camera* c) { c->build_projection_persp(fov, aspect, znear, zfar, true); });
}

int KSL_C_Camera_Create_Perspective_v2(int* id, float fov, bool vertical, float aspect, float znear,
                                       float zfar) {
    return create_camera(id, false, [&](ksc::Camera* c) {
        c->build_projection_persp_v2(fov, vertical, aspect, znear, zfar, true);
    });
}

int KSL_C_Camera_Create_Perspective_v3(int* id, float fov_x, float fov_y, float aspect, float znear,
                                       float zfar) {
    return create_camera(id, false, [&](ksc::Camera* c) {
        c->build_projection_persp_v3(fov_x, fov_y, aspect, znear, zfar, true);
    });
}

// Goes through the Vulkan builder, so later changes to this camera should use
// ksl_camera_update_perspective_projection_vk; the plain perspective update would replace the
// y-flipped projection with an ordinary one.
int ksl_camera_create_perspective_projection_vk(int* id, float fov, float aspect, float znear, float zfar) {
    return create_camera(id, false,
                         [&](ksc::Camera* c) { c->build_projection_persp_vk(fov, aspect, znear, zfar); });
}

int KSL_C_Camera_Create_Perspective_Default_Settings(int* id, float px, float py, float pz, float tx,
                                                     float ty, float tz) {
    ksl::Window3D* window = api::window(0);
    // The window is tested before its size is read, and the camera cannot be given a viewport
    // without it.
    if (!api::core() || !window) return 0;
    const int w = window->get_width(), h = window->get_height();
    // The casts keep the division from truncating: 1920 by 1080 gives about 1.78, not 1. A window
    // of height 0, which would divide by zero, gets an aspect of 1.
    const float aspect = h == 0 ? 1.0f : static_cast<float>(w) / static_cast<float>(h);
    return create_camera(id, true, [&](ksc::Camera* c) {
        c->build_projection_persp(60.0f, aspect, 1.0f, 1000.0f, true);
        c->set_viewport(0, 0, w, h);
        // The eye and the target are points, so their w is 1; the up vector is the direction +Y,
        // so its w is 0.
        c->set_view_params(ksc::vec4(px, py, pz, 1.0f), ksc::vec4(tx, ty, tz, 1.0f),
                           ksc::vec4(0.0f, 1.0f, 0.0f, 0.0f), true);
    });
}

int KSL_C_Camera_Create_Ortho(int* id, float left, float right, float bottom, float top, float znear,
                              float zfar) {
    return create_camera(id, false, [&](ksc::Camera* c) {
        c->build_projection_ortho(left, right, bottom, top, znear, zfar, true);
    });
}

int KSL_C_Camera_Create_Ortho_Default_Settings(int* id) {
    ksl::Window3D* window = api::window(0);
    if (!api::core() || !window) return 0;
    const int w = window->get_width(), h = window->get_height();
    // Halved as floats so that odd sizes keep their half pixel: 801 by 600 gives a volume from
    // -400.5 to 400.5 across and -300 to 300 up, one unit per pixel.
    const float hw = static_cast<float>(w) / 2.0f, hh = static_cast<float>(h) / 2.0f;
    return create_camera(id, true, [&](ksc::Camera* c) {
        c->build_projection_ortho(-hw, hw, -hh, hh, 1.0f, -1.0f, true);
        c->set_viewport(0, 0, w, h);
        c->set_position(ksc::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    });
}

// ---- Projection ----

int KSL_C_Camera_Update_Perspective(int id, float fov, float aspect, float znear, float zfar) {
    return with_camera(id,
                       [&](ksc::Camera* c) { c->build_projection_persp(fov, aspect, znear, zfar, true); });
}

int KSL_C_Camera_Update_Perspective_v2(int id, float fov, bool vertical, float aspect, float znear,
                                       float zfar) {
    return with_camera(
        id, [&](ksc::Camera* c) { c->build_projection_persp_v2(fov, vertical, aspect, znear, zfar, true); });
}

int KSL_C_Camera_Update_Perspective_ptr(void* camera, float fov, float aspect, float znear, float zfar) {
    return with_camera_ptr(
        camera, [&](ksc::Camera* c) { c->build_projection_persp(fov, aspect, znear, zfar, true); });
}

int ksl_camera_update_perspective_projection_vk(int id, float fov, float aspect, float znear, float zfar) {
    return with_camera(id, [&](ksc::Camera* c) { c->build_projection_persp_vk(fov, aspect, znear, zfar); });
}

int KSL_C_Camera_Update_Ortho(int id, float left, float right, float bottom, float top, float znear,
                              float zfar) {
    return with_camera(
        id, [&](ksc::Camera* c) { c->build_projection_ortho(left, right, bottom, top, znear, zfar, true); });
}

int KSL_C_Camera_Update_Ortho_ptr(void* camera, float left, float right, float bottom, float top, float znear,
                                  float zfar) {
    return with_camera_ptr(camera, [&](ksc::Camera* c) {
        c->build_projection_ortho(left, right, bottom, top, znear, zfar, true);
    });
}

int KSL_C_Camera_Set_FOV(int id, float fov) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_fov(fov); });
}

int KSL_C_Camera_Get_FOV(int id, float* fov) {
    // Tested before the lookup because the lambda writes through the pointer unconditionally; the
    // matrix getters and setters guard theirs in the same way.
    if (!fov) return 0;
    return with_camera(id, [&](ksc::Camera* c) { *fov = c->get_fov(); });
}

int ksl_camera_set_projection_matrix(int id, const float* m) {
    if (!m) return 0;
    // The 16 floats are read into a temporary matrix during the call.
    return with_camera(id, [&](ksc::Camera* c) { c->set_projection_matrix(ksc::mat4(m)); });
}

int ksl_camera_get_projection_matrix(int id, float* m) {
    if (!m) return 0;
    return with_camera(id, [&](ksc::Camera* c) { copy_matrix(m, c->get_projection_matrix()); });
}

int KSL_C_Camera_Set_Viewport(int id, int x, int y, int width, int height) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_viewport(x, y, width, height); });
}

int ksl_camera_set_viewport_ptr(void* camera, int x, int y, int width, int height) {
    return with_camera_ptr(camera, [&](ksc::Camera* c) { c->set_viewport(x, y, width, height); });
}

// ---- View ----

int ksl_camera_set_view_matrix(int id, const float* m) {
    if (!m) return 0;
    return with_camera(id, [&](ksc::Camera* c) { c->set_view_matrix(ksc::mat4(m)); });
}

int ksl_camera_get_view_matrix(int id, float* m) {
    if (!m) return 0;
    return with_camera(id, [&](ksc::Camera* c) { copy_matrix(m, c->get_view_matrix()); });
}

int ksl_camera_set_orientation_cubemap(int id, int face) {
    return with_camera(
        id, [&](ksc::Camera* c) { c->set_orientation_cubemap(static_cast<ksc::CUBEMAP_FACE>(face)); });
}

int ksl_camera_set_position(int id, float x, float y, float z) {
    // The w of 1 marks a point; the caller has no say in it, unlike in the look-at and up calls by
    // id.
    return with_camera(id, [&](ksc::Camera* c) { c->set_position(ksc::vec4(x, y, z, 1.0f)); });
}

int KSL_C_Camera_Set_Position_ptr(void* camera, float x, float y, float z) {
    return with_camera_ptr(camera, [&](ksc::Camera* c) { c->set_position(ksc::vec4(x, y, z, 1.0f)); });
}

int ksl_camera_set_lookat(int id, float x, float y, float z, float w) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_lookat(ksc::vec4(x, y, z, w)); });
}

// The w is fixed at 1, so a handle caller can give only a target point; looking along a direction,
// w 0, needs ksl_camera_set_lookat and an id.
int KSL_C_Camera_Set_Lookat_ptr(void* camera, float x, float y, float z) {
    return with_camera_ptr(camera, [&](ksc::Camera* c) { c->set_lookat(ksc::vec4(x, y, z, 1.0f)); });
}

int ksl_camera_set_up(int id, float x, float y, float z, float w) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_up(ksc::vec4(x, y, z, w)); });
}

// The outputs are references, so they must be real variables; they keep their old values when the
// camera is missing.
int ksl_camera_get_position(int id, float& x, float& y, float& z) {
    return with_camera(id, [&](ksc::Camera* c) {
        const ksc::vec4 p = c->get_position();
        x = p.x, y = p.y, z = p.z;
    });
}

int ksl_camera_get_view(int id, float& x, float& y, float& z) {
    return with_camera(id, [&](ksc::Camera* c) {
        const ksc::vec4 v = c->get_view_vector();
        x = v.x, y = v.y, z = v.z;
    });
}

int ksl_camera_get_up(int id, float& x, float& y, float& z) {
    return with_camera(id, [&](ksc::Camera* c) {
        const ksc::vec4 u = c->get_up_vector();
        x = u.x, y = u.y, z = u.z;
    });
}

int ksl_camera_set_pitch(int id, float degrees) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_pitch(degrees); });
}

int ksl_camera_set_yaw(int id, float degrees) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_yaw(degrees); });
}

int ksl_camera_set_roll(int id, float degrees) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_roll(degrees); });
}

int ksl_camera_get_euler_angles(int id, float* pitch, float* yaw, float* roll) {
    return with_camera(id, [&](ksc::Camera* c) {
        // Each angle is that of the view direction with one component left out.
        const ksc::vec4 v = c->get_view_vector();
        // The minus on z makes straight ahead, (0, 0, -1), come out as 0. A view of (0.707, 0,
        // -0.707) gives pitch 0 and yaw 45; one of (0, 0.707, -0.707) gives pitch 45 and yaw 0.
        if (pitch) *pitch = atan2f(v.y, -v.z) * kRadToDeg;
        if (yaw) *yaw = atan2f(v.x, -v.z) * kRadToDeg;
        if (roll) *roll = atan2f(v.x, -v.y) * kRadToDeg;
    });
}

int ksl_camera_get_view_quaternion(int id, float* q) {
    if (!q) return 0;
    return with_camera(id, [&](ksc::Camera* c) {
        ksc::quat r;
        c->get_view_matrix().to_quat(r);
        // Written one by one, so the caller's order of x, y, z, w does not depend on how the
        // quaternion type is laid out.
        q[0] = r.x, q[1] = r.y, q[2] = r.z, q[3] = r.w;
    });
}

namespace {

// The built-in camera path: t, then x, y, z.
const float kPathKeys[][4] = {
    {0.0f, 0.0f, 20.0f, 10.0f},  {0.25f, -30.0f, 20.0f, 0.0f}, {0.5f, 0.0f, 10.0f, -30.0f},
    {0.75f, 30.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 20.0f, 30.0f},
};
// Counted from the table, so a key can be added without touching the code. The times must stay in
// rising order, because path_point clamps to the first and last of them, searches forward and
// divides by the length of a segment. They should also stay evenly spaced: the weights ignore
// spacing, and uneven keys would make the speed jump at a key.
const int kNumPathKeys = static_cast<int>(std::size(kPathKeys));

// Catmull-Rom through the keys. t is held to the keys' range and the segment search starts at the
// second key, so every key read lies in the table: t at or below the first key gives the first key,
// t above the last gives the last.
ksc::vec4 path_point(float t) {
    t = std::min(std::max(t, kPathKeys[0][0]), kPathKeys[kNumPathKeys - 1][0]);
    int k = 1;
    // Stops at the first key not before t, so a t equal to a key's time belongs to the segment
    // ending there; the bound keeps k on the last key. For t 0.375, k is 2 and the segment runs
    // from 0.25 to 0.5.
    while (k < kNumPathKeys - 1 && kPathKeys[k][0] < t)
        ++k;
    const float t0 = kPathKeys[k - 1][0], t1 = kPathKeys[k][0];
    // The position within the segment, 0 at its start and 1 at its end; t 0.375 gives 0.5.
    const float u = (t - t0) / (t1 - t0);
    const float u2 = u * u, u3 = u2 * u;
    // The weights for the key before the segment, its two ends and the key after it; they sum to
    // 1. At u 0 only the start key counts and at u 1 only the end key, so the path passes through
    // the keys. At u 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625, which for t 0.375 gives the
    // point (-18.75, 15, -17.5).
    const float weights[4] = {0.5f * (-u3 + 2.0f * u2 - u), 0.5f * (3.0f * u3 - 5.0f * u2 + 2.0f),
                              0.5f * (-3.0f * u3 + 4.0f * u2 + u), 0.5f * (u3 - u2)};
    float p[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        // The first and last segments lack an outer neighbour, so the end key is used twice: for k
        // 1 the indices -1, 0, 1, 2 become 0, 0, 1, 2.
        const int key = std::min(std::max(k - 2 + i, 0), kNumPathKeys - 1);
        for (int c = 0; c < 3; ++c)
            p[c] += weights[i] * kPathKeys[key][c + 1];
    }
    return ksc::vec4(p[0], p[1], p[2], 1.0f);
}

} // namespace

// Only a position is set, so a caller that wants the camera to keep facing something along the
// path must issue a look-at as well.
int ksl_camera_spline(int id, float t) {
    return with_camera(id, [&](ksc::Camera* c) { c->set_position(path_point(t)); });
}

// ---- Renderer ----

namespace {

// Projection and model-view of the camera (and object) into the fixed-function pipeline.
void load_gl2_matrices(ksc::Renderer* renderer, ksc::Camera* camera, bool projection, bool view,
                       ksc::Object* object) {
    ksc::mat4 p, v;
    if (projection) p = camera->get_projection_matrix();
    if (view) v = camera->get_view_matrix();
    // Replaces the plain view rather than multiplying onto it, so asking for both view and object
    // does not apply the view twice. The object transform stands on the right, so it acts on
    // vertices first, taking them to world space before the view.
    if (object) v = camera->get_view_matrix() * object->get_absolute_transform();
    // Null tells the renderer to leave that matrix alone. An object forces the model-view to be
    // loaded even with the view flag off.
    renderer->gl2_matrix_load(projection ? p.m : nullptr, view || object ? v.m : nullptr, nullptr, nullptr);
}

} // namespace

int KSL_C_Camera_Load_GL2_Matrix(int window_id, int camera_id, bool projection, bool view, int object_id) {
    ksc::Renderer* renderer = api::renderer(window_id);
    ksc::Camera* camera = camera_of(window_id, camera_id);
    // Renderer and camera are required, but an object id that is not found is passed on as null
    // and the call still returns 1.
    if (!renderer || !camera) return 0;
    load_gl2_matrices(renderer, camera, projection, view, object_of(window_id, object_id));
    return 1;
}

int KSL_C_Camera_Load_GL2_Matrix_ptr(void* renderer, void* camera, bool projection, bool view, void* object) {
    ksc::Renderer* r = api::live_renderer(renderer);
    ksc::Camera* c = live_camera(camera);
    if (!r || !c) return 0;
    // A handle that is not a live object is taken as no object.
    load_gl2_matrices(r, c, projection, view, static_cast<ksc::Object*>(api::live_object(object)));
    return 1;
}

int ksl_camera_bind(int window_id, int camera_id) {
    ksl::Window3D* window = api::window(window_id);
    // The window is needed here for its profile flag; the renderer and the camera are checked by
    // ksl_camera_bind_v2, whose result is returned.
    if (!window) return 0;
    return ksl_camera_bind_v2(window_id, camera_id, true, true, true, true,
                              !window->get_core_profile_state());
}

int ksl_camera_bind_v2(int window_id, int camera_id, bool viewport, bool scissor, bool projection, bool view,
                       bool fixed) {
    ksc::Renderer* renderer = api::renderer(window_id);
    ksc::Camera* camera = camera_of(window_id, camera_id);
    if (!renderer || !camera) return 0;
    camera->bind(renderer, viewport, scissor, projection, view, fixed);
    return 1;
}

int ksl_camera_bind_ptr(void* renderer, void* camera) {
    ksc::Renderer* r = api::live_renderer(renderer);
    ksc::Camera* c = live_camera(camera);
    if (!r || !c) return 0;
    // There is no window to ask for its profile here, so the camera's own flag picks the
    // fixed-function path; the result can therefore differ from ksl_camera_bind on the same
    // camera.
    c->bind(r, true, true, true, true, c->get_use_fixed_mvp_matrices_state());
    return 1;
}

// ---- Frustum ----

int ksl_camera_frustum_update(int id) {
    return with_camera(id, [&](ksc::Camera* c) { c->frustum_update(nullptr, nullptr); });
}

int ksl_camera_frustum_check_point(int id, float x, float y, float z, int* inside) {
    if (!inside) return 0;
    // The output is written only when the camera is found, so test the return value first: 0 there
    // means no answer, while 0 in the output means outside.
    return with_camera(id, [&](ksc::Camera* c) { *inside = c->frustum_check_point(x, y, z) ? 1 : 0; });
}

int ksl_camera_frustum_check_sphere(int id, float radius, float x, float y, float z, int* inside) {
    if (!inside) return 0;
    return with_camera(id, [&](ksc::Camera* c) {
        *inside = c->frustum_check_sphere(ksc::vec4(x, y, z, 1.0f), radius) ? 1 : 0;
    });
}

namespace {

// `test` on the camera and the object's bounding volume, both of window 0.
template <typename Test> int check_object(int camera_id, int object_id, int* inside, Test test) {
    // Both lookups use window 0, so a camera and an object from different windows cannot be
    // paired.
    ksc::Camera* camera = camera_of(0, camera_id);
    ksc::Object* object = object_of(0, object_id);
    // Tested before the object's bounding volume is dereferenced; on failure the output stays
    // untouched.
    if (!inside || !camera || !object) return 0;
    *inside = test(camera, *object->bounding_volume_get_ptr()) ? 1 : 0;
    return 1;
}

} // namespace

int ksl_camera_frustum_check_object_sphere(int camera_id, int object_id, int* inside) {
    return check_object(camera_id, object_id, inside, [](ksc::Camera* c, const ksc::BoundingVolume& bv) {
        // Passes the whole bounding volume, so the sphere used is the one stored there, not one
        // given by the caller as in ksl_camera_frustum_check_sphere.
        return c->frustum_check_sphere(bv);
    });
}

int ksl_camera_frustum_check_object_aa_box(int camera_id, int object_id, int* inside) {
    return check_object(camera_id, object_id, inside, [](ksc::Camera* c, const ksc::BoundingVolume& bv) {
        return c->frustum_check_aa_box(bv);
    });
}

// ---- Reflection ----

int ksl_camera_set_reflection_matrix_v1(int id, const float* point, const float* normal) {
    return with_camera(id, [&](ksc::Camera* c) {
        // Both arrays need three floats. Missing either one resets the reflection to the identity
        // and still returns 1, so a null is the way to switch a reflection off. For the plane y =
        // 2, pass a point such as (0, 2, 0) and the normal (0, 1, 0).
        if (point && normal)
            c->set_reflection_matrix(ksc::vec4(point[0], point[1], point[2], 1.0f),
                                     ksc::vec4(normal[0], normal[1], normal[2], 0.0f));
        else
            c->set_reflection_matrix(ksc::mat4());
    });
}

int ksl_camera_set_reflection_matrix_v2(int id, const float* plane) {
    return with_camera(id, [&](ksc::Camera* c) {
        // Takes four floats; the plane y = 2 is (0, 1, 0, -2), with the height negated because the
        // equation is y - 2 = 0.
        if (plane)
            c->set_reflection_matrix(ksc::vec4(plane[0], plane[1], plane[2], plane[3]));
        else
            c->set_reflection_matrix(ksc::mat4());
    });
}

int ksl_camera_set_reflection_matrix_v3(int id, const float* m) {
    // Unlike in the two forms above, a null here fails and leaves the current reflection in place;
    // to clear it, pass an identity matrix or use one of those forms with null.
    if (!m) return 0;
    return with_camera(id, [&](ksc::Camera* c) { c->set_reflection_matrix(ksc::mat4(m)); });
}
