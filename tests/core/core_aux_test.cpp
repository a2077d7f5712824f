/*
 * Checks three groups of helpers: vertex colours computed from a light and a material, the matrix
 * that takes points to a shadow map's texture space, and the loading of an optional Vulkan
 * renderer plug-in. The first two are compared with values worked out by hand or by a second route
 * through the matrices. The plug-in tests link a fixture library under the name the loader looks
 * for. For the Vulkan fixture they also compare the log of calls it writes, so the order of start
 * and teardown is part of what is checked.
 */
#include "kernel/ksc_core_aux.h"

#include "gpu/ksc_gpu_program_data.h"
#include "kernel/ksc_kernel.h"
#include "objects/ksc_light.h"
#include "objects/ksc_material.h"
#include "objects/ksc_object.h"
#include "base/ksc_plugin_mgr.h"
#include "gpu/ksc_renderer_types.h"
#include "base/ksc_utils.h"
#include "geometry/ksc_vertex.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// One vertex at the object's origin facing +Z, coloured (0.2, 0.4, 0.6, 0.8).
class OneVertex : public ksc::Object {
public:
    // Positions use w = 1 and normals w = 0, so a translation moves the vertex but leaves its
    // normal alone.
    OneVertex() {
        vertex.position = ksc::vec4(0, 0, 0, 1);
        vertex.normal = ksc::vec4(0, 0, 1, 0);
        vertex.color = ksc::vec4(0.2f, 0.4f, 0.6f, 0.8f);
    }
    // Hands out a pointer to the object's own vertex, valid as long as the object lives. Null for
    // other indices gives the tests a vertex that does not exist.
    ksc::Vertex* get_vertex(unsigned int index) override { return index == 0 ? &vertex : nullptr; }
    ksc::Vertex vertex;
};

// Compares each component with an absolute tolerance, since products of decimal fractions such as
// 0.2 and 0.4 are not exact in float. The text names the failing table row.
void expect_near4(const ksc::vec4& expected, const ksc::vec4& got, const std::string& what) {
    const float tolerance = 1e-5f;
    EXPECT_NEAR(expected.x, got.x, tolerance) << what;
    EXPECT_NEAR(expected.y, got.y, tolerance) << what;
    EXPECT_NEAR(expected.z, got.z, tolerance) << what;
    EXPECT_NEAR(expected.w, got.w, tolerance) << what;
}

// A material and a light with fixed colours and a reach of 10. The light position is left to the
// tests, because distance and direction are what they vary.
struct Lit {
    ksc::Material material;
    ksc::Light light;
    Lit() {
        material.set_ambient(0.5f, 0.5f, 0.5f, 1.0f);
        material.set_diffuse(1.0f, 0.5f, 0.25f, 1.0f);
        light.set_ambient(1.0f, 1.0f, 0.5f, 1.0f);
        light.set_diffuse(0.5f, 1.0f, 1.0f, 1.0f);
        light.set_radius(10.0f);
    }
};

} // namespace

