/*
 * Checks quaternion arithmetic against hand-computed values and against rotation matrices built
 * from the same quaternion. Angles go in as degrees, while the conversions back to axis-angle and
 * Euler form give radians. Rotating a four-component vector yields a w of 3 whatever the input, so
 * the expected vectors carry that 3 and a result must have its w reset before it is used as a
 * point again. The later tests build rotations from a pair of vectors or a viewing direction and
 * judge them by where they send known axes.
 */
#include "base/ksc_mat4.h"
#include "kstest_math.h"
#include "base/ksc_quat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kstest::QuatNear;
using kstest::Vec4Near;

// Sine and cosine of 45 degrees, about 0.7071. A quaternion stores the half angle, so a 90 degree
// turn about Z has both z and w equal to this.
const float R = std::sqrt(0.5f);

// The final true has the axis normalised first, so callers may pass any non-zero length, such as
// (1, -2, 0.5).
ksc::quat AxisAngle(float angle, float x, float y, float z) {
    ksc::quat q;
    q.from_axis_angle(angle, x, y, z, true);
    return q;
}

// Rotation of v through the quaternion's matrix.
ksc::vec4 ByMatrix(const ksc::quat& q, const ksc::vec4& v) {
    ksc::mat4 m;
    m.from_quat(q);
    return m * v;
}

} // namespace

TEST(Quat, BasicsAndComponentOperations) {
    ksc::quat id;
    EXPECT_TRUE(QuatNear(id, 0, 0, 0, 1, 0));
    // Starting at 9 proves that the zeros below were written by the call.
    float a = 9, b = 9, c = 9;
    id.to_euler(&a, &b, &c);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 0.0f);
    // Each output may be null; the call just has to return.
    id.to_euler(nullptr, nullptr, nullptr);

    ksc::quat q(ksc::vec4(1, 2, 3, 4));
    EXPECT_TRUE(QuatNear(q, 1, 2, 3, 4, 0));
    EXPECT_TRUE(QuatNear(q.conjugate(), -1, -2, -3, 4, 0));
    // Works in place on all four components, whereas the conjugate above returned a new value with
    // w unchanged and left q as it was.
    q.negate();
    EXPECT_TRUE(QuatNear(q, -1, -2, -3, -4, 0));
    // 1 + 4 + 9 + 16 = 30, which a float holds exactly, hence the exact comparison.
    EXPECT_EQ(q.magnitude_squared(), 30.0f);
    EXPECT_FLOAT_EQ(q.magnitude(), std::sqrt(30.0f));
    q.set(5, 6, 7, 8);
    EXPECT_TRUE(QuatNear(q, 5, 6, 7, 8, 0));
    q.identity();
    EXPECT_TRUE(QuatNear(q, 0, 0, 0, 1, 0));
}

TEST(Quat, NormalizeSkipsUnitAndNearZero) {
    struct Case {
        ksc::quat in, want;
    } cases[] = {
        {{0, 0, 0, 0.00000001f}, {0, 0, 0, 0.00000001f}}, // below 1e-7: unchanged
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
        {{0, 0, 1, 0}, {0, 0, 1, 0}},
    };
    // Taken by non-const reference because normalize works in place. For (0, 3, 0, 4) the length
    // is 5, giving 0.6 and 0.8.
    for (Case& c : cases) {
        c.in.normalize();
        EXPECT_TRUE(QuatNear(c.in, c.want.x, c.want.y, c.want.z, c.want.w, 1e-7f));
    }
}

