/*
 * Pins the results of the vec2, vec3 and vec4 operations, with a tolerance only where normalising
 * or rotating rounds. The vec4 cases check w beside x, y and z, because the member and free forms
 * of one operator can leave different values there. Vec4Exact carries the four expected components
 * to Vec4Near, while the vec3 cases lean on is_equal, whose own bounds are tested last. No state
 * passes from one test to the next.
 */
#include "base/ksc_vec.h"
#include "kstest_math.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kstest::Vec4Near;

// Exact by default: the w rules are exact, not approximate.
::testing::AssertionResult Vec4Exact(const ksc::vec4& v, float x, float y, float z, float w,
                                     float eps = 0.0f) {
    return Vec4Near(v, x, y, z, w, eps);
}

} // namespace

TEST(Vec4, DefaultsAndConstantsCarryWOne) {
    EXPECT_TRUE(Vec4Exact(ksc::vec4(), 0, 0, 0, 1));
    ksc::vec3 v3;
    EXPECT_EQ(v3.x, 0.0f);
    EXPECT_EQ(v3.y, 0.0f);
    EXPECT_EQ(v3.z, 0.0f);
    ksc::vec2 v2;
    EXPECT_EQ(v2.x, 0.0f);
    EXPECT_EQ(v2.y, 0.0f);

    EXPECT_TRUE(Vec4Exact(ksc::vec4::ZERO, 0, 0, 0, 1));
    EXPECT_TRUE(Vec4Exact(ksc::vec4::ONE, 1, 1, 1, 1));
    EXPECT_TRUE(Vec4Exact(ksc::vec4::UNIT_X_AXIS, 1, 0, 0, 1));
    EXPECT_TRUE(Vec4Exact(ksc::vec4::UNIT_Y_AXIS, 0, 1, 0, 1));
    EXPECT_TRUE(Vec4Exact(ksc::vec4::UNIT_Z_AXIS, 0, 0, 1, 1));
    // x, y and z agree here, so only w, 0 against 1, can make the two differ: == compares w too.
    EXPECT_FALSE(ksc::vec4(0, 0, 0, 0) == ksc::vec4::ZERO);

    ksc::vec4 v(5, 6, 7, 8);
    // _construct returns a used vector to its defaults, so w goes from 8 to 1 and not to 0.
    v._construct();
    EXPECT_TRUE(Vec4Exact(v, 0, 0, 0, 1));
    v3.set(1, 2, 3);
    v3._construct();
    EXPECT_EQ(v3.x + v3.y + v3.z, 0.0f);
    v2.x = 4;
    v2._construct();
    EXPECT_EQ(v2.x, 0.0f);
}

TEST(Vec4, ComponentsAreAFlatFloatArray) {
    ksc::vec4 arr[2] = {ksc::vec4(1, 2, 3, 4), ksc::vec4(5, 6, 7, 8)};
    float f[8];
    // f has room for eight floats, so this copy fits only while a vec4 is four floats without
    // padding; one more member would write past f.
    std::memcpy(f, arr, sizeof(arr));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f[i], float(i + 1));
    ksc::vec3 v3[2] = {ksc::vec3(1, 2, 3), ksc::vec3(4, 5, 6)};
    std::memcpy(f, v3, sizeof(v3));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f[i], float(i + 1));
}

