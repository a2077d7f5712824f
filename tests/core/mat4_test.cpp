/*
 * Checks ksc::mat4 by building a matrix and comparing it with hand-worked elements, with a product
 * of simpler matrices, or with the points it should move. The conventions settled in the early
 * tests carry the later ones: storage is column-major, vectors are columns on the right, and
 * angles are in degrees. Several tests fill the receiving matrix with other values first, so that
 * an element left unwritten shows up. A tolerance of 0 is passed where numbers are copied or
 * combined exactly, and a looser one where trigonometry or division rounds.
 */
#include "base/ksc_mat4.h"
#include "kstest_math.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kstest::MatNear;
using kstest::QuatNear;
using kstest::Vec4Near;

// The comparison is with a default-constructed matrix, so the answer rests on that default being
// the identity. The first test checks the default element by element without this helper, which
// keeps the reasoning from being circular.
bool IsIdentity(const ksc::mat4& m) {
    return !(m != ksc::mat4().m);
}

// Perspective division of M·p.
ksc::vec4 Ndc(const ksc::mat4& m, float x, float y, float z) {
    ksc::vec4 c = m * ksc::vec4(x, y, z, 1);
    // Clip w must not be zero here. For the right-handed perspectives it equals -z, so a point at
    // z = -100 is divided by 100.
    return ksc::vec4(c.x / c.w, c.y / c.w, c.z / c.w, 1);
}

// The rightmost factor acts first: scale, then a 30 degree turn about X, then the move. The
// unequal factors 2, 3 and 0.5 leave columns that are not of unit length, so a shortcut valid only
// for pure rotations, such as transposing to invert, fails on this matrix.
ksc::mat4 Sample() {
    ksc::mat4 t, r, s;
    t.init_translate(1, -2, 3);
    r.init_rotate_x(30);
    s.init_scale(2, 3, 0.5f);
    return t * r * s;
}

} // namespace

TEST(Mat4, ConstructionAndStorage) {
    ksc::mat4 id;
    // Multiples of 5 are elements 0, 5, 10 and 15, the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;

    ksc::mat4 seq(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(seq.ptr()[i], float(i));
    // This compares addresses, not values: the const accessor has to return the matrix's own
    // storage rather than a copy.
    EXPECT_EQ(static_cast<const ksc::mat4&>(seq).ptr(), seq.m);

    ksc::mat4 fromp(seq.m);
    EXPECT_FALSE(fromp != seq.m);
    ksc::mat4 assigned;
    assigned = seq.m;
    EXPECT_FALSE(assigned != seq.m);
    float other[16];
    std::memcpy(other, seq.m, sizeof(other));
    // Only the last element differs, so a comparison that stopped early would take the two for
    // equal.
    other[15] = -1;
    EXPECT_TRUE(seq != other);

    // The null pointer is given a type so that the pointer constructor is chosen; it answers null
    // with the identity.
    EXPECT_TRUE(IsIdentity(ksc::mat4(static_cast<const float*>(nullptr))));

    ksc::mat4 f;
    f.from_float_array(seq.m);
    // A null source leaves the values loaded by the previous call in place, and a null destination
    // below is likewise ignored.
    f.from_float_array(nullptr);
    EXPECT_FALSE(f != seq.m);
    float out[16] = {};
    f.to_float_array(out);
    f.to_float_array(nullptr);
    EXPECT_EQ(std::memcmp(out, seq.m, sizeof(out)), 0);

    f.zero();
    for (float e : f.m)
        EXPECT_EQ(e, 0.0f);
    f.identity();
    EXPECT_TRUE(IsIdentity(f));
}

TEST(Mat4, TranslateAndScale) {
    ksc::mat4 t;
    t.init_translate(1, 2, 3);
    // The translation fills the top of the fourth column, which column-major order puts at
    // elements 12 to 14.
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    EXPECT_TRUE(Vec4Near(t * ksc::vec4(0, 0, 0, 1), 1, 2, 3, 1, 0));
    EXPECT_TRUE(Vec4Near(t * ksc::vec4(0, 0, 0, 0), 0, 0, 0, 0, 0)) << "directions are not moved";
    ksc::vec4 ref(4, 5, 6, 0);
    EXPECT_TRUE(Vec4Near(t * ref, 4, 5, 6, 0, 0)) << "reference form";

    ksc::mat4 tv, tp;
    // The w of 9 is a marker: both vector overloads must ignore it, or the exact comparison with
    // t, whose element 15 is 1, would fail.
    ksc::vec4 d(1, 2, 3, 9);
    tv.init_translate(d);
    tp.init_translate(&d);
    EXPECT_TRUE(MatNear(tv, t, 0));
    EXPECT_TRUE(MatNear(tp, t, 0));

    ksc::mat4 r;
    r.init_rotate_z(30);
    ksc::mat4 keep = r;
    // Element 15 is spoiled after keep was copied, so the final match proves that set_translate
    // writes it as well as 12 to 14.
    r.m[15] = 7;
    r.set_translate(4, 5, 6);
    keep.m[12] = 4;
    keep.m[13] = 5;
    keep.m[14] = 6;
    EXPECT_TRUE(MatNear(r, keep, 0)) << "rotation kept, element 15 back to 1";

    ksc::mat4 s;
    // The leftover translation of 9s shows that init_scale rebuilds the whole matrix, whereas
    // set_scale further down overwrites three elements.
    s.init_translate(9, 9, 9);
    s.init_scale(2, 3, 4);
    EXPECT_TRUE(MatNear(s, ksc::mat4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), 0));
    ksc::mat4 sv;
    sv.init_scale(ksc::vec4(2, 3, 4, 0));
    EXPECT_TRUE(MatNear(sv, s, 0));
    ksc::vec4 sc(2, 3, 4, 0);
    sv.init_scale(&sc);
    EXPECT_TRUE(MatNear(sv, s, 0));

    ksc::mat4 ss = keep;
    // The old diagonal is replaced, not multiplied, and the sine terms of the 30 degree rotation
    // in elements 1 and 4 stay.
    ss.set_scale(7, 8, 9);
    keep.m[0] = 7;
    keep.m[5] = 8;
    keep.m[10] = 9;
    EXPECT_TRUE(MatNear(ss, keep, 0)) << "only the diagonal written";
}

