// kz_vk and the Vulkan queries: without the Vulkan renderer plug-in every query answers its failure
// value and the load is not tried again; with the fixture plug-in standing in for it, names, versions,
// limits and extension tests come through; the window-renderer calls act on the GL window.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "kstest.h"

#include "api/ksl_api_frame.h"
#include "api/gpu/ksl_api_gpu_buffer.h"
#include "api/gpu/ksl_api_gpu_program.h"
#include "api/scene/ksl_api_mesh.h"
#include "api/gpu/ksl_api_renderer.h"
#include "api/gpu/ksl_api_vk.h"

#include "base/ksc_plugin_mgr.h"
#include "base/ksc_utils.h"
#include "kernel/ksc_core_aux.h"
#include "kernel/ksc_kernel.h"
#include "objects/ksc_object.h"
#include "ksl_core3d.h"
#include "ksl_window3d.h"

#include <GL/glx.h>
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each test gets its own temporary directory as the plug-in search path, and the Vulkan state is
// cleaned before and after it. Whether a Vulkan query can succeed therefore depends on the test:
// without a call to provide_fixture() the directory holds no plug-in and the load fails. The base
// class supplies the engine, the GL window and the Lua helpers that the tests use.
class VkApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        kstest::ApiTest::SetUp();
        // The trailing slash is added once here because dir_ is used in two ways: as the search
        // directory, and as a prefix to which provide_fixture() appends the file name without a
        // separator.
        dir_ = tmp_.path() + "/";
        // The outcome of a load is kept between queries, so the state is cleaned before the search
        // path is set up. Otherwise a load tried earlier in the same process could decide what
        // this test sees.
        ksc::aux::vk_cleanup();
        // The old directories must go before the temporary one is added. A real Vulkan plug-in
        // found through one of them would make the tests that expect failure values depend on the
        // machine.
        ksc::Kernel::get()->plugin_search_path_clear();
        ksc::Kernel::get()->plugin_search_path_add_dir(dir_.c_str());
    }
    void TearDown() override {
        // The order mirrors SetUp(): the Vulkan state first, then the search path, then the base
        // class. Cleaning up is also right for a test that loaded nothing, since a repeated
        // ksl_vk_cleanup() still answers 1.
        ksc::aux::vk_cleanup();
        ksc::Kernel::get()->plugin_search_path_clear();
        kstest::ApiTest::TearDown();
    }
    // The Vulkan plug-in's file name in the search path, linked to the fixture.
    void provide_fixture() {
        // The fixture stays in the application directory under its own name. Only the link carries
        // the name the engine looks for, so the fixture is not mistaken for the Vulkan plug-in
        // until a test asks for it.
        const std::string target =
            std::string(ksc::utils::get_app_directory()) + "plugin_ksc_vkfixture_x32.so";
        // symlink() succeeds even when its target does not exist, so the target is checked first.
        // An unbuilt fixture then shows up here with its path, not later as a puzzling failure
        // value from a query. An ASSERT in a helper leaves only the helper: the calling test goes
        // on, and its own checks fail after this message.
        ASSERT_TRUE(kstest::file_exists(target)) << target;
        // symlink() refuses a name that is already there, so this can be called once per test.
        ASSERT_EQ(0, symlink(target.c_str(), (dir_ + "plugin_ksc_vulkan2_x32.so").c_str()));
    }

    // Declared before dir_, which is derived from it in SetUp(). The link made by
    // provide_fixture() lives in this directory.
    kstest::TempDir tmp_;
    // The path of tmp_ with a slash at its end; it stays empty until SetUp() has run.
    std::string dir_;
};

// Without the plug-in: each query's failure value, for both modules that reach the Vulkan queries.
TEST_F(VkApiTest, WithoutTheVulkanPluginEveryQueryAnswersItsFailureValue) {
    struct Case {
        // A Lua expression without "return": it is pasted between the brackets of table.pack(), so
        // a call may give no value, one value or several.
        const char* call;
        const char* expected; // the results, written as Lua would print them, joined by blanks
    };
    // The expected texts also pin the Lua number type, because tostring() writes an integer zero
    // as 0 and a float zero as 0.0. The f32 rows must therefore answer floats and the count and
    // u64 rows integers. An empty text stands for an empty string, or for a call that returns
    // nothing; a nil would appear as the word nil.
    const Case cases[] = {
        {"kz_vk.get_num_gpus()", "0"},
        {"kz_vk.gpu_get_name(0)", ""},
        {"kz_vk.gpu_is_extension_supported(0, 'VK_KHR_swapchain')", "false"},
        {"kz_vk.gpu_is_extension_supported_v2(0, 'VK_KHR_swapchain')", "false"},
        {"kz_vk.instance_get_num_layers()", "0"},
        {"kz_vk.instance_get_extension_name(0)", ""},
        {"kz_vk.gpu_get_device_id(0)", "0 0"},
        {"kz_vk.gpu_get_api_version(0)", "0 0 0"},
        {"kz_vk.gpu_get_nvidia_driver_version(0)", "0 0 0 0"},
        {"kz_vk.gpu_get_heap_size(0, 0)", "0"},
        {"kz_vk.get_physical_device_limit_type(0, 4)", ""},
        {"kz_vk.get_physical_device_limit_f32(0, 0)", "0.0 0.0 0.0"},
        {"kz_vk.get_physical_device_limit_u64(0, 0)", "0 0 0"},
        {"kz_vk.driver_properties_khr_get_value_1i(0, 'driverID')", "0"},
        {"kz_vk.driver_properties_khr_get_value_str(0, 'driverName')", ""},
        // The window renderer is OpenGL: its explicit-API answers are 0.
        {"kz_vk.gpu_get_limit_ui32(0, 'maxImageDimension2D')", "0"},
        {"kz_vk.gpu_get_limit_f32(0, 'maxSamplerAnisotropy')", "0.0"},
        {"kz_vk.gpu_get_limit_4f32(0, 'pointSizeRange')", "0.0 0.0 0.0 0.0"},
        {"kz_vk.mesh_shader_get_property_value_nv(0, 'maxTaskWorkGroupSize')", "0 0 0"},
        {"kz_vk.raytracing_acceleration_structure_get_property_value_u64(0, 'maxGeometryCount')", "0"},
        {"kz_renderer.vk_get_num_gpus()", "0"},
        {"kz_renderer.vk_gpu_get_name(0)", ""},
        {"kz_renderer.vk_gpu_is_extension_supported(0, 'VK_KHR_swapchain')", "false"},
        {"kz_renderer.vk_get_physical_device_limit_f32(0, 0)", "0.0 0.0 0.0"},
        {"kz_renderer.vk_gpu_get_limit_4f32(0, 'pointSizeRange')", "0.0 0.0 0.0 0.0"},
        {"kz_renderer.vk_gpu_get_limit_f32(0, 'maxSamplerAnisotropy')", "0.0"},
        {"kz_renderer.vk_get_feature_state(0, 'geometryShader')", "0"},
    };
    for (const Case& c : cases) {
        // The rows share one assertion, so the trace is what tells which call failed.
        SCOPED_TRACE(c.call);
        // table.pack() stores the number of results in t.n, which counts nils too, and each result
        // is made a string before table.concat() joins them. For example gpu_get_device_id(0)
        // packs 0 and 0 with n = 2 and gives "0 0".
        EXPECT_EQ(c.expected,
                  text_of(std::string("local t = table.pack(") + c.call +
                          ") for i = 1, t.n do t[i] = tostring(t[i]) end return table.concat(t, ' ')"));
    }
    // The start value is one that the call would not write by chance. The C function reports
    // failure through its result and leaves the output at 77, whereas the Lua function above turns
    // the same failure into a plain 0.
    unsigned int count = 77;
    EXPECT_EQ(0, ksl_vk_get_num_gpus(0, &count));
    EXPECT_EQ(77u, count);
    // An explicit start fails as well while the search directory is empty. The two cleanups after
    // it show that cleaning up answers 1 with nothing loaded, and again when repeated.
    EXPECT_EQ(0, ksl_vk_init(nullptr));
    EXPECT_EQ(1, ksl_vk_cleanup());
    EXPECT_EQ(1, ksl_vk_cleanup());
}

// A failed load is remembered: a plug-in that appears later is not picked up by the queries, only
// by an explicit start.
TEST_F(VkApiTest, AFailedLoadIsNotTriedAgainByTheQueries) {
    // The number of plug-ins is taken before the first query, so that the comparison below covers
    // both the failed load and the query made after the link appears.
    const unsigned int plugins = ksc::PluginMgr::get()->get_num_plugins();
    unsigned int count = 0;
    // This first query makes the load attempt that fails. It has to come before provide_fixture(),
    // or there would be no failure to remember.
    EXPECT_EQ(0, ksl_vk_get_num_gpus(0, &count));
    provide_fixture();
    EXPECT_EQ(0, ksl_vk_get_num_gpus(0, &count));
    // The result 0 alone could also come from a plug-in that was loaded and then gave no answer.
    // The unchanged count shows that nothing was loaded at all.
    EXPECT_EQ(plugins, ksc::PluginMgr::get()->get_num_plugins());
    // ksl_vk_init() tries the load again in spite of the remembered failure, and from then on the
    // queries are answered by the fixture, which reports two GPUs.
    EXPECT_EQ(1, ksl_vk_init("late"));
    EXPECT_EQ(1, ksl_vk_get_num_gpus(0, &count));
    EXPECT_EQ(2u, count);
}

