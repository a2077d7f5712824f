/*
 * Checks the ksc::Math helpers: ray tests, projection to a viewport, packing, vector-to-vector
 * rotation and two separate random families. Geometry is compared with small hand-solved cases,
 * and outputs are preloaded with marker values to tell written results from untouched ones. The
 * random tests depend on call order, because each draw advances stored state: one family keeps an
 * engine per thread, the other uses Math::_next and the C library generator. They therefore seed
 * again before comparing sequences.
 */
#include "base/ksc_math.h"
#include "kstest_math.h"
#include "base/ksc_viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using kstest::Vec4Near;

// The triangle lies in the plane z = 0, so for a ray with direction z of -1 the distance t is
// simply the height of its origin.
const ksc::vec4 TA(-1, -1, 0, 1), TB(1, -1, 0, 1), TC(0, 1, 0, 1);

} // namespace

TEST(MathRayTriangle, HitsMissesAndParallelRays) {
    struct Case {
        const char* what;
        ksc::vec4 orig, dir;
        bool hit;
        float t; // NAN: not checked
    } cases[] = {
        {"straight down onto the triangle", {0, 0, 5, 1}, {0, 0, -1, 0}, true, 5},
        {"triangle behind the origin still hits", {0, 0, 5, 1}, {0, 0, 1, 0}, true, -5},
        {"slanted ray", {0, 0, 2, 1}, {0.1f, -0.2f, -1, 0}, true, 2},
        {"passes beside the triangle", {3, 0, 5, 1}, {0, 0, -1, 0}, false, 5},
        {"outside beyond the hypotenuse", {0.8f, 0.8f, 5, 1}, {0, 0, -1, 0}, false, 5},
        {"in the plane of the triangle", {-5, 0, 0, 1}, {1, 0, 0, 0}, false, NAN},
        {"parallel above the plane", {-5, 0, 1, 1}, {1, 0, 0, 0}, false, NAN},
    };
    // t counts multiples of dir, not length: the slanted direction is longer than 1, yet from
    // height 2 it gives t = 2 and meets the plane at (0.2, -0.4), inside the triangle. A miss
    // still reports where the plane is crossed, as the rows expecting false with 5 show.
    for (const Case& c : cases) {
        float t = 12345;
        EXPECT_EQ(ksc::Math::ray_triangle_intersection(c.orig, c.dir, TA, TB, TC, &t), c.hit) << c.what;
        EXPECT_NE(t, 12345.0f) << c.what << ": t is written whatever the outcome";
        // A ray parallel to the plane has no crossing distance, so only the fact that t was
        // overwritten is checked for it.
        if (!std::isnan(c.t)) {
            EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        }
        EXPECT_EQ(ksc::Math::ray_triangle_intersection(c.orig, c.dir, TA, TB, TC, nullptr), c.hit) << c.what;
    }
    // Edges and vertices are inclusive.
    EXPECT_TRUE(ksc::Math::ray_triangle_intersection(ksc::vec4(-1, -1, 1, 1), ksc::vec4(0, 0, -1, 0), TA, TB,
                                                     TC, nullptr));
}

