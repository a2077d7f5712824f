// Rotation quaternion: (x, y, z) vector part, w scalar part, default identity.
// q rotates v as q·v·conj(q); the Hamilton product a·b applies b first, then a.
// Angles given in are degrees; to_euler and to_axis_angle answer in radians.
#pragma once

#include "base/ksc_vec.h"

namespace ksc {

class quat {
public:
    float x, y, z, w;

    constexpr quat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr quat(const vec4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
    quat(const quat&) = default;
    quat& operator=(const quat&) = default;

    void identity() {
        x = y = z = 0.0f;
        w = 1.0f;
    }
    void set(float x_, float y_, float z_, float w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }

    void negate() {
        x = -x;
        y = -y;
        z = -z;
        w = -w;
    }
    quat conjugate() const { return quat(-x, -y, -z, w); }

    float magnitude_squared() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return sqrtf(magnitude_squared()); }
    void normalize();

    quat operator*(const quat& q) const;
    // Returns the product; the left operand is left as it is.
    quat operator*=(const quat& q) const { return *this * q; }
    // x, y, z are the rotated vector; w comes out as 3 (callers set it themselves).
    vec4 operator*(const vec4& v) const;
    vec3 operator*(const vec3& v) const;

    vec4 x_axis() const;
    vec4 y_axis() const;
    vec4 z_axis() const;

    void from_axis_angle(float angle, const vec4& axis, bool normalize_axis);
    void from_axis_angle(float angle, float ax, float ay, float az, bool normalize_axis);
    void to_axis_angle(float* angle, float* axis) const;
    void to_axis_angle(float* angle, vec4* axis) const;

    void from_euler(float a, float b, float c);
    void to_euler(float* pa, float* pb, float* pc) const;

    void from_vector_rotation(const vec4& a, const vec4& b);
    void from_vector_rotation_v2(const vec4& a, const vec4& b, bool normalize_vectors);

    void lookat_v1(const vec4& forward, const vec4& direction, const vec4& up);
    void lookat_v2(const vec4& direction, const vec4& up);
};

static_assert(sizeof(quat) == 4 * sizeof(float), "quat must be four packed floats");

} // namespace ksc
