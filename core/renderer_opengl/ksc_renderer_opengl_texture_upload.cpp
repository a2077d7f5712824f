// Texture upload, re-upload, read-back and bare GL textures of the OpenGL renderer.
#include "renderer_opengl/internal/ksc_renderer_opengl_texture_util.h"

#include "renderer_opengl/internal/ksc_renderer_opengl_bound.h"

#include <cstring>
#include <vector>

namespace ksc {

namespace {

// How one pixel format reaches GL.
struct GLPixelFormat {
    // `transfer` and `type` describe the texels in client memory, while `internal` is the format
    // GL stores them in.
    GLenum transfer = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    GLint internal = GL_RGBA;
    GLint compressed = 0; // generic compressed internal format, 0 when the format never compresses
    bool pixels = true;   // false: the level is defined without pixels
};

// The float rows shared by the upload tables.
bool float_row(PIXEL_FORMAT f, GLPixelFormat& out) {
    // Set ahead of the switch for the six float formats and put back to bytes in the default case,
    // so a caller that gets false can go on to fill in a byte format. `compressed` isn't touched,
    // which keeps float textures uncompressed.
    out.type = GL_FLOAT;
    switch (f) {
    case PIXEL_FORMAT_RGB_F32:
        out.transfer = GL_RGB;
        out.internal = GL_RGB32F;
        return true;
    case PIXEL_FORMAT_RGBA_F32:
        out.transfer = GL_RGBA;
        out.internal = GL_RGBA32F;
        return true;
    case PIXEL_FORMAT_R_F32:
        out.transfer = GL_RED;
        out.internal = GL_R32F;
        return true;
    // The F16 formats are sent as GL_FLOAT too: GL reads 32-bit floats from the pixmap and narrows
    // them to 16 bits when it stores them.
    case PIXEL_FORMAT_RGB_F16:
        out.transfer = GL_RGB;
        out.internal = GL_RGB16F;
        return true;
    case PIXEL_FORMAT_RGBA_F16:
        out.transfer = GL_RGBA;
        out.internal = GL_RGBA16F;
        return true;
    case PIXEL_FORMAT_R_F16:
        out.transfer = GL_RED;
        out.internal = GL_R16F;
        return true;
    default:
        out.type = GL_UNSIGNED_BYTE;
        return false;
    }
}

// 2D textures; with `array` set, the 2D-array variant (one red channel for R bytes).
GLPixelFormat format_2d(PIXEL_FORMAT f, bool array) {
    GLPixelFormat p;
    if (float_row(f, p)) return p;
    switch (f) {
    case PIXEL_FORMAT_RGB_U8:
        p.transfer = GL_RGB;
        p.internal = GL_RGB;
        p.compressed = GL_COMPRESSED_RGB;
        break;
    // Only the transfer order differs from RGB; GL swaps the channels on upload and stores plain
    // RGB.
    case PIXEL_FORMAT_BGR_U8:
        p.transfer = GL_BGR;
        p.internal = GL_RGB;
        p.compressed = GL_COMPRESSED_RGB;
        break;
    case PIXEL_FORMAT_RGBA_U8:
        p.transfer = GL_RGBA;
        p.internal = GL_RGBA;
        p.compressed = GL_COMPRESSED_RGBA;
        break;
    case PIXEL_FORMAT_BGRA_U8:
        p.transfer = GL_BGRA;
        p.internal = GL_RGBA;
        p.compressed = GL_COMPRESSED_RGBA;
        break;
    case PIXEL_FORMAT_R_U8:
        if (array) {
            p.transfer = GL_RED;
            p.internal = GL_RED;
            p.compressed = GL_COMPRESSED_RED;
        } else {
            // Luminance samples as (L, L, L, 1), whereas the red format of the array variant
            // samples as (R, 0, 0, 1). `compressed` stays 0 here, so a 2D texture of R bytes isn't
            // compressed even when compression is asked for.
            p.transfer = GL_LUMINANCE;
            p.internal = GL_LUMINANCE;
        }
        break;
    case PIXEL_FORMAT_RG_U8:
        p.transfer = GL_RG;
        p.internal = GL_RG;
        p.compressed = GL_COMPRESSED_RG;
        break;
    default:
        // A format without a row keeps the struct's RGBA byte defaults: the loader still gets
        // valid arguments and storage, but passes no pixels.
        p.pixels = false;
        break;
    }
    return p;
}

// 1D textures and cube faces: sized internal formats, no compression.
GLPixelFormat format_1d_cube(PIXEL_FORMAT f) {
    GLPixelFormat p;
    // Must come before float_row, which replaces it for the float formats. Byte formats are all
    // stored as RGBA8, so an RGB image samples with alpha 1.
    p.internal = GL_RGBA8;
    if (float_row(f, p)) return p;
    switch (f) {
    case PIXEL_FORMAT_RGB_U8:
        p.transfer = GL_RGB;
        break;
    case PIXEL_FORMAT_BGR_U8:
        p.transfer = GL_BGR;
        break;
    case PIXEL_FORMAT_RGBA_U8:
        p.transfer = GL_RGBA;
        break;
    case PIXEL_FORMAT_BGRA_U8:
        p.transfer = GL_BGRA;
        break;
    // R and RG bytes land here as well, so a 1D texture or cube face of these formats gets storage
    // but no texels; update_transfer refuses the same two for UPDATE_1D_CUBE.
    default:
        p.pixels = false;
        break;
    }
    return p;
}

// Transfer of the re-upload operations; false where nothing is sent.
enum UpdateKind { UPDATE_1D_CUBE, UPDATE_2D, UPDATE_2D_PIXMAP };

// `transfer` and `type` are written even when the result is false. The caller must test the result
// before it sends anything, except for UPDATE_2D_PIXMAP, where every format returns true.
bool update_transfer(PIXEL_FORMAT f, UpdateKind kind, GLenum& transfer, GLenum& type) {
    type = GL_UNSIGNED_BYTE;
    switch (f) {
    case PIXEL_FORMAT_RGB_U8:
        transfer = GL_RGB;
        return true;
    case PIXEL_FORMAT_BGR_U8:
        transfer = GL_BGR;
        return true;
    case PIXEL_FORMAT_RGBA_U8:
        transfer = GL_RGBA;
        return true;
    case PIXEL_FORMAT_BGRA_U8:
        transfer = GL_BGRA;
        return true;
    case PIXEL_FORMAT_RGB_F32:
        transfer = GL_RGB;
        type = GL_FLOAT;
        return true;
    case PIXEL_FORMAT_RGBA_F32:
        transfer = GL_RGBA;
        type = GL_FLOAT;
        return true;
    case PIXEL_FORMAT_R_F32:
        transfer = GL_RED;
        type = GL_FLOAT;
        return true;
    case PIXEL_FORMAT_R_U8:
        transfer = GL_RED;
        return kind != UPDATE_1D_CUBE;
    case PIXEL_FORMAT_RG_U8:
        transfer = GL_RG;
        return kind != UPDATE_1D_CUBE;
    // For a pixmap handed in by the caller, a format without a row is sent as RGBA bytes, so that
    // memory must hold four bytes per texel. The other two kinds send nothing for it.
    default:
        transfer = GL_RGBA;
        return kind == UPDATE_2D_PIXMAP;
    }
}

// One accepted compression name, the GL internal format it stands for and the extension the
// context must offer before it may be used.
struct CompressionName {
    const char* name;
    GLint format;
    int needs; // 0 nothing, 1 S3TC, 2 RGTC
};

// Names are matched with strcmp, so case and spelling must be exact. A new entry that depends on
// an extension needs the right `needs` value, or named_compression_format would hand out a format
// the context may not know.
const CompressionName kCompressionNames[] = {
    {"COMPRESSED_RED", GL_COMPRESSED_RED, 0},
    {"COMPRESSED_RG", GL_COMPRESSED_RG, 0},
    {"COMPRESSED_RGB", GL_COMPRESSED_RGB, 0},
    {"COMPRESSED_RGBA", GL_COMPRESSED_RGBA, 0},
    {"RGB_S3TC_DXT1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1},
    {"RGBA_S3TC_DXT1", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 1},
    {"RGBA_S3TC_DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 1},
    {"RGBA_S3TC_DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1},
    {"RED_RGTC1", GL_COMPRESSED_RED_RGTC1, 2},
    {"SIGNED_RED_RGTC1", GL_COMPRESSED_SIGNED_RED_RGTC1, 2},
    {"RED_GREEN_RGTC2", GL_COMPRESSED_RG_RGTC2, 2},
    {"SIGNED_RED_GREEN_RGTC2", GL_COMPRESSED_SIGNED_RG_RGTC2, 2},
};

// Narrows an unsigned size to the signed type GL takes; the loaders check sides against the
// largest texture size before they get here.
GLsizei gl_size(unsigned int v) {
    return static_cast<GLsizei>(v);
}

// Refuses sides above the context's largest texture size, with the log line every loader gives:
// `what` names the loader; a 1D texture states one size, the others a square.
bool fits_max_size(RendererOpenGL* self, const RendererOpenGL::Record& r, const char* what,
                   unsigned int width, unsigned int height, bool one_d = false) {
    const int max = r.ctx.max_texture_size;
    // With a limit of 16384, a side of 16384 passes and 16385 is refused. The 1D loader passes
    // height 0, so only its width counts.
    if (width <= static_cast<unsigned int>(max) && height <= static_cast<unsigned int>(max)) return true;
    if (one_d)
        self->k_log_error("%s loading failed (texture size must be <= %d)", what, max);
    else
        self->k_log_error("%s loading failed (texture size must be <= %dx%d)", what, max, max);
    return false;
}

// The support flags are asked of the context the first time they are needed.
bool s3tc_supported(RendererOpenGL* self, RendererOpenGL::Record& r) {
    // The flag has three states: -1 not asked yet, 0 absent, 1 present. The extension is looked up
    // once per record, and a negative answer is remembered as well.
    if (r.s3tc_supported == -1)
        r.s3tc_supported = self->check_gl_extension("GL_EXT_texture_compression_s3tc") ? 1 : 0;
    return r.s3tc_supported == 1;
}

bool rgtc_supported(RendererOpenGL* self, RendererOpenGL::Record& r) {
    // Same three states as the S3TC flag, kept apart so that each extension is looked up only when
    // a name needs it.
    if (r.rgtc_supported == -1)
        r.rgtc_supported = self->check_gl_extension("GL_EXT_texture_compression_rgtc") ? 1 : 0;
    return r.rgtc_supported == 1;
}

// The GL format named by the record's compression name; 0 when it names none the context offers.
GLint named_compression_format(RendererOpenGL* self, RendererOpenGL::Record& r, const TextureData* d) {
    const char* name = d->get_compression_format();
    // No name is not an error: with 0 the loader falls back to the generic compressed format.
    if (!name || !name[0]) return 0;
    for (const CompressionName& entry : kCompressionNames) {
        if (strcmp(entry.name, name) != 0) continue;
        // A known name whose extension is absent also gives 0, so the texture is still compressed
        // with the generic format instead of failing to load.
        if (entry.needs == 1 && !s3tc_supported(self, r)) return 0;
        if (entry.needs == 2 && !rgtc_supported(self, r)) return 0;
        return entry.format;
    }
    return 0;
}

// The unit a loader binds on: the last one when the unit is out of range.
unsigned int load_unit(const RendererOpenGLCtx& c, unsigned int unit) {
    // With 16 units, unit 3 stays 3 and unit 20 becomes 15. While the unit count is 0 or less
    // there is no last unit to fall back on, so the number is returned as it came.
    if (unit < static_cast<unsigned int>(c.num_texture_units) || c.num_texture_units <= 0) return unit;
    return static_cast<unsigned int>(c.num_texture_units - 1);
}

// Keeps the cached binding of a unit in step with GL after a glBindTexture. A missing table or a
// unit beyond it is ignored, which covers the case where load_unit returns the number unchanged.
void record_unit(RendererOpenGL::Record& r, unsigned int unit, unsigned int gl_texture) {
    if (r.ctx.texture_units && unit < static_cast<unsigned int>(r.ctx.num_texture_units))
        r.ctx.texture_units[unit].texture = gl_texture;
}

// While a buffer is bound to this target, GL takes the pixel pointer of an upload as an offset
// into that buffer. Binding 0 makes it a client memory address again for the uploads that follow.
void unbind_unpack_buffer(RendererOpenGL::Record& r) {
    if (r.gl_funcs.glBindBuffer) r.gl_funcs.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Generates the record's GL texture on the load unit and binds it there.
GLuint create_bound_texture(RendererOpenGL* self, RendererOpenGL::Record& r, TextureData* d, GLenum target,
                            unsigned int unit) {
    // The unit is selected before the bind because glBindTexture acts on the active unit; the same
    // clamped number is used for the cache, so both describe one unit.
    const unsigned int u = load_unit(r.ctx, unit);
    gltex::select_unit(r, u);
    GLuint id = 0;
    glGenTextures(1, &id);
    // The record gets its id here, before the loader reads any texels; mark_loaded relies on this
    // order.
    d->set_opengl_texture_id(id);
    glBindTexture(target, id);
    record_unit(r, u, id);
    d->renderer_id = self->get_id();
    // Listing the id marks the texture as made by this renderer. texture_unload deletes the GL
    // texture only if it finds the id in that list.
    self->_add_texture_id(id);
    return id;
}

// A load that fails after its GL texture was made gives the texture back.
int drop_created_texture(RendererOpenGL* self, TextureData* d) {
    // Returns 0 so that a loader can return the result directly. The id is taken off the list
    // before the delete, because GL may hand the same number out again for a later texture. The
    // record isn't marked loaded at this point, so only the id has to be reset.
    GLuint id = d->opengl_texture_id;
    if (id) {
        self->_remove_texture_id(id);
        glDeleteTextures(1, &id);
    }
    d->opengl_texture_id = 0;
    return 0;
}

// The pending update was cleared when the GL texture was made, before the texels were read: an
// edit made meanwhile on another thread stays marked for the next bind.
void mark_loaded(TextureData* d) {
    // Called once the texels are in GL. From here on the loaders return early for this record,
    // until texture_unload clears the flag.
    d->loaded_in_gpu_memory = true;
    d->gpu_reload_pending = false;
}

} // namespace

// ---- loads ----

int RendererOpenGL::texture_load(RendererGpu* gpu, TextureData* texture, unsigned int unit) {
    // Picks the loader by texture type and passes its result on: 1 when the texture is loaded or
    // already was, 0 on failure, on null and for any other type. The 2D and array loaders ignore
    // the gpu argument.
    if (!texture) return 0;
    switch (texture->get_type()) {
    case TEXTURE_TYPE_2D:
        return texture_2d_load(gpu, texture, unit);
    case TEXTURE_TYPE_2D_ARRAY:
        return texture_2d_array_load(gpu, texture, unit);
    case TEXTURE_TYPE_1D:
        return texture_1d_load(texture, unit);
    case TEXTURE_TYPE_CUBEMAP:
        return texture_cube_load(texture, unit);
    default:
        return 0;
    }
}

int RendererOpenGL::texture_2d_load(RendererGpu*, TextureData* texture, unsigned int unit) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_2D) return 0;
    // An already loaded texture counts as success, but it isn't bound and no texels are sent;
    // changed texels go through the update methods.
    if (texture->is_loaded_in_gpu_memory()) return 1;
    Record& r = *_rec;
    const unsigned int width = texture->get_width();
    const unsigned int height = texture->get_height();
    // Size checks come before the GL texture is made, so a refused load leaves nothing to give
    // back and the record unchanged.
    if (!fits_max_size(this, r, "2D texture", width, height)) return 0;
    if (width == 0 || height == 0) {
        k_log_error("unable to load a 2D texture with no size (%lux%lu)", static_cast<unsigned long>(width),
                    static_cast<unsigned long>(height));
        return 0;
    }

    // Unpack settings belong to the context, not to the texture. They are set up before the
    // upload, whatever an earlier call left, and the alignment goes back to 1 at the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_for_width(width));
    gltex::reset_unpack_rect();
    const GLuint id = create_bound_texture(this, r, texture, GL_TEXTURE_2D, unit);

    GLint named = 0;
    // The name is looked up only when the record asks for S3TC; the result is used further down
    // only if GPU compression is on as well.
    if (texture->get_s3tc_compression_state()) named = named_compression_format(this, r, texture);
    set_texture_anisotropy(texture, texture->anisotropy);

    const PIXEL_FORMAT format = texture->get_pixel_format();
    const GLPixelFormat p = format_2d(format, false);
    GLint internal = p.internal;
    // For RGB bytes named RGB_S3TC_DXT1, this picks the DXT1 format when the extension is present
    // and GL_COMPRESSED_RGB when it isn't. A format whose `compressed` is 0 keeps its plain
    // internal format.
    if (texture->get_gpu_compression_state() && p.compressed) internal = named ? named : p.compressed;
    // A null pointer makes glTexImage2D allocate the level and leave its texels undefined. The
    // count is computed as size_t so that a large width times height doesn't wrap in 32 bits.
    const void* pixels = p.pixels ? gltex::image_pixels(texture->image, size_t(width) * height) : nullptr;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, gl_size(width), gl_size(height), 0, p.transfer, p.type, pixels);

    if (texture->gen_mipmaps) {
        // -1 means that no last level was chosen; it is replaced in the record, so later calls and
        // the memory count see the real number.
        if (texture->mipmap_max_level == -1) texture->mipmap_max_level = texture->get_max_number_of_mipmaps();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, texture->mipmap_base_level);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, texture->mipmap_max_level);
        // Generation fills the levels after the base level up to the maximum level, so both limits
        // have to be set first, and level 0 must already hold its texels.
        if (r.gl_funcs.glGenerateMipmap) r.gl_funcs.glGenerateMipmap(GL_TEXTURE_2D);
        texture->filtering_mode = SAMPLER_FILTERING_TRILINEAR;
    } else {
        // Without mipmaps the level range is cut to level 0. GL's default range expects a full
        // chain, and the texture would be incomplete under a mipmap filter.
        texture->set_mipmap_levels(0, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    // Comes after the mipmap branch because that branch may have switched the mode to trilinear.
    set_texture_filtering_mode(texture, texture->filtering_mode);
    set_texture_addressing_mode(texture, texture->addressing_mode);
    // Must precede the memory count below, which returns 0 for a texture that isn't loaded yet.
    mark_loaded(texture);

    // The count queries whatever is bound to GL_TEXTURE_2D on the active unit, so it has to run
    // while this texture is still bound there.
    const unsigned int bytes = texture_2d_update_gpu_mem_size(texture);
    k_log_debug("texture loaded ok (GL id=%d, size=%dx%d, gpu mem size: %dKB)", static_cast<int>(id),
                static_cast<int>(width), static_cast<int>(height), static_cast<int>(bytes / 1024));
    unbind_unpack_buffer(r);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return 1;
}

int RendererOpenGL::texture_2d_array_load(RendererGpu*, TextureData* texture, unsigned int unit) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_2D_ARRAY) return 0;
    if (texture->is_loaded_in_gpu_memory()) return 1;
    Record& r = *_rec;
    const unsigned int width = texture->get_width();
    const unsigned int height = texture->get_height();
    const unsigned int layers = texture->get_num_layers();
    if (!fits_max_size(this, r, "texture 2D array", width, height)) return 0;
    if (width == 0 || height == 0) {
        k_log_error("unable to load a texture 2D array with no size (%lux%lu)",
                    static_cast<unsigned long>(width), static_cast<unsigned long>(height));
        return 0;
    }
    int max_layers = 0;
    // The layer limit is separate from the side limit and is asked on each load. If the query
    // writes nothing, the limit stays 0 and an array with any layer is refused.
    capability_get_4i("GL_MAX_ARRAY_TEXTURE_LAYERS", &max_layers, nullptr, nullptr, nullptr);
    if (max_layers < 0 || static_cast<unsigned int>(max_layers) < layers) {
        k_log_error("unable to load a texture 2D array, number of layers does not exceed %d", max_layers);
        return 0;
    }
    // Both entry points are needed, one for the storage and one for the layers. They are tested
    // before the GL texture is made, so this return has nothing to undo.
    if (!r.gl_funcs.glTexImage3D || !r.gl_funcs.glTexSubImage3D) return 0;

    glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_for_width(width));
    gltex::reset_unpack_rect();
    create_bound_texture(this, r, texture, GL_TEXTURE_2D_ARRAY, unit);

    GLint named = 0;
    if (texture->get_s3tc_compression_state()) named = named_compression_format(this, r, texture);
    set_texture_anisotropy(texture, texture->anisotropy);

    const GLPixelFormat p = format_2d(texture->get_pixel_format(), true);
    GLint internal = p.internal;
    if (texture->get_gpu_compression_state() && p.compressed) internal = named ? named : p.compressed;
    // Settles the last level before the upload: 0 without mipmaps, the full chain for -1, and
    // otherwise the value already in the record.
    if (!texture->gen_mipmaps)
        texture->mipmap_max_level = 0;
    else if (texture->mipmap_max_level == -1)
        texture->mipmap_max_level = texture->get_max_number_of_mipmaps();

    // Storage for all layers is allocated at once with no texels; the loop then fills it layer by
    // layer. A layer the loop skips therefore exists, but with undefined texels.
    r.gl_funcs.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, internal, gl_size(width), gl_size(height),
                            gl_size(layers), 0, p.transfer, p.type, nullptr);
    // The format is the same for the whole array, so when it is one without pixels the loop
    // doesn't run at all.
    for (unsigned int i = 0; i < layers && p.pixels; ++i) {
        const Image& layer = texture->layers.layer_images[i];
        // A layer of another size (or without the pixels) would be read past its end: left empty.
        if (layer.get_width() != width || layer.get_height() != height) continue;
        // The transfer format was chosen from the texture's own format; a layer stored differently
        // would be read with the wrong channel count or type.
        if (layer.get_pixel_format() != texture->get_pixel_format()) continue;
        const void* pixels = gltex::image_pixels(layer, size_t(width) * height);
        if (!pixels) continue;
        // The layer index is the z offset and the depth is 1, so each call writes exactly one
        // layer.
        r.gl_funcs.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(i), gl_size(width),
                                   gl_size(height), 1, p.transfer, p.type, pixels);
    }
    // Tests the level rather than the flag: a chain that consists of level 0 alone has nothing to
    // generate and keeps its filtering mode.
    if (texture->mipmap_max_level > 0) {
        if (r.gl_funcs.glGenerateMipmap) r.gl_funcs.glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
        texture->filtering_mode = SAMPLER_FILTERING_TRILINEAR;
    }
    set_texture_filtering_mode(texture, texture->filtering_mode);
    set_texture_addressing_mode(texture, texture->addressing_mode);
    mark_loaded(texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return 1;
}

