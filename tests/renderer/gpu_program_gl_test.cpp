// GPU programs on a real Mesa context: one-file sources, compile and link failures, attribute
// locations, recorded uniforms, subroutines, stage replacement and SPIR-V stages.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "gl_test_window.h"
#include "gl_window_on_thread.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "meshes/ksc_mesh_plane.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/glext.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ksc::GpuProgram;
using ksc::GpuProgramData;
using ksc::GpuProgramMgr;
using kstest::GLTestWindow;
using kstest::GLWindowOptions;

GLWindowOptions gl45() {
    GLWindowOptions o;
    o.gl_major = 4;
    o.gl_minor = 5;
    return o;
}

// A triangle that covers the whole viewport, made from gl_VertexID alone.
const char FULL_SCREEN_VERTEX[] =
    "#version 130\n"
    "void main() {\n"
    "    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";

// The drawn pixel is the uniform itself, so reading it back tells which value reached GL. It is an
// array and not a pointer so that sizeof gives its length, terminator included.
const char UNIFORM_COLOUR_PIXEL[] = "#version 130\n"
                                    "uniform vec4 color;\n"
                                    "void main() { gl_FragColor = color; }\n";

std::string one_file(const std::string& preamble = "") {
    return preamble + "[Vertex_Shader]\n" + FULL_SCREEN_VERTEX + "[Pixel_Shader]\n" + UNIFORM_COLOUR_PIXEL;
}

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// gtest finds this operator when a comparison fails and prints the four channels instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Clears to black, draws the full-screen triangle with whatever program is current and reads the
// centre pixel back through the renderer.
Rgba draw_and_read(GLTestWindow& w) {
    w.renderer()->set_viewport(nullptr, 0, 0, 64, 48);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // No vertex array is needed because the vertex stage reads only gl_VertexID. The triangle
    // reaches past the viewport, so the centre pixel (32, 24) of the 64x48 window is covered; a
    // draw that does nothing leaves it black.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    unsigned char px[4] = {};
    EXPECT_EQ(w.renderer()->get_color_buffer_v2(px, 32, 24, 1, 1), 1);
    return Rgba{px[0], px[1], px[2], px[3]};
}

// Counts lines, not occurrences: a line that holds the text twice counts once.
int count_containing(const kstest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& l : log.lines())
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

// Declared after the window: the programs a test registered go while their context still exists.
struct ReleaseRegistered {
    // Not owned: it has to outlive this object, which the order of declaration sees to.
    ksc::Renderer* renderer;
    ~ReleaseRegistered() {
        GpuProgramMgr* m = GpuProgramMgr::get();
        // Takes whatever the manager holds, not just this test's programs. Index 0 is read anew
        // each time, so the loop ends only because a kill removes its entry from the list.
        while (m->get_num_resources() > 0)
            m->kill_resource(renderer, m->get_resource_by_index(0));
    }
};

// Follows one uniform along both routes. With a null renderer the setter only records the value,
// and bind_uniforms sends it later; with a renderer the value goes to GL at once.
TEST(GpuProgramGl, OneFileSourceDrawsTheColourRecordedByName) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ReleaseRegistered release_registered{r};

    // The bracketed word in the leading text shows that nothing before the first marker is
    // compiled or taken for a stage.
    std::string src = one_file("// text before the first marker belongs to no stage [Geometry]\n");
    GpuProgram* p = GpuProgramMgr::get()->create_gpu_program_from_memory(
        r, src.c_str(), static_cast<uint32_t>(src.size()), "solid");
    ASSERT_TRUE(p->is_valid()) << p->get_shaders_info_log();
    // A stage's text begins right after the marker's closing bracket, so the newline that ended
    // the marker line is its first character.
    EXPECT_EQ(std::string(p->get_shader_source_code(ksc::GPU_SHADER_VERTEX)),
              std::string("\n") + FULL_SCREEN_VERTEX);
    EXPECT_EQ(std::string(p->get_shader_source_code(ksc::GPU_SHADER_PIXEL)),
              std::string("\n") + UNIFORM_COLOUR_PIXEL);
    EXPECT_EQ(p->get_renderer_id(), r->get_id());
    GpuProgramData* d = p->get_data_ptr();

    // Recorded before the program is bound: sent once, at the first upload.
    ASSERT_EQ(p->set_uniform_4f(nullptr, "color", 1.0f, 0.0f, 0.0f, 1.0f), 1);
    ASSERT_EQ(p->bind(r), 1);
    EXPECT_EQ(r->gpu_program_get_active_program(), d);
    ASSERT_EQ(p->bind_uniforms(r), 1);
    ksc::GpuProgramUniform* u = d->find_uniform("color");
    EXPECT_EQ(u->upload_count, 1);
    EXPECT_GE(u->location, 0);
    EXPECT_EQ(draw_and_read(w), (Rgba{255, 0, 0, 255}));

    // The same value again is not sent again.
    p->set_uniform_4f(nullptr, "color", 1.0f, 0.0f, 0.0f, 1.0f);
    // The setter raises this flag only when the value differs from the recorded one, and
    // bind_uniforms sends what is flagged. So the count stays at 1 here and reaches 2 with the
    // blue below.
    EXPECT_FALSE(u->upload_needed);
    p->bind_uniforms(r);
    EXPECT_EQ(u->upload_count, 1);

    p->set_uniform_4f_v2(nullptr, "color", ksc::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    p->bind_uniforms(r);
    EXPECT_EQ(u->upload_count, 2);
    EXPECT_EQ(draw_and_read(w), (Rgba{0, 0, 255, 255}));

    // With a renderer the value goes straight to the current program.
    EXPECT_EQ(p->set_uniform_4f(r, "color", 0.0f, 1.0f, 0.0f, 1.0f), 1);
    EXPECT_EQ(draw_and_read(w), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(p->get_uniform_location(r, "color"), u->location);
    // -1 is GL's own answer for a name that is no active uniform.
    EXPECT_EQ(p->get_uniform_location(r, "no_such_uniform"), -1);

    EXPECT_EQ(p->unbind(r), 1);
    EXPECT_EQ(r->gpu_program_get_active_program(), nullptr);
}

// A uniform recorded for the first time after the program's locations were resolved is resolved
// and sent at the next upload, and a recorded name the program lacks is never sent, before or after.
TEST(GpuProgramGl, AUniformFirstRecordedAfterTheFirstUploadIsSent) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GpuProgram p;
    const std::string src = one_file();
    ASSERT_EQ(p.load_from_memory(r, src.c_str(), static_cast<uint32_t>(src.size())), 1);
    GpuProgramData* d = p.get_data_ptr();
    // Recording succeeds for a name the program lacks, since it touches only the record; the
    // lookup comes with the upload.
    ASSERT_EQ(p.set_uniform_1f(nullptr, "not_in_the_program", 1.0f), 1);
    ASSERT_EQ(p.bind(r), 1);
    ASSERT_EQ(p.bind_uniforms(r), 1);
    // color has not been recorded yet, and GL sets a program's uniforms to zero when it links,
    // hence black.
    EXPECT_EQ(draw_and_read(w), (Rgba{0, 0, 0, 255}));

    // f = 0 draws (0, 255, 255) and f = 1 draws (255, 255, 0). The first round records color for
    // the first time, after the first upload has already run; the second changes a uniform that is
    // known by then. Together they make the two uploads counted below.
    for (float f : {0.0f, 1.0f}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(p.set_uniform_4f(nullptr, "color", f, 1.0f, 1.0f - f, 1.0f), 1);
        // The value changes each round, 2 and then 3, so the missing name is due for upload again
        // and must still find no location.
        ASSERT_EQ(p.set_uniform_1f(nullptr, "not_in_the_program", 2.0f + f), 1);
        ASSERT_EQ(p.bind_uniforms(r), 1);
        EXPECT_EQ(draw_and_read(w), (Rgba{int(255 * f), 255, int(255 * (1.0f - f)), 255}));
        EXPECT_EQ(d->find_uniform("not_in_the_program")->location, -1);
    }
    EXPECT_EQ(d->find_uniform("color")->upload_count, 2);
    p.unbind(r);
}

