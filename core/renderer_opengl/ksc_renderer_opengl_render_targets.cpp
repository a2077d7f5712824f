// Render targets (framebuffer objects) of the OpenGL renderer and the helpers on bare framebuffers.
#include "renderer_opengl/internal/ksc_renderer_opengl_texture_util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ksc {

// A render target has 8 colour attachments at most, whatever the driver reports.
static const unsigned int KSC_MAX_COLOR_ATTACHMENTS = 8;

namespace {

// One row of the colour format table: the sized storage format, plus the client format and type
// that glTexImage2D wants even when it is given no pixels. GL checks the three against each other,
// so they are chosen together and must be changed together.
struct ColorFormat {
    GLint internal;
    GLenum format;
    GLenum type;
};

// Colour formats of the 2D, multisampled, rectangle and cube kinds.
ColorFormat color_format_f(PIXEL_FORMAT f) {
    // The 8-bit colour formats share RGBA8 storage and differ only in the transfer order. The
    // half-float formats keep GL_FLOAT as transfer type, since only the storage is 16 bits wide.
    // Integer storage needs one of the _INTEGER transfer formats; with plain GL_RED or GL_RGBA,
    // glTexImage2D raises an error and the texture gets no storage. For example,
    // PIXEL_FORMAT_RG_UI16 gives RG16UI, RG_INTEGER and UNSIGNED_SHORT.
    switch (f) {
    case PIXEL_FORMAT_RGB_U8:
        return {GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE};
    case PIXEL_FORMAT_BGR_U8:
        return {GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE};
    case PIXEL_FORMAT_RGBA_U8:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case PIXEL_FORMAT_BGRA_U8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case PIXEL_FORMAT_RGB_F32:
        return {GL_RGB32F, GL_RGB, GL_FLOAT};
    case PIXEL_FORMAT_RGBA_F32:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case PIXEL_FORMAT_R_F32:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case PIXEL_FORMAT_RGB_F16:
        return {GL_RGB16F, GL_RGB, GL_FLOAT};
    case PIXEL_FORMAT_RGBA_F16:
        return {GL_RGBA16F, GL_RGBA, GL_FLOAT};
    case PIXEL_FORMAT_R_F16:
        return {GL_R16F, GL_RED, GL_FLOAT};
    case PIXEL_FORMAT_R_UI32:
        return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT};
    case PIXEL_FORMAT_RG_UI32:
        return {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT};
    case PIXEL_FORMAT_RGBA_UI32:
        return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT};
    case PIXEL_FORMAT_R_I32:
        return {GL_R32I, GL_RED_INTEGER, GL_INT};
    case PIXEL_FORMAT_RG_I32:
        return {GL_RG32I, GL_RG_INTEGER, GL_INT};
    case PIXEL_FORMAT_RGBA_I32:
        return {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT};
    case PIXEL_FORMAT_R_UI16:
        return {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT};
    case PIXEL_FORMAT_RG_UI16:
        return {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT};
    case PIXEL_FORMAT_RGBA_UI16:
        return {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT};
    case PIXEL_FORMAT_R_I16:
        return {GL_R16I, GL_RED_INTEGER, GL_SHORT};
    case PIXEL_FORMAT_RG_I16:
        return {GL_RG16I, GL_RG_INTEGER, GL_SHORT};
    case PIXEL_FORMAT_RGBA_I16:
        return {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT};
    case PIXEL_FORMAT_R_UI8:
        return {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE};
    case PIXEL_FORMAT_RG_UI8:
        return {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE};
    case PIXEL_FORMAT_RGBA_UI8:
        return {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE};
    case PIXEL_FORMAT_R_I8:
        return {GL_R8I, GL_RED_INTEGER, GL_BYTE};
    case PIXEL_FORMAT_RG_I8:
        return {GL_RG8I, GL_RG_INTEGER, GL_BYTE};
    case PIXEL_FORMAT_RGBA_I8:
        return {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE};
    // A pixel format without a row of its own falls back to 8-bit RGBA instead of failing, so
    // callers cannot tell from the result that the format was unknown.
    default:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

// Renderbuffer kind: sized 8-bit formats, the rest as above.
GLint color_format_rb(PIXEL_FORMAT f) {
    // A renderbuffer has no client transfer, so just the internal format matters. RGB and BGR get
    // RGB8 here, where the texture kinds store RGBA8.
    if (f == PIXEL_FORMAT_RGB_U8 || f == PIXEL_FORMAT_BGR_U8) return GL_RGB8;
    return color_format_f(f).internal;
}

// 2D-array kind. The storage is defined without pixels, with a transfer that suits the internal
// format (integer transfers for the integer formats only).
ColorFormat color_format_array(PIXEL_FORMAT f) {
    if (f == PIXEL_FORMAT_RGB_U8 || f == PIXEL_FORMAT_BGR_U8) return {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE};
    if (f == PIXEL_FORMAT_RGBA_U8 || f == PIXEL_FORMAT_BGRA_U8) return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    // The two range tests lean on the order of the PIXEL_FORMAT enumerators. An enumerator
    // inserted or moved inside a range changes what these lines accept, so check them whenever
    // that enum changes.
    if (f >= PIXEL_FORMAT_RGB_F32 && f <= PIXEL_FORMAT_R_F16) return color_format_f(f);
    if (f >= PIXEL_FORMAT_R_UI32 && f <= PIXEL_FORMAT_RGBA_I16) return color_format_f(f);
    // What is left over becomes 8-bit RGBA storage with a matching non-integer transfer.
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

} // namespace

// ---- record helpers ----

namespace {

// Resets the GL side of a target so that later code can take 0 as "this object does not exist";
// binding, resizing and release all test names that way. The old names are overwritten, not
// deleted, so a target that still owns GL objects has to be released before it is initialised
// again.
int _gpu_render_target_init_data(GpuRenderTarget* target) {
    if (!target) return 0;
    GpuRenderTargetDataGL& g = target->gl;
    g.fbo = 0;
    g.texture_target = GL_TEXTURE_2D;
    g.is_rectangle = false;
    memset(g.color_renderbuffers, 0, sizeof(g.color_renderbuffers));
    g.num_color_renderbuffers = 0;
    g.depth_renderbuffer = 0;
    memset(g.color_textures, 0, sizeof(g.color_textures));
    // For the 2D and rectangle kinds this later becomes a second reference to color_textures[0];
    // for the array kind it holds the one texture itself. Release tells the two cases apart by
    // comparing the fields.
    g.color_texture = 0;
    g.color_filter = GL_NEAREST;
    g.color_wrap = GL_CLAMP;
    g.color_internal_format = GL_RGBA;
    g.color_format = GL_RGBA;
    g.color_type = GL_UNSIGNED_BYTE;
    g.depth_internal_format = GL_DEPTH_COMPONENT24;
    g.depth_cube_texture = 0;
    g.color_cube_texture = 0;
    g.depth_texture = 0;
    g.depth_filter = GL_NEAREST;
    g.depth_wrap = GL_CLAMP;
    // The kinds that make no colour textures leave this at 0, which makes the colour loops of the
    // unbind and resize calls do nothing for them.
    target->num_color_targets = 0;
    return 1;
}

// Only generates the name. The framebuffer object comes into being when the name is first bound,
// which the bind call does right after this.
int _gpu_render_target_create_fbo(RendererOpenGL::Record& r, GpuRenderTarget* target) {
    if (!target || !r.gl_funcs.glGenFramebuffers) return 0;
    r.gl_funcs.glGenFramebuffers(1, &target->gl.fbo);
    return 1;
}

// Mip levels of the target's size (a negative side counts as 0).
int target_mip_levels(const GpuRenderTarget* target) {
    // Negative sides are raised to 0 before the cast, because a side of -1 would otherwise turn
    // into 4294967295 and produce a huge level count.
    return mip_level_count(target->width > 0 ? static_cast<uint32_t>(target->width) : 0,
                           target->height > 0 ? static_cast<uint32_t>(target->height) : 0);
}

// The framebuffer entry points every kind needs; contexts without them make no render target.
bool fbo_supported(const RendererOpenGL::Record& r) {
    // Tested once at the start of each initialisation, so the code after it calls these entry
    // points without checking them again. Optional ones, such as the multisample, layer and draw
    // buffer functions, are not in the list and need their own test where they are used.
    const KSC_Renderer_OpenGL_Func& f = r.gl_funcs;
    return f.glGenFramebuffers && f.glBindFramebuffer && f.glDeleteFramebuffers && f.glFramebufferTexture2D &&
           f.glCheckFramebufferStatus && f.glGenRenderbuffers && f.glBindRenderbuffer &&
           f.glRenderbufferStorage && f.glFramebufferRenderbuffer && f.glDeleteRenderbuffers;
}

// The result bounds the fixed arrays of KSC_MAX_COLOR_ATTACHMENTS entries that the initialisers
// fill. A driver value of 16 gives 8 and a value of 4 gives 4. If the query writes nothing, n
// stays 0 and no colour attachment is made.
unsigned int max_color_attachments(RendererOpenGL* self) {
    int n = 0;
    self->capability_get_4i("GL_MAX_COLOR_ATTACHMENTS", &n, nullptr, nullptr, nullptr);
    // A negative value would become a very large unsigned number in the cast below and slip
    // through the minimum as 8.
    if (n < 0) n = 0;
    return std::min(static_cast<unsigned int>(n), KSC_MAX_COLOR_ATTACHMENTS);
}

} // namespace

// Chooses the wording of the error report and has no influence on the check itself.
enum CheckMessage { CHECK_DEFAULT, CHECK_RENDERBUFFER, CHECK_DEPTH_ONLY };

namespace {

// Completeness of the framebuffer bound now; an incomplete one is reported with its status.
bool check_framebuffer(RendererOpenGL* self, RendererOpenGL::Record& r, CheckMessage kind) {
    // Must run while the new target is still bound and after its attachments are made, since the
    // status belongs to the bound framebuffer and not to a GpuRenderTarget.
    const GLenum status = r.gl_funcs.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    char message[128];
    // The status is printed as at least four hexadecimal digits, the way GL headers list these
    // constants; GL_FRAMEBUFFER_UNSUPPORTED shows up as 8CDD.
    if (kind == CHECK_DEPTH_ONLY)
        snprintf(message, sizeof(message),
                 "GPU render target - create depth only target - FBO creation error: %.4X", status);
    else
        snprintf(message, sizeof(message), "GPU render target - FBO creation error: %.4X", status);
    if (kind == CHECK_RENDERBUFFER)
        self->tracef_error("[OpenGL] %s", message);
    else
        self->tracef_error("%s", message);
    return false;
}

// Note the argument order, magnification first. Magnification takes only GL_NEAREST or GL_LINEAR,
// while minification may also be a mipmap filter, so swapping the two raises a GL error for
// mipmapped targets.
void set_filters(GLenum target, GLint mag, GLint min) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
}

void set_wrap_st(GLenum target, GLint wrap) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
}