int RendererOpenGL::texture_1d_load(TextureData* texture, unsigned int unit) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_1D) return 0;
    if (texture->is_loaded_in_gpu_memory()) return 1;
    Record& r = *_rec;
    const unsigned int width = texture->get_width();
    // Height 0 always fits, and the last argument makes the log line state one size instead of a
    // square.
    if (!fits_max_size(this, r, "1D texture", width, 0, true)) return 0;
    if (width == 0) {
        k_log_error("unable to load a 1D texture with no size (%lu)", static_cast<unsigned long>(width));
        return 0;
    }
    const GLuint id = create_bound_texture(this, r, texture, GL_TEXTURE_1D, unit);
    glTexParameterf(GL_TEXTURE_1D, GL_TEXTURE_MAX_ANISOTROPY_EXT, texture->anisotropy);
    glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_1d(width));
    gltex::reset_unpack_rect();
    const GLPixelFormat p = format_1d_cube(texture->get_pixel_format());
    // An image without usable pixels doesn't stop the load: the texture is then defined at the
    // right width with undefined texels.
    const void* pixels = p.pixels ? gltex::image_pixels(texture->image, width) : nullptr;
    glTexImage1D(GL_TEXTURE_1D, 0, p.internal, gl_size(width), 0, p.transfer, p.type, pixels);
    // A 1D texture gets level 0 only, so the range is closed there to make it complete.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    // There are no further levels to blend, so bilinear is the one mode that gives GL_LINEAR;
    // every other mode, trilinear included, gives GL_NEAREST. The mode stored in the record isn't
    // changed.
    const GLint filter = texture->filtering_mode == SAMPLER_FILTERING_BILINEAR ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
    mark_loaded(texture);
    k_log_debug("texture 1D loaded ok (GL id=%d, size=%d)", static_cast<int>(id), static_cast<int>(width));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return 1;
}

