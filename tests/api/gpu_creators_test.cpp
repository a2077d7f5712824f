// Creators of GPU objects answer success only for what they made. On a thread without a GL context
// (a script thread started without a worker window) and on smaller drivers made with Mesa's
// overrides, each answers its failure value with one line naming the cause; an instanced mesh is
// never drawn from per-instance arrays the context cannot feed.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "../renderer/gl_mesh_scene.h"
#include "../renderer/gl_test_programs.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_texture_mgr.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_material.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

// Runs creator calls where the GL context is absent or reduced, and looks at both the answer and
// the log. The tables pair a Lua snippet with the text expected for it, and the fixtures supply
// the conditions: a second thread, or Mesa's environment variables set before ApiTest::SetUp. A
// refusal passes when the snippet returns a single 0 and the expected line appears exactly once.
// The last test goes on to draw a mesh whose instancing was refused and reads the pixels back.
const char* const kNoContext = "the thread has no GL context";

// One creator call: the snippet returns what the creator answered.
struct CreatorCase {
    // The module and function name as the log line begins with it; the test puts the full line
    // together from this and kNoContext.
    const char* entry;
    const char* snippet;
};

// Every snippet returns its handle and has to be valid in itself, because the test runs each row
// twice: it must give 0 on the other thread and more than 0 on the window's.
const CreatorCase kCreators[] = {
    {"texture.create_2d", "return kz_texture.create_2d(8, 8, 3)"},
    {"texture.create_from_file", "return kz_texture.create_from_file('orange.png', 3)"},
    {"gpu_buffer.create", "return kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 64, '')"},
    {"render_target.create_ex", "return kz_render_target.create_ex(16, 16, 3, 0, 0)"},
    {"render_target.create_depth", "return kz_render_target.create_depth(16, 16, 0)"},
    {"gpu_program.create_empty", "return kz_gpu_program.create_empty('made_off_thread')"},
    {"vb.create", "return kz_vb.create(64, 1)"},
    {"font.create_v2", "return kz_font.create_v2('roboto_bold', 24, 256, 256)"},
    {"utils.qr_code_gen", "return kz_utils.qr_code_gen('kestrun', 0)"},
};

class GpuCreatorsOffThread : public kstest::ApiTest {
protected:
    // Writes a real 2x2 PNG and points the scene at its directory, so that on the other thread
    // create_from_file has no missing file to blame and fails for lack of a context.
    void SetUp() override {
        ApiTest::SetUp();
        const std::string demo = root.file("demo");
        std::filesystem::create_directories(demo);
        core->_set_scenegraph_directory((demo + "/").c_str());
        // The codec must be registered before the snippets load the PNG. Saving it below goes
        // straight through the codec object.
        ksc::TextureMgr::get()->register_image_codec_plugin(&codec);
        ksc::Image image;
        image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
        image.fill_color_rgba_u8(255, 128, 0, 255);
        ASSERT_TRUE(codec.save_image_to_file(&image, (demo + "/orange.png").c_str(), "png", "quality_100"));
    }
    void TearDown() override {
        // The manager was given the address of a member of this fixture, so it has to let go of it
        // before the fixture is destroyed.
        ksc::TextureMgr::get()->unregister_image_codec_plugin(&codec);
        ApiTest::TearDown();
    }

    kstest::TempDir root;
    ksc::ImageCodecStb codec;
};

TEST_F(GpuCreatorsOffThread, EachCreatorAnswersFailureWithOneLineOnAThreadWithoutAGlContext) {
    for (const CreatorCase& c : kCreators) {
        SCOPED_TRACE(c.entry);
        // Each row starts with an empty log, otherwise lines from earlier rows would be counted
        // too.
        log.clear();
        ASSERT_TRUE(run_on_other_thread(c.snippet)) << error;
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(0, results[0].integer);
        // The cause may be named once in the whole log, and the next check ties that one mention
        // to the creator's own line. Together they rule out a second complaint from a deeper call.
        EXPECT_EQ(1, log.count(kNoContext)) << log.text();
        EXPECT_EQ(1, log.count(std::string(c.entry) + " - refused: " + kNoContext)) << log.text();
        // The refusal has to come before a framebuffer is attempted, not as the result of a failed
        // one.
        EXPECT_FALSE(log.contains("FBO creation error")) << log.text();
    }
    // The same calls on the window's thread make their objects.
    for (const CreatorCase& c : kCreators) {
        SCOPED_TRACE(c.entry);
        log.clear();
        // The counterpart of the loop above: the same arguments succeed here, so the thread was
        // the reason for the failures.
        EXPECT_GT(integer_of(c.snippet), 0) << log.text();
        EXPECT_FALSE(log.contains(kNoContext)) << log.text();
    }
}

