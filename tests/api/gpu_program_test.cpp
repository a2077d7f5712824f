// kz_gpu_program on a real window: programs made from memory and from SPIR-V fixtures draw their
// colour, compile errors leave an uncompiled node and a log, recorded uniforms wait for an upload
// while immediate ones act at once, live updates apply at the next frame, table arrays keep to their
// count, texts copied out always end inside the caller's buffer, and matrices chosen by kind word
// (for programs and buffers) and by transform order are the right ones.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"
#include "kstest_files.h"
#include "kstest_zip.h"

#include "api/ksl_api_frame.h"
#include "api/gpu/ksl_api_gpu_buffer.h"
#include "api/gpu/ksl_api_gpu_program.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_gpu_program.h"

#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_data.h"
#include "base/ksc_mat4.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<unsigned char, 4>;

const Rgba kBlack = {0, 0, 0, 255};
const Rgba kRed = {255, 0, 0, 255};
const Rgba kGreen = {0, 255, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};
const Rgba kMagenta = {255, 0, 255, 255};

// A triangle over the whole viewport from the vertex index; pixel stages in Lua globals.
const char* const kShaders = R"(
VS = [[#version 130
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}]]
GREEN = [[#version 130
void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }]]
RED = [[#version 130
void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }]]
UNIFORM = [[#version 130
uniform vec4 color;
void main() { gl_FragColor = color; }]]
BROKEN = [[#version 130
void main() { gl_FragColor = vec4(; }]]
function draw(p)
    kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
    kz_gpu_program.bind(p)
    kz_renderer.draw_triangles(3, 0)
end
)";

class GpuProgramApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_TRUE(run(kShaders)) << error;
    }
    void TearDown() override {
        core->set_main_scene_zip_buffer(nullptr, 0);
        ApiTest::TearDown();
    }

    ksc::GpuProgram* program(long long id) {
        return static_cast<ksc::GpuProgram*>(window->fetch_KSC_gpu_program(static_cast<int>(id)));
    }

    unsigned program_count() {
        unsigned count = 0;
        EXPECT_EQ(1, KSL_C_GpuProgram_GetNumOf(&count));
        return count;
    }

    static std::string file_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(GpuProgramApiTest, ConstantColourProgramFromMemoryDraws) {
    const long long id =
        integer_of("P = kz_gpu_program.create(VS, GREEN, '', '', '', '')\ndraw(P)\nreturn P");
    ASSERT_GT(id, 0);
    EXPECT_EQ(kGreen, center_pixel());
    ASSERT_NE(nullptr, program(id));
    EXPECT_TRUE(program(id)->is_valid());
}

// A program file named relative to the demo is read from the demo's archive first, then from the
// demo's directory, by every form that takes one.
TEST_F(GpuProgramApiTest, ProgramFilesComeFromTheDemosArchiveThenItsDirectory) {
    kstest::TempDir demo;
    core->_set_scenegraph_directory((demo.path() + "/").c_str());
    ASSERT_TRUE(run("FILE = '[Vertex_Shader]\\n' .. VS .. '\\n[Pixel_Shader]\\n' .. GREEN")) << error;
    const std::string text = text_of("return FILE");
    kstest::Bytes zip =
        kstest::build_stored_zip({{"archived.glsl", kstest::Bytes(text.begin(), text.end())}});
    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    std::ofstream(demo.file("on_disk.glsl")) << text;
    for (const char* call : {"kz_gpu_program.create_from_file('archived.glsl', 0)",
                             "kz_gpu_program.create_from_file_v2('archived.glsl', 'named', 0)",
                             "kz_gpu_program.create_from_file('on_disk.glsl', 0)"}) {
        SCOPED_TRACE(call);
        const long long id = integer_of(std::string("P = ") + call + "\ndraw(P)\nreturn P");
        ASSERT_GT(id, 0);
        EXPECT_EQ(kGreen, center_pixel());
    }
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_gpu_program.create_from_file('gone.glsl', 0)"));
    EXPECT_EQ(
        1,
        log.count("*** GPU program file (" + demo.path() +
                  "/gone.glsl): No such file or directory, and the demo's archive has no entry gone.glsl"));
}

// The page says a new program links at its first bind: its attributes have no location before.
TEST_F(GpuProgramApiTest, AttributeLocationsAnswerOnceTheFirstBindLinked) {
    ASSERT_TRUE(run("ATTRIB_VS = [[#version 130\nin vec4 extra;\nvoid main() { gl_Position = extra; }]]\n"
                    "A = kz_gpu_program.create(ATTRIB_VS, GREEN, '', '', '', '')"))
        << error;
    EXPECT_EQ(-1, integer_of("return kz_gpu_program.get_vertex_attrib_location(A, 'extra')"));
    ASSERT_TRUE(run("kz_gpu_program.bind(A)")) << error;
    EXPECT_GE(integer_of("return kz_gpu_program.get_vertex_attrib_location(A, 'extra')"), 0);
    EXPECT_EQ(-1, integer_of("return kz_gpu_program.get_vertex_attrib_location(A, 'missing')"));
}

