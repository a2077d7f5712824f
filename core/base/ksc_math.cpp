/*
 * Answers ray, box and distance questions, maps points to window coordinates, builds a rotation
 * and draws random numbers. The geometric functions keep no state and work from their arguments
 * alone. random_init seeds the engine behind the random_ draws, for the calling thread only. srnd
 * seeds both rand() and _next, so it has to run before rnd, or the header's rnd32 and rnd16, when
 * a repeatable sequence is wanted.
 */
#include "base/ksc_math.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace ksc {

thread_local std::linear_congruential_engine<std::uint32_t, 16807, 0, 2147483647> g_randon_engine1;

std::uint64_t Math::_next = 1;

// Solves beta·A + gamma·B + t·dir = J for the three unknowns. The hit point is a + beta·(b - a) +
// gamma·(c - a), so it lies in the triangle when both weights are at least 0 and their sum is at
// most 1.
bool Math::ray_triangle_intersection(const vec4& orig, const vec4& dir, const vec4& a, const vec4& b,
                                     const vec4& c, float* t) {
    vec4 A = a - b;
    vec4 B = a - c;
    vec4 J = a - orig;
    vec4 bxd = B.cross(dir);
    vec4 axj = A.cross(J);
    // A parallel ray gives M = 0: the IEEE quotients are infinities or NaNs, which fail the bounds.
    float M = A.dot(bxd);
    float tt = -B.dot(axj) / M;
    float gamma = dir.dot(axj) / M;
    float beta = J.dot(bxd) / M;
    if (t) *t = tt;
    // The bounds are negated comparisons because a comparison with NaN is false: a NaN weight is
    // rejected here, whereas a plain gamma < 0.0f test would let it through.
    if (!(gamma >= 0.0f)) return false;
    if (!(beta >= 0.0f)) return false;
    if (!(gamma <= 1.0f)) return false;
    if (!(beta <= 1.0f)) return false;
    return beta + gamma <= 1.0f;
}

namespace {

// Quadratic of |orig + t·dir - center|² = r²; false for a zero direction, which has no line.
bool sphere_terms(const vec4& orig, const vec4& dir, const vec4& center, float radius, float& a, float& b,
                  float& disc) {
    vec4 oc = orig - center;
    b = 2.0f * oc.dot(dir);
    a = dir.dot(dir);
    float c = oc.dot(oc) - radius * radius;
    // Negative for a miss, zero for a tangent line, positive for two crossings. From (0, 0, -5)
    // along (0, 0, 1) to a unit sphere at zero: b = -10, a = 1, c = 24, disc = 4.
    disc = b * b - 4.0f * a * c;
    return a != 0.0f;
}

} // namespace

bool Math::check_ray_sphere_intersection(const vec4& orig, const vec4& dir, const vec4& center,
                                         float radius) {
    float a, b, disc;
    if (!sphere_terms(orig, dir, center, radius, a, b, disc)) return false;
    return disc >= 0.0f;
}

bool Math::ray_sphere_intersection(const vec4& orig, const vec4& dir, const vec4& center, float radius,
                                   float* t, vec4* point) {
    float a, b, disc;
    if (!sphere_terms(orig, dir, center, radius, a, b, disc)) return false;
    if (disc < 0.0f) return false;
    float tt;
    if (disc == 0.0f) {
        tt = -b / (2.0f * a);
    } else {
        float sq = sqrtf(disc);
        // With b = -10, a = 1 and disc = 4 the roots are 4 and 6, so 4 is reported. The parameter
        // counts lengths of dir, which need not be a unit vector.
        float t0 = (-b - sq) / (2.0f * a);
        float t1 = (-b + sq) / (2.0f * a);
        tt = t0 < t1 ? t0 : t1;
    }
    if (t) *t = tt;
    if (point) {
        point->x = orig.x + tt * dir.x;
        point->y = orig.y + tt * dir.y;
        point->z = orig.z + tt * dir.z;
    }
    return true;
}