// Vertex colour c = (0.2, 0.4, 0.6, 0.8); material ambient (0.5, 0.5, 0.5, 1), diffuse (1, 0.5, 0.25, 1);
// light ambient (1, 1, 0.5, 1), diffuse (0.5, 1, 1, 1), radius 10. So c·ma·la = (0.1, 0.2, 0.15, 0.8) and
// md·ld = (0.5, 0.5, 0.25, 1).
TEST(CoreAuxVertexColor, LightMaterialDistanceAndClamp) {
    struct Case {
        const char* what;
        bool with_material;
        bool with_light;
        float light_z;
        bool clamp;
        ksc::vec4 expected;
    };
    // The lit rows follow (c·ma·la + md·ld·cos) · (1 - distance/radius), alpha included. At z = 5
    // the cosine is 1 and the factor 0.5, so red is (0.1 + 0.5) · 0.5 = 0.3. At z = -5 the cosine
    // is -1 and red is (0.1 - 0.5) · 0.5 = -0.2. At z = 1 the factor is 0.9, and alpha (0.8 + 1) ·
    // 0.9 = 1.62 is cut to 1 by the clamp. From the radius on, the factor is 0.
    const Case cases[] = {
        {"neither light nor material: the vertex colour", false, false, 0, false, {0.2f, 0.4f, 0.6f, 0.8f}},
        {"material only: times its ambient", true, false, 0, false, {0.1f, 0.2f, 0.3f, 0.8f}},
        {"light on the vertex: attenuation 1, no direction", true, true, 0, false, {0.1f, 0.2f, 0.15f, 0.8f}},
        {"light in front at half the radius", true, true, 5, false, {0.3f, 0.35f, 0.2f, 0.9f}},
        {"light at the radius: black", true, true, 10, false, {0, 0, 0, 0}},
        {"light beyond the radius: black", true, true, 20, false, {0, 0, 0, 0}},
        {"light behind, no clamp: negative", true, true, -5, false, {-0.2f, -0.15f, -0.05f, -0.1f}},
        {"light behind, clamped", true, true, -5, true, {0, 0, 0, 0}},
        {"close light, no clamp: above 1", true, true, 1, false, {0.54f, 0.63f, 0.36f, 1.62f}},
        {"close light, clamped", true, true, 1, true, {0.54f, 0.63f, 0.36f, 1.0f}},
    };
    for (const Case& c : cases) {
        OneVertex object;
        Lit lit;
        // The vertex sits at the origin facing +Z, so the sign of z decides between front and
        // behind and its size is the distance.
        lit.light.set_position(0, 0, c.light_z);
        // The output starts at a value that no row expects, so a component left unwritten is
        // noticed.
        ksc::vec4 out(9, 9, 9, 9);
        EXPECT_TRUE(ksc::aux::compute_object_vertex_color(&object, 0, out,
                                                          c.with_material ? &lit.material : nullptr,
                                                          c.with_light ? &lit.light : nullptr, c.clamp))
            << c.what;
        expect_near4(c.expected, out, c.what);
    }
}

TEST(CoreAuxVertexColor, TransformsOfObjectAndLight) {
    Lit lit;
    // The same colours as the table rows for z = 5 and z = -5; each transform below has to
    // reproduce one of those two arrangements.
    const ksc::vec4 front_at_half_radius(0.3f, 0.35f, 0.2f, 0.9f);
    const ksc::vec4 behind_at_half_radius(-0.2f, -0.15f, -0.05f, -0.1f);
    ksc::vec4 out;

    // The object's absolute transform moves the vertex and turns its normal.
    OneVertex moved;
    // Moving the object back by 5 with the light at the origin equals a light 5 in front of an
    // unmoved object.
    moved.set_position(0, 0, -5);
    lit.light.set_position(0, 0, 0);
    ASSERT_TRUE(ksc::aux::compute_object_vertex_color(&moved, 0, out, &lit.material, &lit.light, false));
    expect_near4(front_at_half_radius, out, "moved object");
    // Half a turn about Y points the normal at -Z, away from the light. The vertex is the centre
    // of the turn, so its distance stays 5 and the cosine alone changes sign.
    moved.set_orientation_euler_xyz(0, 180, 0);
    ASSERT_TRUE(ksc::aux::compute_object_vertex_color(&moved, 0, out, &lit.material, &lit.light, false));
    expect_near4(behind_at_half_radius, out, "turned away");

    // The second form takes the transform and the light position it is given instead.
    OneVertex still;
    // Puts the light's own position far outside its radius of 10. Were it used instead of the
    // position passed in, the result would be black.
    lit.light.set_position(100, 0, 0);
    ksc::mat4 t;
    t.init_translate(0, 0, -5);
    ASSERT_TRUE(ksc::aux::compute_object_vertex_color_v2(&still, t, 0, out, &lit.material, &lit.light,
                                                         ksc::vec4(0, 0, 0, 1), false));
    expect_near4(front_at_half_radius, out, "given transform and light position");

    // A light without reach lights nothing, also on its own position (no division by a zero radius).
    lit.light.set_radius(0.0f);
    lit.light.set_position(0, 0, 0);
    ASSERT_TRUE(ksc::aux::compute_object_vertex_color(&still, 0, out, &lit.material, &lit.light, false));
    // Alpha goes to 0 as well, because the attenuation scales all four components.
    expect_near4(ksc::vec4(0, 0, 0, 0), out, "radius 0");
}

