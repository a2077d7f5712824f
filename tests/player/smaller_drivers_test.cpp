// The real program on smaller drivers (Mesa's overrides of the GL version, the GLSL version and the
// extensions, with its shader cache off so that every stage is compiled): a stage the context cannot
// make, a stage that does not compile and a window asking for more than the driver gives each end
// with lines that name the program, the stage and the cause, or the versions asked and obtained.
#include "kstest.h"
#include "kstest_run.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

class PlayerSmallerDrivers : public kstest::PlayerProgramTest {
protected:
    // A driver as small as this: GL and GLSL versions, extensions taken away ("" none).
    void use_driver(const char* gl, const char* glsl, const char* without) {
        player.set_environment("MESA_SHADER_CACHE_DISABLE", "true");
        player.set_environment("MESA_GL_VERSION_OVERRIDE", gl);
        player.set_environment("MESA_GLSL_VERSION_OVERRIDE", glsl);
        player.set_environment("MESA_EXTENSION_OVERRIDE", without);
    }

    // Packs a demo of this window and these elements and plays three frames of it.
    kstest::ProgramRun play(const std::string& name, const std::string& window, const std::string& body,
                            const std::vector<std::pair<std::string, std::string>>& files = {}) {
        std::vector<std::pair<std::string, std::string>> all = files;
        all.emplace_back("main.xml", "<norrand>" + window + body + "</norrand>");
        kstest::pack_demo_folder(dir, name, all);
        unlink(dir.file("_kestrun_log.txt").c_str());
        unlink(dir.file("_scene_init_log.txt").c_str());
        return run({"/demofile=\"" + name + ".kslz\"", "/benchmark_max_frames=3"});
    }

    kstest::ProgramRun run(const std::vector<std::string>& args) { return player.run(args); }
};

const char kWindow[] = "<window name=\"main\" title=\"Small\" width=\"64\" height=\"48\"/>";
const char kInitScript[] =
    "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[x = 1]]></raw_data></script>";

// A GPU program element with these stages (suffix of raw_data_, text).
std::string program(const std::string& name, const std::vector<std::pair<std::string, std::string>>& stages) {
    std::string xml = "<gpu_program name=\"" + name + "\">";
    for (const auto& [suffix, text] : stages)
        xml += "<raw_data_" + suffix + "><![CDATA[" + text + "]]></raw_data_" + suffix + ">";
    return xml + "</gpu_program>";
}

std::string cannot_make(const std::string& stage, const std::string& needs, const std::string& gives) {
    return "error: the context cannot make a " + stage + " shader: the stage needs " + needs +
           ", the context gives " + gives + " (GL_INVALID_ENUM).";
}

const std::string kVertex130 = "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n";
const std::string kPixel130 = "#version 130\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
const std::string kVertex330 = "#version 330\nvoid main() { gl_Position = vec4(0.0); }\n";
const std::string kPixel330 = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
const std::string kGeometry150 = "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
                                 "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
const std::string kTessControl400 =
    "#version 400\nlayout(vertices = 3) out;\nvoid main() { gl_TessLevelOuter[0] = 1.0; }\n";
const std::string kTessEval400 =
    "#version 400\nlayout(triangles) in;\nvoid main() { gl_Position = vec4(0.0); }\n";
const std::string kCompute430 = "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { }\n";