TEST(MathRaySphere, IntersectionAndDiscriminant) {
    const ksc::vec4 origin(0, 0, 5, 1), down(0, 0, -1, 0), centre(0, 0, 0, 1);
    float t = 0;
    ksc::vec4 p(9, 9, 9, 7);
    // The quadratic is t² - 10t + 24 = 0 with roots 4 and 6. The smaller is reported, which puts
    // the point at z = 1 on the near side.
    ASSERT_TRUE(ksc::Math::ray_sphere_intersection(origin, down, centre, 1, &t, &p));
    EXPECT_FLOAT_EQ(t, 4);
    EXPECT_TRUE(Vec4Near(p, 0, 0, 1, 7)) << "w untouched";

    ksc::vec4 q(9, 9, 9, 7);
    // The hit point must be computed even when the caller does not ask for t.
    ASSERT_TRUE(ksc::Math::ray_sphere_intersection(origin, down, centre, 1, nullptr, &q));
    EXPECT_TRUE(Vec4Near(q, 0, 0, 1, 7));
    EXPECT_TRUE(ksc::Math::ray_sphere_intersection(origin, down, centre, 1, nullptr, nullptr));

    // Tangent: a zero discriminant.
    ASSERT_TRUE(ksc::Math::ray_sphere_intersection(ksc::vec4(1, 0, 5, 1), down, centre, 1, &t, &p));
    // With the ray shifted by exactly the radius, t² - 10t + 25 = 0 has the double root 5.
    EXPECT_FLOAT_EQ(t, 5);
    EXPECT_TRUE(Vec4Near(p, 1, 0, 0, 7));

    // A sphere behind the origin counts; the nearer root is negative.
    EXPECT_TRUE(ksc::Math::check_ray_sphere_intersection(origin, ksc::vec4(0, 0, 1, 0), centre, 1));
    // The roots are now -6 and -4. The smaller one is returned, not the one closest to the origin,
    // so callers who want hits ahead have to check the sign of t.
    ASSERT_TRUE(ksc::Math::ray_sphere_intersection(origin, ksc::vec4(0, 0, 1, 0), centre, 1, &t, nullptr));
    EXPECT_FLOAT_EQ(t, -6);

    // A miss writes nothing.
    t = 42;
    // The point still holds the previous hit, so it is reset before the miss to make a stray write
    // visible.
    p.set(3, 3, 3, 3);
    EXPECT_FALSE(ksc::Math::ray_sphere_intersection(ksc::vec4(2, 0, 5, 1), down, centre, 1, &t, &p));
    EXPECT_EQ(t, 42.0f);
    EXPECT_TRUE(Vec4Near(p, 3, 3, 3, 3, 0));
    EXPECT_FALSE(ksc::Math::check_ray_sphere_intersection(ksc::vec4(2, 0, 5, 1), down, centre, 1));
    EXPECT_TRUE(ksc::Math::check_ray_sphere_intersection(origin, down, centre, 1));

    // A zero direction is no ray: no intersection and no NaN written.
    EXPECT_FALSE(
        ksc::Math::check_ray_sphere_intersection(ksc::vec4(50, 0, 0, 1), ksc::vec4(0, 0, 0, 0), centre, 1));
    EXPECT_FALSE(
        ksc::Math::ray_sphere_intersection(ksc::vec4(50, 0, 0, 1), ksc::vec4(0, 0, 0, 0), centre, 1, &t, &p));
    // The 42 was set before the earlier miss and has survived both failed calls.
    EXPECT_EQ(t, 42.0f);
}

TEST(MathRayBox, SlabTest) {
    const ksc::vec4 lo(-1, -1, -1, 1), hi(1, 1, 1, 1);
    struct Case {
        const char* what;
        ksc::vec4 orig, dir;
        bool hit;
    } cases[] = {
        {"box ahead", {0, 0, 5, 1}, {0, 0, -1, 0}, true},
        {"box entirely behind", {0, 0, 5, 1}, {0, 0, 1, 0}, false},
        {"origin inside", {0.5f, 0, 0, 1}, {0, 1, 0, 0}, true},
        {"origin inside, negative direction", {0, 0, 0, 1}, {-1, -0.5f, -0.2f, 0}, true},
        {"box ahead along -X", {5, 0.2f, 0, 1}, {-1, 0, 0, 0}, true},
        {"passes beside", {3, 0, 5, 1}, {0, 0, -1, 0}, false},
        {"diagonal hit", {-5, -5, -5, 1}, {1, 1, 1, 0}, true},
        {"diagonal miss", {-5, -5, 5, 1}, {1, 1, 1, 0}, false},
        {"misses in the xy slabs", {-5, 3, 0, 1}, {1, -0.1f, 0, 0}, false},
    };
    // Unlike the triangle and sphere tests, a box wholly behind the origin is a miss. A hit needs
    // one t inside all three slabs: the diagonal miss is within x and y for t from 4 to 6, but
    // within z only from -6 to -4. Directions with zero components cover slabs parallel to the
    // ray, which count only if the origin is already between their planes.
    for (const Case& c : cases)
        EXPECT_EQ(ksc::Math::check_ray_aabb_intersection(c.orig, c.dir, lo, hi), c.hit) << c.what;
}

