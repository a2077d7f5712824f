// The OpenGL back end of the immediate-mode UI: turns the UI library's draw data into GL draws on the
// current framebuffer, over the 3D view. The GL objects are process-wide; the drawing path is chosen
// per renderer from its GL version when it sets up UI drawing.
#include "renderer_opengl/ksc_renderer_opengl_imgui.h"

#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_func.h"

#include <imgui.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>

namespace ksc {

bool g_imgui_initialized_gl = false;
unsigned int g_ShaderHandle = 0;
unsigned int g_VertHandle = 0;
unsigned int g_FragHandle = 0;
int g_AttribLocationTex = 0;
int g_AttribLocationProjMtx = 0;
int g_AttribLocationPosition = 0;
int g_AttribLocationUV = 0;
int g_AttribLocationColor = 0;
unsigned int g_VboHandle = 0;
unsigned int g_ElementsHandle = 0;
unsigned int g_VaoHandle = 0;
unsigned int g_FontTexture = 0;

namespace {

// The entry table of the renderer that made the UI objects: they belong to its context. (The
// published copy of the entry points is the first started context's, which may be an older GL.)
// A copy, so that it outlives the renderer.
KSC_Renderer_OpenGL_Func g_ui_gl_copy;
const KSC_Renderer_OpenGL_Func* g_ui_gl = nullptr;

static_assert(sizeof(ImDrawVert) == 20, "the UI vertex layout the buffers describe");
static_assert(sizeof(ImDrawIdx) == 2, "16-bit UI indices");

const char* const kVertex150 = "#version 150\n"
                               "uniform mat4 ProjMtx;\n"
                               "in vec2 Position;\n"
                               "in vec2 UV;\n"
                               "in vec4 Color;\n"
                               "out vec2 v_uv;\n"
                               "out vec4 v_color;\n"
                               "void main() {\n"
                               "    v_uv = UV;\n"
                               "    v_color = Color;\n"
                               "    gl_Position = ProjMtx * vec4(Position.xy, 0.0, 1.0);\n"
                               "}\n";
const char* const kFragment150 = "#version 150\n"
                                 "uniform sampler2D tex0;\n"
                                 "in vec2 v_uv;\n"
                                 "in vec4 v_color;\n"
                                 "out vec4 FragColor;\n"
                                 "void main() {\n"
                                 "    FragColor = v_color * texture(tex0, v_uv.st);\n"
                                 "}\n";
const char* const kVertex130 = "#version 130\n"
                               "uniform mat4 ProjMtx;\n"
                               "in vec2 Position;\n"
                               "in vec2 UV;\n"
                               "in vec4 Color;\n"
                               "out vec2 v_uv;\n"
                               "out vec4 v_color;\n"
                               "void main() {\n"
                               "    v_uv = UV;\n"
                               "    v_color = Color;\n"
                               "    gl_Position = ProjMtx * vec4(Position.xy, 0.0, 1.0);\n"
                               "}\n";
const char* const kFragment130 = "#version 130\n"
                                 "uniform sampler2D tex0;\n"
                                 "in vec2 v_uv;\n"
                                 "in vec4 v_color;\n"
                                 "out vec4 FragColor;\n"
                                 "void main() {\n"
                                 "    FragColor = v_color * texture(tex0, v_uv.st);\n"
                                 "}\n";
const char* const kVertexEs2 = "uniform mat4 ProjMtx;\n"
                               "attribute vec2 Position;\n"
                               "attribute vec2 UV;\n"
                               "attribute vec4 Color;\n"
                               "varying vec2 v_uv;\n"
                               "varying vec4 v_color;\n"
                               "void main() {\n"
                               "    v_uv = UV;\n"
                               "    v_color = Color;\n"
                               "    gl_Position = ProjMtx * vec4(Position.xy, 0.0, 1.0);\n"
                               "}\n";
const char* const kFragmentEs2 = "precision mediump float;\n"
                                 "uniform sampler2D tex0;\n"
                                 "varying highp vec2 v_uv;\n"
                                 "varying highp vec4 v_color;\n"
                                 "void main() {\n"
                                 "    gl_FragColor = v_color * texture2D(tex0, v_uv.st);\n"
                                 "}\n";
const char* const kVertex120 = "#version 120\n"
                               "uniform mat4 ProjMtx;\n"
                               "varying vec2 v_uv;\n"
                               "varying vec4 v_color;\n"
                               "void main() {\n"
                               "    v_uv = gl_MultiTexCoord0.st;\n"
                               "    v_color = gl_Color;\n"
                               "    gl_Position = ProjMtx * vec4(gl_Vertex.xy, 0.0, 1.0);\n"
                               "}\n";
const char* const kFragment120 = "#version 120\n"
                                 "uniform sampler2D tex0;\n"
                                 "varying vec2 v_uv;\n"
                                 "varying vec4 v_color;\n"
                                 "void main() {\n"
                                 "    gl_FragColor = v_color * texture2D(tex0, v_uv.st);\n"
                                 "}\n";

bool shaders_available() {
    return g_ui_gl && g_ui_gl->glCreateProgram && g_ui_gl->glCreateShader && g_ui_gl->glShaderSource &&
           g_ui_gl->glCompileShader && g_ui_gl->glAttachShader && g_ui_gl->glLinkProgram &&
           g_ui_gl->glGetUniformLocation && g_ui_gl->glUseProgram && g_ui_gl->glUniform1i &&
           g_ui_gl->glUniformMatrix4fv;
}

bool gl3_available() {
    return g_ui_gl && g_ui_gl->glGenBuffers && g_ui_gl->glBindBuffer && g_ui_gl->glBufferData &&
           g_ui_gl->glGenVertexArrays && g_ui_gl->glBindVertexArray && g_ui_gl->glEnableVertexAttribArray &&
           g_ui_gl->glVertexAttribPointer;
}

// Framebuffer size in pixels: display size times framebuffer scale, truncated.
void framebuffer_size(const ImDrawData* d, int* w, int* h) {
    *w = static_cast<int>(d->DisplaySize.x * d->FramebufferScale.x);
    *h = static_cast<int>(d->DisplaySize.y * d->FramebufferScale.y);
}

// Blend, scissor, viewport, program and projection shared by both paths.
void setup_common_state(const ImDrawData* d, int fb_w, int fb_h) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fb_w, fb_h);

