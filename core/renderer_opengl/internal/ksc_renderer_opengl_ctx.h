// The GL state a renderer last set, cached so that readers need not query GL.
#pragma once

#include "base/ksc_mat4.h"

#include <cstdint>

namespace ksc {

class GpuProgramData;

// The texture last bound on one texture unit by the renderer.
struct TextureUnit {
    unsigned int texture;

    TextureUnit() : texture(0) {}
};

struct RendererOpenGLCtx {
    bool depth_test;
    bool depth_write;
    bool stencil_test;
    bool scissor_test;
    bool blending;
    bool dithering;
    int blend_src;
    int blend_dst;
    int depth_func;
    unsigned int current_program_id;
    GpuProgramData* current_program;
    int max_texture_size;
    int num_texture_units;
    int active_texture_unit;
    TextureUnit* texture_units;
    int line_stipple_factor;
    uint16_t line_stipple_pattern;
    float line_width;
    mat4 projection;
    mat4 view;

    RendererOpenGLCtx();
    ~RendererOpenGLCtx();
    // Owns the unit array.
    RendererOpenGLCtx(const RendererOpenGLCtx&) = delete;
    RendererOpenGLCtx& operator=(const RendererOpenGLCtx&) = delete;

    // Resets the switches, blend, depth, program and line state; leaves the units and matrices alone.
    int init();
    // Replaces the unit array with count empty units and makes unit 0 active.
    int init_texture_units(unsigned int max_texture_size, unsigned int count);
};

} // namespace ksc
