// Texture units, binding and sampler state of the OpenGL renderer.
#include "renderer_opengl/internal/ksc_renderer_opengl_texture_util.h"

#include "gpu/ksc_pixel_format.h"

namespace ksc {

namespace gltex {

// Binds textures to texture units and sets how the bound texture is sampled, keeping a table of
// the GL name last recorded for a unit. The recorded binds run in one order: check the unit
// against the table, store the unit and name in the context, select the unit, then bind on the
// target this mapping gives, which is 2D for a null texture. The filtering, addressing and
// anisotropy setters bind nothing, so the caller must first bind the texture on the active unit.
GLenum target_of(const TextureData* texture) {
    if (!texture) return GL_TEXTURE_2D;
    switch (texture->get_type()) {
    case TEXTURE_TYPE_1D:
        return GL_TEXTURE_1D;
    case TEXTURE_TYPE_3D:
        return GL_TEXTURE_3D;
    case TEXTURE_TYPE_CUBEMAP:
        return GL_TEXTURE_CUBE_MAP;
    case TEXTURE_TYPE_2D_MULTISAMPLE:
        return GL_TEXTURE_2D_MULTISAMPLE;
    case TEXTURE_TYPE_2D_RECTANGLE:
        return GL_TEXTURE_RECTANGLE;
    case TEXTURE_TYPE_2D_ARRAY:
        return GL_TEXTURE_2D_ARRAY;
    default:
        return GL_TEXTURE_2D;
    }
}

// Gives the largest of 8, 4, 2 and 1 that divides the width, so that tightly packed rows need no
// padding: 24 gives 8, 12 gives 4, 6 gives 2 and 7 gives 1.
int alignment_for_width(unsigned int width) {
    if (width % 8 == 0) return 8;
    if (width % 4 == 0) return 4;
    if (width % 2 != 0) return 1;
    return 2;
}

// Stops at 4 where alignment_for_width goes on: 16 gives 4 here and 8 there.
int alignment_1d(unsigned int width) {
    if (width % 4 == 0) return 4;
    if (width % 2 != 0) return 1;
    return 2;
}

// Without glActiveTexture nothing is switched, and a following bind lands on the unit already
// active. Recording active_texture_unit is left to the caller.
void select_unit(RendererOpenGL::Record& r, unsigned int unit) {
    if (r.gl_funcs.glActiveTexture) r.gl_funcs.glActiveTexture(GL_TEXTURE0 + unit);
}

// Clears the table entry only; the GL binding stays as it was.
void clear_unit_entry(RendererOpenGL::Record& r, unsigned int unit) {
    if (r.ctx.texture_units && unit < static_cast<unsigned int>(r.ctx.num_texture_units))
        r.ctx.texture_units[unit].texture = 0;
}

const void* image_pixels(const Image& image, size_t pixels) {
    const PIXEL_FORMAT format = image.get_pixel_format();
    // Capacities are compared in elements, not pixels: 64 x 64 pixels of four elements need 16384.
    // A missing or shorter buffer yields null.
    const size_t needed = pixels * pixel_format_elements(format);
    if (pixel_format_is_u8(format))
        return image.get_u8_ptr() && image.get_u8_capacity() >= needed ? image.get_u8_ptr() : nullptr;
    return image.get_f32_ptr() && image.get_f32_capacity() >= needed ? image.get_f32_ptr() : nullptr;
}

// These settings belong to the context and outlive one upload; left set, they would shift or skew
// the next one. A row length of 0 means rows as wide as the upload itself.
void reset_unpack_rect() {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

} // namespace gltex

namespace {

bool unit_in_table(const RendererOpenGLCtx& c, unsigned int unit) {
    return c.texture_units && unit < static_cast<unsigned int>(c.num_texture_units);
}

} // namespace

// ---- binding records ----

int RendererOpenGL::texture_bind(TextureData* texture, unsigned int unit) {
    Record& r = *_rec;
    RendererOpenGLCtx& c = r.ctx;
    if (!unit_in_table(c, unit)) return 0;
    if (!texture) {
        c.active_texture_unit = static_cast<int>(unit);
        c.texture_units[unit].texture = 0;
        gltex::select_unit(r, unit);
        // A unit keeps a separate binding for each target and the table does not note which one
        // was used, so the whole list is cleared.
        static const GLenum targets[] = {
            GL_TEXTURE_1D, GL_TEXTURE_2D,       GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_MULTISAMPLE,
            GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE};
        for (GLenum target : targets)
            glBindTexture(target, 0);
        return 1;
    }
    // A texture without a GL name is refused before anything is recorded, so the earlier binding
    // and its table entry are kept.
    if (!texture->opengl_texture_id) return 0;
    c.active_texture_unit = static_cast<int>(unit);
    c.texture_units[unit].texture = texture->opengl_texture_id;
    gltex::select_unit(r, unit);
    glBindTexture(gltex::target_of(texture), texture->opengl_texture_id);
    return 1;
}

int RendererOpenGL::texture_activate(TextureData* texture, unsigned int unit) {
    return texture_bind(texture, unit);
}

namespace {

// A render-target texture on its target: recorded in the unit table like a bound record.
int activate_rt(RendererOpenGL::Record& r, GLenum target, unsigned int gl_texture, unsigned int unit) {
    RendererOpenGLCtx& c = r.ctx;
    // Zero is refused, so these calls cannot unbind; texture_bind with a null texture does that.
    if (!unit_in_table(c, unit) || gl_texture == 0) return 0;
    c.active_texture_unit = static_cast<int>(unit);
    c.texture_units[unit].texture = gl_texture;
    gltex::select_unit(r, unit);
    glBindTexture(target, gl_texture);
    return 1;
}

} // namespace

// The wrappers differ only in target. GL fixes a name's target at its first bind, so the wrapper
// must match how the texture was created.
int RendererOpenGL::texture_activate_rt(unsigned int gl_texture, unsigned int unit) {
    return activate_rt(*_rec, GL_TEXTURE_2D, gl_texture, unit);
}

int RendererOpenGL::texture_activate_rt_ms(unsigned int gl_texture, unsigned int unit) {
    return activate_rt(*_rec, GL_TEXTURE_2D_MULTISAMPLE, gl_texture, unit);
}

int RendererOpenGL::texture_activate_rect_rt(unsigned int gl_texture, unsigned int unit) {
    return activate_rt(*_rec, GL_TEXTURE_RECTANGLE, gl_texture, unit);
}

int RendererOpenGL::texture_activate_rt_2d_array(unsigned int gl_texture, unsigned int unit) {
    return activate_rt(*_rec, GL_TEXTURE_2D_ARRAY, gl_texture, unit);
}

int RendererOpenGL::texture_activate_cube_rt(unsigned int gl_texture, unsigned int unit) {
    return activate_rt(*_rec, GL_TEXTURE_CUBE_MAP, gl_texture, unit);
}

// ---- resetting units ----

int RendererOpenGL::reset_texture_unit(unsigned int unit) {
    Record& r = *_rec;
    if (!unit_in_table(r.ctx, unit)) return 0;
    r.ctx.texture_units[unit].texture = 0;
    gltex::select_unit(r, unit);
    static const GLenum targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D,       GL_TEXTURE_2D_ARRAY,
                                     GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE};
    for (GLenum target : targets) {
        glBindTexture(target, 0);
        // An array target is no enable switch: disabling it would only raise a GL error.
        if (target != GL_TEXTURE_2D_ARRAY) glDisable(target);
    }
    // Image units exist from image load/store on, and fewer of them than texture units.
    if (r.gl_funcs.glBindImageTexture) {
        GLint image_units = 0;
        glGetIntegerv(GL_MAX_IMAGE_UNITS, &image_units);
        // The count starts at 0, so a failed query skips the unbind. With 8 image units, texture
        // unit 12 has no image counterpart and binding there would raise an error.
        if (unit < static_cast<unsigned int>(image_units))
            r.gl_funcs.glBindImageTexture(unit, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
    }
    // Unit 0 ends up active whichever unit was reset, so a caller must select its own unit again
    // before binding.
    gltex::select_unit(r, 0);
    r.ctx.active_texture_unit = 0;
    // Client arrays exist only in compatibility contexts.
    if (r.gl_funcs.glClientActiveTexture) {
        r.gl_funcs.glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    return 1;
}

int RendererOpenGL::reset_all_texture_units() {
    Record& r = *_rec;
    for (int unit = 0; unit < r.ctx.num_texture_units; ++unit)
        reset_texture_unit(static_cast<unsigned int>(unit));
    // With an empty table the loop selects nothing, so unit 0 is set here as well.
    gltex::select_unit(r, 0);
    r.ctx.active_texture_unit = 0;
    return 1;
}

// ---- image units ----

int RendererOpenGL::image_texture_bind(TextureData* texture, unsigned int unit, DATA_ACCESS_TYPE access) {
    Record& r = *_rec;
    PFNGLBINDIMAGETEXTUREPROC bind_image = r.gl_funcs.glBindImageTexture;
    // Without image load/store nothing can be bound or unbound.
    if (!bind_image) return 0;
    if (!texture) {
        bind_image(unit, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        return 1;
    }
    if (!unit_in_table(r.ctx, unit) || !texture->opengl_texture_id) return 0;
    GLenum format = GL_RGBA;
    switch (texture->get_pixel_format()) {
    case PIXEL_FORMAT_RGBA_U8:
    // BGRA shares GL_RGBA8 because GL has no BGRA image format; that order exists only for pixels
    // in client memory.
    case PIXEL_FORMAT_BGRA_U8:
        format = GL_RGBA8;
        break;
    case PIXEL_FORMAT_RGBA_F32:
        format = GL_RGBA32F;
        break;
    case PIXEL_FORMAT_R_F32:
        format = GL_R32F;
        break;
    case PIXEL_FORMAT_R_U8:
        format = GL_R8;
        break;
    case PIXEL_FORMAT_RG_U8:
        format = GL_RG8;
        break;
    default:
        break;
    }
    GLenum gl_access = GL_READ_WRITE;
    if (access == DATA_ACCESS_WRITE_ONLY)
        gl_access = GL_WRITE_ONLY;
    else if (access == DATA_ACCESS_READ_ONLY)
        gl_access = GL_READ_ONLY;
    // Binds mip level 0 and, being non-layered, only layer 0 of an array, cube or 3D texture.
    // Image units are separate from texture units, so the unit table stays untouched.
    bind_image(unit, texture->opengl_texture_id, 0, GL_FALSE, 0, gl_access, format);
    return 1;
}

// ---- binding bare GL names ----

void RendererOpenGL::gl_texture_2d_bind(unsigned int gl_texture, unsigned int unit) {
    // Works on a bare name without touching the unit table or active_texture_unit; 0 unbinds.
    gltex::select_unit(*_rec, unit);
    glBindTexture(GL_TEXTURE_2D, gl_texture);
}

void RendererOpenGL::gl_texture_2d_rectangle_bind(unsigned int gl_texture, unsigned int unit) {
    gltex::select_unit(*_rec, unit);
    glBindTexture(GL_TEXTURE_RECTANGLE, gl_texture);
}

// The second parameter is ignored: the name goes on whichever unit is active.
void RendererOpenGL::texture_bind_gl(unsigned int gl_texture, unsigned int) {
    glBindTexture(GL_TEXTURE_2D, gl_texture);
}

void RendererOpenGL::gl_texture_kill(unsigned int gl_texture) {
    if (gl_texture) glDeleteTextures(1, &gl_texture);
}

unsigned int RendererOpenGL::gl_texture_get_current(unsigned int unit) {
    return get_active_texture_binding(unit);
}

// ---- fixed-function texture switches ----

namespace {

void switch_target(GLenum target, bool state) {
    if (state)
        glEnable(target);
    else
        glDisable(target);
}

} // namespace

// A null texture switches GL_TEXTURE_2D, through target_of. The switch matters to fixed-function
// drawing; shaders sample whether it is on or off.
void RendererOpenGL::set_texture_state(TextureData* texture, bool state) {
    switch_target(gltex::target_of(texture), state);
}

void RendererOpenGL::set_texture1d_state(bool state) {
    switch_target(GL_TEXTURE_1D, state);
}
void RendererOpenGL::set_texture2d_state(bool state) {
    switch_target(GL_TEXTURE_2D, state);
}
void RendererOpenGL::set_texture3d_state(bool state) {
    switch_target(GL_TEXTURE_3D, state);
}
void RendererOpenGL::set_texture_cube_state(bool state) {
    switch_target(GL_TEXTURE_CUBE_MAP, state);
}

// ---- sampler state of the texture bound now ----

void RendererOpenGL::set_texture_filtering_mode(TextureData* texture, SAMPLER_FILTERING_MODE mode) {
    if (!texture) return;
    const GLenum target = gltex::target_of(texture);
    // A mipmap filter on a texture without the levels it needs makes it incomplete, so such
    // filters are kept for a maximum level above 0. Trilinear with level 5 gives
    // GL_LINEAR_MIPMAP_LINEAR, with level 0 plain GL_LINEAR.
    const bool mipmaps = texture->mipmap_max_level > 0;
    // Bilinear is the result for a mode not tested below. Magnification has no mipmap variants.
    GLint mag = GL_LINEAR;
    GLint min = mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    if (mode == SAMPLER_FILTERING_NEAREST) {
        mag = GL_NEAREST;
        min = mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    } else if (mode == SAMPLER_FILTERING_TRILINEAR) {
        min = mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
}

void RendererOpenGL::set_texture_addressing_mode(TextureData* texture, SAMPLER_ADDRESSING_MODE mode) {
    const GLenum target = gltex::target_of(texture);
    GLint wrap = GL_CLAMP_TO_EDGE;
    if (mode == SAMPLER_ADDRESSING_REPEAT)
        wrap = GL_REPEAT;
    else if (mode == SAMPLER_ADDRESSING_MIRRORED_REPEAT)
        wrap = GL_MIRRORED_REPEAT;
    else if (mode == SAMPLER_ADDRESSING_CLAMP_TO_BORDER)
        wrap = GL_CLAMP_TO_BORDER;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
}

void RendererOpenGL::set_texture_anisotropy(TextureData* texture, float anisotropy) {
    const float max = get_max_texture_anisotropy();
    // The floor must come after the ceiling: if the maximum is reported as 0, a request of 8
    // becomes 0 and then 1, the smallest value GL accepts. With a maximum of 16, 32 becomes 16.
    if (anisotropy > max) anisotropy = max;
    if (anisotropy < 1.0f) anisotropy = 1.0f;
    glTexParameterf(gltex::target_of(texture), GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
}

} // namespace ksc
