// 4x4 float matrix: column-major (element = column * 4 + row, translation in 12, 13, 14),
// multiplies column vectors on the right (v' = M·v); in A·B the matrix B acts first.
// Right-handed world, views look along -Z, OpenGL clip space; angles in degrees.
#pragma once

#include "base/ksc_quat.h"
#include "base/ksc_vec.h"

namespace ksc {

class mat4 {
public:
    float m[16];

    mat4() { identity(); }
    mat4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
         float m10, float m11, float m12, float m13, float m14, float m15);
    // A null pointer gives the identity.
    explicit mat4(const float* p);
    mat4(const mat4&) = default;
    mat4& operator=(const mat4&) = default;
    mat4& operator=(const float* p) {
        from_float_array(p);
        return *this;
    }

    void identity();
    void zero();

    void from_float_array(const float* p);
    void to_float_array(float* p) const;

    bool operator!=(const float* p) const;

    float* ptr() { return m; }
    const float* ptr() const { return m; }

    mat4 operator*(const mat4& b) const;
    mat4 concat(const mat4& b) const { return *this * b; }
    void mult(const mat4& b) { *this = *this * b; }
    mat4& operator*=(const mat4& b) {
        mult(b);
        return *this;
    }
    vec4 operator*(const vec4& v) const;
    vec4 operator*(vec4& v) const { return *this * static_cast<const vec4&>(v); }

    void init_translate(float x, float y, float z);
    void init_translate(const vec4& v) { init_translate(v.x, v.y, v.z); }
    void init_translate(const vec4* v) { init_translate(v->x, v->y, v->z); }
    void set_translate(float x, float y, float z);
    void init_scale(float x, float y, float z);
    void init_scale(const vec4& v) { init_scale(v.x, v.y, v.z); }
    void init_scale(const vec4* v) { init_scale(v->x, v->y, v->z); }
    void set_scale(float x, float y, float z);

    void init_rotate_x(float angle);
    void init_rotate_y(float angle);
    void init_rotate_z(float angle);
    // Normalises the caller's axis in place.
    void init_rotate_axis(float angle, vec4& axis);
    // Rz(c)·Rx(a)·Ry(-b).
    void init_euler_angles(float a, float b, float c);

    // far == -1 puts the far plane at infinity.
    void buildRHPerspectiveProjectionMatrix_v2(float fov, bool vertical_fov, float aspect, float znear,
                                               float zfar, float epsilon);
    void buildRHPerspectiveProjectionMatrix(float fov, float aspect, float znear, float zfar, float epsilon);
    void buildRHTwoFovPerspectiveProjectionMatrix(float fov_x, float fov_y, float aspect, float znear,
                                                  float zfar, float epsilon);
    // For views looking along +Z (lookat_lh, buildLHUVNCameraMatrix): near maps to -1, far to +1.
    void buildLHPerspectiveProjectionMatrix(float fov, float aspect, float znear, float zfar);
    // Depth 0 to 1, y flipped.
    void buildPerspectiveProjectionMatrixVK(float fov, float aspect, float znear, float zfar);
    void buildRHOrthographicProjectionMatrix(float left, float right, float bottom, float top, float znear,
                                             float zfar);
    void buildLHOrthographicProjectionMatrix(float left, float right, float bottom, float top, float znear,
                                             float zfar);

    void buildRHUVNCameraMatrix(const vec4& eye, const vec4& target, const vec4& up);
    void buildLHUVNCameraMatrix(const vec4& eye, const vec4& target, const vec4& up);
    static mat4 lookat_rh(const vec4& eye, const vec4& target, const vec4& up);
    static mat4 lookat_lh(const vec4& eye, const vec4& target, const vec4& up);
    static quat lookat_rh_to_quat(const vec4& eye, const vec4& target, const vec4& up);

    // The normal (or the plane's a, b, c) is expected to be of unit length.
    void build_reflection_matrix(const vec4& point, const vec4& normal);
    void build_reflection_matrix(const vec4& plane);

    // A singular matrix becomes the identity.
    void inverse();
    void transpose();
    void adjoint();

    void from_quat(const quat& q);
    void to_quat(quat& q) const;
    void from_axes(const vec4& x_axis, const vec4& y_axis, const vec4& z_axis);
    void to_axes(vec4& x_axis, vec4& y_axis, vec4& z_axis) const;
    void from_axes_to_quaternion(const vec4& x_axis, const vec4& y_axis, const vec4& z_axis, quat& q);
    void from_quaternion_to_axes(const quat& q, vec4& x_axis, vec4& y_axis, vec4& z_axis);
};

static_assert(sizeof(mat4) == 16 * sizeof(float), "mat4 must be sixteen packed floats");

inline float det2x2(float a, float b, float c, float d) {
    return a * d - c * b;
}

inline float det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
                    float c3) {
    return a1 * det2x2(b2, b3, c2, c3) - b1 * det2x2(a2, a3, c2, c3) + c1 * det2x2(a2, a3, b2, b3);
}

// Determinant of the 3x3 made of m[i * 4 + j], i in (i0, i1, i2), j in (j0, j1, j2), expanded along i0.
float MINOR(const mat4& m, int i0, int i1, int i2, int j0, int j1, int j2);

} // namespace ksc