TEST(MathMisc, DistanceAndProjection) {
    EXPECT_FLOAT_EQ(
        ksc::Math::distance_point_line(ksc::vec4(0, 0, 0, 1), ksc::vec4(1, 0, 0, 0), ksc::vec4(7, 5, 0, 1)),
        5);
    // The arguments are a point on the line, its direction and the point to measure. The offset
    // across the line is (3, 4), hence 5; the -20 lies along the line and has no effect.
    EXPECT_FLOAT_EQ(
        ksc::Math::distance_point_line(ksc::vec4(1, 1, 1, 1), ksc::vec4(0, 0, 1, 0), ksc::vec4(4, 5, -20, 1)),
        5);

    ksc::Viewport vp;
    vp.set(10, 20, 800, 600);
    ksc::vec4 out(0, 0, 0, 9);
    // Normalised coordinates from -1 to 1 are mapped to the viewport: x = 10 + 800·(0 + 1)/2 =
    // 410, y = 20 + 600/2 = 320 and depth (0 + 1)/2 = 0.5. The w of 9 is left alone.
    ksc::Math::project_3d_to_2d(ksc::mat4(), vp, ksc::vec4(0, 0, 0, 1), &out);
    EXPECT_TRUE(Vec4Near(out, 410, 320, 0.5f, 9));
    // Y grows upwards: +1 maps to 20 + 600 = 620, with no flip to a top-left origin.
    ksc::Math::project_3d_to_2d(ksc::mat4(), vp, ksc::vec4(-1, 1, 1, 1), &out);
    EXPECT_TRUE(Vec4Near(out, 10, 620, 1, 9));

    ksc::mat4 ortho;
    // The volume has the size of the viewport, so world units equal pixels and the result is the
    // input plus the offset (10, 20).
    ortho.buildRHOrthographicProjectionMatrix(0, 800, 0, 600, -1, 1);
    ksc::Math::project_3d_to_2d(ortho, vp, ksc::vec4(200, 150, 0, 1), &out);
    EXPECT_TRUE(Vec4Near(out, 210, 170, 0.5f, 9));

    ksc::mat4 a, b, c;
    a.init_scale(0.5f, 0.25f, 1);
    b.init_translate(-0.5f, 0.5f, 0);
    c.init_rotate_z(90);
    ksc::vec4 v2(1, 1, 1, 1);
    // The three matrices act as the product a * b * c, so c comes first: (0.2, 0.4) is rotated to
    // (-0.4, 0.2), moved to (-0.9, 0.7) and scaled to (-0.45, 0.175) before the viewport mapping.
    // None of these steps may be reordered.
    ksc::Math::project_3d_to_2d_v2(a, b, c, vp, ksc::vec4(0.2f, 0.4f, 0.1f, 1), &v2);
    ksc::vec4 v1(1, 1, 1, 1);
    ksc::Math::project_3d_to_2d(a * b * c, vp, ksc::vec4(0.2f, 0.4f, 0.1f, 1), &v1);
    EXPECT_TRUE(Vec4Near(v2, v1.x, v1.y, v1.z, 1));
    ksc::Math::project_3d_to_2d(ksc::mat4(), vp, ksc::vec4(), nullptr); // no output, no crash
}

TEST(MathMisc, PackingAlignmentAndInterpolation) {
    // Red takes the highest byte and alpha the lowest. This is the order within the integer, not
    // the byte order in memory.
    EXPECT_EQ(ksc::Math::pack_rgba_u8(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(ksc::Math::pack_rgba_u8(255, 0, 0, 1), 0xFF000001u);
    unsigned char r = 0, g = 0, b = 0, a = 0;
    ksc::Math::unpack_rgba_u32(ksc::Math::pack_rgba_u8(200, 100, 50, 25), &r, &g, &b, &a);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 50);
    EXPECT_EQ(a, 25);
    // Outputs that are not wanted may be null, independently of one another.
    ksc::Math::unpack_rgba_u32(0xAABBCCDDu, nullptr, &g, nullptr, nullptr);
    EXPECT_EQ(g, 0xBB);

    struct {
        int size, mask, want;
    } align[] = {{13, 15, 16}, {16, 15, 16}, {17, 15, 32}, {0, 15, 0}, {5, 3, 8}, {1, 0, 1}};
    // The mask is the alignment minus one, so 13 with mask 15 becomes (13 + 15) & ~15 = 16. An
    // aligned size stays as it is, and a mask of 0 changes nothing.
    for (auto& c : align)
        EXPECT_EQ(ksc::Math::get_aligned_size(c.size, c.mask), c.want) << c.size << "/" << c.mask;

    EXPECT_FLOAT_EQ(ksc::Math::lerp(2, 4, 0.25f), 2.5f);
    // The factor is not clamped: 2 + 2·1.5 = 5 lies beyond the end value.
    EXPECT_FLOAT_EQ(ksc::Math::lerp(2, 4, 1.5f), 5);
    EXPECT_EQ(ksc::Math::mini(3, 7), 3u);
    // The large value exceeds the signed 32-bit range. A signed comparison would see it as
    // negative and return it instead of 7.
    EXPECT_EQ(ksc::Math::mini(4000000000u, 7), 7u);

    float x = 1, y = 2;
    ksc::_swap(x, y);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 1.0f);
}