// Each failing stage is told on the log and on standard error as an error naming the program, the
// stage and the cause, and in the scene-initialisation log; the run ends with status 3. A program
// whose every stage failed is not said to have been given none.
TEST_F(PlayerSmallerDrivers, AFailingProgramNamesItselfTheStageAndTheCause) {
    struct Case {
        const char* name;
        const char* gl;
        const char* glsl;
        const char* without;
        std::string body;
        std::vector<std::string> errors;   // lines of the log and of standard error
        std::vector<std::string> init_log; // lines of the scene-initialisation log
        std::vector<std::pair<std::string, std::string>> files = {};
    };
    const std::string geometry = cannot_make("Geometry", "OpenGL 3.2", "OpenGL 3.0");
    const std::string tess_control =
        cannot_make("Tessellation control", "OpenGL 4.0 or GL_ARB_tessellation_shader",
                    "OpenGL 3.3 without GL_ARB_tessellation_shader");
    const std::string tess_eval =
        cannot_make("Tessellation evaluation", "OpenGL 4.0 or GL_ARB_tessellation_shader",
                    "OpenGL 3.3 without GL_ARB_tessellation_shader");
    const std::string compute_33 = cannot_make("Compute", "OpenGL 4.3 or GL_ARB_compute_shader",
                                               "OpenGL 3.3 without GL_ARB_compute_shader");
    const std::string compute_45 = cannot_make("Compute", "OpenGL 4.3 or GL_ARB_compute_shader",
                                               "OpenGL 4.5 without GL_ARB_compute_shader");
    const std::string glsl_330 = "0:1(10): error: GLSL 3.30 is not supported.";
    const Case cases[] = {
        {"geometry_on_3_0",
         "3.0",
         "130",
         "",
         program("geo_prog", {{"vs", kVertex130}, {"ps", kPixel130}, {"gs", kGeometry150}}),
         {"GPU program geo_prog - Geometry shader: " + geometry},
         {"GPU program geo_prog - Geometry shader error: " + geometry}},
        {"tessellation_on_3_3",
         "3.3",
         "330",
         "-GL_ARB_tessellation_shader",
         program("tess_prog",
                 {{"vs", kVertex330}, {"ps", kPixel330}, {"tcs", kTessControl400}, {"tes", kTessEval400}}),
         {"GPU program tess_prog - Tessellation control shader: " + tess_control,
          "GPU program tess_prog - Tessellation evaluation shader: " + tess_eval},
         {"GPU program tess_prog - Tessellation control shader error: " + tess_control,
          "GPU program tess_prog - Tessellation eval shader error: " + tess_eval}},
        {"compute_on_3_3",
         "3.3",
         "330",
         "-GL_ARB_compute_shader",
         program("comp_prog", {{"cs", kCompute430}}),
         {"GPU program comp_prog - Compute shader: " + compute_33},
         {"GPU program comp_prog - Compute shader error: " + compute_33}},
        {"compute_on_4_5_without_the_extension",
         "4.5",
         "450",
         "-GL_ARB_compute_shader",
         program("comp_prog", {{"cs", kCompute430}}),
         {"GPU program comp_prog - Compute shader: " + compute_45},
         {"GPU program comp_prog - Compute shader error: " + compute_45}},
        // Every stage fails to compile: the driver's words, stage by stage.
        {"compile_errors_on_2_1",
         "2.1",
         "120",
         "",
         program("new_prog", {{"vs", kVertex330}, {"ps", kPixel330}}),
         {"GPU program new_prog - Vertex shader: " + glsl_330,
          "GPU program new_prog - Pixel shader: " + glsl_330},
         {"GPU program new_prog - Vertex shader error: " + glsl_330,
          "GPU program new_prog - Pixel shader error: " + glsl_330}},
        // A whole-program file without the sections a program needs.
        {"whole_file_without_sections",
         "4.5",
         "450",
         "",
         "<gpu_program name=\"whole_prog\" filename=\"whole.glsl\"/>",
         {"GPU program whole_prog - the text has neither a [Vertex_Shader] and a [Pixel_Shader] section nor "
          "a "
          "[Compute_Shader] one."},
         {},
         {{"whole.glsl", "[Geometry_Shader]\n" + kGeometry150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_driver(c.gl, c.glsl, c.without);
        const kstest::ProgramRun r = play(c.name, kWindow, c.body + kInitScript, c.files);
        EXPECT_EQ(3, r.status) << r.err;
        const std::string log = log_text();
        for (const std::string& line : c.errors) {
            EXPECT_EQ(1, kstest::count_of(log, "[error]\t" + line)) << line << "\n" << log;
            EXPECT_EQ(1, kstest::count_of(r.err, line)) << line << "\n" << r.err;
        }
        const std::string init_log = kstest::read_file(dir.file("_scene_init_log.txt"));
        for (const std::string& line : c.init_log)
            EXPECT_EQ(1, kstest::count_of(init_log, "\t" + line)) << line << "\n" << init_log;
        EXPECT_EQ(std::string::npos, log.find("has no stage")) << log;
        EXPECT_NE(
            std::string::npos,
            log.find("[error]\tsome errors have been detected in initialization: a GPU program (shader) "
                     "failed to build."))
            << log;
    }
}

// The scripting entries that make programs, give them a stage or update one answer their failure
// value, and the stage the context cannot make is told with the program's name.
TEST_F(PlayerSmallerDrivers, ScriptsMakingAStageTheContextCannotMakeGetZeroAndTheLine) {
    use_driver("3.3", "330", "-GL_ARB_compute_shader");
    const std::string script = R"(<script name="init" run_mode="INIT"><raw_data><![CDATA[
local cs = '#version 430\nlayout(local_size_x = 1) in;\nvoid main() { }\n'
local made = kz_gpu_program.create_v2('made_prog', '', '', '', '', '', cs)
local p = kz_gpu_program.create_empty('empty_prog')
local b = kz_utils.buffer_create(#cs)
kz_utils.buffer_write_string(b, 0, cs, #cs)
local added = kz_gpu_program.add_shader_from_buffer(p, b, #cs, 5)
local vs = '#version 330\nvoid main() { gl_Position = vec4(0.0); }\n'
local ps = '#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n'
local q = kz_gpu_program.create_v2('drawn_prog', vs, ps, '', '', '', '')
local updated = kz_gpu_program.update_shader_from_memory(q, cs, 'compute')
print('answers: ' .. made .. ' ' .. added .. ' ' .. updated)
print('updated program: GPU_program_' .. q)
]]></raw_data></script>)";
    const kstest::ProgramRun r = play("script_compute", kWindow, script);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("answers: 0 0 0")) << log;
    const std::string why = cannot_make("Compute", "OpenGL 4.3 or GL_ARB_compute_shader",
                                        "OpenGL 3.3 without GL_ARB_compute_shader");
    for (const char* name : {"made_prog", "empty_prog"}) {
        const std::string line = std::string("GPU program ") + name + " - Compute shader: " + why;
        EXPECT_EQ(1, kstest::count_of(log, "[error]\t" + line)) << line << "\n" << log;
        EXPECT_EQ(1, kstest::count_of(r.err, line)) << line << "\n" << r.err;
    }
    // A live update names the program by its node, which a script's program has by its id.
    const size_t at = log.find("updated program: ");
    ASSERT_NE(std::string::npos, at) << log;
    const std::string node = log.substr(at + 17, log.find('\n', at) - at - 17);
    const std::string line = "GPU program " + node + " - compute shader error: " + why;
    EXPECT_EQ(1, kstest::count_of(log, "[error]\t" + line)) << line << "\n" << log;
    EXPECT_EQ(1, kstest::count_of(r.err, line)) << line << "\n" << r.err;
}

// A window asking for more than the driver gives plays on the context obtained, with one line that
// says what was asked and what was obtained; a window given what it asks has no such line.
TEST_F(PlayerSmallerDrivers, AWindowAskingForMoreThanTheDriverGivesSaysSoAndPlaysOn) {
    struct Case {
        const char* name;
        const char* gl;
        const char* glsl;
        int major, minor;
        std::string line; // "" none
    };
    const Case cases[] = {
        {"asks_4_3_on_2_1", "2.1", "120", 4, 3,
         "Window main - OpenGL 4.3 asked, OpenGL 2.1 obtained: the demo plays on the context obtained."},
        {"asks_3_3_on_3_0", "3.0", "130", 3, 3,
         "Window main - OpenGL 3.3 asked, OpenGL 3.0 obtained: the demo plays on the context obtained."},
        {"asks_2_1_on_2_1", "2.1", "120", 2, 1, ""},
        {"asks_4_3_on_4_5", "4.5", "450", 4, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_driver(c.gl, c.glsl, "");
        const std::string window = "<window name=\"main\" title=\"Small\" width=\"64\" height=\"48\" "
                                   "gl_version_major=\"" +
                                   std::to_string(c.major) + "\" gl_version_minor=\"" +
                                   std::to_string(c.minor) + "\"/>";
        const kstest::ProgramRun r = play(c.name, window, kInitScript);
        EXPECT_EQ(0, r.status) << r.err;
        const std::string log = log_text();
        EXPECT_NE(std::string::npos, log.find("[Benchmark_Score] - test: Small - Score: 3 points")) << log;
        if (c.line.empty())
            EXPECT_EQ(std::string::npos, log.find(" asked, OpenGL ")) << log;
        else
            EXPECT_EQ(1, kstest::count_of(log, "[warn ]\t" + c.line)) << log;
    }
}

// A texture of the scene whose format the context has no textures of is refused with one line that
// names the texture, the feature and the version the context gives, as a script's texture is; the
// run ends with status 3. Where the context has them, or for an 8-bit format, it plays.
TEST_F(PlayerSmallerDrivers, ASceneTextureOfAFormatTheContextLacksIsRefusedWithTheFeature) {
    // A PNG picture of 2 x 2 blue pixels, in the two hex digits a byte of the scene's raw data.
    const std::string png =
        "89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a730000000f49444154"
        "78da636060f80f46600a0017f603fdc7908bb40000000049454e44ae426082";
    const auto texture = [&](int format) {
        return "<texture name=\"pic\" pixel_format=\"" + std::to_string(format) +
               "\"><raw_data raw_data_size_bytes=\"" + std::to_string(png.size() / 2) + "\">" + png +
               "</raw_data></texture>";
    };
    const std::string refused = "Texture pic - refused: float textures need GL 3.0 or GL_ARB_texture_float; "
                                "the context gives GL 2.1.";
    struct Case {
        const char* name;
        const char* gl;
        const char* glsl;
        const char* without;
        int format;
        int status;
        std::string line; // "" none
    };
    const Case cases[] = {
        {"rgba_f32_on_2_1", "2.1", "120", "-GL_ARB_texture_float", 6, 3, refused},
        {"rgb_f16_on_2_1", "2.1", "120", "-GL_ARB_texture_float", 8, 3, refused},
        {"rgba_u8_on_2_1", "2.1", "120", "-GL_ARB_texture_float", 3, 0, ""},
        {"rgba_f32_on_2_1_with_the_extension", "2.1", "120", "", 6, 0, ""},
        {"rgba_f32_on_4_5", "4.5", "450", "", 6, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_driver(c.gl, c.glsl, c.without);
        const kstest::ProgramRun r = play(c.name, kWindow, texture(c.format) + kInitScript);
        EXPECT_EQ(c.status, r.status) << r.err;
        const std::string log = log_text();
        if (c.line.empty()) {
            EXPECT_EQ(std::string::npos, log.find("refused")) << log;
            EXPECT_EQ(std::string::npos, log.find("[error]")) << log;
        } else {
            EXPECT_EQ(1, kstest::count_of(log, c.line)) << log;
            EXPECT_EQ(1, kstest::count_of(r.err, c.line)) << r.err;
            EXPECT_NE(std::string::npos,
                      log.find("[error]\tsome errors have been detected in initialization: a "
                               "texture failed to load."))
                << log;
        }
    }
}

} // namespace