TEST(Mat4, ProductAppliesTheRightFactorFirst) {
    ksc::mat4 a, b;
    a.init_translate(10, 0, 0);
    b.init_rotate_z(90);
    ksc::vec4 v(1, 2, 3, 1);

    // Worked by hand: the quarter turn takes (1, 2) to (-2, 1), then the move adds 10 to x, giving
    // (8, 1, 3).
    ksc::vec4 expected = a * (b * v);
    EXPECT_TRUE(Vec4Near(expected, 8, 1, 3, 1));
    EXPECT_TRUE(Vec4Near(a.concat(b) * v, expected.x, expected.y, expected.z, expected.w));
    EXPECT_TRUE(Vec4Near((a * b) * v, expected.x, expected.y, expected.z, expected.w));
    // The in-place forms multiply on the right, so m becomes m * b and b is applied to a vector
    // before the old m.
    ksc::mat4 m = a;
    m.mult(b);
    EXPECT_TRUE(MatNear(m, a * b));
    ksc::mat4 n = a;
    n *= b;
    EXPECT_TRUE(MatNear(n, a * b));
    EXPECT_FALSE(MatNear(b * a, a * b)) << "the operands do not commute";

    // Element formula: (A·B)[c*4+r] = sum_k A[k*4+r]·B[c*4+k].
    ksc::mat4 p(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Each column of q has a single 1 that selects a column of p. Its first column has the 1 in
    // row 1, so the product starts with p's second column, 5 to 8; its last column brings p's
    // first, 1 to 4, to the end. Small integers make the result exact.
    ksc::mat4 q(0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0);
    ksc::mat4 pq = p * q;
    EXPECT_TRUE(MatNear(pq, ksc::mat4(5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4), 0));
}

TEST(Mat4, RotationsAreCounterClockwiseInDegrees) {
    ksc::mat4 rx, ry, rz;
    rx.init_rotate_x(90);
    ry.init_rotate_y(90);
    rz.init_rotate_z(90);
    EXPECT_TRUE(Vec4Near(rz * ksc::vec4(1, 0, 0, 1), 0, 1, 0, 1));
    EXPECT_TRUE(Vec4Near(rx * ksc::vec4(0, 1, 0, 1), 0, 0, 1, 1));
    EXPECT_TRUE(Vec4Near(ry * ksc::vec4(0, 0, 1, 1), 1, 0, 0, 1));

    struct Case {
        ksc::vec4 axis;
        const ksc::mat4* expected;
    } cases[] = {{{1, 0, 0, 0}, &rx}, {{0, 1, 0, 0}, &ry}, {{0, 0, 1, 0}, &rz}};
    for (Case& c : cases) {
        ksc::mat4 r;
        // Starting from zero exposes any element that the axis form fails to write, including the
        // 1 in element 15.
        r.zero();
        r.init_rotate_axis(90, c.axis);
        EXPECT_TRUE(MatNear(r, *c.expected));
    }

    ksc::vec4 axis(0, 0, 2, 0);
    ksc::mat4 r;
    r.init_rotate_axis(90, axis);
    EXPECT_TRUE(Vec4Near(axis, 0, 0, 1, 0, 0)) << "the caller's axis is normalised in place";
    EXPECT_TRUE(MatNear(r, rz));

    // An oblique axis: a third of a turn about (1, 1, 1) cycles the coordinate axes.
    ksc::vec4 diag(1, 1, 1, 0);
    // The axis has length √3, so the result is right only if normalisation comes before the angle
    // is used.
    r.init_rotate_axis(120, diag);
    EXPECT_TRUE(Vec4Near(r * ksc::vec4(1, 0, 0, 1), 0, 1, 0, 1));
}

TEST(Mat4, EulerAnglesAreRzRxRyNegated) {
    ksc::mat4 e;
    e.init_euler_angles(0, 90, 0);
    // A positive second angle turns X towards +Z, while init_rotate_y with the same angle turns it
    // towards -Z. This is the negation that the product below has to include.
    EXPECT_TRUE(Vec4Near(e * ksc::vec4(1, 0, 0, 1), 0, 0, 1, 1));
    ksc::mat4 ry;
    ry.init_rotate_y(90);
    EXPECT_TRUE(Vec4Near(ry * ksc::vec4(1, 0, 0, 1), 0, 0, -1, 1));

    // Three different sizes and a mixed sign keep a swapped order or a lost negation from
    // cancelling out.
    const float a = 20, b = -35, c = 50;
    ksc::mat4 rz, rx, rny;
    rz.init_rotate_z(c);
    rx.init_rotate_x(a);
    rny.init_rotate_y(-b);
    e.init_euler_angles(a, b, c);
    EXPECT_TRUE(MatNear(e, rz * rx * rny));
}

TEST(Mat4, RightHandedPerspective) {
    ksc::mat4 p;
    // The arguments are field of view, aspect, near, far and an epsilon. tan(45°) is 1, so element
    // 5 is 1 and element 0 is 1/2. Depth uses -(far + near)/(far - near) and -2·far·near/(far -
    // near); at z = -1 that gives (101 - 200)/99 = -1 after division by w = 1.
    p.buildRHPerspectiveProjectionMatrix(90, 2, 1, 100, 0.00001f);
    ksc::mat4 want;
    want.zero();
    want.m[0] = 0.5f;
    want.m[5] = 1;
    want.m[10] = -101.0f / 99.0f;
    want.m[14] = -200.0f / 99.0f;
    want.m[11] = -1;
    EXPECT_TRUE(MatNear(p, want));
    EXPECT_EQ(p.m[15], 0.0f);
    EXPECT_NEAR(Ndc(p, 0, 0, -1).z, -1.0f, 1e-5f);
    EXPECT_NEAR(Ndc(p, 0, 0, -100).z, 1.0f, 1e-5f);

    ksc::mat4 inf;
    // A far value of -1 selects the infinite projection. Element 10 becomes epsilon - 1 and
    // element 14 becomes (epsilon - 2)·near, here -1.99999·3.
    inf.buildRHPerspectiveProjectionMatrix(90, 2, 3, -1, 0.00001f);
    EXPECT_FLOAT_EQ(inf.m[10], -0.99999f);
    EXPECT_FLOAT_EQ(inf.m[14], -1.99999f * 3);
    EXPECT_EQ(inf.m[11], -1.0f);

    // The factor is π/360, which halves the angle and converts it to radians in one step: 60
    // degrees gives tan(30°), about 0.577.
    const float t = std::tan(60 * 0.0087266462f);
    ksc::mat4 h;
    // The flag tells which axis the angle belongs to. With false it is horizontal, so x gets 1/t
    // and y is multiplied by the aspect of 2; with true it is vertical, and x is divided by the
    // aspect instead.
    h.buildRHPerspectiveProjectionMatrix_v2(60, false, 2, 1, 100, 0.00001f);
    EXPECT_FLOAT_EQ(h.m[0], 1 / t);
    EXPECT_FLOAT_EQ(h.m[5], 2 / t);
    ksc::mat4 v;
    v.buildRHPerspectiveProjectionMatrix_v2(60, true, 2, 1, 100, 0.00001f);
    EXPECT_FLOAT_EQ(v.m[0], 0.5f / t);
    EXPECT_FLOAT_EQ(v.m[5], 1 / t);

    ksc::mat4 two;
    // Both angles are given, so the third argument leaves no trace in the checked elements, even
    // at 123.
    two.buildRHTwoFovPerspectiveProjectionMatrix(90, 60, 123, 1, 100, 0.00001f);
    EXPECT_FLOAT_EQ(two.m[0], 1.0f);
    EXPECT_FLOAT_EQ(two.m[5], 1 / t);
    EXPECT_FLOAT_EQ(two.m[10], -101.0f / 99.0f);
    two.buildRHTwoFovPerspectiveProjectionMatrix(90, 60, 1, 2, -1, 0.00001f);
    EXPECT_FLOAT_EQ(two.m[14], 2 * -1.99999f);
}

TEST(Mat4, VulkanAndLeftHandedProjections) {
    ksc::mat4 vk;
    // Depth runs from 0 to 1 here instead of -1 to 1: at z = -1 the terms 100/99 and -100/99
    // cancel to 0, and at z = -100 they give 9900/99 over w = 100, which is 1.
    vk.buildPerspectiveProjectionMatrixVK(90, 1, 1, 100);
    ksc::mat4 want;
    want.zero();
    want.m[0] = 1;
    want.m[5] = -1;
    want.m[10] = -100.0f / 99.0f;
    want.m[14] = -100.0f / 99.0f;
    want.m[11] = -1;
    EXPECT_TRUE(MatNear(vk, want));
    EXPECT_NEAR(Ndc(vk, 0, 0, -1).z, 0.0f, 1e-5f);
    EXPECT_NEAR(Ndc(vk, 0, 0, -100).z, 1.0f, 1e-5f);
    EXPECT_LT(Ndc(vk, 0, 0.5f, -1).y, 0.0f) << "y flipped";

    // Left-handed: forward is +Z; near lands on -1, far on +1.
    ksc::mat4 lh;
    lh.buildLHPerspectiveProjectionMatrix(90, 2, 1, 100);
    EXPECT_EQ(lh.m[11], 1.0f);
    EXPECT_EQ(lh.m[15], 0.0f);
    EXPECT_FLOAT_EQ(lh.m[0], 0.5f);
    EXPECT_FLOAT_EQ(lh.m[5], 1.0f);
    EXPECT_FLOAT_EQ(lh.m[10], 101.0f / 99.0f);
    EXPECT_FLOAT_EQ(lh.m[14], -200.0f / 99.0f);
    EXPECT_NEAR(Ndc(lh, 0, 0, 1).z, -1.0f, 1e-5f);
    EXPECT_NEAR(Ndc(lh, 0, 0, 100).z, 1.0f, 1e-5f);
    // Depth depends on z alone, so a point off the axis at the same distance gets the same value.
    EXPECT_NEAR(Ndc(lh, 0, 0, 50).z, Ndc(lh, 1, 1, 50).z, 1e-6f);

    ksc::mat4 rho;
    // The arguments are left, right, bottom, top, near and far. The x scale is 2/(6 + 2) = 0.25
    // and its offset -(6 - 2)/8 = -0.5; depth gets -2/10 and -(11 + 1)/10 = -1.2.
    rho.buildRHOrthographicProjectionMatrix(-2, 6, -1, 3, 1, 11);
    ksc::mat4 orth(0.25f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, 0, -0.5f, -0.5f, -1.2f, 1);
    EXPECT_TRUE(MatNear(rho, orth));
    EXPECT_TRUE(Vec4Near(rho * ksc::vec4(-2, -1, -1, 1), -1, -1, -1, 1));
    EXPECT_TRUE(Vec4Near(rho * ksc::vec4(6, 3, -11, 1), 1, 1, 1, 1));

    ksc::mat4 lho;
    lho.buildLHOrthographicProjectionMatrix(-2, 6, -1, 3, 1, 11);
    EXPECT_FLOAT_EQ(lho.m[10], 0.2f);
    EXPECT_TRUE(Vec4Near(lho * ksc::vec4(-2, -1, 1, 1), -1, -1, -1, 1));
    EXPECT_TRUE(Vec4Near(lho * ksc::vec4(6, 3, 11, 1), 1, 1, 1, 1));
}

TEST(Mat4, ViewMatrices) {
    ksc::vec4 eye(3, 4, 5, 1), target(1, 0, -2, 1), up(0, 1, 0, 0);
    ksc::mat4 receiver(Sample());
    const ksc::mat4 before = receiver;
    ksc::mat4 rh = receiver.lookat_rh(eye, target, up);
    EXPECT_TRUE(MatNear(receiver, before, 0)) << "lookat does not touch its object";

    // The eye goes to the origin and the target straight ahead down -Z.
    float dist = (eye - target).length();
    // Eye minus target is (2, 4, 7), so the distance is √69, about 8.31.
    EXPECT_TRUE(Vec4Near(rh * eye, 0, 0, 0, 1, 1e-5f));
    EXPECT_TRUE(Vec4Near(rh * target, 0, 0, -dist, 1, 1e-4f));
    EXPECT_GT((rh * ksc::vec4(3, 10, 5, 1)).y, 0.0f) << "+Y stays up";
    ksc::mat4 uvn;
    uvn.buildRHUVNCameraMatrix(eye, target, up);
    EXPECT_TRUE(MatNear(uvn, rh));

    ksc::mat4 lh = ksc::mat4::lookat_lh(eye, target, up);
    // The left-handed view differs in looking along +Z, so the target's depth changes sign.
    EXPECT_TRUE(Vec4Near(lh * target, 0, 0, dist, 1, 1e-4f));
    ksc::mat4 luvn;
    luvn.buildLHUVNCameraMatrix(eye, target, up);
    EXPECT_TRUE(MatNear(luvn, lh));

    ksc::quat q = ksc::mat4::lookat_rh_to_quat(eye, target, up);
    ksc::mat4 rq;
    rq.from_quat(q);
    // A quaternion holds rotation only, so the translation that rh carries in elements 12 to 14 is
    // left out of the comparison.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_NEAR(rq.m[i], rh.m[i], 1e-5f) << i;
    // Looking from the origin down -Z with Y up is the default view, so no rotation is needed.
    EXPECT_TRUE(QuatNear(ksc::mat4::lookat_rh_to_quat(ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 0, -1, 1), up), 0,
                         0, 0, 1));
}

