// The OpenGL back end of the UI on real Mesa contexts: the drawing path chosen from the GL version,
// the UI's GL objects made once per renderer in its own context, and draw data turned into pixels, scissor
// boxes and state.
#include <gtest/gtest.h>

#include "gl_mesh_scene.h"
#include "gl_test_pixels.h"
#include "kstest_log.h"
#include "meshes/ksc_mesh_box.h"
#include "objects/ksc_camera.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/ksc_renderer_opengl_imgui.h"
#include "ui/ksc_imgui.h"

#include <imgui.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kstest::GLTestWindow;
using kstest::GLWindowOptions;
using kstest::Rgb;

// A window whose context Mesa reports as the given version (0: what Mesa gives), with the UI set
// up on it; the UI's settings file is never written.
struct UiWindow {
    explicit UiWindow(const char* version_override, GLWindowOptions o = kstest::gl_window(2, 1, 160, 120)) {
        if (version_override) setenv("MESA_GL_VERSION_OVERRIDE", version_override, 1);
        w.reset(new GLTestWindow(o));
        unsetenv("MESA_GL_VERSION_OVERRIDE");
        if (!w->ok()) return;
        ok = ksc::imgui::init(w->renderer(), w->window()) == 1;
        ImGui::GetIO().IniFilename = nullptr;
    }
    ~UiWindow() {
        if (w && w->ok()) ksc::imgui::terminate(w->renderer());
    }
    ksc::RendererOpenGL::Record& rec() { return *w->renderer()->get_record(); }
    std::unique_ptr<GLTestWindow> w;
    bool ok = false;
};

void clear_red() {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// One frame with a window at (0, 0) of 100 x 80 holding a button, drawn over a red background.
void draw_window_with_button(UiWindow& u) {
    clear_red();
    ksc::imgui::frame_begin(160, 120, -100, -100, false, false, 0.0f, 0.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(100, 80));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar);
    ImGui::Button("Press", ImVec2(60, 30));
    ImGui::End();
    ksc::imgui::frame_end();
    ksc::imgui::frame_render(u.w->renderer());
    glFinish();
}

// Mesa reads its version override once per process: one version per test (ctest runs each alone).
struct PathCase {
    const char* override_version;
    bool core;
    bool gl2, glsl130, glsl150;
    const char* backend_name;
};

class ImguiGlPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ImguiGlPath, DrawingPathFollowsTheGlVersionAndDrawsAButton) {
    const PathCase& c = GetParam();
    GLWindowOptions o = kstest::gl_window(c.core ? 3 : 2, c.core ? 3 : 1, 160, 120);
    o.core_profile = c.core;
    UiWindow u(c.override_version, o);
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.rec().imgui_use_gl2, c.gl2);
    EXPECT_EQ(u.rec().imgui_use_glsl130, c.glsl130);
    EXPECT_EQ(u.rec().imgui_use_glsl150, c.glsl150);
    EXPECT_FALSE(u.rec().imgui_use_gles2);
    EXPECT_STREQ(ImGui::GetIO().BackendRendererName, c.backend_name);
    EXPECT_EQ(c.gl2, u.rec().ui.vao == 0u);
    while (glGetError() != GL_NO_ERROR) {
    }
    // The window and its button over the red background.
    draw_window_with_button(u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ksc::Renderer* r = u.w->renderer();
    const Rgb red{255, 0, 0};
    EXPECT_EQ(kstest::pixel_rgb(r, 150, 10), red) << "outside the window";
    Rgb body = kstest::pixel_rgb(r, 90, 120 - 75); // window body, right of the button
    Rgb button = kstest::pixel_rgb(r, 30, 120 - 25);
    EXPECT_FALSE(body == red) << body;
    EXPECT_GT(button.b, body.b + 40) << "no blue button over the window: " << button << " on " << body;
    // The same draw data again draws the same.
    clear_red();
    ksc::imgui::frame_render(r);
    glFinish();
    EXPECT_EQ(kstest::pixel_rgb(r, 30, 120 - 25), button);
}

