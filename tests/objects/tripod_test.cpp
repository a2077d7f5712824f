/*
 * Checks how a frame turns position, orientation, scale and order into one matrix, and how a
 * matrix handed in is taken apart again. The tests set state first and then read it through the
 * getters, which must reflect pending Euler angles and any change made since the last read. A
 * tolerance of 0.0f marks values that must come through unchanged, while computed rotations are
 * compared loosely.
 */
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "base/ksc_tripod.h"

#include <cmath>

using kstest::MatNear;
using kstest::QuatNear;
using kstest::Vec4Near;

// Turn in degrees about an axis; about(90, 1, 0, 0) gives (h, 0, 0, h) with h = sqrt(0.5), the
// sine and cosine of the half angle.
static ksc::quat about(float degrees, float x, float y, float z) {
    ksc::quat q;
    q.from_axis_angle(degrees, x, y, z, true);
    return q;
}

// With w = 1 the matrix's translation takes part, so applying it to (0, 0, 0) yields the
// translation alone.
static ksc::vec4 apply(const ksc::mat4& m, float x, float y, float z) {
    return m * ksc::vec4(x, y, z, 1.0f);
}

TEST(Tripod, NewFrameAndPosition) {
    ksc::Tripod t;
    EXPECT_TRUE(MatNear(ksc::mat4(), t.get_transform(), 0.0f));
    EXPECT_TRUE(Vec4Near(t.get_scale(), 1, 1, 1, 1, 0.0f));
    EXPECT_EQ(ksc::TRANSFORM_ORDER_TRS, t.get_transform_order());
    t.set_position(1, 2, 3, 1);
    const float* m = t.get_transform_ptr();
    // Translation sits in elements 12 to 14, the fourth column of a column-major matrix.
    EXPECT_EQ(1.0f, m[12]);
    EXPECT_EQ(2.0f, m[13]);
    EXPECT_EQ(3.0f, m[14]);
    EXPECT_EQ(t.get_position_ptr(), &t.get_position_vec4_ptr()->x);
}

TEST(Tripod, EulerAnglesBuildTheOrientationLazily) {
    ksc::Tripod t;
    t.set_orientation_euler_angles(0, 90, 0);
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(QuatNear(t.get_orientation(), 0, h, 0, h));
    EXPECT_TRUE(Vec4Near(t.get_orientation_euler_angles(), 0, 90, 0, 1, 0.0f));
    // The transform follows: +X turns to -Z.
    EXPECT_TRUE(Vec4Near(apply(t.get_transform(), 1, 0, 0), 0, 0, -1, 1));

    // Angles about all three axes compose as X·Y·Z.
    t.set_orientation_euler_angles(30, 40, 50);
    ksc::quat x, y, z;
    x.from_euler(30, 0, 0);
    y.from_euler(0, 40, 0);
    z.from_euler(0, 0, 50);
    ksc::quat expected = (x * y) * z;
    // In this product the Z turn reaches a vector first and the X turn last.
    EXPECT_TRUE(QuatNear(t.get_orientation(), expected.x, expected.y, expected.z, expected.w));

    // A quaternion set afterwards drops the pending angles; the angles read back stay as set.
    t.set_orientation_euler_angles(0, 0, 10);
    t.set_orientation(about(90, 1, 0, 0));
    EXPECT_TRUE(QuatNear(t.get_orientation(), h, 0, 0, h));
    EXPECT_TRUE(Vec4Near(t.get_orientation_euler_angles(), 0, 0, 10, 1, 0.0f));
}

