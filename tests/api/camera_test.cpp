// kz_camera and the camera calls against a real window: projections element by element, placing and
// turning, the frustum, the built-in path, binding and fixed-function loads read back from GL.
#include <gtest/gtest.h>

#include "api_core_box.h"
#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_camera.h"
#include "api/ksl_api_frame.h"

#include <cmath>
#include <string>
#include <vector>

// The module class, for its listing copy.
#include "api/scene/ksl_api_camera_lua.h"

namespace {

// Tests that run kz_camera snippets and the C camera calls in a real GL window, and compare the
// results with worked numbers or with state read back from GL. Lua globals such as c outlive the
// snippet that sets them, and several tests build on this by making a camera in one call and using
// it in the next. Order matters there: the frustum planes come from the last frustum_update and
// the GL matrices from the last bind or load, not from where the camera stands now.
class CameraApiTest : public kstest::ApiTest {
protected:
    // The 16 elements of a camera's projection after `create`, which makes the camera `c`.
    std::vector<double> projection_after(const std::string& create) {
        // The text is pasted after "local c = ", so it may go on with statements that use c, as
        // the field of view test does. Elements are column-major: 12, 13 and 14 are the first
        // three rows of the last column.
        return numbers_of("local c = " + create + "; return kz_camera.get_projection_matrix(c)");
    }
    // GL returns its matrices column by column, the order the Lua getters use as well, so the two
    // lists can be compared directly.
    std::vector<double> gl_matrix(GLenum which) {
        float m[16] = {};
        glGetFloatv(which, m);
        return std::vector<double>(m, m + 16);
    }
};

void expect_near_all(const std::vector<double>& expected, const std::vector<double>& got, const char* what,
                     double tolerance = 1e-4) {
    // A short result ends the check here instead of being read past its end. The assert leaves
    // only this function; the calling test goes on.
    ASSERT_EQ(expected.size(), got.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], got[i], tolerance) << what << ", element " << i;
}

TEST_F(CameraApiTest, CreatorsBuildTheirProjectionElements) {
    // A row names just the elements it cares about; the rest of the 16 are not checked.
    struct Element {
        int index;
        double value;
    };
    struct Case {
        const char* create;
        std::vector<Element> elements;
    };
    // For 60 degrees f = 1 / tan(30) = 1.7320508: element 5 is f and element 0 is f / (16/9) =
    // 0.974279. Near 1 and far 1000 give -1001 / 999 = -1.002002 in element 10 and -2000 / 999 =
    // -2.002002 in element 14. The Vulkan row uses depth 0 to 1 and a flipped Y, so element 5 is
    // -1 and elements 10 and 14 are both -11 / 10. In the orthographic row a width of 4 gives 2 /
    // 4 = 0.5, and element 14 is -(3 + 1) / (3 - 1) = -2.
    const Case cases[] = {
        {"kz_camera.create_persp(60, 16/9, 1, 1000)",
         {{0, 0.974279}, {5, 1.7320508}, {10, -1.002002}, {11, -1}, {14, -2.002002}, {15, 0}, {1, 0}}},
        // An infinite far plane.
        {"kz_camera.create_persp(60, 1, 2, -1)", {{10, -0.99999}, {14, 2 * -1.99999}, {11, -1}}},
        // Horizontal fov: m0 = f, m5 = f x aspect.
        {"kz_camera.create_persp_v2(90, 0, 2, 1, 100)", {{0, 1}, {5, 2}}},
        {"kz_camera.create_persp_v2(90, 1, 2, 1, 100)", {{0, 0.5}, {5, 1}}},
        {"kz_camera.create_persp_v3(90, 60, 5, 1, 100)", {{0, 1}, {5, 1.7320508}, {11, -1}}},
        {"kz_camera.create_perspective_vk(90, 2, 1, 11)",
         {{0, 0.5}, {5, -1}, {10, -1.1}, {11, -1}, {14, -1.1}}},
        {"kz_camera.create_ortho(-2, 2, -1, 1, 1, 3)",
         {{0, 0.5}, {5, 1}, {10, -1}, {12, 0}, {13, 0}, {14, -2}, {15, 1}}},
        // The window is 32 x 32: a pixel-sized view with near 1 and far -1.
        {"kz_camera.create_orthographic()", {{0, 2.0 / 32}, {5, 2.0 / 32}, {10, 1}, {14, 0}, {15, 1}}},
        {"kz_camera.create_perspective(0, 0, 10, 0, 0, 0)", {{0, 1.7320508}, {5, 1.7320508}}},
    };
    for (const Case& c : cases) {
        const std::vector<double> m = projection_after(c.create);
        ASSERT_EQ(16u, m.size()) << c.create;
        for (const Element& e : c.elements)
            EXPECT_NEAR(e.value, m[e.index], 1e-4) << c.create << ", element " << e.index;
    }
    EXPECT_GT(integer_of("return kz_camera.create_persp(60, 16/9, 1, 1000)"), 1);
}

