/*
 * Sets the starting values of a record of GL state and owns its array of texture units, without
 * calling GL itself. The constructor nulls the array before init() fills in the rest.
 * init_texture_units() may run again, as it frees the previous array first.
 */
#include "renderer_opengl/internal/ksc_renderer_opengl_ctx.h"

namespace ksc {

RendererOpenGLCtx::RendererOpenGLCtx()
    : max_texture_size(0), num_texture_units(0), active_texture_unit(0), texture_units(nullptr) {
    init();
}

RendererOpenGLCtx::~RendererOpenGLCtx() {
    delete[] texture_units;
}

int RendererOpenGLCtx::init() {
    depth_test = true;
    depth_write = true;
    stencil_test = false;
    scissor_test = false;
    blending = false;
    dithering = true;
    blend_src = 1;
    blend_dst = 1;
    depth_func = 1;
    current_program_id = 0;
    current_program = nullptr;
    line_stipple_factor = 1;
    line_stipple_pattern = 0xF0F0;
    line_width = 1.0f;
    return 1;
}

int RendererOpenGLCtx::init_texture_units(unsigned int max_size, unsigned int count) {
    max_texture_size = static_cast<int>(max_size);
    num_texture_units = static_cast<int>(count);
    delete[] texture_units;
    // A count of 0 leaves a null array.
    texture_units = count ? new TextureUnit[count] : nullptr;
    active_texture_unit = 0;
    return 1;
}

} // namespace ksc