// No explicit start is made here: the first query loads the plug-in by itself, since the link is
// in place before any query has failed. The values compared are the fixture's fixed answers, so a
// change in the fixture has to be matched here.
TEST_F(VkApiTest, TheFixtureAnswersComeThroughWhole) {
    provide_fixture();
    EXPECT_EQ(2, integer_of("return kz_vk.get_num_gpus()"));
    EXPECT_EQ(2, integer_of("return kz_renderer.vk_get_num_gpus()"));
    // The prefix "gpu0-" has 5 characters and 58 more follow, which makes 63: the longest name
    // that fits a 64-byte buffer with its terminator. It must come back uncut through both
    // modules.
    const std::string name63 = "gpu0-" + std::string(58, 'a');
    EXPECT_EQ(name63, text_of("return kz_vk.gpu_get_name(0)"));
    EXPECT_EQ(name63, text_of("return kz_renderer.vk_gpu_get_name(0)"));
    // 80 characters are cut to 63.
    EXPECT_EQ("gpu1-" + std::string(58, 'b'), text_of("return kz_vk.gpu_get_name(1)"));
    // The fixture has GPUs 0 and 1, so index 2 is the first one out of range. It gives an empty
    // string, not a Lua error.
    EXPECT_EQ("", text_of("return kz_vk.gpu_get_name(2)"));
    // The C function takes no buffer size, so the caller has to provide the 64 bytes: 63
    // characters and the terminator.
    char name[64];
    // The buffer is filled with a non-zero byte so that the length of 63 measured below proves
    // that the call wrote the terminator itself, and did not rely on a zeroed buffer.
    memset(name, 'x', sizeof(name));
    EXPECT_EQ(1, ksl_vk_gpu_get_name(0, 1, name));
    EXPECT_EQ(63u, strlen(name));

    EXPECT_EQ("true false",
              text_of("return tostring(kz_vk.gpu_is_extension_supported(1, 'VK_KHR_swapchain')) .. "
                      "' ' .. tostring(kz_vk.gpu_is_extension_supported(1, 'VK_KHR_other'))"));
    // run() leaves the values in results and a message in error. The count is asserted before the
    // elements are read, because indexing a shorter vector would be undefined behaviour.
    ASSERT_TRUE(run("return kz_vk.gpu_get_api_version(0)")) << error;
    ASSERT_EQ(3u, results.size());
    EXPECT_EQ(1, results[0].integer);
    EXPECT_EQ(3, results[1].integer);
    EXPECT_EQ(250, results[2].integer);

    // A limit index and the type text expected for it. Indices 7 and 9 have no type and give the
    // empty string, which is also the answer for index 4 when there is no plug-in.
    struct LimitType {
        int index;
        const char* text;
    };
    // The elements name their type because a list of bare braces gives the compiler nothing to
    // deduce the loop's range from.
    for (const LimitType& t : {LimitType{0, "1u32"}, LimitType{4, "3u32"}, LimitType{6, "2f32"},
                               LimitType{7, ""}, LimitType{9, ""}}) {
        // The index is part of a Lua string built in the loop, so the trace is needed to see which
        // one failed.
        SCOPED_TRACE(t.index);
        EXPECT_EQ(t.text,
                  text_of("return kz_vk.get_physical_device_limit_type(0, " + std::to_string(t.index) + ")"));
    }
    // Numbers come back as Lua floats, 64-bit values with all their bits.
    EXPECT_EQ("float 0.5 1.5 2.5", text_of("local x, y, z = kz_vk.get_physical_device_limit_f32(0, 0) "
                                           "return math.type(x) .. ' ' .. x .. ' ' .. y .. ' ' .. z"));
    // 1099511627776 is 2 to the 40th, which a cut to 32 bits would turn into 0. The -1 is a value
    // with all 64 bits set, since Lua integers are signed. Had the numbers passed through a float,
    // the joined text would show a decimal point or an exponent.
    EXPECT_EQ("1099511627776 -1 7",
              text_of("local x, y, z = kz_renderer.vk_get_physical_device_limit_u64(0, 0) "
                      "return x .. ' ' .. y .. ' ' .. z"));
}

// The window-renderer calls of the module act on the GL window.
TEST_F(VkApiTest, ViewportScissorAndClearActOnTheWindow) {
    // The colour arguments come as red, green, blue and alpha, so 0, 0, 1, 1 is opaque blue; the
    // last argument is the depth. This first clear gives the background against which the limited
    // clear below is judged.
    ASSERT_TRUE(run("kz_vk.set_viewport_scissor(0, 0, 32, 32)\n"
                    "kz_vk.clear_color_depth_buffers(0, 0, 1, 1, 1)"))
        << error;
    // The extra brackets around the array are needed: the preprocessor does not treat braces as
    // grouping and would split the macro argument at the commas.
    EXPECT_EQ((std::array<unsigned char, 4>{0, 0, 255, 255}), center_pixel());
    // In OpenGL a clear ignores the viewport and keeps to the scissor box only while the scissor
    // test is on. The test is therefore switched on before the 8 by 8 box is set and red is
    // cleared, and switched off again at the end so that later drawing is not clipped.
    ASSERT_TRUE(run("kz_renderer.set_scissor_state(1)\n"
                    "kz_vk.set_viewport_scissor(0, 0, 8, 8)\n"
                    "kz_vk.clear_color_depth_buffers(1, 0, 0, 1, 1)\n"
                    "kz_renderer.set_scissor_state(0)"))
        << error;
    // Pixel (2, 2) lies inside the 8 by 8 box and turns red. The centre lies outside and keeps the
    // blue of the first clear; without the scissor state it would be red too.
    EXPECT_EQ((std::array<unsigned char, 4>{255, 0, 0, 255}), pixel(2, 2));
    EXPECT_EQ((std::array<unsigned char, 4>{0, 0, 255, 255}), center_pixel());
    EXPECT_EQ(1, integer_of("return kz_vk.get_type()"));
    EXPECT_EQ("OpenGL", text_of("return kz_vk.get_api_name()"));
}

