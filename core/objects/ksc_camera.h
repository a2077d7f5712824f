// The scene object that makes the projection and view matrices of a 3D view.
//
// Matrices are lazy: setters only raise flags, the getters rebuild. The view comes from the camera's
// own eye position and orientation (the camera looks along its local -Z, +Y up) times the reflection
// matrix; parent transforms never enter it. The node's local frame follows the eye and orientation
// through set_position, set_orientation and set_view_matrix only.
#pragma once

#include "base/ksc_bounding_volume.h"
#include "base/ksc_mat4.h"
#include "objects/ksc_object.h"
#include "base/ksc_quat.h"
#include "gpu/ksc_renderer_types.h"
#include "base/ksc_vec.h"
#include "base/ksc_viewport.h"

namespace ksc {

class Renderer;

class Camera : public Object {
public:
    Camera();
    ~Camera() override;

    // ---- Projection ----
    void set_viewport(int x, int y, int width, int height);
    void set_viewport(const Viewport& viewport);
    Viewport& get_viewport();
    Viewport* get_viewport_ptr();

    // These mark the camera perspective and its projection due for a rebuild, so an orthographic
    // camera turns perspective again at the next read.
    void set_fov(float degrees);
    void set_znear(float znear);
    void set_zfar(float zfar);
    void set_aspect(float aspect);
    float get_fov() const;
    float get_tanfovdiv2() const;
    float get_znear() const;
    float get_zfar() const;
    float get_aspect() const;
    void set_proj_rh_state(bool state);

    void build_projection_ortho(float left, float right, float bottom, float top, float znear, float zfar,
                                bool rh);
    void build_projection_persp(float fov, float aspect, float znear, float zfar, bool rh);
    void build_projection_persp_v2(float fov, bool vertical_fov, float aspect, float znear, float zfar,
                                   bool rh);
    void build_projection_persp_v3(float fov_x, float fov_y, float aspect, float znear, float zfar, bool rh);
    // Depth 0 to 1, y flipped.
    void build_projection_persp_vk(float fov, float aspect, float znear, float zfar);
    bool is_perspective_projection() const;
    bool is_ortho_projection() const;

    // True when it rebuilt. An orthographic camera keeps its matrix (and its dirty flag).
    bool update_projection_matrix();
    // Kept as given until a setter marks the projection dirty again.
    void set_projection_matrix(const mat4& m);
    const mat4& get_projection_matrix();
    mat4* get_projection_matrix_ptr();
    float* get_projection_matrix_float_ptr();
    const mat4& get_inv_projection_matrix();
    // projection x view
    const mat4& get_view_projection_matrix();

    // ---- View and orientation ----
    void set_position(const vec4& position);
    // w = 1: a point to look at; w = 0: a direction to look along; any other w: no turn.
    void set_lookat(const vec4& lookat);
    // Also the fixed yaw axis. The camera does not turn until its next look-at or yaw.
    void set_up(const vec4& up);
    void set_view_params(const vec4& position, const vec4& lookat, const vec4& up, bool view_rh);
    void set_view_rh_state(bool state);
    bool update_view_matrix();
    bool update_view_matrix_v2();
    // Takes the eye and orientation from the matrix; the matrix stays in force as given (no
    // reflection applied) until the view is marked dirty again.
    void set_view_matrix(const mat4& m);
    const mat4& get_view_matrix();
    mat4* get_view_matrix_ptr();
    float* get_view_matrix_float_ptr();
    const mat4& get_inv_view_matrix();

    void set_reflection_matrix(const mat4& m);
    void set_reflection_matrix(const vec4& point, const vec4& normal);
    void set_reflection_matrix(const vec4& plane);
    const mat4& get_reflection_matrix() const;

    void set_orientation(const quat& q);
    const quat& get_orientation() const;
    // Writes the rotation elements of the caller's matrix only.
    void get_orientation_matrix(mat4& m) const;
    // orientation = q x orientation
    void rotate(const quat& q);
    // Degrees; the axis is taken as it is (no normalisation).
    void rotate(float angle, const vec4& axis);
    void update_direction(const vec4& direction);
    // Forward and up directions; their w comes out as 3 (quaternion-times-vector rule).
    vec4 get_view_vector() const;
    vec4 get_up_vector() const;
    void set_rotate_around_fixed_yaw_axis(bool state);
    bool get_rotate_around_fixed_yaw_axis() const;

    // Each call turns the camera by the angle from where it is; the getters return the last argument.
    void set_pitch(float degrees);
    void set_yaw(float degrees);
    void set_roll(float degrees);
    float get_pitch() const;
    float get_yaw() const;
    float get_roll() const;
    // Yaw by b, then pitch by a.
    void rotate_view(float a, float b);

    void move_along_view(float distance);
    void move_along_view_xz(float distance);
    // A positive distance moves to the camera's left (strafe_h) or up (strafe_v).
    void strafe_h(float distance, bool move_lookat);
    void strafe_v(float distance, bool move_lookat);

    // Mouse orbit. Vertical mouse motion drives the yaw accumulator and horizontal motion the pitch
    // accumulator; at a pitch limit the camera does not turn on that call. The point is not used.
    void init_rotate_position_around_point(float pitch, float yaw, int x, int y);
    void rotate_position_around_point_by_mouse(const vec4& point, int x, int y, float speed);
    void set_pitch_angle_limits(float upper, float lower);

    // Up vector first, then the face's direction. Values outside 0 to 5 are ignored.
    void set_orientation_cubemap(CUBEMAP_FACE face);

    // ---- Renderer and frustum ----
    // Null renderer: nothing. Otherwise, each when its flag is set, in this order: viewport, scissor,
    // projection, view; `fixed` also loads the matrices into the fixed-function pipeline.
    void bind(Renderer* renderer, bool viewport, bool scissor, bool projection, bool view, bool fixed);
    // A null matrix is replaced by the camera's own.
    void frustum_update(const mat4* projection, const mat4* view);
    bool frustum_check_point(float x, float y, float z) const;
    bool frustum_check_point(const vec4& p) const;
    bool frustum_check_point(const vec3& p) const;
    bool frustum_check_sphere(const BoundingVolume& bv) const;
    bool frustum_check_sphere(const vec4& center, float radius) const;
    bool frustum_check_aa_box(const BoundingVolume& bv) const;

private:
    struct CameraData;
    CameraData* _camera_data;
};

} // namespace ksc
