// The OpenGL side of the immediate-mode UI: the two paths that draw the UI library's draw data with
// a renderer's own UI objects (its record's `ui`).
#pragma once

#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

struct ImDrawData;

namespace ksc {

// The two drawing paths: buffers and a vertex array (GL 3.0 and later), or client arrays.
void imgui_render_draw_lists_gl3(RendererOpenGL::Record& r, ImDrawData* draw_data);
void imgui_render_draw_lists_gl2(RendererOpenGL::Record& r, ImDrawData* draw_data);

} // namespace ksc
