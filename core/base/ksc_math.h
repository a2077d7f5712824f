// Math helpers that belong to no single value type: ray tests, viewport projection, colour packing,
// the from-to rotation, and two random-number families.
//
// The distribution family's engine (g_randon_engine1) is one per thread. The quick family's states
// (Math::_next, the C library's rand state) are process-wide and take no lock: each caller uses them
// from one thread at a time.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_vec.h"
#include "base/ksc_viewport.h"

#include <cstdint>
#include <random>

namespace ksc {

// Generator of the distribution family: multiplier 16807, increment 0, modulus 2^31 - 1,
// 32-bit state. Each thread has its own, seeded 1 when the thread first draws: a window's scripts
// draw the sequence of their own seed whatever other windows draw.
extern thread_local std::linear_congruential_engine<std::uint32_t, 16807, 0, 2147483647> g_randon_engine1;

inline void _swap(float& a, float& b) {
    float t = a;
    a = b;
    b = t;
}

class Math {
public:
    Math() = delete;

    // State of the quick family's generator (initially 1). Exported: the inline members below,
    // compiled into other libraries, advance this same variable.
    static std::uint64_t _next;

    // Cramer's rule; t is written (when given) whatever the outcome and is not range-checked, so a
    // triangle behind the origin is a hit. A ray parallel to the triangle is no hit.
    static bool ray_triangle_intersection(const vec4& orig, const vec4& dir, const vec4& a, const vec4& b,
                                          const vec4& c, float* t);
    // True when the ray's line meets the sphere (a sphere behind the origin counts).
    static bool check_ray_sphere_intersection(const vec4& orig, const vec4& dir, const vec4& center,
                                              float radius);
    // Nearer intersection parameter and point (x, y, z; w untouched); both outputs may be null.
    static bool ray_sphere_intersection(const vec4& orig, const vec4& dir, const vec4& center, float radius,
                                        float* t, vec4* point);
    static bool check_ray_aabb_intersection(const vec4& orig, const vec4& dir, const vec4& aabb_min,
                                            const vec4& aabb_max);
    // The direction u is expected to be of unit length.
    static float distance_point_line(const vec4& q, const vec4& u, const vec4& p);

    // Window x, y and depth in [0, 1]; out.w untouched. Without `divide_by_w` no perspective division
    // (exact for w = 1 outputs); with it clip x, y, z are divided by a non-zero w first.
    static void project_3d_to_2d(const mat4& m, const Viewport& viewport, const vec4& p, vec4* out,
                                 bool divide_by_w = false);
    // Same with the matrix (a·b)·c.
    static void project_3d_to_2d_v2(const mat4& a, const mat4& b, const mat4& c, const Viewport& viewport,
                                    const vec4& p, vec4* out, bool divide_by_w = false);

    static std::uint32_t pack_rgba_u8(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        return (std::uint32_t(r) << 24) | (std::uint32_t(g) << 16) | (std::uint32_t(b) << 8) |
               std::uint32_t(a);
    }
    // Null outputs are skipped.
    static void unpack_rgba_u32(std::uint32_t c, unsigned char* r, unsigned char* g, unsigned char* b,
                                unsigned char* a);

    // Rotation (row index first) turning the unit vector from into the unit vector to.
    static void from_to_rotation(const float from[3], const float to[3], float mtx[3][3]);

    static float lerp(float a, float b, float t) { return a + (b - a) * t; }
    static unsigned int mini(unsigned int a, unsigned int b) { return a < b ? a : b; }
    // mask is the alignment minus one.
    static int get_aligned_size(int size, int mask) { return (size + mask) & ~mask; }

    // Distribution family, on the calling thread's g_randon_engine1; a fresh distribution object per
    // call.
    static void random_init(unsigned int seed);
    static float random_uniform_real(float min, float max);
    static int random_uniform_int(int min, int max);
    static int random_poisson(float mean);
    static double random_normal(float mean, float stddev);

    // Quick family: rnd on the C library's rand(), the rest on _next.
    static void srnd(unsigned int seed);
    static float rnd(float a);
    static float rnd(float a, float b);

    static unsigned int _rnd32() {
        _next = _next * 1103515245ULL + 12345ULL;
        return (unsigned int)(_next % 2147483647ULL);
    }
    static unsigned int _rnd16() {
        _next = _next * 1103515245ULL + 12345ULL;
        return (unsigned int)(_next % 32767ULL);
    }
    static float rnd32(float a, float b) { return (b - a) * (float)_rnd32() / 2147483648.0f + a; }
    static float rnd16(float a, float b) { return (b - a) * (float)_rnd16() / 32767.0f + a; }
};

} // namespace ksc