// The order's letters read as a matrix product, so the rightmost acts first. For (1, 0, 0), TRS
// scales to (2, 0, 0), turns to (0, 2, 0) and moves to (1, 2, 0); RST moves to (2, 0, 0), scales
// to (4, 0, 0) and turns to (0, 4, 0). The unequal scales 2 and 3 show whether scaling came before
// or after the turn.
TEST(Tripod, TransformOrders) {
    // Position (1, 0, 0), 90 degrees about Z, scale (2, 3, 1); where do the origin and (1, 0, 0) go?
    struct Case {
        ksc::TRANSFORM_ORDER order;
        ksc::vec4 origin, unit_x;
    } cases[] = {
        {ksc::TRANSFORM_ORDER_TRS, {1, 0, 0, 1}, {1, 2, 0, 1}},
        {ksc::TRANSFORM_ORDER_RTS, {0, 1, 0, 1}, {0, 3, 0, 1}},
        {ksc::TRANSFORM_ORDER_TSR, {1, 0, 0, 1}, {1, 3, 0, 1}},
        {ksc::TRANSFORM_ORDER_RST, {0, 2, 0, 1}, {0, 4, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.order);
        ksc::Tripod t;
        t.set_position(1, 0, 0, 1);
        t.set_orientation(about(90, 0, 0, 1));
        t.set_scale(2, 3, 1);
        t.set_transform_order(k.order);
        EXPECT_EQ(k.order, t.get_transform_order());
        const ksc::mat4& m = t.get_transform();
        EXPECT_TRUE(Vec4Near(apply(m, 0, 0, 0), k.origin.x, k.origin.y, k.origin.z, 1));
        EXPECT_TRUE(Vec4Near(apply(m, 1, 0, 0), k.unit_x.x, k.unit_x.y, k.unit_x.z, 1));
    }
}

TEST(Tripod, UnknownOrderKeepsThePreviousTransform) {
    ksc::Tripod t;
    t.set_position(5, 0, 0, 1);
    // Held by value, so later changes to the tripod cannot alter the matrix compared against.
    const ksc::mat4 before = t.get_transform();
    t.set_transform_order(static_cast<ksc::TRANSFORM_ORDER>(7));
    t.set_position(9, 9, 9, 1);
    EXPECT_TRUE(MatNear(before, t.get_transform(), 0.0f));
}

TEST(Tripod, TransformFromOutside) {
    ksc::mat4 r;
    r.init_rotate_z(90);
    ksc::mat4 m = r;
    m.m[12] = 4;
    m.m[13] = 5;
    m.m[14] = 6;

    ksc::Tripod t;
    t.set_scale(3, 3, 3);
    // Position is read out of the matrix and the earlier scale of 3 falls back to 1.
    t.set_transform(m);
    EXPECT_TRUE(Vec4Near(t.get_position(), 4, 5, 6, 1, 0.0f));
    EXPECT_TRUE(Vec4Near(t.get_scale(), 1, 1, 1, 1, 0.0f));
    EXPECT_TRUE(MatNear(m, t.get_transform(), 0.0f)); // in force as given
    ksc::mat4 sheared = m;
    sheared.m[4] += 0.5f; // no position, rotation and scale give this
    ksc::Tripod ts;
    ts.set_transform(sheared);
    EXPECT_TRUE(MatNear(sheared, ts.get_transform(), 0.0f));

    // The next rebuild keeps only translation and rotation, with the new scale.
    t.set_scale(2, 2, 2);
    ksc::mat4 expected;
    expected.init_rotate_z(90);
    ksc::mat4 s;
    s.init_scale(2, 2, 2);
    // Scale goes on the right, as in the default TRS order, and the translation stays unscaled:
    // (1, 0, 0) ends at (4, 7, 6).
    expected = expected * s;
    expected.m[12] = 4;
    expected.m[13] = 5;
    expected.m[14] = 6;
    EXPECT_TRUE(MatNear(expected, t.get_transform(), 1e-4f));

    // The float and double forms read the same 16 values.
    float f[16];
    double d[16];
    for (int i = 0; i < 16; ++i) {
        f[i] = m.m[i];
        // Widening float to double is exact, so both forms can be held to zero tolerance.
        d[i] = m.m[i];
    }
    ksc::Tripod tf, td;
    tf.set_transform(f);
    td.set_transform_4x4d(d);
    for (ksc::Tripod* other : {&tf, &td}) {
        EXPECT_TRUE(MatNear(m, other->get_transform(), 0.0f));
        EXPECT_TRUE(Vec4Near(other->get_position(), 4, 5, 6, 1, 0.0f));
        const ksc::quat& a = other->get_orientation();
        ksc::Tripod tm;
        // The mat4 form serves as the reference for the orientation extracted by the two pointer
        // forms.
        tm.set_transform(m);
        const ksc::quat& b = tm.get_orientation();
        EXPECT_TRUE(QuatNear(a, b.x, b.y, b.z, b.w, 0.0f));
    }
    ksc::Tripod untouched;
    // The cast selects the float pointer overload. A null pointer leaves the frame at identity.
    untouched.set_transform(static_cast<const float*>(nullptr));
    untouched.set_transform_4x4d(nullptr);
    EXPECT_TRUE(MatNear(ksc::mat4(), untouched.get_transform(), 0.0f));
}

TEST(Tripod, RotateModesAndAxes) {
    const ksc::quat a = about(90, 0, 0, 1), b = about(90, 1, 0, 0);
    ksc::Tripod t0, t1;
    t0.set_orientation(a);
    t1.set_orientation(a);
    // Mode 0 multiplies the new turn on the right, about the frame's own axes; mode 1 multiplies
    // on the left, about the outer axes. Quarter turns about Z and X do not commute, so mixing up
    // the modes would show.
    t0.rotate(b, 0);
    t1.rotate(b, 1);
    ksc::quat ab = a * b, ba = b * a;
    EXPECT_TRUE(QuatNear(t0.get_orientation(), ab.x, ab.y, ab.z, ab.w));
    EXPECT_TRUE(QuatNear(t1.get_orientation(), ba.x, ba.y, ba.z, ba.w));

    // rotate composes with the stored quaternion: pending Euler angles are dropped.
    ksc::Tripod t;
    t.set_orientation_euler_angles(45, 0, 0);
    t.rotate(a, 0);
    // The stored quaternion was still identity, so the result is a alone, without the 45 degrees.
    EXPECT_TRUE(QuatNear(t.get_orientation(), a.x, a.y, a.z, a.w));

    ksc::vec4 x, y, z;
    // Each output pointer may be null, and the two calls together fetch all three axes. After the
    // quarter turn about Z, X points along +Y and Y along -X.
    t.get_orientation_vectors(&x, &y, nullptr);
    t.get_orientation_vectors(nullptr, nullptr, &z);
    EXPECT_NEAR(0, x.x, 1e-5f);
    EXPECT_NEAR(1, x.y, 1e-5f);
    EXPECT_NEAR(-1, y.x, 1e-5f);
    EXPECT_NEAR(0, y.y, 1e-5f);
    EXPECT_NEAR(1, z.z, 1e-5f);
}