// Ends an initialisation: unbinds the target and its texture target, clears unit 0's entry. A
// failed one also gives back what it made, since its record is freed without a release.
int finish_initialisation(RendererOpenGL* self, RendererOpenGL::Record& r, GpuRenderTarget* target,
                          GLenum texture_target, bool complete) {
    // The unbind comes before the release. It pops the entry that the initialiser pushed and binds
    // the framebuffer that was current before, so making a target in the middle of a frame does
    // not disturb the one being drawn to.
    self->gpu_render_target_unbind(target);
    glBindTexture(texture_target, 0);
    // The texture calls above went to GL directly, so what the record notes for unit 0 no longer
    // matches GL. With the stale entry left in place, later code relying on it could take a
    // texture for bound when it is not.
    gltex::clear_unit_entry(r, 0);
    // Release needs only the names stored in the record; those never made are still 0 from the
    // reset and are skipped.
    if (!complete) self->gpu_render_target_release(nullptr, target);
    return complete ? 1 : 0;
}

} // namespace

// ---- the 2D, multisampled and rectangle kinds ----

namespace {

// Shared path of the 2D and rectangle kinds: reset the record, store the parameters, make the
// colour textures, make the depth storage, then bind the target and attach everything. The
// completeness check at the end decides whether the target is kept. Depth is always made, either
// as a renderbuffer or as a texture that can be sampled later.
int _gpu_render_target_initialize(RendererOpenGL* self, RendererOpenGL::Record& r, GpuRenderTarget* target,
                                  GLenum gl_target, int width, int height, PIXEL_FORMAT format,
                                  unsigned int num_color_targets, bool depth_renderbuffer, bool linear,
                                  bool clamp, int samples, bool mipmaps) {
    if (!target || !fbo_supported(r)) return 0;
    const bool multisample = samples > 0;
    // Checked before the record is reset, so a context without multisample textures refuses the
    // request with the target's fields untouched by this function.
    if (multisample && !r.gl_funcs.glTexImage2DMultisample) return 0;
    _gpu_render_target_init_data(target);
    GpuRenderTargetDataGL& g = target->gl;
    g.texture_target = gl_target;
    // The size has to be stored before the textures are made, because target_mip_levels reads it
    // from the target and not from the arguments.
    target->width = width;
    target->height = height;
    target->pixel_format = format;
    target->depth_renderbuffer_flag = depth_renderbuffer;
    target->linear_filtering = linear;
    target->clamp_to_edge = clamp;
    target->samples = samples;
    target->mipmaps = mipmaps;
    // Asking for more colour targets than allowed is not an error: the number is lowered silently,
    // and callers can read the real one here. With a driver limit of 8, a request for 10 gives 8.
    target->num_color_targets = std::min(num_color_targets, max_color_attachments(self));

    // Mipmaps are sampled only together with linear filtering. With nearest filtering the
    // minification filter stays GL_NEAREST, which reads level 0 only, even though the levels are
    // still generated.
    GLint mag = GL_NEAREST;
    GLint min = GL_NEAREST;
    if (linear && samples == 0) {
        mag = min = GL_LINEAR;
        // Linear within a level, nearest between levels. Magnification keeps GL_LINEAR, since it
        // has no mipmap modes.
        if (mipmaps) min = GL_LINEAR_MIPMAP_NEAREST;
    }
    const ColorFormat cf = color_format_f(format);
    // The three values are kept because a resize defines the storage again and has no other source
    // for them.
    g.color_internal_format = cf.internal;
    g.color_format = static_cast<int>(cf.format);
    g.color_type = static_cast<int>(cf.type);
    const GLint wrap = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;

    const unsigned int n = target->num_color_targets;
    for (unsigned int i = 0; i < n; ++i) {
        gltex::select_unit(r, i);
        glGenTextures(1, &g.color_textures[i]);
        glBindTexture(gl_target, g.color_textures[i]);
        g.color_filter = mag;
        g.color_wrap = wrap;
        if (multisample) {
            // Sampler state does not apply to multisample textures. Fixed sample locations: a
            // framebuffer that mixes them with a (depth) renderbuffer is complete only with them.
            r.gl_funcs.glTexImage2DMultisample(gl_target, samples, cf.internal, width, height, GL_TRUE);
            continue;
        }
        if (mipmaps) {
            glTexParameteri(gl_target, GL_TEXTURE_BASE_LEVEL, 0);
            glTexParameteri(gl_target, GL_TEXTURE_MAX_LEVEL, target_mip_levels(target));
        }
        set_filters(gl_target, mag, min);
        set_wrap_st(gl_target, wrap);
        // The null pointer allocates storage without filling it. The content is undefined until
        // the target is cleared or drawn to.
        glTexImage2D(gl_target, 0, cf.internal, width, height, 0, cf.format, cf.type, nullptr);
        // Builds the whole chain straight away. Without the smaller levels, a texture with a
        // mipmap filter is incomplete and does not sample properly before the first unbind has
        // generated them.
        if (mipmaps && r.gl_funcs.glGenerateMipmap) r.gl_funcs.glGenerateMipmap(gl_target);
    }
    if (n > 0) glBindTexture(gl_target, 0);
    // Reads 0 when no colour target was made, since the reset cleared the array.
    g.color_texture = g.color_textures[0];

    if (depth_renderbuffer) {
        r.gl_funcs.glGenRenderbuffers(1, &g.depth_renderbuffer);
        r.gl_funcs.glBindRenderbuffer(GL_RENDERBUFFER, g.depth_renderbuffer);
        // All attachments of a framebuffer must agree on their sample count, so the depth buffer
        // follows the colour textures. A single-sample depth buffer beside multisampled colour
        // makes the framebuffer incomplete.
        if (multisample && r.gl_funcs.glRenderbufferStorageMultisample)
            r.gl_funcs.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT, width,
                                                        height);
        else
            r.gl_funcs.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
    } else {
        glGenTextures(1, &g.depth_texture);
        glBindTexture(gl_target, g.depth_texture);
        g.depth_filter = mag;
        g.depth_wrap = GL_CLAMP_TO_EDGE;
        g.depth_internal_format = GL_DEPTH_COMPONENT24;
        if (multisample) {
            r.gl_funcs.glTexImage2DMultisample(gl_target, samples, GL_DEPTH_COMPONENT24, width, height,
                                               GL_TRUE);
        } else {
            // The minification filter may be the mipmap one chosen for colour, but depth has a
            // single level. Limiting the range to level 0 makes that one level a complete texture.
            glTexParameteri(gl_target, GL_TEXTURE_BASE_LEVEL, 0);
            glTexParameteri(gl_target, GL_TEXTURE_MAX_LEVEL, 0);
            set_filters(gl_target, mag, min);
            // Depth is clamped whatever the caller asked for colour, so a lookup past the border
            // returns the edge depth and not one from the opposite side.
            set_wrap_st(gl_target, GL_CLAMP_TO_EDGE);
            glTexImage2D(gl_target, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                         nullptr);
        }
        glBindTexture(gl_target, 0);
    }

