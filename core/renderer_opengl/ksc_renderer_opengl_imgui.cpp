// The OpenGL back end of the immediate-mode UI: turns the UI library's draw data into GL draws on the
// current framebuffer, over the 3D view. Each renderer has its own GL objects, made in its context
// when it sets up UI drawing or at its first UI draw (contexts of two windows need not share
// objects); the drawing path is chosen per renderer from its GL version.
#include "renderer_opengl/ksc_renderer_opengl_imgui.h"

#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_func.h"

#include <imgui.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ksc {

namespace {

using Record = RendererOpenGL::Record;
using GlFuncs = KSC_Renderer_OpenGL_Func;

// The font atlas's texture id in the draw data: each renderer binds its own upload of the atlas in
// its place. An address, so it never equals a GL texture name that an image of a window passes.
char g_font_texture_marker;
// The id is the same value in each renderer, so one set of draw data serves several GL contexts:
// bind_texture swaps it for the font texture of the renderer that draws.
ImTextureID font_texture_id() {
    return reinterpret_cast<ImTextureID>(&g_font_texture_marker);
}
// Counts the atlas uploads: a renderer whose font texture holds an older one uploads it again.
std::atomic<unsigned int> g_font_generation{1};

// The 20 bytes are two floats of position, two of texture coordinate and four colour bytes. The
// attribute and array pointers below hard-code these component types, so a changed vertex struct
// has to stop the build here.
static_assert(sizeof(ImDrawVert) == 20, "the UI vertex layout the buffers describe");
// Both draw paths pass GL_UNSIGNED_SHORT to glDrawElements; 32-bit indices would be read as twice
// as many wrong ones.
static_assert(sizeof(ImDrawIdx) == 2, "16-bit UI indices");

// imgui_initialize looks up the uniform and input names by these exact spellings (ProjMtx, tex0,
// Position, UV, Color), so a rename here needs the same rename there.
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
// The body equals the 1.50 one and just the version line differs; a change to one shader pair
// belongs in the other too.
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
// This version reads the built-in inputs gl_Vertex, gl_MultiTexCoord0 and gl_Color, which the
// client arrays of point_gl2_arrays feed. It therefore has no attribute locations to look up and
// does not fit the vertex array path.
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

// Creating the program and using it are both guarded by this one test, so setup_common_state does
// not call glUseProgram on a context where imgui_initialize could not build a program. Entry
// points outside this list, such as glGetAttribLocation and the delete calls, are tested where
// they are called.
bool shaders_available(const GlFuncs& gl) {
    return gl.glCreateProgram && gl.glCreateShader && gl.glShaderSource && gl.glCompileShader &&
           gl.glAttachShader && gl.glLinkProgram && gl.glGetUniformLocation && gl.glUseProgram &&
           gl.glUniform1i && gl.glUniformMatrix4fv;
}

// imgui_initialize makes the buffers and the vertex array under this test, and the GL 3 draw
// returns early under the same one, so both must keep asking for the same entry points.
bool gl3_available(const GlFuncs& gl) {
    return gl.glGenBuffers && gl.glBindBuffer && gl.glBufferData && gl.glGenVertexArrays &&
           gl.glBindVertexArray && gl.glEnableVertexAttribArray && gl.glVertexAttribPointer;
}

// Framebuffer size in pixels: display size times framebuffer scale, truncated.
void framebuffer_size(const ImDrawData* d, int* w, int* h) {
    *w = static_cast<int>(d->DisplaySize.x * d->FramebufferScale.x);
    *h = static_cast<int>(d->DisplaySize.y * d->FramebufferScale.y);
}

// Blend, scissor, viewport, program and projection shared by both paths.
void setup_common_state(const Record& r, const ImDrawData* d, int fb_w, int fb_h) {
    const GlFuncs& gl = r.gl_funcs;
    const UiGlObjects& ui = r.ui;
    // Ordinary alpha blending: a source alpha of 0.25 gives a quarter of the UI colour and three
    // quarters of what the framebuffer holds.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Without culling the winding of the UI triangles does not matter. Without the depth test the
    // commands cover one another in list order, and depths left by the 3D view cannot hide them.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fb_w, fb_h);

    // The edges are in UI coordinates, with y growing downwards. The divisions below need a
    // display size other than zero, which the draw functions ensure by returning early on an empty
    // framebuffer.
    const float L = d->DisplayPos.x;
    const float R = d->DisplayPos.x + d->DisplaySize.x;
    const float T = d->DisplayPos.y;
    const float B = d->DisplayPos.y + d->DisplaySize.y;
    // Column-major, as glUniformMatrix4fv takes it with GL_FALSE. For a display of 800 by 600 at
    // the origin the x scale is 0.0025 with offset -1, and the y scale is -1/300 with offset 1.
    // The point (0, 0) thus lands on (-1, 1), the top left corner, and (800, 600) on (1, -1).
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
    if (shaders_available(gl)) {
        // The uniform calls act on the program in use, so this call has to come before them.
        gl.glUseProgram(ui.program);
        gl.glUniform1i(ui.loc_tex, 0);
        gl.glUniformMatrix4fv(ui.loc_proj, 1, GL_FALSE, ortho);
    }
}

// Run before the first command and again when a command asks for a reset. It points no attributes:
// those offsets are kept in the vertex array itself.
void setup_gl3_state(const Record& r, const ImDrawData* d, int fb_w, int fb_h) {
    const GlFuncs& gl = r.gl_funcs;
    const UiGlObjects& ui = r.ui;
    setup_common_state(r, d, fb_w, fb_h);
    // The index buffer binding belongs to the bound vertex array, so the array has to be bound
    // before GL_ELEMENT_ARRAY_BUFFER below; otherwise the binding would go into the script's
    // array.
    gl.glBindVertexArray(ui.vao);
    // A sampler object left on unit 0 would override the filters set on the textures themselves.
    if (gl.glBindSampler) gl.glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, ui.vbo);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ui.elements);
}

