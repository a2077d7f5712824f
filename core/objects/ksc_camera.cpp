/*
 * Turns camera settings into projection and view matrices that are cached and rebuilt on demand.
 * Setters store a value and raise a dirty flag; the matrix getters rebuild what is stale, and a
 * rebuilt projection or view in turn makes its inverse and the combined product stale. The
 * orientation quaternion and the position are the source of the view, and the look-at, yaw, pitch
 * and roll calls all end in a new orientation. Frustum tests use the planes of the last
 * frustum_update call, so that call must follow a camera change before testing.
 */
#include "objects/ksc_camera.h"

#include "gpu/ksc_renderer.h"

#include <cmath>

namespace ksc {

// Pi / 180: a fov of 60 gives 60 * 0.5 * 0.017453292 = 0.5236 radians, whose tangent is about
// 0.577.
static const float DEG2RAD = 0.017453292f;
// Goes to the right-handed perspective builders only; the left-handed and VK ones take no such
// argument.
static const float PERSPECTIVE_EPSILON = 0.00001f;

struct Camera::CameraData {
    Viewport viewport;
    float fov = 60.0f;
    // Derived from fov, so whatever writes fov must write this too, as set_fov and
    // perspective_built do.
    float tan_half_fov = tanf(60.0f * 0.5f * DEG2RAD);
    float aspect = 16.0f / 9.0f;
    float znear = 1.0f;
    float zfar = 1000.0f;
    bool vertical_fov = true; // recorded only
    bool perspective = true;
    // Starts true so that the first getter builds a matrix from the defaults above.
    bool projection_dirty = true;
    mat4 projection;
    bool projection_rh = true;
    mat4 view;
    // Multiplied into the view at each rebuild, so the cached view and its inverse include it.
    mat4 reflection;
    mat4 inverse_view;
    mat4 inverse_projection;
    bool view_rh = true; // recorded only
    mat4 view_projection;
    bool view_projection_dirty = true;
    bool rotate_around_fixed_yaw_axis = true;
    // Follows set_up; it is the sideways reference in update_direction and the axis of set_yaw
    // while the flag above is on.
    vec4 fixed_yaw_axis = vec4::UNIT_Y_AXIS;
    quat orientation;
    // The angles last passed to set_pitch, set_yaw and set_roll. They are not read back from the
    // orientation, so set_lookat or set_orientation leaves them as they were.
    vec4 pitch_yaw_roll{0.0f, 0.0f, 0.0f, 1.0f};
    float orbit_yaw = 0.0f, orbit_pitch = 0.0f;
    int orbit_last_x = 0, orbit_last_y = 0;
    float pitch_max = 80.0f, pitch_min = -80.0f;
    vec4 position{0.0f, 0.0f, 10.0f, 1.0f};
    // Remembered so that the strafe calls can shift it. Moving or rotating the camera does not
    // update it.
    vec4 lookat{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 up{0.0f, 1.0f, 0.0f, 0.0f};
    bool view_dirty = true;
    bool inverse_view_dirty = true;
    bool inverse_projection_dirty = true;
    Frustum frustum;
};

Camera::Camera() : _camera_data(new CameraData) {
    set_type(NODE_TYPE_CAMERA);
}

Camera::~Camera() {
    // The pointers and references handed out by the getters point into this record and end with
    // it.
    delete _camera_data;
}

// ---- Projection ----

void Camera::set_viewport(int x, int y, int width, int height) {
    // The aspect ratio is independent of the viewport: after a resize the caller has to pass the
    // new ratio to set_aspect or to a projection builder.
    _camera_data->viewport.set(x, y, width, height);
}

void Camera::set_viewport(const Viewport& viewport) {
    _camera_data->viewport.set(viewport.x, viewport.y, viewport.width, viewport.height);
}

Viewport& Camera::get_viewport() {
    return _camera_data->viewport;
}

Viewport* Camera::get_viewport_ptr() {
    return &_camera_data->viewport;
}

void Camera::set_fov(float degrees) {
    CameraData* d = _camera_data;
    d->fov = degrees;
    d->tan_half_fov = tanf(degrees * 0.5f * DEG2RAD);
    d->projection_dirty = true;
    // Changing a lens value also switches an orthographic camera back to perspective, so the next
    // getter replaces the orthographic matrix. The same holds for set_znear, set_zfar and
    // set_aspect.
    d->perspective = true;
}

void Camera::set_znear(float znear) {
    _camera_data->znear = znear;
    _camera_data->projection_dirty = true;
    _camera_data->perspective = true;
}

void Camera::set_zfar(float zfar) {
    _camera_data->zfar = zfar;
    _camera_data->projection_dirty = true;
    _camera_data->perspective = true;
}

void Camera::set_aspect(float aspect) {
    _camera_data->aspect = aspect;
    _camera_data->projection_dirty = true;
    _camera_data->perspective = true;
}

float Camera::get_fov() const {
    return _camera_data->fov;
}
float Camera::get_tanfovdiv2() const {
    return _camera_data->tan_half_fov;
}
float Camera::get_znear() const {
    return _camera_data->znear;
}
float Camera::get_zfar() const {
    return _camera_data->zfar;
}
float Camera::get_aspect() const {
    return _camera_data->aspect;
}

void Camera::set_proj_rh_state(bool state) {
    // Read the next time update_projection_matrix rebuilds; the call raises no dirty flag itself.
    _camera_data->projection_rh = state;
}

// Every new projection matrix makes the cached inverse and product stale.
static void projection_changed(bool& projection_dirty, bool& inverse_dirty, bool& product_dirty) {
    projection_dirty = false;
    inverse_dirty = true;
    product_dirty = true;
}

void Camera::build_projection_ortho(float left, float right, float bottom, float top, float znear, float zfar,
                                    bool rh) {
    CameraData* d = _camera_data;
    if (rh)
        d->projection.buildRHOrthographicProjectionMatrix(left, right, bottom, top, znear, zfar);
    else
        d->projection.buildLHOrthographicProjectionMatrix(left, right, bottom, top, znear, zfar);
    d->projection_rh = rh;
    // With this flag off, update_projection_matrix leaves the orthographic matrix alone. The
    // recorded fov, aspect, znear and zfar keep their last perspective values, and a later lens
    // setter starts from those.
    d->perspective = false;
    projection_changed(d->projection_dirty, d->inverse_projection_dirty, d->view_projection_dirty);
}

// What every perspective builder records beside its matrix.
template <typename CameraRecord>
static void perspective_built(CameraRecord* d, float fov, float aspect, float znear, float zfar, bool rh) {
    d->fov = fov;
    d->tan_half_fov = tanf(fov * 0.5f * DEG2RAD);
    d->aspect = aspect;
    d->znear = znear;
    d->zfar = zfar;
    d->projection_rh = rh;
    d->perspective = true;
    projection_changed(d->projection_dirty, d->inverse_projection_dirty, d->view_projection_dirty);
}

void Camera::build_projection_persp(float fov, float aspect, float znear, float zfar, bool rh) {
    CameraData* d = _camera_data;
    if (rh)
        d->projection.buildRHPerspectiveProjectionMatrix(fov, aspect, znear, zfar, PERSPECTIVE_EPSILON);
    else
        d->projection.buildLHPerspectiveProjectionMatrix(fov, aspect, znear, zfar);
    perspective_built(d, fov, aspect, znear, zfar, rh);
}

void Camera::build_projection_persp_v2(float fov, bool vertical_fov, float aspect, float znear, float zfar,
                                       bool rh) {
    CameraData* d = _camera_data;
    if (rh)
        d->projection.buildRHPerspectiveProjectionMatrix_v2(fov, vertical_fov, aspect, znear, zfar,
                                                            PERSPECTIVE_EPSILON);
    else
        d->projection.buildLHPerspectiveProjectionMatrix(fov, aspect, znear, zfar);
    d->vertical_fov = vertical_fov;
    perspective_built(d, fov, aspect, znear, zfar, rh);
}

void Camera::build_projection_persp_v3(float fov_x, float fov_y, float aspect, float znear, float zfar,
                                       bool rh) {
    CameraData* d = _camera_data;
    if (rh)
        d->projection.buildRHTwoFovPerspectiveProjectionMatrix(fov_x, fov_y, aspect, znear, zfar,
                                                               PERSPECTIVE_EPSILON);
    else
        d->projection.buildLHPerspectiveProjectionMatrix(fov_y, aspect, znear, zfar);
    d->vertical_fov = false;
    // Only one angle can be recorded, and it is fov_y: get_fov and get_tanfovdiv2 report that one
    // and fov_x is not kept.
    perspective_built(d, fov_y, aspect, znear, zfar, rh);
}

void Camera::build_projection_persp_vk(float fov, float aspect, float znear, float zfar) {
    CameraData* d = _camera_data;
    d->projection.buildPerspectiveProjectionMatrixVK(fov, aspect, znear, zfar);
    d->vertical_fov = true;
    perspective_built(d, fov, aspect, znear, zfar, false);
}

bool Camera::is_perspective_projection() const {
    return _camera_data->perspective;
}

bool Camera::is_ortho_projection() const {
    return !_camera_data->perspective;
}

// Returns true only when it rebuilt the matrix. A rebuild uses the recorded fov, aspect, znear,
// zfar and handedness with the plain builders, whichever call made the previous matrix.
bool Camera::update_projection_matrix() {
    CameraData* d = _camera_data;
    if (!d->projection_dirty || !d->perspective) return false;
    if (d->projection_rh)
        d->projection.buildRHPerspectiveProjectionMatrix(d->fov, d->aspect, d->znear, d->zfar,
                                                         PERSPECTIVE_EPSILON);
    else
        d->projection.buildLHPerspectiveProjectionMatrix(d->fov, d->aspect, d->znear, d->zfar);
    projection_changed(d->projection_dirty, d->inverse_projection_dirty, d->view_projection_dirty);
    return true;
}

void Camera::set_projection_matrix(const mat4& m) {
    CameraData* d = _camera_data;
    d->projection = m;
    // Clearing the dirty flag keeps m from being overwritten by the next getter. The recorded lens
    // values and the perspective flag stay as they were, so a later set_fov discards m.
    projection_changed(d->projection_dirty, d->inverse_projection_dirty, d->view_projection_dirty);
}

const mat4& Camera::get_projection_matrix() {
    update_projection_matrix();
    return _camera_data->projection;
}

// Writing through this pointer raises no dirty flag, so the cached inverse and view-projection
// product would not follow the change. Changes that must reach them go through
// set_projection_matrix.
mat4* Camera::get_projection_matrix_ptr() {
    update_projection_matrix();
    return &_camera_data->projection;
}

float* Camera::get_projection_matrix_float_ptr() {
    update_projection_matrix();
    return _camera_data->projection.m;
}

const mat4& Camera::get_inv_projection_matrix() {
    update_projection_matrix();
    CameraData* d = _camera_data;
    if (d->inverse_projection_dirty) {
        // The inversion works in place, hence the copy first; the projection itself must stay
        // intact.
        d->inverse_projection = d->projection;
        d->inverse_projection.inverse();
        d->inverse_projection_dirty = false;
    }
    return d->inverse_projection;
}

const mat4& Camera::get_view_projection_matrix() {
    // Both updates must run before the flag is tested, since either one may raise it.
    update_projection_matrix();
    update_view_matrix();
    CameraData* d = _camera_data;
    if (d->view_projection_dirty) {
        // The view stands on the right, so it is applied to a point before the projection.
        d->view_projection = d->projection * d->view;
        d->view_projection_dirty = false;
    }
    return d->view_projection;
}

// ---- View and orientation ----

void Camera::set_position(const vec4& position) {
    // The base object and the camera record each hold a position; both are written here so they
    // agree. The orientation is untouched, so the camera does not turn to keep facing its look-at
    // point.
    Object::set_position(position);
    _camera_data->position = position;
    _camera_data->view_dirty = true;
}

void Camera::set_lookat(const vec4& lookat) {
    CameraData* d = _camera_data;
    d->lookat = lookat;
    // A w of exactly 1 marks a point and 0 a direction. For other values the zero vector stays,
    // and update_direction ignores it. A point is measured from the current position, so the
    // position has to be set first: from (0, 0, 10) the point (0, 0, 0) gives the direction (0, 0,
    // -10).
    vec4 direction(0.0f, 0.0f, 0.0f, 1.0f);
    if (lookat.w == 1.0f)
        direction = ksc::operator-(lookat, d->position);
    else if (lookat.w == 0.0f)
        direction = lookat;
    update_direction(direction);
}

void Camera::set_up(const vec4& up) {
    CameraData* d = _camera_data;
    d->up = up;
    // This alone does not turn the camera; the new axis takes effect at the next set_lookat or
    // set_yaw.
    d->fixed_yaw_axis = up;
    d->view_dirty = true;
}

void Camera::set_view_params(const vec4& position, const vec4& lookat, const vec4& up, bool view_rh) {
    set_position(position);
    set_lookat(lookat);
    set_up(up);
    _camera_data->view_rh = view_rh;
    _camera_data->view_dirty = true;
}

void Camera::set_view_rh_state(bool state) {
    _camera_data->view_rh = state;
}

bool Camera::update_view_matrix() {
    return update_view_matrix_v2();
}

// Builds the view directly as the inverse of the camera's rotation and translation: the transposed
// rotation, then the position projected on each axis and negated. With an identity orientation and
// the default position (0, 0, 10), m[14] becomes -10, which puts the world origin ten units down
// the camera's -Z axis.
bool Camera::update_view_matrix_v2() {
    CameraData* d = _camera_data;
    if (!d->view_dirty) return false;
    mat4 r;
    r.from_quat(d->orientation);
    // Columns of R are the camera axes; the view has them as rows.
    const vec4 x(r.m[0], r.m[1], r.m[2], 0.0f);
    const vec4 y(r.m[4], r.m[5], r.m[6], 0.0f);
    const vec4 z(r.m[8], r.m[9], r.m[10], 0.0f);
    mat4& v = d->view;
    v.m[0] = x.x;
    v.m[4] = x.y;
    v.m[8] = x.z;
    v.m[1] = y.x;
    v.m[5] = y.y;
    v.m[9] = y.z;
    v.m[2] = z.x;
    v.m[6] = z.y;
    v.m[10] = z.z;
    // The axes have w = 0, so the w of the position cannot leak into the translation.
    v.m[12] = -d->position.dot(x);
    v.m[13] = -d->position.dot(y);
    v.m[14] = -d->position.dot(z);
    v.m[3] = v.m[7] = v.m[11] = 0.0f;
    v.m[15] = 1.0f;
    // On the right-hand side the reflection acts first: world points are mirrored, then brought
    // into camera space.
    v = v * d->reflection;
    d->view_dirty = false;
    d->inverse_view_dirty = true;
    d->view_projection_dirty = true;
    return true;
}

void Camera::set_view_matrix(const mat4& m) {
    CameraData* d = _camera_data;
    d->view = m;
    mat4 inv = m;
    inv.inverse();
    // In the inverse of a view, the translation column is the camera's place in the world.
    d->position.x = inv.m[12];
    d->position.y = inv.m[13];
    d->position.z = inv.m[14];
    Object::set_position(d->position);
    // The inverse's rotation is the conjugate of the view's, which a rebuild would turn back into m.
    inv.to_quat(d->orientation);
    Object::set_orientation(d->orientation);
    // Must stay false: a rebuild would replace m and multiply the reflection in, whereas m is
    // taken here as the finished view.
    d->view_dirty = false;
    d->inverse_view_dirty = true;
    d->view_projection_dirty = true;
}

const mat4& Camera::get_view_matrix() {
    update_view_matrix();
    return _camera_data->view;
}

mat4* Camera::get_view_matrix_ptr() {
    update_view_matrix();
    return &_camera_data->view;
}

float* Camera::get_view_matrix_float_ptr() {
    update_view_matrix();
    return _camera_data->view.m;
}

const mat4& Camera::get_inv_view_matrix() {
    update_view_matrix();
    CameraData* d = _camera_data;
    if (d->inverse_view_dirty) {
        d->inverse_view = d->view;
        d->inverse_view.inverse();
        d->inverse_view_dirty = false;
    }
    return d->inverse_view;
}

void Camera::set_reflection_matrix(const mat4& m) {
    _camera_data->reflection = m;
    _camera_data->view_dirty = true;
}

void Camera::set_reflection_matrix(const vec4& point, const vec4& normal) {
    _camera_data->reflection.build_reflection_matrix(point, normal);
    _camera_data->view_dirty = true;
}

void Camera::set_reflection_matrix(const vec4& plane) {
    _camera_data->reflection.build_reflection_matrix(plane);
    _camera_data->view_dirty = true;
}

const mat4& Camera::get_reflection_matrix() const {
    return _camera_data->reflection;
}

// Every turn made by rotate, update_direction, yaw, pitch or roll passes through here, which keeps
// the base object in step and the view stale. The quaternion is stored as given, without
// normalizing, so callers supply a unit one.
void Camera::set_orientation(const quat& q) {
    _camera_data->orientation = q;
    Object::set_orientation(q);
    _camera_data->view_dirty = true;
}

const quat& Camera::get_orientation() const {
    return _camera_data->orientation;
}

void Camera::get_orientation_matrix(mat4& m) const {
    m.from_quat(_camera_data->orientation);
}

void Camera::rotate(const quat& q) {
    // Multiplying on the left applies q after the current orientation, so its axis is in world
    // space. That is why set_pitch and set_roll first rotate their local axis by the orientation.
    set_orientation(q * _camera_data->orientation);
}

void Camera::rotate(float angle, const vec4& axis) {
    quat q;
    q.from_axis_angle(angle, axis, false);
    rotate(q);
}

// Turns the camera so that its -Z axis points along direction. With the fixed yaw axis the
// orientation is built anew and the horizon stays level; without it, the shortest turn from the
// present orientation is added, so existing roll carries over.
void Camera::update_direction(const vec4& direction) {
    CameraData* d = _camera_data;
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) return;
    // The camera looks down its own -Z, so its Z axis is the opposite of the direction wanted.
    vec4 n = -direction;
    n.normalize();
    if (d->rotate_around_fixed_yaw_axis) {
        // For a unit yaw axis the squared length of this product is the squared sine of the angle
        // between the two, so the limit of 1e-12 below means within about a millionth of a radian.
        vec4 x = ksc::cross(d->fixed_yaw_axis, n);
        // Looking along the yaw axis leaves no sideways axis: any orientation built from it would not
        // be a rotation, so the camera keeps the one it has.
        if (x.x * x.x + x.y * x.y + x.z * x.z < 1e-12f) return;
        x.normalize();
        // The yaw axis is seldom perpendicular to n, so the true up axis is derived from n and x.
        // For direction (0, 0, -10) and yaw axis +Y this gives x = (1, 0, 0) and y = (0, 1, 0),
        // the unrotated camera.
        vec4 y = ksc::cross(n, x);
        y.normalize();
        quat q;
        mat4 tmp;
        tmp.from_axes_to_quaternion(x, y, n, q);
        set_orientation(q);
        return;
    }
    vec4 cx, cy, cz;
    mat4 tmp;
    tmp.from_quaternion_to_axes(d->orientation, cx, cy, cz);
    const vec4 back = -n;
    quat turn;
    // True when the wanted Z axis is exactly opposite the present one, that is, when the camera
    // must look straight behind itself.
    if (back.x == cz.x && back.y == cz.y && back.z == cz.z)
        turn.from_axis_angle(180.0f, cy, false); // a half turn: the from-to rotation has no axis
    else
        turn.from_vector_rotation(cz, n);
    set_orientation(turn * d->orientation);
}

vec4 Camera::get_view_vector() const {
    return _camera_data->orientation * vec4(0.0f, 0.0f, -1.0f, 1.0f);
}

vec4 Camera::get_up_vector() const {
    return _camera_data->orientation * vec4::UNIT_Y_AXIS;
}

void Camera::set_rotate_around_fixed_yaw_axis(bool state) {
    _camera_data->rotate_around_fixed_yaw_axis = state;
}

bool Camera::get_rotate_around_fixed_yaw_axis() const {
    return _camera_data->rotate_around_fixed_yaw_axis;
}

// Turns by the given angle from the present orientation, not to it: two calls with 10 turn the
// camera 20 degrees, while get_pitch reports 10. set_yaw and set_roll work the same way.
void Camera::set_pitch(float degrees) {
    vec4 axis = _camera_data->orientation * vec4::UNIT_X_AXIS;
    rotate(degrees, axis);
    _camera_data->pitch_yaw_roll.x = degrees;
}

void Camera::set_yaw(float degrees) {
    CameraData* d = _camera_data;
    // The fixed axis keeps the horizon level however far the camera is pitched; the camera's own Y
    // axis tilts along with it.
    vec4 axis = d->rotate_around_fixed_yaw_axis ? d->fixed_yaw_axis : d->orientation * vec4::UNIT_Y_AXIS;
    rotate(degrees, axis);
    d->pitch_yaw_roll.y = degrees;
}

void Camera::set_roll(float degrees) {
    vec4 axis = _camera_data->orientation * vec4::UNIT_Z_AXIS;
    rotate(degrees, axis);
    _camera_data->pitch_yaw_roll.z = degrees;
}

float Camera::get_pitch() const {
    return _camera_data->pitch_yaw_roll.x;
}
float Camera::get_yaw() const {
    return _camera_data->pitch_yaw_roll.y;
}
float Camera::get_roll() const {
    return _camera_data->pitch_yaw_roll.z;
}

void Camera::rotate_view(float a, float b) {
    // Yaw goes first, so the pitch axis is taken from the yawed orientation. About the fixed yaw
    // axis either order gives the same result; about the camera's own Y axis it does not.
    set_yaw(b);
    set_pitch(a);
}

void Camera::move_along_view(float distance) {
    vec4 p = ksc::operator+(_camera_data->position, ksc::operator*(get_view_vector(), distance));
    // The vector arithmetic can disturb w, and a position needs w = 1.
    p.w = 1.0f;
    set_position(p);
}

// Leaves the height alone and does not rescale the step, so looking up or down shortens it: with
// the view vector (0, -0.6, -0.8) and a distance of 10, z changes by -8 and y not at all.
void Camera::move_along_view_xz(float distance) {
    vec4 v = get_view_vector();
    vec4 p = _camera_data->position;
    p.x += v.x * distance;
    p.z += v.z * distance;
    set_position(p);
}

void Camera::strafe_h(float distance, bool move_lookat) {
    CameraData* d = _camera_data;
    // cross(-forward, up) is the camera's -X axis.
    const vec4 r = ksc::cross(-get_view_vector(), get_up_vector());
    // As r points along -X, a positive distance moves the camera to its left: unrotated, a
    // distance of 2 lowers x by 2.
    vec4 p = ksc::operator+(d->position, ksc::operator*(r, distance));
    p.w = 1.0f;
    set_position(p);
    // The target moves by the same offset, and set_lookat then aims at it from the position just
    // set. Without this the camera slides and keeps its orientation.
    if (move_lookat)
        set_lookat(vec4(d->lookat.x + r.x * distance, d->lookat.y + r.y * distance,
                        d->lookat.z + r.z * distance, 1.0f));
}

void Camera::strafe_v(float distance, bool move_lookat) {
    CameraData* d = _camera_data;
    const vec4 r = get_up_vector();
    vec4 p = ksc::operator+(d->position, ksc::operator*(r, distance));
    p.w = 1.0f;
    set_position(p);
    if (move_lookat)
        set_lookat(vec4(d->lookat.x + r.x * distance, d->lookat.y + r.y * distance,
                        d->lookat.z + r.z * distance, 1.0f));
}

void Camera::init_rotate_position_around_point(float pitch, float yaw, int x, int y) {
    CameraData* d = _camera_data;
    d->orbit_pitch = pitch;
    d->orbit_yaw = yaw;
    // The first mouse call measures its movement from this point, so starting a drag without this
    // call makes the view jump by the distance from the old one.
    d->orbit_last_x = x;
    d->orbit_last_y = y;
}

void Camera::rotate_position_around_point_by_mouse(const vec4&, int x, int y, float speed) {
    CameraData* d = _camera_data;
    const int dx = x - d->orbit_last_x;
    const int dy = y - d->orbit_last_y;
    // Stored before the limit checks can return, so movement made at a limit is not counted again
    // in the next call.
    d->orbit_last_x = x;
    d->orbit_last_y = y;
    d->orbit_yaw -= (float)dy * speed;
    d->orbit_pitch += (float)dx * speed;
    // Reaching a limit clamps the running angle and ends the call with no turn, yaw included. At
    // 78 with a limit of 80, dx = 10 and speed = 0.5 give 83, which is stored as 80.
    if (d->orbit_pitch >= d->pitch_max) {
        d->orbit_pitch = d->pitch_max;
        return;
    }
    if (d->orbit_pitch <= d->pitch_min) {
        d->orbit_pitch = d->pitch_min;
        return;
    }
    set_yaw(d->orbit_yaw);
    set_pitch(d->orbit_pitch);
}

void Camera::set_pitch_angle_limits(float upper, float lower) {
    // Only the mouse handler checks these limits; set_pitch and rotate_view turn past them.
    _camera_data->pitch_max = upper;
    _camera_data->pitch_min = lower;
}

void Camera::set_orientation_cubemap(CUBEMAP_FACE face) {
    // Each row holds a view direction and its up vector, in the order +X, -X, +Y, -Y, +Z, -Z, so
    // the enum values must run from 0 to 5 in that order.
    static const float cam_dir[6][2][3] = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},  {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}}, {{0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}},
    };
    const int i = static_cast<int>(face);
    if (i < 0 || i > 5) return;
    const float* dir = cam_dir[i][0];
    const float* up = cam_dir[i][1];
    // Up has to be set before the direction. With +Y still the yaw axis, the two vertical faces
    // would look along it and update_direction would keep the old orientation. The face's up
    // vector remains the yaw axis afterwards.
    set_up(vec4(up[0], up[1], up[2], 0.0f));
    // w = 0 passes a direction, so the result does not depend on where the camera stands.
    set_lookat(vec4(dir[0], dir[1], dir[2], 0.0f));
}

