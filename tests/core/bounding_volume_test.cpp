/*
 * Checks a bounding volume and the view frustum that tests points, spheres and boxes against its
 * planes. A volume keeps a local box and radius, and its update with a transform derives the
 * absolute values that the frustum checks read. Setting or merging a local box marks the volume
 * dirty until the next update or reset. The frustum takes its planes from a projection and a view
 * matrix, and its checks can be told to skip the far plane.
 */
#include "base/ksc_bounding_volume.h"
#include "kstest_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kstest::Vec4Near;

// Returns a volume that has not been updated: it is dirty and its absolute values are still those
// of an empty volume. The radius is given separately and is not derived from the box.
ksc::BoundingVolume UnitBox(float radius = 1.5f) {
    ksc::BoundingVolume bv;
    bv.set_aabb_min(ksc::vec4(-1, -1, -1, 1));
    bv.set_aabb_max(ksc::vec4(1, 1, 1, 1));
    bv.set_sphere_radius(radius);
    return bv;
}

// Builds the box around the local origin and lets the translation place it, so the position exists
// in the absolute values alone. The setters must come before the update, which computes those
// values from them. The sphere has the box's half side as radius and so does not reach the
// corners.
ksc::BoundingVolume PlacedBox(float cx, float cy, float cz, float half) {
    ksc::BoundingVolume bv;
    bv.set_aabb_min(ksc::vec4(-half, -half, -half, 1));
    bv.set_aabb_max(ksc::vec4(half, half, half, 1));
    bv.set_sphere_radius(half);
    ksc::mat4 t;
    t.init_translate(cx, cy, cz);
    bv.update(t);
    return bv;
}

// A right-handed camera at the origin looking down -Z: fov 90, aspect 1, near 1, far 100.
class FrustumTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a 90 degree field of view and aspect 1, the visible half width equals the distance
        // ahead: 10 at z = -10. The cases below are chosen around that. The view starts as the
        // identity.
        proj.buildRHPerspectiveProjectionMatrix(90, 1, 1, 100, 0.00001f);
        frustum.update(&proj, &view);
    }
    ksc::mat4 proj, view;
    ksc::Frustum frustum;
};

} // namespace

// The empty box is inverted, with its minimum at 1e30 and its maximum at -1e30. Taking the smaller
// minimum and the larger maximum then yields exactly the first box merged, with no special case
// for emptiness.
TEST(BoundingVolume, NewVolumeIsEmptyAndMergeReplacesIt) {
    ksc::BoundingVolume bv;
    EXPECT_TRUE(Vec4Near(bv.get_aabb_min(), 1e30f, 1e30f, 1e30f, 1, 0));
    EXPECT_TRUE(Vec4Near(bv.get_aabb_max(), -1e30f, -1e30f, -1e30f, 1, 0));
    EXPECT_TRUE(Vec4Near(bv.get_absolute_aabb_min(), 1e30f, 1e30f, 1e30f, 1, 0));
    EXPECT_TRUE(Vec4Near(bv.get_absolute_aabb_max(), -1e30f, -1e30f, -1e30f, 1, 0));
    for (const ksc::vec4* v :
         {&bv.get_aabb_size(), &bv.get_absolute_aabb_size(), &bv.get_center(), &bv.get_absolute_center()})
        EXPECT_TRUE(Vec4Near(*v, 0, 0, 0, 1, 0));
    EXPECT_EQ(bv.get_sphere_radius(), 0.0f);
    EXPECT_EQ(bv.get_absolute_sphere_radius(), 0.0f);
    EXPECT_FALSE(bv.is_dirty());

    ksc::BoundingVolume other = UnitBox();
    ksc::BoundingVolume cleaned = other;
    cleaned.update(ksc::mat4());
    bv.merge(cleaned);
    EXPECT_TRUE(Vec4Near(bv.get_aabb_min(), -1, -1, -1, 1, 0));
    EXPECT_TRUE(Vec4Near(bv.get_aabb_max(), 1, 1, 1, 1, 0));
    // The merged volume was clean, so the flag comes from the merge itself and is not copied.
    EXPECT_TRUE(bv.is_dirty());
    EXPECT_EQ(bv.get_sphere_radius(), 0.0f) << "merge leaves the radius";

    // This volume is never updated, so the merge must be reading local bounds. By component, the
    // minimum of (-1, -1, -1) and (0, 5, -3) is (-1, -1, -3), and the maximum of (1, 1, 1) and
    // (0.5, 6, -2) is (1, 6, 1).
    ksc::BoundingVolume far;
    far.set_aabb_min(ksc::vec4(0, 5, -3, 1));
    far.set_aabb_max(ksc::vec4(0.5f, 6, -2, 1));
    bv.merge(far);
    EXPECT_TRUE(Vec4Near(bv.get_aabb_min(), -1, -1, -3, 1, 0));
    EXPECT_TRUE(Vec4Near(bv.get_aabb_max(), 1, 6, 1, 1, 0));
}