// The w rule of every operation, member and free forms side by side.
TEST(Vec4, WRulesOfMemberAndFreeOperators) {
    ksc::vec4 a(1, 1, 1, 1), b(1, 1, 1, 1);
    // The const reference steers overload resolution: a + b picks the member form and gives w 2,
    // while ca + b falls to the free form and gives w 1.
    const ksc::vec4& ca = a;
    ksc::vec4 p5(5, 0, 0, 1), p2(2, 0, 0, 1);
    const ksc::vec4& cp5 = p5;

    struct Case {
        const char* what;
        ksc::vec4 got;
        ksc::vec4 want;
    } cases[] = {
        {"member sum", a.operator+(b), {2, 2, 2, 2}},
        {"free sum", ksc::operator+(a, b), {2, 2, 2, 1}},
        {"plain sum, modifiable left operand", a + b, {2, 2, 2, 2}},
        {"plain sum, const left operand", ca + b, {2, 2, 2, 1}},
        {"member difference", p5.operator-(p2), {3, 0, 0, 0}},
        {"free difference of points", ksc::operator-(p5, p2), {3, 0, 0, 0}},
        {"plain difference, const", cp5 - p2, {3, 0, 0, 0}},
        {"member scale", ksc::vec4(1, 2, 3, 2).operator*(3.0f), {3, 6, 9, 6}},
        {"free scale", ksc::operator*(ksc::vec4(1, 2, 3, 2), 3.0f), {3, 6, 9, 1}},
        {"component product", ksc::vec4(1, 2, 3, 4) * ksc::vec4(2, 3, 4, 5), {2, 6, 12, 20}},
        {"unary minus", -ksc::vec4(1, 2, 3, 0), {-1, -2, -3, 1}},
        {"member cross", ksc::vec4(1, 0, 0, 0).cross(ksc::vec4(0, 1, 0, 0)), {0, 0, 1, 1}},
        {"free cross", ksc::cross(ksc::vec4(0, 1, 0, 7), ksc::vec4(1, 0, 0, 7)), {0, 0, -1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Vec4Exact(c.got, c.want.x, c.want.y, c.want.z, c.want.w)) << c.what;

    ksc::vec4 d;
    // The first argument minus the second: 5 - 2 is 3 in x, and w is 1 - 1, as for a direction
    // between two points.
    d.make_vec(p5, p2);
    EXPECT_TRUE(Vec4Exact(d, 3, 0, 0, 0));

    ksc::vec4 acc(1, 2, 3, 4);
    // The compound operators work on w like on the rest, each on the result before it: w goes 4,
    // 5, 10 and then 0.
    acc += ksc::vec4(1, 1, 1, 1);
    EXPECT_TRUE(Vec4Exact(acc, 2, 3, 4, 5));
    acc *= 2.0f;
    EXPECT_TRUE(Vec4Exact(acc, 4, 6, 8, 10));
    acc *= ksc::vec4(0.5f, 1, 2, 0);
    EXPECT_TRUE(Vec4Exact(acc, 2, 6, 16, 0));

    // 4 + 10 + 18 is 32; the w values of 100 would add 10000 if they took part.
    EXPECT_EQ(ksc::vec4(1, 2, 3, 100).dot(ksc::vec4(4, 5, 6, 100)), 32.0f);
    EXPECT_EQ(ksc::dot(ksc::vec4(1, 2, 3, 100), ksc::vec4(4, 5, 6, 100)), 32.0f);
    EXPECT_EQ(ksc::vec4(3, 0, 4, 100).length(), 5.0f);
}

TEST(Vec4, NormalizeVariants) {
    ksc::vec4 z(0, 0, 0, 7);
    z.normalize();
    EXPECT_TRUE(Vec4Exact(z, 0, 0, 0, 7));

    ksc::vec4 v(3, 0, 4, 9);
    // The length is 5 from x, y and z alone, and w keeps its 9. The free form below gives w 0
    // instead, for a zero vector too.
    v.normalize();
    EXPECT_TRUE(Vec4Exact(v, 0.6f, 0, 0.8f, 9, 1e-6f));

    EXPECT_TRUE(Vec4Exact(ksc::normalize(ksc::vec4(3, 0, 4, 9)), 0.6f, 0, 0.8f, 0, 1e-6f));
    EXPECT_TRUE(Vec4Exact(ksc::normalize(ksc::vec4(0, 0, 0, 9)), 0, 0, 0, 0));

    // Only an exact zero is guarded: tiny vectors are still normalised.
    ksc::vec4 tiny(1e-19f, 0, 0, 1);
    // In float the square of 1e-19 is about 1e-38, below the smallest normal value but not zero. A
    // length threshold, or flushing denormals to zero, would leave the vector as it was.
    tiny.normalize();
    EXPECT_TRUE(Vec4Exact(tiny, 1, 0, 0, 1, 1e-6f));
}

TEST(Vec4, AssignmentsConversionsAndAccess) {
    ksc::vec4 v(9, 9, 9, 0);
    v = ksc::vec3(1, 2, 3);
    EXPECT_TRUE(Vec4Exact(v, 1, 2, 3, 1));
    // Clears w so that the 1 expected after the next assignment must come from that assignment,
    // which also has to turn the old z of 3 into 0.
    v.w = 0;
    ksc::vec2 v2;
    v2.x = 4;
    v2.y = 5;
    v = v2;
    EXPECT_TRUE(Vec4Exact(v, 4, 5, 0, 1));
    EXPECT_TRUE(Vec4Exact(ksc::vec4(ksc::vec3(7, 8, 9)), 7, 8, 9, 1));

    ksc::vec4 s;
    s.set(1, 2, 3, 4);
    ksc::vec4 t;
    t.set(s);
    EXPECT_TRUE(t == s);
    ksc::vec4 u;
    u.set(&s);
    EXPECT_TRUE(u.is_equal(1, 2, 3, 4));
    EXPECT_FALSE(u.is_equal(1, 2, 3, 4.5f));

    ksc::vec3 g3 = s.get_vec3();
    // Each component gets its own decimal place, 1 + 20 + 300, so swapped components would give
    // another number.
    EXPECT_EQ(g3.x + g3.y * 10 + g3.z * 100, 321.0f);
    ksc::vec2 g2 = s.get_vec2();
    EXPECT_EQ(g2.x, 1.0f);
    EXPECT_EQ(g2.y, 2.0f);

    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(s[i], float(i + 1));
    EXPECT_EQ(s[4], 4.0f) << "out-of-range index reads w";
    EXPECT_EQ(s[1000], 4.0f);
    s[2] = 30;
    EXPECT_EQ(s.z, 30.0f);
    const ksc::vec4& cs = s;
    EXPECT_EQ(cs[7], 4.0f);

    float in[4] = {5, 6, 7, 8};
    ksc::vec4 f;
    f.from_float_array(in);
    EXPECT_TRUE(Vec4Exact(f, 5, 6, 7, 8));
    // A null source leaves the vector as it was, so the values from the call before must still be
    // there.
    f.from_float_array(nullptr);
    EXPECT_TRUE(Vec4Exact(f, 5, 6, 7, 8));
    float out[4] = {0, 0, 0, 0};
    f.to_float_array(out);
    EXPECT_EQ(std::memcmp(in, out, sizeof(in)), 0);
    f.to_float_array(nullptr); // does nothing
}

TEST(Vec4, ClampRaisesThenLowers) {
    ksc::vec4 v(-5, 0.5f, 5, 2);
    // w is clamped like the others: 2 comes down to 1.
    v.clamp(0, 1);
    EXPECT_TRUE(Vec4Exact(v, 0, 0.5f, 1, 1));
    // With lo above hi the later lowering wins.
    ksc::vec4 r(0, 3, 1.5f, -1);
    // x is raised from 0 to 2 and then lowered to 1; clamping in the other order would end at 2.
    r.clamp(2, 1);
    EXPECT_TRUE(Vec4Exact(r, 1, 1, 1, 1));
}

TEST(Vec4, RotationsAboutYAndZ) {
    ksc::vec4 v(1, 0, 0, 1);
    v.rotate_z(90);
    EXPECT_TRUE(Vec4Exact(v, 0, 1, 0, 1, 1e-6f));

    // The new z is computed from the old x.
    ksc::vec4 y(1, 3, 2, 5);
    // Angles are in degrees. The old z, 2, becomes x and the negated old x becomes z, -1; using
    // the new x would give -2.
    y.rotate_y(90);
    EXPECT_TRUE(Vec4Exact(y, 2, 3, -1, 5, 1e-6f));

    ksc::vec4 z(1, 2, 3, 0);
    z.rotate_z(-90);
    EXPECT_TRUE(Vec4Exact(z, 2, -1, 3, 0, 1e-6f));
}

TEST(Vec3, OperationsAndInclusiveIsEqual) {
    ksc::vec3 a(1, 2, 3), b(4, 5, 6);
    const ksc::vec3& ca = a;
    ksc::vec3 s = a + b;
    ksc::vec3 d1 = b - a;  // member
    ksc::vec3 d2 = ca - b; // free
    ksc::vec3 m = a * 2.0f;
    EXPECT_TRUE(s.is_equal(ksc::vec3(5, 7, 9), 0));
    EXPECT_TRUE(d1.is_equal(ksc::vec3(3, 3, 3), 0));
    EXPECT_TRUE(d2.is_equal(ksc::vec3(-3, -3, -3), 0));
    EXPECT_TRUE(m.is_equal(ksc::vec3(2, 4, 6), 0));
    a += b;
    a *= 0.5f;
    EXPECT_TRUE(a.is_equal(ksc::vec3(2.5f, 3.5f, 4.5f), 0));

    EXPECT_TRUE(ksc::vec3(1, 0, 0).cross(ksc::vec3(0, 1, 0)).is_equal(ksc::vec3(0, 0, 1), 0));
    EXPECT_TRUE(ksc::vec3(0, 0, 1).cross(ksc::vec3(0, 1, 0)).is_equal(ksc::vec3(-1, 0, 0), 0));
    EXPECT_EQ(ksc::vec3(0, 3, 4).length(), 5.0f);

    ksc::vec3 n(0, 3, 4);
    n.normalize();
    EXPECT_TRUE(n.is_equal(ksc::vec3(0, 0.6f, 0.8f), 1e-6f));
    ksc::vec3 zero;
    zero.normalize();
    EXPECT_TRUE(zero.is_equal(ksc::vec3(0, 0, 0), 0));

    // 0.5 and 1.5 are exact in binary, so the difference lands right on the bound with no rounding
    // to blur the check.
    EXPECT_TRUE(ksc::vec3(1, 1, 1).is_equal(ksc::vec3(1.5f, 1, 1), 0.5f)) << "bounds are inclusive";
    EXPECT_TRUE(ksc::vec3(1, 1, 1).is_equal(ksc::vec3(1, 0.5f, 1), 0.5f));
    EXPECT_FALSE(ksc::vec3(1, 1, 1).is_equal(ksc::vec3(1, 1, 1.6f), 0.5f));
    EXPECT_FALSE(ksc::vec3(1, 1, 1).is_equal(ksc::vec3(0.4f, 1, 1), 0.5f));
}