    // Also creates the framebuffer object, as its name is still 0 after the reset. The attachments
    // below go to whatever framebuffer is bound, so they have to follow this call.
    self->gpu_render_target_bind(target);
    for (unsigned int i = 0; i < n; ++i)
        r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, gl_target,
                                          g.color_textures[i], 0);
    // The list of draw buffers belongs to the framebuffer object, so setting it once here is
    // enough for later binds. A new object writes to attachment 0 only, and without the list the
    // shader outputs for the other attachments would be lost. With n at 0 the list is empty and
    // colour writes are off.
    if (r.gl_funcs.glDrawBuffers) {
        GLenum buffers[KSC_MAX_COLOR_ATTACHMENTS];
        for (unsigned int i = 0; i < n; ++i)
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        r.gl_funcs.glDrawBuffers(static_cast<GLsizei>(n), buffers);
    }
    // The branches above made either the renderbuffer or the texture and left the other name at 0,
    // so just one of these two attachments takes place.
    if (g.depth_renderbuffer)
        r.gl_funcs.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                             g.depth_renderbuffer);
    if (g.depth_texture)
        r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, gl_target, g.depth_texture, 0);

    const bool complete = check_framebuffer(self, r, CHECK_DEFAULT);
    return finish_initialisation(self, r, target, gl_target, complete);
}

} // namespace

int RendererOpenGL::gpu_render_target_initialize_2d(RendererGpu*, GpuRenderTarget* target, int width,
                                                    int height, PIXEL_FORMAT format,
                                                    unsigned int num_color_targets, bool depth_renderbuffer,
                                                    bool linear_filtering, bool clamp_to_edge, int samples,
                                                    bool mipmaps) {
    if (!target) return 0;
    target->gl.is_rectangle = false;
    target->samples = samples;
    // The texture target follows from the sample count: 0 or less means an ordinary 2D texture.
    // The same rule decides later in the resize and texture binding calls, so target->samples must
    // not change while the textures exist.
    const GLenum gl_target = samples > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    return _gpu_render_target_initialize(this, *_rec, target, gl_target, width, height, format,
                                         num_color_targets, depth_renderbuffer, linear_filtering,
                                         clamp_to_edge, samples, mipmaps);
}

int RendererOpenGL::gpu_render_target_initialize_rect(RendererGpu*, GpuRenderTarget* target, int width,
                                                      int height, PIXEL_FORMAT format,
                                                      unsigned int num_color_targets, bool depth_renderbuffer,
                                                      bool linear_filtering, bool clamp_to_edge,
                                                      int samples) {
    if (!target) return 0;
    // Mipmaps are passed as false, because rectangle textures have a single level only.
    const int result = _gpu_render_target_initialize(this, *_rec, target, GL_TEXTURE_RECTANGLE, width, height,
                                                     format, num_color_targets, depth_renderbuffer,
                                                     linear_filtering, clamp_to_edge, samples, false);
    // Set after the call, because the shared initialiser resets the flag. The unbind, resize and
    // texture binding calls rely on it to choose the rectangle texture target.
    target->gl.is_rectangle = true;
    return result;
}

// ---- renderbuffers only ----