TEST(Quat, AxisAngleAndVectorRotation) {
    ksc::quat q;
    q.from_axis_angle(90, 0, 0, 1, false);
    EXPECT_TRUE(QuatNear(q, 0, 0, R, R));
    ksc::vec4 r = q * ksc::vec4(1, 0, 0, 1);
    EXPECT_TRUE(Vec4Near(r, 0, 1, 0, 3)) << "w comes out as 3";
    // Even a zero vector with w = 0 gives 3, so that value does not come from the input.
    r = q * ksc::vec4(0, 0, 0, 0);
    EXPECT_TRUE(Vec4Near(r, 0, 0, 0, 3));

    ksc::quat n;
    n.from_axis_angle(90, 0, 0, 2, true);
    // Zero tolerance: normalising an axis of length 2 must give exactly the unit-axis result.
    EXPECT_TRUE(QuatNear(n, q.x, q.y, q.z, q.w, 0));
    ksc::quat v4;
    v4.from_axis_angle(90, ksc::vec4(0, 0, 2, 1), true);
    EXPECT_TRUE(QuatNear(v4, q.x, q.y, q.z, q.w, 0));
    ksc::quat raw;
    raw.from_axis_angle(90, 0, 0, 2, false);
    // Without axis normalisation z is 2R and w is R. The squared length is 4 * 0.5 + 0.5 = 2.5, so
    // dividing by its root leaves about 0.894 and 0.447, a different rotation from 90 degrees.
    EXPECT_TRUE(QuatNear(raw, 0, 0, 2 * R / std::sqrt(2.5f), R / std::sqrt(2.5f))) << "normalised afterwards";

    // The vector, the vec3 and the matrix rotations agree for a general rotation.
    ksc::quat g = AxisAngle(73, 1, -2, 0.5f);
    ksc::vec4 v(0.3f, -1.2f, 2.5f, 1);
    ksc::vec4 byq = g * v;
    ksc::vec4 bym = ByMatrix(g, v);
    EXPECT_TRUE(Vec4Near(byq, bym.x, bym.y, bym.z, 3));
    ksc::vec3 v3 = g * ksc::vec3(0.3f, -1.2f, 2.5f);
    EXPECT_TRUE(Vec4Near(ksc::vec4(v3.x, v3.y, v3.z, 1), bym.x, bym.y, bym.z, 1));

    ksc::mat4 m;
    m.from_quat(g);
    // The turned axes match the matrix elements that start at 0, 4 and 8, three at a time.
    EXPECT_TRUE(Vec4Near(g.x_axis(), m.m[0], m.m[1], m.m[2], 0));
    EXPECT_TRUE(Vec4Near(g.y_axis(), m.m[4], m.m[5], m.m[6], 0));
    EXPECT_TRUE(Vec4Near(g.z_axis(), m.m[8], m.m[9], m.m[10], 0));
}

TEST(Quat, HamiltonProductAppliesRightOperandFirst) {
    ksc::quat qz = AxisAngle(90, 0, 0, 1), qx = AxisAngle(90, 1, 0, 0);
    ksc::vec4 v(0, 1, 0, 1);
    ksc::vec4 step = qx * v; // (0, 0, 1)
    // Undoes the 3 left by the first rotation, so the second starts from an ordinary point.
    step.w = 1;
    ksc::vec4 expect = qz * step;
    ksc::vec4 got = (qz * qx) * v;
    EXPECT_TRUE(Vec4Near(got, expect.x, expect.y, expect.z, 3));
    EXPECT_TRUE(Vec4Near(got, 0, 0, 1, 3));
    // y -> z by qx first, which qz then leaves alone; the other order gives x -> ... -> -x.
    EXPECT_TRUE(Vec4Near((qx * qz) * v, -1, 0, 0, 3));

    ksc::quat a = AxisAngle(40, 1, 2, 3), b = AxisAngle(-65, 0, 1, -1);
    ksc::mat4 ma, mb, mab;
    ma.from_quat(a);
    mb.from_quat(b);
    mab.from_quat(a * b);
    ksc::mat4 prod = ma * mb;
    // Just the nine rotation elements are compared; the product of the matrices must match in the
    // same operand order.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_NEAR(mab.m[i], prod.m[i], 1e-5f) << i;

    const ksc::quat before = a;
    // Here *= returns the product without storing it. Had it changed a, the next line would
    // multiply by b twice.
    ksc::quat viaassign = a *= b;
    ksc::quat viamul = a * b;
    EXPECT_TRUE(QuatNear(a, before.x, before.y, before.z, before.w, 0)) << "*= leaves its left operand";
    EXPECT_TRUE(QuatNear(viaassign, viamul.x, viamul.y, viamul.z, viamul.w, 0));
}