namespace {

// One face of the cube map bound now; a face of another size than the cube fails.
int load_cube_face(TextureData* d, CUBEMAP_FACE face) {
    // Needs the record's cube map to be bound already and the unpack rectangle to be reset;
    // texture_cube_load does both before its loop.
    if (!d || !d->opengl_texture_id || face < 0 || face > 5) return 0;
    const unsigned int size = d->get_cubemap_size();
    const Image& image = d->cubemap_faces[face].image;
    // GL wants all six faces square and of one size, and a smaller image would be read past its
    // end.
    if (image.get_width() != size || image.get_height() != size) return 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_1d(size));
    // The format comes from the face's own image, not from the record.
    const GLPixelFormat p = format_1d_cube(image.get_pixel_format());
    const void* pixels = p.pixels ? gltex::image_pixels(image, size_t(size) * size) : nullptr;
    // The six face targets are consecutive constants, so the face index is simply added: 0 is
    // positive X, 1 negative X, 2 positive Y.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, p.internal, gl_size(size),
                 gl_size(size), 0, p.transfer, p.type, pixels);
    return 1;
}

} // namespace

int RendererOpenGL::texture_cube_load(TextureData* texture, unsigned int unit) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_CUBEMAP) return 0;
    if (texture->is_loaded_in_gpu_memory()) return 1;
    Record& r = *_rec;
    const unsigned int size = texture->get_cubemap_size();
    if (!fits_max_size(this, r, "CUBE texture", size, size)) return 0;
    // Checked on its own because 0 passes the size limit above.
    if (size == 0) {
        k_log_error("unable to load a CUBE texture with no size (%lu)", static_cast<unsigned long>(size));
        return 0;
    }
    const GLuint id = create_bound_texture(this, r, texture, GL_TEXTURE_CUBE_MAP, unit);
    glTexParameterf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_ANISOTROPY_EXT, texture->anisotropy);
    // Clamping on all three coordinates keeps the filter from wrapping round to the opposite edge
    // of a face, which would show as a seam.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gltex::reset_unpack_rect();
    for (int face = 0; face < 6; ++face) {
        // One bad face fails the whole load: the alignment is put back and the GL texture deleted,
        // including the faces already uploaded. The record can then be corrected and loaded again.
        if (!load_cube_face(texture, static_cast<CUBEMAP_FACE>(face))) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            return drop_created_texture(this, texture);
        }
    }
    mark_loaded(texture);
    k_log_debug("cube texture loaded ok (GL id=%d, size=%dx%d)", static_cast<int>(id), static_cast<int>(size),
                static_cast<int>(size));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return 1;
}