// The explicit-API objects on the OpenGL renderer: what each call answers when the renderer leaves
// the operation empty, through both modules. Engine nodes that a call needs are looked up first.
TEST_F(VkApiTest, ExplicitApiCallsGiveTheOpenGlAnswers) {
    // The five ids are kept as Lua globals, so the call texts in the table can use them by name. R
    // and P are read back further down for the C calls that need a real render target and a real
    // program.
    ASSERT_TRUE(run("B = kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 64, '')\n"
                    "M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                    "C = kz_camera.create_persp(60, 1, 1, 100)\n"
                    "P = kz_gpu_program.create_empty('explicit')\n"
                    "R = kz_render_target.create(8, 8)"))
        << error;
    struct Case {
        const char* call;
        const char* expected;
    };
    // The value 4294967295 is -1 read as an unsigned 32-bit number: the index the Lua functions
    // start with and return when the renderer was not asked. It differs from the 0 that the
    // renderer writes for an addition it does not carry out, so the rows tell the two cases apart.
    // C is an existing node but a camera, so as a render target it is refused like an id of 0.
    // Note also that wait_for_gpu() returns 1 in kz_vk and no value in kz_renderer.
    const Case cases[] = {
        {"kz_vk.descriptorset_create()", "-1"},
        {"kz_renderer.vk_descriptorset_create()", "-1"},
        {"kz_vk.descriptorset_kill(-1)", ""},
        {"kz_vk.descriptorset_add_resource_gpu_buffer(-1, B, 0, 1)", "0"},
        {"kz_renderer.vk_descriptorset_add_resource_gpu_buffer(-1, B, 0, 1)", "0"},
        // Without the buffer nothing is asked and the index stays unset.
        {"kz_vk.descriptorset_add_resource_gpu_buffer(-1, 999, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_add_resource_texture(-1, 999, 0, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_add_resource_rt_color(-1, R, 0, 0, 0, 1)", "1"},
        {"kz_vk.descriptorset_add_resource_rt_color(-1, 0, 0, 0, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_add_resource_rt_color(-1, C, 0, 0, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_add_all_geometry_cores_vertices(-1, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_build_geometries_indices_arrays(-1, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_add_resource_vertex_buffer(-1, M, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_add_resource_index_buffer(-1, 999, 0, 1)", "4294967295"},
        {"kz_vk.descriptorset_push_constant_4x4f(-1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1)",
         ""},
        {"kz_vk.descriptorset_push_constant_camera_view_matrix(-1, C, 0, 1)", ""},
        {"kz_vk.frame_get_active_command_buffer_index()", "0"},
        {"kz_vk.frame_command_buffer_begin()", ""},
        {"kz_vk.swapchain_get_image_count()", "0"},
        {"kz_vk.swapchain_get_current_image_index()", "0"},
        {"kz_vk.swapchain_get_reset_counter()", "0"},
        {"kz_vk.swapchain_has_changed()", "0"},
        {"kz_vk.wait_for_gpu()", "1"},
        {"kz_renderer.vk_swapchain_has_changed()", "0"},
        {"kz_renderer.wait_for_gpu()", ""},
        // Lists, pipeline states and samplers: none exists, the calls still reach the renderer.
        {"kz_vk.pipeline_build(1, 0)", "1"},
        {"kz_vk.pipeline_build_v2(1, 0, 0)", "1"},
        {"kz_renderer.pipeline_state_build(1)", "1"},
        {"kz_renderer.vk_pipeline_state_build_v3(1, 2, 3)", "1"},
        {"kz_vk.pipeline_bind(1)", ""},
        {"kz_vk.sampler_bind(1)", ""},
        {"kz_vk.command_buffer_begin(1.7)", ""},
        {"kz_vk.render_pass_begin(1, 1)", ""},
        {"kz_vk.command_buffer_op(1, 'begin')", "0"},
        {"kz_vk.command_buffer_op(1, 'Begin')", "0"},
        {"kz_renderer.osd_init(0, 'font', 12)", "0"},
        {"kz_renderer.osd_text2d(1, 2, 1, 1, 1, 1, 'text')", ""},
        {"kz_renderer.d3d12_font_add_text(0, 1, 2, 1, 1, 1, 1, 5)", ""},
        {"kz_vk.storage_image_create(16, 16, 1)", "0"},
        {"kz_vk.storage_image_kill(1)", ""},
        {"kz_vk.storage_image_copy_to_texture(1, 999)", ""},
        {"kz_vk.render_target_copy_color(1, 2, 0)", ""},
        // Creators make nothing: the ids stay 0 (the font's is the renderer's answer).
        {"kz_renderer.pipeline_state_create('state', P, '')", "0"},
        {"kz_vk.pipeline_create('state', P, '')", "0"},
        {"kz_renderer.command_list_create()", "0"},
        {"kz_renderer.command_list_create(1)", "0"},
        {"kz_renderer.command_list_create_bundle()", "0"},
        {"kz_renderer.vk_command_buffer_create(1, 0)", "0"},
        {"kz_vk.command_buffer_create(0)", "0"},
        {"kz_renderer.texture_sampler_create('TRILINEAR', 'CLAMP', 4, 0)", "0"},
        {"kz_vk.sampler_create()", "0"},
        {"kz_renderer.d3d12_font_create('Mono', 12, '', '', 0)", "0"},
        {"kz_renderer.pipeline_state_set_attrib_4i(1, 'BLENDING', 1, 0, 0, 0)", ""},
        {"kz_vk.pipeline_set_attrib_4f(1, 'LINE_WIDTH', 2, 0, 0, 0)", ""},
        {"kz_renderer.vk_command_list_render_pass_begin_v2(1, 0, 1)", ""},
        {"kz_renderer.vk_render_pass_begin_v2(1, 0, 1)", ""},
        {"kz_renderer.vk_render_pass_begin_v3(1, 0, 0, 0, 1, 1, 0, 1)", ""},
        {"kz_vk.render_pass_begin_v3(1, 0, 0, 0, 1, 1, 0, 1)", ""},
        {"kz_vk.push_constant_4f(1, -1, 1, 2, 3, 4, 0, 1)", ""},
        {"kz_vk.push_constant_1i(1, -1, 5, 0, 1)", ""},
        // Resources the renderer does not add: its 0 is written.
        {"kz_vk.descriptorset_add_resource_empty_texture_array(-1, 4, 0, 1)", "0"},
        {"kz_vk.descriptorset_update_resource_texture_array(-1, 0, 0, 999, 0)", ""},
        {"kz_vk.descriptorset_add_resource_storage_image(-1, 1, 0, 1)", "0"},
        {"kz_vk.descriptorset_add_resource_storage_image_from_texture(-1, 999, 0, 1)", "0"},
        {"kz_vk.descriptorset_add_resource_storage_image_from_render_target(-1, 1, 0, 0, 1)", "0"},
        {"kz_vk.descriptorset_update_resource_storage_image_from_render_target(-1, 0, 1, 0, 0, 1)", ""},
        {"kz_vk.descriptorset_add_raytracing_storage_image(-1, 0, 0, 1)", "0"},
        {"kz_vk.descriptorset_update_raytracing_storage_image(-1, 0, 0, 0, 1)", ""},
        {"kz_vk.descriptorset_add_raytracing_tlas(-1, 0, 0, 1)", "0"},
        // Ray tracing: nothing is made or built.
        {"kz_vk.raytracing_new(0)", "0"},
        {"kz_vk.raytracing_blas_add_geometry(0, M)", "0"},
        {"kz_vk.raytracing_build_blas(0)", "0"},
        {"kz_vk.raytracing_tlas_add_instance_data(0, M, 0, 0, 0)", "0"},
        {"kz_vk.raytracing_tlas_add_instance_data_v2(0, 1, 2, 3, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0)", "0"},
        {"kz_vk.raytracing_tlas_add_instance_data_v3(0, 1, 2, 3, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0)", "0"},
        {"kz_vk.raytracing_tlas_add_instance_data_v4(0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, "
         "0, 0)",
         "0"},
        {"kz_vk.raytracing_tlas_update_instance_transform(0, 0, M)", "1"},
        {"kz_vk.raytracing_tlas_update_instance_transform_v4(0, 0, 1)", "1"},
        {"kz_vk.raytracing_build_tlas(0)", "0"},
        {"kz_vk.raytracing_update_tlas(0)", "0"},
        {"kz_vk.raytracing_set_ray_recursion_depth(0, 4)", ""},
        {"kz_vk.raytracing_pipeline_build(0, 1, 0, 0)", "0"},
        {"kz_vk.raytracing_pipeline_bind(1, 1)", "0"},
        {"kz_vk.raytracing_descriptorset_bind(1, -1)", "0"},
        {"kz_vk.raytracing_shader_binding_table_build(0, 1)", "0"},
        {"kz_vk.raytracing_raytrace(1, 16, 16, 1, 0, 0)", "0"},
        {"kz_vk.raytracing_create_storage_image(0, 16, 16, 3)", "0"},
        {"kz_vk.raytracing_copy_storage_image_to_render_target(0, 1, 0)", ""},
    };
    // The rows run in order on one window and one Lua state, and each result is turned into text
    // the same way as in the test without the plug-in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.expected,
                  text_of(std::string("local t = table.pack(") + c.call +
                          ") for i = 1, t.n do t[i] = tostring(t[i]) end return table.concat(t, ' ')"));
    }
    // The C answers: 1 once the renderer was asked, 0 without the node or for the handle 0.
    int ds = 5;
    // The output starts at 5, so the -1 read afterwards must have been written by the call. The
    // result is 1 all the same: it says that the renderer was asked, not that a set was made.
    EXPECT_EQ(1, ksl_renderer_descriptorset_create(0, &ds));
    EXPECT_EQ(-1, ds);
    EXPECT_EQ(0, ksl_renderer_descriptorset_create(0, nullptr));
    // The handle 0 is turned away before the renderer is reached, while -1, the handle that the
    // creation gave, is passed on.
    EXPECT_EQ(0, ksl_renderer_descriptorset_kill(0, 0));
    EXPECT_EQ(1, ksl_renderer_descriptorset_kill(0, -1));
    EXPECT_EQ(0, ksl_renderer_descriptorset_push_geometry_core(0, -1, 999));
    EXPECT_EQ(0, ksl_renderer_descriptorset_push_constant_object_matrix(0, -1, 999, 0, 0));
    // A null vector is refused with 0; the renderer would have no values to read.
    EXPECT_EQ(0, ksl_renderer_descriptorset_push_constant_4f(0, -1, nullptr, 0, 0));
    // The same pattern as above: the start value 9 must be replaced by 0 on success, and a null
    // output makes the call answer 0.
    unsigned int count = 9;
    EXPECT_EQ(1, ksl_renderer_swapchain_get_buffer_count(0, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0, ksl_renderer_swapchain_get_buffer_count(0, nullptr));
    EXPECT_EQ(1, ksl_renderer_vk_frame_command_buffer_end(0, true, false));
    EXPECT_EQ(1, ksl_renderer_descriptorset_build(0, -1));
    EXPECT_EQ(1, ksl_renderer_descriptorset_bind(0, -1));
    // The frame's command-buffer index is written when an output is given, and answered either way.
    int active = 9;
    EXPECT_EQ(1, ksl_renderer_vk_frame_get_active_command_buffer_index(0, &active));
    EXPECT_EQ(0, active);
    EXPECT_EQ(1, ksl_renderer_vk_frame_get_active_command_buffer_index(0, nullptr));
    // A render target's resources need the target: without it nothing is asked, nothing written.
    const int target = static_cast<int>(integer_of("return R"));
    // The start value survives the refused call with the unknown id 999999 and is replaced by 1 in
    // the call with the real target. The order matters: the other way round, the check for an
    // untouched output would not be looking at the start value.
    unsigned int rt_index = 9;
    EXPECT_EQ(0, ksl_renderer_descriptorset_add_resource_rt_color(0, -1, 999999, 0, 0, 0, 1, &rt_index));
    EXPECT_EQ(9u, rt_index);
    EXPECT_EQ(1, ksl_renderer_descriptorset_add_resource_rt_color(0, -1, target, 0, 0, 0, 1, &rt_index));
    EXPECT_EQ(1u, rt_index);
    EXPECT_EQ(0, ksl_renderer_descriptorset_update_resource_rt_color(0, -1, 0, 999999, 0, 0, 0, 1));
    EXPECT_EQ(1, ksl_renderer_descriptorset_update_resource_rt_color(0, -1, 0, target, 0, 0, 0, 1));
    // One finished C call: its name for the message, what it returned and what it should have
    // returned.
    struct CCase {
        const char* what;
        int result;
        int expected;
    };
    // The calls are made while the array is being initialised, in the order of the rows, so all of
    // them have run before the first comparison. The id 1 names no list, pipeline state or sampler
    // here. An expected 1 therefore means only that the call was passed on, and must not be read
    // as a sign that anything was done.
    const CCase c_cases[] = {
        {"command_list_kill", ksl_renderer_command_list_kill(0, 1), 1},
        {"command_list_set_current", ksl_renderer_command_list_set_current(0, 1), 1},
        {"command_list_open", ksl_renderer_command_list_open(0, 1), 1},
        {"command_list_close", ksl_renderer_command_list_close(0, 1), 1},
        {"command_list_reset", ksl_renderer_command_list_reset(0, 1), 1},
        {"command_list_execute", ksl_renderer_command_list_execute(0, 1), 1},
        {"command_list_execute_secondary_cmd", ksl_renderer_command_list_execute_secondary_cmd(0, 1, 2), 1},
        {"command_list_execute_all_secondary_cmds",
         ksl_renderer_command_list_execute_all_secondary_cmds(0, 1), 1},
        {"command_list_render_pass_begin", ksl_renderer_command_list_render_pass_begin(0, 1, 1), 1},
        {"command_list_render_pass_end", ksl_renderer_command_list_render_pass_end(0, 1), 1},
        {"command_list_pipeline_barrier", ksl_renderer_command_list_pipeline_barrier(0, 1), 1},
        {"command_list_frame_begin", ksl_renderer_command_list_frame_begin(0, 1), 1},
        {"command_list_frame_end", ksl_renderer_command_list_frame_end(0, 1), 1},
        {"command_list_bundle_begin", ksl_renderer_command_list_bundle_begin(0, 1), 1},
        {"command_list_bundle_end", ksl_renderer_command_list_bundle_end(0, 1), 1},
        {"command_list_set_swapchain_buffer_index",
         ksl_renderer_command_list_set_swapchain_buffer_index(0, 1, 2), 1},
        {"set_next_frame_command_buffer", ksl_renderer_set_next_frame_command_buffer(0, 1), 1},
        {"vk_command_buffer_op begin", ksl_renderer_vk_command_buffer_op(0, 1, "begin"), 0},
        {"vk_command_buffer_op null", ksl_renderer_vk_command_buffer_op(0, 1, nullptr), 0},
        {"pipeline_state_kill", ksl_renderer_pipeline_state_kill(0, 1), 1},
        {"pipeline_state_build", ksl_renderer_pipeline_state_build(0, 1, 0), 1},
        {"pipeline_state_build_v3", ksl_renderer_pipeline_state_build_v3(0, 1, 0, 0), 1},
        {"pipeline_state_bind", ksl_renderer_pipeline_state_bind(0, 1), 1},
        {"texture_sampler_kill", ksl_renderer_texture_sampler_kill(0, 1), 1},
        {"texture_sampler_bind", ksl_renderer_texture_sampler_bind(0, 1), 1},
        {"texture_sampler_d3d12_bind_root", ksl_renderer_texture_sampler_d3d12_bind_root(0), 1},
        {"d3d12_bind_framebuffer", ksl_renderer_d3d12_bind_framebuffer(0, 1), 1},
        {"d3d12_set_graphics_root_constant_u32", ksl_renderer_d3d12_set_graphics_root_constant_u32(0, 1, 2),
         1},
        {"d3d12_font_reset_all_text_counters", ksl_renderer_d3d12_font_reset_all_text_counters(0), 1},
        {"d3d12_font_reset_text_counter", ksl_renderer_d3d12_font_reset_text_counter(0, 1), 1},
        {"d3d12_add_text", ksl_renderer_d3d12_add_text(0, 1, 0, 0, 1, 1, 1, 1, "text"), 1},
        {"evga_osd_init", ksl_renderer_evga_osd_init(0, 1, "font", 1.0f), 0},
        {"evga_osd_terminate", ksl_renderer_evga_osd_terminate(0), 1},
        {"evga_osd_text_reset", ksl_renderer_evga_osd_text_reset(0), 1},
        {"evga_osd_text2d", ksl_renderer_evga_osd_text2d(0, 1, 2, 1, 1, 1, 1, "text"), 1},
        {"evga_osd_draw_font", ksl_renderer_evga_osd_draw_font(0, 1, 2, 3), 0},
        {"evga_osd_draw_traingle", ksl_renderer_evga_osd_draw_traingle(0, 1), 0},
        {"swapchain_has_changed", ksl_renderer_swapchain_has_changed(0), 0},
        {"wait_for_gpu_completion", ksl_renderer_wait_for_gpu_completion(0), 1},
        {"vk_kill_storage_image", ksl_renderer_vk_kill_storage_image(0, 1), 1},
        {"vk_texture_copy_from_storage_image no texture",
         ksl_renderer_vk_texture_copy_from_storage_image(0, 1, 999), 0},
        {"vk_gpu_render_target_copy_from_storage_image",
         ksl_renderer_vk_gpu_render_target_copy_from_storage_image(0, 1, 1, 0), 0},
        {"render_target_copy_color", ksl_renderer_render_target_copy_color(0, 1, 2, 0), 0},
        {"render_target_update_color_layout", ksl_renderer_render_target_update_color_layout(0, 1, 0, 2), 0},
    };
    for (const CCase& c : c_cases)
        EXPECT_EQ(c.expected, c.result) << c.what;
    // Creating a storage image reports 1 and overwrites the output with 0. The other creators
    // below behave differently: they report 0 and do not touch the output, so a caller cannot
    // treat the two kinds alike.
    int image = 7;
    EXPECT_EQ(1, ksl_renderer_vk_create_storage_image(0, &image, 16, 16, 1));
    EXPECT_EQ(0, image);
    // Creations that make nothing give 0 and leave the id alone; a missing program is not asked for.
    const int program = integer_of("return P");
    // One variable serves the five failing creations that follow. A single check for 7 after them
    // is enough, as a write by any of them would remain visible unless it happened to be 7.
    int made = 7;
    EXPECT_EQ(0, ksl_renderer_pipeline_state_create(0, &made, "state", program, nullptr));
    EXPECT_EQ(0, ksl_renderer_pipeline_state_create(0, &made, "state", 999, nullptr));
    EXPECT_EQ(0, ksl_renderer_command_list_create(0, &made, 1));
    EXPECT_EQ(0, ksl_renderer_vk_command_buffer_create(0, 1, &made, 0));
    EXPECT_EQ(0, ksl_renderer_texture_sampler_create(0, &made, "NONE", "WRAP", 1.0f, 0));
    EXPECT_EQ(7, made);
    // The font is the exception among these creators: the call reports 1 and stores the renderer's
    // id, here 0. The size 1e30 is far beyond the range of an int and the null texts give no
    // names, and the call still has to come back normally.
    EXPECT_EQ(1, ksl_renderer_d3d12_font_create(0, &made, "Mono", 1e30f, nullptr, nullptr, 0));
    EXPECT_EQ(0, made);
    // This is filled by the row for the empty texture array while the table below is being built.
    // The other rows with an index output pass null, which shows that this output is optional.
    unsigned int index = 9;
    // These rows mix the kinds of 0: a refused null argument, a mesh or texture that does not
    // exist, a renderer that answers 0, and a window id that names no window. The rows with 1 are
    // calls that were passed on although the renderer does nothing for them.
    const CCase more_cases[] = {
        {"pipeline_state_set_attrib_4i",
         ksl_renderer_pipeline_state_set_attrib_4i(0, 1, "BLENDING", 1, 0, 0, 0), 0},
        {"pipeline_state_set_attrib_4i null",
         ksl_renderer_pipeline_state_set_attrib_4i(0, 1, nullptr, 1, 0, 0, 0), 0},
        {"pipeline_state_set_attrib_4f",
         ksl_renderer_pipeline_state_set_attrib_4f(0, 1, "LINE_WIDTH", 2, 0, 0, 0), 0},
        {"render_pass_begin_v2", ksl_renderer_command_list_render_pass_begin_v2(0, 1, 0, 1), 0},
        {"render_pass_begin_v3", ksl_renderer_command_list_render_pass_begin_v3(0, 1, nullptr, 0, 1), 0},
        {"add_resource_empty_texture_array",
         ksl_renderer_descriptorset_add_resource_empty_texture_array(0, -1, 4, 0, 1, &index), 1},
        {"update_resource_texture_array no texture",
         ksl_renderer_descriptorset_update_resource_texture_array(0, -1, 0, 0, 999, 0), 0},
        {"add_resource_storage_image",
         ksl_renderer_descriptorset_add_resource_storage_image(0, -1, 1, 0, 0, 0, 0, 1, nullptr), 1},
        {"update_resource_storage_image",
         ksl_renderer_descriptorset_update_resource_storage_image(0, -1, 0, 1, 0, 0, 0, 0, 1), 0},
        {"add_raytracing_storage_image",
         ksl_renderer_descriptorset_add_raytracing_storage_image(0, -1, 0, 0, 1, nullptr), 1},
        {"update_raytracing_storage_image",
         ksl_renderer_descriptorset_update_raytracing_storage_image(0, -1, 0, 0, 0, 1), 0},
        {"add_raytracing_tlas", ksl_renderer_descriptorset_add_raytracing_tlas(0, -1, 0, 0, 1, nullptr), 1},
        {"push_constant_4f null", ksl_renderer_push_constant_4f(0, 1, -1, nullptr, 0, 1), 0},
        {"push_constant_1f", ksl_renderer_push_constant_1f(0, 1, -1, 1.0f, 0, 1), 1},
        {"raytracing_new", ksl_renderer_vk_raytracing_new(0, 0), 0},
        {"raytracing_build_mesh_blas no mesh", ksl_renderer_vk_raytracing_build_mesh_blas(0, 0, 999), 0},
        {"raytracing_build_mesh_tlas no mesh", ksl_renderer_vk_raytracing_build_mesh_tlas(0, 0, 999), 0},
        {"raytracing_blas_add_geometry no mesh", ksl_renderer_vk_raytracing_blas_add_geometry(0, 0, 999), 0},
        {"raytracing_build_blas", ksl_renderer_vk_raytracing_build_blas(0, 0), 0},
        {"raytracing_tlas_update_instance_transform",
         ksl_renderer_raytracing_tlas_update_instance_transform(0, 0, 0, 0, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, 0),
         1},
        {"raytracing_build_tlas", ksl_renderer_vk_raytracing_build_tlas(0, 0, true), 0},
        {"raytracing_update_tlas_instances", ksl_renderer_vk_raytracing_update_tlas_instances(0, 0), 0},
        {"raytracing_create_storage_image", ksl_renderer_vk_raytracing_create_storage_image(0, 0, 16, 16, 3),
         0},
        {"copy_from_raytracing_storage_image",
         ksl_renderer_vk_gpu_render_target_copy_from_raytracing_storage_image(0, 1, 0, 0), 0},
        {"raytracing_set_ray_recursion_depth", ksl_renderer_vk_raytracing_set_ray_recursion_depth(0, 0, 4),
         1},
        {"raytracing_pipeline_build", ksl_renderer_vk_raytracing_pipeline_build(0, 0, 1, 0, 0), 0},
        {"raytracing_pipeline_bind", ksl_renderer_vk_raytracing_pipeline_bind(0, 1, 1), 0},
        {"raytracing_descriptor_set_bind", ksl_renderer_vk_raytracing_descriptor_set_bind(0, 1, -1), 0},
        {"raytracing_shader_binding_table_build",
         ksl_renderer_vk_raytracing_shader_binding_table_build(0, 0, 1), 0},
        {"raytracing_raytrace", ksl_renderer_vk_raytracing_raytrace(0, 1, 16, 16, 1, 0, 0), 0},
        {"no window", ksl_renderer_command_list_create(77, nullptr, 0), 0},
    };
    for (const CCase& c : more_cases)
        EXPECT_EQ(c.expected, c.result) << c.what;
    // The 9 has become 0, so the call for the empty texture array wrote the renderer's answer. The
    // variable is then set to 9 again, or the next check could pass on this old 0.
    EXPECT_EQ(0u, index);
    index = 9;
    // No mesh, no matrix and none of the position, rotation and scale parts are given. The call
    // still answers 1 and writes index 0: missing transform parts are no reason to refuse an
    // instance.
    EXPECT_EQ(1, ksl_renderer_raytracing_tlas_add_instance_data(0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                                                nullptr, 0, 0, 0, 0, &index));
    EXPECT_EQ(0u, index);
    // No window: nothing is asked.
    EXPECT_EQ(0, ksl_renderer_command_list_open(77, 1));
    EXPECT_EQ(0, ksl_renderer_descriptorset_build(77, -1));
}