TEST(GpuProgramGl, MarkerOrderAndRepeats) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();

    // The pixel stage first: its text ends right before the vertex marker.
    std::string swapped =
        std::string("[Pixel_Shader]\n") + UNIFORM_COLOUR_PIXEL + "[Vertex_Shader]\n" + FULL_SCREEN_VERTEX;
    GpuProgram a;
    EXPECT_EQ(a.load_from_memory(r, swapped.c_str(), static_cast<uint32_t>(swapped.size())), 1);
    EXPECT_EQ(std::string(a.get_shader_source_code(ksc::GPU_SHADER_PIXEL)),
              std::string("\n") + UNIFORM_COLOUR_PIXEL);

    // A repeated marker stays inside the text of the stage it falls in, here as a comment.
    std::string repeated = std::string("[Vertex_Shader]\n") + FULL_SCREEN_VERTEX + "[Pixel_Shader]\n" +
                           UNIFORM_COLOUR_PIXEL + "// [Vertex_Shader] again\n";
    GpuProgram b;
    // If the second marker opened the vertex stage anew, that stage's text would be " again" and
    // could not compile.
    EXPECT_EQ(b.load_from_memory(r, repeated.c_str(), static_cast<uint32_t>(repeated.size())), 1);
    EXPECT_NE(std::string(b.get_shader_source_code(ksc::GPU_SHADER_PIXEL)).find("// [Vertex_Shader] again"),
              std::string::npos);

    struct Case {
        const char* what;
        std::string text;
        int result;
        int compiled_stage; // -1: nothing compiled
    } cases[] = {
        {"vertex only", std::string("[Vertex_Shader]\n") + FULL_SCREEN_VERTEX, 0, -1},
        {"pixel only", std::string("[Pixel_Shader]\n") + UNIFORM_COLOUR_PIXEL, 0, -1},
        {"compute only", "[Compute_Shader]\n#version 430\nlayout(local_size_x = 1) in;\nvoid main() {}\n", 1,
         ksc::GPU_SHADER_COMPUTE},
    };
    // A vertex or a pixel stage alone is refused with nothing compiled and no GL program made,
    // while a compute stage alone is a whole program. The inner loop expects source text for the
    // compiled stage and for no other; with compiled_stage at -1 no index matches, so each stage
    // must give null.
    for (const Case& c : cases) {
        GpuProgram p;
        EXPECT_EQ(p.load_from_memory(r, c.text.c_str(), static_cast<uint32_t>(c.text.size())), c.result)
            << c.what;
        for (int s = 0; s < GpuProgramData::NUM_STAGES; ++s)
            EXPECT_EQ(p.get_shader_source_code(s) != nullptr, s == c.compiled_stage)
                << c.what << " stage " << s;
        if (c.compiled_stage < 0) {
            EXPECT_EQ(p.get_data_ptr()->gpu_program_object, 0u) << c.what;
        }
        p._cleanup(r);
    }
    a._cleanup(r);
    b._cleanup(r);
}