TEST(Quat, ToAxisAngle) {
    float angle = 5, axis[3] = {9, 9, 9};
    // The identity has no axis of its own, so X is reported with an angle of 0.
    ksc::quat().to_axis_angle(&angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis[0], 1.0f);
    EXPECT_EQ(axis[1], 0.0f);
    EXPECT_EQ(axis[2], 0.0f);

    ksc::quat q;
    q.from_axis_angle(60, 0, 1, 0, false);
    q.to_axis_angle(&angle, axis);
    // 60 degrees went in and pi / 3 radians comes out.
    EXPECT_NEAR(angle, 1.0472f, 1e-4f);
    EXPECT_NEAR(axis[0], 0.0f, 1e-6f);
    EXPECT_NEAR(axis[1], 1.0f, 1e-6f);
    EXPECT_NEAR(axis[2], 0.0f, 1e-6f);

    ksc::vec4 v(9, 9, 9, 7);
    q.to_axis_angle(&angle, &v);
    EXPECT_TRUE(Vec4Near(v, 0, 1, 0, 7)) << "only x, y, z written";
}

TEST(Quat, EulerAnglesInAndOut) {
    // from_euler applies c about Z, then a about X, then b about Y.
    const float a = 30, b = -50, c = 70;
    ksc::quat q;
    q.from_euler(a, b, c);
    ksc::mat4 rx, ry, rz;
    rx.init_rotate_x(a);
    ry.init_rotate_y(b);
    rz.init_rotate_z(c);
    // The rightmost matrix acts first, so this is Z, then X, then Y.
    ksc::mat4 expect = ry * rx * rz;
    ksc::mat4 got;
    got.from_quat(q);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_NEAR(got.m[i], expect.m[i], 1e-5f) << i;
    EXPECT_NEAR(q.magnitude(), 1.0f, 1e-6f);

    // to_euler reads the Z·Y·X order (X first); single-axis turns come back on their own axis.
    struct Case {
        float a, b, c;
    } cases[] = {{30, 0, 0}, {0, 40, 0}, {0, 0, -60}, {20, 30, 40}};
    for (const Case& k : cases) {
        ksc::mat4 mx, my, mz;
        mx.init_rotate_x(k.a);
        my.init_rotate_y(k.b);
        mz.init_rotate_z(k.c);
        // Built from matrices because from_euler composes in another order; feeding its result to
        // to_euler would not return three mixed angles.
        ksc::quat zyx;
        (mz * my * mx).to_quat(zyx);
        float pa = 0, pb = 0, pc = 0;
        zyx.to_euler(&pa, &pb, &pc);
        // The factor is pi / 180, so 30 degrees is expected as about 0.5236.
        EXPECT_NEAR(pa, k.a * 0.017453292f, 1e-4f);
        EXPECT_NEAR(pb, k.b * 0.017453292f, 1e-4f);
        EXPECT_NEAR(pc, k.c * 0.017453292f, 1e-4f);
    }
    float only = 0;
    AxisAngle(30, 1, 0, 0).to_euler(&only, nullptr, nullptr);
    EXPECT_NEAR(only, 30 * 0.017453292f, 1e-5f);
}