TEST(CoreAuxVertexColor, NoObjectOrNoVertexLeavesTheOutputAlone) {
    Lit lit;
    OneVertex object;
    ksc::Object plain; // has no vertices
    const ksc::vec4 untouched(7, 7, 7, 7);
    const ksc::mat4 identity;
    struct Case {
        const char* what;
        ksc::Object* object;
        unsigned int index;
    };
    const Case cases[] = {{"null object", nullptr, 0},
                          {"index past the vertices", &object, 1},
                          {"object without vertices", &plain, 0}};
    for (const Case& c : cases) {
        // Reset for each row, since both forms of the call are given this output and neither may
        // write to it when it returns false.
        ksc::vec4 out = untouched;
        EXPECT_FALSE(
            ksc::aux::compute_object_vertex_color(c.object, c.index, out, &lit.material, &lit.light, true))
            << c.what;
        EXPECT_FALSE(ksc::aux::compute_object_vertex_color_v2(c.object, identity, c.index, out, &lit.material,
                                                              &lit.light, ksc::vec4(), true))
            << c.what;
        // Exact comparison is right here: the value has to be the untouched one, not a computed
        // one.
        EXPECT_TRUE(out == untouched) << c.what;
    }
}

// The bias computes 0.5·x + 0.5·w, and the same for y, so -1 becomes 0, 0 becomes 0.5 and 1
// becomes 1. Depth passes through unchanged: -0.7 stays -0.7.
TEST(CoreAuxShadowMatrix, BiasMapsClipXYToTextureSpaceAndKeepsZ) {
    const ksc::mat4 identity;
    ksc::mat4 t;
    // Cleared first, because a new matrix is the identity and could hide elements that the call
    // does not write.
    t.zero();
    ASSERT_EQ(1, ksc::aux::shadow_mapping_compute_texture_matrix(identity, identity, nullptr, nullptr,
                                                                 nullptr, &t));
    struct Case {
        ksc::vec4 in, out;
    };
    const Case cases[] = {{{-1, -1, 0.3f, 1}, {0, 0, 0.3f, 1}},
                          {{1, 1, -0.7f, 1}, {1, 1, -0.7f, 1}},
                          {{0, 0, 0, 1}, {0.5f, 0.5f, 0, 1}},
                          {{1, -1, 1, 1}, {1, 0, 1, 1}}};
    for (const Case& c : cases)
        expect_near4(c.out, t * c.in, "bias");
}

// With a camera view, T takes a point in camera space to the light's texture space: the light's clip
// coordinates of the same world point with x and y biased.
TEST(CoreAuxShadowMatrix, CameraSpacePointsLandInTheLightsTextureSpace) {
    ksc::mat4 projection;
    projection.buildRHPerspectiveProjectionMatrix(60.0f, 1.0f, 1.0f, 50.0f, 0.0f);
    const ksc::mat4 light_view =
        ksc::mat4::lookat_rh(ksc::vec4(3, 4, 5, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 1));
    ksc::mat4 camera_view =
        ksc::mat4::lookat_rh(ksc::vec4(0, 2, 8, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 1));
    // Kept for the comparison below: the function needs the inverse of the camera view and gets a
    // pointer to the caller's matrix.
    const ksc::mat4 camera_view_before = camera_view;
    ksc::mat4 t;
    ASSERT_EQ(1, ksc::aux::shadow_mapping_compute_texture_matrix(projection, light_view, &camera_view,
                                                                 nullptr, nullptr, &t));
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(camera_view_before.m[i], camera_view.m[i]); // the caller's view is not inverted in place

    const ksc::vec4 points[] = {{0, 0, 0, 1}, {1, 0.5f, -1, 1}, {-2, 1, 0.5f, 1}};
    for (const ksc::vec4& p : points) {
        const ksc::vec4 clip = projection * (light_view * p);
        // Built without the camera, straight from the world point. The bias is applied before the
        // division by w, which is why it adds half of w and not 0.5; after the division, -1 to 1
        // becomes 0 to 1.
        const ksc::vec4 expected(0.5f * clip.x + 0.5f * clip.w, 0.5f * clip.y + 0.5f * clip.w, clip.z,
                                 clip.w);
        // The result matrix has to undo the camera view before applying the light's view and
        // projection, so the camera cancels out. The wider tolerance of 1e-4 leaves room for the
        // rounding of the inverse and the chained products.
        const ksc::vec4 got = t * (camera_view * p);
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_NEAR(expected[k], got[k], 1e-4f) << "component " << k;
    }
}