TEST(GpuProgramGl, CompileErrorKeepsTheProgramInvalidAndWritesTheErrorBlock) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ReleaseRegistered release_registered{r};
    kstest::LogCapture log;

    // The broken stage stands between two good ones, so the test sees a stage compiled before the
    // failure, the failure itself and a stage that is never reached.
    std::string broken = std::string("[Vertex_Shader]\n") + FULL_SCREEN_VERTEX +
                         "[Pixel_Shader]\n#version 130\nvoid main() { gl_FragColor = undefined_thing; }\n" +
                         "[Compute_Shader]\n#version 430\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    GpuProgram* p = GpuProgramMgr::get()->create_gpu_program_from_memory(
        r, broken.c_str(), static_cast<uint32_t>(broken.size()), "broken");
    EXPECT_FALSE(p->is_valid());
    // A failed load still hands back a registered program: callers have to ask is_valid(), and the
    // program has to be released like any other.
    EXPECT_TRUE(GpuProgramMgr::get()->has_resource(p));
    GpuProgramData* d = p->get_data_ptr();
    // Vertex compiled; pixel failed; compute never attempted.
    EXPECT_NE(p->get_shader_source_code(ksc::GPU_SHADER_VERTEX), nullptr);
    EXPECT_TRUE(d->stage_loaded[ksc::GPU_SHADER_VERTEX]);
    EXPECT_EQ(p->get_shader_source_code(ksc::GPU_SHADER_PIXEL), nullptr);
    EXPECT_FALSE(d->stage_loaded[ksc::GPU_SHADER_PIXEL]);
    EXPECT_EQ(d->stage_objects[ksc::GPU_SHADER_PIXEL], 0u);
    EXPECT_EQ(d->stage_objects[ksc::GPU_SHADER_COMPUTE], 0u);
    const char* stage_log = d->get_shader_info_log(ksc::GPU_SHADER_PIXEL);
    ASSERT_NE(stage_log, nullptr);
    EXPECT_NE(std::string(stage_log).find("error"), std::string::npos);

    const std::string stars(53, '*');
    const std::vector<std::string>& lines = log.lines();
    // Finds the header line of the error block. The asserts after the loop secure the lines around
    // it before they are indexed; as header is unsigned, header - 1 would wrap round to a huge
    // index if the header were the very first line.
    size_t header = 0;
    while (header < lines.size() &&
           lines[header].find("GPU program broken - Pixel shader compile error:") == std::string::npos)
        ++header;
    ASSERT_LT(header, lines.size());
    ASSERT_GE(header, 1u);
    ASSERT_LT(header + 2, lines.size());
    EXPECT_NE(lines[header - 1].find(stars), std::string::npos);
    // Each line of the driver's log is told with the program and the stage, as an error.
    const std::string first = std::string(stage_log).substr(0, std::string(stage_log).find('\n'));
    // first is the driver's log up to its first newline, or all of it when there is none, since
    // substr reads npos as "to the end". The wording belongs to the driver, so the test compares
    // with the log the program kept and not with a fixed text.
    EXPECT_NE(lines[header + 1].find("GPU program broken - Pixel shader: " + first), std::string::npos)
        << lines[header + 1];
    EXPECT_EQ(1, log.count_containing("[error]\tGPU program broken - Pixel shader compile error:"));
    EXPECT_EQ(1, log.count_containing("[error]\tGPU program broken - Pixel shader: " + first));
    EXPECT_EQ(count_containing(log, "Vertex shader"), 0);
    EXPECT_NE(p->get_shaders_info_log(), std::string(""));
}

TEST(GpuProgramGl, StageLogBelongsToTheLatestCompile) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    GpuProgram p;
    // GLSL answers an unknown extension under `warn` with a warning and goes on, which gives a
    // compile that succeeds and still leaves a log.
    const char warns[] = "#version 130\n#extension GL_KESTRUN_no_such_extension : warn\nvoid main() {}\n";
    // sizeof counts the terminating zero, so the length given here is one more than the text,
    // unlike the size() of the std::string sources.
    ASSERT_EQ(p.shader_load_from_memory(r, ksc::GPU_SHADER_PIXEL, warns, sizeof(warns)), 1);
    const char* log = p.get_data_ptr()->get_shader_info_log(ksc::GPU_SHADER_PIXEL);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(std::string(log).find("warning"), std::string::npos);
    // A clean compile of the same stage leaves no earlier log behind.
    ASSERT_EQ(p.shader_load_from_memory(r, ksc::GPU_SHADER_PIXEL, UNIFORM_COLOUR_PIXEL,
                                        sizeof(UNIFORM_COLOUR_PIXEL)),
              1);
    // Without a log a single stage gives a null pointer, while get_shaders_info_log gives an empty
    // string.
    EXPECT_EQ(p.get_data_ptr()->get_shader_info_log(ksc::GPU_SHADER_PIXEL), nullptr);
    EXPECT_STREQ(p.get_shaders_info_log(), "");
    EXPECT_STREQ(p.get_shader_source_code(ksc::GPU_SHADER_PIXEL), UNIFORM_COLOUR_PIXEL);
    p._cleanup(r);
}

TEST(GpuProgramGl, LinkFailureIsAnErrorToldOnceAndBindRefuses) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    kstest::LogCapture log;

    // The pixel stage calls a function it only declares: compiles, does not link.
    std::string src = std::string("[Vertex_Shader]\n") + FULL_SCREEN_VERTEX +
                      "[Pixel_Shader]\n#version 130\nvec4 declared_only();\n"
                      "void main() { gl_FragColor = declared_only(); }\n";
    GpuProgram p;
    p.set_name("unlinked");
    // Loading returns 1 although the stages cannot be linked together. The failure comes out at
    // bind, which returns 0 and leaves no program active.
    ASSERT_EQ(p.load_from_memory(r, src.c_str(), static_cast<uint32_t>(src.size())), 1);
    EXPECT_EQ(p.bind(r), 0);
    EXPECT_EQ(r->gpu_program_get_active_program(), nullptr);
    EXPECT_FALSE(p.get_data_ptr()->linked);
    ASSERT_NE(p.get_data_ptr()->get_info_log(), nullptr);
    EXPECT_EQ(log.count_containing("[error]\tGPU program unlinked - link error (stages: Vertex, Pixel): "),
              1);
    EXPECT_EQ(count_containing(log, "declared_only"), 1);
    // The same log again is not written again.
    EXPECT_EQ(r->gpu_program_link(p.get_data_ptr()), 0);
    EXPECT_EQ(count_containing(log, "link error"), 1);
    p._cleanup(r);
}