// Enables the three client arrays but sets no pointers; point_gl2_arrays does that for each draw
// list. It needs the state prepared by imgui_render_draw_lists_gl2, with vertex array 0 and no
// buffer bound.
void setup_gl2_state(const Record& r, const ImDrawData* d, int fb_w, int fb_h) {
    setup_common_state(r, d, fb_w, fb_h);
    glActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Texture coordinate arrays exist per client unit: this selects the unit that the enable below
    // and the later glTexCoordPointer work on.
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The command's clip rectangle in framebuffer pixels; false when it lies outside the framebuffer.
bool clip_in_pixels(const ImDrawData* d, const ImDrawCmd& cmd, int fb_w, int fb_h, float out[4]) {
    // With a display origin of (0, 0) and a scale of 2, the rectangle (10, 20, 110, 70) becomes
    // (20, 40, 220, 140). A rectangle that lies partly outside is accepted and passed on uncut.
    const ImVec2 off = d->DisplayPos;
    const ImVec2 scale = d->FramebufferScale;
    out[0] = (cmd.ClipRect.x - off.x) * scale.x;
    out[1] = (cmd.ClipRect.y - off.y) * scale.y;
    out[2] = (cmd.ClipRect.z - off.x) * scale.x;
    out[3] = (cmd.ClipRect.w - off.y) * scale.y;
    return out[0] < fb_w && out[1] < fb_h && out[2] >= 0.0f && out[3] >= 0.0f;
}

// GL counts scissor rows from the bottom while the clip rectangle counts from the top, so its
// lower edge gives the origin. With a height of 600, the clip (10, 20, 110, 220) becomes x 10, y
// 380, width 100, height 200.
void scissor(const float c[4], int fb_h) {
    glScissor(static_cast<int>(c[0]), static_cast<int>(fb_h - c[3]), static_cast<int>(c[2] - c[0]),
              static_cast<int>(c[3] - c[1]));
}

// An id other than the font marker is itself a GL texture name stored in a pointer. `last` lets
// successive commands with one texture skip the bind, so whoever changes the binding behind it
// must reset it to 0.
void bind_texture(const UiGlObjects& ui, ImTextureID id, uintptr_t* last) {
    const uintptr_t tex = id == font_texture_id() ? ui.font_texture : reinterpret_cast<uintptr_t>(id);
    if (tex == *last) return;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex));
    *last = tex;
}

