/*
 * Builds rotations from axis and angle, from three axis angles or from pairs of directions, and
 * applies or reads them back. The builders lean on one another: the Euler form multiplies three
 * axis-angle turns, and the look-at form chains two vector-to-vector turns. Rotating vectors,
 * extracting axes and converting back all assume a unit quaternion and do not check for it, so
 * call normalize first after setting the fields by hand.
 */
#include "base/ksc_quat.h"

namespace ksc {

void quat::normalize() {
    float m = magnitude();
    // A unit quaternion is left bit for bit; a near-zero one has no direction to keep.
    if (m == 1.0f || m < 0.0000001f) return;
    float inv = 1.0f / m;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
}

quat quat::operator*(const quat& b) const {
    return quat(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z);
}

// Expands q·v·conj(q) to v + 2w(u×v) + 2u×(u×v), which spares two full quaternion products but
// holds for unit quaternions only.
vec4 quat::operator*(const vec4& v) const {
    vec4 u(x, y, z, 1.0f);
    vec4 t1 = u.cross(v);
    vec4 t2 = u.cross(t1);
    // Member scaling (w scaled too), free sum (w = 1), then member sum: w ends as 3.
    t1 = t1.operator*(2.0f * w);
    t2 = t2.operator*(2.0f);
    vec4 r = ksc::operator+(v, t1);
    return r.operator+(t2);
}

vec3 quat::operator*(const vec3& v) const {
    quat r = (*this * quat(v.x, v.y, v.z, 0.0f)) * conjugate();
    return vec3(r.x, r.y, r.z);
}

// The three axis methods give the images of the unit axes, the columns of the rotation matrix. For
// 90 degrees about Z, z = w = 0.7071 and this returns (0, 1, 0).
vec4 quat::x_axis() const {
    return vec4(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0.0f);
}

vec4 quat::y_axis() const {
    return vec4(2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0.0f);
}

vec4 quat::z_axis() const {
    return vec4(2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0.0f);
}

void quat::from_axis_angle(float angle, const vec4& axis, bool normalize_axis) {
    from_axis_angle(angle, axis.x, axis.y, axis.z, normalize_axis);
}

void quat::from_axis_angle(float angle, float ax, float ay, float az, bool normalize_axis) {
    vec4 axis(ax, ay, az, 0.0f);
    if (normalize_axis) axis.normalize();
    // Degrees to radians, then halved: 90 gives h = 0.7854. With an axis that is not unit length
    // and normalize_axis false, the closing normalize still yields a unit quaternion, but of
    // another angle.
    float h = angle * 0.017453292f * 0.5f;
    float s = sinf(h);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = cosf(h);
    normalize();
}

void quat::to_axis_angle(float* angle, float* axis) const {
    float l2 = x * x + y * y + z * z;
    // No vector part means no axis to recover, so X stands in with angle 0 and the division by the
    // length is avoided.
    if (l2 <= 0.0f) {
        *angle = 0.0f;
        axis[0] = 1.0f;
        axis[1] = 0.0f;
        axis[2] = 0.0f;
        return;
    }
    *angle = 2.0f * acosf(w);
    float inv = 1.0f / sqrtf(l2);
    axis[0] = x * inv;
    axis[1] = y * inv;
    axis[2] = z * inv;
}

// Leaves axis->w as the caller had it.
void quat::to_axis_angle(float* angle, vec4* axis) const {
    float a[3];
    to_axis_angle(angle, a);
    axis->x = a[0];
    axis->y = a[1];
    axis->z = a[2];
}

// The product applies the Z turn first, then X, then Y; changing the order changes the result.
void quat::from_euler(float a, float b, float c) {
    quat qx, qy, qz;
    qx.from_axis_angle(a, vec4::UNIT_X_AXIS, false);
    qy.from_axis_angle(b, vec4::UNIT_Y_AXIS, false);
    qz.from_axis_angle(c, vec4::UNIT_Z_AXIS, false);
    *this = (qy * qx) * qz;
    normalize();
}

// Each output may be null and is then skipped.
void quat::to_euler(float* pa, float* pb, float* pc) const {
    if (pa) *pa = atan2f(2.0f * (y * z + x * w), -x * x - y * y + z * z + w * w);
    if (pb) *pb = asinf(-2.0f * (x * z - y * w));
    if (pc) *pc = atan2f(2.0f * (x * y + z * w), x * x - y * y - z * z + w * w);
}

void quat::from_vector_rotation(const vec4& a, const vec4& b) {
    from_vector_rotation_v2(a, b, true);
}

void quat::from_vector_rotation_v2(const vec4& a_in, const vec4& b_in, bool normalize_vectors) {
    vec4 a = a_in, b = b_in;
    if (normalize_vectors) {
        a.normalize();
        b.normalize();
    }
    // Without normalize_vectors the inputs must already be unit length, since d is taken as the
    // cosine of the angle.
    float d = ksc::dot(a, b);
    if (d == 1.0f) {
        identity();
        return;
    }
    if (d <= -1.0f) {
        // Opposite vectors: the half-angle formula divides by zero. Any axis perpendicular to a
        // gives the half turn; take the one from the coordinate axis least aligned with a.
        float ax = fabsf(a.x), ay = fabsf(a.y), az = fabsf(a.z);
        vec4 other = (ax <= ay && ax <= az) ? vec4(1.0f, 0.0f, 0.0f, 0.0f)
                     : (ay <= az)           ? vec4(0.0f, 1.0f, 0.0f, 0.0f)
                                            : vec4(0.0f, 0.0f, 1.0f, 0.0f);
        vec4 axis = ksc::normalize(ksc::cross(a, other));
        set(axis.x, axis.y, axis.z, 0.0f);
        return;
    }
    // s is 2cos(half angle), so c / s has length sin(half angle). From X to Y: d = 0, s = 1.414, z
    // = w = 0.7071.
    float s = sqrtf(2.0f * (d + 1.0f));
    vec4 c = ksc::cross(a, b);
    x = c.x / s;
    y = c.y / s;
    z = c.z / s;
    w = s / 2.0f;
    normalize();
}

// q1 turns forward onto direction, then q2 brings the turned Y axis onto up2, the part of up
// perpendicular to direction. up must not be parallel to direction, or their cross product has no
// direction.
void quat::lookat_v1(const vec4& forward, const vec4& direction, const vec4& up) {
    vec4 f = forward, d = direction;
    f.normalize();
    d.normalize();
    quat q1;
    q1.from_vector_rotation_v2(f, d, false);
    vec4 right = ksc::normalize(ksc::cross(d, up));
    vec4 up2 = ksc::normalize(ksc::cross(right, d));
    vec4 u1 = q1 * vec4(0.0f, 1.0f, 0.0f, 1.0f);
    quat q2;
    q2.from_vector_rotation_v2(u1, up2, false);
    *this = q2 * q1;
}

void quat::lookat_v2(const vec4& direction, const vec4& up) {
    lookat_v1(vec4(0.0f, 0.0f, 1.0f, 0.0f), direction, up);
}

} // namespace ksc