TEST(GpuProgramGl, BuiltInAttributeNamesBindToTheirSlots) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();

    const char* names[] = {"ksl3d_Position",       "ksl3d_TexCoord0",         "ksl3d_Normal",
                           "ksl3d_Color",          "ksl3d_Instance_Position", "ksl3d_Instance_Rotation",
                           "ksl3d_Instance_Scale", "ksl3d_Instance_Color",    "ksl3d_Instance_Misc"};
    // Declared in reverse so that the linker, left alone, would place them elsewhere.
    std::string vs = "#version 130\n";
    for (int i = 8; i >= 0; --i)
        vs += std::string("in vec4 ") + names[i] + ";\n";
    // ksl3d_Attrib12 carries its slot in its name, beyond the nine built-in slots 0 to 8. The
    // attributes are all summed into gl_Position because an input that is not used is no active
    // attribute, and its location would read back as -1.
    vs += "in vec4 ksl3d_Attrib12;\nvoid main() {\n    gl_Position = ksl3d_Attrib12";
    for (const char* n : names)
        vs += std::string(" + ") + n;
    vs += ";\n}\n";
    std::string src = "[Vertex_Shader]\n" + vs + "[Pixel_Shader]\n" + UNIFORM_COLOUR_PIXEL;

    GpuProgram p;
    ASSERT_EQ(p.load_from_memory(r, src.c_str(), static_cast<uint32_t>(src.size())), 1);
    ASSERT_EQ(p.bind(r), 1);
    // names is listed in slot order, so the index is the expected location: ksl3d_Position 0,
    // ksl3d_Color 3, ksl3d_Instance_Misc 8.
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_EQ(p.get_vertex_attrib_location(r, names[slot]), slot) << names[slot];
    EXPECT_EQ(p.get_vertex_attrib_location(r, "ksl3d_Attrib12"), 12);
    EXPECT_TRUE(p.get_use_generic_vertex_attribs_state());
    EXPECT_TRUE(p.get_data_ptr()->linked);

    // The renderer's own bind also places numbered attributes by their number, relinking next time.
    GpuProgram q;
    ASSERT_EQ(q.load_from_memory(r, src.c_str(), static_cast<uint32_t>(src.size())), 1);
    GpuProgramData* d = q.get_data_ptr();
    // GL applies a new attribute binding only at the next link. The first bind therefore ends with
    // the program in use but marked as not linked, and the second bind links it with
    // ksl3d_Attrib12 in slot 12.
    ASSERT_EQ(r->gpu_program_bind(d), 1);
    EXPECT_TRUE(d->bound);
    EXPECT_FALSE(d->linked) << "binding ksl3d_Attrib12 asks for a relink";
    ASSERT_EQ(r->gpu_program_bind(d), 1);
    EXPECT_TRUE(d->linked);
    EXPECT_EQ(r->gpu_program_get_vertex_attrib_location(d, "ksl3d_Attrib12"), 12);
    r->gpu_program_unbind(d);
    EXPECT_FALSE(d->bound);

    // A program that reads gl_Vertex uses the fixed-function arrays.
    std::string legacy =
        std::string("[Vertex_Shader]\n#version 120\nvoid main() { gl_Position = gl_Vertex; }\n") +
        "[Pixel_Shader]\n#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    GpuProgram g;
    ASSERT_EQ(g.load_from_memory(r, legacy.c_str(), static_cast<uint32_t>(legacy.size())), 1);
    ASSERT_EQ(g.bind(r), 1);
    EXPECT_FALSE(g.get_use_generic_vertex_attribs_state());
    EXPECT_FALSE(g.get_data_ptr()->detect_custom_attribs_pending);
    g.unbind(r);
    p._cleanup(r);
    q._cleanup(r);
    g._cleanup(r);
}

TEST(GpuProgramGl, RecordedArraysUnknownNamesAndSubroutines) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();

    std::string src = std::string("[Vertex_Shader]\n") + FULL_SCREEN_VERTEX +
                      "[Pixel_Shader]\n#version 400\n"
                      "uniform vec4 palette[2];\n"
                      "subroutine vec4 pick_t();\n"
                      "subroutine(pick_t) vec4 first() { return palette[0]; }\n"
                      "subroutine(pick_t) vec4 second() { return palette[1]; }\n"
                      "subroutine uniform pick_t pick;\n"
                      "out vec4 frag;\n"
                      "void main() { frag = pick(); }\n";
    GpuProgram p;
    ASSERT_EQ(p.load_from_memory(r, src.c_str(), static_cast<uint32_t>(src.size())), 1)
        << p.get_shaders_info_log();
    GpuProgramData* d = p.get_data_ptr();
    // Yellow and cyan, so that the pixel tells which subroutine ran: first returns entry 0, second
    // entry 1.
    ksc::vec4 palette[2] = {ksc::vec4(1, 1, 0, 1), ksc::vec4(0, 1, 1, 1)};
    p.set_uniform_4fv(nullptr, "palette", palette, 2);
    // This float and the double matrix below name uniforms the shader lacks. The upload has to
    // count each once and lower its flag, or they would be tried again at each bind_uniforms.
    p.set_uniform_1f(nullptr, "not_in_the_program", 3.0f);
    double m3d[9] = {};
    d->set_uniform_3x3d("double_matrix", m3d);
    // Chosen before the program is bound. GL forgets subroutine choices whenever a program is made
    // current, so the choice has to be kept and applied after the bind; the cyan pixel proves that
    // it was.
    p.set_uniform_subroutine(r, ksc::GPU_SHADER_PIXEL, "pick", "second");

    ASSERT_EQ(p.bind(r), 1);
    ASSERT_EQ(p.bind_uniforms(r), 1);
    EXPECT_EQ(draw_and_read(w), (Rgba{0, 255, 255, 255}));
    ksc::GpuProgramUniform* unknown = d->find_uniform("not_in_the_program");
    EXPECT_EQ(unknown->location, -1);
    EXPECT_EQ(unknown->upload_count, 1);
    EXPECT_FALSE(unknown->upload_needed);
    ksc::GpuProgramUniform* dm = d->find_uniform("double_matrix");
    EXPECT_EQ(dm->upload_count, 1);
    EXPECT_FALSE(dm->upload_needed);
    ASSERT_NE(d->subroutine_indices[ksc::GPU_SHADER_PIXEL], nullptr);

    p.set_uniform_subroutine(r, ksc::GPU_SHADER_PIXEL, "pick", "first");
    p.bind_uniforms(r);
    EXPECT_EQ(draw_and_read(w), (Rgba{255, 255, 0, 255}));
    p.unbind(r);
    p._cleanup(r);
}