TEST(MathMisc, FromToRotation) {
    const float s = std::sqrt(1.0f / 3.0f);
    struct Case {
        float from[3], to[3];
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {s, s, s}},
        {{0.6f, 0.8f, 0}, {0, -0.6f, 0.8f}},
        {{1, 0, 0}, {1, 0, 0}},
        {{0, 1, 0}, {0, -1, 0}},
        {{s, s, s}, {-s, -s, -s}},
        {{0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}},
        {{1, 0, 0}, {-0.9999999f, 0.0004f, 0}},
    };
    // The vectors have unit length, or very nearly so. Besides ordinary pairs, the cases include
    // equal, opposite and almost opposite ones, where the cross product of the two vectors
    // vanishes or nearly does and gives no usable axis.
    for (const Case& c : cases) {
        float m[3][3];
        ksc::Math::from_to_rotation(c.from, c.to, m);
        for (int i = 0; i < 3; ++i) {
            // The array is indexed row first and multiplies a column vector, so m times from must
            // give to.
            float row = m[i][0] * c.from[0] + m[i][1] * c.from[1] + m[i][2] * c.from[2];
            EXPECT_NEAR(row, c.to[i], 1e-4f)
                << "row " << i << " of " << c.from[0] << "," << c.from[1] << "," << c.from[2];
        }
        // A rotation: orthonormal rows and determinant +1.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2], i == j ? 1.0f : 0.0f,
                            1e-4f);
        // A mirror also has orthonormal rows and can send a vector to its opposite, but its
        // determinant is -1.
        float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        EXPECT_NEAR(det, 1.0f, 1e-4f);
    }

    // Opposite vectors: the helper axis is picked by the tie rule (Z for (0, 1, 0)), which makes this
    // the half turn about X.
    const float from[3] = {0, 1, 0}, to[3] = {0, -1, 0};
    float m[3][3];
    ksc::Math::from_to_rotation(from, to, m);
    // A half turn about any axis perpendicular to Y would pass the general checks above, so the
    // full matrix is compared to fix which one is used.
    const float want[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], want[i][j], 1e-6f) << i << "," << j;
}

TEST(MathRandom, DistributionFamilyIsSeededAndBounded) {
    ksc::Math::random_init(1);
    EXPECT_EQ(ksc::g_randon_engine1(), 16807u) << "multiplier 16807, modulus 2^31 - 1";

    // The four distributions are interleaved so that they share one engine: a change in how many
    // engine values one consumes shifts the results of those after it. Integers fit a double
    // exactly, so whole sequences can be compared for equality.
    auto draw = [] {
        std::vector<double> v;
        for (int i = 0; i < 20; ++i) {
            v.push_back(ksc::Math::random_uniform_real(-2, 3));
            v.push_back(ksc::Math::random_uniform_int(-5, 5));
            v.push_back(ksc::Math::random_poisson(4));
            v.push_back(ksc::Math::random_normal(10, 2));
        }
        return v;
    };
    ksc::Math::random_init(777);
    std::vector<double> first = draw();
    // Drawing has advanced the engine, so it must be seeded again to repeat the sequence.
    ksc::Math::random_init(777);
    EXPECT_EQ(draw(), first);
    ksc::Math::random_init(778);
    EXPECT_NE(draw(), first);

    ksc::Math::random_init(5);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(ksc::Math::random_uniform_int(3, 3), 3);
        int n = ksc::Math::random_uniform_int(-2, 2);
        EXPECT_TRUE(n >= -2 && n <= 2) << n;
        // Reversed bounds are accepted and still give a value from 6 to 9.
        int rev = ksc::Math::random_uniform_int(9, 6);
        EXPECT_TRUE(rev >= 6 && rev <= 9) << rev;
        // The real range excludes its upper end, while the integer range above includes both.
        float f = ksc::Math::random_uniform_real(1.5f, 2.5f);
        EXPECT_TRUE(f >= 1.5f && f < 2.5f) << f;
        EXPECT_GE(ksc::Math::random_poisson(3), 0);
    }
    // A mean of zero, a negative one and NaN all give 0, and an infinite mean still gives a
    // positive count.
    EXPECT_EQ(ksc::Math::random_poisson(0), 0);
    EXPECT_EQ(ksc::Math::random_poisson(-3), 0);
    EXPECT_EQ(ksc::Math::random_poisson(NAN), 0);
    EXPECT_GT(ksc::Math::random_poisson(INFINITY), 0);
    // With no spread the result is exactly the mean.
    EXPECT_EQ(ksc::Math::random_normal(4, 0), 4.0);
}