TEST(BoundingVolume, DirtyFlagRules) {
    ksc::BoundingVolume bv;
    bv.set_sphere_radius(3);
    EXPECT_FALSE(bv.is_dirty()) << "the radius does not mark the volume dirty";
    bv.set_aabb_min(ksc::vec4(-1, -1, -1, 1));
    EXPECT_TRUE(bv.is_dirty());
    // Clears the flag between the two setters, so that each is seen to raise it by itself.
    bv.update(ksc::mat4());
    EXPECT_FALSE(bv.is_dirty());
    bv.set_aabb_max(ksc::vec4(1, 1, 1, 1));
    EXPECT_TRUE(bv.is_dirty());
    // Reset is called while the volume is dirty and its radius is 3, so both have to be cleared by
    // it.
    bv.reset();
    EXPECT_FALSE(bv.is_dirty());
    EXPECT_EQ(bv.get_sphere_radius(), 0.0f);
}

TEST(BoundingVolume, UpdateTransformsTheBox) {
    ksc::BoundingVolume bv = UnitBox(1.5f);
    ksc::mat4 t;
    t.init_translate(10, 0, 0);
    bv.update(t);
    EXPECT_TRUE(Vec4Near(bv.get_aabb_size(), 2, 2, 2, 1, 0));
    EXPECT_TRUE(Vec4Near(bv.get_center(), 0, 0, 0, 1, 0));
    EXPECT_TRUE(Vec4Near(bv.get_absolute_aabb_min(), 9, -1, -1, 1));
    EXPECT_TRUE(Vec4Near(bv.get_absolute_aabb_max(), 11, 1, 1, 1));
    EXPECT_TRUE(Vec4Near(bv.get_absolute_aabb_size(), 2, 2, 2, 1));
    EXPECT_TRUE(Vec4Near(bv.get_absolute_center(), 10, 0, 0, 1));
    EXPECT_EQ(bv.get_absolute_sphere_radius(), 1.5f);

    ksc::mat4 s;
    s.init_scale(2, 2, 2);
    // Each update starts from the local box again: the earlier shift by 10 is gone and the result
    // is -2 to 2, not a scaled 9 to 11.
    bv.update(s);
    EXPECT_TRUE(Vec4Near(bv.get_absolute_aabb_min(), -2, -2, -2, 1));
    EXPECT_TRUE(Vec4Near(bv.get_absolute_aabb_max(), 2, 2, 2, 1));
    EXPECT_EQ(bv.get_absolute_sphere_radius(), 1.5f) << "the radius is not scaled";

    // A rotated box: the absolute box encloses the turned corners.
    ksc::BoundingVolume r;
    r.set_aabb_min(ksc::vec4(2, 0, 0, 1));
    r.set_aabb_max(ksc::vec4(4, 1, 3, 1));
    ksc::mat4 rz;
    rz.init_rotate_z(45);
    r.update(rz);
    // Both the sine and the cosine of 45 degrees, about 0.707. The turn maps x to h(x - y) and y
    // to h(x + y). The smallest x comes from corner (2, 1), giving h, and the largest from (4, 0),
    // giving 4h. For y these are (2, 0) with 2h and (4, 1) with 5h; z stays 0 to 3.
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(Vec4Near(r.get_center(), 3, 0.5f, 1.5f, 1));
    EXPECT_TRUE(Vec4Near(r.get_absolute_aabb_min(), 2 * h - 1 * h, 2 * h, 0, 1));
    EXPECT_TRUE(Vec4Near(r.get_absolute_aabb_max(), 4 * h, 4 * h + 1 * h, 3, 1));
}

