// Float vector value types. Components are contiguous, so arrays of them are flat float arrays
// for uniforms and vertex buffers.
//
// vec4's w marks a point (1) or a direction (0), and every operation has a fixed rule for what it
// writes into w; callers rely on these rules, notably on the difference between the member and
// the free forms of + and of scaling:
//   member a + b, a - b, a * s, a * b: component-wise on all four components, w included;
//   free   ksc::operator+(a, b), ksc::operator*(v, s): w = 1; ksc::operator-(a, b): all four.
// The members taking part in such a pair are non-const: a plain `a + b` on a modifiable left
// operand picks the member, a const left operand picks the free form.
#pragma once

#include <cmath>

namespace ksc {

namespace detail {

// In place; only an exactly zero vector is guarded, tiny ones are still normalised.
inline void normalize3(float& x, float& y, float& z) {
    float l2 = x * x + y * y + z * z;
    if (l2 == 0.0f) {
        x = y = z = 0.0f;
        return;
    }
    float inv = 1.0f / sqrtf(l2);
    x *= inv;
    y *= inv;
    z *= inv;
}

} // namespace detail

class vec2 {
public:
    float x, y;

    constexpr vec2() : x(0.0f), y(0.0f) {}
    vec2(const vec2&) = default;
    vec2& operator=(const vec2&) = default;

    void _construct() { x = y = 0.0f; }
};

class vec3 {
public:
    float x, y, z;

    constexpr vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    vec3(const vec3&) = default;
    vec3& operator=(const vec3&) = default;

    void _construct() { x = y = z = 0.0f; }
    void set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    vec3 operator+(const vec3& v) const { return vec3(x + v.x, y + v.y, z + v.z); }
    // Non-const so it does not compete with the free operator- (same result).
    vec3 operator-(const vec3& v) { return vec3(x - v.x, y - v.y, z - v.z); }
    vec3& operator+=(const vec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    vec3 cross(const vec3& v) const { return vec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    float length() const { return sqrtf(x * x + y * y + z * z); }
    void normalize() { detail::normalize3(x, y, z); }
    bool is_equal(const vec3& v, float eps) const {
        return v.x - eps <= x && x <= v.x + eps && v.y - eps <= y && y <= v.y + eps && v.z - eps <= z &&
               z <= v.z + eps;
    }
};

inline vec3 operator-(const vec3& a, const vec3& b) {
    return vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline vec3 operator*(const vec3& v, float s) {
    return vec3(v.x * s, v.y * s, v.z * s);
}

class vec4 {
public:
    float x, y, z, w;

    static const vec4 ZERO;        // (0, 0, 0, 1)
    static const vec4 ONE;         // (1, 1, 1, 1)
    static const vec4 UNIT_X_AXIS; // (1, 0, 0, 1)
    static const vec4 UNIT_Y_AXIS; // (0, 1, 0, 1)
    static const vec4 UNIT_Z_AXIS; // (0, 0, 1, 1)

    constexpr vec4() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr vec4(const vec3& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}
    vec4(const vec4&) = default;
    vec4& operator=(const vec4&) = default;

    void _construct() {
        x = y = z = 0.0f;
        w = 1.0f;
    }
    void set(float x_, float y_, float z_, float w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    void set(const vec4& v) { *this = v; }
    void set(const vec4* v) { *this = *v; }

    vec4& operator=(const vec3& v) {
        x = v.x;
        y = v.y;
        z = v.z;
        w = 1.0f;
        return *this;
    }
    vec4& operator=(const vec2& v) {
        x = v.x;
        y = v.y;
        z = 0.0f;
        w = 1.0f;
        return *this;
    }

    vec3 get_vec3() const { return vec3(x, y, z); }
    vec2 get_vec2() const {
        vec2 r;
        r.x = x;
        r.y = y;
        return r;
    }

    // Indices above 3 are clamped to 3 (w).
    float& operator[](unsigned i) {
        switch (i) {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return z;
        default:
            return w;
        }
    }
    float operator[](unsigned i) const { return const_cast<vec4*>(this)->operator[](i); }

    void from_float_array(const float* a) {
        if (!a) return;
        x = a[0];
        y = a[1];
        z = a[2];
        w = a[3];
    }
    void to_float_array(float* a) const {
        if (!a) return;
        a[0] = x;
        a[1] = y;
        a[2] = z;
        a[3] = w;
    }

    bool operator==(const vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool is_equal(float x_, float y_, float z_, float w_) const {
        return x == x_ && y == y_ && z == z_ && w == w_;
    }

    vec4& operator+=(const vec4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    vec4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    vec4& operator*=(const vec4& v) {
        x *= v.x;
        y *= v.y;
        z *= v.z;
        w *= v.w;
        return *this;
    }

    // Non-const on purpose: see the note at the top of this file.
    vec4 operator+(const vec4& v) { return vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    vec4 operator-(const vec4& v) { return vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    vec4 operator*(float s) { return vec4(x * s, y * s, z * s, w * s); }
    vec4 operator*(const vec4& v) const { return vec4(x * v.x, y * v.y, z * v.z, w * v.w); }

    // A negated point or direction comes back as a point: w is 1, not -w.
    vec4 operator-() const { return vec4(-x, -y, -z, 1.0f); }

    float dot(const vec4& v) const { return x * v.x + y * v.y + z * v.z; }
    vec4 cross(const vec4& v) const {
        return vec4(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x, 1.0f);
    }
    float length() const { return sqrtf(x * x + y * y + z * z); }
    void normalize() { detail::normalize3(x, y, z); }

    void make_vec(const vec4& a, const vec4& b) {
        x = a.x - b.x;
        y = a.y - b.y;
        z = a.z - b.z;
        w = 0.0f;
    }

    void clamp(float lo, float hi) {
        float* c[4] = {&x, &y, &z, &w};
        for (float* p : c) {
            if (*p < lo) *p = lo;
            if (*p > hi) *p = hi;
        }
    }

    void rotate_y(float angle) {
        float a = angle * 0.017453292f;
        float c = cosf(a), s = sinf(a);
        float ox = x, oz = z;
        x = ox * c + oz * s;
        z = -ox * s + oz * c;
    }
    void rotate_z(float angle) {
        float a = angle * 0.017453292f;
        float c = cosf(a), s = sinf(a);
        float ox = x, oy = y;
        x = ox * c - oy * s;
        y = ox * s + oy * c;
    }
};

inline vec4 operator+(const vec4& a, const vec4& b) {
    return vec4(a.x + b.x, a.y + b.y, a.z + b.z, 1.0f);
}
inline vec4 operator-(const vec4& a, const vec4& b) {
    return vec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline vec4 operator*(const vec4& v, float s) {
    return vec4(v.x * s, v.y * s, v.z * s, 1.0f);
}

inline float dot(const vec4& a, const vec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline vec4 cross(const vec4& a, const vec4& b) {
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f);
}
inline vec4 normalize(const vec4& v) {
    float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 == 0.0f) return vec4(0.0f, 0.0f, 0.0f, 0.0f);
    float inv = 1.0f / sqrtf(l2);
    return vec4(v.x * inv, v.y * inv, v.z * inv, 0.0f);
}

static_assert(sizeof(vec2) == 2 * sizeof(float), "vec2 must be two packed floats");
static_assert(sizeof(vec3) == 3 * sizeof(float), "vec3 must be three packed floats");
static_assert(sizeof(vec4) == 4 * sizeof(float), "vec4 must be four packed floats");

} // namespace ksc