// The generation goes back to 0 with the texture. The counter starts at 1, so 0 counts as out of
// date and the next draw uploads again. The context that owns the texture has to be current.
void delete_font_texture(UiGlObjects& ui) {
    if (!ui.font_texture) return;
    glDeleteTextures(1, &ui.font_texture);
    ui.font_texture = 0;
    ui.font_generation = 0;
}

// Uploads the current UI context's font atlas into this renderer's font texture.
void upload_font_texture(UiGlObjects& ui, unsigned int generation) {
    // The early returns below leave the generation unrecorded, so a failed upload is tried again
    // at the next draw.
    delete_font_texture(ui);
    // The atlas belongs to the current UI context; without one there is nothing to upload.
    if (!ImGui::GetCurrentContext()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The library builds the atlas at this point if that has not happened yet. The pixels remain
    // the atlas's memory, and glTexImage2D takes its own copy of them.
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels) return;
    glGenTextures(1, &ui.font_texture);
    glBindTexture(GL_TEXTURE_2D, ui.font_texture);
    // The default minifying filter expects mipmaps, and a texture with just level 0 would then be
    // incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The script may have left another alignment. Rows of four-byte pixels are multiples of 4, so
    // this value adds no padding: 511 pixels take 2044 bytes, which an alignment of 8 would
    // stretch to 2048 and so skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    ui.font_generation = generation;
    // The atlas gets the shared marker rather than this renderer's texture name, since draw data
    // built from it may be drawn by another renderer.
    atlas->SetTexID(font_texture_id());
}

// Points the vertex array's attributes at the vertices from `vtx_offset` on in the bound buffer.
void point_gl3_attributes(const GlFuncs& gl, const UiGlObjects& ui, unsigned int vtx_offset) {
    // With a buffer bound, the pointer arguments below are byte offsets into it. Vertex offset 3
    // gives a base of 60. The widening before the multiplication keeps large offsets from wrapping
    // in 32 bits.
    const uintptr_t base = static_cast<uintptr_t>(vtx_offset) * sizeof(ImDrawVert);
    gl.glVertexAttribPointer(static_cast<GLuint>(ui.loc_position), 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                             reinterpret_cast<void*>(base + offsetof(ImDrawVert, pos)));
    gl.glVertexAttribPointer(static_cast<GLuint>(ui.loc_uv), 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                             reinterpret_cast<void*>(base + offsetof(ImDrawVert, uv)));
    // GL_TRUE maps the colour bytes 0 to 255 onto 0.0 to 1.0; without it the shader would get
    // values up to 255.
    gl.glVertexAttribPointer(static_cast<GLuint>(ui.loc_color), 4, GL_UNSIGNED_BYTE, GL_TRUE,
                             sizeof(ImDrawVert), reinterpret_cast<void*>(base + offsetof(ImDrawVert, col)));
}

// These are real addresses in the list's memory, so no array buffer may be bound, or GL would take
// them for offsets. The list has to stay alive until its draws are issued.
void point_gl2_arrays(const ImDrawList* list, unsigned int vtx_offset) {
    const char* vtx = reinterpret_cast<const char*>(list->VtxBuffer.Data + vtx_offset);
    glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), vtx + offsetof(ImDrawVert, pos));
    glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), vtx + offsetof(ImDrawVert, uv));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), vtx + offsetof(ImDrawVert, col));
}

// The GL state a UI draw changes, read before it and put back after: the script's drawing that
// follows, with a program or through the fixed-function pipeline, finds the state it set.
struct SavedState {
    // The initial values are GL's own defaults. They remain in the fields whose query save_state
    // skips because the context has no such entry point.
    GLint program = 0, active_texture = GL_TEXTURE0, texture = 0, sampler = 0;
    GLint array_buffer = 0, vertex_array = 0;
    GLint blend_src_rgb = GL_ONE, blend_dst_rgb = GL_ZERO, blend_src_alpha = GL_ONE,
          blend_dst_alpha = GL_ZERO;
    GLint blend_equation = GL_FUNC_ADD;
    GLint viewport[4] = {}, scissor_box[4] = {};
    GLboolean blend = GL_FALSE, cull_face = GL_FALSE, depth_test = GL_FALSE, scissor_test = GL_FALSE;
};

