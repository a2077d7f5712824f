// Viewport, scissor and the cached projection and view matrices of the OpenGL renderer. The GPU
// argument is for explicit APIs; GL has one context per renderer.
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/gl.h>

namespace ksc {

void RendererOpenGL::set_projection_matrix(const mat4& m, bool load) {
    _rec->ctx.projection = m;
    _view_projection_changed();
    if (load) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(_rec->ctx.projection.ptr());
    }
}

// The reference may be written through: the product is worked out again on its next read.
mat4& RendererOpenGL::get_projection_matrix() {
    _view_projection_changed();
    return _rec->ctx.projection;
}

void RendererOpenGL::set_view_matrix(const mat4& m, bool load) {
    _rec->ctx.view = m;
    _view_projection_changed();
    if (load) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(_rec->ctx.view.ptr());
    }
}

mat4& RendererOpenGL::get_view_matrix() {
    _view_projection_changed();
    return _rec->ctx.view;
}

void RendererOpenGL::set_viewport(RendererGpu*, int x, int y, int width, int height) {
    glViewport(x, y, width, height);
}

void RendererOpenGL::get_viewport(RendererGpu*, int* x, int* y, int* width, int* height) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    if (x) *x = v[0];
    if (y) *y = v[1];
    if (width) *width = v[2];
    if (height) *height = v[3];
}

int* RendererOpenGL::get_viewport_ptr(RendererGpu*) {
    glGetIntegerv(GL_VIEWPORT, _rec->viewport);
    return _rec->viewport;
}

void RendererOpenGL::set_scissor(RendererGpu*, int x, int y, int width, int height) {
    glScissor(x, y, width, height);
}

void RendererOpenGL::set_scissor_state(bool state) {
    _rec->ctx.scissor_test = state;
    if (state)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

void RendererOpenGL::set_viewport_scissor(RendererGpu*, int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    glScissor(x, y, width, height);
}

} // namespace ksc
