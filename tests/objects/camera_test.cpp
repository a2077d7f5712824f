/*
 * Checks the camera's matrices, orientation, movement, mouse orbit and frustum tests against
 * values worked out by hand or built directly with the matrix class, then its binding to a live
 * OpenGL renderer. Most tests start from a fresh camera, change it through its setters and read
 * the result through the getters, which have to reflect the change. A tolerance of zero marks
 * results expected to match exactly, while inverses and rotated vectors get a small allowance for
 * float rounding. The binding tests compare the renderer's stored matrices with the state OpenGL
 * itself reports, since the two can be updated separately.
 */
#include <gtest/gtest.h>

#include "../renderer/gl_test_window.h"
#include "kstest_math.h"
#include "objects/ksc_camera.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using kstest::MatNear;
using kstest::QuatNear;
using kstest::Vec4Near;

namespace {

// Radians per degree, pi / 180: 30 * kDeg is about 0.5236.
const float kDeg = 0.017453292f;

ksc::mat4 translation(float x, float y, float z) {
    ksc::mat4 m;
    m.init_translate(x, y, z);
    return m;
}

// The last argument has to equal the one the camera uses for its own right-handed projection,
// because the results are compared with a tolerance of zero.
ksc::mat4 rh_persp(float fov, float aspect, float n, float f) {
    ksc::mat4 m;
    m.buildRHPerspectiveProjectionMatrix(fov, aspect, n, f, 0.00001f);
    return m;
}

// x, y, z of a direction with w ignored (orientation-times-vector gives w = 3).
::testing::AssertionResult DirNear(const ksc::vec4& v, float x, float y, float z, float eps = 1e-5f) {
    return Vec4Near(ksc::vec4(v.x, v.y, v.z, 0.0f), x, y, z, 0.0f, eps);
}

} // namespace

TEST(Camera, DefaultsAndFirstMatrices) {
    ksc::Camera c;
    EXPECT_TRUE(c.is_type_of(ksc::NODE_TYPE_OBJECT));
    EXPECT_EQ(ksc::NODE_TYPE_CAMERA, c.get_type());
    EXPECT_FLOAT_EQ(60.0f, c.get_fov());
    EXPECT_FLOAT_EQ(16.0f / 9.0f, c.get_aspect());
    EXPECT_FLOAT_EQ(1.0f, c.get_znear());
    EXPECT_FLOAT_EQ(1000.0f, c.get_zfar());
    // Half of 60 degrees is 30, so the stored tangent is about 0.577.
    EXPECT_NEAR(std::tan(30.0f * kDeg), c.get_tanfovdiv2(), 1e-6f);
    EXPECT_TRUE(c.is_perspective_projection());
    EXPECT_TRUE(QuatNear(c.get_orientation(), 0, 0, 0, 1, 0.0f));
    const ksc::Viewport& vp = c.get_viewport();
    EXPECT_EQ(0, vp.x + vp.y + vp.width + vp.height);

    // A new camera's view has its eye at (0, 0, 10) looking down -Z, which moves the world origin
    // to (0, 0, -10) in view space.
    EXPECT_TRUE(MatNear(translation(0, 0, -10), c.get_view_matrix(), 0.0f));
    EXPECT_TRUE(MatNear(rh_persp(60.0f, 16.0f / 9.0f, 1.0f, 1000.0f), c.get_projection_matrix(), 0.0f));
    EXPECT_TRUE(MatNear(translation(0, 0, 10), c.get_inv_view_matrix()));
    // The node's frame keeps its own defaults until the camera is placed through its setters.
    EXPECT_TRUE(Vec4Near(c.get_position(), 0, 0, 0, 1, 0.0f));
}