TEST_F(CameraApiTest, DefaultSettingsCreatorsTakeTheWindowAndNeedIt) {
    ASSERT_TRUE(run("local c = kz_camera.create_perspective(0, 0, 10, 0, 0, 0);"
                    " kz_camera.bind(c); return c"))
        << error;
    // The snippet sets no viewport, so what bind loads is the size the creator took from the
    // window.
    int viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(32, viewport[2]);
    EXPECT_EQ(32, viewport[3]);
    // Looking from (0, 0, 10) at the origin is looking down -Z.
    expect_near_all({0, 0, -1},
                    numbers_of("local c = kz_camera.create_perspective(0, 0, 10, 0, 0, 0);"
                               " return kz_camera.get_view(c)"),
                    "view");
    // From a thread that owns no window, window 0 of two windows is none: no camera is made.
    ASSERT_NE(nullptr, open_second_window());
    // create_persp is the contrast in this list: it is given its aspect and depth range as
    // arguments, so it still makes a camera from this thread.
    ASSERT_TRUE(
        run_on_other_thread("return kz_camera.create_perspective(0, 0, 10, 0, 0, 0),"
                            " kz_camera.create_orthographic(), kz_camera.create_persp(60, 1, 1, 10)"));
    ASSERT_EQ(3u, results.size());
    EXPECT_EQ(0, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    EXPECT_GT(results[2].integer, 1) << "the plain creators make the camera in the engine scene";
}

TEST_F(CameraApiTest, LookAtTakesAPointOrADirection) {
    struct Case {
        const char* call;
        std::vector<double> view;
    };
    // Each row starts with a fresh camera at (0, 0, 10). The value after the three coordinates
    // decides what they mean: with 0 they are a direction, so (0, 0, 1) looks along +Z, whereas
    // the same numbers as a point would lie ahead on -Z. In the fourth row the point (-5, 0, 10)
    // is straight to the left, which gives (-1, 0, 0).
    const Case cases[] = {
        {"kz_camera.set_lookat(c, 10, 0, 10)", {1, 0, 0}},      // a point: from (0, 0, 10)
        {"kz_camera.set_lookat(c, 0, 0, 1, 0)", {0, 0, 1}},     // a direction
        {"kz_camera.set_lookat(c, 10, 0, 10, 'x')", {1, 0, 0}}, // w not a number: a point
        {"kz_camera.setlookat(c, -5, 0, 10)", {-1, 0, 0}},
        {"kz_camera.set_orientation_cubemap(c, 2)", {0, 1, 0}},
        {"kz_camera.set_view_matrix(c, 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-10,1)", {0, 0, -1}},
    };
    for (const Case& c : cases)
        expect_near_all(c.view,
                        numbers_of(std::string("local c = kz_camera.create_persp(60, 1, 1, 100); ") + c.call +
                                   "; return kz_camera.get_view(c)"),
                        c.call);
    // Face 2 looks along +Y with up +Z; a view matrix moves the eye to its inverse's translation.
    expect_near_all({0, 0, 1},
                    numbers_of("local c = kz_camera.create_persp(60, 1, 1, 100);"
                               " kz_camera.set_orientation_cubemap(c, 2); return kz_camera.get_up_vector(c)"),
                    "cube face up");
    expect_near_all({0, 0, 10},
                    numbers_of("local c = kz_camera.create_persp(60, 1, 1, 100);"
                               " kz_camera.set_view_matrix_4x4(c, 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-10,1);"
                               " return kz_camera.get_position(c)"),
                    "eye");
}

TEST_F(CameraApiTest, TurnsAddUpAndEulerAnglesFollowTheView) {
    // Two pitches of 10 degrees from looking down -Z: a pitch of 20.
    const std::vector<double> angles = numbers_of("local c = kz_camera.create_persp(60, 1, 1, 100); "
                                                  "kz_camera.set_pitch(c, 10); kz_camera.set_pitch(c, 10);"
                                                  " return kz_camera.get_euler_angles(c)");
    ASSERT_EQ(3u, angles.size());
    // set_pitch turns from the current view and does not set an absolute angle, so the second call
    // ends at 20 and not at 10. Angles are in degrees, pitch first.
    EXPECT_NEAR(20.0, angles[0], 1e-3);
    EXPECT_NEAR(0.0, angles[1], 1e-3);
    // Only pitch and yaw are read; the literal 0 fills the third place so that the lists have
    // equal length.
    expect_near_all(
        {0, 0, 0},
        numbers_of("local c = kz_camera.create_persp(60, 1, 1, 100);"
                   " kz_camera.set_lookat(c, 0, 0, -1, 0); local p, y = kz_camera.get_euler_angles(c);"
                   " return p, y, 0"),
        "down -Z");
    // The inner parentheses cut the angles down to the first, the pitch. At 90 degrees the view
    // runs along the Y axis, the edge case where it has no horizontal part left to take a yaw
    // from.
    EXPECT_NEAR(90.0,
                number_of("local c = kz_camera.create_persp(60, 1, 1, 100); kz_camera.set_pitch(c, 90);"
                          " return (kz_camera.get_euler_angles(c))"),
                1e-3);
    // The order is x, y, z, w, so the identity has its 1 last; a new camera that has not been
    // turned must give it.
    expect_near_all({0, 0, 0, 1},
                    numbers_of("return kz_camera.get_view_quaternion(kz_camera.create_persp(60, 1, 1, 9))"),
                    "identity");
}

TEST_F(CameraApiTest, FovChangeTurnsAnOrthographicCameraPerspective) {
    const std::vector<double> m = projection_after("kz_camera.create_ortho(-1, 1, -1, 1, 1, 10);"
                                                   " kz_camera.set_fov(c, 90)");
    ASSERT_EQ(16u, m.size());
    // The defaults of a camera that never had a perspective: aspect 16/9, near 1, far 1000.
    EXPECT_NEAR(1.0 / (16.0 / 9.0), m[0], 1e-4);
    // The 90 degrees are the vertical angle: element 5 is 1 / tan(45) = 1, and the aspect then
    // makes element 0 equal to 9/16 = 0.5625.
    EXPECT_NEAR(1.0, m[5], 1e-4);
    EXPECT_NEAR(-1.002002, m[10], 1e-4);
    // A -1 here puts the view depth into w, which is what makes the projection a perspective one;
    // an orthographic matrix has 0 in this place.
    EXPECT_EQ(-1.0, m[11]);
    EXPECT_NEAR(90.0,
                number_of("local c = kz_camera.create_ortho(-1, 1, -1, 1, 1, 10); kz_camera.set_fov(c, 90);"
                          " return kz_camera.get_fov(c)"),
                1e-5);
}

TEST_F(CameraApiTest, FrustumTestsUseThePlanesOfTheLastUpdate) {
    // The update has to follow the placing and aiming, because it fixes the planes for the camera
    // as it stands at that moment. c is a global so that the snippets below can reach it.
    ASSERT_TRUE(run("c = kz_camera.create_persp(60, 1, 1, 100); kz_camera.set_position(c, 0, 0, 0);"
                    " kz_camera.set_lookat(c, 0, 0, -1, 0); kz_camera.frustum_update(c)"))
        << error;
    struct Case {
        const char* test;
        int inside;
    };
    // The near plane lies at z = -1, so a sphere centred at z = 0.5 is 1.5 away from it on the
    // outer side. Radius 2 reaches across and counts as inside; radius 0.1 does not.
    const Case cases[] = {
        {"kz_camera.frustum_check_point(c, 0, 0, -10)", 1},
        {"kz_camera.frustum_check_point(c, 0, 0, 10)", 0},   // behind
        {"kz_camera.frustum_check_point(c, 0, 0, -200)", 0}, // beyond far
        {"kz_camera.frustum_check_sphere(c, 2, 0, 0, -10)", 1},
        {"kz_camera.frustum_check_sphere(c, 2, 0, 0, 0.5)", 1}, // radius first: reaches over the near plane
        {"kz_camera.frustum_check_sphere(c, 0.1, 0, 0, 0.5)", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, integer_of(std::string("return ") + c.test)) << c.test;
    // Moving the camera leaves the planes as they were until the next update.
    EXPECT_EQ(
        1, integer_of(
               "kz_camera.set_position(c, 0, 0, -50); return kz_camera.frustum_check_point(c, 0, 0, -10)"));
    // From (0, 0, -50), still looking down -Z, the point at z = -10 is 40 units behind the camera,
    // so fresh planes reject it.
    EXPECT_EQ(0,
              integer_of("kz_camera.frustum_update(c); return kz_camera.frustum_check_point(c, 0, 0, -10)"));
    // The object tests need an object: another camera is one (its bounding volume is empty).
    ASSERT_TRUE(run("return kz_camera.frustum_check_object_sphere(c, 999999), "
                    "kz_camera.frustum_check_object_aa_box(c, 999999)"));
    EXPECT_EQ(0, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    // A refused test returns 0 and leaves the result as it was, so callers have to look at the
    // return value before they trust inside.
    int inside = -1;
    const int camera = static_cast<int>(integer_of("return c"));
    EXPECT_EQ(0, ksl_camera_frustum_check_point(camera, 0, 0, 0, nullptr));
    EXPECT_EQ(0, ksl_camera_frustum_check_object_sphere(camera, 999999, &inside));
    EXPECT_EQ(-1, inside);
}

TEST_F(CameraApiTest, BuiltInPathStaysOnItsKeys) {
    struct Case {
        double t;
        std::vector<double> position;
    };
    // The keys lie a quarter apart in t, so 0.25, 0.5 and 1 land exactly on one. The first key is
    // (0, 20, 10) and the last is (0, 20, 30), which is where -3 and 7 end up.
    const Case cases[] = {
        {0.25, {-30, 20, 0}},
        {0.5, {0, 10, -30}},
        {1.0, {0, 20, 30}},
        // Outside 0 to 1 the path holds at its end keys instead of reading past the key table.
        {0.0, {0, 20, 10}},
        {-3.0, {0, 20, 10}},
        {7.0, {0, 20, 30}},
    };
    // The label is passed as a plain pointer into a temporary string, which lives until the whole
    // call has finished.
    for (const Case& c : cases)
        expect_near_all(c.position,
                        numbers_of("local c = kz_camera.create_persp(60, 1, 1, 100); kz_camera._spline(c, " +
                                   std::to_string(c.t) + "); return kz_camera.get_position(c)"),
                        ("t " + std::to_string(c.t)).c_str());
    // Half way through the first segment the blend lies between its keys.
    const std::vector<double> p =
        numbers_of("local c = kz_camera.create_persp(60, 1, 1, 100);"
                   " kz_camera._spline(c, 0.125); return kz_camera.get_position(c)");
    ASSERT_EQ(3u, p.size());
    // x runs from 0 at t = 0 to -30 at t = 0.25. Only the open range between them is checked, so
    // the shape of the blend is not fixed by this test.
    EXPECT_LT(p[0], 0.0);
    EXPECT_GT(p[0], -30.0);
}

TEST_F(CameraApiTest, BindAndFixedFunctionLoadsReachGl) {
    // bind(c) comes last, so the state read below is that of c. The second camera, o, is never
    // bound; it serves as an object placed at (5, 0, 0).
    ASSERT_TRUE(run("c = kz_camera.create_persp(90, 1, 1, 100); kz_camera.set_viewport(c, 2, 3, 20, 10);"
                    " kz_camera.set_position(c, 1, 2, 3); o = kz_camera.create_persp(60, 1, 1, 10);"
                    " kz_camera.set_position(o, 5, 0, 0); kz_camera.bind(c)"))
        << error;
    int viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(2, viewport[0]);
    EXPECT_EQ(3, viewport[1]);
    EXPECT_EQ(20, viewport[2]);
    EXPECT_EQ(10, viewport[3]);
    // bind sets the scissor box along with the viewport, and reading its width is enough to show
    // that.
    int scissor[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(20, scissor[2]);
    const std::vector<double> projection = numbers_of("return kz_camera.get_projection_matrix(c)");
    // Both queries belong to GL's fixed-function state, so this test needs a context that is not
    // core profile.
    expect_near_all(projection, gl_matrix(GL_PROJECTION_MATRIX), "projection");
    const std::vector<double> view = numbers_of("return kz_camera.get_view_matrix(c)");
    expect_near_all(view, gl_matrix(GL_MODELVIEW_MATRIX), "view");
    // The camera stands at x = 1 with its axes unturned, so the view moves the world by -1 along
    // x.
    EXPECT_NEAR(-1.0, view[12], 1e-5);

    // With an object the model-view is view x object transform, also with the view flag off.
    ASSERT_TRUE(run("kz_camera.load_gl2_matrix(c, 0, 0, o)")) << error;
    // The object's transform is a plain move by (5, 0, 0), so multiplying by it changes only the
    // last column, by 5 times the view's first column. Element 12 goes from -1 to -1 + 5 = 4.
    std::vector<double> expected = view;
    for (int row = 0; row < 3; ++row)
        expected[12 + row] += 5.0 * view[row];
    expect_near_all(expected, gl_matrix(GL_MODELVIEW_MATRIX), "view x object");
    // Without one and with the view flag off, nothing is loaded.
    ASSERT_TRUE(run("kz_camera.set_position(c, 9, 9, 9); kz_camera.load_fixed_mvp_matrices(c, 0, 0, 0)"))
        << error;
    expect_near_all(expected, gl_matrix(GL_MODELVIEW_MATRIX), "left as it was");
}

TEST_F(CameraApiTest, CoreBoxDrawnThroughTheBoundCameraShowsItsColour) {
    ksc::Renderer* renderer = window->get_renderer();
    ASSERT_NE(nullptr, renderer);
    kstest::PaintedCoreBox box(renderer, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(0, box.id);
    const std::string id = std::to_string(box.id);

    // aim is Lua code that runs before the bind, since bind is what sends the camera's view to GL
    // for the render after it. The assert inside leaves only the lambda, not the test.
    auto draw_through = [&](const std::string& aim) {
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        ASSERT_TRUE(run("local c = kz_camera.create_persp(60, 1, 0.5, 50); kz_camera.set_viewport(c, 0, 0, " +
                        std::to_string(kWidth) + ", " + std::to_string(kHeight) +
                        "); kz_camera.set_position(c, 0, 0, 5); " + aim +
                        "; kz_camera.bind(c); kz_object.render(" + id + ")"))
            << error;
    };
    draw_through("kz_camera.set_lookat(c, 0, 0, 0)");
    EXPECT_EQ((std::array<unsigned char, 4>{255, 0, 0, 255}), center_pixel());
    // The clear colour 0.2 x 255 is 51. The corner keeps it, so the red centre is the box and not
    // a window filled with red.
    EXPECT_EQ((std::array<unsigned char, 4>{51, 51, 51, 255}), pixel(1, 1));
    // Turned away from it, the same camera shows none of the box.
    draw_through("kz_camera.set_lookat(c, 0, 0, 10)");
    EXPECT_EQ((std::array<unsigned char, 4>{51, 51, 51, 255}), center_pixel());
    // The release takes the renderer, so it has to happen while the window still exists.
    box.program->release(renderer);
}

TEST_F(CameraApiTest, MissingCamerasAndForeignHandlesDoNothing) {
    // This is a live camera, so where it is passed with a null out-parameter below, the 0 must
    // come from the null and not from the id.
    const int object_like = static_cast<int>(integer_of("return kz_camera.create_persp(60, 1, 1, 10)"));
    EXPECT_EQ((std::vector<double>{0, 0, 0}), numbers_of("return kz_camera.get_position(999999)"));
    EXPECT_EQ(std::vector<double>(16, 0.0), numbers_of("return kz_camera.get_view_matrix(999999)"));
    EXPECT_EQ(0.0, number_of("return kz_camera.get_fov(999999)"));
    // An object is no camera, though a camera is an object.
    EXPECT_EQ(0.0, number_of("return kz_camera.get_fov(kz_object.create())"));
    // The object module reads back the place that the camera module set. The exact comparison
    // holds because 3 has an exact float value.
    EXPECT_EQ(1,
              integer_of("local c = kz_camera.create_persp(60, 1, 1, 10); kz_camera.set_position(c, 0, 0, 3);"
                         " local x, y, z = kz_object.get_position(c); return z == 3 and 1 or 0"));
    // -1 is no field of view, so a write by the refused call would be noticed.
    float fov = -1.0f;
    EXPECT_EQ(0, KSL_C_Camera_Get_FOV(999999, &fov));
    EXPECT_EQ(-1.0f, fov);
    EXPECT_EQ(0, KSL_C_Camera_Get_FOV(object_like, nullptr));
    EXPECT_EQ(0, ksl_camera_get_view_matrix(object_like, nullptr));
    EXPECT_EQ(0, ksl_camera_set_reflection_matrix_v3(object_like, nullptr));
    // Raw handles must be live cameras and renderers of the engine.
    float not_a_camera[64] = {};
    // A non-null pointer to readable memory is not enough: the array is not one of the engine's
    // cameras, so the calls return 0.
    EXPECT_EQ(0, KSL_C_Camera_Update_Perspective_ptr(not_a_camera, 60, 1, 1, 10));
    EXPECT_EQ(0, ksl_camera_bind_ptr(not_a_camera, not_a_camera));
    EXPECT_EQ(0, ksl_camera_set_viewport_ptr(nullptr, 0, 0, 1, 1));
    // The raw pointer behind a live id is accepted. The bind takes the renderer first and the
    // camera second, and the width of 8 read afterwards shows that the viewport set through the
    // pointer was used.
    ksc::Node* camera = window->fetch_KSC_camera(object_like);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(1, ksl_camera_set_viewport_ptr(camera, 0, 0, 8, 8));
    EXPECT_EQ(1, ksl_camera_bind_ptr(window->get_renderer(), camera));
    int viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(8, viewport[2]);
}

TEST_F(CameraApiTest, ReflectionMirrorsTheView) {
    // A mirror in the plane y = 0: the view's Y column flips, so the eye seen through it sits below.
    const std::vector<double> plain =
        numbers_of("c = kz_camera.create_persp(60, 1, 1, 100);"
                   " kz_camera.set_position(c, 0, 5, 10); return kz_camera.get_view_matrix(c)");
    // The numbers are the plane's normal (0, 1, 0) followed by its distance 0. c is the global
    // camera of the snippet before, so this one has to run second.
    const std::vector<double> mirrored =
        numbers_of("kz_camera.set_reflection_matrix_v2(c, 0, 1, 0, 0); return kz_camera.get_view_matrix(c)");
    ASSERT_EQ(16u, mirrored.size());
    EXPECT_NEAR(-plain[5], mirrored[5], 1e-5);
    // v1 describes the same plane by the point (0, 0, 0) and the normal (0, 1, 0). The camera is
    // already mirrored here, so an equal result also shows that a new reflection replaces the old
    // one: two stacked mirrorings would cancel out.
    expect_near_all(mirrored,
                    numbers_of("kz_camera.set_reflection_matrix_v1(c, 0, 0, 0, 0, 1, 0);"
                               " return kz_camera.get_view_matrix(c)"),
                    "point and normal");
    // The reflection is kept apart from the camera's own placement, so a reset gives back the
    // first view matrix with no need to aim again.
    expect_near_all(plain,
                    numbers_of("kz_camera.reset_reflection_matrix(c); return kz_camera.get_view_matrix(c)"),
                    "reset");
}

TEST_F(CameraApiTest, ModuleListsItsNamesUpToStopDump) {
    EXPECT_EQ(59u, ksl::LuaLibKslCamera::_num_lua_funcs);
    // The function table counts one more than the names a script finds in kz_camera, so adding a
    // function means changing both numbers.
    EXPECT_EQ(58, integer_of("local n = 0; for _ in pairs(kz_camera) do n = n + 1 end; return n"));
    const std::vector<std::string> lines = kstest::module_listing(log, "camera");
    // The listing ends at the marker, which is why it has 42 names and not 58. A function added
    // after the marker changes the two counts above but not this one.
    ASSERT_EQ(42u, lines.size());
    EXPECT_EQ("kz_camera.bind", lines.front());
    EXPECT_EQ("kz_camera.update_persp_v2", lines.back());
    EXPECT_EQ("function", text_of("return type(kz_camera.set_upvec)"))
        << "names after _stop_dump_ stay callable";
}

} // namespace