TEST(BoundingVolume, CornersAndCopy) {
    ksc::BoundingVolume bv;
    ksc::vec4 corners[8];
    // The arguments are a centre and a full size: (1, 2, 3) with half of (2, 4, 6) on each side
    // spans 0 to (2, 4, 6).
    bv._update_corners(corners, ksc::vec4(1, 2, 3, 1), ksc::vec4(2, 4, 6, 1));
    // The order of the corners is part of the check. The first four lie on the low z side and the
    // last four on the high one, but the two faces are not walked in the same order.
    const float want[8][3] = {{0, 0, 0}, {0, 4, 0}, {2, 4, 0}, {2, 0, 0},
                              {2, 4, 6}, {0, 4, 6}, {0, 0, 6}, {2, 0, 6}};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Vec4Near(corners[i], want[i][0], want[i][1], want[i][2], 1, 0)) << i;

    ksc::BoundingVolume src = UnitBox(2.5f);
    ksc::mat4 t;
    t.init_translate(1, 2, 3);
    src.update(t);
    src.set_aabb_max(ksc::vec4(5, 5, 5, 1)); // dirty again, local and absolute now differ
    ksc::BoundingVolume dst;
    // The assignment has to carry over the stored absolute values as they are. Recomputing them
    // from the changed local box would move the absolute maximum away from the (2, 3, 4) of the
    // last update.
    dst = src;
    EXPECT_TRUE(dst.get_aabb_max() == src.get_aabb_max());
    EXPECT_TRUE(dst.get_aabb_min() == src.get_aabb_min());
    EXPECT_TRUE(dst.get_absolute_aabb_min() == src.get_absolute_aabb_min());
    EXPECT_TRUE(dst.get_absolute_aabb_max() == src.get_absolute_aabb_max());
    EXPECT_TRUE(dst.get_aabb_size() == src.get_aabb_size());
    EXPECT_TRUE(dst.get_absolute_aabb_size() == src.get_absolute_aabb_size());
    EXPECT_TRUE(dst.get_center() == src.get_center());
    EXPECT_TRUE(dst.get_absolute_center() == src.get_absolute_center());
    EXPECT_EQ(dst.get_sphere_radius(), 2.5f);
    EXPECT_EQ(dst.get_absolute_sphere_radius(), 2.5f);
    // The flag is copied too, so the copy still shows that its absolute values are out of date.
    EXPECT_TRUE(dst.is_dirty());
}

TEST_F(FrustumTest, Points) {
    // At z = -10 a coordinate of 9 is inside and 11 or 10.5 is outside. The point at z = -0.5 lies
    // before the near plane at 1. The one at z = -200 fails on the far plane alone, so skipping
    // that plane lets it in.
    struct Case {
        float x, y, z;
        bool in, in_skip_far;
    } cases[] = {
        {0, 0, -50, true, true},     {0, 0, 50, false, false},      {0, 0, -200, false, true},
        {0, 0, -0.5f, false, false}, {9, 0, -10, true, true},       {11, 0, -10, false, false},
        {0, -9, -10, true, true},    {0, 10.5f, -10, false, false}, {0, -10.5f, -10, false, false},
        {-11, 0, -10, false, false}, {-9, 9, -10, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frustum.check_point(c.x, c.y, c.z, false), c.in) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(frustum.check_point(c.x, c.y, c.z, true), c.in_skip_far) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(frustum.check_point(ksc::vec3(c.x, c.y, c.z), false), c.in);
        EXPECT_EQ(frustum.check_point(ksc::vec4(c.x, c.y, c.z, 0), false), c.in) << "w ignored";
    }
}