TEST_F(GpuProgramApiTest, CompileErrorGivesZeroAnUncompiledNodeAndTheStageLog) {
    const unsigned before = program_count();
    EXPECT_EQ(0, integer_of("return kz_gpu_program.create(VS, BROKEN)"));
    ASSERT_EQ(before + 1, program_count());
    ksl::SceneNodeGpuProgram* node = core->_get_scene_data(nullptr)->get_gpu_program_by_index(before);
    ASSERT_NE(nullptr, node);
    EXPECT_FALSE(node->is_compiled());
    const char* stage_log =
        static_cast<ksc::GpuProgram*>(node->get_KSC_node())->get_data_ptr()->get_shader_info_log(1);
    ASSERT_NE(nullptr, stage_log);
    ASSERT_GT(strlen(stage_log), 0u);
    EXPECT_TRUE(log.contains(std::string(stage_log).substr(0, 20))) << stage_log;
}

TEST_F(GpuProgramApiTest, RecordedUniformWaitsForTheUploadAndIsSentOnce) {
    const long long id = integer_of("P = kz_gpu_program.create(VS, UNIFORM)\n"
                                    "kz_gpu_program.uniform4f(P, 'color', 1, 0, 0, 1)\n"
                                    "draw(P)\nreturn P");
    ASSERT_GT(id, 0);
    EXPECT_EQ(kBlack, center_pixel()) << "recorded, not sent yet";
    ASSERT_TRUE(run("kz_gpu_program.upload_uniforms(P)\ndraw(P)")) << error;
    EXPECT_EQ(kRed, center_pixel());
    ksc::GpuProgramUniform* color = program(id)->get_data_ptr()->find_uniform("color");
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(1, color->upload_count);
    ASSERT_TRUE(run("kz_gpu_program.upload_uniforms(P)")) << error;
    EXPECT_EQ(1, color->upload_count) << "nothing new: nothing sent";
    // An immediate value acts on the program in use at once, with no upload.
    ASSERT_TRUE(run("kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\nkz_gpu_program.bind(P)\n"
                    "kz_gpu_program.gpu_uniform4f(P, 'color', 0, 0, 1, 1)\nkz_renderer.draw_triangles(3, 0)"))
        << error;
    EXPECT_EQ(kBlue, center_pixel());
    EXPECT_EQ(1, color->upload_count);
}