int RendererOpenGL::gpu_render_target_initialize_rb(RendererGpu*, GpuRenderTarget* target, int width,
                                                    int height, PIXEL_FORMAT format, bool color,
                                                    unsigned int num_color_targets, bool depth, int samples) {
    // Makes a target whose storage cannot be sampled, only drawn to, blitted or read. The colour
    // buffers are counted in num_color_renderbuffers while num_color_targets stays 0, which keeps
    // the texture loops elsewhere away from this kind.
    Record& r = *_rec;
    if (!target || !fbo_supported(r)) return 0;
    _gpu_render_target_init_data(target);
    GpuRenderTargetDataGL& g = target->gl;
    target->width = width;
    target->height = height;
    target->pixel_format = format;
    target->depth_renderbuffer_flag = depth;
    g.color_internal_format = color_format_rb(format);

    // Starts at -1 so that a query that writes nothing pulls samples down to -1, which counts as
    // single-sample below. With a limit of 8, a request for 16 becomes 8 and one for 4 stays 4.
    int max_samples = -1;
    capability_get_4i("GL_MAX_SAMPLES", &max_samples, nullptr, nullptr, nullptr);
    if (samples > max_samples) samples = max_samples;
    // The lowered value is stored, not the requested one, because a resize allocates the new
    // storage with it and has to stay within the driver's limit too.
    target->samples = samples;
    const bool multisample = samples >= 1 && r.gl_funcs.glRenderbufferStorageMultisample;

    if (color) {
        // Capped at the size of the buffers array filled further down, so that loop cannot run
        // past its end.
        g.num_color_renderbuffers = std::min(num_color_targets, max_color_attachments(this));
        r.gl_funcs.glGenRenderbuffers(static_cast<GLsizei>(g.num_color_renderbuffers), g.color_renderbuffers);
        for (unsigned int i = 0; i < g.num_color_renderbuffers; ++i) {
            r.gl_funcs.glBindRenderbuffer(GL_RENDERBUFFER, g.color_renderbuffers[i]);
            if (multisample)
                r.gl_funcs.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, g.color_internal_format,
                                                            width, height);
            else
                r.gl_funcs.glRenderbufferStorage(GL_RENDERBUFFER, g.color_internal_format, width, height);
        }
    }
    if (depth) {
        r.gl_funcs.glGenRenderbuffers(1, &g.depth_renderbuffer);
        r.gl_funcs.glBindRenderbuffer(GL_RENDERBUFFER, g.depth_renderbuffer);
        if (multisample)
            r.gl_funcs.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT, width,
                                                        height);
        else
            r.gl_funcs.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
    }

    // The renderbuffers are attached to the framebuffer bound here, so this has to come before the
    // attachment calls.
    gpu_render_target_bind(target);
    if (color) {
        GLenum buffers[KSC_MAX_COLOR_ATTACHMENTS];
        for (unsigned int i = 0; i < g.num_color_renderbuffers; ++i) {
            r.gl_funcs.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER,
                                                 g.color_renderbuffers[i]);
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        }
        if (r.gl_funcs.glDrawBuffers)
            r.gl_funcs.glDrawBuffers(static_cast<GLsizei>(g.num_color_renderbuffers), buffers);
    }
    if (depth)
        r.gl_funcs.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                             g.depth_renderbuffer);
    // Unbound in both cases: a failed target must not stay on the stack once its record is freed.
    const bool complete = check_framebuffer(this, r, CHECK_RENDERBUFFER);
    gpu_render_target_unbind(target);
    if (!complete) gpu_render_target_release(nullptr, target);
    return complete ? 1 : 0;
}

// ---- 2D arrays ----

namespace {

// The 2D depth texture of the array and cube kinds.
void make_2d_depth_texture(RendererOpenGL::Record& r, GpuRenderTarget* target, GLint mag, GLint min) {
    // Takes the size from the target, so width and height must be stored before the call. It
    // leaves unit 0 selected with no 2D texture bound. The attachment is left to the caller, as
    // the target's framebuffer is not bound yet.
    GpuRenderTargetDataGL& g = target->gl;
    gltex::select_unit(r, 0);
    glGenTextures(1, &g.depth_texture);
    glBindTexture(GL_TEXTURE_2D, g.depth_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, target->width, target->height, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    g.depth_filter = mag;
    set_filters(GL_TEXTURE_2D, mag, min);
    g.depth_wrap = GL_CLAMP_TO_EDGE;
    set_wrap_st(GL_TEXTURE_2D, GL_CLAMP_TO_EDGE);
    // In contexts that know this parameter, a lookup without comparison returns the depth in red,
    // green and blue alike, with alpha 1.
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Single-sample storage only, which fits the array and cube kinds, whose colour textures are never
// multisampled. The framebuffer attachment is made by the caller after it has bound the target.
void make_depth_renderbuffer(RendererOpenGL::Record& r, GpuRenderTarget* target) {
    GpuRenderTargetDataGL& g = target->gl;
    r.gl_funcs.glGenRenderbuffers(1, &g.depth_renderbuffer);
    r.gl_funcs.glBindRenderbuffer(GL_RENDERBUFFER, g.depth_renderbuffer);
    r.gl_funcs.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, target->width, target->height);
}

} // namespace

int RendererOpenGL::gpu_render_target_initialize_texture_2d_array(
    RendererGpu*, GpuRenderTarget* target, unsigned int num_layers, bool attach_all_layers, int width,
    int height, PIXEL_FORMAT format, int depth_mode, bool linear_filtering, bool clamp_to_edge) {
    // One texture holds all layers. Either each layer gets a colour attachment of its own, so that
    // one pass can write them all, or only layer 0 is attached and the caller moves the attachment
    // with the set_draw_layer call.
    Record& r = *_rec;
    if (!target || !fbo_supported(r) || !r.gl_funcs.glTexImage3D || !r.gl_funcs.glFramebufferTextureLayer)
        return 0;
    _gpu_render_target_init_data(target);
    GpuRenderTargetDataGL& g = target->gl;
    g.texture_target = GL_TEXTURE_2D_ARRAY;
    target->width = width;
    target->height = height;
    target->num_layers = num_layers;
    target->pixel_format = format;
    target->linear_filtering = linear_filtering;
    target->clamp_to_edge = clamp_to_edge;
    // Holds for the mode with a single attached layer; it is raised to the number of layers when
    // all of them are attached.
    target->num_color_targets = 1;
    const GLint filter = linear_filtering ? GL_LINEAR : GL_NEAREST;
    const ColorFormat cf = color_format_array(format);
    g.color_internal_format = cf.internal;

    int max_layers = 0;
    capability_get_4i("GL_MAX_ARRAY_TEXTURE_LAYERS", &max_layers, nullptr, nullptr, nullptr);
    if (max_layers < 0) max_layers = 0;
    // Too many layers fail the call, but the largest usable number is left in target->num_layers.
    // With a limit of 2048, a request for 3000 returns 0 and leaves 2048 there. No GL object
    // exists yet at this point, so the early return has nothing to give back.
    if (static_cast<unsigned int>(max_layers) < target->num_layers) {
        target->num_layers = static_cast<unsigned int>(max_layers);
        k_log_warning("number of layers limited to %d", max_layers);
        return 0;
    }
    if (attach_all_layers) {
        const unsigned int max_attachments = max_color_attachments(this);
        // With all layers attached the tighter limit is the number of colour attachments, at most
        // 8. This check also keeps the buffers array below from overflowing, because its loop runs
        // to num_layers.
        if (max_attachments < target->num_layers) {
            target->num_layers = max_attachments;
            k_log_warning("number of layers limited to %d", static_cast<int>(max_attachments));
            return 0;
        }
        target->num_color_targets = target->num_layers;
    }

    gltex::select_unit(r, 0);
    glGenTextures(1, &g.color_texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY, g.color_texture);
    r.gl_funcs.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, cf.internal, width, height,
                            static_cast<GLsizei>(target->num_layers), 0, cf.format, cf.type, nullptr);
    g.color_filter = filter;
    set_filters(GL_TEXTURE_2D_ARRAY, filter, filter);
    g.color_wrap = clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    set_wrap_st(GL_TEXTURE_2D_ARRAY, g.color_wrap);

    // Mode 2 gives a depth buffer that can only be tested against, mode 3 one that can be sampled
    // as a texture. With other values the target has no depth. Either way there is one depth
    // image, shared by the layers.
    if (depth_mode == 2)
        make_depth_renderbuffer(r, target);
    else if (depth_mode == 3)
        make_2d_depth_texture(r, target, filter, filter);

