// kz_utils ray casts and splines on a real window: the hit on a cube with its triangle, t and point,
// misses (and ids of other kinds) answering -1 alone, rays built through a camera's pixels,
// splines through their keyframes with times outside them held to the ends, webcam calls answering
// that there is none, and the reference grid and the wire guides drawn at their pixels.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ksl_api_frame.h"
#include "api/utils/ksl_api_utils_scene.h"

#include "objects/ksc_sphere.h"

#include <cmath>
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

// A box of side 1 moved, turned, scaled or hung under a parent after it was built: both casts, the
// one that tests the bounding sphere first and the one that does not, hit it at the same t and point,
// and a ray passing just beside it misses it in both.
TEST_F(RaySplineApiTest, RaysFollowAnObjectThatMovedTurnedGrewOrHangsUnderAParent) {
    struct Case {
        const char* name;
        const char* setup; // leaves the box in B
        const char* ray;   // origin and direction of a ray that hits it
        double t;
        const char* beside; // origin and direction of a ray that passes it
    };
    const Case cases[] = {
        {"moved", "kz_object.set_position(B, -2.5, 0, 3)", "-2.5, 0.1, 5.5, 0, 0, -1", 2,
         "-1.9, 0, 5.5, 0, 0, -1"},
        // Its geometry lies off its origin, so the turn carries the geometry to the other side.
        {"turned",
         "kz_object.translate_vertices_position(B, 2, 0, 0)\n"
         "kz_object.bounding_volume_update(B, 1)\n"
         "kz_object.set_euler_angles(B, 0, 180, 0)",
         "-2.2, 0.1, 5, 0, 0, -1", 4.5, "-1.4, 0.1, 5, 0, 0, -1"},
        {"scaled", "kz_object.set_scale(B, 4, 4, 4)", "1.5, 0.2, 5, 0, 0, -1", 3, "2.1, 0.2, 5, 0, 0, -1"},
        {"under a parent",
         "local P = kz_object.create()\n"
         "kz_object.set_position(P, 0, 2, 0)\n"
         "kz_object.set_euler_angles(P, 0, 180, 0)\n"
         "kz_node.add_child(P, B)\n"
         "kz_object.set_position(B, 2, 0, 0)",
         "-2.2, 2.1, 5, 0, 0, -1", 4.5, "-2.2, 2.6, 5, 0, 0, -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run(std::string("B = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n") + c.setup)) << error;
        const std::vector<double> hit =
            numbers_of(std::string("return kz_utils.raycast_cast_ray(B, ") + c.ray + ")");
        const std::vector<double> triangles =
            numbers_of(std::string("return kz_utils.raycast_cast_ray_v2(B, ") + c.ray + ", 0)");
        ASSERT_EQ(5u, triangles.size());
        EXPECT_NEAR(c.t, triangles[1], 1e-4);
        EXPECT_EQ(5u, hit.size()) << "the cast that tests the bounding sphere first missed it";
        for (size_t k = 0; k < hit.size() && hit.size() == triangles.size(); ++k)
            EXPECT_NEAR(triangles[k], hit[k], 1e-5) << "result " << k;
        for (const char* call : {"raycast_cast_ray(B, ", "raycast_cast_ray_v2(B, "}) {
            const std::string miss = std::string("return kz_utils.") + call + c.beside +
                                     (std::string(call).find("v2") != std::string::npos ? ", 0)" : ")");
            EXPECT_EQ((std::vector<double>{-1}), numbers_of(miss)) << miss;
        }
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

// No webcam here: each Lua call gives its fixed answers (an integer where the call gives one, texts
// empty, nothing where it gives nothing), and the C calls answer 0 without touching their outputs.
TEST_F(RaySplineApiTest, WebcamsAnswerThatThereIsNone) {
    struct Case {
        const char* call;
        std::vector<int> types;
    } cases[] = {
        {"webcam_get_num()", {LUA_TNUMBER}},
        {"webcam_create()", {LUA_TNUMBER}},
        {"webcam_start(1, 0)", {LUA_TNUMBER}},
        {"webcam_start_v2(1, 0, 640, 480)", {LUA_TNUMBER}},
        {"webcam_get_frame_size(1)", {LUA_TNUMBER, LUA_TNUMBER}},
        {"webcam_get_name(1)", {LUA_TSTRING}},
        {"webcam_get_name_w(1)", {LUA_TSTRING}},
        {"webcam_grab_frame(1)", {}},
        {"webcam_update_texture(1, 2)", {}},
        {"webcam_stop(1)", {}},
        {"webcam_kill(1)", {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run(std::string("return kz_utils.") + c.call)) << error;
        ASSERT_EQ(c.types.size(), results.size()) << c.call;
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(c.types[i], results[i].type) << c.call;
            EXPECT_EQ(0, results[i].integer) << c.call;
            EXPECT_EQ("", results[i].text) << c.call;
        }
    }
    unsigned count = 7;
    int id = 7, width = 7, height = 7;
    char name[8] = "cam";
    wchar_t wide[8] = L"cam";
    EXPECT_EQ(0, ksl_utils_webcam_get_num(0, &count));
    EXPECT_EQ(0, ksl_utils_webcam_create(0, &id));
    EXPECT_EQ(0, ksl_utils_webcam_get_frame_size(0, 1, &width, &height));
    EXPECT_EQ(0, ksl_utils_webcam_get_name(0, 1, name));
    EXPECT_EQ(0, ksl_utils_webcam_get_name_w(0, 1, wide));
    EXPECT_EQ(0, ksl_utils_webcam_start(0, 1, 0, 640, 480));
    EXPECT_EQ(7u, count);
    EXPECT_EQ(7, id);
    EXPECT_EQ(7, width);
    EXPECT_EQ(7, height);
    EXPECT_STREQ("cam", name);
    EXPECT_STREQ(L"cam", wide);
}

} // namespace

namespace {

using Rgba = std::array<unsigned char, 4>;

class GridApiTest : public kstest::ApiTest {
protected:
    // Whether a pixel of row y in columns x0 to x1 (or of column x in rows y0 to y1) has the colour.
    bool row_has(int y, int x0, int x1, const Rgba& c) {
        for (int x = x0; x <= x1; ++x)
            if (pixel(x, y) == c) return true;
        return false;
    }
    bool column_has(int x, int y0, int y1, const Rgba& c) {
        for (int y = y0; y <= y1; ++y)
            if (pixel(x, y) == c) return true;
        return false;
    }
};

// Seen from 6 above with a 90-degree view, one unit is 16/6 pixels: the axes cross the centre, the
// inner lines at 2 lie 5.3 pixels from it and the border at 4 10.7 pixels.
TEST_F(GridApiTest, GridDrawsItsLinesAtTheirPixels) {
    ASSERT_TRUE(
        run("G = kz_utils.grid_create()\nkz_utils.grid_set_geometry_params(G, 8, 8, 4, 4)\n"
            "kz_utils.grid_set_lines_color(G, 0, 1, 0, 1)\n"
            "C = kz_camera.create_persp(90, 1, 0.1, 100)\nkz_camera.set_viewport(C, 0, 0, 32, 32)\n"
            "kz_camera.set_position(C, 0, 6, 0)\nkz_camera.set_up_vec(C, 0, 0, -1, 0)\n"
            "kz_camera.set_lookat(C, 0, 0, 0, 1)\n"
            "kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\nkz_camera.bind(C)\nkz_object.render(G)"))
        << error;
    const Rgba red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255},
               yellow = {255, 255, 0, 255}, black = {0, 0, 0, 255};
    // Row 8 lies between the horizontal lines: the vertical ones cross it.
    EXPECT_TRUE(row_has(8, 15, 16, blue)) << "the Z axis";
    EXPECT_TRUE(row_has(8, 9, 11, green)) << "the inner line at x = -2";
    EXPECT_TRUE(row_has(8, 21, 22, green)) << "the inner line at x = 2";
    EXPECT_TRUE(row_has(8, 4, 6, yellow)) << "the border at x = -4";
    EXPECT_TRUE(row_has(8, 26, 27, yellow)) << "the border at x = 4";
    EXPECT_EQ(black, pixel(13, 8)) << "between lines";
    EXPECT_TRUE(column_has(8, 15, 16, red)) << "the X axis";
    // Out of range subdivisions are refused with a line; the grid keeps its own.
    for (const char* subdiv : {"0, 4", "4, -1", "4, 100000"}) {
        log.clear();
        EXPECT_EQ(0, ksl_utils_grid_set_geometry_params(0, static_cast<int>(integer_of("return G")), 8, 8,
                                                        std::stoi(subdiv),
                                                        std::stoi(std::string(subdiv).substr(3))))
            << subdiv;
        EXPECT_FALSE(log.lines().empty()) << subdiv;
    }
}

} // namespace

namespace {

// The wire guides from the same camera as the grid: each is drawn alone and seen on row 16 (z = 0)
// or column 16 (x = 0) where its lines cross them.
class GuideApiTest : public GridApiTest {
protected:
    void SetUp() override {
        GridApiTest::SetUp();
        ASSERT_TRUE(
            run("C = kz_camera.create_persp(90, 1, 0.1, 100)\nkz_camera.set_viewport(C, 0, 0, 32, 32)\n"
                "kz_camera.set_position(C, 0, 6, 0)\nkz_camera.set_up_vec(C, 0, 0, -1, 0)\n"
                "kz_camera.set_lookat(C, 0, 0, 0, 1)\n"
                "function draw(g)\n  kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
                "  kz_camera.bind(C)\n  kz_object.render(g)\nend"))
            << error;
    }
    const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
               white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
};

TEST_F(GuideApiTest, BoxSphereCircleAndLineDrawAtTheirPixels) {
    // A 4 x 1 x 4 box: its sides at x = -2 and 2, about 5.3 to 5.8 pixels from the centre.
    ASSERT_GT(integer_of("B = kz_utils.box_create(4, 1, 4, 1, 0, 0, 1)\nreturn B"), 0) << error;
    ASSERT_TRUE(run("draw(B)")) << error;
    EXPECT_TRUE(row_has(16, 9, 11, red)) << "the box side at x = -2";
    EXPECT_TRUE(row_has(16, 20, 22, red)) << "the box side at x = 2";
    EXPECT_EQ(black, pixel(16, 16)) << "inside the box";
    // Resized to 8 wide: the sides move out to x = -4 and 4.
    ASSERT_TRUE(run("kz_utils.box_update_size(B, 8, 1, 8)\ndraw(B)")) << error;
    EXPECT_TRUE(row_has(16, 3, 6, red)) << "the box side at x = -4";
    EXPECT_FALSE(row_has(16, 9, 11, red)) << "the old side";

    // A circle of radius 3 in the XZ plane: 8 pixels from the centre; grown to 4.5, 12 pixels.
    ASSERT_GT(integer_of("R = kz_utils.circle_create(3, 48, 0, 1, 0, 1)\nreturn R"), 0) << error;
    ASSERT_TRUE(run("draw(R)")) << error;
    EXPECT_TRUE(row_has(16, 7, 9, green)) << "the circle at x = -3";
    EXPECT_TRUE(column_has(16, 23, 25, green)) << "the circle at z = -3";
    ASSERT_TRUE(run("kz_utils.circle_update_radius(R, 4.5)\ndraw(R)")) << error;
    EXPECT_TRUE(row_has(16, 3, 5, green)) << "the circle at x = -4.5";
    EXPECT_FALSE(row_has(16, 7, 9, green)) << "the old radius";
    // In the YZ plane it is seen edge-on along x = 0.
    ASSERT_TRUE(run("draw(kz_utils.circle_create_v2(2, 3, 48, 0, 1, 0, 1))")) << error;
    EXPECT_TRUE(column_has(15, 6, 10, green) || column_has(16, 6, 10, green));
    EXPECT_FALSE(row_has(16, 3, 10, green));

    // A wire sphere of radius 2: its outline about 5.3 to 6 pixels from the centre.
    ASSERT_GT(integer_of("S = kz_utils.sphere_create(2, 32, 0, 0, 1, 1)\nreturn S"), 0) << error;
    ASSERT_TRUE(run("draw(S)")) << error;
    EXPECT_TRUE(row_has(16, 9, 11, blue)) << "the sphere at x = -2";
    EXPECT_TRUE(row_has(16, 20, 22, blue)) << "the sphere at x = 2";

    // The line runs from x = -5 to 5 in white; turned along Z it crosses row 8 instead.
    ASSERT_GT(integer_of("L = kz_utils.line_create()\nreturn L"), 0) << error;
    ASSERT_TRUE(run("draw(L)")) << error;
    EXPECT_TRUE(column_has(4, 15, 16, white)) << "the line at x = -4.5";
    EXPECT_FALSE(column_has(16, 4, 10, white));
    ASSERT_TRUE(
        run("kz_utils.line_set_start_position(L, 0, 0, -5)\nkz_utils.line_set_end_position(L, 0, 0, 5)\n"
            "draw(L)"))
        << error;
    EXPECT_TRUE(row_has(6, 15, 16, white)) << "the line at z = -3.8";
    EXPECT_FALSE(row_has(16, 3, 6, white)) << "the old line";
}

// An update finds only a guide of its own kind; the bounding-volume updates need both objects.
TEST_F(GuideApiTest, UpdatesRefuseIdsOfOtherKinds) {
    const int box = static_cast<int>(integer_of("return kz_utils.box_create(1, 1, 1, 1, 1, 1, 1)"));
    const int circle = static_cast<int>(integer_of("return kz_utils.circle_create(1, 8, 1, 1, 1, 1)"));
    const int sphere = static_cast<int>(integer_of("return kz_utils.sphere_create(1, 8, 1, 1, 1, 1)"));
    const int line = static_cast<int>(integer_of("return kz_utils.line_create()"));
    const int mesh = static_cast<int>(integer_of("return kz_mesh.create_box(2, 4, 6, 1, 1, 1)"));
    ASSERT_GT(box, 0);
    ASSERT_GT(circle, 0);
    ASSERT_GT(sphere, 0);
    ASSERT_GT(line, 0);
    ASSERT_GT(mesh, 0);
    EXPECT_EQ(0, ksl_utils_box_update_size(0, circle, 1, 1, 1));
    EXPECT_EQ(0, ksl_utils_circle_update_radius(0, box, 2));
    EXPECT_EQ(0, ksl_utils_sphere_update_radius(0, line, 2));
    EXPECT_EQ(0, ksl_utils_line_set_start_position(0, sphere, 0, 0, 0));
    EXPECT_EQ(0, ksl_utils_line_set_end_color(0, mesh, 0, 0, 0, 1));
    EXPECT_EQ(0, ksl_utils_box_update_size_from_bv(0, box, -7));
    EXPECT_EQ(0, ksl_utils_sphere_update_radius_from_bv(0, mesh, box));
    EXPECT_EQ(1, ksl_utils_box_update_size_from_bv(0, box, mesh));
    EXPECT_EQ(1, ksl_utils_sphere_update_radius_from_bv(0, sphere, mesh));
    EXPECT_EQ(1, ksl_utils_line_set_start_color(0, line, 1, 0, 0, 1));
    EXPECT_EQ(0, ksl_utils_sphere_create(0, nullptr, 1, 0xFFFFFFFFu, 1, 1, 1, 1));
}

// A guide's radius is 0 or more: a negative or NaN one is refused (0) with a line and the guide keeps
// the radius it had.
TEST_F(GuideApiTest, ANegativeOrNaNRadiusIsRefusedAndTheGuideKept) {
    const int sphere = static_cast<int>(integer_of("return kz_utils.sphere_create(3, 8, 1, 1, 1, 1)"));
    const int circle = static_cast<int>(integer_of("return kz_utils.circle_create(3, 8, 1, 1, 1, 1)"));
    ASSERT_GT(sphere, 0);
    ASSERT_GT(circle, 0);
    auto* kept = static_cast<ksc::Sphere*>(ksl::api::find_node(0, sphere));
    ASSERT_NE(nullptr, kept);
    struct Case {
        const char* entry;
        int (*update)(int, int, float);
        int id;
    };
    const Case cases[] = {{"sphere_update_radius", &ksl_utils_sphere_update_radius, sphere},
                          {"circle_update_radius", &ksl_utils_circle_update_radius, circle}};
    for (const Case& c : cases)
        for (float value : {-1.0f, std::nanf(""), -INFINITY}) {
            SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(value));
            log.clear();
            EXPECT_EQ(0, c.update(0, c.id, value));
            EXPECT_TRUE(log.contains(std::string(c.entry) + " - the radius "));
            EXPECT_EQ(3.0f, kept->get_radius());
        }
    EXPECT_EQ(1, ksl_utils_sphere_update_radius(0, sphere, 0.0f));
    EXPECT_EQ(0.0f, kept->get_radius());
    EXPECT_EQ(1, ksl_utils_circle_update_radius(0, circle, 2.0f));
}

} // namespace