INSTANTIATE_TEST_SUITE_P(Versions, ImguiGlPath,
                         ::testing::Values(PathCase{"2.1", false, true, false, false, "kestrun_impl_opengl2"},
                                           PathCase{"3.0", false, false, true, false, "kestrun_impl_opengl3"},
                                           PathCase{nullptr, true, false, false, true,
                                                    "kestrun_impl_opengl3"}),
                         [](const ::testing::TestParamInfo<PathCase>& i) {
                             return std::string(i.param.core ? "Core" : (i.param.glsl130 ? "Gl30" : "Gl21"));
                         });

TEST(ImguiGl, ObjectsAreMadeOncePerRendererAndAgainAfterTerminate) {
    UiWindow u(nullptr);
    ASSERT_TRUE(u.ok);
    const ksc::UiGlObjects& ui = u.rec().ui;
    const unsigned int program = ui.program;
    EXPECT_NE(program, 0u);
    EXPECT_TRUE(ui.initialized);
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    EXPECT_NE(ui.font_texture, 0u);
    ksc::RendererOpenGL* r = u.w->renderer();
    EXPECT_EQ(r->imgui_initialize(nullptr), 1);
    EXPECT_EQ(ui.program, program) << "a second set-up made new objects";

    EXPECT_EQ(r->imgui_terminate(), 1);
    EXPECT_FALSE(ui.initialized);
    EXPECT_EQ(ui.program, 0u);
    EXPECT_EQ(ui.font_texture, 0u);
    EXPECT_EQ(ui.vao, 0u);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);
    EXPECT_EQ(r->imgui_initialize(nullptr), 1);
    EXPECT_NE(ui.program, 0u);
    r->imgui_build_fonts_texture();
    EXPECT_NE(ui.font_texture, 0u);
}

// Two windows rendered by one thread, whose contexts share nothing: the UI serves the window that
// started it, where it draws its button in every round; the other window's frames are refused (one
// line), make no objects in its context and draw nothing there.
TEST(ImguiGl, TheUiDrawsInTheWindowThatStartedItAlone) {
    UiWindow first(nullptr, kstest::gl_window(3, 3, 160, 120));
    ASSERT_TRUE(first.ok);
    GLWindowOptions o = kstest::gl_window(3, 3, 160, 120);
    GLTestWindow second(o);
    ASSERT_TRUE(second.ok());
    kstest::LogCapture log;
    const Rgb red{255, 0, 0};
    for (int round = 0; round < 2; ++round) {
        for (ksc::RendererOpenGL* r : {first.w->renderer(), second.renderer()}) {
            const bool served = r == first.w->renderer();
            r->render_window_bind(served ? first.w->window() : second.window(), true);
            while (glGetError() != GL_NO_ERROR) {
            }
            clear_red();
            ksc::imgui::frame_begin(160, 120, -100, -100, false, false, 0.0f, 0.0f);
            EXPECT_EQ(served ? 1 : 0, ksc::imgui::frame_level()) << "round " << round;
            if (ksc::imgui::frame_level() > 0) {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(100, 80));
                ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar);
                ImGui::Button("Press", ImVec2(60, 30));
                ImGui::End();
            }
            ksc::imgui::frame_end();
            ksc::imgui::frame_render(r);
            glFinish();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "round " << round;
            const Rgb body = kstest::pixel_rgb(r, 90, 120 - 75);
            const Rgb button = kstest::pixel_rgb(r, 30, 120 - 25);
            if (served) {
                EXPECT_FALSE(body == red) << "round " << round;
                EXPECT_GT(button.b, body.b + 40) << "round " << round << ": " << button << " on " << body;
            } else {
                EXPECT_TRUE(body == red) << "round " << round << ": " << body;
                EXPECT_TRUE(button == red) << "round " << round << ": " << button;
            }
        }
    }
    EXPECT_FALSE(second.renderer()->get_record()->ui.initialized);
    EXPECT_EQ(1, log.count("The UI serves ")) << "one line for the other window";
    first.w->renderer()->render_window_bind(first.w->window(), true);
}