// The 64-bit uniforms carry bindless texture handles: without bindless textures in the driver
// each setter says so in a line and records nothing that could never be sent.
TEST_F(GpuProgramApiTest, BindlessHandleUniformsWithoutTheDriversSupportSayItAndRecordNothing) {
    const long long id = integer_of("P = kz_gpu_program.create(VS, UNIFORM)\n"
                                    "T = kz_texture.create_2d(4, 4, 3)\nreturn P");
    ASSERT_GT(id, 0);
    if (window->get_renderer()->check_gl_extension("GL_ARB_bindless_texture"))
        GTEST_SKIP() << "the driver has bindless textures";
    const struct {
        const char* call;
        const char* entry;
    } cases[] = {
        {"kz_gpu_program.uniform1ui64(P, 'handle', 5)", "uniform1ui64"},
        {"kz_gpu_program.uniform1ui64v(P, 'handles', 2, {5, 6})", "uniform1ui64v"},
        {"kz_gpu_program.uniform_1ui64_bindless_texture(P, 'handle', T)", "uniform_1ui64_bindless_texture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        log.clear();
        ASSERT_TRUE(run(c.call)) << error;
        EXPECT_TRUE(log.contains(std::string(c.entry) +
                                 " - the driver has no bindless texture handles: the uniform "));
    }
    EXPECT_EQ(nullptr, program(id)->get_data_ptr()->find_uniform("handle"));
    EXPECT_EQ(nullptr, program(id)->get_data_ptr()->find_uniform("handles"));
}

TEST_F(GpuProgramApiTest, UpdateFromMemoryAppliesAtTheNextFrame) {
    ASSERT_GT(integer_of("P = kz_gpu_program.create(VS, GREEN)\nreturn P"), 0);
    EXPECT_EQ(1, integer_of("return kz_gpu_program.update_shader_from_memory(P, RED, 'pixel')"));
    ASSERT_TRUE(run("draw(P)")) << error;
    EXPECT_EQ(kGreen, center_pixel()) << "queued, not applied yet";
    EXPECT_EQ(1, core->render_frame_live_coding_update(window));
    ASSERT_TRUE(run("draw(P)")) << error;
    EXPECT_EQ(kRed, center_pixel());
    // A source that does not compile is refused and logged; the program keeps its stage.
    EXPECT_EQ(0, integer_of("return kz_gpu_program.update_shader_from_memory(P, BROKEN, 'pixel')"));
    EXPECT_TRUE(log.contains(" - pixel shader error: "));
    core->render_frame_live_coding_update(window);
    ASSERT_TRUE(run("draw(P)")) << error;
    EXPECT_EQ(kRed, center_pixel());
}

// Uniforms set by name from a script reach the program's locations as they are after a relink:
// a name the first program lacked and one whose location moved both act on the new program.
TEST_F(GpuProgramApiTest, UniformsByNameFollowTheLocationsOfARelink) {
    ASSERT_TRUE(run("TINTED = [[#version 130\nuniform vec4 a_tint;\nuniform vec4 color;\n"
                    "void main() { gl_FragColor = color * a_tint; }]]\n"
                    "function draw_with(p, r, g, b)\n"
                    "  kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
                    "  kz_gpu_program.bind(p)\n"
                    "  kz_gpu_program.gpu_uniform4f(p, 'a_tint', 1, 1, 1, 1)\n"
                    "  kz_gpu_program.gpu_uniform4f(p, 'color', r, g, b, 1)\n"
                    "  kz_renderer.draw_triangles(3, 0)\n"
                    "end"))
        << error;
    const long long id = integer_of("P = kz_gpu_program.create(VS, UNIFORM)\n"
                                    "draw_with(P, 1, 0, 0)\ndraw_with(P, 1, 0, 0)\nreturn P");
    ASSERT_GT(id, 0);
    EXPECT_EQ(kRed, center_pixel());
    ksc::Renderer* r = window->get_renderer();
    ksc::GpuProgramData* data = program(id)->get_data_ptr();
    EXPECT_EQ(-1, r->gpu_program_get_uniform_location(data, "a_tint"));

    EXPECT_EQ(1, integer_of("return kz_gpu_program.update_shader_from_memory(P, TINTED, 'pixel')"));
    EXPECT_EQ(1, core->render_frame_live_coding_update(window));
    ASSERT_TRUE(run("draw_with(P, 0, 0, 1)")) << error;
    EXPECT_EQ(kBlue, center_pixel());
    EXPECT_NE(-1, r->gpu_program_get_uniform_location(data, "a_tint"));
    EXPECT_NE(-1, r->gpu_program_get_uniform_location(data, "color"));
    ASSERT_TRUE(run("draw_with(P, 0, 1, 0)")) << error;
    EXPECT_EQ(kGreen, center_pixel());
}

// From a file the stage reloads only while its live-update flag is on; the file name is kept anyway.
TEST_F(GpuProgramApiTest, UpdateFromFileNeedsTheLiveUpdateFlag) {
    kstest::TempDir dir;
    const std::string path = dir.file("red.glsl");
    std::ofstream(path, std::ios::binary)
        << "#version 130\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const long long id = integer_of("P = kz_gpu_program.create(VS, GREEN)\nreturn P");
    ASSERT_GT(id, 0);
    const std::string update = "return kz_gpu_program.update_shader_from_file(P, '" + path + "', 1, 'pixel')";
    EXPECT_EQ(0, integer_of(update));
    auto* node =
        static_cast<ksl::SceneNodeGpuProgram*>(window->fetch_scene_node_from_cache(static_cast<int>(id)));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(path, std::string(node->get_shader_filename(1)));
    ASSERT_TRUE(run("kz_gpu_program.set_livecoding_state(P, 1, 1)")) << error;
    EXPECT_EQ(1, integer_of(update));
    core->render_frame_live_coding_update(window);
    ASSERT_TRUE(run("draw(P)")) << error;
    EXPECT_EQ(kRed, center_pixel());
}

// A file reloads only when its text changed since the stage last read it; a text that does not
// compile answers 0 and leaves the running stage.
TEST_F(GpuProgramApiTest, UpdateFromFileAnswersOnlyForANewTextThatCompiles) {
    kstest::TempDir dir;
    const std::string path = dir.file("stage.glsl");
    const long long id = integer_of("P = kz_gpu_program.create(VS, GREEN)\nreturn P");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(run("kz_gpu_program.set_livecoding_state(P, 1, 1)")) << error;
    const std::string update = "return kz_gpu_program.update_shader_from_file(P, '" + path + "', 1, 'pixel')";
    const std::string red = "#version 130\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const std::string blue = "#version 130\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
    const struct {
        const char* what;
        std::string text;
        long long answer;
        Rgba drawn;
    } steps[] = {
        {"a new text", red, 1, kRed},
        {"the same text again", red, 0, kRed},
        {"a text that does not compile", "#version 130\nvoid main() { gl_FragColor = vec4(; }\n", 0, kRed},
        {"a new text after a failed one", blue, 1, kBlue},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << step.text;
        EXPECT_EQ(step.answer, integer_of(update));
        core->render_frame_live_coding_update(window);
        ASSERT_TRUE(run("draw(P)")) << error;
        EXPECT_EQ(step.drawn, center_pixel());
    }
    EXPECT_EQ(0, integer_of("return kz_gpu_program.update_shader_from_memory(P, '', 'pixel')"));
}

// Whether meshes feed a program generic attributes or the fixed-function arrays is decided at its
// first bind, whatever was set before; afterwards a setting holds.
TEST_F(GpuProgramApiTest, GenericAttributeStateIsDecidedAtTheFirstBind) {
    ASSERT_TRUE(run("FIXED = [[#version 120\nvoid main() { gl_Position = gl_Vertex; }]]")) << error;
    const struct {
        const char* vertex;
        long long after_bind;
    } cases[] = {{"VS", 1}, {"FIXED", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertex);
        ASSERT_GT(integer_of(std::string("P = kz_gpu_program.create(") + c.vertex + ", GREEN)\nreturn P"), 0);
        EXPECT_EQ(0, integer_of("return kz_gpu_program.get_generic_vertex_attribs_state(P)"));
        const long long other = 1 - c.after_bind;
        EXPECT_EQ(other,
                  integer_of("kz_gpu_program.set_generic_vertex_attribs_state(P, " + std::to_string(other) +
                             ")\nreturn kz_gpu_program.get_generic_vertex_attribs_state(P)"));
        EXPECT_EQ(c.after_bind, integer_of("kz_gpu_program.bind(P)\nkz_gpu_program.unbind(P)\n"
                                           "return kz_gpu_program.get_generic_vertex_attribs_state(P)"));
        EXPECT_EQ(other,
                  integer_of("kz_gpu_program.set_generic_vertex_attribs_state(P, " + std::to_string(other) +
                             ")\nkz_gpu_program.bind(P)\nkz_gpu_program.unbind(P)\n"
                             "return kz_gpu_program.get_generic_vertex_attribs_state(P)"));
    }
}

// The layout queries of a linked program: sizes in elements, offsets and strides in bytes, -1 for a
// uniform outside a block; a block found by a kind word holding "UNIFORM".
TEST_F(GpuProgramApiTest, UniformLayoutQueriesAnswerElementsAndBytes) {
    ASSERT_TRUE(
        run("BLOCK_VS = [[#version 330\nlayout(std140) uniform Blk { vec4 a; float arr[3]; mat4 m; };\n"
            "uniform vec4 loose;\nvoid main() { gl_Position = a + vec4(arr[1]) + m[0] + loose; }]]\n"
            "BLOCK_PS = [[#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }]]\n"
            "P = kz_gpu_program.create(BLOCK_VS, BLOCK_PS)\n"
            "UNLINKED = kz_gpu_program.create(BLOCK_VS, BLOCK_PS)\n"
            "kz_gpu_program.bind(P)\nkz_gpu_program.unbind(P)"))
        << error;
    const struct {
        const char* call;
        std::vector<double> answers;
    } cases[] = {
        {"get_uniform_size_and_offset(P, 'a')", {1, 0}},
        {"get_uniform_size_and_offset(P, 'arr')", {3, 16}},
        {"get_uniform_size_and_offset(P, 'm')", {1, 64}},
        {"get_uniform_size_and_offset(P, 'loose')", {1, -1}},
        {"get_uniform_size_and_offset(UNLINKED, 'a')", {0, 0}},
        {"get_uniform_array_stride(P, 'arr')", {16}},
        {"get_uniform_array_stride(P, 'a')", {0}},
        {"get_uniform_array_stride(P, 'loose')", {-1}},
        {"get_interface_block_index(P, 'GL_UNIFORM', 'Blk')", {0}},
        {"get_interface_block_index(P, 'uniform', 'Blk')", {4294967295.0}},
        {"get_uniform_block_size(P, 0)", {128}},
        {"get_uniform_block_size(P, 7)", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.answers, numbers_of(std::string("return kz_gpu_program.") + c.call));
    }
}

// SPIR-V holds zero bytes: the module must go with the whole Lua string.
TEST_F(GpuProgramApiTest, SpirvProgramFromGlslangFixturesDraws) {
    const std::string vert = file_bytes(KSTEST_API_SPIRV_DIR "/magenta.vert.spv");
    const std::string frag = file_bytes(KSTEST_API_SPIRV_DIR "/magenta.frag.spv");
    ASSERT_GT(vert.size(), 20u);
    ASSERT_NE(std::string::npos, vert.find('\0'));
    lua_pushlstring(state, vert.data(), vert.size());
    lua_setglobal(state, "SPV_VERT");
    lua_pushlstring(state, frag.data(), frag.size());
    lua_setglobal(state, "SPV_FRAG");
    const long long id =
        integer_of("P = kz_gpu_program.create_gl_spirv('spirv', SPV_VERT, SPV_FRAG)\ndraw(P)\nreturn P");
    ASSERT_GT(id, 0);
    EXPECT_EQ(kMagenta, center_pixel());
    EXPECT_STREQ("spirv", program(id)->get_name());
}

// A SPIR-V program needs a stage: no module, a member the archive lacks, an archive that cannot be
// opened or a member name of the wrong type is a failure with a line naming what was missing.
TEST_F(GpuProgramApiTest, SpirvCreatorsRefuseAProgramWithAMissingStage) {
    kstest::TempDir dir;
    const std::string zip = dir.file("stages.zip");
    kstest::write_file(
        zip, kstest::build_zip(
                 {kstest::stored_zip_member(
                      "v.spv", kstest::bytes_of(file_bytes(KSTEST_API_SPIRV_DIR "/magenta.vert.spv"))),
                  kstest::stored_zip_member(
                      "f.spv", kstest::bytes_of(file_bytes(KSTEST_API_SPIRV_DIR "/magenta.frag.spv")))}));
    ASSERT_TRUE(run("ZIP = '" + zip + "'")) << error;
    // The archive and both members are good: the program draws.
    const long long good =
        integer_of("P = kz_gpu_program.create_from_zip_file_gl_spirv(ZIP, 'zipped', 'v.spv', 'f.spv')\n"
                   "draw(P)\nreturn P");
    ASSERT_GT(good, 0) << log.text();
    EXPECT_EQ(kMagenta, center_pixel());

    const struct {
        const char* call;
        const char* line; // a part of the error line
    } cases[] = {
        {"kz_gpu_program.create_gl_spirv()", "no SPIR-V stage"},
        {"kz_gpu_program.create_gl_spirv('alone')", "no SPIR-V stage"},
        {"kz_gpu_program.create_gl_spirv('empty', '', '')", "no SPIR-V stage"},
        {"kz_gpu_program.create_from_zip_file_gl_spirv(ZIP, 'n', 'v.spv', 'missing.spv')", "missing.spv"},
        {"kz_gpu_program.create_from_zip_file_gl_spirv(ZIP, 'n', 'v.spv', 'f.spv', 'nothing.spv')",
         "nothing.spv"},
        {"kz_gpu_program.create_from_zip_file_gl_spirv(ZIP .. '.none', 'n', 'v.spv', 'f.spv')",
         "stages.zip.none"},
        {"kz_gpu_program.create_from_zip_file_gl_spirv(ZIP, 'n', 5)", "no SPIR-V stage"},
        {"kz_gpu_program.create_from_zip_file_gl_spirv(ZIP, 'n', {}, {})", "no SPIR-V stage"},
        {"kz_gpu_program.create_from_zip_file_gl_spirv(ZIP, 'n')", "no SPIR-V stage"},
        // Shader texts from an archive follow the same rule for members named and missing.
        {"kz_gpu_program.create_from_zip_file(ZIP, 'n', 'v.spv', 'missing.frag')", "missing.frag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        log.clear();
        EXPECT_EQ(0, integer_of(std::string("return ") + c.call));
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }
}

TEST_F(GpuProgramApiTest, TableArraysKeepToTheirCountAndZeroFillTheRest) {
    const long long id = integer_of("return kz_gpu_program.create(VS, GREEN)");
    ASSERT_GT(id, 0);
    ksc::GpuProgramData* data = program(id)->get_data_ptr();
    ASSERT_TRUE(run("local p = ...") || true);
    const std::string p = std::to_string(id);
    // More entries than the count: only count are taken.
    ASSERT_TRUE(run("kz_gpu_program.uniform1fv(" + p + ", 'many', 2, {1, 2, 3, 4})")) << error;
    ksc::GpuProgramUniform* many = data->find_uniform("many");
    ASSERT_NE(nullptr, many);
    EXPECT_EQ(2, many->array_count);
    EXPECT_FLOAT_EQ(1.0f, many->float_array[0]);
    EXPECT_FLOAT_EQ(2.0f, many->float_array[1]);
    // Fewer: the rest is zero.
    ASSERT_TRUE(run("kz_gpu_program.uniform1iv(" + p + ", 'few', 3, {7})")) << error;
    ksc::GpuProgramUniform* few = data->find_uniform("few");
    ASSERT_NE(nullptr, few);
    EXPECT_EQ(7, few->int_array[0]);
    EXPECT_EQ(0, few->int_array[1]);
    EXPECT_EQ(0, few->int_array[2]);
    // A count of 0 or less records nothing.
    ASSERT_TRUE(run("kz_gpu_program.uniform1fv(" + p +
                    ", 'none', 0, {1})\n"
                    "kz_gpu_program.uniform1iv(" +
                    p + ", 'negative', -3, {1})"))
        << error;
    EXPECT_EQ(nullptr, data->find_uniform("none"));
    EXPECT_EQ(nullptr, data->find_uniform("negative"));
    // Vectors: entries that are not tables are skipped and missing fields read 0; elements the table
    // leaves out start at (0, 0, 0) or (0, 0, 0, 1).
    ASSERT_TRUE(run("kz_gpu_program.uniform3fv(" + p +
                    ", 'v3', 2, {{x = 1}, 5, {y = 2, z = 3}})\n"
                    "kz_gpu_program.uniform4fv(" +
                    p + ", 'v4', 2, {{x = 1}})"))
        << error;
    ksc::GpuProgramUniform* v3 = data->find_uniform("v3");
    ASSERT_NE(nullptr, v3);
    const float expected_v3[6] = {1, 0, 0, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(expected_v3[i], v3->float_array[i]) << i;
    ksc::GpuProgramUniform* v4 = data->find_uniform("v4");
    ASSERT_NE(nullptr, v4);
    const float expected_v4[8] = {1, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(expected_v4[i], v4->float_array[i]) << i;
    // The values argument must be a table.
    EXPECT_FALSE(run("kz_gpu_program.uniform1fv(" + p + ", 'bad', 2, 5)"));
}

// A Lua error raised by an entry's reader leaves by a long jump: the entry must not outlive it, or a
// host's own call afterwards would be taken for the script's (and read a state that may be gone).
TEST_F(GpuProgramApiTest, AnEntryThatRaisesLeavesNoEntryBehind) {
    const long long id = integer_of("return kz_gpu_program.create(VS, GREEN)");
    ASSERT_GT(id, 0);
    const struct {
        const char* raising;
    } cases[] = {{"uniform1fv(P, 'bad', 2, 5)"}, {"uniform4fv(P, 'bad', 2, 'x')"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raising);
        EXPECT_FALSE(run("P = " + std::to_string(id) + "\nkz_gpu_program." + c.raising));
        log.clear();
        // The program's id where a camera's is wanted: a script's call would be told so.
        EXPECT_EQ(0, ksl_gpu_program_set_uniform_camera_matrices(
                         0, static_cast<int>(id), static_cast<int>(id), "v", "p", nullptr, false));
        EXPECT_FALSE(log.contains("is wanted")) << log.text();
    }
}

// unbind stops whichever program is in use, not only its own.
TEST_F(GpuProgramApiTest, UnbindStopsTheProgramInUseWhicheverItIs) {
    ASSERT_TRUE(run("A = kz_gpu_program.create(VS, GREEN)\nB = kz_gpu_program.create(VS, RED)")) << error;
    const struct {
        const char* calls;
        bool in_use;
    } cases[] = {{"kz_gpu_program.bind(A)", true},
                 {"kz_gpu_program.bind(A)\nkz_gpu_program.unbind(B)", false},
                 {"kz_gpu_program.bind(B)\nkz_gpu_program.unbind(0)", false},
                 {"kz_gpu_program.bind(B)\nkz_gpu_program.unbind(123456)", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        ASSERT_TRUE(run(c.calls)) << error;
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(c.in_use, current != 0);
    }
}

TEST_F(GpuProgramApiTest, TextsCopiedOutEndInsideTheCallersBuffer) {
    const long long id = integer_of("return kz_gpu_program.create(VS, BROKEN)");
    EXPECT_EQ(0, id);
    const unsigned index = program_count() - 1;
    int broken = 0;
    ASSERT_EQ(1, KSL_C_GpuProgram_GetId_ByIndex(index, &broken));
    char small[8];
    memset(small, 'x', sizeof(small));
    ASSERT_EQ(1, ksl_gpu_program_get_shader_info_log(0, broken, "pixel", small, sizeof(small)));
    EXPECT_EQ(7u, strlen(small));
    memset(small, 'x', sizeof(small));
    ASSERT_EQ(1, ksl_gpu_program_get_info_log(0, broken, small, sizeof(small)));
    EXPECT_LT(strlen(small), sizeof(small));
    char name[128];
    memset(name, 'x', sizeof(name));
    ASSERT_EQ(1, KSL_C_GpuProgram_GetName_ByIndex(index, name));
    EXPECT_EQ("GPU_program_" + std::to_string(broken), std::string(name));
    // The source is asked for its length first, then copied with its terminator.
    ASSERT_EQ(1, ksl_gpu_program_create_from_shader_files(0, nullptr, "none", nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr));
    ksl::SceneNodeGpuProgram* node = core->_get_scene_data(nullptr)->get_gpu_program_by_index(index);
    node->set_source_code("abc", 3, 0);
    unsigned length = 0;
    ASSERT_EQ(1, KSL_C_GpuProgram_GetSourceCodeByShaderType(broken, 0, nullptr, &length));
    ASSERT_EQ(3u, length);
    char source[4];
    memset(source, 'x', sizeof(source));
    ASSERT_EQ(1, KSL_C_GpuProgram_GetSourceCodeByShaderType(broken, 0, source, &length));
    EXPECT_STREQ("abc", source);
    EXPECT_EQ(0, KSL_C_GpuProgram_GetSourceCodeByShaderType(broken, 9, source, &length));
    // Through Lua the logs come back as strings.
    EXPECT_FALSE(text_of("return kz_gpu_program.get_shader_info_log(" + std::to_string(broken) + ", 'pixel')")
                     .empty());
    EXPECT_EQ("",
              text_of("return kz_gpu_program.get_shader_info_log(" + std::to_string(broken) + ", 'vertex')"));
}

TEST_F(GpuProgramApiTest, NamedProgramsAndStageRecords) {
    // Made from memory, the name goes to the core program only; the scene node keeps its own.
    const long long id = integer_of("return kz_gpu_program.create_v2('mine', VS, GREEN)");
    ASSERT_GT(id, 0);
    EXPECT_STREQ("mine", program(id)->get_name());
    ksl::SceneNode* node = window->fetch_scene_node_from_cache(static_cast<int>(id));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ("GPU_program_" + std::to_string(id), std::string(node->get_name()));
    EXPECT_TRUE(node->is_compiled());
    // No stage at all is a valid empty program.
    EXPECT_GT(integer_of("return kz_gpu_program.create()"), 0);
    // An empty program takes stages one by one and is not marked compiled.
    const long long empty = integer_of("return kz_gpu_program.create_empty('parts')");
    ASSERT_GT(empty, 0);
    EXPECT_FALSE(window->fetch_scene_node_from_cache(static_cast<int>(empty))->is_compiled());
}

// A text file that cannot be read leaves its stage out, down to a program with no stage; a shader
// module that cannot be read refuses the program.
TEST_F(GpuProgramApiTest, StageFilesThatCannotBeReadByKind) {
    kstest::TempDir dir;
    const std::string vertex = dir.file("v.glsl");
    std::ofstream(vertex, std::ios::binary) << "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string module = KSTEST_API_SPIRV_DIR "/magenta.vert.spv";
    const struct {
        std::string call;
        bool made;
        const char* vertex_source; // the vertex stage the node records, when made
    } cases[] = {
        {"create_from_shader_files('t', '" + vertex + "', '/no/such.glsl')", true, "gl_Position"},
        {"create_from_shader_files('t', '/no/such.glsl', '/no/such.glsl')", true, ""},
        {"vk_create_from_spirv_module_file('m', '" + module + "', 'main')", true, nullptr},
        {"vk_create_from_spirv_module_file('m', '/no/such.spv', 'main')", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const long long id = integer_of("return kz_gpu_program." + c.call);
        EXPECT_EQ(c.made, id > 0);
        if (!c.made || !c.vertex_source) continue;
        unsigned int length = 0;
        ASSERT_EQ(1, KSL_C_GpuProgram_GetSourceCodeByShaderType(static_cast<int>(id), 0, nullptr, &length));
        std::string text(length + 1, '\0');
        ASSERT_EQ(1, KSL_C_GpuProgram_GetSourceCodeByShaderType(static_cast<int>(id), 0, &text[0], &length));
        if (*c.vertex_source)
            EXPECT_NE(std::string::npos, text.find(c.vertex_source)) << text;
        else
            EXPECT_EQ(0u, length) << text;
    }
}

TEST_F(GpuProgramApiTest, ListingHasItsCountAndEndsBeforeStopDump) {
    const std::vector<std::string> names = kstest::module_listing(log, "gpu_program");
    ASSERT_EQ(116u, names.size());
    EXPECT_EQ("kz_gpu_program.bind", names.front());
    EXPECT_EQ("kz_gpu_program.vk_add_spirv_module_zip", names.back());
    EXPECT_EQ(0, integer_of("return select('#', kz_gpu_program._stop_dump_())"));
    EXPECT_EQ("function", text_of("return type(kz_gpu_program.update_mvp_matrix_ptr)"));
    EXPECT_EQ(-1, integer_of("return kz_gpu_program.get_vertex_attrib_location(123456, 'x')"));
    EXPECT_EQ(4294967295LL,
              integer_of("return kz_gpu_program.get_interface_block_index(123456, 'UNIFORM', 'b')"));
}

// ---- Matrices by kind word and transform orders ----

class GpuMatrixApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        ksl::SceneNode* node = core->_scene_graph_create_default_node_camera(nullptr);
        ASSERT_NE(nullptr, node);
        ksl::api::file_in_window(window, node);
        camera_id = node->getid();
        camera = static_cast<ksc::Camera*>(node->get_KSC_node());
        camera->set_position(ksc::vec4(1.0f, 2.0f, 3.0f, 1.0f));
        camera->set_lookat(ksc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        camera->build_projection_persp(60.0f, 1.0f, 0.1f, 100.0f, true);
        camera->update_view_matrix();
        program_id = static_cast<int>(integer_of("return kz_gpu_program.create()"));
        ASSERT_GT(program_id, 0);
    }

    // The 4x4 matrix recorded under `name`, or null.
    const ksc::mat4* recorded(const char* name) {
        ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>(window->fetch_KSC_gpu_program(program_id));
        ksc::GpuProgramUniform* u = program ? program->get_data_ptr()->find_uniform(name) : nullptr;
        return u ? &u->matrix4f : nullptr;
    }

    static void expect_matrix(const ksc::mat4& expected, const ksc::mat4* actual) {
        ASSERT_NE(nullptr, actual);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m[i], actual->m[i], 1e-5f) << "element " << i;
    }

    std::string program() const { return std::to_string(program_id); }
    std::string cam() const { return std::to_string(camera_id); }

    int camera_id = 0;
    int program_id = 0;
    ksc::Camera* camera = nullptr;
};

TEST_F(GpuMatrixApiTest, UniformMatrixKindsPickTheirCameraMatrix) {
    ASSERT_TRUE(run("kz_gpu_program.uniform_matrix(" + program() + ", " + cam() +
                    ", 'iv', 'camera_inv_view', 0)\n" + "kz_gpu_program.uniform_matrix(" + program() + ", " +
                    cam() + ", 'vp', 'camera_view_projection', 0)\n" + "kz_gpu_program.uniform_matrix(" +
                    program() + ", " + cam() + ", 'none', 'light_view', 0)"))
        << error;
    expect_matrix(camera->get_inv_view_matrix(), recorded("iv"));
    expect_matrix(camera->get_projection_matrix() * camera->get_view_matrix(), recorded("vp"));
    EXPECT_EQ(nullptr, recorded("none"));
}

TEST_F(GpuMatrixApiTest, TransformOrdersAndTheIdentityForAnUnknownOrder) {
    ASSERT_TRUE(run("kz_gpu_program.uniform_transform_matrix_v1(" + program() +
                    ", 't', 1, 2, 3, 0, 0, 0, 2, 2, 2, 0)\n" + "kz_gpu_program.uniform_transform_matrix_v1(" +
                    program() + ", 'i', 1, 2, 3, 0, 0, 0, 2, 2, 2, 5)"))
        << error;
    ksc::mat4 ts;
    ts.init_scale(2.0f, 2.0f, 2.0f);
    ts.set_translate(1.0f, 2.0f, 3.0f);
    expect_matrix(ts, recorded("t"));
    expect_matrix(ksc::mat4(), recorded("i"));
}

// The shadow-map texture matrix: the bias x the light's projection x its view, times the inverse of
// the viewer's view when there is a viewer; recorded under its name, or the default name for none.
TEST_F(GpuMatrixApiTest, ShadowTextureMatrixNeedsOnlyTheLightCamera) {
    const ksc::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
    const ksc::mat4 light = bias * camera->get_projection_matrix() * camera->get_view_matrix();
    const struct {
        std::string arguments;
        const char* name;
        bool recorded;
        bool viewer;
    } cases[] = {
        {cam() + ", " + cam() + ", 'with_viewer'", "with_viewer", true, true},
        {"0, " + cam() + ", 'without_viewer'", "without_viewer", true, false},
        {cam() + ", " + cam() + ", nil", "KSC_TextureMatrix", true, true},
        {cam() + ", 0, 'without_light'", "without_light", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_TRUE(run("kz_gpu_program.uniform_texture_matrix(" + program() + ", " + c.arguments + ")"))
            << error;
        if (!c.recorded) {
            EXPECT_EQ(nullptr, recorded(c.name));
            continue;
        }
        ksc::mat4 expected = light;
        if (c.viewer) {
            ksc::mat4 inverse_view = camera->get_view_matrix();
            inverse_view.inverse();
            expected = expected * inverse_view;
        }
        expect_matrix(expected, recorded(c.name));
    }
}

TEST_F(GpuMatrixApiTest, BufferMatrixKindsWriteIntoTheMappedMemory) {
    int buffer = 0;
    ASSERT_EQ(1, ksl_gpu_buffer_create(0, &buffer, "STORAGE", "GL_DYNAMIC_DRAW", 128, nullptr));
    ASSERT_EQ(1, ksl_gpu_buffer_bind(0, buffer));
    ASSERT_NE(nullptr, ksl_gpu_buffer_map(0, buffer, "GL_READ_WRITE", nullptr));
    EXPECT_EQ(1, ksl_gpu_buffer_set_matrix4x4(0, buffer, 64, camera_id, "camera_inv_view"));
    EXPECT_EQ(0, ksl_gpu_buffer_set_matrix4x4(0, buffer, 0, camera_id, "nothing_known"));
    // A node of the wrong kind (a program is no object) sets nothing.
    EXPECT_EQ(0, ksl_gpu_buffer_set_matrix4x4(0, buffer, 0, program_id, "object_global_transform"));
    float x = 0, y = 0, z = 0, w = 0;
    ASSERT_EQ(1, ksl_gpu_buffer_get_value_4f(0, buffer, 64 + 48, &x, &y, &z, &w));
    const ksc::mat4& inv_view = camera->get_inv_view_matrix();
    EXPECT_NEAR(inv_view.m[12], x, 1e-5f);
    EXPECT_NEAR(inv_view.m[13], y, 1e-5f);
    EXPECT_NEAR(inv_view.m[14], z, 1e-5f);
    EXPECT_NEAR(inv_view.m[15], w, 1e-5f);
    EXPECT_EQ(1, ksl_gpu_buffer_unmap(0, buffer));
}

} // namespace