TEST(GpuProgramGl, UpdateShaderKeepsTheOldStageWhenTheNewOneFails) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    std::string src = one_file();
    GpuProgram p;
    ASSERT_EQ(p.load_from_memory(r, src.c_str(), static_cast<uint32_t>(src.size())), 1);
    GpuProgramData* d = p.get_data_ptr();
    ASSERT_EQ(p.bind(r), 1);
    p.set_uniform_4f(r, "color", 1, 0, 0, 1);
    ASSERT_EQ(draw_and_read(w), (Rgba{255, 0, 0, 255}));
    // Both GL names are kept to tell a replaced program from an untouched one.
    GLuint old_program = d->gpu_program_object;
    GLuint old_pixel = d->stage_objects[ksc::GPU_SHADER_PIXEL];

    const char broken[] = "#version 130\nvoid main() { gl_FragColor = nope; }\n";
    EXPECT_EQ(r->gpu_program_update_shader(d, ksc::GPU_SHADER_PIXEL, broken, sizeof(broken)), 0);
    EXPECT_EQ(d->gpu_program_object, old_program);
    EXPECT_EQ(d->stage_objects[ksc::GPU_SHADER_PIXEL], old_pixel);
    // The failed compile leaves its log on the record even though the stage it was meant to
    // replace stays in place.
    ASSERT_NE(d->get_shader_info_log(ksc::GPU_SHADER_PIXEL), nullptr);
    EXPECT_NE(std::string(d->get_shader_info_log(ksc::GPU_SHADER_PIXEL)).find("error"), std::string::npos);
    EXPECT_EQ(draw_and_read(w), (Rgba{255, 0, 0, 255})) << "the old program keeps drawing";

    // A stage that compiles and links replaces the program, linked; its uniforms are looked up afresh.
    const char green[] = "#version 130\nuniform vec4 color;\nvoid main() { gl_FragColor = color.yxzw; }\n";
    // The new stage swaps red and green, so the same value (1, 0, 0, 1) draws red through the old
    // stage and green through the new one.
    d->set_uniform_4f("color", 1, 0, 0, 1);
    // Sets the mark that the update has to take back; without this the check for it below would
    // prove nothing.
    d->_uniforms_optimization_ok();
    EXPECT_EQ(r->gpu_program_update_shader(d, ksc::GPU_SHADER_PIXEL, green, sizeof(green)), 1);
    EXPECT_NE(d->gpu_program_object, old_program);
    EXPECT_TRUE(d->linked);
    EXPECT_FALSE(d->_are_uniforms_optimized());
    // The new GL program may number its uniforms differently, so a location kept from the old one
    // could reach the wrong uniform.
    EXPECT_EQ(d->_get_uniform_location_from_cache("color"), -1);
    ASSERT_EQ(p.bind(r), 1);
    // Values sent to the old GL program did not move to the new one, whose uniforms start at zero.
    // This makes the recorded values due again, so that the next line sends them.
    d->need_bind_uniforms();
    p.bind_uniforms(r);
    EXPECT_EQ(draw_and_read(w), (Rgba{0, 255, 0, 255}));

    // Test compiles leave no trace in any program.
    char message[256] = {};
    EXPECT_EQ(
        r->gpu_program_get_shader_compile_status(ksc::GPU_SHADER_PIXEL, broken, message, sizeof(message)), 0);
    EXPECT_NE(std::string(message).find("error"), std::string::npos);
    // One byte has room for the terminator alone, so the message is cut down to an empty string.
    // The last call passes no buffer at all and wants only the result.
    char tiny[1] = {'x'};
    EXPECT_EQ(r->gpu_program_get_shader_compile_status(ksc::GPU_SHADER_PIXEL, broken, tiny, 1), 0);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(r->gpu_program_get_shader_compile_status(ksc::GPU_SHADER_PIXEL, green, nullptr, 0), 1);
    p.unbind(r);
    p._cleanup(r);
}

TEST(GpuProgramGl, ManagerLoadsStagesAndReleasesThroughTheRenderer) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ReleaseRegistered release_registered{r};
    GpuProgramMgr* m = GpuProgramMgr::get();

    // A failing tessellation-control text: the other stages are still compiled, the result is 0.
    GpuProgram* p = m->create_gpu_program(nullptr);
    const char compute[] = "#version 430\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    const char geometry[] = "#version 150\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nvoid "
                            "main() { EmitVertex(); }\n";
    // Unlike one-file loading, which stops at the first stage that fails, this call goes on:
    // compute compiles although tessellation control before it did not. The result is 0 all the
    // same.
    EXPECT_EQ(m->init_gpu_program_from_shaders_v2(r, p, FULL_SCREEN_VERTEX, UNIFORM_COLOUR_PIXEL, geometry,
                                                  "#version 400\nbroken", nullptr, compute, nullptr, nullptr,
                                                  "many"),
              0);
    EXPECT_FALSE(p->is_valid());
    for (int s :
         {ksc::GPU_SHADER_VERTEX, ksc::GPU_SHADER_PIXEL, ksc::GPU_SHADER_GEOMETRY, ksc::GPU_SHADER_COMPUTE})
        EXPECT_NE(p->get_shader_source_code(s), nullptr) << s;
    EXPECT_EQ(p->get_shader_source_code(ksc::GPU_SHADER_TESS_CONTROL), nullptr);

    // Shader files: a missing geometry file is skipped and does not fail the load.
    kstest::TempDir dir;
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the manager opens the file.
    std::ofstream(dir.file("v.glsl")) << FULL_SCREEN_VERTEX;
    std::ofstream(dir.file("p.glsl")) << UNIFORM_COLOUR_PIXEL;
    GpuProgram* f = m->create_gpu_program(nullptr);
    EXPECT_EQ(m->init_gpu_program_from_shader_files(
                  r, f, "files", dir.file("v.glsl").c_str(), dir.file("p.glsl").c_str(),
                  dir.file("missing.glsl").c_str(), nullptr, nullptr, nullptr),
              1);
    EXPECT_TRUE(f->is_valid());
    EXPECT_STREQ(f->get_name(), "files");
    EXPECT_EQ(std::string(f->get_shader_source_code(ksc::GPU_SHADER_PIXEL)), UNIFORM_COLOUR_PIXEL);
    EXPECT_EQ(f->bind(r), 1);
    f->unbind(r);

    // One-file source from a file.
    std::ofstream(dir.file("one.glsl")) << one_file();
    GpuProgram* o = m->create_gpu_program_from_file(r, dir.file("one.glsl").c_str(), "from_file");
    EXPECT_TRUE(o->is_valid());

    // The last reference goes through the manager and the renderer deletes the GL objects.
    kstest::LogCapture log;
    GpuProgramData* fd = f->get_data_ptr();
    // Read before the release, because the record cannot be used afterwards and the unload line
    // names the GL program by this number. The expected line is built early for the same reason.
    GLuint gl_name = fd->gpu_program_object;
    ASSERT_NE(gl_name, 0u);
    f->add_ref(); // a material holds it
    // While another holder has a reference, a release gives a count above zero and the program
    // stays registered. Only after remove_ref does the next release return 0, and that is when the
    // unload line is written.
    EXPECT_EQ(m->release_resource(r, f), 2);
    EXPECT_TRUE(m->has_resource(f));
    f->remove_ref();
    std::string unload = "GPU program (files / " + std::to_string(f->getid()) + " / " +
                         std::to_string(gl_name) + ") unloaded from GPU memory";
    EXPECT_EQ(m->release_resource(r, f), 0);
    EXPECT_TRUE(log.contains(unload));
}