    gpu_render_target_bind(target);
    if (!attach_all_layers) {
        // Layer 0 is attached so that the framebuffer is complete and usable straight away.
        r.gl_funcs.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, g.color_texture, 0, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        GLenum buffers[KSC_MAX_COLOR_ATTACHMENTS];
        // Layer i goes to attachment i, so a shader's output number is the layer number. Four
        // layers use attachments 0 to 3.
        for (unsigned int i = 0; i < target->num_layers; ++i) {
            r.gl_funcs.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, g.color_texture, 0,
                                                 static_cast<GLint>(i));
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        }
        if (r.gl_funcs.glDrawBuffers)
            r.gl_funcs.glDrawBuffers(static_cast<GLsizei>(target->num_layers), buffers);
    }
    if (g.depth_renderbuffer)
        r.gl_funcs.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                             g.depth_renderbuffer);
    else if (g.depth_texture)
        r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.depth_texture,
                                          0);

    const bool complete = check_framebuffer(this, r, CHECK_DEFAULT);
    return finish_initialisation(this, r, target, GL_TEXTURE_2D_ARRAY, complete);
}

// ---- cube maps ----

int RendererOpenGL::gpu_render_target_initialize_cube(RendererGpu*, GpuRenderTarget* target, int size,
                                                      PIXEL_FORMAT format, bool color, int depth_mode,
                                                      bool linear_filtering, bool clamp_to_edge) {
    // Attaches one face at a time, starting with positive X. To fill the map, the caller binds the
    // target and goes through the faces with the set_draw_face call, drawing once for each.
    Record& r = *_rec;
    if (!target || !fbo_supported(r)) return 0;
    _gpu_render_target_init_data(target);
    GpuRenderTargetDataGL& g = target->gl;
    g.texture_target = GL_TEXTURE_CUBE_MAP;
    target->width = size;
    target->height = size;
    target->pixel_format = format;
    target->linear_filtering = linear_filtering;
    target->clamp_to_edge = clamp_to_edge;
    target->num_color_targets = 1;
    const GLint filter = linear_filtering ? GL_LINEAR : GL_NEAREST;
    const ColorFormat cf = color_format_f(format);
    g.color_internal_format = cf.internal;
    g.color_format = static_cast<int>(cf.format);
    g.color_type = static_cast<int>(cf.type);

    if (color) {
        gltex::select_unit(r, 0);
        glGenTextures(1, &g.color_cube_texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, g.color_cube_texture);
        // Clamping in all three directions keeps filtering at a face's border from wrapping to the
        // opposite side of the same face, which would show as seams.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, filter);
        // The six face targets have consecutive values, so adding 0 to 5 reaches each of them. A
        // cube map is complete only when all faces have the same size and format.
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, cf.internal, size, size, 0, cf.format,
                         cf.type, nullptr);
    }
    // Both sampled depth modes fall back to a renderbuffer when the extension is not reported. The
    // depth can then be tested against but not sampled, and depth_cube_texture and depth_texture
    // stay 0.
    if ((depth_mode == 1 || depth_mode == 3) && !check_gl_extension("GL_OES_depth_texture")) depth_mode = 2;
    // Mode 1 gives every face its own depth image. Modes 2 and 3 make a single one for all six, so
    // its content has to be cleared between faces or the depth of the previous face would hide
    // parts of the next.
    if (depth_mode == 1) {
        gltex::select_unit(r, 0);
        glGenTextures(1, &g.depth_cube_texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, g.depth_cube_texture);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, filter);
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT24, size, size, 0,
                         GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    } else if (depth_mode == 2) {
        make_depth_renderbuffer(r, target);
    } else if (depth_mode == 3) {
        make_2d_depth_texture(r, target, filter, filter);
    }

    gpu_render_target_bind(target);
    if (g.color_cube_texture) {
        r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_TEXTURE_CUBE_MAP_POSITIVE_X, g.color_cube_texture, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        // Without a colour texture, drawing and reading colour must be switched off. Older GL
        // versions treat a framebuffer whose draw or read buffer names an empty attachment as
        // incomplete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    // The order of the tests does not matter for the result, since the branches above make at most
    // one of the three depth objects.
    if (g.depth_cube_texture)
        r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                                          g.depth_cube_texture, 0);
    else if (g.depth_renderbuffer)
        r.gl_funcs.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                             g.depth_renderbuffer);
    else if (g.depth_texture)
        r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.depth_texture,
                                          0);

    const bool complete = check_framebuffer(this, r, CHECK_DEFAULT);
    return finish_initialisation(this, r, target, GL_TEXTURE_CUBE_MAP, complete);
}

// ---- depth only ----