// Returns 0 when there is nothing to unload, so a second call on the same record does no harm.
int RendererOpenGL::texture_unload(TextureData* texture) {
    if (!texture || !texture->opengl_texture_id) return 0;
    GLuint id = texture->opengl_texture_id;
    // Only textures this renderer created are deleted: a record that names a render target's
    // texture gives up the name and leaves the texture to its target.
    if (_remove_texture_id(id)) glDeleteTextures(1, &id);
    tracef_debug("Texture (%s / %d / %d) unloaded from GPU memory", texture->get_texture_name(),
                 texture->get_texture_id(), static_cast<int>(id));
    // The record goes back to the not loaded state, so the next load makes a new GL texture from
    // the pixmap.
    texture->opengl_texture_id = 0;
    texture->loaded_in_gpu_memory = false;
    return 1;
}

// ---- re-uploads into the texture named ----

namespace {

// The texture an update names, bound on the active unit for the update: the texels never land in
// the texture a script left bound there, and that binding stays.
using TextureBoundForCall = BoundForCall<decltype(&glBindTexture)>;

} // namespace

// Sends a span of the pixmap to the same span of the GL texture. Returns 1 as well when there is
// nothing to send, that is for width 0 or a format that update_transfer refuses.
int RendererOpenGL::texture_1d_update(TextureData* texture, int offset, int width) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_1D || !texture->opengl_texture_id) return 0;
    GLenum transfer = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    if (update_transfer(texture->get_pixel_format(), UPDATE_1D_CUBE, transfer, type)) {
        // For an image 256 texels wide, offset 200 with width 56 ends exactly at 256 and passes;
        // width 57 is refused.
        const unsigned int image_width = texture->image.get_width();
        // The texels come from the same place in the pixmap; a span outside the image is refused.
        if (offset < 0 || width < 0 ||
            static_cast<unsigned int>(offset) + static_cast<unsigned int>(width) > image_width)
            return 0;
        const void* pixels = gltex::image_pixels(texture->image, image_width);
        if (!pixels) return 0;
        // Cleared before the texels are read: an edit made meanwhile on another thread stays marked
        // for the next bind.
        texture->gpu_update_pending = false;
        if (width > 0) {
            // Lives only inside this block, so the earlier binding is back before the method
            // returns.
            TextureBoundForCall named(&glBindTexture, GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D,
                                      texture->opengl_texture_id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gltex::reset_unpack_rect();
            // `pixels` points to the start of the pixmap, and the skip makes GL begin reading at
            // texel `offset`. The same offset in the call below places the span in the texture.
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, offset);
            glTexSubImage1D(GL_TEXTURE_1D, 0, offset, width, transfer, type, pixels);
            // A skip left behind would shift the source of every later upload that doesn't reset
            // it.
            gltex::reset_unpack_rect();
        }
        return 1;
    }
    // A format that isn't sent has no texels to wait for, so the mark is cleared and the call
    // counts as done.
    texture->gpu_update_pending = false;
    return 1;
}

namespace {

// Overwrites one face of the cube map that texture_cube_update has bound. A format that isn't sent
// counts as success; a wrong type, size or missing pixels gives 0.
int update_cube_face(TextureData* d, CUBEMAP_FACE face) {
    if (!d || d->get_type() != TEXTURE_TYPE_CUBEMAP || face < 0 || face > 5) return 0;
    const Image& image = d->cubemap_faces[face].image;
    GLenum transfer = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    if (update_transfer(image.get_pixel_format(), UPDATE_1D_CUBE, transfer, type)) {
        const unsigned int size = d->get_cubemap_size();
        // The GL face was defined with the cube's size, and the upload below reads size x size
        // texels, so the image has to match exactly.
        if (image.get_width() != size || image.get_height() != size) return 0;
        const void* pixels = gltex::image_pixels(image, size_t(size) * size);
        if (!pixels) return 0;
        glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_1d(size));
        gltex::reset_unpack_rect();
        glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, 0, 0, gl_size(size),
                        gl_size(size), transfer, type, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    return 1;
}

} // namespace