// Each thread draws the distribution family from an engine of its own: a seed given on one thread
// sets that thread's sequence, whatever another thread seeds in between, and a new thread starts
// from seed 1.
TEST(MathRandom, DistributionFamilyEnginesArePerThread) {
    auto draw = [] {
        std::vector<double> v;
        for (int i = 0; i < 8; ++i) {
            v.push_back(ksc::Math::random_uniform_real(-2, 3));
            v.push_back(ksc::Math::random_uniform_int(-50, 50));
            v.push_back(ksc::Math::random_normal(10, 2));
        }
        return v;
    };
    // The reference sequences are recorded on this thread first. The one for seed 1 stands for
    // what an unseeded new thread should produce.
    ksc::Math::random_init(777);
    const std::vector<double> of_777 = draw();
    ksc::Math::random_init(1);
    const std::vector<double> of_1 = draw();

    std::vector<double> drawn, fresh;
    // This thread is seeded but does not draw until the other has drawn, reseeded with 778 and
    // drawn again. With a shared engine, both comparisons at the end would fail.
    ksc::Math::random_init(777);
    std::thread other([&] {
        fresh = draw();
        ksc::Math::random_init(778);
        draw();
    });
    // The lambda writes fresh by reference, so it may be read only after the join.
    other.join();
    drawn = draw();
    EXPECT_EQ(of_777, drawn);
    EXPECT_EQ(of_1, fresh);
}

TEST(MathRandom, QuickFamily) {
    ksc::Math::srnd(1);
    EXPECT_EQ(ksc::Math::_next, 1u);
    // The state becomes state·1103515245 + 12345, and the result is that value modulo 2147483647.
    // From seed 1 it is 1103527590, already below the modulus, so result and state agree.
    EXPECT_EQ(ksc::Math::_rnd32(), 1103515245u + 12345u);
    EXPECT_EQ(ksc::Math::_next, 1103515245ull + 12345ull);
    ksc::Math::srnd(1);
    // The 16-bit form takes the same step but reduces modulo 32767, which gives 564 here.
    EXPECT_EQ(ksc::Math::_rnd16(), (1103515245u + 12345u) % 32767u);

    // _next wraps modulo 2^64.
    ksc::Math::_next = 0xFFFFFFFFFFFFFFFFull;
    // Unsigned 64-bit arithmetic wraps in the same way as the state, so the expected value needs
    // no special handling; the modulus is applied only afterwards.
    std::uint64_t expect = 0xFFFFFFFFFFFFFFFFull * 1103515245ull + 12345ull;
    EXPECT_EQ(ksc::Math::_rnd32(), unsigned(expect % 2147483647ull));

    ksc::Math::srnd(99);
    // The checks let rnd32 and the two-argument rnd reach their upper bound, but not rnd16 or the
    // one-argument rnd.
    for (int i = 0; i < 500; ++i) {
        float a = ksc::Math::rnd32(-1, 1);
        EXPECT_TRUE(a >= -1 && a <= 1) << a;
        float b = ksc::Math::rnd16(10, 20);
        EXPECT_TRUE(b >= 10 && b < 20) << b;
        float c = ksc::Math::rnd(3);
        EXPECT_TRUE(c >= 0 && c < 3) << c;
        float d = ksc::Math::rnd(-4, -2);
        EXPECT_TRUE(d >= -4 && d <= -2) << d;
    }

    // srnd seeds the C library generator too: same seed, same sequence.
    ksc::Math::srnd(1234);
    // The draws are kept in order, because the second continues from where the first left the
    // generator.
    float r1 = ksc::Math::rnd(1), r2 = ksc::Math::rnd(5, 6);
    ksc::Math::srnd(1234);
    EXPECT_EQ(ksc::Math::rnd(1), r1);
    EXPECT_EQ(ksc::Math::rnd(5, 6), r2);
    srand(1234);
    // The one-argument form is a single rand() scaled by 2^-31, so seeding the C library directly
    // gives the same first value.
    EXPECT_EQ(r1, 1.0f / 2147483648.0f * float(rand()));
}

TEST(Viewport, ZeroAtConstructionAndSet) {
    ksc::Viewport vp;
    EXPECT_EQ(vp.x, 0);
    EXPECT_EQ(vp.y, 0);
    EXPECT_EQ(vp.width, 0);
    EXPECT_EQ(vp.height, 0);
    // Four different values would reveal a swapped pair among x, y, width and height.
    vp.set(1, 2, 3, 4);
    EXPECT_EQ(vp.x, 1);
    EXPECT_EQ(vp.y, 2);
    EXPECT_EQ(vp.width, 3);
    EXPECT_EQ(vp.height, 4);
}