// A window's list of more vertices than 16-bit indices reach: the library starts a new vertex
// offset, and the shape drawn last still lands where it was asked.
TEST(ImguiGl, ListsPastSixtyFiveThousandVerticesDrawAtTheirOffsets) {
    UiWindow u(nullptr, kstest::gl_window(3, 3, 160, 120));
    ASSERT_TRUE(u.ok);
    for (int frame = 0; frame < 2; ++frame) {
        clear_red();
        ksc::imgui::frame_begin(160, 120, -100, -100, false, false, 0.0f, 0.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(160, 120));
        ImGui::Begin("big", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (int i = 0; i < 20000; ++i) // 80,000 vertices of small grey squares at the top left
            dl->AddRectFilled(ImVec2(2, 2), ImVec2(6, 6), IM_COL32(128, 128, 128, 255));
        dl->AddRectFilled(ImVec2(100, 60), ImVec2(140, 100), IM_COL32(0, 0, 255, 255));
        ImGui::End();
        ksc::imgui::frame_end();
        ksc::imgui::frame_render(u.w->renderer());
        glFinish();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ksc::Renderer* r = u.w->renderer();
    EXPECT_EQ(kstest::pixel_rgb(r, 120, 120 - 80), (Rgb{0, 0, 255}))
        << "the last shape, past 65,536 vertices";
    EXPECT_EQ(kstest::pixel_rgb(r, 4, 120 - 4), (Rgb{128, 128, 128}));
    EXPECT_EQ(kstest::pixel_rgb(r, 60, 120 - 30), (Rgb{255, 0, 0}));
}

// Hand-made draw data: one list of the given commands over a white quad's vertices.
struct DrawData {
    ImDrawList list;
    ImDrawData data;
    ImDrawList* lists[1];
    DrawData() : list(ImGui::GetDrawListSharedData()) {
        lists[0] = &list;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.DisplayPos = ImVec2(0, 0);
        data.FramebufferScale = ImVec2(1, 1);
    }
    void vertex(float x, float y) {
        ImDrawVert v;
        v.pos = ImVec2(x, y);
        v.uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
        v.col = IM_COL32(0, 255, 0, 255);
        list.VtxBuffer.push_back(v);
    }
    void command(ImVec4 clip, unsigned int first, unsigned int count) {
        ImDrawCmd c;
        c.ClipRect = clip;
        c.TextureId = ImGui::GetIO().Fonts->TexID;
        c.IdxOffset = first;
        c.ElemCount = count;
        list.CmdBuffer.push_back(c);
    }
};

TEST(ImguiGl, ZeroDisplaySizeChangesNothing) {
    UiWindow u(nullptr);
    ASSERT_TRUE(u.ok);
    DrawData d;
    d.data.DisplaySize = ImVec2(0, 600);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glViewport(1, 2, 30, 40);
    u.w->renderer()->imgui_render_draw_lists(&d.data);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 1);
    EXPECT_EQ(vp[3], 40);
}

// The scissor box a command drew with, read by a callback that follows it.
GLint g_drawn_box[4];
void read_scissor_box(const ImDrawList*, const ImDrawCmd*) {
    glGetIntegerv(GL_SCISSOR_BOX, g_drawn_box);
}

TEST(ImguiGl, ScissorBoxIsInFramebufferPixels) {
    UiWindow u(nullptr);
    ASSERT_TRUE(u.ok);
    DrawData d;
    d.data.DisplaySize = ImVec2(400, 400);
    d.data.FramebufferScale = ImVec2(2, 2);
    d.command(ImVec4(10, 20, 110, 70), 0, 0);
    ImDrawCmd read;
    read.UserCallback = read_scissor_box;
    d.list.CmdBuffer.push_back(read);
    glScissor(1, 2, 3, 4);
    u.w->renderer()->imgui_render_draw_lists(&d.data);
    EXPECT_EQ(g_drawn_box[0], 20);
    EXPECT_EQ(g_drawn_box[1], 660);
    EXPECT_EQ(g_drawn_box[2], 200);
    EXPECT_EQ(g_drawn_box[3], 100);
    // The box and the switches are back as they were.
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[3], 4);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// A command clipped away still uses up its indices: the next one draws its own triangles.
class ImguiGlClip : public ::testing::TestWithParam<const char*> {};

TEST_P(ImguiGlClip, ClippedCommandIsSkippedWithItsIndices) {
    UiWindow u(GetParam());
    ASSERT_TRUE(u.ok);
    DrawData d;
    d.data.DisplaySize = ImVec2(160, 120);
    // Vertices 0-3: left half; 4-7: right half.
    d.vertex(0, 0), d.vertex(80, 0), d.vertex(80, 120), d.vertex(0, 120);
    d.vertex(80, 0), d.vertex(160, 0), d.vertex(160, 120), d.vertex(80, 120);
    for (ImDrawIdx i : {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7})
        d.list.IdxBuffer.push_back(i);
    d.command(ImVec4(-50, 0, -10, 120), 0, 6); // left of the framebuffer
    d.command(ImVec4(0, 0, 160, 120), 6, 6);
    clear_red();
    u.w->renderer()->imgui_render_draw_lists(&d.data);
    glFinish();
    ksc::Renderer* r = u.w->renderer();
    EXPECT_EQ(kstest::pixel_rgb(r, 40, 60), (Rgb{255, 0, 0}));
    EXPECT_EQ(kstest::pixel_rgb(r, 120, 60), (Rgb{0, 255, 0}));
}

INSTANTIATE_TEST_SUITE_P(Paths, ImguiGlClip, ::testing::Values("2.1", "3.3"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param[0] == '2' ? "Gl2Path" : "Gl3Path");
                         });