void enable(GLenum cap, GLboolean on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// `gl3` decides whether the sampler of unit 0 is read, and restore_state must get the same value.
// This changes state as well: unit 0 is the active one afterwards.
void save_state(const Record& r, bool gl3, SavedState* s) {
    const GlFuncs& gl = r.gl_funcs;
    if (gl.glUseProgram) glGetIntegerv(GL_CURRENT_PROGRAM, &s->program);
    // The active unit is read before unit 0 is selected, because the texture query below answers
    // for the active unit and the script may have been on another one.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s->active_texture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s->texture);
    if (gl3 && gl.glBindSampler) glGetIntegerv(GL_SAMPLER_BINDING, &s->sampler);
    if (gl.glBindBuffer) glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s->array_buffer);
    if (gl.glBindVertexArray) glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s->vertex_array);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s->blend_src_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s->blend_dst_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s->blend_src_alpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s->blend_dst_alpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s->blend_equation);
    glGetIntegerv(GL_VIEWPORT, s->viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s->scissor_box);
    s->blend = glIsEnabled(GL_BLEND);
    s->cull_face = glIsEnabled(GL_CULL_FACE);
    s->depth_test = glIsEnabled(GL_DEPTH_TEST);
    s->scissor_test = glIsEnabled(GL_SCISSOR_TEST);
}

void restore_state(const Record& r, bool gl3, const SavedState& s) {
    const GlFuncs& gl = r.gl_funcs;
    if (gl.glUseProgram) gl.glUseProgram(static_cast<GLuint>(s.program));
    // The texture and sampler of unit 0 first, then the unit that was active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
    if (gl3 && gl.glBindSampler) gl.glBindSampler(0, static_cast<GLuint>(s.sampler));
    glActiveTexture(static_cast<GLenum>(s.active_texture));
    // The vertex array brings back its own index buffer binding; the array buffer binding is global.
    if (gl.glBindVertexArray) gl.glBindVertexArray(static_cast<GLuint>(s.vertex_array));
    if (gl.glBindBuffer) gl.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.array_buffer));
    glBlendEquation(static_cast<GLenum>(s.blend_equation));
    // The separate call gives colour and alpha back their own factors; the plain one has a single
    // pair and takes the colour factors.
    if (gl.glBlendFuncSeparate)
        gl.glBlendFuncSeparate(static_cast<GLenum>(s.blend_src_rgb), static_cast<GLenum>(s.blend_dst_rgb),
                               static_cast<GLenum>(s.blend_src_alpha),
                               static_cast<GLenum>(s.blend_dst_alpha));
    else
        glBlendFunc(static_cast<GLenum>(s.blend_src_rgb), static_cast<GLenum>(s.blend_dst_rgb));
    enable(GL_BLEND, s.blend);
    enable(GL_CULL_FACE, s.cull_face);
    enable(GL_DEPTH_TEST, s.depth_test);
    enable(GL_SCISSOR_TEST, s.scissor_test);
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glScissor(s.scissor_box[0], s.scissor_box[1], s.scissor_box[2], s.scissor_box[3]);
}

} // namespace