TEST(Quat, FromVectorRotation) {
    // Starts away from the identity, so the first check shows that equal vectors really overwrite
    // it.
    ksc::quat q(1, 2, 3, 4);
    q.from_vector_rotation(ksc::vec4(1, 0, 0, 0), ksc::vec4(1, 0, 0, 0));
    EXPECT_TRUE(QuatNear(q, 0, 0, 0, 1, 0));
    q.from_vector_rotation(ksc::vec4(1, 0, 0, 0), ksc::vec4(0, 1, 0, 0));
    EXPECT_TRUE(QuatNear(q, 0, 0, R, R));
    q.from_vector_rotation(ksc::vec4(5, 0, 0, 1), ksc::vec4(0, 0, 3, 1));
    EXPECT_TRUE(Vec4Near(q * ksc::vec4(1, 0, 0, 0), 0, 0, 1, 3)) << "inputs normalised";

    // A general pair: a lands on the direction of b.
    ksc::vec4 a(1, 2, -1, 0), b(-3, 0.5f, 2, 0);
    q.from_vector_rotation(a, b);
    ksc::vec4 na = ksc::normalize(a), nb = ksc::normalize(b);
    // Unit vectors are compared because a rotation keeps length, and a and b differ in theirs.
    EXPECT_TRUE(Vec4Near(q * na, nb.x, nb.y, nb.z, 3));

    // Exactly opposite vectors: a half turn about an axis perpendicular to a, finite and unit.
    ksc::vec4 opposite[][2] = {{{1, 0, 0, 0}, {-1, 0, 0, 0}},
                               {{0, 0, 1, 0}, {0, 0, -1, 0}},
                               {{0, -2, 0, 0}, {0, 3, 0, 0}},
                               {{0.6f, 0, 0.8f, 0}, {-0.6f, 0, -0.8f, 0}}};
    // The cross product of opposite vectors is zero and gives no axis, so another must be chosen.
    // The pairs lie along X, Z, Y and a slanted line, so no single coordinate axis could serve as
    // the helper for all of them.
    for (auto& p : opposite) {
        q.from_vector_rotation(p[0], p[1]);
        // Stops on a NaN or infinity before the later checks use the values.
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        EXPECT_NEAR(q.magnitude(), 1.0f, 1e-5f);
        ksc::vec4 u = ksc::normalize(p[0]);
        EXPECT_TRUE(Vec4Near(q * u, -u.x, -u.y, -u.z, 3));
    }

    // Without normalisation the inputs are used as given.
    q.from_vector_rotation_v2(ksc::vec4(1, 0, 0, 0), ksc::vec4(0, 1, 0, 0), false);
    // These inputs are already unit length, so the result equals the normalised one.
    EXPECT_TRUE(QuatNear(q, 0, 0, R, R));
}

TEST(Quat, LookAt) {
    ksc::quat q;
    q.lookat_v2(ksc::vec4(1, 0, 0, 0), ksc::vec4(0, 1, 0, 0));
    EXPECT_TRUE(Vec4Near(q * ksc::vec4(0, 0, 1, 0), 1, 0, 0, 3)) << "+Z turned onto the direction";
    EXPECT_TRUE(Vec4Near(q * ksc::vec4(0, 1, 0, 0), 0, 1, 0, 3)) << "up kept";

    // A direction that needs the second (roll) correction.
    ksc::vec4 dir(1, 1, -1, 0);
    // The first argument is the axis to turn, given at length 2 to show that its length does not
    // matter.
    q.lookat_v1(ksc::vec4(0, 0, 2, 0), dir, ksc::vec4(0, 1, 0, 0));
    ksc::vec4 d = ksc::normalize(dir);
    EXPECT_TRUE(Vec4Near(q * ksc::vec4(0, 0, 1, 0), d.x, d.y, d.z, 3));
    ksc::vec4 up = q * ksc::vec4(0, 1, 0, 0);
    // The direction climbs, so up cannot stay at (0, 1, 0); it must still end perpendicular to the
    // direction, with a dot product of 0.
    EXPECT_NEAR(up.x * d.x + up.y * d.y + up.z * d.z, 0.0f, 1e-5f);
    ksc::vec4 right = q * ksc::vec4(1, 0, 0, 0);
    EXPECT_NEAR(right.y, 0.0f, 1e-5f) << "no roll: the turned X axis stays horizontal";
}