    const float L = d->DisplayPos.x;
    const float R = d->DisplayPos.x + d->DisplaySize.x;
    const float T = d->DisplayPos.y;
    const float B = d->DisplayPos.y + d->DisplaySize.y;
    const float ortho[16] = {
        2.0f / (R - L),
        0.0f,
        0.0f,
        0.0f, //
        0.0f,
        2.0f / (T - B),
        0.0f,
        0.0f, //
        0.0f,
        0.0f,
        -1.0f,
        0.0f, //
        (R + L) / (L - R),
        (T + B) / (B - T),
        0.0f,
        1.0f,
    };
    if (shaders_available()) {
        g_ui_gl->glUseProgram(g_ShaderHandle);
        g_ui_gl->glUniform1i(g_AttribLocationTex, 0);
        g_ui_gl->glUniformMatrix4fv(g_AttribLocationProjMtx, 1, GL_FALSE, ortho);
    }
}

void setup_gl3_state(const ImDrawData* d, int fb_w, int fb_h) {
    setup_common_state(d, fb_w, fb_h);
    g_ui_gl->glBindVertexArray(g_VaoHandle);
    if (g_ui_gl->glBindSampler) g_ui_gl->glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE0);
    g_ui_gl->glBindBuffer(GL_ARRAY_BUFFER, g_VboHandle);
    g_ui_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_ElementsHandle);
}