// Narrows [tmin, tmax], the stretch of the ray inside the slabs handled so far, one axis at a
// time. From (-3, 0, 0) along (1, 0, 0) to a box from -1 to 1, x gives [2, 4] and the infinite y
// and z bounds leave it unchanged.
bool Math::check_ray_aabb_intersection(const vec4& o, const vec4& d, const vec4& bmin, const vec4& bmax) {
    // Slab method; a zero direction component gives infinite bounds by IEEE division.
    float tmin = (bmin.x - o.x) / d.x;
    float tmax = (bmax.x - o.x) / d.x;
    // A negative direction component meets the far plane first, so the pair is put in order before
    // the overlap tests.
    if (tmin > tmax) _swap(tmin, tmax);
    float tymin = (bmin.y - o.y) / d.y;
    float tymax = (bmax.y - o.y) / d.y;
    if (tymin > tymax) _swap(tymin, tymax);
    if (tmin > tymax || tymin > tmax) return false;
    if (tymin > tmin) tmin = tymin;
    if (tymax < tmax) tmax = tymax;
    float tzmin = (bmin.z - o.z) / d.z;
    float tzmax = (bmax.z - o.z) / d.z;
    if (tzmin > tzmax) _swap(tzmin, tzmax);
    if (tmin > tzmax || tzmin > tmax) return false;
    if (tzmin > tmin) tmin = tzmin;
    if (tzmax < tmax) tmax = tzmax;
    // A box wholly behind the origin has a negative tmax and is no hit; an origin inside the box
    // has tmin below 0 and still counts.
    return tmin <= 1e30f && tmax >= 0.0f;
}

float Math::distance_point_line(const vec4& q, const vec4& u, const vec4& p) {
    // The length of p - q along u. With q at zero, u = (1, 0, 0) and p = (3, 4, 0), s is 3, the
    // closest point is (3, 0, 0) and the distance 4.
    float s = dot(p - q, u);
    vec4 closest = q + u * s;
    return (p - closest).length();
}

void Math::project_3d_to_2d(const mat4& m, const Viewport& viewport, const vec4& p, vec4* out,
                            bool divide_by_w) {
    if (!out) return;
    vec4 v = m * p;
    if (divide_by_w && v.w != 0.0f) {
        v.x /= v.w;
        v.y /= v.w;
        v.z /= v.w;
    }
    // Maps -1..1 to the viewport's extent: with x = 0 and width 800, v.x = 0.5 lands at 800 · 1.5
    // · 0.5 = 600.
    out->x = (float)viewport.x + (float)viewport.width * (v.x + 1.0f) * 0.5f;
    out->y = (float)viewport.y + (float)viewport.height * (v.y + 1.0f) * 0.5f;
    out->z = (v.z + 1.0f) * 0.5f;
}

void Math::project_3d_to_2d_v2(const mat4& a, const mat4& b, const mat4& c, const Viewport& viewport,
                               const vec4& p, vec4* out, bool divide_by_w) {
    project_3d_to_2d((a * b) * c, viewport, p, out, divide_by_w);
}

// Inverse of pack_rgba_u8, with red in the top byte: 0x11223344 gives r = 0x11, g = 0x22, b =
// 0x33, a = 0x44.
void Math::unpack_rgba_u32(std::uint32_t c, unsigned char* r, unsigned char* g, unsigned char* b,
                           unsigned char* a) {
    if (r) *r = (unsigned char)((c >> 24) & 0xff);
    if (g) *g = (unsigned char)((c >> 16) & 0xff);
    if (b) *b = (unsigned char)((c >> 8) & 0xff);
    if (a) *a = (unsigned char)(c & 0xff);
}

