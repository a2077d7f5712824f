// kz_utils ray casts and splines on a real window: the hit on a cube with its triangle, t and point,
// misses (and ids of other kinds) answering -1 alone, rays built through a camera's pixels, and
// splines through their keyframes with times outside them held to the ends.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "ksl_api_utils_scene.h"

#include <string>
#include <vector>

namespace {

class RaySplineApiTest : public kstest::ApiTest {};

TEST_F(RaySplineApiTest, RayAtACubeAnswersTriangleTAndPoint) {
    ASSERT_TRUE(run("B = kz_mesh.create_box(1, 1, 1, 1, 1, 1)")) << error;
    const std::vector<double> hit = numbers_of("return kz_utils.raycast_cast_ray(B, 0.1, 0.2, 5, 0, 0, -1)");
    ASSERT_EQ(5u, hit.size());
    EXPECT_GE(hit[0], 0);
    EXPECT_LT(hit[0], 12);
    EXPECT_NEAR(4.5, hit[1], 1e-5);
    EXPECT_NEAR(0.1, hit[2], 1e-5);
    EXPECT_NEAR(0.2, hit[3], 1e-5);
    EXPECT_NEAR(0.5, hit[4], 1e-5);
    // From inside only the far side counts.
    const std::vector<double> inside =
        numbers_of("return kz_utils.raycast_cast_ray_v2(B, 0, 0, 0, 0, 0, -1, 0)");
    ASSERT_EQ(5u, inside.size());
    EXPECT_NEAR(-0.5, inside[4], 1e-5);
    // Misses, with and without the sphere test, and ids that name no mesh: -1 alone.
    const char* misses[] = {
        "kz_utils.raycast_cast_ray(B, 0, 0, 5, 0, 0, 1)",
        "kz_utils.raycast_cast_ray_v2(B, 0, 0, 5, 0, 0, 1, 0)",
        "kz_utils.raycast_cast_ray_v2(B, 3, 0, 5, 0, 0, -1, 1)",
        "kz_utils.raycast_cast_ray(kz_camera.create_persp(60, 1, 1, 10), 0, 0, 5, 0, 0, -1)",
        "kz_utils.raycast_cast_ray(kz_light.create(0), 0, 0, 5, 0, 0, -1)",
        "kz_utils.raycast_cast_ray(0/0, 0/0, 0, 5, 0, 0, -1)",
    };
    for (const char* miss : misses) {
        ASSERT_TRUE(run(std::string("return ") + miss)) << error;
        ASSERT_EQ(1u, results.size()) << miss;
        EXPECT_EQ(-1, results[0].integer) << miss;
    }
}

TEST_F(RaySplineApiTest, CameraRayThroughTheCentreLooksAhead) {
    const std::vector<double> ray = numbers_of("local c = kz_camera.create_persp(60, 1, 1, 100)\n"
                                               "kz_camera.set_viewport(c, 0, 0, 32, 32)\n"
                                               "kz_camera.set_position(c, 0, 0, 10)\n"
                                               "kz_camera.set_lookat(c, 0, 0, 0, 1)\n"
                                               "return kz_utils.raycast_get_ray(16, 16, c)");
    ASSERT_EQ(6u, ray.size());
    EXPECT_NEAR(0, ray[3], 0.05);
    EXPECT_NEAR(0, ray[4], 0.05);
    EXPECT_LT(ray[5], -0.9);
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 0, 0}),
              numbers_of("return kz_utils.raycast_get_ray(16, 16, kz_mesh.create_box(1, 1, 1, 1, 1, 1))"));
}

TEST_F(RaySplineApiTest, SplinesPassThroughTheirKeyframesAndHoldTheEnds) {
    EXPECT_EQ((std::vector<double>{0, 1, 2}),
              numbers_of("S = kz_utils.spline_create()\n"
                         "local a = kz_utils.spline_add_keyframe(S, 0, 0, 0, 0)\n"
                         "local b = kz_utils.spline_add_keyframe(S, 0.5, 1, 2, 3)\n"
                         "local c = kz_utils.spline_add_keyframe(S, 1, 4, 4, 4)\n"
                         "return a, b, c"));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), numbers_of("return kz_utils.spline_get_value(S, 0.5)"));
    struct Case {
        const char* time;
        std::vector<double> point;
    } cases[] = {
        {"-3", {0, 0, 0}}, {"7", {4, 4, 4}}, {"1", {4, 4, 4}}, {"0/0", {0, 0, 0}}, {"-1e300", {0, 0, 0}}};
    for (const Case& c : cases)
        EXPECT_EQ(c.point, numbers_of(std::string("return kz_utils.spline_get_value(S, ") + c.time + ")"))
            << c.time;
    ASSERT_TRUE(run(
        "kz_utils.spline_set_keyframe(S, 3, 2, 9, 9, 9)\nkz_utils.spline_set_keyframe(S, 1, 0.5, 5, 5, 5)"))
        << error;
    EXPECT_EQ((std::vector<double>{5, 5, 5}), numbers_of("return kz_utils.spline_get_value(S, 0.5)"));
    EXPECT_EQ((std::vector<double>{4, 4, 4}), numbers_of("return kz_utils.spline_get_value(S, 2)"));
    EXPECT_EQ((std::vector<double>{0, 0, 0}), numbers_of("return kz_utils.spline_get_value(-7, 0.5)"));
    EXPECT_EQ(0, ksl_utils_spline_add_keyframe(0, 0, 0, 0, 0, 0, nullptr));
}

} // namespace