// A program freed while it is the one in use is no longer used, by the renderer (a draw would read
// its freed record) or by the context; freeing another program leaves the one in use as it is.
TEST(GpuProgramGl, AProgramFreedWhileInUseIsUsedNoLonger) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ReleaseRegistered release_registered{r};
    GpuProgramMgr* m = GpuProgramMgr::get();
    // Registers a fresh two-stage program on each call, with no holder besides the manager's
    // caller, so a single release_resource brings it to 0.
    const auto made = [&] {
        GpuProgram* p = m->create_gpu_program(nullptr);
        EXPECT_EQ(m->init_gpu_program_from_shaders_v2(r, p, FULL_SCREEN_VERTEX, UNIFORM_COLOUR_PIXEL, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, "made"),
                  1);
        return p;
    };
    // Asks the context and not the renderer, since the two keep separate notions of the current
    // program and both are checked after each release. The -1 is no GL program name, so a query
    // that wrote nothing would show.
    const auto current_gl_program = [] {
        GLint name = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &name);
        return name;
    };

    GpuProgram* kept = made();
    GpuProgram* other = made();
    ASSERT_EQ(kept->bind(r), 1);
    const GLint kept_name = current_gl_program();
    EXPECT_EQ(m->release_resource(r, other), 0);
    EXPECT_EQ(r->gpu_program_get_active_program(), kept->get_data_ptr());
    EXPECT_EQ(current_gl_program(), kept_name);

    EXPECT_EQ(m->release_resource(r, kept), 0);
    EXPECT_EQ(r->gpu_program_get_active_program(), nullptr);
    // GL only marks a program for deletion while it is current and keeps it in use, so reading 0
    // here means that the release also took it out of use.
    EXPECT_EQ(current_gl_program(), 0);
}

// ---- SPIR-V: both stages assembled here, word by word ----

class SpirvModule {
public:
    // The five words each SPIR-V module begins with: magic number, version 1.0, generator, id
    // bound and a reserved zero. Ids must stay below the bound of 100; the largest used here is
    // 24, in the vertex stage.
    SpirvModule() { words_ = {0x07230203u, 0x00010000u, 0u, 100u, 0u}; }
    // An instruction's first word holds its length in words, itself included, in the upper 16 bits
    // and the opcode in the lower 16. So op(22, {FLOAT, 32}) with its two operands starts with (3
    // << 16) | 22 = 0x00030016.
    void op(uint16_t opcode, std::vector<uint32_t> operands) {
        words_.push_back((static_cast<uint32_t>(operands.size() + 1) << 16) | opcode);
        words_.insert(words_.end(), operands.begin(), operands.end());
    }
    // Operand words of a zero-terminated string.
    static std::vector<uint32_t> str(const char* s) {
        // Rounds up with room for the zero: "main" takes (4 + 4) / 4 = 2 words, the second all
        // zero. SPIR-V puts the first character in a word's lowest byte, which a plain memcpy
        // gives on a little-endian machine.
        std::vector<uint32_t> out((strlen(s) + 4) / 4, 0u);
        memcpy(out.data(), s, strlen(s));
        return out;
    }
    static std::vector<uint32_t> cat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Points into the vector, and a later op() may move the words, so it is to be taken once the
    // module is complete.
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(words_.data()); }
    // The size in bytes, four to a word.
    uint32_t size() const { return static_cast<uint32_t>(words_.size() * 4); }

private:
    std::vector<uint32_t> words_;
};