TEST(Mat4, Reflection) {
    ksc::mat4 r;
    // Any point of the plane will do: with normal +Y only its y of 1 matters. A height of 5
    // mirrors to 2·1 - 5 = -3.
    r.build_reflection_matrix(ksc::vec4(7, 1, -3, 1), ksc::vec4(0, 1, 0, 0));
    EXPECT_TRUE(Vec4Near(r * ksc::vec4(3, 5, 2, 1), 3, -3, 2, 1));
    ksc::mat4 p;
    p.build_reflection_matrix(ksc::vec4(0, 1, 0, -1)); // plane y = 1
    EXPECT_TRUE(MatNear(p, r));

    const float s = std::sqrt(0.5f);
    ksc::mat4 d;
    d.build_reflection_matrix(ksc::vec4(0, 0, 0, 1), ksc::vec4(s, s, 0, 0)); // plane x + y = 0
    EXPECT_TRUE(Vec4Near(d * ksc::vec4(1, 0, 4, 1), 0, -1, 4, 1));
    // Reflecting twice restores every point, so the matrix is its own inverse.
    EXPECT_TRUE(MatNear(d * d, ksc::mat4()));
}

TEST(Mat4, InverseAdjointTranspose) {
    ksc::mat4 m = Sample();
    ksc::mat4 inv = m;
    inv.inverse();
    EXPECT_TRUE(MatNear(inv * m, ksc::mat4()));
    EXPECT_TRUE(MatNear(m * inv, ksc::mat4()));

    // A general (non-affine) matrix too.
    ksc::mat4 g(2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 4, 2, 0, 1, 1, 5);
    ksc::mat4 gi = g;
    // The bottom row of g is (1, 0, 2, 5), so an inverse that assumed (0, 0, 0, 1) there would
    // fail.
    gi.inverse();
    EXPECT_TRUE(MatNear(gi * g, ksc::mat4()));

    ksc::mat4 z;
    z.zero();
    z.inverse();
    EXPECT_TRUE(IsIdentity(z));
    ksc::mat4 sing(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 0, 1); // two proportional columns
    // A matrix without an inverse is replaced by the identity. The result alone therefore can't
    // tell a caller that inversion was impossible.
    sing.inverse();
    EXPECT_TRUE(IsIdentity(sing));

    // adj(M)·M = det(M)·I; det through MINOR along the first column.
    ksc::mat4 adj = g;
    adj.adjoint();
    // This is the first row of the adjoint times the first column of g, the top-left element of
    // adj(M)·M. For these numbers it is 119.
    float det = g.m[0] * adj.m[0] + g.m[1] * adj.m[4] + g.m[2] * adj.m[8] + g.m[3] * adj.m[12];
    ksc::mat4 detI;
    detI.init_scale(det, det, det);
    // init_scale leaves 1 in element 15, but a multiple of the identity needs det there too.
    detI.m[15] = det;
    EXPECT_TRUE(MatNear(adj * g, detI, 1e-4f));
    EXPECT_TRUE(MatNear(gi, ksc::mat4(adj.m[0] / det, adj.m[1] / det, adj.m[2] / det, adj.m[3] / det,
                                      adj.m[4] / det, adj.m[5] / det, adj.m[6] / det, adj.m[7] / det,
                                      adj.m[8] / det, adj.m[9] / det, adj.m[10] / det, adj.m[11] / det,
                                      adj.m[12] / det, adj.m[13] / det, adj.m[14] / det, adj.m[15] / det)));

    ksc::mat4 t(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    t.transpose();
    EXPECT_TRUE(MatNear(t, ksc::mat4(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), 0));
}

TEST(Mat4, DeterminantHelpers) {
    EXPECT_EQ(ksc::det2x2(1, 2, 3, 4), -2.0f);
    // Columns (a, b, c) of [[2,0,1],[1,3,0],[0,1,4]]: det = 2·12 - 0 + 1·1 = 25.
    EXPECT_EQ(ksc::det3x3(2, 1, 0, 0, 3, 1, 1, 0, 4), 25.0f);
    // The 9s surround the 3 by 3 block from the previous check, so reading a wrong row or column
    // would change the 25.
    ksc::mat4 m(2, 1, 0, 9, 0, 3, 1, 9, 1, 0, 4, 9, 9, 9, 9, 9);
    EXPECT_EQ(ksc::MINOR(m, 0, 1, 2, 0, 1, 2), 25.0f);
    EXPECT_EQ(ksc::MINOR(m, 1, 0, 2, 0, 1, 2), -25.0f) << "row order matters";
}

TEST(Mat4, QuaternionConversions) {
    ksc::quat q;
    ksc::mat4().to_quat(q);
    EXPECT_TRUE(QuatNear(q, 0, 0, 0, 1, 0));

    // Half turns have trace -1 and take the diagonal branch, one per axis.
    struct Case {
        float angle, ax, ay, az;
        ksc::quat want;
    } cases[] = {
        {180, 1, 0, 0, {1, 0, 0, 0}},
        {180, 0, 1, 0, {0, 1, 0, 0}},
        {180, 0, 0, 1, {0, 0, 1, 0}},
        {90, 0, 0, 1, {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}},
        {200,
         0.6f,
         0,
         0.8f,
         {0.6f * std::sin(100 * 0.017453292f), 0, 0.8f * std::sin(100 * 0.017453292f),
          std::cos(100 * 0.017453292f)}},
    };
    // The expected values are the axis times sin(angle/2), with w = cos(angle/2). For 200 degrees
    // the half angle is 100, so w is about -0.17, and the extracted quaternion may come back with
    // the opposite sign.
    for (const Case& c : cases) {
        ksc::mat4 m;
        ksc::vec4 axis(c.ax, c.ay, c.az, 0);
        m.init_rotate_axis(c.angle, axis);
        ksc::quat got;
        m.to_quat(got);
        // q and -q are the same rotation.
        if (got.w * c.want.w + got.x * c.want.x + got.y * c.want.y + got.z * c.want.z < 0) got.negate();
        EXPECT_TRUE(QuatNear(got, c.want.x, c.want.y, c.want.z, c.want.w)) << c.angle;
        // Copying m first supplies the elements outside the 3 by 3 block, which from_quat does not
        // write.
        ksc::mat4 back = m;
        back.from_quat(got);
        EXPECT_TRUE(MatNear(back, m));
    }

    // Distinct values in the fourth row and column show that from_quat replaces only the rotation
    // block. The default quaternion is the identity rotation.
    ksc::mat4 keep(0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 11, 12, 13, 14, 15);
    keep.from_quat(ksc::quat());
    EXPECT_TRUE(MatNear(keep, ksc::mat4(1, 0, 0, 3, 0, 1, 0, 7, 0, 0, 1, 11, 12, 13, 14, 15), 0));
}

TEST(Mat4, Axes) {
    ksc::mat4 m(Sample());
    // The axes become the first three columns. Their w of 5 must not reach elements 3, 7 and 11,
    // and the translation left from Sample must be cleared.
    m.from_axes(ksc::vec4(0, 1, 0, 5), ksc::vec4(-1, 0, 0, 5), ksc::vec4(0, 0, 1, 5));
    ksc::mat4 rz;
    rz.init_rotate_z(90);
    EXPECT_TRUE(MatNear(m, rz));

    ksc::vec4 x(0, 0, 0, 7), y(0, 0, 0, 8), z(0, 0, 0, 9);
    // The axes are returned as stored, scale included, so their lengths are 2, 3 and 0.5 rather
    // than 1.
    Sample().to_axes(x, y, z);
    const ksc::mat4 s = Sample();
    EXPECT_TRUE(Vec4Near(x, s.m[0], s.m[1], s.m[2], 7, 0)) << "w not written";
    EXPECT_TRUE(Vec4Near(y, s.m[4], s.m[5], s.m[6], 8, 0));
    EXPECT_TRUE(Vec4Near(z, s.m[8], s.m[9], s.m[10], 9, 0));

    ksc::quat q;
    ksc::mat4 work(Sample());
    work.from_axes_to_quaternion(ksc::vec4(0, 1, 0, 0), ksc::vec4(-1, 0, 0, 0), ksc::vec4(0, 0, 1, 0), q);
    EXPECT_TRUE(QuatNear(q, 0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    EXPECT_TRUE(MatNear(work, rz)) << "the matrix is overwritten";

    ksc::vec4 ax, ay, az;
    // This quaternion is a half turn about X, which keeps X and reverses Y and Z.
    work.from_quaternion_to_axes(ksc::quat(1, 0, 0, 0), ax, ay, az);
    EXPECT_TRUE(Vec4Near(ax, 1, 0, 0, 1));
    EXPECT_TRUE(Vec4Near(ay, 0, -1, 0, 1));
    EXPECT_TRUE(Vec4Near(az, 0, 0, -1, 1));
}