TEST(Camera, ProjectionBuildsStoreTheirParameters) {
    // The four floats are what the getters must report after the build, which is not always what
    // was passed in. The orthographic cases pass planes 0.5 and 50 yet expect 60, 16/9, 1 and
    // 1000, since that build leaves the stored perspective values at their defaults. The two-angle
    // cases pass 80 and 50 and expect 50, the vertical one.
    struct Case {
        std::string name;
        std::function<void(ksc::Camera&)> build;
        std::function<void(ksc::mat4&)> expected;
        float fov, aspect, znear, zfar;
        bool perspective;
    };
    const std::vector<Case> cases = {
        {"ortho rh", [](ksc::Camera& c) { c.build_projection_ortho(-4, 4, -3, 3, 0.5f, 50, true); },
         [](ksc::mat4& m) { m.buildRHOrthographicProjectionMatrix(-4, 4, -3, 3, 0.5f, 50); }, 60,
         16.0f / 9.0f, 1, 1000, false},
        {"ortho lh", [](ksc::Camera& c) { c.build_projection_ortho(-4, 4, -3, 3, 0.5f, 50, false); },
         [](ksc::mat4& m) { m.buildLHOrthographicProjectionMatrix(-4, 4, -3, 3, 0.5f, 50); }, 60,
         16.0f / 9.0f, 1, 1000, false},
        {"persp rh", [](ksc::Camera& c) { c.build_projection_persp(45, 2, 0.1f, 100, true); },
         [](ksc::mat4& m) { m.buildRHPerspectiveProjectionMatrix(45, 2, 0.1f, 100, 0.00001f); }, 45, 2, 0.1f,
         100, true},
        {"persp lh", [](ksc::Camera& c) { c.build_projection_persp(45, 2, 0.1f, 100, false); },
         [](ksc::mat4& m) { m.buildLHPerspectiveProjectionMatrix(45, 2, 0.1f, 100); }, 45, 2, 0.1f, 100,
         true},
        {"persp v2 horizontal",
         [](ksc::Camera& c) { c.build_projection_persp_v2(90, false, 1.5f, 2, 20, true); },
         [](ksc::mat4& m) { m.buildRHPerspectiveProjectionMatrix_v2(90, false, 1.5f, 2, 20, 0.00001f); }, 90,
         1.5f, 2, 20, true},
        {"persp v3 rh", [](ksc::Camera& c) { c.build_projection_persp_v3(80, 50, 1.25f, 1, 10, true); },
         [](ksc::mat4& m) { m.buildRHTwoFovPerspectiveProjectionMatrix(80, 50, 1.25f, 1, 10, 0.00001f); }, 50,
         1.25f, 1, 10, true},
        {"persp v3 lh takes the vertical fov",
         [](ksc::Camera& c) { c.build_projection_persp_v3(80, 50, 1.25f, 1, 10, false); },
         [](ksc::mat4& m) { m.buildLHPerspectiveProjectionMatrix(50, 1.25f, 1, 10); }, 50, 1.25f, 1, 10,
         true},
        {"vulkan", [](ksc::Camera& c) { c.build_projection_persp_vk(70, 1, 0.5f, 30); },
         [](ksc::mat4& m) { m.buildPerspectiveProjectionMatrixVK(70, 1, 0.5f, 30); }, 70, 1, 0.5f, 30, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ksc::Camera c;
        k.build(c);
        ksc::mat4 want;
        k.expected(want);
        // Built now and not rebuilt by the getter.
        EXPECT_TRUE(MatNear(want, c.get_projection_matrix(), 0.0f));
        // False means no rebuild was pending. A rebuild here would replace the matrix with one
        // made from the stored parameters, which could not reproduce an orthographic build or the
        // two-angle one.
        EXPECT_FALSE(c.update_projection_matrix());
        EXPECT_FLOAT_EQ(k.fov, c.get_fov());
        EXPECT_NEAR(std::tan(k.fov * 0.5f * kDeg), c.get_tanfovdiv2(), 1e-6f);
        EXPECT_FLOAT_EQ(k.aspect, c.get_aspect());
        EXPECT_FLOAT_EQ(k.znear, c.get_znear());
        EXPECT_FLOAT_EQ(k.zfar, c.get_zfar());
        EXPECT_EQ(k.perspective, c.is_perspective_projection());
        EXPECT_NE(k.perspective, c.is_ortho_projection());
        // A default mat4 is the identity, so a matrix times its inverse has to come out as one.
        // The wider tolerance leaves room for rounding in the inversion.
        EXPECT_TRUE(MatNear(ksc::mat4(), want * c.get_inv_projection_matrix(), 1e-4f));
    }
}

TEST(Camera, SettersMarkTheProjectionForRebuild) {
    ksc::Camera c;
    c.build_projection_ortho(-1, 1, -1, 1, 1, 10, true);
    // An orthographic camera keeps its matrix.
    EXPECT_FALSE(c.update_projection_matrix());
    // Setting a perspective parameter turns the orthographic camera back into a perspective one.
    // The rebuild takes 60, 1 and 1000 from the stored values, not the planes 1 and 10 given to
    // the orthographic build.
    c.set_aspect(2.0f);
    EXPECT_TRUE(c.is_perspective_projection());
    EXPECT_TRUE(MatNear(rh_persp(60, 2, 1, 1000), c.get_projection_matrix(), 0.0f));

    // A matrix set from outside stays until a setter marks the projection dirty.
    ksc::mat4 custom = translation(1, 2, 3);
    // The inverse has to follow a matrix set from outside too: a shift by (1, 2, 3) is undone by
    // one of (-1, -2, -3).
    c.set_projection_matrix(custom);
    EXPECT_TRUE(MatNear(custom, c.get_projection_matrix(), 0.0f));
    EXPECT_TRUE(MatNear(translation(-1, -2, -3), c.get_inv_projection_matrix()));
    // The rebuild discards the custom matrix and combines the new angle with the aspect of 2 set
    // earlier.
    c.set_fov(30.0f);
    EXPECT_TRUE(MatNear(rh_persp(30, 2, 1, 1000), c.get_projection_matrix(), 0.0f));
    EXPECT_NEAR(std::tan(15.0f * kDeg), c.get_tanfovdiv2(), 1e-6f);

    // Left-handed rebuilds follow the handedness flag.
    c.set_proj_rh_state(false);
    // This setter marks the projection for rebuild, so the check does not rely on the handedness
    // call doing so. The expected matrix takes the 30 degrees and aspect 2 from above.
    c.set_znear(2.0f);
    ksc::mat4 lh;
    lh.buildLHPerspectiveProjectionMatrix(30, 2, 2, 1000);
    EXPECT_TRUE(MatNear(lh, c.get_projection_matrix(), 0.0f));
}

TEST(Camera, CachedInversesAndProductFollowChanges) {
    ksc::Camera c;
    // Reading the inverse and the product now gives the camera a chance to cache them, so a value
    // left stale by the changes below would show. They are held as copies because they must keep
    // the old contents for the later comparison.
    const ksc::mat4 inv_before = c.get_inv_projection_matrix();
    const ksc::mat4 vp_before = c.get_view_projection_matrix();
    EXPECT_TRUE(MatNear(c.get_projection_matrix() * c.get_view_matrix(), vp_before, 0.0f));

    c.set_fov(90.0f);
    c.set_position(ksc::vec4(1, 2, 3, 1));
    ksc::mat4 p = c.get_projection_matrix(), v = c.get_view_matrix();
    // Projection times view, in that order: a point is taken into view space first and then
    // projected.
    EXPECT_TRUE(MatNear(p * v, c.get_view_projection_matrix(), 0.0f));
    // Guards against an inverse still belonging to the 60 degree projection.
    EXPECT_FALSE(MatNear(inv_before, c.get_inv_projection_matrix(), 1e-3f));
    EXPECT_TRUE(MatNear(ksc::mat4(), p * c.get_inv_projection_matrix(), 1e-4f));
    EXPECT_TRUE(MatNear(translation(1, 2, 3), c.get_inv_view_matrix(), 1e-5f));
    // The node's frame follows the eye.
    EXPECT_TRUE(Vec4Near(c.get_position(), 1, 2, 3, 1, 0.0f));
}

// The target's w tells its kind: 1 is a point, looked at from the eye, and 0 is a direction. The
// first two cases leave a zero-length direction, the third is neither kind, and the last is
// parallel to the yaw axis, so no sideways axis can be formed from the two.
TEST(Camera, LookatThatCannotTurnLeavesTheOrientation) {
    const std::vector<std::pair<std::string, ksc::vec4>> cases = {
        {"point equal to the eye", ksc::vec4(0, 0, 10, 1)},
        {"zero direction", ksc::vec4(0, 0, 0, 0)},
        {"w neither 0 nor 1", ksc::vec4(5, 1, 2, 0.5f)},
        {"straight up along the yaw axis", ksc::vec4(0, 1, 0, 0)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.first);
        ksc::Camera c;
        c.set_position(ksc::vec4(0, 0, 10, 1));
        // A turned camera makes the check meaningful: a look-at that reset the orientation to
        // identity would go unnoticed on an unturned one.
        c.set_yaw(30.0f);
        const ksc::quat before = c.get_orientation();
        c.set_lookat(k.second);
        const ksc::quat after = c.get_orientation();
        EXPECT_TRUE(QuatNear(after, before.x, before.y, before.z, before.w, 0.0f));
    }
}

TEST(Camera, LookatTurnsTowardPointsAndDirections) {
    {
        ksc::Camera c;
        // The point lies straight ahead of the starting eye at (0, 0, 10), so no turn is needed.
        c.set_lookat(ksc::vec4(0, 0, -5, 1));
        EXPECT_TRUE(QuatNear(c.get_orientation(), 0, 0, 0, 1, 1e-6f));
    }
    {
        // A point to the right of the eye.
        ksc::Camera c;
        c.set_position(ksc::vec4(0, 0, 10, 1));
        c.set_lookat(ksc::vec4(7, 0, 10, 1));
        EXPECT_TRUE(DirNear(c.get_view_vector(), 1, 0, 0));
        EXPECT_TRUE(DirNear(c.get_up_vector(), 0, 1, 0));
        // The view matrix sends the look-at point onto the -Z axis.
        ksc::vec4 p = c.get_view_matrix() * ksc::vec4(7, 0, 10, 1);
        // The point is 7 units from the eye, hence a depth of -7.
        EXPECT_TRUE(Vec4Near(p, 0, 0, -7, 1, 1e-5f));
    }
    // Straight behind: with the fixed yaw axis the axes are built, without it a half turn about the
    // camera's own Y axis.
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed yaw axis" : "own axes");
        ksc::Camera c;
        c.set_rotate_around_fixed_yaw_axis(fixed);
        // The exact opposite of the starting view. The shortest rotation between opposite vectors
        // has no unique axis, so this input needs handling of its own.
        c.set_lookat(ksc::vec4(0, 0, 1, 0));
        EXPECT_TRUE(DirNear(c.get_view_vector(), 0, 0, 1));
        EXPECT_TRUE(DirNear(c.get_up_vector(), 0, 1, 0));
        // A half turn about Y is the quaternion (0, 1, 0, 0) or its negative. Both mean the same
        // rotation, so only the size of y is compared.
        EXPECT_NEAR(1.0f, std::fabs(c.get_orientation().y), 1e-6f);
    }
}