TEST(CoreAuxShadowMatrix, GoesIntoTheProgramUnderItsName) {
    ksc::mat4 projection;
    projection.buildRHOrthographicProjectionMatrix(-4, 4, -4, 4, 1, 20);
    // The light looks straight down, so the up vector is -Z; +Y would be parallel to the view
    // direction and define no orientation.
    const ksc::mat4 view =
        ksc::mat4::lookat_rh(ksc::vec4(0, 10, 0, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 0, -1, 1));
    ksc::mat4 expected;
    ASSERT_EQ(1, ksc::aux::shadow_mapping_compute_texture_matrix(projection, view, nullptr, nullptr, nullptr,
                                                                 &expected));

    struct Case {
        const char* name;
        const char* recorded;
    };
    // A null name selects the default one; a given name is used as it stands.
    const Case cases[] = {{nullptr, "KSC_TextureMatrix"}, {"shadow_matrix", "shadow_matrix"}};
    for (const Case& c : cases) {
        // A new program for each row, so a uniform recorded by the previous row cannot be found by
        // mistake.
        ksc::GpuProgramData program;
        // Without a result pointer the uniform call's answer is returned.
        EXPECT_EQ(1, ksc::aux::shadow_mapping_compute_texture_matrix(projection, view, nullptr, &program,
                                                                     c.name, nullptr));
        const ksc::GpuProgramUniform* u = program.find_uniform(c.recorded);
        // Has to stop the test on null, because the loop below reads through the pointer.
        ASSERT_NE(nullptr, u) << c.recorded;
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(expected.m[i], u->matrix4f.m[i]) << c.recorded << " " << i;
    }
    // With neither a program nor a result pointer there is nothing to deliver to, and the call
    // still reports 1.
    EXPECT_EQ(1, ksc::aux::shadow_mapping_compute_texture_matrix(projection, view, nullptr, nullptr, nullptr,
                                                                 nullptr));
}

namespace {

// Must match the function exported by the fixture: dlsym returns an untyped pointer, so the
// compiler cannot check the arguments. They are the call log, the API type to report and the
// result of initialisation.
typedef void (*VkSetup)(std::vector<std::string>*, int, int);

// The optional Vulkan renderer is looked for under its own file name in the kernel's search path: a
// temporary directory where that name links to one of the fixture plug-ins.
class CoreAuxVulkan : public testing::Test {
protected:
    // Clearing the search path first leaves the temporary directory as the one place to look. The
    // trailing slash is needed because link_path() appends the file name directly.
    void SetUp() override {
        dir_ = _tmp.path() + "/";
        ksc::Kernel::get()->plugin_search_path_clear();
        ksc::Kernel::get()->plugin_search_path_add_dir(dir_.c_str());
    }
    // The order matters: the renderer is cleaned up first, then the manager unloads what is left,
    // and the test's own handle is closed last, so the fixture's code stays mapped while its
    // plug-ins are destroyed.
    void TearDown() override {
        ksc::aux::vk_cleanup();
        ksc::Kernel::get()->plugin_search_path_clear();
        ksc::PluginMgr::get()->unload_all_plugins();
        if (handle_) dlclose(handle_);
    }

    // Links the Vulkan plug-in name to a fixture. For the Vulkan fixture the test keeps the library
    // open, so its settings hold for the plug-in the kernel loads from it.
    void provide(const char* fixture) {
        const std::string target =
            std::string(ksc::utils::get_app_directory()) + "plugin_ksc_" + fixture + "_x32.so";
        ASSERT_TRUE(kstest::file_exists(target)) << target;
        // symlink fails when the name already exists, so a test that provides a second fixture has
        // to unlink the first link.
        ASSERT_EQ(0, symlink(target.c_str(), link_path().c_str()));
    }
    void setup_vk(int api_type, int initialize_result) {
        provide("vkfixture");
        // Gives back the handle of an earlier call, so that TearDown has a single one to close.
        if (handle_) dlclose(handle_);
        // RTLD_NOW resolves all symbols at once, so an unresolved one fails here with a message
        // from dlerror and not in the middle of a test.
        handle_ = dlopen(link_path().c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, handle_) << dlerror();
        VkSetup setup = reinterpret_cast<VkSetup>(dlsym(handle_, "vkfixture_setup"));
        ASSERT_NE(nullptr, setup);
        // The fixture gets the address of the log, not a copy. The log is a member of the test
        // object and so outlives the unloading in TearDown.
        setup(&calls, api_type, initialize_result);
    }
    std::string link_path() const { return dir_ + "plugin_ksc_vulkan2_x32.so"; }

    // Entries stand in the order of the calls. The tests clear the log between phases to compare
    // one phase at a time.
    std::vector<std::string> calls;

private:
    kstest::TempDir _tmp;
    std::string dir_;
    // The test's own reference to the library, null when a test did not use the Vulkan fixture.
    void* handle_ = nullptr;
};

} // namespace

