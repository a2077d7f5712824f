// Helpers shared by the texture, upload and render-target sources of the OpenGL renderer. Internal.
#pragma once

#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "gpu/ksc_texture_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

namespace ksc {
namespace gltex {

// GL target of a texture record by its type; 2D for null and unknown types.
GLenum target_of(const TextureData* texture);

// The largest of 8, 4, 2, 1 that divides a row of `width` pixels, so rows are always tightly
// packed whatever the pixel size.
int alignment_for_width(unsigned int width);
// The rule of 1D rows and cube faces: 4, else 1 for odd widths, else 2.
int alignment_1d(unsigned int width);

// Selects GL texture unit GL_TEXTURE0 + unit (nothing when the context lacks glActiveTexture).
void select_unit(RendererOpenGL::Record& r, unsigned int unit);
// Clears the unit-table entry, when the table has it.
void clear_unit_entry(RendererOpenGL::Record& r, unsigned int unit);

// Bytes (8-bit formats) or floats (float formats) that `pixels` pixels of `format` take, and
// whether the image's buffer holds that many; the pointer to hand to GL, or null.
const void* image_pixels(const Image& image, size_t pixels);

// Restores the unpack state the renderer leaves between calls: no row length, no skips.
void reset_unpack_rect();

} // namespace gltex
} // namespace ksc