int RendererOpenGL::texture_cube_update(TextureData* texture) {
    if (!texture || !texture->opengl_texture_id) return 0;
    // Cleared before the faces are read: an edit made meanwhile on another thread stays marked for
    // the next bind.
    texture->gpu_update_pending = false;
    TextureBoundForCall named(&glBindTexture, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP,
                              texture->opengl_texture_id);
    // Stops at the first face that fails. Faces sent before it keep their new texels, so a result
    // of 0 can leave the cube map partly updated.
    for (int face = 0; face < 6; ++face)
        if (!update_cube_face(texture, static_cast<CUBEMAP_FACE>(face))) return 0;
    return 1;
}

int RendererOpenGL::texture_2d_update(TextureData* texture, int row_offset, int column_offset, int width,
                                      int height, bool) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_2D || !texture->opengl_texture_id) return 0;
    GLenum transfer = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    // Formats that aren't sent skip the whole block, bounds checks included, and end in the
    // success return at the bottom.
    if (update_transfer(texture->get_pixel_format(), UPDATE_2D, transfer, type)) {
        const unsigned int image_width = texture->image.get_width();
        const unsigned int image_height = texture->image.get_height();
        // The rectangle is taken from the same place in the pixmap, whose rows are image_width wide.
        if (row_offset < 0 || column_offset < 0 || width < 0 || height < 0) return 0;
        // Both terms are known to be non-negative ints here, so their unsigned sum can't wrap in
        // 32 bits and the comparison holds even for huge arguments.
        if (static_cast<unsigned int>(column_offset) + static_cast<unsigned int>(width) > image_width ||
            static_cast<unsigned int>(row_offset) + static_cast<unsigned int>(height) > image_height)
            return 0;
        if (width > 0 && height > 0) {
            const void* pixels = gltex::image_pixels(texture->image, size_t(image_width) * image_height);
            if (!pixels) return 0;
            // Cleared before the texels are read: an edit made meanwhile on another thread stays
            // marked for the next bind.
            texture->gpu_update_pending = false;
            TextureBoundForCall named(&glBindTexture, GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D,
                                      texture->opengl_texture_id);
            // The alignment follows the width of the whole image, not of the rectangle, because GL
            // steps through the pixmap by full rows.
            glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_for_width(image_width));
            // With an image 256 wide, row offset 10 and column offset 20, GL starts reading at
            // texel 10 * 256 + 20 = 2580 and moves on 256 texels per row.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image_width));
            glPixelStorei(GL_UNPACK_SKIP_ROWS, row_offset);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, column_offset);
            glTexSubImage2D(GL_TEXTURE_2D, 0, column_offset, row_offset, width, height, transfer, type,
                            pixels);
            // Row length and skips are context state; left set, they would make a later upload of
            // a tightly packed image read from the wrong places.
            gltex::reset_unpack_rect();
            unbind_unpack_buffer(*_rec);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            return 1;
        }
    }
    // Reached for an empty rectangle or a format that isn't sent: no GL call is made, and the
    // update counts as done.
    texture->gpu_update_pending = false;
    return 1;
}

// Unlike texture_2d_update, this reads caller memory that holds just the rectangle, tightly packed
// from its first texel. The format argument is ignored and the record's own format decides how the
// memory is read. The record's pixmap isn't changed here.
int RendererOpenGL::texture_2d_update_pixmap(TextureData* texture, int row_offset, int column_offset,
                                             int width, int height, PIXEL_FORMAT, void* pixels) {
    if (!texture || !pixels || texture->get_type() != TEXTURE_TYPE_2D || !texture->opengl_texture_id)
        return 0;
    // The GL texture has the record's size: a rectangle outside it is refused.
    if (row_offset < 0 || column_offset < 0 || width <= 0 || height <= 0) return 0;
    if (static_cast<unsigned int>(column_offset) + static_cast<unsigned int>(width) > texture->get_width() ||
        static_cast<unsigned int>(row_offset) + static_cast<unsigned int>(height) > texture->get_height())
        return 0;
    Record& r = *_rec;
    TextureBoundForCall named(&glBindTexture, GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D,
                              texture->opengl_texture_id);
    // Rows are as wide as the rectangle here, so the alignment comes from `width`; the reset below
    // clears any row length and skips, so reading starts at the first byte.
    glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_for_width(static_cast<unsigned int>(width)));
    gltex::reset_unpack_rect();
    set_texture_anisotropy(texture, texture->anisotropy);
    if (texture->gen_mipmaps) {
        if (texture->mipmap_max_level == -1) texture->mipmap_max_level = texture->get_max_number_of_mipmaps();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, texture->mipmap_base_level);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, texture->mipmap_max_level);
    } else {
        texture->set_mipmap_levels(0, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    // Sampler settings and the level range are applied again on each call while the texture is
    // bound, so changes made to the record since the load take effect here.
    set_texture_filtering_mode(texture, texture->filtering_mode);
    GLenum transfer = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    // The result can be ignored: for UPDATE_2D_PIXMAP every format gives a transfer.
    update_transfer(texture->get_pixel_format(), UPDATE_2D_PIXMAP, transfer, type);
    texture->gpu_update_pending = false;
    glTexSubImage2D(GL_TEXTURE_2D, 0, column_offset, row_offset, width, height, transfer, type, pixels);
    // The upload changes level 0 only, so the smaller levels have to be built again from it.
    if (texture->gen_mipmaps && r.gl_funcs.glGenerateMipmap) r.gl_funcs.glGenerateMipmap(GL_TEXTURE_2D);
    unbind_unpack_buffer(r);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return 1;
}

// ---- read-backs ----

namespace {

// Pack settings are context state as well; a leftover row length or skip would make glGetTexImage
// write outside a buffer sized for tight rows.
void reset_pack_rect() {
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// Binds the record's GL texture on the active unit; true when its level 0 has the given size.
bool bind_level0_of_size(const TextureData* d, unsigned int width, unsigned int height) {
    if (!d->opengl_texture_id) return false;
    glBindTexture(GL_TEXTURE_2D, d->opengl_texture_id);
    GLint w = 0;
    GLint h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // glGetTexImage takes no buffer size and writes the whole level. Callers size their memory
    // from the record, so they may read only when the GL level really has that size. The texture
    // stays bound either way.
    return w == static_cast<GLint>(width) && h == static_cast<GLint>(height);
}

// Reads level 0 as RGB or RGBA bytes into the record's own pixmap, made when it has none big enough.
int read_pixmap(TextureData* d, GLenum transfer, int pack_alignment) {
    const unsigned int width = d->get_width();
    const unsigned int height = d->get_height();
    // A 256 x 128 texture needs 98304 bytes as RGB and 131072 as RGBA.
    const size_t bytes = size_t(width) * height * (transfer == GL_RGB ? 3 : 4);
    // An existing pixmap that is large enough is reused and its contents overwritten.
    if (!d->image.get_u8_ptr() || d->image.get_u8_capacity() < bytes) {
        if (!d->image.create(width, height, 1, d->get_pixel_format(), false, true)) return 0;
    }
    // The binding and size test run last, directly before the read that depends on them; on
    // failure the pixmap may already have been created but holds no texels from GL.
    if (width == 0 || height == 0 || !bind_level0_of_size(d, width, height)) return 0;
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
    reset_pack_rect();
    glGetTexImage(GL_TEXTURE_2D, 0, transfer, GL_UNSIGNED_BYTE, d->image.get_u8_ptr());
    return 1;
}

} // namespace

int RendererOpenGL::texture_2d_read_pixmap_rgb_u8(TextureData* texture) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_2D) return 0;
    const PIXEL_FORMAT f = texture->get_pixel_format();
    if (f != PIXEL_FORMAT_RGB_U8 && f != PIXEL_FORMAT_BGR_U8) return 0;
    // RGB rows need alignment 1: a width of 5 makes 15 bytes, which an alignment of 4 would pad to
    // 16 and so run past the buffer.
    return read_pixmap(texture, GL_RGB, 1);
}