// ---- Smaller drivers ----

// A driver made with Mesa's overrides (read once per process: ctest runs each test alone), the
// creator call, and the line it must say.
struct DriverCase {
    // Becomes part of the test's name, so it must be unique and hold only characters GoogleTest
    // accepts there.
    const char* name;
    const char* version;
    // In Mesa's override syntax a leading minus takes the extension away.
    const char* extensions;
    const char* snippet;
    const char* line;
};

// A feature can come from the GL version or from an extension, so most rows need both a low
// version and the extension removed. Storage buffers, for instance, need 4.3 or the ARB extension,
// and the row gives 3.3 without it. The instancing row differs: its line asks for two extensions
// and names no version that would do instead.
const DriverCase kDrivers[] = {
    {"StorageBufferOn21", "2.1", "-GL_ARB_shader_storage_buffer_object",
     "return kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 64, '')",
     "gpu_buffer.create - refused: shader storage buffers need GL 4.3 or "
     "GL_ARB_shader_storage_buffer_object; "
     "the context gives GL 2.1."},
    {"StorageBufferOn33", "3.3", "-GL_ARB_shader_storage_buffer_object",
     "return kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 64, '')",
     "gpu_buffer.create - refused: shader storage buffers need GL 4.3 or "
     "GL_ARB_shader_storage_buffer_object; "
     "the context gives GL 3.3."},
    {"AtomicCounterOn33", "3.3", "-GL_ARB_shader_atomic_counters",
     "return kz_gpu_buffer.create('ATOMIC_COUNTER', 'GL_DYNAMIC_COPY', 16, '')",
     "gpu_buffer.create - refused: atomic counter buffers need GL 4.2 or GL_ARB_shader_atomic_counters; the "
     "context gives GL 3.3."},
    {"RenderTargetWithoutFramebuffers", "2.1", "-GL_ARB_framebuffer_object",
     "return kz_render_target.create_ex(16, 16, 3, 0, 0)",
     "render_target.create_ex - refused: framebuffer objects need GL 3.0 or GL_ARB_framebuffer_object; the "
     "context gives GL 2.1."},
    {"FloatTargetWithoutFloatTextures", "2.1", "-GL_ARB_texture_float",
     "return kz_render_target.create_ex(16, 16, 6, 0, 0)",
     "render_target.create_ex - refused: float textures need GL 3.0 or GL_ARB_texture_float; the context "
     "gives GL 2.1."},
    {"FloatTextureWithoutFloatTextures", "2.1", "-GL_ARB_texture_float",
     "return kz_texture.create_2d(16, 16, 6, 0)",
     "texture.create_2d - refused: float textures need GL 3.0 or GL_ARB_texture_float; the context gives "
     "GL 2.1."},
    {"IntegerTextureArrayWithoutIntegerTextures", "2.1", "-GL_EXT_texture_integer",
     "return kz_texture.create_2d_array(16, 16, 2, 15)",
     "texture.create_2d_array - refused: integer textures need GL 3.0 or GL_EXT_texture_integer; the "
     "context gives GL 2.1."},
    {"InstancingWithoutInstancedArrays", "3.3", "-GL_ARB_instanced_arrays",
     "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1)\n"
     "local m = kz_mesh.create_box(0.8, 0.8, 0.8, 1, 1, 1)\n"
     "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0)\n"
     "return kz_mesh.instancing_init(m, 4)",
     "mesh.instancing_init - refused: instanced draws need GL_ARB_draw_instanced and "
     "GL_ARB_instanced_arrays; "
     "the context gives GL 3.3."},
};

// The case's name, where test listings would show its bytes.
void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