// ---- The GL state around a UI draw ----

// A white box drawn without a GPU program (the fixed-function pipeline) before and after UI frames:
// what the UI leaves behind must not change what the box draws.
struct BoxCase {
    const char* override_version;
    bool gl2_path;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << (c.gl2_path ? "GL 2.1 path" : "GL 3 path");
}

class ImguiGlState : public ::testing::TestWithParam<BoxCase> {
protected:
    static constexpr int kW = 160, kH = 120;

    void SetUp() override {
        u.reset(new UiWindow(GetParam().override_version, kstest::gl_window(2, 1, kW, kH)));
        ASSERT_TRUE(u->ok);
        ASSERT_EQ(GetParam().gl2_path, u->rec().imgui_use_gl2);
        box = new ksc::MeshBox;
        ASSERT_EQ(1, box->build());
        box->set_vertices_color(1, 1, 1, 1);
        while (glGetError() != GL_NO_ERROR) { // what the renderer's start-up queries left
        }
    }
    void TearDown() override {
        if (box) box->release(u && u->w ? u->w->renderer() : nullptr);
        u.reset();
    }
    // Clears, sets the camera up and draws the box.
    void draw_box() {
        ksc::Renderer* r = u->w->renderer();
        kstest::begin_camera_frame(r, camera, kW, kH);
        box->render(r);
    }
    // One UI frame; with a window of a button at the top left when `window` is set.
    void ui_frame(bool window) {
        ksc::imgui::frame_begin(kW, kH, -100, -100, false, false, 0.0f, 0.0f);
        if (window) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(40, 30));
            ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar);
            ImGui::Button("B", ImVec2(20, 10));
            ImGui::End();
        }
        ksc::imgui::frame_end();
        ksc::imgui::frame_render(u->w->renderer());
    }
    // White pixels of the back buffer.
    int white_pixels() {
        glFinish();
        std::vector<unsigned char> px(static_cast<size_t>(kW * kH * 4));
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255) ++n;
        return n;
    }

    std::unique_ptr<UiWindow> u;
    ksc::MeshBox* box = nullptr;
    ksc::Camera camera;
};