int RendererOpenGL::texture_2d_read_pixmap_rgba_u8(TextureData* texture) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_2D) return 0;
    const PIXEL_FORMAT f = texture->get_pixel_format();
    if (f != PIXEL_FORMAT_RGBA_U8 && f != PIXEL_FORMAT_BGRA_U8) return 0;
    return read_pixmap(texture, GL_RGBA, gltex::alignment_for_width(texture->get_width()));
}

int RendererOpenGL::texture_2d_read_sub_pixmap(TextureData* source, TextureData* destination, int x, int y,
                                               int width, int height) {
    if (!source || !destination || source->get_type() != TEXTURE_TYPE_2D) return 0;
    const PIXEL_FORMAT format = source->get_pixel_format();
    // Just the three and four channel byte formats can be read; pixel_size and `transfer` are
    // chosen together so that buffer sizes match what GL writes.
    size_t pixel_size = 0;
    GLenum transfer = GL_RGBA;
    if (format == PIXEL_FORMAT_RGBA_U8 || format == PIXEL_FORMAT_BGRA_U8) {
        pixel_size = 4;
    } else if (format == PIXEL_FORMAT_RGB_U8 || format == PIXEL_FORMAT_BGR_U8) {
        pixel_size = 3;
        transfer = GL_RGB;
    } else {
        return 0;
    }
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return 0;
    const unsigned int source_width = source->get_width();
    const unsigned int source_height = source->get_height();
    // Both sums are of non-negative ints, so they can't wrap. The rectangle may touch the right
    // and last edges but not cross them.
    if (static_cast<unsigned int>(x) + static_cast<unsigned int>(width) > source_width ||
        static_cast<unsigned int>(y) + static_cast<unsigned int>(height) > source_height)
        return 0;

    Image& out = destination->image;
    const size_t row = size_t(width) * pixel_size;
    // The destination's pixmap is kept only if size, format and capacity all match; otherwise the
    // record is cleaned up and a new pixmap is made.
    const bool fits = out.get_u8_ptr() && out.get_width() == static_cast<unsigned int>(width) &&
                      out.get_height() == static_cast<unsigned int>(height) &&
                      out.get_pixel_format() == format &&
                      out.get_u8_capacity() >= row * static_cast<size_t>(height);
    if (!fits) {
        destination->cleanup();
        if (!out.create(static_cast<unsigned int>(width), static_cast<unsigned int>(height), 1, format, false,
                        true))
            return 0;
    }
    // The size passed is that of the whole source, because the temporary buffer below is filled
    // with the full level.
    if (!bind_level0_of_size(source, source_width, source_height)) return 0;
    // The whole level is read and the rectangle copied out of it.
    std::vector<unsigned char> level(size_t(source_width) * source_height * pixel_size);
    // With alignment 1 each row takes exactly source_width * pixel_size bytes, which the offset
    // computed in the copy loop depends on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    reset_pack_rect();
    glGetTexImage(GL_TEXTURE_2D, 0, transfer, GL_UNSIGNED_BYTE, level.data());
    unsigned char* dst = out.get_u8_ptr();
    for (int j = 0; j < height; ++j) {
        // For an RGBA source 100 wide with x = 10 and y = 5, the first row starts at byte (5 * 100
        // + 10) * 4 = 2040. Destination rows follow each other without gaps.
        const size_t from = (size_t(y + j) * source_width + size_t(x)) * pixel_size;
        memcpy(dst + size_t(j) * row, level.data() + from, row);
    }
    return 1;
}

