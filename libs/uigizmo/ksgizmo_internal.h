// Vector and matrix helpers of the gizmos. Matrices are column-major, element (row r, column c) at
// m[c * 4 + r].
#pragma once

#include <cmath>

namespace ksgizmo {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
// The unit vector, or zero for a vector too short (or not finite) to have a direction.
Vec3 normalized(Vec3 a);

Vec3 column(const float* m, int c);
void set_column(float* m, int c, Vec3 v);
void mat_mul(const float* a, const float* b, float* out); // out = a * b (out may not alias)
bool mat_inverse(const float* m, float* out);
void mat_identity(float* m);
// m * (p, 1), divided by w; false when w is not positive (behind the eye) or not finite.
bool transform_point(const float* m, Vec3 p, Vec3* out, float* w = nullptr);
// The rotation of `angle` radians about the unit `axis` (3x3 in a 4x4 identity).
void mat_rotation(Vec3 axis, float angle, float* m);
bool all_finite(const float* v, int count);

} // namespace ksgizmo