TEST_F(FrustumTest, SpheresAgainstPlaneDistances) {
    // The right plane through x = z·(-1): a centre 0.5 beyond it.
    const float beyond = 10 + 0.5f * std::sqrt(2.0f);
    // The side plane leans at 45 degrees, so moving 0.707 along x leaves the centre 0.5 from the
    // plane. Radius 1 reaches back inside, radius 0.4 does not.
    EXPECT_TRUE(frustum.check_sphere(ksc::vec4(beyond, 0, -10, 1), 1.0f, false)) << "partly inside";
    EXPECT_FALSE(frustum.check_sphere(ksc::vec4(beyond, 0, -10, 1), 0.4f, false));
    // The centre is 3 beyond the far plane at 100, more than the radius of 2. At z = -101.5 the
    // gap is 1.5 and the sphere still touches the view.
    EXPECT_FALSE(frustum.check_sphere(ksc::vec4(0, 0, -103, 1), 2.0f, false));
    EXPECT_TRUE(frustum.check_sphere(ksc::vec4(0, 0, -103, 1), 2.0f, true)) << "far plane skipped";
    EXPECT_TRUE(frustum.check_sphere(ksc::vec4(0, 0, -101.5f, 1), 2.0f, false));

    // The bounding-volume form uses the absolute centre and radius.
    ksc::BoundingVolume bv = PlacedBox(beyond, 0, -10, 1.0f);
    EXPECT_TRUE(frustum.check_sphere(bv, false));
    bv.set_sphere_radius(0.4f);
    EXPECT_TRUE(frustum.check_sphere(bv, false)) << "the absolute radius changes only on update";
    ksc::mat4 t;
    t.init_translate(beyond, 0, -10);
    // Now the absolute radius becomes 0.4, less than the distance of 0.5, and the same centre is
    // rejected.
    bv.update(t);
    EXPECT_FALSE(frustum.check_sphere(bv, false));
    ksc::BoundingVolume behind = PlacedBox(0, 0, 10, 0.4f);
    EXPECT_FALSE(frustum.check_sphere(behind, false));
}

TEST_F(FrustumTest, AxisAlignedBoxes) {
    EXPECT_TRUE(frustum.check_axis_aligned_box(PlacedBox(0, 0, -50, 1), false));
    EXPECT_FALSE(frustum.check_axis_aligned_box(PlacedBox(0, 0, 20, 1), false)) << "behind the camera";
    // The box spans z = -1.5 to -0.5 around the near plane at -1.
    EXPECT_TRUE(frustum.check_axis_aligned_box(PlacedBox(0, 0, -1, 0.5f), false))
        << "straddles the near plane";
    EXPECT_FALSE(frustum.check_axis_aligned_box(PlacedBox(30, 0, -10, 2), false));
    // The box spans x = 9 to 13 and z = -12 to -8. Its centre is outside, but at z = -12 the half
    // width is 12, so the edge at x = 9 is visible.
    EXPECT_TRUE(frustum.check_axis_aligned_box(PlacedBox(11, 0, -10, 2), false)) << "one corner inside";
    EXPECT_FALSE(frustum.check_axis_aligned_box(PlacedBox(0, 0, -150, 5), false));
    EXPECT_TRUE(frustum.check_axis_aligned_box(PlacedBox(0, 0, -150, 5), true));
}

TEST_F(FrustumTest, FollowsTheViewMatrix) {
    // Camera at (0, 0, 10) looking at (20, 0, 10): +X is ahead.
    view = ksc::mat4::lookat_rh(ksc::vec4(0, 0, 10, 1), ksc::vec4(20, 0, 10, 1), ksc::vec4(0, 1, 0, 0));
    frustum.update(&proj, &view);
    // The three points lie ahead of the turned camera, to its side and behind it. The second was
    // straight ahead under the identity view, so planes left from SetUp would accept it.
    EXPECT_TRUE(frustum.check_point(50, 0, 10, false));
    EXPECT_FALSE(frustum.check_point(0, 0, -50, false));
    EXPECT_FALSE(frustum.check_point(-50, 0, 10, false));
}

// With zero planes, each distance comes out as 0. A point needs a distance above 0 and fails,
// while a sphere passes even with radius 0, so its check accepts a distance equal to minus the
// radius.
TEST(Frustum, DefaultFrustumHasZeroPlanes) {
    ksc::Frustum f;
    EXPECT_FALSE(f.check_point(0, 0, 0, false)) << "0 is not above 0";
    EXPECT_FALSE(f.check_point(1e6f, -3, 7, true));
    EXPECT_TRUE(f.check_sphere(ksc::vec4(1e6f, 0, 0, 1), 0, false));
    EXPECT_TRUE(f.check_sphere(ksc::vec4(0, 0, 0, 1), 5, false));
    EXPECT_TRUE(f.check_axis_aligned_box(PlacedBox(1e6f, 0, 0, 1), false));

    // A degenerate (all-zero) projection keeps the planes finite instead of NaN.
    ksc::mat4 zero;
    // A new matrix is the identity, so it has to be cleared explicitly. The answers must then
    // match those of the default frustum.
    zero.zero();
    ksc::mat4 id;
    f.update(&zero, &id);
    EXPECT_FALSE(f.check_point(0, 0, 0, false));
    EXPECT_TRUE(f.check_sphere(ksc::vec4(0, 0, 0, 1), 0, false));
}