TEST_P(ImguiGlState, BoxWithoutProgramDrawsTheSameAfterUiFrames) {
    draw_box();
    const int alone = white_pixels();
    ASSERT_GT(alone, 1000) << "no white box";

    ui_frame(false); // an empty UI frame
    draw_box();
    EXPECT_EQ(alone, white_pixels()) << "after an empty UI frame";

    draw_box();
    ui_frame(false);
    draw_box(); // again after the UI, in the same frame
    EXPECT_EQ(alone, white_pixels()) << "drawn after the UI";

    // Beside a UI window: the box's pixels right of the window stay white.
    ui_frame(true);
    draw_box();
    ui_frame(true);
    glFinish();
    EXPECT_GT(white_pixels(), alone * 9 / 10) << "beside a UI window";
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

GLint get_int(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

// A linked GLSL 1.20 program, usable on both paths' contexts.
GLuint tiny_program(const ksc::KSC_Renderer_OpenGL_Func& gl) {
    const char* vs = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char* fs = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const GLuint program = gl.glCreateProgram();
    for (GLenum kind : {GLenum(GL_VERTEX_SHADER), GLenum(GL_FRAGMENT_SHADER)}) {
        const GLuint shader = gl.glCreateShader(kind);
        gl.glShaderSource(shader, 1, kind == GL_VERTEX_SHADER ? &vs : &fs, nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(program, shader);
    }
    gl.glLinkProgram(program);
    return program;
}

TEST_P(ImguiGlState, StateAScriptSetIsBackAfterTheUi) {
    const ksc::KSC_Renderer_OpenGL_Func& gl = u->rec().gl_funcs;
    const GLuint program = tiny_program(gl);
    GLuint vao = 0, buffer = 0, textures[2] = {};
    if (gl.glGenVertexArrays) {
        gl.glGenVertexArrays(1, &vao);
        gl.glBindVertexArray(vao);
    }
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGenTextures(2, textures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    gl.glUseProgram(program);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_MAX);
    glEnable(GL_SCISSOR_TEST);
    glScissor(5, 6, 70, 80);
    glViewport(3, 4, 50, 60);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    while (glGetError() != GL_NO_ERROR) {
    }

    ui_frame(true);

    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(static_cast<GLint>(program), get_int(GL_CURRENT_PROGRAM));
    if (vao) {
        EXPECT_EQ(static_cast<GLint>(vao), get_int(GL_VERTEX_ARRAY_BINDING));
    }
    EXPECT_EQ(static_cast<GLint>(buffer), get_int(GL_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(GL_TEXTURE2, get_int(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(static_cast<GLint>(textures[1]), get_int(GL_TEXTURE_BINDING_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLint>(textures[0]), get_int(GL_TEXTURE_BINDING_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ONE, get_int(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_ONE, get_int(GL_BLEND_DST_ALPHA));
    EXPECT_EQ(GL_MAX, get_int(GL_BLEND_EQUATION_RGB));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4], viewport[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(5, box[0]);
    EXPECT_EQ(80, box[3]);
    EXPECT_EQ(3, viewport[0]);
    EXPECT_EQ(60, viewport[3]);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    gl.glUseProgram(0);
    if (vao) {
        gl.glBindVertexArray(0);
        gl.glDeleteVertexArrays(1, &vao);
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(1, &buffer);
    glDeleteTextures(2, textures);
    gl.glDeleteProgram(program);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
}

// A UI frame's draws come out the same whatever buffers a script left bound.
TEST_P(ImguiGlState, UiDrawsTheSameWithBuffersLeftBound) {
    const ksc::KSC_Renderer_OpenGL_Func& gl = u->rec().gl_funcs;
    auto frame = [&] {
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kW, kH);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui_frame(true);
        glFinish();
        std::vector<unsigned char> px(static_cast<size_t>(kW * kH * 4));
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    frame(); // the window's first frame differs from those after it
    const std::vector<unsigned char> clean = frame();
    GLuint buffers[2] = {};
    gl.glGenBuffers(2, buffers);
    std::vector<unsigned char> junk(4096, 0x7F);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(junk.size()), junk.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(junk.size()), junk.data(),
                    GL_STATIC_DRAW);
    const std::vector<unsigned char> bound = frame();
    EXPECT_TRUE(clean == bound) << "the UI drew differently";
    EXPECT_EQ(static_cast<GLint>(buffers[0]), get_int(GL_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(static_cast<GLint>(buffers[1]), get_int(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(2, buffers);
}

INSTANTIATE_TEST_SUITE_P(Paths, ImguiGlState,
                         ::testing::Values(BoxCase{"2.1", true}, BoxCase{"3.3COMPAT", false}),
                         [](const ::testing::TestParamInfo<BoxCase>& i) {
                             return std::string(i.param.gl2_path ? "Gl2Path" : "Gl3Path");
                         });

} // namespace