void setup_gl2_state(const ImDrawData* d, int fb_w, int fb_h) {
    setup_common_state(d, fb_w, fb_h);
    glActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The command's clip rectangle in framebuffer pixels; false when it lies outside the framebuffer.
bool clip_in_pixels(const ImDrawData* d, const ImDrawCmd& cmd, int fb_w, int fb_h, float out[4]) {
    const ImVec2 off = d->DisplayPos;
    const ImVec2 scale = d->FramebufferScale;
    out[0] = (cmd.ClipRect.x - off.x) * scale.x;
    out[1] = (cmd.ClipRect.y - off.y) * scale.y;
    out[2] = (cmd.ClipRect.z - off.x) * scale.x;
    out[3] = (cmd.ClipRect.w - off.y) * scale.y;
    return out[0] < fb_w && out[1] < fb_h && out[2] >= 0.0f && out[3] >= 0.0f;
}

void scissor(const float c[4], int fb_h) {
    glScissor(static_cast<int>(c[0]), static_cast<int>(fb_h - c[3]), static_cast<int>(c[2] - c[0]),
              static_cast<int>(c[3] - c[1]));
}

void bind_texture(ImTextureID id, uintptr_t* last) {
    const uintptr_t tex = reinterpret_cast<uintptr_t>(id);
    if (tex == *last) return;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex));
    *last = tex;
}

void delete_font_texture() {
    if (!g_FontTexture) return;
    glDeleteTextures(1, &g_FontTexture);
    if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(0);
    g_FontTexture = 0;
}

} // namespace

void imgui_render_draw_lists_gl3(ImDrawData* d) {
    if (!g_imgui_initialized_gl || !g_ui_gl || !d || !gl3_available()) return;
    int fb_w = 0, fb_h = 0;
    framebuffer_size(d, &fb_w, &fb_h);
    if (fb_w <= 0 || fb_h <= 0) return;
    setup_gl3_state(d, fb_w, fb_h);

    uintptr_t last_texture = 0;
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        g_ui_gl->glBufferData(GL_ARRAY_BUFFER,
                              static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                              list->VtxBuffer.Data, GL_STREAM_DRAW);
        g_ui_gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                              static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                              list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (int i = 0; i < list->CmdBuffer.Size; ++i) {
            const ImDrawCmd& cmd = list->CmdBuffer[i];
            if (cmd.UserCallback) {
                // The library's reset value is no function: it asks for the drawing state again.
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    setup_gl3_state(d, fb_w, fb_h);
                    last_texture = 0;
                } else {
                    cmd.UserCallback(list, &cmd);
                }
                continue;
            }
            float clip[4];
            if (!clip_in_pixels(d, cmd, fb_w, fb_h, clip)) continue;
            bind_texture(cmd.GetTexID(), &last_texture);
            scissor(clip, fb_h);
            glDrawElements(
                GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT,
                reinterpret_cast<const void*>(static_cast<uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)));
        }
    }
    g_ui_gl->glBindVertexArray(0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
}

void imgui_render_draw_lists_gl2(ImDrawData* d) {
    if (!g_imgui_initialized_gl || !g_ui_gl || !d) return;
    int fb_w = 0, fb_h = 0;
    framebuffer_size(d, &fb_w, &fb_h);
    if (fb_w <= 0 || fb_h <= 0) return;
    setup_gl2_state(d, fb_w, fb_h);

    uintptr_t last_texture = 0;
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        const char* vtx = reinterpret_cast<const char*>(list->VtxBuffer.Data);
        const ImDrawIdx* idx = list->IdxBuffer.Data;
        glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), vtx + offsetof(ImDrawVert, pos));
        glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), vtx + offsetof(ImDrawVert, uv));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), vtx + offsetof(ImDrawVert, col));
        for (int i = 0; i < list->CmdBuffer.Size; ++i) {
            const ImDrawCmd& cmd = list->CmdBuffer[i];
            if (cmd.UserCallback) {
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    setup_gl2_state(d, fb_w, fb_h);
                    last_texture = 0;
                } else {
                    cmd.UserCallback(list, &cmd);
                }
            } else {
                float clip[4];
                if (clip_in_pixels(d, cmd, fb_w, fb_h, clip)) {
                    bind_texture(cmd.GetTexID(), &last_texture);
                    scissor(clip, fb_h);
                    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT, idx);
                }
            }
            idx += cmd.ElemCount;
        }
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
}

