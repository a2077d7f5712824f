// The render-state reset, the clears and the colour read-back of the back buffer.
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace ksc {

namespace {

// The largest of 8, 4, 2, 1 that divides the row width, so rows are always tightly packed.
int pack_alignment_for_width(int width) {
    // Width 12 gives 4, width 6 gives 2 and width 7 gives 1. A number that divides the width also
    // divides the row's 4 * width bytes, so GL adds no padding after a row.
    if (width % 8 == 0) return 8;
    if (width % 4 == 0) return 4;
    if (width % 2 != 0) return 1;
    return 2;
}

} // namespace

// Brings the record's cached state and the GL state back to one baseline together; resetting one
// without the other would leave the cache describing state that GL doesn't have. Needs the GL
// context to be current.
int RendererOpenGL::reset_render_states() {
    Record& r = *_rec;
    r.rasterizer_applied.init();
    r.ctx.init();

    glDisable(GL_MULTISAMPLE);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFrontFace(GL_CCW);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_POINT);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_FILL);

    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    // Has no effect until blending is enabled; from then on source and destination are simply
    // added.
    glBlendFunc(GL_ONE, GL_ONE);

    // The starting values 0 and 1 are what init_texture_units gets if a query writes nothing.
    int max_texture_size = 0;
    int num_units = 1;
    capability_get_4i("GL_MAX_TEXTURE_SIZE", &max_texture_size, nullptr, nullptr, nullptr);
    capability_get_4i("GL_MAX_TEXTURE_IMAGE_UNITS", &num_units, nullptr, nullptr, nullptr);
    r.ctx.init_texture_units(static_cast<unsigned int>(max_texture_size),
                             static_cast<unsigned int>(num_units));

    glEnable(GL_DITHER);
    r.ctx.dithering = true;
    r.ctx.current_program_id = 0;
    // The entry point is tested first because it may be null; the cached program id above is 0 to
    // match.
    if (r.gl_funcs.glUseProgram) r.gl_funcs.glUseProgram(0);

    capability_get_4i("GL_MAX_VERTEX_ATTRIBS", &r.max_vertex_attribs, nullptr, nullptr, nullptr);

    // Tessellation patches are taken as triangles, three vertices each.
    if (r.gl_funcs.glPatchParameteri) r.gl_funcs.glPatchParameteri(GL_PATCH_VERTICES, 3);
    return 1;
}

// ---- Clears ----

void RendererOpenGL::clear_color_buffer(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void RendererOpenGL::clear_color_buffer(const vec4& color) {
    clear_color_buffer(color.x, color.y, color.z, color.w);
}

// GL applies the depth mask to clears too: while glDepthMask is off, the depth buffer keeps its
// contents.
void RendererOpenGL::clear_depth_buffer(float depth) {
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void RendererOpenGL::clear_stencil_buffer(int stencil) {
    glClearStencil(stencil);
    glClear(GL_STENCIL_BUFFER_BIT);
}

void RendererOpenGL::clear_color_depth_buffers(float r, float g, float b, float a, float depth) {
    glClearColor(r, g, b, a);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RendererOpenGL::clear_color_depth_buffers(const vec4& color, float depth) {
    clear_color_depth_buffers(color.x, color.y, color.z, color.w, depth);
}

void RendererOpenGL::clear_color_depth_stencil_buffers(float r, float g, float b, float a, float depth,
                                                       int stencil) {
    glClearColor(r, g, b, a);
    glClearDepth(depth);
    glClearStencil(stencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// ---- Colour read-back ----

void RendererOpenGL::get_color_buffer_size(int* size, int* width, int* height) {
    // The size is that of the current viewport: 800 x 600 gives 4 * 800 * 600 = 1920000 bytes of
    // RGBA.
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (size) *size = 4 * vp[2] * vp[3];
    if (width) *width = vp[2];
    if (height) *height = vp[3];
}

// The buffer must hold the byte count that get_color_buffer_size gives under the same viewport.
int RendererOpenGL::get_color_buffer(unsigned char* pixels) {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    return get_color_buffer_v2(pixels, vp[0], vp[1], vp[2], vp[3]);
}

int RendererOpenGL::get_color_buffer_v2(unsigned char* pixels, int x, int y, int width, int height) {
    // GL would write through a null pointer.
    if (!pixels || width <= 0 || height <= 0) return 0;
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment_for_width(width));
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    // GL returns the bottom row first, so y counts from the lower edge.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return 1;
}

} // namespace ksc