namespace {

inline float dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross3(const float* a, const float* b, float* r) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

void Math::from_to_rotation(const float from[3], const float to[3], float mtx[3][3]) {
    float v[3];
    cross3(from, to, v);
    float e = dot3(from, to);
    if (fabsf(e) <= 0.999999f) {
        // e is the cosine of the angle. The range test above keeps 1 + e away from zero, which
        // opposite vectors would reach.
        float h = 1.0f / (1.0f + e);
        float hvx = h * v[0], hvz = h * v[2], hvxy = hvx * v[1], hvxz = hvx * v[2], hvyz = hvz * v[1];
        mtx[0][0] = e + hvx * v[0];
        mtx[0][1] = hvxy - v[2];
        mtx[0][2] = hvxz + v[1];
        mtx[1][0] = hvxy + v[2];
        mtx[1][1] = e + h * v[1] * v[1];
        mtx[1][2] = hvyz - v[0];
        mtx[2][0] = hvxz - v[1];
        mtx[2][1] = hvyz + v[0];
        mtx[2][2] = e + hvz * v[2];
        return;
    }
    // Nearly parallel or opposite: reflect through two planes via the axis least aligned with from.
    float x[3] = {0.0f, 0.0f, 0.0f};
    float ax = fabsf(from[0]), ay = fabsf(from[1]), az = fabsf(from[2]);
    if (ax < ay)
        x[ax < az ? 0 : 2] = 1.0f;
    else
        x[ay < az ? 1 : 2] = 1.0f;
    // The reflection along u takes from to the axis x, and the one along w takes x to to; their
    // product is a rotation. As x is the axis least aligned with from, neither difference can be
    // near zero. For from = (0, 0, 1) and to = (0, 0, -1), x is the y axis and the matrix is
    // diag(1, -1, -1).
    float u[3] = {x[0] - from[0], x[1] - from[1], x[2] - from[2]};
    float w[3] = {x[0] - to[0], x[1] - to[1], x[2] - to[2]};
    float c1 = 2.0f / dot3(u, u);
    float c2 = 2.0f / dot3(w, w);
    float c3 = c1 * c2 * dot3(u, w);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            mtx[i][j] = -c1 * u[i] * u[j] - c2 * w[i] * w[j] + c3 * w[i] * u[j];
        mtx[i][i] += 1.0f;
    }
}

// With an increment of 0 the engine cannot run from state 0, so the standard replaces a seed of 0
// by 1: both seeds give the same sequence.
void Math::random_init(unsigned int seed) {
    g_randon_engine1.seed(seed);
}

float Math::random_uniform_real(float min, float max) {
    std::uniform_real_distribution<float> dist(min, max);
    return dist(g_randon_engine1);
}

int Math::random_uniform_int(int min, int max) {
    // Reversed bounds break the distribution's precondition; the same closed range is meant.
    if (min > max) std::swap(min, max);
    std::uniform_int_distribution<int> dist(min, max);
    return dist(g_randon_engine1);
}

int Math::random_poisson(float mean) {
    // The distribution needs a positive finite mean; larger means would overflow the int result.
    if (!(mean > 0.0f)) return 0;
    // The test above is also true for NaN, which therefore yields 0, and an infinite mean is
    // capped here.
    double m = mean > 1e9f ? 1e9 : (double)mean;
    std::poisson_distribution<int> dist(m);
    return dist(g_randon_engine1);
}

double Math::random_normal(float mean, float stddev) {
    // A kept normal distribution may hold back a spare value; a fresh one makes the result depend
    // on the engine's state and the arguments alone.
    std::normal_distribution<double> dist(mean, stddev);
    return dist(g_randon_engine1);
}

void Math::srnd(unsigned int seed) {
    srand(seed);
    _next = seed;
}

float Math::rnd(float a) {
    float r = a * (1.0f / 2147483648.0f) * (float)rand();
    // rand() values within 64 of 2^31 round to 2^31 in float; keep the result below a.
    if (r == a && a != 0.0f) r = nextafterf(a, 0.0f);
    return r;
}

float Math::rnd(float a, float b) {
    // Scales rand() by 1/2^31 and shifts it: for a = 2, b = 6 and rand() = 2^30 the result is 4 ·
    // 0.5 + 2 = 4.
    return (b - a) * (1.0f / 2147483648.0f) * (float)rand() + a;
}

} // namespace ksc