namespace {

// Makes a target with a depth texture and no colour at all, as used for shadow maps. The colour
// count stays 0 from the reset, so resizing touches nothing but the depth texture.
int _gpu_render_target_initialize_depth(RendererOpenGL* self, RendererOpenGL::Record& r,
                                        GpuRenderTarget* target, GLenum gl_target, int width, int height,
                                        bool linear, bool clamp) {
    if (!target || !fbo_supported(r)) return 0;
    _gpu_render_target_init_data(target);
    GpuRenderTargetDataGL& g = target->gl;
    g.texture_target = gl_target;
    target->width = width;
    target->height = height;
    target->pixel_format = PIXEL_FORMAT_R_F32;
    target->linear_filtering = linear;
    target->clamp_to_edge = clamp;
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;

    gltex::select_unit(r, 0);
    glGenTextures(1, &g.depth_texture);
    glBindTexture(gl_target, g.depth_texture);
    g.depth_filter = filter;
    set_filters(gl_target, filter, filter);
    // The record keeps the wrap mode that is really applied, which is clamping to the edge.
    g.depth_wrap = GL_CLAMP_TO_EDGE;
    set_wrap_st(gl_target, GL_CLAMP_TO_EDGE);
    const GLfloat border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(gl_target, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(gl_target, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    glTexImage2D(gl_target, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);

    self->gpu_render_target_bind(target);
    r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, gl_target, g.depth_texture, 0);
    // Both settings belong to the framebuffer object and last beyond this call. They let a
    // framebuffer without colour attachments pass the completeness check on older GL versions.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = check_framebuffer(self, r, CHECK_DEPTH_ONLY);
    return finish_initialisation(self, r, target, gl_target, complete);
}

} // namespace

int RendererOpenGL::gpu_render_target_initialize_depth_2d(RendererGpu*, GpuRenderTarget* target, int width,
                                                          int height, bool linear_filtering,
                                                          bool clamp_to_edge) {
    return _gpu_render_target_initialize_depth(this, *_rec, target, GL_TEXTURE_2D, width, height,
                                               linear_filtering, clamp_to_edge);
}

int RendererOpenGL::gpu_render_target_initialize_depth_rect(RendererGpu*, GpuRenderTarget* target, int width,
                                                            int height, bool linear_filtering,
                                                            bool clamp_to_edge) {
    const int result = _gpu_render_target_initialize_depth(this, *_rec, target, GL_TEXTURE_RECTANGLE, width,
                                                           height, linear_filtering, clamp_to_edge);
    // The shared function resets the flag to false, so it is set afterwards. The null test is
    // needed here because the function returns 0 for a null target instead of stopping the caller.
    if (target) target->gl.is_rectangle = true;
    return result;
}

// ---- binding ----

int RendererOpenGL::gpu_render_target_bind(GpuRenderTarget* target) {
    // Pushes the target on the record's stack and makes it current. Each successful call needs one
    // unbind, in reverse order: binding A, then B, and unbinding once makes A current again. The
    // stack holds plain pointers and does not own the targets.
    Record& r = *_rec;
    if (!target || !r.gl_funcs.glBindFramebuffer) return 0;
    // The framebuffer object is made on first use, so a name of 0 means "not yet created". It must
    // never reach the bind below, where 0 would select the window.
    if (target->gl.fbo == 0 && !_gpu_render_target_create_fbo(r, target)) return 0;
    r.render_target_stack.push_back(target);
    gpu_render_target_set_current(target);
    r.gl_funcs.glBindFramebuffer(GL_FRAMEBUFFER, target->gl.fbo);
    return 1;
}

namespace {

// Binds the target on top of the stack, or the window when the stack is empty.
void bind_stack_top(RendererOpenGL* self, RendererOpenGL::Record& r) {
    // The current-target record and the GL binding are changed together here, so the two cannot
    // drift apart after a pop or a release.
    if (!r.render_target_stack.empty()) {
        GpuRenderTarget* top = r.render_target_stack.back();
        self->gpu_render_target_set_current(top);
        if (r.gl_funcs.glBindFramebuffer) r.gl_funcs.glBindFramebuffer(GL_FRAMEBUFFER, top->gl.fbo);
    } else {
        self->gpu_render_target_set_current(nullptr);
        if (r.gl_funcs.glBindFramebuffer) r.gl_funcs.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

} // namespace

int RendererOpenGL::gpu_render_target_unbind(GpuRenderTarget* target) {
    Record& r = *_rec;
    // Pops whatever is on top without comparing it with the argument, so unbinding out of order
    // removes the wrong entry. An empty stack is accepted and simply leads to the window being
    // bound.
    if (!r.render_target_stack.empty()) r.render_target_stack.pop_back();
    bind_stack_top(this, r);
    // Drawing changed only level 0, so the smaller levels are out of date and are built again
    // here. Until the unbind, sampling them gives the previous content. Multisampled targets are
    // left out, as their textures have no mip levels. The last texture stays bound on the active
    // unit.
    if (target && target->mipmaps && target->samples == 0 && r.gl_funcs.glGenerateMipmap) {
        const GLenum gl_target = target->gl.is_rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
        const unsigned int n = std::min(target->num_color_targets, KSC_MAX_COLOR_ATTACHMENTS);
        for (unsigned int i = 0; i < n; ++i) {
            glBindTexture(gl_target, target->gl.color_textures[i]);
            r.gl_funcs.glGenerateMipmap(gl_target);
        }
    }
    return 1;
}

int RendererOpenGL::gpu_render_target_texture_2d_array_set_draw_layer(GpuRenderTarget* target,
                                                                      unsigned int layer) {
    // Changes the attachment of the framebuffer that is bound now and does not bind the target
    // itself, so the target must be bound first. Otherwise the layer ends up in another target's
    // framebuffer.
    Record& r = *_rec;
    if (!target || !target->gl.color_texture || !r.gl_funcs.glFramebufferTextureLayer) return 0;
    int max_layers = 0;
    capability_get_4i("GL_MAX_ARRAY_TEXTURE_LAYERS", &max_layers, nullptr, nullptr, nullptr);
    // The positive test comes first, as a negative limit would become a huge number in the cast
    // and let any layer through.
    if (max_layers <= 0 || layer >= static_cast<unsigned int>(max_layers)) return 0;
    r.gl_funcs.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target->gl.color_texture, 0,
                                         static_cast<GLint>(layer));
    return 1;
}

int RendererOpenGL::gpu_render_target_cubemap_set_draw_face(GpuRenderTarget* target, CUBEMAP_FACE face) {
    // Like the layer call, this works on the bound framebuffer, so the target has to be bound
    // beforehand. Colour and depth move to the same face together; a shared depth renderbuffer or
    // 2D depth texture stays attached as it is.
    Record& r = *_rec;
    if (!target || face < 0 || face > 5 || !r.gl_funcs.glFramebufferTexture2D) return 0;
    // Face 0 is positive X, and the others follow in GL's order: negative X, positive Y, negative
    // Y, positive Z, negative Z. Face 3, for example, selects negative Y.
    const GLenum gl_face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face);
    if (target->gl.color_cube_texture)
        r.gl_funcs.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, gl_face,
                                          target->gl.color_cube_texture, 0);
    if (target->gl.depth_cube_texture)
        r.gl_funcs.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, gl_face,
                                          target->gl.depth_cube_texture, 0);
    return 1;
}

// ---- clearing, resizing, reading ----

int RendererOpenGL::gpu_render_target_clear_color_buffer(GpuRenderTarget*, int draw_buffer, float r, float g,
                                                         float b, float a) {
    // Clears the framebuffer that is bound now; the target argument is not looked at. The
    // draw_buffer index counts entries in the list of draw buffers. The scissor test and the
    // colour mask still apply to the clear.
    if (!_rec->gl_funcs.glClearBufferfv) return 0;
    const GLfloat color[4] = {r, g, b, a};
    _rec->gl_funcs.glClearBufferfv(GL_COLOR, draw_buffer, color);
    return 1;
}

int RendererOpenGL::gpu_render_target_clear_depth_buffer(GpuRenderTarget*, float depth) {
    if (!_rec->gl_funcs.glClearBufferfv) return 0;
    const GLfloat value = depth;
    // For GL_DEPTH the draw buffer index has to be 0. A depth mask that is switched off makes the
    // clear do nothing.
    _rec->gl_funcs.glClearBufferfv(GL_DEPTH, 0, &value);
    return 1;
}

int RendererOpenGL::gpu_render_target_resize(GpuRenderTarget* target, int width, int height) {
    // Gives the existing objects new storage under their old names, so the framebuffer's
    // attachments stay valid and need no new attach step. The old content is lost.
    Record& r = *_rec;
    if (!target) return 0;
    target->width = width;
    target->height = height;
    GpuRenderTargetDataGL& g = target->gl;
    const int samples = target->samples;
    // Must agree with the choice made at initialisation: a texture created as multisampled cannot
    // be bound to the plain 2D target, nor the other way round.
    const bool multisample = samples >= 1;
    if (r.gl_funcs.glBindRenderbuffer && r.gl_funcs.glRenderbufferStorage) {
        // Shared by the colour and depth renderbuffers, so that both end up with the same sample
        // count and size, as a complete framebuffer needs.
        auto storage = [&](GLuint rb, GLenum internal) {
            r.gl_funcs.glBindRenderbuffer(GL_RENDERBUFFER, rb);
            if (multisample && r.gl_funcs.glRenderbufferStorageMultisample)
                r.gl_funcs.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width,
                                                            height);
            else
                r.gl_funcs.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
        };
        const unsigned int nrb = std::min(g.num_color_renderbuffers, KSC_MAX_COLOR_ATTACHMENTS);
        for (unsigned int i = 0; i < nrb; ++i)
            if (g.color_renderbuffers[i])
                storage(g.color_renderbuffers[i], static_cast<GLenum>(g.color_internal_format));
        if (g.depth_renderbuffer) storage(g.depth_renderbuffer, GL_DEPTH_COMPONENT);
    }
    const unsigned int n = std::min(target->num_color_targets, KSC_MAX_COLOR_ATTACHMENTS);
    if (!multisample) {
        const GLenum gl_target = g.is_rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
        for (unsigned int i = 0; i < n; ++i) {
            // Entries without a name are skipped. Binding 0 would direct the allocation below to
            // the default texture.
            if (!g.color_textures[i]) continue;
            glBindTexture(gl_target, g.color_textures[i]);
            glTexImage2D(gl_target, 0, g.color_internal_format, width, height, 0,
                         static_cast<GLenum>(g.color_format), static_cast<GLenum>(g.color_type), nullptr);
            // New storage for level 0 leaves the smaller levels at their old size, which makes the
            // texture incomplete until the chain is generated again.
            if (target->mipmaps && r.gl_funcs.glGenerateMipmap) r.gl_funcs.glGenerateMipmap(gl_target);
        }
        if (g.depth_texture) {
            glBindTexture(gl_target, g.depth_texture);
            glTexImage2D(gl_target, 0, g.depth_internal_format, width, height, 0, GL_DEPTH_COMPONENT,
                         GL_FLOAT, nullptr);
        }
        glBindTexture(gl_target, 0);
    } else if (r.gl_funcs.glTexImage2DMultisample) {
        for (unsigned int i = 0; i < n; ++i) {
            if (!g.color_textures[i]) continue;
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, g.color_textures[i]);
            r.gl_funcs.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, g.color_internal_format,
                                               width, height, GL_TRUE);
        }
        if (g.depth_texture) {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, g.depth_texture);
            // Depth needs the same sample count and the same fixed sample locations as colour; a
            // mixture leaves the framebuffer incomplete.
            r.gl_funcs.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, g.depth_internal_format,
                                               width, height, GL_TRUE);
        }
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    }
    return 1;
}