class GpuCreatorsSmallDriver : public kstest::ApiTest, public ::testing::WithParamInterface<DriverCase> {
protected:
    void SetUp() override {
        // The overrides must be in the environment before the base SetUp makes the context, as
        // Mesa reads them only once. They are removed again straight afterwards.
        setenv("MESA_GL_VERSION_OVERRIDE", GetParam().version, 1);
        setenv("MESA_EXTENSION_OVERRIDE", GetParam().extensions, 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ApiTest::SetUp();
        unsetenv("MESA_GL_VERSION_OVERRIDE");
        unsetenv("MESA_EXTENSION_OVERRIDE");
    }
};

TEST_P(GpuCreatorsSmallDriver, TheCreatorAnswersFailureWithALineNamingTheFeature) {
    const DriverCase& c = GetParam();
    log.clear();
    ASSERT_TRUE(run(c.snippet)) << error;
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(0, results[0].integer);
    // The expected text ends with the version the context reports, so a match also proves that the
    // override took effect.
    EXPECT_EQ(1, log.count(c.line)) << log.text();
    EXPECT_FALSE(log.contains("FBO creation error")) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Drivers, GpuCreatorsSmallDriver, ::testing::ValuesIn(kDrivers),
                         [](const ::testing::TestParamInfo<DriverCase>& info) { return info.param.name; });

// The view spans about +-2.89 at z = 0 in both directions.
int to_pixel(float v) {
    // Maps the middle of the view to pixel 16 and its edges to 0 and 32, cutting off the fraction:
    // 2.2 gives 16 + 12.19, so pixel 28. The constants fit a view 32 pixels wide and high.
    return static_cast<int>(16.0f + v / 2.887f * 16.0f);
}

class GpuCreatorsNoInstancedArrays : public kstest::ApiTest {
protected:
    // The same driver as the InstancingWithoutInstancedArrays row, set before the base SetUp for
    // the same reason.
    void SetUp() override {
        setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_instanced_arrays", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ApiTest::SetUp();
        unsetenv("MESA_GL_VERSION_OVERRIDE");
        unsetenv("MESA_EXTENSION_OVERRIDE");
    }
};

// Per-instance arrays read per vertex drew long stray triangles across the view: the refused mesh
// draws once, where it stands, and nowhere else.
TEST_F(GpuCreatorsNoInstancedArrays, ARefusedInstancedMeshDrawsOnceWithoutStrayTriangles) {
    // The separate-arrays setting is switched on just for this mesh and then put back. The
    // positions are set although instancing was refused: x is 2.2, 0.8, -0.6 and -2.0 at y = 2.2,
    // well away from the middle, so an instance drawn there would show outside the box's own
    // place.
    ASSERT_TRUE(run("kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1)\n"
                    "local m = kz_mesh.create_box(0.8, 0.8, 0.8, 1, 1, 1)\n"
                    "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0)\n"
                    "kz_mesh.set_vertices_color(m, 1, 1, 0, 1)\n"
                    "local ok = kz_mesh.instancing_init(m, 4)\n"
                    "for i = 0, 3 do kz_mesh.instancing_set_position(m, i, 2.2 - i * 1.4, 2.2, 0) end\n"
                    "return m, ok"))
        << error;
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(0, results[1].integer);
    auto* box = static_cast<ksc::Mesh*>(window->fetch_KSC_mesh(static_cast<int>(results[0].integer)));
    ASSERT_NE(nullptr, box);

    ksc::Renderer* r = window->get_renderer();
    // The test takes its own reference to the program and gives it back with the release at the
    // end.
    auto* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    // The 1 taken off leaves out the terminating zero of the source array.
    ASSERT_EQ(1,
              program->load_from_memory(r, kstest::kInstancedProgram, sizeof(kstest::kInstancedProgram) - 1));
    // A white material, so that the yellow set on the vertices is the colour to look for.
    box->add_material(kstest::material_with(program, 1.0f, 1.0f, 1.0f));
    ksc::Camera camera;
    kstest::begin_camera_frame(r, camera, kWidth, kHeight);
    box->render(r);
    const std::array<unsigned char, 4> yellow{255, 255, 0, 255};
    EXPECT_EQ(yellow, pixel(to_pixel(0.0f), to_pixel(0.0f)));
    // The box reaches 0.4 from the middle, about 2.2 pixels at z = 0 and a little more for its
    // nearer face. Leaving out 6 pixels each way, 10 to 22, covers it with room to spare, so
    // yellow beyond that is a stray triangle or an instance.
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px)
            if (std::abs(px - to_pixel(0.0f)) > 6 || std::abs(py - to_pixel(0.0f)) > 6) {
                ASSERT_NE(yellow, pixel(px, py)) << px << ", " << py;
            }
    program->release(r);
}

} // namespace
