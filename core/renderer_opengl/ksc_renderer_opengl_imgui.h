// The OpenGL side of the immediate-mode UI: the GL objects that draw the UI library's draw data,
// one set per process, made by the first renderer that sets up UI drawing.
#pragma once

struct ImDrawData;

namespace ksc {

extern bool g_imgui_initialized_gl;
extern unsigned int g_ShaderHandle;
extern unsigned int g_VertHandle;
extern unsigned int g_FragHandle;
extern int g_AttribLocationTex;
extern int g_AttribLocationProjMtx;
extern int g_AttribLocationPosition;
extern int g_AttribLocationUV;
extern int g_AttribLocationColor;
extern unsigned int g_VboHandle;
extern unsigned int g_ElementsHandle;
extern unsigned int g_VaoHandle;
extern unsigned int g_FontTexture;

// The two drawing paths: buffers and a vertex array (GL 3.0 and later), or client arrays.
void imgui_render_draw_lists_gl3(ImDrawData* draw_data);
void imgui_render_draw_lists_gl2(ImDrawData* draw_data);

} // namespace ksc