// Draws with the record's buffers: each list is copied into them whole, then its commands are
// drawn from offsets in that copy. The early returns come before any GL state is changed. The
// renderer's context must be current.
void imgui_render_draw_lists_gl3(Record& r, ImDrawData* d) {
    const GlFuncs& gl = r.gl_funcs;
    if (!r.ui.initialized || !d || !gl3_available(gl)) return;
    int fb_w = 0, fb_h = 0;
    framebuffer_size(d, &fb_w, &fb_h);
    if (fb_w <= 0 || fb_h <= 0) return;
    SavedState saved;
    save_state(r, true, &saved);
    setup_gl3_state(r, d, fb_w, fb_h);

    // Zero means that no texture has been bound by this loop yet, so the first command with a
    // nonzero texture binds it.
    uintptr_t last_texture = 0;
    // Carried from list to list: the attributes refer to the buffer and an offset, and refilling
    // the same buffer leaves both as they were.
    unsigned int pointed = 0; // the vertex offset the attributes start at
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        // Replaces the whole content of the bound vertex buffer: 1000 vertices take 20,000 bytes.
        // Draws already issued from the previous list keep the data they were given.
        gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                        list->VtxBuffer.Data, GL_STREAM_DRAW);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                        static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                        list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (int i = 0; i < list->CmdBuffer.Size; ++i) {
            const ImDrawCmd& cmd = list->CmdBuffer[i];
            if (cmd.UserCallback) {
                // The library's reset value is no function: it asks for the drawing state again.
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    // `pointed` stays as it is, because this setup binds the vertex array without
                    // moving its attributes. The texture memory is cleared since a callback before
                    // this may have bound another one.
                    setup_gl3_state(r, d, fb_w, fb_h);
                    last_texture = 0;
                } else {
                    // The callback draws by itself. State that it changes stays in force for the
                    // following commands until the list holds a reset command.
                    cmd.UserCallback(list, &cmd);
                }
                continue;
            }
            float clip[4];
            if (!clip_in_pixels(d, cmd, fb_w, fb_h, clip)) continue;
            bind_texture(r.ui, cmd.GetTexID(), &last_texture);
            scissor(clip, fb_h);
            // The list's indices count from the command's vertex offset, so the attributes have to
            // move there before the draw.
            if (cmd.VtxOffset != pointed) point_gl3_attributes(gl, r.ui, pointed = cmd.VtxOffset);
            // With a buffer bound, the last argument is a byte offset: index offset 300 becomes
            // 600.
            glDrawElements(
                GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT,
                reinterpret_cast<const void*>(static_cast<uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)));
        }
    }
    // The next call starts by assuming offset 0, so the attributes go back there. This has to
    // happen while the UI's vertex array and buffer are still bound.
    if (pointed != 0) point_gl3_attributes(gl, r.ui, 0);
    restore_state(r, true, saved);
}

void imgui_render_draw_lists_gl2(Record& r, ImDrawData* d) {
    if (!r.ui.initialized || !d) return;
    int fb_w = 0, fb_h = 0;
    framebuffer_size(d, &fb_w, &fb_h);
    if (fb_w <= 0 || fb_h <= 0) return;
    SavedState saved;
    save_state(r, false, &saved);
    // The arrays point into client memory: that takes vertex array 0 and no bound buffer. Array 0's
    // client arrays, buffer bindings and client unit come back whole before the script's vertex
    // array is bound again.
    if (r.gl_funcs.glBindVertexArray) r.gl_funcs.glBindVertexArray(0);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // A bound buffer would turn the addresses given to the array pointers and to glDrawElements
    // into offsets.
    if (r.gl_funcs.glBindBuffer) {
        r.gl_funcs.glBindBuffer(GL_ARRAY_BUFFER, 0);
        r.gl_funcs.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    setup_gl2_state(r, d, fb_w, fb_h);

    uintptr_t last_texture = 0;
    for (int n = 0; n < d->CmdListsCount; ++n) {
        const ImDrawList* list = d->CmdLists[n];
        const ImDrawIdx* idx = list->IdxBuffer.Data;
        // Unlike the buffer path this starts afresh for each list, as every list has its vertices
        // at its own address.
        unsigned int pointed = 0;
        point_gl2_arrays(list, 0);
        for (int i = 0; i < list->CmdBuffer.Size; ++i) {
            const ImDrawCmd& cmd = list->CmdBuffer[i];
            if (cmd.UserCallback) {
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    setup_gl2_state(r, d, fb_w, fb_h);
                    last_texture = 0;
                } else {
                    cmd.UserCallback(list, &cmd);
                }
            } else {
                float clip[4];
                if (clip_in_pixels(d, cmd, fb_w, fb_h, clip)) {
                    bind_texture(r.ui, cmd.GetTexID(), &last_texture);
                    scissor(clip, fb_h);
                    if (cmd.VtxOffset != pointed) point_gl2_arrays(list, pointed = cmd.VtxOffset);
                    // `idx` is a typed pointer, so the offset is added in indices and not in
                    // bytes.
                    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT,
                                   idx + cmd.IdxOffset);
                }
            }
        }
    }
    // Has to come before restore_state, which binds the script's vertex array again; the saved
    // client arrays belong to array 0.
    glPopClientAttrib();
    restore_state(r, false, saved);
}