// Every explicit-API call, on a window id that names no window: 0, and nothing written.
TEST_F(VkApiTest, EveryExplicitApiCallAnswersZeroWithoutAWindow) {
    const int kNoWindow = 77;
    // The outputs are shared by every row that takes one, so two checks at the end cover them all.
    // Their start values differ from the 0 that a creation or an addition on the OpenGL window
    // would write.
    int id = 7;
    unsigned int index = 9;
    // Real arrays are passed, not null. A null pointer makes some of these calls answer 0 by
    // itself, which would hide whether the window was checked. The attribute names and the "begin"
    // in the table are valid words for the same reason.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int values[4] = {1, 2, 3, 4};
    // There is no expected value per row because the answer is 0 for all of them.
    struct Case {
        const char* what;
        int result;
    };
    // All calls are made while the array is initialised. The ids are 1 and not 0 because 0 can be
    // refused for its own sake, as with ksl_renderer_descriptorset_kill(). Some calls answer 0 on
    // the OpenGL window too; for those a row shows only that an unknown window id is handled. A
    // new call that takes a window id should get a row here.
    const Case cases[] = {
        {"descriptorset_create", ksl_renderer_descriptorset_create(kNoWindow, &id)},
        {"descriptorset_kill", ksl_renderer_descriptorset_kill(kNoWindow, 1)},
        {"descriptorset_add_resource_gpu_buffer",
         ksl_renderer_descriptorset_add_resource_gpu_buffer(kNoWindow, 1, 1, 1, 1, &index)},
        {"descriptorset_update_resource_gpu_buffer",
         ksl_renderer_descriptorset_update_resource_gpu_buffer(kNoWindow, 1, 1, 1, 1, 1)},
        {"descriptorset_push_geometry_core", ksl_renderer_descriptorset_push_geometry_core(kNoWindow, 1, 1)},
        {"descriptorset_add_all_geometry_cores_vertices",
         ksl_renderer_descriptorset_add_all_geometry_cores_vertices(kNoWindow, 1, 1, 1, &index)},
        {"descriptorset_add_all_geometry_cores_indices",
         ksl_renderer_descriptorset_add_all_geometry_cores_indices(kNoWindow, 1, 1, 1, &index)},
        {"descriptorset_add_resource_vertex_buffer",
         ksl_renderer_descriptorset_add_resource_vertex_buffer(kNoWindow, 1, 1, 1, 1, &index)},
        {"descriptorset_add_resource_index_buffer",
         ksl_renderer_descriptorset_add_resource_index_buffer(kNoWindow, 1, 1, 1, 1, &index)},
        {"descriptorset_add_resource_texture",
         ksl_renderer_descriptorset_add_resource_texture(kNoWindow, 1, 1, 1, 1, 1, &index)},
        {"descriptorset_update_resource_texture",
         ksl_renderer_descriptorset_update_resource_texture(kNoWindow, 1, 1, 1, 1, 1, 1)},
        {"descriptorset_add_resource_rt_color",
         ksl_renderer_descriptorset_add_resource_rt_color(kNoWindow, 1, 1, 1, 1, 1, 1, &index)},
        {"descriptorset_update_resource_rt_color",
         ksl_renderer_descriptorset_update_resource_rt_color(kNoWindow, 1, 1, 1, 1, 1, 1, 1)},
        {"descriptorset_add_resource_empty_texture_array",
         ksl_renderer_descriptorset_add_resource_empty_texture_array(kNoWindow, 1, 1, 1, 1, &index)},
        {"descriptorset_update_resource_texture_array",
         ksl_renderer_descriptorset_update_resource_texture_array(kNoWindow, 1, 1, 1, 1, 1)},
        {"descriptorset_add_resource_storage_image",
         ksl_renderer_descriptorset_add_resource_storage_image(kNoWindow, 1, 1, 1, 1, 1, 1, 1, &index)},
        {"descriptorset_update_resource_storage_image",
         ksl_renderer_descriptorset_update_resource_storage_image(kNoWindow, 1, 1, 1, 1, 1, 1, 1, 1)},
        {"descriptorset_add_raytracing_storage_image",
         ksl_renderer_descriptorset_add_raytracing_storage_image(kNoWindow, 1, 1, 1, 1, &index)},
        {"descriptorset_update_raytracing_storage_image",
         ksl_renderer_descriptorset_update_raytracing_storage_image(kNoWindow, 1, 1, 1, 1, 1)},
        {"descriptorset_add_raytracing_tlas",
         ksl_renderer_descriptorset_add_raytracing_tlas(kNoWindow, 1, 1, 1, 1, &index)},
        {"descriptorset_build", ksl_renderer_descriptorset_build(kNoWindow, 1)},
        {"descriptorset_update", ksl_renderer_descriptorset_update(kNoWindow, 1)},
        {"descriptorset_bind", ksl_renderer_descriptorset_bind(kNoWindow, 1)},
        {"descriptorset_add_push_constant_range",
         ksl_renderer_descriptorset_add_push_constant_range(kNoWindow, 1, 1, 1, 1)},
        {"descriptorset_push_constant_1f",
         ksl_renderer_descriptorset_push_constant_1f(kNoWindow, 1, 1.0f, 1, 1)},
        {"descriptorset_push_constant_4f",
         ksl_renderer_descriptorset_push_constant_4f(kNoWindow, 1, matrix, 1, 1)},
        {"descriptorset_push_constant_4x4f",
         ksl_renderer_descriptorset_push_constant_4x4f(kNoWindow, 1, matrix, 1, 1)},
        {"descriptorset_push_constant_1i",
         ksl_renderer_descriptorset_push_constant_1i(kNoWindow, 1, 1, 1, 1)},
        {"descriptorset_push_constant_4i",
         ksl_renderer_descriptorset_push_constant_4i(kNoWindow, 1, values, 1, 1)},
        {"descriptorset_push_constant_object_matrix",
         ksl_renderer_descriptorset_push_constant_object_matrix(kNoWindow, 1, 1, 1, 1)},
        {"descriptorset_push_constant_camera_view_matrix",
         ksl_renderer_descriptorset_push_constant_camera_view_matrix(kNoWindow, 1, 1, 1, 1)},
        {"descriptorset_push_constant_camera_projection_matrix",
         ksl_renderer_descriptorset_push_constant_camera_projection_matrix(kNoWindow, 1, 1, 1, 1)},
        {"push_constant_1i", ksl_renderer_push_constant_1i(kNoWindow, 1, 1, 1, 1, 1)},
        {"push_constant_1f", ksl_renderer_push_constant_1f(kNoWindow, 1, 1, 1.0f, 1, 1)},
        {"push_constant_4f", ksl_renderer_push_constant_4f(kNoWindow, 1, 1, matrix, 1, 1)},
        {"swapchain_get_buffer_count", ksl_renderer_swapchain_get_buffer_count(kNoWindow, &index)},
        {"swapchain_get_current_buffer_index",
         ksl_renderer_swapchain_get_current_buffer_index(kNoWindow, &index)},
        {"swapchain_get_reset_counter", ksl_renderer_swapchain_get_reset_counter(kNoWindow, &id)},
        {"swapchain_has_changed", ksl_renderer_swapchain_has_changed(kNoWindow)},
        {"vk_frame_get_active_command_buffer_index",
         ksl_renderer_vk_frame_get_active_command_buffer_index(kNoWindow, &id)},
        {"vk_frame_set_active_command_buffer_index",
         ksl_renderer_vk_frame_set_active_command_buffer_index(kNoWindow, 1)},
        {"vk_frame_command_buffer_begin", ksl_renderer_vk_frame_command_buffer_begin(kNoWindow, true, true)},
        {"vk_frame_command_buffer_end", ksl_renderer_vk_frame_command_buffer_end(kNoWindow, true, true)},
        {"wait_for_gpu_completion", ksl_renderer_wait_for_gpu_completion(kNoWindow)},
        {"command_list_create", ksl_renderer_command_list_create(kNoWindow, &id, 1)},
        {"vk_command_buffer_create", ksl_renderer_vk_command_buffer_create(kNoWindow, 1, &id, 1)},
        {"command_list_kill", ksl_renderer_command_list_kill(kNoWindow, 1)},
        {"command_list_set_current", ksl_renderer_command_list_set_current(kNoWindow, 1)},
        {"command_list_open", ksl_renderer_command_list_open(kNoWindow, 1)},
        {"command_list_close", ksl_renderer_command_list_close(kNoWindow, 1)},
        {"command_list_reset", ksl_renderer_command_list_reset(kNoWindow, 1)},
        {"command_list_execute", ksl_renderer_command_list_execute(kNoWindow, 1)},
        {"command_list_execute_secondary_cmd",
         ksl_renderer_command_list_execute_secondary_cmd(kNoWindow, 1, 1)},
        {"command_list_execute_all_secondary_cmds",
         ksl_renderer_command_list_execute_all_secondary_cmds(kNoWindow, 1)},
        {"command_list_render_pass_begin", ksl_renderer_command_list_render_pass_begin(kNoWindow, 1, 1)},
        {"command_list_render_pass_begin_v2",
         ksl_renderer_command_list_render_pass_begin_v2(kNoWindow, 1, 1, 1)},
        {"command_list_render_pass_begin_v3",
         ksl_renderer_command_list_render_pass_begin_v3(kNoWindow, 1, matrix, 1, 1)},
        {"command_list_render_pass_end", ksl_renderer_command_list_render_pass_end(kNoWindow, 1)},
        {"command_list_pipeline_barrier", ksl_renderer_command_list_pipeline_barrier(kNoWindow, 1)},
        {"command_list_frame_begin", ksl_renderer_command_list_frame_begin(kNoWindow, 1)},
        {"command_list_frame_end", ksl_renderer_command_list_frame_end(kNoWindow, 1)},
        {"command_list_bundle_begin", ksl_renderer_command_list_bundle_begin(kNoWindow, 1)},
        {"command_list_bundle_end", ksl_renderer_command_list_bundle_end(kNoWindow, 1)},
        {"command_list_set_swapchain_buffer_index",
         ksl_renderer_command_list_set_swapchain_buffer_index(kNoWindow, 1, 1)},
        {"set_next_frame_command_buffer", ksl_renderer_set_next_frame_command_buffer(kNoWindow, 1)},
        {"pipeline_state_create", ksl_renderer_pipeline_state_create(kNoWindow, &id, "x", 1, "x")},
        {"pipeline_state_kill", ksl_renderer_pipeline_state_kill(kNoWindow, 1)},
        {"pipeline_state_build", ksl_renderer_pipeline_state_build(kNoWindow, 1, 1)},
        {"pipeline_state_build_v3", ksl_renderer_pipeline_state_build_v3(kNoWindow, 1, 1, 1)},
        {"pipeline_state_bind", ksl_renderer_pipeline_state_bind(kNoWindow, 1)},
        {"texture_sampler_create",
         ksl_renderer_texture_sampler_create(kNoWindow, &id, "NONE", "CLAMP", 1.0f, 1)},
        {"texture_sampler_kill", ksl_renderer_texture_sampler_kill(kNoWindow, 1)},
        {"texture_sampler_bind", ksl_renderer_texture_sampler_bind(kNoWindow, 1)},
        {"texture_sampler_d3d12_bind_root", ksl_renderer_texture_sampler_d3d12_bind_root(kNoWindow)},
        {"d3d12_bind_framebuffer", ksl_renderer_d3d12_bind_framebuffer(kNoWindow, 1)},
        {"d3d12_set_graphics_root_constant_u32",
         ksl_renderer_d3d12_set_graphics_root_constant_u32(kNoWindow, 1, 1)},
        {"d3d12_font_create", ksl_renderer_d3d12_font_create(kNoWindow, &id, "x", 1.0f, "x", "x", 1)},
        {"d3d12_font_reset_all_text_counters", ksl_renderer_d3d12_font_reset_all_text_counters(kNoWindow)},
        {"d3d12_font_reset_text_counter", ksl_renderer_d3d12_font_reset_text_counter(kNoWindow, 1)},
        {"d3d12_add_text",
         ksl_renderer_d3d12_add_text(kNoWindow, 1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, "x")},
        {"evga_osd_init", ksl_renderer_evga_osd_init(kNoWindow, 1, "x", 1.0f)},
        {"evga_osd_terminate", ksl_renderer_evga_osd_terminate(kNoWindow)},
        {"evga_osd_text_reset", ksl_renderer_evga_osd_text_reset(kNoWindow)},
        {"evga_osd_text2d", ksl_renderer_evga_osd_text2d(kNoWindow, 1, 1, 1.0f, 1.0f, 1.0f, 1.0f, "x")},
        {"evga_osd_draw_font", ksl_renderer_evga_osd_draw_font(kNoWindow, 1, 1, 1)},
        {"evga_osd_draw_traingle", ksl_renderer_evga_osd_draw_traingle(kNoWindow, 1)},
        {"vk_create_storage_image", ksl_renderer_vk_create_storage_image(kNoWindow, &id, 1, 1, 1)},
        {"vk_kill_storage_image", ksl_renderer_vk_kill_storage_image(kNoWindow, 1)},
        {"vk_texture_copy_from_storage_image",
         ksl_renderer_vk_texture_copy_from_storage_image(kNoWindow, 1, 1)},
        {"vk_gpu_render_target_copy_from_storage_image",
         ksl_renderer_vk_gpu_render_target_copy_from_storage_image(kNoWindow, 1, 1, 1)},
        {"render_target_copy_color", ksl_renderer_render_target_copy_color(kNoWindow, 1, 1, 1)},
        {"render_target_update_color_layout",
         ksl_renderer_render_target_update_color_layout(kNoWindow, 1, 1, 1)},
        {"vk_raytracing_new", ksl_renderer_vk_raytracing_new(kNoWindow, 1)},
        {"vk_raytracing_build_mesh_blas", ksl_renderer_vk_raytracing_build_mesh_blas(kNoWindow, 1, 1)},
        {"vk_raytracing_build_mesh_tlas", ksl_renderer_vk_raytracing_build_mesh_tlas(kNoWindow, 1, 1)},
        {"vk_raytracing_blas_add_geometry", ksl_renderer_vk_raytracing_blas_add_geometry(kNoWindow, 1, 1)},
        {"vk_raytracing_build_blas", ksl_renderer_vk_raytracing_build_blas(kNoWindow, 1)},
        {"raytracing_tlas_add_instance_data",
         ksl_renderer_raytracing_tlas_add_instance_data(kNoWindow, 1, 1, matrix, matrix, matrix, matrix,
                                                        matrix, 1, 1, 1, 1, &index)},
        {"raytracing_tlas_update_instance_transform",
         ksl_renderer_raytracing_tlas_update_instance_transform(kNoWindow, 1, 1, 1, matrix, matrix, matrix,
                                                                matrix, matrix, 1)},
        {"vk_raytracing_build_tlas", ksl_renderer_vk_raytracing_build_tlas(kNoWindow, 1, true)},
        {"vk_raytracing_update_tlas_instances",
         ksl_renderer_vk_raytracing_update_tlas_instances(kNoWindow, 1)},
        {"vk_raytracing_create_storage_image",
         ksl_renderer_vk_raytracing_create_storage_image(kNoWindow, 1, 1, 1, 1)},
        {"vk_gpu_render_target_copy_from_raytracing_storage_image",
         ksl_renderer_vk_gpu_render_target_copy_from_raytracing_storage_image(kNoWindow, 1, 1, 1)},
        {"vk_raytracing_set_ray_recursion_depth",
         ksl_renderer_vk_raytracing_set_ray_recursion_depth(kNoWindow, 1, 1)},
        {"vk_raytracing_pipeline_build", ksl_renderer_vk_raytracing_pipeline_build(kNoWindow, 1, 1, 1, 1)},
        {"vk_raytracing_pipeline_bind", ksl_renderer_vk_raytracing_pipeline_bind(kNoWindow, 1, 1)},
        {"vk_raytracing_descriptor_set_bind",
         ksl_renderer_vk_raytracing_descriptor_set_bind(kNoWindow, 1, 1)},
        {"vk_raytracing_shader_binding_table_build",
         ksl_renderer_vk_raytracing_shader_binding_table_build(kNoWindow, 1, 1)},
        {"vk_raytracing_raytrace", ksl_renderer_vk_raytracing_raytrace(kNoWindow, 1, 1, 1, 1, 1, 1)},
        {"vk_command_buffer_op", ksl_renderer_vk_command_buffer_op(kNoWindow, 1, "begin")},
        {"pipeline_state_set_attrib_4i",
         ksl_renderer_pipeline_state_set_attrib_4i(kNoWindow, 1, "BLENDING", 1, 1, 1, 1)},
        {"pipeline_state_set_attrib_4f",
         ksl_renderer_pipeline_state_set_attrib_4f(kNoWindow, 1, "LINE_WIDTH", 1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, c.result) << c.what;
    // Checked after the whole table: if any of the calls had written its output before it looked
    // up the window, the start value would be gone.
    EXPECT_EQ(7, id);
    EXPECT_EQ(9u, index);
}

TEST_F(VkApiTest, ThePipelineBarrierRowOnlyWarns) {
    // Older lines are dropped, so a warning found below must come from this one call.
    log.clear();
    // The call must succeed as a script call: the function is deprecated, but using it is not a
    // Lua error.
    ASSERT_TRUE(run("kz_renderer.vk_command_list_pipeline_barrier(1)")) << error;
    bool warned = false;
    // The message is searched for as a part of each line, so text in front of or behind it does
    // not matter. The flag stays set once a line has matched.
    for (const std::string& line : log.lines())
        warned = warned ||
                 line.find("kz_renderer.command_list_pipeline_barrier() is DEPRECATED.") != std::string::npos;
    EXPECT_TRUE(warned);
}

// The signature of the function that the fixture exports. dlsym() returns a bare address, so the
// compiler cannot compare the two: a change of the parameters in the fixture has to be repeated
// here by hand. The first argument is the list that receives the records, and null stops the
// recording.
typedef void (*VkSetup)(std::vector<std::string>*, int, int);

// A window drawn by the fixture renderer, which records what the explicit-API calls hand it.
TEST_F(VkApiTest, ARecordingRendererGetsTheExactArguments) {
    const std::string fixture = std::string(ksc::utils::get_app_directory()) + "plugin_ksc_vkfixture_x32.so";
    // RTLD_NOW resolves every function at once, so an unresolved symbol fails here with the text
    // of dlerror() and not at a later call. The dynamic loader keeps one copy of a library per
    // process; when the engine loads the same file for the window, it gets the copy that was set
    // up here.
    void* handle = dlopen(fixture.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto setup = reinterpret_cast<VkSetup>(dlsym(handle, "vkfixture_setup"));
    ASSERT_NE(nullptr, setup);
    // The fixture keeps a pointer to this list, so the list has to outlive the recording.
    std::vector<std::string> calls;
    // This must happen before the window is created, so that the fixture already presents itself
    // as a Vulkan renderer when the engine asks it.
    setup(&calls, ksc::KSC_API3D_VULKAN, 1);
    // The fixture stops recording before the list goes, also when an assertion ends the test early.
    struct Detach {
        VkSetup setup;
        ~Detach() { setup(nullptr, ksc::KSC_API3D_VULKAN, 1); }
    } detach{setup};
    // SetUp() left only the temporary directory in the search path, and the window below names its
    // renderer by file name alone. The directory of the fixture therefore has to be added first.
    ksc::Kernel::get()->plugin_search_path_add_dir(ksc::utils::get_app_directory());

    // A GLX attribute list: the first two entries are switches without a value, then come pairs of
    // a name and a minimum size, and None ends the list.
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
    ASSERT_TRUE(x2.open(display, kWidth, kHeight, attribs));
    ksl::Window3D* recorded = core->create_window3d_v2("plugin_ksc_vkfixture_x32.so", ksc::Thread(), display,
                                                       x2.xid(), false, kWidth, kHeight, 32, 24, "Off",
                                                       nullptr, 2, 1, false, false, false, false, 0, nullptr);
    ASSERT_NE(nullptr, recorded);
    // All calls from here on use this id. With 0 they would go to the harness's OpenGL window and
    // leave no record.
    const int id = recorded->getid();
    int buffer = 0;
    ASSERT_EQ(1, ksl_gpu_buffer_create(id, &buffer, "SHADER_STORAGE", "GL_DYNAMIC_COPY", 64, ""));

    // The calls made while the window and the buffer were created are dropped, since the
    // comparison below is for the whole list.
    calls.clear();
    unsigned int resource = 0;
    EXPECT_EQ(1, ksl_renderer_descriptorset_add_resource_gpu_buffer(id, 5, buffer, 7, 9, &resource));
    EXPECT_EQ(3u, resource);
    // Push constants are recorded as 32-bit words, so floats show up as their bit patterns: 1.0 is
    // 0x3F800000, which is 1065353216, and 8.0 is 0x41000000, which is 1090519040. The integers in
    // words are recorded as they stand, including the -2.
    const float values[4] = {1, 2, 3, 4};
    EXPECT_EQ(1, ksl_renderer_descriptorset_push_constant_4f(id, 5, values, 16, 1));
    EXPECT_EQ(1, ksl_renderer_descriptorset_push_constant_1f(id, 6, 8.0f, 0, 1));
    const int words[4] = {1, -2, 3, 4};
    EXPECT_EQ(1, ksl_renderer_descriptorset_push_constant_4i(id, 7, words, 0, 1));
    EXPECT_EQ(1, ksl_renderer_descriptorset_add_push_constant_range(id, 5, 0, 64, 2));
    EXPECT_EQ(1, ksl_renderer_vk_command_buffer_op(id, 1, "submit"));
    // The operation word is matched with its case. "Submit" gives 0 and must leave no record,
    // which is why the nine calls of this block produce eight entries.
    EXPECT_EQ(0, ksl_renderer_vk_command_buffer_op(id, 1, "Submit"));
    // The id 99 names no command list. The renderer is called all the same with a null list, and
    // any non-zero last argument, here 2, counts as a request to clear.
    EXPECT_EQ(1, ksl_renderer_command_list_render_pass_begin(id, 99, 2));
    EXPECT_EQ(1, ksl_renderer_vk_frame_command_buffer_begin(id, true, false));
    // Comparing the complete list checks the order of the calls as well, and that none was made
    // twice or added. The two flags of the last call are written as digits, so true and false give
    // 10.
    EXPECT_EQ(
        (std::vector<std::string>{
            "descriptorset_add_resource_gpu_buffer 5 buffer 7 9",
            "descriptorset_push_constants 5 null 1065353216 1073741824 1077936128 1082130432",
            "descriptorset_push_constants 6 null 1090519040", "descriptorset_push_constants 7 null 1 -2 3 4",
            "descriptorset_add_push_constant_range 5 64 2", "vk_command_buffer_submit 0",
            "render_pass_begin null clear", "vk_frame_command_buffer_begin 10"}),
        calls);

    // A pipeline state keeps its program and name; the attribute calls write its fields by exact
    // name, and building it shows them.
    int program = 0;
    ASSERT_EQ(1, ksl_gpu_program_create_empty(id, &program, "explicit"));
    calls.clear();
    // The name is longer than a pipeline state keeps: of the 130 characters the first 127 must
    // arrive, as the expected record shows.
    const std::string long_name(130, 'n');
    int ps = 0;
    ASSERT_EQ(1, ksl_renderer_pipeline_state_create(id, &ps, long_name.c_str(), program, "unused"));
    EXPECT_NE(0, ps);
    // The name of an integer attribute and the two values that matter; the remaining two arguments
    // are passed as 9 in the loop.
    struct Attribute {
        const char* name;
        int x;
        int y;
    };
    // The nines must not turn up in the record, since none of these attributes uses the third or
    // fourth value. Switches take any non-zero value as on: BLENDING with 3 is recorded as 1, and
    // DEPTH_READ_ONLY with -1 gives the second 1 of "depth 11". The blend factors are set before
    // BLENDING and must still be 2 and 5 afterwards, so switching blending does not reset them.
    for (const Attribute& a :
         {Attribute{"BLENDING_FACTORS_COLOR", 2, 5}, Attribute{"BLENDING", 3, 0},
          Attribute{"DEPTH_TEST", 1, 0}, Attribute{"DEPTH_READ_ONLY", -1, 0}, Attribute{"FILL_MODE", 1, 0},
          Attribute{"PRIMITIVE_TYPE", 8, 0}, Attribute{"CULL_MODE", 2, 0}, Attribute{"CCW", 0, 0},
          Attribute{"HAS_VERTEX_BINDING", 1, 0}})
        EXPECT_EQ(1, ksl_renderer_pipeline_state_set_attrib_4i(id, ps, a.name, a.x, a.y, 9, 9)) << a.name;
    // The float attributes read only the first value. The three depth bias values are stored under
    // separate names and are recorded as "bias 0.25 0.5 1.5", in the order bias, clamp, slope.
    EXPECT_EQ(1, ksl_renderer_pipeline_state_set_attrib_4f(id, ps, "LINE_WIDTH", 2.5f, 9, 9, 9));
    EXPECT_EQ(1, ksl_renderer_pipeline_state_set_attrib_4f(id, ps, "DEPTH_BIAS", 0.25f, 9, 9, 9));
    EXPECT_EQ(1, ksl_renderer_pipeline_state_set_attrib_4f(id, ps, "DEPTH_BIAS_CLAMP", 0.5f, 9, 9, 9));
    EXPECT_EQ(1, ksl_renderer_pipeline_state_set_attrib_4f(id, ps, "DEPTH_BIAS_SLOPE_SCALED", 1.5f, 9, 9, 9));
    // Exact names of the right kind only, on a state that exists.
    EXPECT_EQ(0, ksl_renderer_pipeline_state_set_attrib_4i(id, ps, "blending", 0, 0, 0, 0));
    // The refused calls carry values that would be seen if they took effect: this one would turn
    // the recorded line width 2.5 into 7, and DEPTH_TEST with 0 below would turn "depth 11" into
    // "depth 01".
    EXPECT_EQ(0, ksl_renderer_pipeline_state_set_attrib_4i(id, ps, "LINE_WIDTH", 7, 0, 0, 0));
    EXPECT_EQ(0, ksl_renderer_pipeline_state_set_attrib_4f(id, ps, "DEPTH_TEST", 0, 0, 0, 0));
    EXPECT_EQ(0, ksl_renderer_pipeline_state_set_attrib_4i(id, ps, "", 0, 0, 0, 0));
    EXPECT_EQ(0, ksl_renderer_pipeline_state_set_attrib_4i(id, -5, "BLENDING", 0, 0, 0, 0));
    // An unknown program stops the creation before the renderer is asked: no second create record
    // appears. The variable ps must keep the id of the first state, because the next line builds
    // it.
    EXPECT_EQ(0, ksl_renderer_pipeline_state_create(id, &ps, "no program", 999, nullptr));
    // Setting attributes leaves no record of its own. Building hands the collected state to the
    // renderer in one call, with 4 as the descriptor set, and that single record is the proof for
    // all the values set above.
    EXPECT_EQ(1, ksl_renderer_pipeline_state_build(id, ps, 4));

    // Samplers by their exact words; lists and the pushes and passes on them.
    int sampler = 0;
    // The words are turned into numbers: TRILINEAR and MIRROR are recorded as 3 and 3, followed by
    // the anisotropy 8.
    EXPECT_EQ(1, ksl_renderer_texture_sampler_create(id, &sampler, "TRILINEAR", "MIRROR", 8.0f, 3));
    EXPECT_NE(0, sampler);
    // A word that does not match exactly is not an error. The lower-case filter is recorded as 2,
    // the same value that a null filter gives, and a null address mode is recorded as 1 like WRAP.
    // The calls also show that the output for the id may be null.
    EXPECT_EQ(1, ksl_renderer_texture_sampler_create(id, nullptr, "trilinear", "CLAMP", 0.0f, 0));
    EXPECT_EQ(1, ksl_renderer_texture_sampler_create(id, nullptr, "NONE", "WRAP", 0.0f, 0));
    EXPECT_EQ(1, ksl_renderer_texture_sampler_create(id, nullptr, nullptr, nullptr, 0.0f, 0));
    int list = 0;
    ASSERT_EQ(1, ksl_renderer_command_list_create(id, &list, 1));
    EXPECT_NE(0, list);
    // Here the list exists, so the record says "list" where the earlier pushes without a list say
    // "null".
    EXPECT_EQ(1, ksl_renderer_push_constant_1i(id, list, 5, 42, 0, 1));
    const float clear[5] = {1, 0, 0, 1, 1};
    // The render target 0 is handed on as null in both forms. The last argument of this form is
    // the clear flag; the next form ends with two flags, which are recorded as 00.
    EXPECT_EQ(1, ksl_renderer_command_list_render_pass_begin_v2(id, list, 0, 1));
    EXPECT_EQ(1, ksl_renderer_command_list_render_pass_begin_v3(id, list, clear, 0, 0));
    // The record follows the order in which the renderer gets the arguments, not the order of this
    // call: 8, 2, 3 becomes "2 8 3". In the same way the storage image 12 below is moved behind
    // the 1 and the 2. The returned indices 4 and 5 are the fixture's own answers.
    EXPECT_EQ(1, ksl_renderer_descriptorset_add_resource_empty_texture_array(id, 5, 8, 2, 3, &resource));
    EXPECT_EQ(4u, resource);
    EXPECT_EQ(1, ksl_renderer_descriptorset_add_resource_storage_image(id, 5, 12, 0, 0, 0, 1, 2, &resource));
    EXPECT_EQ(5u, resource);
    EXPECT_EQ(1, ksl_renderer_descriptorset_update_raytracing_storage_image(id, 5, 1, 2, 3, 4));
    // The result is the renderer's answer itself, here 6, and not a 1 for success. A caller has to
    // keep it as a value.
    EXPECT_EQ(6, ksl_renderer_vk_raytracing_new(id, 1));
    int font = 0;
    // The size is cut to a whole number, not rounded: 12.7 arrives as 12.
    EXPECT_EQ(1, ksl_renderer_d3d12_font_create(id, &font, "Mono", 12.7f, "a", "b", 1));
    EXPECT_EQ(9, font);
    EXPECT_EQ(
        (std::vector<std::string>{
            "pipeline_state_create 0",
            "pipeline_state_init_v2 '" + long_name.substr(0, 127) +
                "' program 1 ds 4: depth 11 blend 1 2 5 fill 1 prim 8 cull 2 ccw 0 vb 1 line 2.5 bias 0.25 "
                "0.5 1.5",
            "sampler_create 0 3 3 8", "sampler_create 0 2 2 0", "sampler_create 0 1 1 0",
            "sampler_create 0 2 1 0", "command_list_create 0 kind 1",
            "descriptorset_push_constants 5 list 42", "render_pass_begin_v2 list null clear",
            "render_pass_begin_v3 list null 00", "descriptorset_add_empty_texture_array 5 2 8 3",
            "descriptorset_add_resource_storage_image 5 1 2 12",
            "descriptorset_update_raytracing_storage_image 5 1 2 3 4", "vk_raytracing_new 1",
            "d3d12_font_create 0 Mono 12"}),
        calls);

    // Instance transforms: a mesh's absolute transform, else the matrix, else the parts by order.
    int mesh = 0;
    // A real mesh is needed, as its transform is to win over the matrix in the last case. It is
    // moved to 4, 5, 6, values found in no other input, so the record shows which source was used.
    ASSERT_EQ(1, KSL_C_Mesh_Create_Box(id, &mesh, 1, 1, 1, 1, 1, 1));
    auto* box = static_cast<ksc::Object*>(ksl::api::find_mesh(id, mesh));
    ASSERT_NE(nullptr, box);
    box->set_position(4, 5, 6);
    // The position, the scales and the matrix use different numbers, so each recorded translation
    // can be traced back to one argument.
    const float position[3] = {1, 2, 3}, unit[3] = {1, 1, 1}, twice[3] = {2, 2, 2};
    // The rotation comes in two forms: three angles in degrees, here a quarter turn about x, and a
    // quaternion with its real part last, here a quarter turn about z. When both are given, the
    // quaternion is used: the recorded matrices turn about z only.
    const float x_quarter[3] = {90, 0, 0}, z_quarter[4] = {0, 0, 0.70710678f, 0.70710678f};
    // The translation stands in the elements 12 to 14, so the matrix is stored column by column,
    // as are the recorded ones.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    calls.clear();
    unsigned int instance = 0;
    // Order 0 with a position and a unit scale gives the identity with 1, 2, 3 as its translation.
    // The index 8 is the fixture's answer.
    EXPECT_EQ(1, ksl_renderer_raytracing_tlas_add_instance_data(id, 2, 0, nullptr, position, nullptr, nullptr,
                                                                unit, 0, 0, 0, 0, &instance));
    EXPECT_EQ(8u, instance);
    // The transform order 7 is not a known one. The parts are then ignored as a whole and the
    // identity is passed, without the position. The null output is accepted here and in the calls
    // that follow.
    ksl_renderer_raytracing_tlas_add_instance_data(id, 2, 0, nullptr, position, nullptr, nullptr, unit, 7, 0,
                                                   0, 0, nullptr);
    // Order 0 turns and scales about the instance's own origin and moves it last, so the
    // translation stays 1, 2, 3. The scale of 2 appears in the turned axes, as 0 2 0 and -2 0 0.
    ksl_renderer_raytracing_tlas_add_instance_data(id, 2, 0, nullptr, position, x_quarter, z_quarter, twice,
                                                   0, 0, 0, 0, nullptr);
    // Order 1 moves before it turns. The position 1, 2, 3 is itself carried round z by a quarter
    // turn and becomes -2, 1, 3. It is not doubled, because the scale is applied before the move.
    ksl_renderer_raytracing_tlas_add_instance_data(id, 2, 0, nullptr, position, x_quarter, z_quarter, twice,
                                                   1, 0, 0, 0, nullptr);
    // With no mesh, a given matrix is taken as it is: the translation is 7, 8, 9 and the position
    // is ignored.
    ksl_renderer_raytracing_tlas_add_instance_data(id, 2, 0, matrix, position, nullptr, nullptr, unit, 0, 0,
                                                   0, 0, nullptr);
    // With a mesh that exists, its own transform comes first and both the matrix and the parts are
    // ignored, which gives 4, 5, 6.
    ksl_renderer_raytracing_tlas_add_instance_data(id, 2, mesh, matrix, position, nullptr, nullptr, unit, 0,
                                                   0, 0, 0, nullptr);
    // The part shared by all six records, so that the expected list shows only the matrices.
    const std::string add = "raytracing_tlas_add_instance_data 0 2 ";
    EXPECT_EQ((std::vector<std::string>{
                  add + "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1", add + "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
                  add + "0 2 0 0 -2 0 0 0 0 0 2 0 1 2 3 1", add + "0 2 0 0 -2 0 0 0 0 0 2 0 -2 1 3 1",
                  add + "1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1", add + "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1"}),
              calls);
    window->apply_ctx(true);
    dlclose(handle);
}

TEST_F(VkApiTest, ListingHoldsEveryNameInOrder) {
    const std::vector<std::string> names = kstest::module_listing(log, "vk");
    // The size is asserted, not just expected, because the fixed positions below are read without
    // a range check. Adding or removing a function in the module changes this number.
    ASSERT_EQ(153u, names.size());
    EXPECT_EQ("kz_vk.set_current_gpu", names.front());
    // Positions count from 0, so this is the 19th name. Two names from the middle, with the first
    // and the last, show a shift in the order that the total alone would miss; a function inserted
    // before one of them moves its position here.
    EXPECT_EQ("kz_vk.descriptorset_add_geometry", names[18]);
    EXPECT_EQ("kz_vk.instance_get_num_layers", names[82]);
    EXPECT_EQ("kz_vk.storage_image_copy_to_texture", names.back());
}

} // namespace