namespace {

// Reads the colour texture's level 0 into a caller's width x height buffer. Only single-sample 2D
// and rectangle targets whose texture has the target's size are read, so the buffer is never
// overrun.
int read_target_color(const GpuRenderTarget* target, unsigned char* pixels, GLenum transfer) {
    if (!target || !pixels || target->samples > 0 || !target->gl.color_texture) return 0;
    const GLenum gl_target = target->gl.texture_target;
    if (gl_target != GL_TEXTURE_2D && gl_target != GL_TEXTURE_RECTANGLE) return 0;
    glBindTexture(gl_target, target->gl.color_texture);
    GLint w = 0;
    GLint h = 0;
    // The size is asked from GL, because the target's fields say only what was requested. If an
    // allocation failed, or the texture was changed elsewhere, the two differ and nothing is
    // written to the buffer.
    glGetTexLevelParameteriv(gl_target, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(gl_target, 0, GL_TEXTURE_HEIGHT, &h);
    if (w != target->width || h != target->height) return 0;
    // With GL's default alignment of 4, rows are padded: an RGB row of 5 pixels takes 15 bytes but
    // would be written as 16. Alignment 1 packs the rows tightly, and the zeros drop any row
    // length or offset set by other code. These settings stay in force after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // GL converts from the stored format to bytes and writes the bottom row first. The caller's
    // buffer must hold width x height x 3 bytes for GL_RGB and x 4 for GL_RGBA.
    glGetTexImage(gl_target, 0, transfer, GL_UNSIGNED_BYTE, pixels);
    return 1;
}

} // namespace

int RendererOpenGL::gpu_render_target_read_color_pixmap_rgb_u8(GpuRenderTarget* target,
                                                               unsigned char* pixels) {
    return read_target_color(target, pixels, GL_RGB);
}

int RendererOpenGL::gpu_render_target_read_color_pixmap_rgba_u8(GpuRenderTarget* target,
                                                                unsigned char* pixels) {
    return read_target_color(target, pixels, GL_RGBA);
}

unsigned char* RendererOpenGL::gpu_render_target_get_color_pixmap_rgba_u8(GpuRenderTarget*) {
    return nullptr;
}

// ---- the target's textures on texture units ----

int RendererOpenGL::gpu_render_target_bind_color_tex(GpuRenderTarget* target, int color_index,
                                                     unsigned int unit) {
    if (!target) return 0;
    // Tested first, because the array kind keeps its texture in color_texture and leaves the
    // color_textures entries at 0. The colour index is ignored for it: the shader selects the
    // layer.
    if (target->gl.texture_target == GL_TEXTURE_2D_ARRAY)
        return texture_activate_rt_2d_array(target->gl.color_texture, unit);
    const unsigned int texture = target->gl_get_color_texture(static_cast<unsigned int>(color_index));
    // A rectangle texture binds only on the rectangle target.
    if (target->gl.is_rectangle) return texture_activate_rect_rt(texture, unit);
    // The activation call has to match the texture target chosen at initialisation, which followed
    // from the same sample count.
    if (target->samples <= 0) return texture_activate_rt(texture, unit);
    return texture_activate_rt_ms(texture, unit);
}

int RendererOpenGL::gpu_render_target_bind_depth_tex(GpuRenderTarget* target, unsigned int unit) {
    if (!target) return 0;
    // The depth texture was made on the same texture target as colour, so the choice follows the
    // same order as in the colour call. A target whose depth is a renderbuffer passes texture 0
    // on.
    if (target->gl.is_rectangle) return texture_activate_rect_rt(target->gl.depth_texture, unit);
    if (target->samples <= 0) return texture_activate_rt(target->gl.depth_texture, unit);
    return texture_activate_rt_ms(target->gl.depth_texture, unit);
}

int RendererOpenGL::gpu_render_target_bind_color_cubemap(GpuRenderTarget* target, unsigned int unit) {
    if (!target) return 0;
    return texture_activate_cube_rt(target->gl.color_cube_texture, unit);
}

int RendererOpenGL::gpu_render_target_bind_depth_cubemap(GpuRenderTarget* target, unsigned int unit) {
    if (!target) return 0;
    return texture_activate_cube_rt(target->gl.depth_cube_texture, unit);
}

// ---- release ----

int RendererOpenGL::gpu_render_target_release(RendererGpu*, GpuRenderTarget* target) {
    // Deletes the GL objects and takes the target off the stack, but does not free the record,
    // which remains the caller's. Every name is set to 0 on the way, so a second release finds
    // nothing to delete.
    Record& r = *_rec;
    if (!target) return 0;
    GpuRenderTargetDataGL& g = target->gl;
    // The name is taken by reference so that the field in the record is cleared along with the
    // object. A name left behind could later be handed out again by GL and then refer to somebody
    // else's buffer.
    auto delete_rb = [&](GLuint& rb) {
        if (rb && r.gl_funcs.glDeleteRenderbuffers) r.gl_funcs.glDeleteRenderbuffers(1, &rb);
        rb = 0;
    };
    auto delete_tex = [](GLuint& tex) {
        if (tex) glDeleteTextures(1, &tex);
        tex = 0;
    };
    const unsigned int nrb = std::min(g.num_color_renderbuffers, KSC_MAX_COLOR_ATTACHMENTS);
    for (unsigned int i = 0; i < nrb; ++i)
        delete_rb(g.color_renderbuffers[i]);
    delete_rb(g.depth_renderbuffer);
    // The array kind's texture lives only in color_texture; the 2D kinds' is a copy of entry 0.
    if (g.color_texture != g.color_textures[0]) delete_tex(g.color_texture);
    // Cleared even when it was only a copy, since the loop below deletes the texture it refers to.
    g.color_texture = 0;
    for (GLuint& tex : g.color_textures)
        delete_tex(tex);
    delete_tex(g.depth_texture);
    delete_tex(g.color_cube_texture);
    delete_tex(g.depth_cube_texture);
    if (g.fbo && r.gl_funcs.glDeleteFramebuffers) r.gl_funcs.glDeleteFramebuffers(1, &g.fbo);
    g.fbo = 0;

    // A released target must not stay on the stack, where a later unbind would bind it again.
    std::vector<GpuRenderTarget*>& stack = r.render_target_stack;
    // Has to be read before the erase, after which the last entry is a different one.
    const bool was_top = !stack.empty() && stack.back() == target;
    // Removes every occurrence, as a target bound twice is on the stack twice.
    stack.erase(std::remove(stack.begin(), stack.end(), target), stack.end());
    // Only needed when the released target was on top. Deleting a bound framebuffer makes GL fall
    // back to the window, whereas the next target on the stack is the one that should be drawn to.
    // A target deeper in the stack was not bound, so nothing changes for GL.
    if (was_top) bind_stack_top(this, r);
    return 1;
}

// Works on the framebuffer that is bound for drawing, so the target to be smoothed must be bound
// before the call. Returns 0 when the driver does not offer the entry point.
int RendererOpenGL::gpu_render_target_apply_cmaa_intel() {
    if (!_rec->gl_funcs.glApplyFramebufferAttachmentCMAAINTEL) return 0;
    _rec->gl_funcs.glApplyFramebufferAttachmentCMAAINTEL();
    return 1;
}

// ---- bare framebuffers ----

void RendererOpenGL::fbo_bind(unsigned int fbo) {
    // Goes past the render target stack: neither the stack nor the current target learns of it.
    // The next bind or unbind of a render target replaces this binding.
    if (_rec->gl_funcs.glBindFramebuffer) _rec->gl_funcs.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

// Asks GL itself and not the stack, so it also sees framebuffers bound through fbo_bind. The
// result is 0 when the window is bound.
unsigned int RendererOpenGL::fbo_get_current_bound() {
    GLint fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    return static_cast<unsigned int>(fbo);
}

int RendererOpenGL::fbo_copy_color_buffer(unsigned int source, unsigned int destination, int width,
                                          int height, unsigned int) {
    Record& r = *_rec;
    // Copying a framebuffer onto itself is refused, because a blit whose source and destination
    // areas overlap has an undefined result.
    if (!r.gl_funcs.glBlitFramebuffer || !r.gl_funcs.glBindFramebuffer || source == destination) return 0;
    r.gl_funcs.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    r.gl_funcs.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
    // Both rectangles are the same, so pixels are copied one to one and the filter has no scaling
    // to do. Colour is read from the source's current read buffer and written to the destination's
    // current draw buffers.
    r.gl_funcs.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Leaves the window bound for both reading and drawing, not the framebuffer that was bound
    // before. Callers that go on drawing to a target must bind it again.
    r.gl_funcs.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

int RendererOpenGL::fbo_copy_color_buffer_to_bound_fbo(unsigned int source, int width, int height,
                                                       unsigned int filter) {
    // The binding is read before the copy starts to change it. If the source is itself the bound
    // framebuffer, the two names are equal and the copy returns 0.
    return fbo_copy_color_buffer(source, fbo_get_current_bound(), width, height, filter);
}

int RendererOpenGL::fbo_blit_v2(unsigned int source, int sx0, int sy0, int sx1, int sy1,
                                unsigned int destination, int dx0, int dy0, int dx1, int dy1, bool color,
                                bool depth, unsigned int read_attachment, unsigned int draw_attachment) {
    Record& r = *_rec;
    // Common end point of the blit and resolve calls, so this refusal of missing entry points and
    // of equal framebuffers holds for them too.
    if (!r.gl_funcs.glBlitFramebuffer || !r.gl_funcs.glBindFramebuffer || source == destination) return 0;
    r.gl_funcs.glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // The window's framebuffer has no colour attachments: its back buffer stands in.
    glReadBuffer(source ? GL_COLOR_ATTACHMENT0 + read_attachment : GL_BACK);
    r.gl_funcs.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
    // The read and draw buffer choices are stored in the framebuffer objects and outlast the blit.
    // A destination with several draw buffers writes to this single one until its list is set
    // again.
    glDrawBuffer(destination ? GL_COLOR_ATTACHMENT0 + draw_attachment : GL_BACK);
    // Compares only the far corners, which tells scaling from plain copying when both rectangles
    // start at the same point, as in the resolve calls. A copy from 800x600 to 800x600 uses
    // nearest, one to 400x300 uses linear.
    GLenum filter = (sx1 == dx1 && sy1 == dy1) ? GL_NEAREST : GL_LINEAR;
    GLbitfield mask = color ? GL_COLOR_BUFFER_BIT : 0;
    if (depth) {
        mask |= GL_DEPTH_BUFFER_BIT;
        // GL accepts depth blits only with nearest filtering; with linear the whole blit fails,
        // colour included. Asking for depth therefore also makes a scaled colour copy nearest. The
        // depth formats of both sides must match as well.
        filter = GL_NEAREST;
    }
    r.gl_funcs.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    r.gl_funcs.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

int RendererOpenGL::fbo_blit(unsigned int source, int sx0, int sy0, int sx1, int sy1,
                             unsigned int destination, int dx0, int dy0, int dx1, int dy1, bool color,
                             bool depth) {
    // Uses colour attachment 0 on both sides. For the window, the attachment numbers have no
    // effect.
    return fbo_blit_v2(source, sx0, sy0, sx1, sy1, destination, dx0, dy0, dx1, dy1, color, depth, 0, 0);
}

int RendererOpenGL::fbo_resolve_multisampling(unsigned int source, int source_width, int source_height,
                                              unsigned int destination, int destination_width,
                                              int destination_height) {
    // Resolves both colour and depth, from attachment 0 to attachment 0.
    return fbo_resolve_multisampling_v3(source, source_width, source_height, destination, destination_width,
                                        destination_height, true, true, 0, 0);
}

int RendererOpenGL::fbo_resolve_multisampling_v2(unsigned int source, int source_width, int source_height,
                                                 unsigned int destination, int destination_width,
                                                 int destination_height, bool color, bool depth) {
    // Resolving is an ordinary blit from a multisampled source, with GL combining the samples. GL
    // demands that both rectangles have the same size in this case, so the separate destination
    // size is useful for scaling only when the source is single-sampled.
    return fbo_blit(source, 0, 0, source_width, source_height, destination, 0, 0, destination_width,
                    destination_height, color, depth);
}

int RendererOpenGL::fbo_resolve_multisampling_v3(unsigned int source, int source_width, int source_height,
                                                 unsigned int destination, int destination_width,
                                                 int destination_height, bool color, bool depth,
                                                 unsigned int read_attachment, unsigned int draw_attachment) {
    // The attachment numbers allow one colour target of several to be resolved; a target with
    // three colour attachments takes three calls, with read_attachment going from 0 to 2.
    return fbo_blit_v2(source, 0, 0, source_width, source_height, destination, 0, 0, destination_width,
                       destination_height, color, depth, read_attachment, draw_attachment);
}

int RendererOpenGL::enable_all_gpu_bugfixes(const char* renderer_name, bool) {
    // Changes no state and only answers whether the name contains "radeon". The search is
    // case-sensitive, so the caller has to pass the name in lower case. A null name gives 0,
    // because the test before strstr stops the search.
    return renderer_name && strstr(renderer_name, "radeon") ? 1 : 0;
}

} // namespace ksc