int RendererOpenGL::imgui_initialize(RenderWindow* /*window*/) {
    release_vertex_array(*_rec);
    Record& r = *_rec;
    UiGlObjects& ui = r.ui;
    if (ui.initialized) return 1;
    _gl_init_func_pointers(this);
    const GlFuncs& gl = r.gl_funcs;
    r.imgui_use_gl2 = r.imgui_use_glsl130 = r.imgui_use_glsl150 = r.imgui_use_gles2 = false;
    // Version 2.1 selects client arrays, 3.0 GLSL 1.30, and 3.3 or 4.6 GLSL 1.50. If no flag gets
    // set, the draw call takes the client array path, and the 1.20 shaders chosen by default below
    // fit it.
    if (r.api_version_major == 2)
        r.imgui_use_gl2 = true;
    else if (r.api_version_major == 3 && r.api_version_minor == 0)
        r.imgui_use_glsl130 = true;
    else if (r.api_version_major > 2)
        r.imgui_use_glsl150 = true;
    const bool gl3 = r.imgui_use_glsl130 || r.imgui_use_glsl150;

    // Commands start at their vertex offsets (the attributes are pointed there), so a list may pass the
    // 65,536 vertices its 16-bit indices reach: the library starts a new offset instead of stopping.
    if (ImGui::GetCurrentContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName =
            gl3 ? "kestrun_impl_opengl3"
                : (r.imgui_use_gles2 ? "kestrun_impl_opengles2" : "kestrun_impl_opengl2");
        // Added to the flags with an OR so that those set elsewhere remain. Both draw paths keep
        // this promise by moving their pointers to each command's VtxOffset.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }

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

    if (shaders_available(gl)) {
        ui.program = gl.glCreateProgram();
        ui.vertex_shader = gl.glCreateShader(GL_VERTEX_SHADER);
        ui.fragment_shader = gl.glCreateShader(GL_FRAGMENT_SHADER);
        gl.glShaderSource(ui.vertex_shader, 1, &vs, nullptr);
        gl.glShaderSource(ui.fragment_shader, 1, &fs, nullptr);
        gl.glCompileShader(ui.vertex_shader);
        gl.glCompileShader(ui.fragment_shader);
        gl.glAttachShader(ui.program, ui.vertex_shader);
        gl.glAttachShader(ui.program, ui.fragment_shader);
        gl.glLinkProgram(ui.program);

        // Locations exist once the program is linked, so these lookups have to follow
        // glLinkProgram.
        ui.loc_tex = gl.glGetUniformLocation(ui.program, "tex0");
        ui.loc_proj = gl.glGetUniformLocation(ui.program, "ProjMtx");
        if ((gl3 || r.imgui_use_gles2) && gl.glGetAttribLocation) {
            ui.loc_position = gl.glGetAttribLocation(ui.program, "Position");
            ui.loc_uv = gl.glGetAttribLocation(ui.program, "UV");
            ui.loc_color = gl.glGetAttribLocation(ui.program, "Color");
        }
    }

    if (gl3 && gl3_available(gl)) {
        gl.glGenBuffers(1, &ui.vbo);
        gl.glGenBuffers(1, &ui.elements);
        // The vertex array records the enabled attributes, their layout and the buffer they read,
        // so a draw has to bind just the array. The buffer must be bound before the pointer calls,
        // which capture it. The offsets written here start at vertex 0, as the draw loop expects.
        gl.glGenVertexArrays(1, &ui.vao);
        gl.glBindVertexArray(ui.vao);
        gl.glBindBuffer(GL_ARRAY_BUFFER, ui.vbo);
        gl.glEnableVertexAttribArray(static_cast<GLuint>(ui.loc_position));
        gl.glEnableVertexAttribArray(static_cast<GLuint>(ui.loc_uv));
        gl.glEnableVertexAttribArray(static_cast<GLuint>(ui.loc_color));
        gl.glVertexAttribPointer(static_cast<GLuint>(ui.loc_position), 2, GL_FLOAT, GL_FALSE,
                                 sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
        gl.glVertexAttribPointer(static_cast<GLuint>(ui.loc_uv), 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                                 reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
        gl.glVertexAttribPointer(static_cast<GLuint>(ui.loc_color), 4, GL_UNSIGNED_BYTE, GL_TRUE,
                                 sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
        // Unbound so that later attribute or index buffer calls by others do not write into the
        // UI's array.
        gl.glBindVertexArray(0);
    }

    imgui_build_fonts_texture();
    // Set last: both draw functions refuse to run before it, and a further imgui_initialize
    // returns at once.
    ui.initialized = true;
    return 1;
}

void RendererOpenGL::imgui_build_fonts_texture() {
    // A new atlas: every other renderer uploads it again before its next UI draw.
    upload_font_texture(_rec->ui, ++g_font_generation);
}

void RendererOpenGL::imgui_render_draw_lists(void* draw_data) {
    release_vertex_array(*_rec);
    ImDrawData* d = static_cast<ImDrawData*>(draw_data);
    Record& r = *_rec;
    // A window other than the one the UI was set up on draws with objects of its own context.
    if (!r.ui.initialized && d) imgui_initialize(nullptr);
    // Read once, so the number compared and the number stored with the texture are the same even
    // if another thread raises the counter in between.
    const unsigned int generation = g_font_generation;
    // A renderer that was initialized just above has already uploaded this generation and skips
    // the step.
    if (r.ui.font_generation != generation) upload_font_texture(r.ui, generation);
    if (r.imgui_use_glsl150 || r.imgui_use_glsl130)
        imgui_render_draw_lists_gl3(r, d);
    else
        imgui_render_draw_lists_gl2(r, d);
}

// Deletes this renderer's GL objects, so its own context must be current. Calling it again, or
// before any setup, does nothing and answers 1 as well.
int RendererOpenGL::imgui_terminate() {
    release_vertex_array(*_rec);
    UiGlObjects& ui = _rec->ui;
    const GlFuncs& gl = _rec->gl_funcs;
    if (!ui.initialized) return 1;
    if (ui.vao && gl.glDeleteVertexArrays) gl.glDeleteVertexArrays(1, &ui.vao);
    if (ui.vbo && gl.glDeleteBuffers) gl.glDeleteBuffers(1, &ui.vbo);
    if (ui.elements && gl.glDeleteBuffers) gl.glDeleteBuffers(1, &ui.elements);
    ui.vao = ui.vbo = ui.elements = 0;
    // A deleted shader lives on while it is attached to a program, so each one is detached first.
    if (ui.program && ui.vertex_shader && gl.glDetachShader) gl.glDetachShader(ui.program, ui.vertex_shader);
    if (ui.vertex_shader && gl.glDeleteShader) gl.glDeleteShader(ui.vertex_shader);
    ui.vertex_shader = 0;
    if (ui.program && ui.fragment_shader && gl.glDetachShader)
        gl.glDetachShader(ui.program, ui.fragment_shader);
    if (ui.fragment_shader && gl.glDeleteShader) gl.glDeleteShader(ui.fragment_shader);
    ui.fragment_shader = 0;
    if (ui.program && gl.glDeleteProgram) gl.glDeleteProgram(ui.program);
    ui.program = 0;
    delete_font_texture(ui);
    if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(nullptr);
    // From here on a draw, or an imgui_initialize, builds all the objects anew.
    ui.initialized = false;
    return 1;
}

} // namespace ksc