// ---- Renderer and frustum ----

void Camera::bind(Renderer* renderer, bool viewport, bool scissor, bool projection, bool view, bool fixed) {
    if (!renderer) return;
    const Viewport& vp = _camera_data->viewport;
    if (viewport) renderer->set_viewport(nullptr, vp.x, vp.y, vp.width, vp.height);
    if (scissor) renderer->set_scissor(nullptr, vp.x, vp.y, vp.width, vp.height);
    if (projection) {
        // The getter refreshes a stale matrix, and the renderer is given a local copy rather than
        // the cached one.
        mat4 p = get_projection_matrix();
        renderer->set_projection_matrix(p, fixed);
    }
    if (view) {
        mat4 v = get_view_matrix();
        renderer->set_view_matrix(v, fixed);
    }
}

// A null argument means the camera's own matrix, brought up to date first. Matrices passed in
// shape the frustum only and leave the camera's projection and view unchanged.
void Camera::frustum_update(const mat4* projection, const mat4* view) {
    const mat4* p = projection ? projection : get_projection_matrix_ptr();
    const mat4* v = view ? view : get_view_matrix_ptr();
    _camera_data->frustum.update(p, v);
}

bool Camera::frustum_check_point(float x, float y, float z) const {
    return _camera_data->frustum.check_point(x, y, z, false);
}

bool Camera::frustum_check_point(const vec4& p) const {
    return _camera_data->frustum.check_point(p, false);
}

bool Camera::frustum_check_point(const vec3& p) const {
    return _camera_data->frustum.check_point(p, false);
}

bool Camera::frustum_check_sphere(const BoundingVolume& bv) const {
    return _camera_data->frustum.check_sphere(bv, false);
}

bool Camera::frustum_check_sphere(const vec4& center, float radius) const {
    return _camera_data->frustum.check_sphere(center, radius, false);
}

bool Camera::frustum_check_aa_box(const BoundingVolume& bv) const {
    return _camera_data->frustum.check_axis_aligned_box(bv, false);
}

} // namespace ksc