// A float constant is stored as its bit pattern, 1.0f as 0x3F800000. memcpy takes the bits without
// the aliasing trouble of a pointer cast.
uint32_t f32(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Vertex stage: the full-screen triangle from the vertex index.
SpirvModule spirv_vertex() {
    // Result ids, counted from 1 because 0 is no valid id. Each is defined by exactly one
    // instruction below, so a new instruction with a result needs a new name here.
    enum : uint32_t {
        VOID = 1,
        FN,
        FLOAT,
        V4,
        INT,
        BOOL,
        PTR_OUT_V4,
        POS,
        PTR_IN_INT,
        VID,
        C1,
        C2,
        FM1,
        F3,
        F0,
        F1,
        MAIN,
        LABEL,
        ID,
        IS1,
        IS2,
        X,
        Y,
        P
    };
    SpirvModule m;
    // SPIR-V fixes the order of the sections: capability, memory model, entry point, decorations,
    // then types, constants and global variables, and functions last. A line moved across these
    // borders makes the module invalid.
    m.op(17, {1});    // Capability Shader
    m.op(14, {0, 1}); // Logical GLSL450
    // The entry point names its execution model (0 is Vertex), the function id, the name, and the
    // input and output variables it uses.
    m.op(15, SpirvModule::cat(SpirvModule::cat({0, MAIN}, SpirvModule::str("main")), {POS, VID}));
    m.op(71, {POS, 11, 0});  // BuiltIn Position
    m.op(71, {VID, 11, 42}); // BuiltIn VertexIndex
    // Opcodes 19 to 33 here declare types: void, a function of no arguments returning void, 32-bit
    // float, vec4, signed 32-bit int and bool.
    m.op(19, {VOID});
    m.op(33, {FN, VOID});
    m.op(22, {FLOAT, 32});
    m.op(23, {V4, FLOAT, 4});
    m.op(21, {INT, 32, 1});
    m.op(20, {BOOL});
    // Each variable needs a pointer type first, and both must state the same storage class: 3 is
    // Output, 1 is Input.
    m.op(32, {PTR_OUT_V4, 3, V4});
    m.op(59, {PTR_OUT_V4, POS, 3});
    m.op(32, {PTR_IN_INT, 1, INT});
    m.op(59, {PTR_IN_INT, VID, 1});
    m.op(43, {INT, C1, 1});
    m.op(43, {INT, C2, 2});
    m.op(43, {FLOAT, FM1, f32(-1.0f)});
    m.op(43, {FLOAT, F3, f32(3.0f)});
    m.op(43, {FLOAT, F0, f32(0.0f)});
    m.op(43, {FLOAT, F1, f32(1.0f)});
    // 54 opens the function and 248 labels its only block; at the end 253 returns and 56 closes
    // the function.
    m.op(54, {VOID, MAIN, 0, FN});
    m.op(248, {LABEL});
    m.op(61, {INT, ID, VID});       // Load
    m.op(170, {BOOL, IS1, ID, C1}); // IEqual
    m.op(170, {BOOL, IS2, ID, C2});
    // x is 3 for index 1 and -1 otherwise, y is 3 for index 2 and -1 otherwise. The vertices come
    // out at (-1, -1), (3, -1) and (-1, 3), just as in the GLSL text.
    m.op(169, {FLOAT, X, IS1, F3, FM1}); // Select
    m.op(169, {FLOAT, Y, IS2, F3, FM1});
    m.op(80, {V4, P, X, Y, F0, F1}); // CompositeConstruct
    m.op(62, {POS, P});              // Store
    m.op(253, {});
    m.op(56, {});
    return m;
}

// Pixel stage: a constant magenta.
SpirvModule spirv_pixel() {
    enum : uint32_t { VOID = 1, FN, FLOAT, V4, PTR_OUT_V4, OUT, F0, F1, COLOUR, MAIN, LABEL };
    SpirvModule m;
    m.op(17, {1});
    m.op(14, {0, 1});
    // Execution model 4 is Fragment; OUT is the only variable the stage touches.
    m.op(15, SpirvModule::cat(SpirvModule::cat({4, MAIN}, SpirvModule::str("main")), {OUT}));
    // A fragment entry point has to state where its origin lies, and execution modes come between
    // the entry point and the decorations.
    m.op(16, {MAIN, 8});    // OriginLowerLeft
    m.op(71, {OUT, 30, 0}); // Location 0
    m.op(19, {VOID});
    m.op(33, {FN, VOID});
    m.op(22, {FLOAT, 32});
    m.op(23, {V4, FLOAT, 4});
    m.op(32, {PTR_OUT_V4, 3, V4});
    m.op(59, {PTR_OUT_V4, OUT, 3});
    m.op(43, {FLOAT, F0, f32(0.0f)});
    m.op(43, {FLOAT, F1, f32(1.0f)});
    // (1, 0, 1, 1) built as one constant, so that main has nothing to do but store it.
    m.op(44, {V4, COLOUR, F1, F0, F1, F1});
    m.op(54, {VOID, MAIN, 0, FN});
    m.op(248, {LABEL});
    m.op(62, {OUT, COLOUR});
    m.op(253, {});
    m.op(56, {});
    return m;
}

TEST(GpuProgramGl, SpirvStagesDrawWhereTheDriverOffersThem) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ReleaseRegistered release_registered{r};
    // Either will do, since GL 4.6 took the extension into the core. A driver with neither fails
    // the test; it is not skipped.
    ASSERT_TRUE(r->check_gl_extension("GL_ARB_gl_spirv") || r->is_opengl_version_supported(4, 6))
        << "this Mesa is expected to offer SPIR-V shaders";

    SpirvModule vs = spirv_vertex(), ps = spirv_pixel();
    GpuProgram* p = GpuProgramMgr::get()->create_gpu_program(nullptr);
    ASSERT_EQ(GpuProgramMgr::get()->init_gpu_program_from_gl_spirv_shaders(
                  r, p, vs.bytes(), vs.size(), ps.bytes(), ps.size(), nullptr, 0, nullptr, 0, nullptr, 0,
                  nullptr, 0, nullptr, 0, nullptr, 0, "spirv"),
              1)
        << p->get_shaders_info_log();
    EXPECT_TRUE(p->is_valid());
    EXPECT_TRUE(p->get_data_ptr()->vertex_stage_from_spirv);
    EXPECT_EQ(p->get_shader_source_code(ksc::GPU_SHADER_VERTEX), nullptr) << "no source copy for binaries";
    ASSERT_EQ(p->bind(r), 1);
    EXPECT_EQ(draw_and_read(w), (Rgba{255, 0, 255, 255}));
    p->unbind(r);

    // Bytes that are no SPIR-V module fail the stage.
    const unsigned char junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GpuProgram q;
    // A module has to begin with the magic number, and these bytes do not.
    EXPECT_EQ(q.gl_spirv_shader_load_from_memory(r, ksc::GPU_SHADER_PIXEL, junk, sizeof(junk)), 0);
    EXPECT_FALSE(q.get_data_ptr()->stage_loaded[ksc::GPU_SHADER_PIXEL]);
    q._cleanup(r);
}