TEST_F(CoreAuxVulkan, AVulkanRendererIsLoadedOnceAndCleanedUp) {
    setup_vk(ksc::KSC_API3D_VULKAN, 1);
    ASSERT_TRUE(ksc::aux::vk_init("validation"));
    // The text given to vk_init reaches the plug-in's initialisation, which is followed by
    // gpu_initialize with 0 and then with 1.
    EXPECT_EQ((std::vector<std::string>{"initialize validation ", "gpu_initialize 0", "gpu_initialize 1"}),
              calls);

    // A second call succeeds without using its new argument, since the renderer is already there.
    // The log still has 3 entries afterwards.
    EXPECT_TRUE(ksc::aux::vk_init("other"));
    ksc::Plugin* renderer = ksc::aux::vk_get_renderer();
    ASSERT_NE(nullptr, renderer);
    EXPECT_STREQ("vkfixture", renderer->get_name());
    EXPECT_EQ(1u, ksc::PluginMgr::get()->get_num_plugins());
    EXPECT_EQ(3u, calls.size()); // nothing loaded or initialised again

    // Drops the start-up entries, so the next comparison holds the teardown alone.
    calls.clear();
    EXPECT_EQ(1, ksc::aux::vk_cleanup());
    // Its own clean-up, then the plug-in manager's unload (stop, terminate) and destruction.
    EXPECT_EQ((std::vector<std::string>{"gpu_cleanup 0", "gpu_cleanup 1", "terminate", "stop", "terminate",
                                        "destroyed"}),
              calls);
    EXPECT_EQ(0u, ksc::PluginMgr::get()->get_num_plugins());
    calls.clear();
    // Cleaning up with nothing loaded also reports 1 and reaches no plug-in.
    EXPECT_EQ(1, ksc::aux::vk_cleanup());
    EXPECT_TRUE(calls.empty());
}

TEST_F(CoreAuxVulkan, ARendererThatCannotServeIsCleanedUpAndUnloaded) {
    struct Case {
        const char* what;
        int api_type;
        int initialize_result;
        std::vector<std::string> calls;
    };
    // A rejected renderer goes through the same six steps as one that was in use, even though no
    // gpu_initialize came before them.
    const std::vector<std::string> teardown = {"gpu_cleanup 0", "gpu_cleanup 1", "terminate",
                                               "stop",          "terminate",     "destroyed"};
    std::vector<std::string> failed_init = {"initialize "};
    failed_init.insert(failed_init.end(), teardown.begin(), teardown.end());
    // The OpenGL renderer is turned away by its API type before initialisation, so its log has no
    // initialize entry. The second row gets that far, fails, and never reaches gpu_initialize.
    const Case cases[] = {{"an OpenGL renderer", ksc::KSC_API3D_OPENGL, 1, teardown},
                          {"initialisation fails", ksc::KSC_API3D_VULKAN, 0, failed_init}};
    for (const Case& c : cases) {
        calls.clear();
        // Frees the name for the link of this row. In the first row there is no link yet, and the
        // failure of unlink is ignored.
        unlink(link_path().c_str());
        setup_vk(c.api_type, c.initialize_result);
        EXPECT_FALSE(ksc::aux::vk_init(nullptr)) << c.what;
        // Read after the plug-in is gone: the log lives in the test, so the final entry about its
        // destruction can still be compared.
        EXPECT_EQ(c.calls, calls) << c.what;
        EXPECT_EQ(0u, ksc::PluginMgr::get()->get_num_plugins()) << c.what;
    }
}

TEST_F(CoreAuxVulkan, NoRendererFileOrAnotherKindOfPlugin) {
    // The directory is still empty here, so the name cannot be found; a missing file has to give
    // false and a null renderer.
    EXPECT_FALSE(ksc::aux::vk_init(nullptr));
    EXPECT_EQ(nullptr, ksc::aux::vk_get_renderer());

    // A plug-in that is not a renderer is of no use and does not pile up over repeated queries.
    provide("testfixture");
    EXPECT_FALSE(ksc::aux::vk_init(nullptr));
    EXPECT_EQ(nullptr, ksc::aux::vk_get_renderer());
    // The init and the query each met the unsuitable plug-in, and neither may leave it registered.
    EXPECT_EQ(0u, ksc::PluginMgr::get()->get_num_plugins());
}