int RendererOpenGL::imgui_initialize(RenderWindow* /*window*/) {
    if (g_imgui_initialized_gl) return 1;
    _gl_init_func_pointers(this);

    Record& r = *_rec;
    g_ui_gl_copy = r.gl_funcs;
    g_ui_gl = &g_ui_gl_copy;
    r.imgui_use_gl2 = r.imgui_use_glsl130 = r.imgui_use_glsl150 = r.imgui_use_gles2 = false;
    if (r.api_version_major == 2)
        r.imgui_use_gl2 = true;
    else if (r.api_version_major == 3 && r.api_version_minor == 0)
        r.imgui_use_glsl130 = true;
    else if (r.api_version_major > 2)
        r.imgui_use_glsl150 = true;
    const bool gl3 = r.imgui_use_glsl130 || r.imgui_use_glsl150;

    // Each command is drawn from its index offset alone, so the library is not told that vertex
    // offsets are honoured: it splits long lists instead.
    if (ImGui::GetCurrentContext())
        ImGui::GetIO().BackendRendererName =
            gl3 ? "kestrun_impl_opengl3"
                : (r.imgui_use_gles2 ? "kestrun_impl_opengles2" : "kestrun_impl_opengl2");

    const char* vs = kVertex120;
    const char* fs = kFragment120;
    if (r.imgui_use_glsl150) {
        vs = kVertex150;
        fs = kFragment150;
    } else if (r.imgui_use_glsl130) {
        vs = kVertex130;
        fs = kFragment130;
    } else if (r.imgui_use_gles2) {
        vs = kVertexEs2;
        fs = kFragmentEs2;
    }

    if (shaders_available()) {
        g_ShaderHandle = g_ui_gl->glCreateProgram();
        g_VertHandle = g_ui_gl->glCreateShader(GL_VERTEX_SHADER);
        g_FragHandle = g_ui_gl->glCreateShader(GL_FRAGMENT_SHADER);
        g_ui_gl->glShaderSource(g_VertHandle, 1, &vs, nullptr);
        g_ui_gl->glShaderSource(g_FragHandle, 1, &fs, nullptr);
        g_ui_gl->glCompileShader(g_VertHandle);
        g_ui_gl->glCompileShader(g_FragHandle);
        g_ui_gl->glAttachShader(g_ShaderHandle, g_VertHandle);
        g_ui_gl->glAttachShader(g_ShaderHandle, g_FragHandle);
        g_ui_gl->glLinkProgram(g_ShaderHandle);

        g_AttribLocationTex = g_ui_gl->glGetUniformLocation(g_ShaderHandle, "tex0");
        g_AttribLocationProjMtx = g_ui_gl->glGetUniformLocation(g_ShaderHandle, "ProjMtx");
        if ((gl3 || r.imgui_use_gles2) && g_ui_gl->glGetAttribLocation) {
            g_AttribLocationPosition = g_ui_gl->glGetAttribLocation(g_ShaderHandle, "Position");
            g_AttribLocationUV = g_ui_gl->glGetAttribLocation(g_ShaderHandle, "UV");
            g_AttribLocationColor = g_ui_gl->glGetAttribLocation(g_ShaderHandle, "Color");
        }
    }

    if (gl3 && gl3_available()) {
        g_ui_gl->glGenBuffers(1, &g_VboHandle);
        g_ui_gl->glGenBuffers(1, &g_ElementsHandle);
        g_ui_gl->glGenVertexArrays(1, &g_VaoHandle);
        g_ui_gl->glBindVertexArray(g_VaoHandle);
        g_ui_gl->glBindBuffer(GL_ARRAY_BUFFER, g_VboHandle);
        g_ui_gl->glEnableVertexAttribArray(static_cast<GLuint>(g_AttribLocationPosition));
        g_ui_gl->glEnableVertexAttribArray(static_cast<GLuint>(g_AttribLocationUV));
        g_ui_gl->glEnableVertexAttribArray(static_cast<GLuint>(g_AttribLocationColor));
        g_ui_gl->glVertexAttribPointer(static_cast<GLuint>(g_AttribLocationPosition), 2, GL_FLOAT, GL_FALSE,
                                       sizeof(ImDrawVert),
                                       reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
        g_ui_gl->glVertexAttribPointer(static_cast<GLuint>(g_AttribLocationUV), 2, GL_FLOAT, GL_FALSE,
                                       sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
        g_ui_gl->glVertexAttribPointer(static_cast<GLuint>(g_AttribLocationColor), 4, GL_UNSIGNED_BYTE,
                                       GL_TRUE, sizeof(ImDrawVert),
                                       reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
        g_ui_gl->glBindVertexArray(0);
    }

    imgui_build_fonts_texture();
    g_imgui_initialized_gl = true;
    return 1;
}

void RendererOpenGL::imgui_build_fonts_texture() {
    delete_font_texture();
    // The atlas belongs to the current UI context; without one there is nothing to upload.
    if (!ImGui::GetCurrentContext()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels) return;
    glGenTextures(1, &g_FontTexture);
    glBindTexture(GL_TEXTURE_2D, g_FontTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(g_FontTexture)));
}

void RendererOpenGL::imgui_render_draw_lists(void* draw_data) {
    ImDrawData* d = static_cast<ImDrawData*>(draw_data);
    if (_rec->imgui_use_glsl150 || _rec->imgui_use_glsl130)
        imgui_render_draw_lists_gl3(d);
    else
        imgui_render_draw_lists_gl2(d);
}

int RendererOpenGL::imgui_terminate() {
    if (!g_imgui_initialized_gl || !g_ui_gl) return 1;
    if (g_VaoHandle && g_ui_gl->glDeleteVertexArrays) g_ui_gl->glDeleteVertexArrays(1, &g_VaoHandle);
    if (g_VboHandle && g_ui_gl->glDeleteBuffers) g_ui_gl->glDeleteBuffers(1, &g_VboHandle);
    if (g_ElementsHandle && g_ui_gl->glDeleteBuffers) g_ui_gl->glDeleteBuffers(1, &g_ElementsHandle);
    g_VaoHandle = g_VboHandle = g_ElementsHandle = 0;
    if (g_ShaderHandle && g_VertHandle && g_ui_gl->glDetachShader)
        g_ui_gl->glDetachShader(g_ShaderHandle, g_VertHandle);
    if (g_VertHandle && g_ui_gl->glDeleteShader) g_ui_gl->glDeleteShader(g_VertHandle);
    g_VertHandle = 0;
    if (g_ShaderHandle && g_FragHandle && g_ui_gl->glDetachShader)
        g_ui_gl->glDetachShader(g_ShaderHandle, g_FragHandle);
    if (g_FragHandle && g_ui_gl->glDeleteShader) g_ui_gl->glDeleteShader(g_FragHandle);
    g_FragHandle = 0;
    if (g_ShaderHandle && g_ui_gl->glDeleteProgram) g_ui_gl->glDeleteProgram(g_ShaderHandle);
    g_ShaderHandle = 0;
    delete_font_texture();
    g_imgui_initialized_gl = false;
    g_ui_gl = nullptr;
    return 1;
}

} // namespace ksc
