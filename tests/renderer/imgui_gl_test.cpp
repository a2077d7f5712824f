// The OpenGL back end of the UI on real Mesa contexts: the drawing path chosen from the GL version,
// the UI's GL objects made once per renderer in its own context, and draw data turned into pixels, scissor
// boxes and state.
#include <gtest/gtest.h>

#include "gl_test_pixels.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/ksc_renderer_opengl_imgui.h"
#include "ui/ksc_imgui.h"

#include <imgui.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>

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

// Two windows whose contexts share nothing: the second draws the UI with program, buffers and font
// texture of its own context, and both show the button.
TEST(ImguiGl, EachWindowsContextGetsItsOwnObjects) {
    UiWindow first(nullptr, kstest::gl_window(3, 3, 160, 120));
    ASSERT_TRUE(first.ok);
    GLWindowOptions o = kstest::gl_window(3, 3, 160, 120);
    GLTestWindow second(o);
    ASSERT_TRUE(second.ok());
    const Rgb red{255, 0, 0};
    for (int round = 0; round < 2; ++round) {
        for (ksc::RendererOpenGL* r : {first.w->renderer(), second.renderer()}) {
            r->render_window_bind(r == first.w->renderer() ? first.w->window() : second.window(), true);
            while (glGetError() != GL_NO_ERROR) {
            }
            clear_red();
            ksc::imgui::frame_begin(160, 120, -100, -100, false, false, 0.0f, 0.0f);
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(100, 80));
            ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar);
            ImGui::Button("Press", ImVec2(60, 30));
            ImGui::End();
            ksc::imgui::frame_end();
            ksc::imgui::frame_render(r);
            glFinish();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "round " << round;
            const Rgb body = kstest::pixel_rgb(r, 90, 120 - 75);
            const Rgb button = kstest::pixel_rgb(r, 30, 120 - 25);
            EXPECT_FALSE(body == red) << "round " << round;
            EXPECT_GT(button.b, body.b + 40) << "round " << round << ": " << button << " on " << body;
        }
    }
    const ksc::UiGlObjects& a = first.rec().ui;
    const ksc::UiGlObjects& b = second.renderer()->get_record()->ui;
    EXPECT_TRUE(b.initialized);
    EXPECT_NE(b.program, 0u);
    EXPECT_NE(b.font_texture, 0u);
    EXPECT_EQ(a.font_generation, b.font_generation) << "both hold the current font atlas";
    second.renderer()->imgui_terminate();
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

TEST(ImguiGl, ScissorBoxIsInFramebufferPixels) {
    UiWindow u(nullptr);
    ASSERT_TRUE(u.ok);
    DrawData d;
    d.data.DisplaySize = ImVec2(400, 400);
    d.data.FramebufferScale = ImVec2(2, 2);
    d.command(ImVec4(10, 20, 110, 70), 0, 0);
    u.w->renderer()->imgui_render_draw_lists(&d.data);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 20);
    EXPECT_EQ(box[1], 660);
    EXPECT_EQ(box[2], 200);
    EXPECT_EQ(box[3], 100);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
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

} // namespace