// One program drawn by two windows at once, each on its own thread and context (sharing the first
// one's objects, as engine windows do), while the first window replaces the program's pixel stage
// again and again, as a live shader edit does: each window binds the program, records its colour
// by name and draws a mesh at a place of its own, given by its own view matrix. Every frame shows
// the mesh where that window put it, in the colour, and nothing where the other one puts it: each
// draw sends its own matrix, with the program's newest stage.
TEST(GpuProgramGl, OneProgramDrawnByTwoWindowsAtOnceWhileAThirdReplacesItsStage) {
    GLWindowOptions shared = gl45();
    kstest::WindowOnThread first(gl45());
    ASSERT_TRUE(first.ok());
    // The first window must have its context before the others are made, as they share its
    // objects. Being declared first, it is also destroyed last, after the threads that share with
    // it have ended.
    shared.share_window = first.render_window();
    kstest::WindowOnThread second(shared), third(shared);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(third.ok());

    const std::string placed = std::string("[Vertex_Shader]\n#version 130\nin vec4 ksl3d_Position;\n"
                                           "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                                           "void main() { gl_Position = ksl3d_ModelViewProjectionMatrix * "
                                           "ksl3d_Position; }\n[Pixel_Shader]\n") +
                               UNIFORM_COLOUR_PIXEL;
    GpuProgram program;
    // An ASSERT inside a step returns from that step only; the test itself goes on.
    first.run([&](GLTestWindow& w) {
        ASSERT_EQ(program.load_from_memory(w.renderer(), placed.c_str(), uint32_t(placed.size())), 1)
            << program.get_shaders_info_log();
    });
    ksc::MeshQuad quad;
    quad.set_build_params(0.5f, 0.5f);
    ASSERT_EQ(quad.build(), 1);

    const Rgba YELLOW{255, 255, 0, 255}, BLACK{0, 0, 0, 255};
    struct Drawer {
        kstest::WindowOnThread* window;
        float x; // where its view matrix puts the quad, in normalised device coordinates
        // Only the window's own thread writes this while its step runs, and the test reads it
        // after finish(), so a plain int is enough.
        int bad_frames = 0;
    };
    Drawer drawers[] = {{&second, -0.5f}, {&third, 0.5f}};
    auto pixel_at = [](GLTestWindow& w, float x) {
        unsigned char px[4] = {};
        // Turns x from -1..1 into a column of the 64 pixels: -0.5 gives 16 and 0.5 gives 48. Row
        // 24 is the middle.
        EXPECT_EQ(w.renderer()->get_color_buffer_v2(px, int((x + 1.0f) * 32.0f), 24, 1, 1), 1);
        return Rgba{px[0], px[1], px[2], px[3]};
    };
    auto draw_frame = [&](GLTestWindow& w, const Drawer& d) {
        ksc::Renderer* r = w.renderer();
        r->set_viewport(nullptr, 0, 0, 64, 48);
        r->clear_color_buffer(0, 0, 0, 1);
        r->clear_depth_buffer(1.0f);
        ksc::mat4 view;
        view.init_translate(d.x, 0.0f, 0.0f);
        // With the identity as projection, the view matrix alone decides where the quad lands.
        r->set_projection_matrix(ksc::mat4(), false);
        r->set_view_matrix(view, false);
        program.bind(r);
        // Recorded only, as no renderer is given and bind_uniforms is not called: quad.render has
        // to send the colour along with this window's matrix.
        program.set_uniform_4f(nullptr, "color", 1, 1, 0, 1);
        quad.render(r);
        // Yellow at its own place shows that this window's matrix arrived; black at the mirrored
        // place shows that the other window's did not.
        return pixel_at(w, d.x) == YELLOW && pixel_at(w, -d.x) == BLACK;
    };
    // One frame each first: each context has drawn the mesh once before they draw at the same time.
    for (Drawer& d : drawers)
        d.window->run([&](GLTestWindow& w) { EXPECT_TRUE(draw_frame(w, d)); });

    // Counts the windows still drawing. Each lowers it after its last frame, and at 0 the
    // replacing loop stops, as nothing is left to disturb.
    std::atomic<int> drawing{2};
    int replaced = 0;
    // start() does not wait, so both windows draw while the first one replaces the stage below.
    for (Drawer& d : drawers)
        d.window->start([&](GLTestWindow& w) {
            for (int frame = 0; frame < 200; ++frame)
                d.bad_frames += draw_frame(w, d) ? 0 : 1;
            --drawing;
        });
    first.run([&](GLTestWindow& w) {
        ksc::Renderer* r = w.renderer();
        while (drawing > 0 && replaced < 30) {
            // The new text is the same as the old, so the picture must not change and a bad frame
            // can only come from the replacing itself. The - 1 leaves the terminator out of the
            // length.
            EXPECT_EQ(r->gpu_program_update_shader(program.get_data_ptr(), ksc::GPU_SHADER_PIXEL,
                                                   UNIFORM_COLOUR_PIXEL, sizeof(UNIFORM_COLOUR_PIXEL) - 1),
                      1);
            ++replaced;
            // Now and then, as edits come: the others draw meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (Drawer& d : drawers) {
        d.window->finish();
        EXPECT_EQ(d.bad_frames, 0) << "window at " << d.x;
    }
    // Without a single replacement the frames above would have proved nothing.
    EXPECT_GT(replaced, 0);

    for (Drawer& d : drawers)
        d.window->run([&](GLTestWindow& w) {
            EXPECT_TRUE(draw_frame(w, d));
            // The current program belongs to each context, and GL puts off deleting a program
            // while one still uses it, so both windows let go before the cleanup.
            program.unbind(w.renderer());
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        });
    // Shared objects may be deleted from any context that shares them, but the call needs a
    // current one; so both releases run as steps on a window's thread.
    second.run([&](GLTestWindow& w) { w.renderer()->vertex_buffer_gcore_kill(quad.get_mesh_data()); });
    first.run([&](GLTestWindow& w) { program._cleanup(w.renderer()); });
}

} // namespace

namespace {

// A value set for a uniform the program lacks (or that the compiler removed) is told once per
// program and name, whatever the frames and relinks; one that is there is set quietly.
TEST(GpuProgramGl, AUniformTheProgramLacksIsToldOncePerProgramAndName) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    kstest::LogCapture log;
    const std::string src = one_file();
    GpuProgram lighting, other;
    lighting.set_name("lighting_prog");
    other.set_name("other_prog");
    for (GpuProgram* p : {&lighting, &other})
        ASSERT_EQ(p->load_from_memory(r, src.c_str(), static_cast<uint32_t>(src.size())), 1);
    const std::string told =
        "uniform box_colour does not exist in lighting_prog, or the compiler removed it as unused";
    ASSERT_EQ(lighting.bind(r), 1);
    // Two setters of different type try the missing name in three frames: six refusals, returned
    // as 0, that may cause one warning between them.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(0,
                  r->gpu_program_set_uniform_4f(lighting.get_data_ptr(), "box_colour", 1.f, 0.f, 0.f, 1.f));
        EXPECT_EQ(0, r->gpu_program_set_uniform_1f(lighting.get_data_ptr(), "box_colour", 1.f));
        EXPECT_EQ(1, r->gpu_program_set_uniform_4f(lighting.get_data_ptr(), "color", 1.f, 0.f, 0.f, 1.f));
    }
    // A relink asks for the locations again, and tells nothing new.
    lighting.get_data_ptr()->linked = false;
    // With linked lowered by hand, bind links again. The memory of which names were told has to
    // outlast this, although the locations are looked up anew.
    ASSERT_EQ(lighting.bind(r), 1);
    EXPECT_EQ(0, r->gpu_program_set_uniform_4f(lighting.get_data_ptr(), "box_colour", 1.f, 0.f, 0.f, 1.f));
    // One line for seven refused calls: six in the loop and one after the relink.
    EXPECT_EQ(1, log.count_containing("[warn ]\t" + told)) << log.text();
    EXPECT_EQ(0, log.count_containing("uniform color"));
    ASSERT_EQ(other.bind(r), 1);
    // The same name is told again for another program, since what was told is kept for each
    // program separately.
    EXPECT_EQ(0, r->gpu_program_set_uniform_4f(other.get_data_ptr(), "box_colour", 1.f, 0.f, 0.f, 1.f));
    EXPECT_EQ(1, log.count_containing("uniform box_colour does not exist in other_prog"));
    lighting._cleanup(r);
    other._cleanup(r);
}

} // namespace