// Each setter turns the camera further by its argument and does not set an absolute angle. Two
// calls with 10 add up to 20 degrees in the vectors, while the getter reports 10, the argument of
// the last call.
TEST(Camera, PitchYawRollTurnFromWhereTheCameraIs) {
    const float s20 = std::sin(20 * kDeg), c20 = std::cos(20 * kDeg);
    struct Case {
        const char* name;
        void (ksc::Camera::*turn)(float);
        float (ksc::Camera::*angle)() const;
        float view[3], up[3];
    };
    // The signs fix the directions: a positive yaw turns the view from -Z toward -X, a positive
    // pitch raises it toward +Y, and a positive roll tips the up vector toward -X while the view
    // stays put.
    const Case cases[] = {
        {"yaw", &ksc::Camera::set_yaw, &ksc::Camera::get_yaw, {-s20, 0, -c20}, {0, 1, 0}},
        {"pitch", &ksc::Camera::set_pitch, &ksc::Camera::get_pitch, {0, s20, -c20}, {0, c20, s20}},
        {"roll", &ksc::Camera::set_roll, &ksc::Camera::get_roll, {0, 0, -1}, {-s20, c20, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ksc::Camera c;
        (c.*k.turn)(10.0f);
        (c.*k.turn)(10.0f);
        EXPECT_FLOAT_EQ(10.0f, (c.*k.angle)());
        EXPECT_TRUE(DirNear(c.get_view_vector(), k.view[0], k.view[1], k.view[2]));
        EXPECT_TRUE(DirNear(c.get_up_vector(), k.up[0], k.up[1], k.up[2]));
        // The tripod carries the same orientation.
        const ksc::quat& q = c.get_orientation();
        EXPECT_TRUE(QuatNear(static_cast<ksc::Object&>(c).get_orientation(), q.x, q.y, q.z, q.w, 0.0f));
    }
    // Yaw turns about the fixed axis even after a pitch, and about the camera's own Y axis without it.
    for (bool fixed : {true, false}) {
        ksc::Camera c;
        c.set_rotate_around_fixed_yaw_axis(fixed);
        c.set_pitch(90.0f); // looking straight up, up vector +Z
        c.set_yaw(90.0f);
        if (fixed) {
            // The view lies on the fixed Y axis and does not move; only the up vector swings, from
            // +Z to +X.
            EXPECT_TRUE(DirNear(c.get_view_vector(), 0, 1, 0, 1e-5f));
            EXPECT_TRUE(DirNear(c.get_up_vector(), 1, 0, 0, 1e-5f));
        } else {
            // The camera's own Y axis is now +Z, so the up vector stays and the view swings from
            // +Y to -X.
            EXPECT_TRUE(DirNear(c.get_view_vector(), -1, 0, 0, 1e-5f));
            EXPECT_TRUE(DirNear(c.get_up_vector(), 0, 0, 1, 1e-5f));
        }
    }
}

TEST(Camera, ViewParamsUseTheUpVectorInForceBeforeTheCall) {
    ksc::Camera c;
    // The view turns from the old axis before the new up vector is stored, so +Z has no effect on
    // this call's result.
    c.set_view_params(ksc::vec4(0, 0, 0, 1), ksc::vec4(-1, 0, 0, 1), ksc::vec4(0, 0, 1, 0), true);
    EXPECT_TRUE(DirNear(c.get_view_vector(), -1, 0, 0));
    EXPECT_TRUE(DirNear(c.get_up_vector(), 0, 1, 0)); // the old yaw axis
    // The same target again, so the only thing that can change is the up vector.
    c.set_lookat(ksc::vec4(-1, 0, 0, 1));
    EXPECT_TRUE(DirNear(c.get_view_vector(), -1, 0, 0));
    EXPECT_TRUE(DirNear(c.get_up_vector(), 0, 0, 1)); // now the new one
}

TEST(Camera, CubemapFacesLookAlongTheirAxes) {
    // Each row holds the expected view direction and then the up vector, and the row index is the
    // face's enum value. The two faces along Y take their up vector from Z, because a vector
    // parallel to the view cannot serve as up.
    const float table[6][6] = {
        {1, 0, 0, 0, -1, 0},  {-1, 0, 0, 0, -1, 0}, {0, 1, 0, 0, 0, 1},
        {0, -1, 0, 0, 0, -1}, {0, 0, 1, 0, -1, 0},  {0, 0, -1, 0, -1, 0},
    };
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        ksc::Camera c;
        c.set_yaw(33.0f); // whatever it looked at before does not matter
        c.set_orientation_cubemap(static_cast<ksc::CUBEMAP_FACE>(face));
        const float* t = table[face];
        EXPECT_TRUE(DirNear(c.get_view_vector(), t[0], t[1], t[2]));
        EXPECT_TRUE(DirNear(c.get_up_vector(), t[3], t[4], t[5]));
    }
}

TEST(Camera, ViewMatrixFromOutsideRoundTrips) {
    ksc::Camera c;
    const ksc::mat4 v =
        ksc::mat4::lookat_rh(ksc::vec4(3, 4, 5, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 0));
    // The setter has to recover the eye and orientation from the matrix, since any later rebuild
    // starts from those and not from the matrix given here.
    c.set_view_matrix(v);
    EXPECT_TRUE(MatNear(v, c.get_view_matrix(), 0.0f));
    EXPECT_TRUE(Vec4Near(c.get_position(), 3, 4, 5, 1, 1e-4f));
    // From (3, 4, 5) to the origin the direction is (-3, -4, -5), of length sqrt(9 + 16 + 25) =
    // sqrt(50).
    EXPECT_TRUE(DirNear(c.get_view_vector(), -3 / std::sqrt(50.0f), -4 / std::sqrt(50.0f),
                        -5 / std::sqrt(50.0f), 1e-5f));
    // Rebuilt from the eye and orientation it took, the view is the same matrix.
    c.set_reflection_matrix(ksc::mat4());
    EXPECT_TRUE(MatNear(v, c.get_view_matrix(), 1e-4f));
}

TEST(Camera, ReflectionIsFoldedIntoTheView) {
    ksc::Camera c;
    c.set_position(ksc::vec4(0, 3, 10, 1));
    const ksc::mat4 plain = c.get_view_matrix();
    // A point on the mirror and its normal: here the plane y = 0.
    c.set_reflection_matrix(ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 0));
    ksc::mat4 mirror;
    mirror.build_reflection_matrix(ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 0));
    EXPECT_TRUE(MatNear(mirror, c.get_reflection_matrix(), 0.0f));
    // The mirror stands on the right, so a world point is reflected first and then taken into view
    // space. The opposite order would mirror in the camera's own axes.
    EXPECT_TRUE(MatNear(plain * mirror, c.get_view_matrix(), 1e-6f));
    // A point below the mirror plane is seen where its image above it would be.
    ksc::vec4 p = c.get_view_matrix() * ksc::vec4(0, -3, 0, 1);
    // The point (0, -3, 0) is mirrored to (0, 3, 0), level with the eye at (0, 3, 10) and 10 units
    // ahead of it.
    EXPECT_TRUE(Vec4Near(p, 0, 0, -10, 1, 1e-5f));
}