// Doesn't bind the texture itself: the caller must have it bound to GL_TEXTURE_2D on the active
// unit, or the sizes of another texture are stored in the record. Returns 0 if the texture isn't
// loaded.
unsigned int RendererOpenGL::texture_2d_update_gpu_mem_size(TextureData* texture) {
    if (!texture || texture->get_type() != TEXTURE_TYPE_2D || !texture->is_loaded_in_gpu_memory()) return 0;
    texture->gpu_memory_size = 0;
    texture->gpu_memory_size_compressed = 0;
    const int pixel_size = texture->get_pixel_format_size();
    for (int level = 0; level <= texture->mipmap_max_level; ++level) {
        GLint w = 0;
        GLint h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        // Uses the pixel size of the record's format. A 256 x 256 RGBA byte texture with last
        // level 1 counts 262144 + 65536 = 327680 bytes.
        texture->gpu_memory_size += w * h * pixel_size;
    }
    for (int level = 0; level <= texture->mipmap_max_level; ++level) {
        GLint compressed = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
        // GL allows the compressed size to be asked only of a compressed level, hence the test
        // first.
        if (compressed) {
            GLint size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            texture->gpu_memory_size_compressed += size;
        }
    }
    // The compressed total wins as soon as it isn't 0; otherwise the uncompressed one is reported.
    // Both stay in the record.
    const int result =
        texture->gpu_memory_size_compressed ? texture->gpu_memory_size_compressed : texture->gpu_memory_size;
    return static_cast<unsigned int>(result);
}

// ---- records standing for render-target textures ----

// The record only names the target's texture: it is not listed as one of this renderer's, so
// unloading the record never deletes it.

int RendererOpenGL::texture_2d_init_from_color_render_target(RendererGpu*, TextureData* texture,
                                                             GpuRenderTarget* target,
                                                             unsigned int color_index) {
    if (!texture || !target) return 0;
    // The target itself writes the name into the record. The result 1 says that both pointers were
    // given, not that the target has a colour texture at this index.
    target->name_texture(texture, target->gl_get_color_texture(color_index));
    return 1;
}

int RendererOpenGL::texture_2d_init_from_depth_render_target(RendererGpu*, TextureData* texture,
                                                             GpuRenderTarget* target) {
    if (!texture || !target) return 0;
    // Same arrangement as for colour, with the target's single depth texture, so no index is
    // needed.
    target->name_texture(texture, target->gl_get_depth_texture());
    return 1;
}

// ---- bare GL textures from caller memory ----

namespace {

// Makes a GL texture with no TextureData behind it and returns its id, or 0 when the size is
// refused. The id isn't put on the renderer's list, so texture_unload won't delete it through that
// list and the caller has to keep track of it.
GLuint gl_texture_create(RendererOpenGL* self, RendererOpenGL::Record& r, GLenum target, unsigned int width,
                         unsigned int height, PIXEL_FORMAT format, bool compressed, bool mipmaps,
                         const void* pixels) {
    if (!fits_max_size(self, r, "gl_texture_2d_create - 2D texture", width, height)) return 0;
    if (width == 0 || height == 0) {
        self->k_log_error("gl_texture_2d_create - unable to load a 2D texture with no size (%lux%lu)",
                          static_cast<unsigned long>(width), static_cast<unsigned long>(height));
        return 0;
    }
    gltex::select_unit(r, 0);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(target, id);

    GLenum transfer = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    GLint internal = GL_RGBA;
    GLPixelFormat p;
    // Float formats take this branch and so skip the compression choice, even when `compressed` is
    // set.
    if (float_row(format, p)) {
        transfer = p.transfer;
        type = p.type;
        internal = p.internal;
    } else {
        // Both stay 0 for a format without a case below, and the test on `generic` then leaves the
        // internal format uncompressed.
        GLint s3tc = 0;
        GLint generic = 0;
        switch (format) {
        case PIXEL_FORMAT_RGB_U8:
        case PIXEL_FORMAT_BGR_U8:
            transfer = format == PIXEL_FORMAT_RGB_U8 ? GL_RGB : GL_BGR;
            internal = GL_RGB;
            s3tc = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            generic = GL_COMPRESSED_RGB;
            break;
        case PIXEL_FORMAT_RGBA_U8:
        case PIXEL_FORMAT_BGRA_U8:
            transfer = format == PIXEL_FORMAT_RGBA_U8 ? GL_RGBA : GL_BGRA;
            s3tc = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            generic = GL_COMPRESSED_RGBA;
            break;
        case PIXEL_FORMAT_R_U8:
            transfer = GL_RED;
            internal = GL_RED;
            // S3TC has no one or two channel formats, so both choices are the generic one and the
            // extension makes no difference.
            s3tc = generic = GL_COMPRESSED_RED;
            break;
        case PIXEL_FORMAT_RG_U8:
            transfer = GL_RG;
            internal = GL_RG;
            s3tc = generic = GL_COMPRESSED_RG;
            break;
        // Any other format keeps the defaults set above, so the caller's memory is read as RGBA
        // bytes, four per texel.
        default:
            break;
        }
        // For compressed RGBA this gives DXT5 when the context has S3TC and GL_COMPRESSED_RGBA
        // otherwise.
        if (compressed && generic) internal = s3tc_supported(self, r) ? s3tc : generic;
    }
    // The caller's rows are tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, gltex::alignment_for_width(width));
    gltex::reset_unpack_rect();
    // With null pixels the level is allocated but its texels are undefined; otherwise the memory
    // must hold width x height texels of the given format.
    glTexImage2D(target, 0, internal, gl_size(width), gl_size(height), 0, transfer, type, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    if (mipmaps) {
        // 1000 is GL's own default and just means no limit; the chain still ends at 1 x 1, which
        // is level 8 for a 256 x 256 texture.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 1000);
        if (r.gl_funcs.glGenerateMipmap) r.gl_funcs.glGenerateMipmap(target);
    } else {
        // GL's default minifying filter uses mipmaps, so without this limit a texture with a
        // single level would be incomplete.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    }
    return id;
}

} // namespace

unsigned int RendererOpenGL::gl_texture_2d_create(unsigned int width, unsigned int height,
                                                  PIXEL_FORMAT format, bool compressed, bool mipmaps,
                                                  void* pixels) {
    return gl_texture_create(this, *_rec, GL_TEXTURE_2D, width, height, format, compressed, mipmaps, pixels);
}

unsigned int RendererOpenGL::gl_texture_2d_rectangle_create(unsigned int width, unsigned int height,
                                                            PIXEL_FORMAT format, bool compressed,
                                                            bool mipmaps, void* pixels) {
    // A rectangle texture is sampled with coordinates in texels instead of 0 to 1; refusals are
    // logged under the 2D method's name because both share one helper.
    return gl_texture_create(this, *_rec, GL_TEXTURE_RECTANGLE, width, height, format, compressed, mipmaps,
                             pixels);
}

} // namespace ksc