TEST(Camera, MovesAndStrafes) {
    const float s30 = 0.5f, c30 = std::cos(30 * kDeg);
    struct Case {
        const char* name;
        std::function<void(ksc::Camera&)> move;
        float x, y, z;
    };
    // The camera starts at (0, 0, 10) pitched 30 degrees down.
    const std::vector<Case> cases = {
        {"along view", [](ksc::Camera& c) { c.move_along_view(2); }, 0, -2 * s30, 10 - 2 * c30},
        {"along view in x-z", [](ksc::Camera& c) { c.move_along_view_xz(2); }, 0, 0, 10 - 2 * c30},
        {"strafe left", [](ksc::Camera& c) { c.strafe_h(1, false); }, -1, 0, 10},
        {"strafe up", [](ksc::Camera& c) { c.strafe_v(1, false); }, 0, c30, 10 - s30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ksc::Camera c;
        c.set_position(ksc::vec4(0, 0, 10, 1));
        c.set_pitch(-30.0f);
        k.move(c);
        EXPECT_TRUE(Vec4Near(c.get_position(), k.x, k.y, k.z, 1, 1e-5f));
        // The rebuilt view has the eye there.
        const ksc::mat4& inv = c.get_inv_view_matrix();
        // Elements 12 to 14 are the translation of a column-major matrix, which in the inverse
        // view is the eye's position.
        EXPECT_TRUE(Vec4Near(ksc::vec4(inv.m[12], inv.m[13], inv.m[14], 1), k.x, k.y, k.z, 1, 1e-5f));
    }
    // Strafing with the look-at point keeps looking the same way at the moved point.
    ksc::Camera c;
    c.set_position(ksc::vec4(0, 0, 10, 1));
    c.set_lookat(ksc::vec4(0, 0, 0, 1));
    // A negative amount strafes right, to x = 3. The look-at point moves along to (3, 0, 0); had
    // it stayed at the origin, the view would have turned.
    c.strafe_h(-3, true);
    EXPECT_TRUE(Vec4Near(c.get_position(), 3, 0, 10, 1, 1e-5f));
    EXPECT_TRUE(DirNear(c.get_view_vector(), 0, 0, -1));
}

TEST(Camera, MouseOrbitStopsAtThePitchLimit) {
    ksc::Camera c;
    // Starts the orbit with a pitch of 79, a yaw of 0 and the mouse at (100, 100). Horizontal
    // motion feeds the pitch, so 2 pixels at speed 1 would add 2 degrees. The step beyond the
    // limit leaves the orientation and the reported pitch as they were.
    c.init_rotate_position_around_point(79.0f, 0.0f, 100, 100);
    c.rotate_position_around_point_by_mouse(ksc::vec4(), 102, 100, 1.0f); // pitch would be 81
    EXPECT_TRUE(QuatNear(c.get_orientation(), 0, 0, 0, 1, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, c.get_pitch());
    c.rotate_position_around_point_by_mouse(ksc::vec4(), 101, 100, 1.0f); // back to 79
    EXPECT_FLOAT_EQ(79.0f, c.get_pitch());
    EXPECT_FLOAT_EQ(0.0f, c.get_yaw());

    // Vertical motion feeds the yaw accumulator.
    ksc::Camera d;
    d.init_rotate_position_around_point(0.0f, 0.0f, 0, 0);
    // Ten pixels down at speed 0.5 give a yaw of -5 degrees, which turns the view to the right,
    // toward +X.
    d.rotate_position_around_point_by_mouse(ksc::vec4(), 0, 10, 0.5f);
    EXPECT_FLOAT_EQ(-5.0f, d.get_yaw());
    EXPECT_TRUE(DirNear(d.get_view_vector(), std::sin(5 * kDeg), 0, -std::cos(5 * kDeg)));

    // Limits are settable.
    ksc::Camera e;
    e.set_pitch_angle_limits(10.0f, -10.0f);
    e.init_rotate_position_around_point(0.0f, 0.0f, 0, 0);
    // Fifteen pixels left would reach a pitch of -15, beyond the lower limit of -10, so the camera
    // does not turn.
    e.rotate_position_around_point_by_mouse(ksc::vec4(), -15, 0, 1.0f);
    EXPECT_TRUE(QuatNear(e.get_orientation(), 0, 0, 0, 1, 0.0f));
}

TEST(Camera, FrustumUsesTheCurrentMatricesWhenNoneAreGiven) {
    ksc::Camera c;
    c.set_position(ksc::vec4(0, 0, 50, 1));
    c.set_zfar(100.0f);
    // With null for both, the planes come from the camera's projection and view. The eye at z = 50
    // and planes at 1 and 100 cover z from 49 down to -50 along the view axis.
    c.frustum_update(nullptr, nullptr);
    EXPECT_TRUE(c.frustum_check_point(0, 0, 0));
    EXPECT_FALSE(c.frustum_check_point(ksc::vec4(0, 0, 60, 1))); // behind the eye
    EXPECT_FALSE(c.frustum_check_point(ksc::vec3(0, 0, -60)));   // past the far plane
    // The centre is 105 units away, past the far plane, but the radius of 10 reaches back to z =
    // -45 and so into the frustum. The next sphere is at x = 500, where the frustum is only about
    // 51 units wide to each side.
    EXPECT_TRUE(c.frustum_check_sphere(ksc::vec4(0, 0, -55, 1), 10.0f));
    EXPECT_FALSE(c.frustum_check_sphere(ksc::vec4(500, 0, 0, 1), 10.0f));

    ksc::Object o;
    o.bounding_volume_set_aabb_min(ksc::vec4(-1, -1, -1, 1));
    o.bounding_volume_set_aabb_max(ksc::vec4(1, 1, 1, 1));
    // The distance from the centre of a 2 x 2 x 2 box to its corner is sqrt(3), so this sphere
    // encloses the box.
    o.bounding_volume_set_sphere_radius(std::sqrt(3.0f));
    o.bounding_volume_update(false);
    EXPECT_TRUE(c.frustum_check_aa_box(o.bounding_volume_get()));
    EXPECT_TRUE(c.frustum_check_sphere(o.bounding_volume_get()));

    // Explicit matrices win over the camera's.
    ksc::mat4 p, v = translation(0, 0, -500);
    p.buildRHPerspectiveProjectionMatrix(60, 1, 1, 100, 0.00001f);
    // The given view puts the origin 500 units ahead, beyond the far plane at 100. The camera's
    // own matrices have it in sight, so a rejection shows that the given ones were used.
    c.frustum_update(&p, &v);
    EXPECT_FALSE(c.frustum_check_point(0, 0, 0));
}

// ---- Binding to a real OpenGL renderer ----

namespace {

// The buffer has four elements whatever the count, because viewport and scissor queries write
// four. A name that returns more would write past its end. The -1 filler shows up in the
// comparison if the query writes nothing.
std::vector<int> gl_ints(GLenum name, int count) {
    std::vector<int> v(4, -1);
    glGetIntegerv(name, v.data());
    v.resize(count);
    return v;
}

// OpenGL writes its 16 floats in column-major order, the layout mat4 uses, so no transposing is
// needed.
ksc::mat4 gl_matrix(GLenum name) {
    ksc::mat4 m;
    glGetFloatv(name, m.m);
    return m;
}

} // namespace

TEST(CameraBind, HandsViewportScissorAndMatricesToTheRenderer) {
    kstest::GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    ksc::Camera c;
    c.set_viewport(3, 4, 40, 30);
    c.set_position(ksc::vec4(1, 2, 8, 1));
    c.set_fov(45.0f);
    // The flags cover, in order, the viewport and scissor, the projection, the view, and whether
    // the matrices are also loaded into the fixed-function pipeline.
    c.bind(r, true, true, true, true, true);

    EXPECT_EQ((std::vector<int>{3, 4, 40, 30}), gl_ints(GL_VIEWPORT, 4));
    EXPECT_EQ((std::vector<int>{3, 4, 40, 30}), gl_ints(GL_SCISSOR_BOX, 4));
    EXPECT_TRUE(MatNear(c.get_projection_matrix(), r->get_projection_matrix(), 0.0f));
    EXPECT_TRUE(MatNear(c.get_view_matrix(), r->get_view_matrix(), 0.0f));
    // The fixed-function pipeline got them too.
    EXPECT_TRUE(MatNear(c.get_projection_matrix(), gl_matrix(GL_PROJECTION_MATRIX), 0.0f));
    EXPECT_TRUE(MatNear(c.get_view_matrix(), gl_matrix(GL_MODELVIEW_MATRIX), 0.0f));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST(CameraBind, OnlyTheFlaggedStepsReachTheRenderer) {
    kstest::GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Starting values that differ from the camera's, so that a step which should have been skipped
    // becomes visible.
    const ksc::mat4 p0 = translation(9, 9, 9), v0 = translation(7, 7, 7);
    r->set_viewport(nullptr, 1, 2, 5, 6);
    r->set_scissor(nullptr, 1, 2, 5, 6);
    r->set_projection_matrix(p0, true);
    r->set_view_matrix(v0, true);

    ksc::Camera c;
    c.set_viewport(0, 0, 64, 48);
    c.bind(nullptr, true, true, true, true, true); // nothing to bind to
    // Only the view and the fixed-function flag are on, so viewport, scissor and projection must
    // keep the values set above.
    c.bind(r, false, false, false, true, true);
    EXPECT_EQ((std::vector<int>{1, 2, 5, 6}), gl_ints(GL_VIEWPORT, 4));
    EXPECT_EQ((std::vector<int>{1, 2, 5, 6}), gl_ints(GL_SCISSOR_BOX, 4));
    EXPECT_TRUE(MatNear(p0, r->get_projection_matrix(), 0.0f));
    EXPECT_TRUE(MatNear(p0, gl_matrix(GL_PROJECTION_MATRIX), 0.0f));
    EXPECT_TRUE(MatNear(c.get_view_matrix(), r->get_view_matrix(), 0.0f));
    EXPECT_TRUE(MatNear(c.get_view_matrix(), gl_matrix(GL_MODELVIEW_MATRIX), 0.0f));

    // Without the fixed-function flag only the renderer's cache changes.
    c.set_position(ksc::vec4(0, 0, 3, 1));
    c.bind(r, false, false, true, true, false);
    EXPECT_TRUE(MatNear(c.get_projection_matrix(), r->get_projection_matrix(), 0.0f));
    EXPECT_TRUE(MatNear(c.get_view_matrix(), r->get_view_matrix(), 0.0f));
    // OpenGL still holds the projection from the start of the test and the view with the eye at z
    // = 10, although the renderer's own copies have moved on.
    EXPECT_TRUE(MatNear(p0, gl_matrix(GL_PROJECTION_MATRIX), 0.0f));
    EXPECT_FALSE(MatNear(c.get_view_matrix(), gl_matrix(GL_MODELVIEW_MATRIX), 1e-3f));
}
