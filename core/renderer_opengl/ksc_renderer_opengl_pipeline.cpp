// Pipeline states of the OpenGL renderer: blending, colour and depth writes, depth test and
// bounds, clip control, depth bias, the deferred rasterizer state, capabilities by name, lines,
// the attribute stack, memory barriers, mesh tasks, conservative rasterization and bindless
// textures. The reset, the clears and the read-back live in ksc_renderer_opengl_states.cpp.
#include "renderer_opengl/internal/ksc_renderer_opengl_pipeline.h"

#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "gpu/ksc_texture_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstring>

namespace ksc {

// ---- Codes to GL enums ----

namespace {

// Indexed by the renderer's code.
const unsigned int GL_BLEND_FACTORS[] = {
    GL_ZERO,
    GL_ONE,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_ONE_MINUS_DST_COLOR,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_COLOR,
    GL_DST_ALPHA,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR,
    GL_CONSTANT_ALPHA,
    GL_ONE_MINUS_CONSTANT_ALPHA,
    GL_SRC_ALPHA_SATURATE,
};

// Indexed by the equation code, so the entry order is the contract: code 1 gives GL_FUNC_SUBTRACT
// and code 3 gives GL_MIN.
const unsigned int GL_BLEND_EQUATIONS[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                           GL_MAX};

// The position is the renderer's compare code: 2 gives GL_LEQUAL, 5 gives GL_EQUAL. GL numbers its
// own enums in another order, so a code cannot be turned into one by adding it to GL_NEVER.
const unsigned int GL_CMP_FUNCS[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                     GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};

// N comes from the array itself, so a new table entry widens the accepted range without another
// edit. The sign is tested before the cast, which would turn -1 into a huge index.
template <size_t N> unsigned int lookup(const unsigned int (&table)[N], int code, unsigned int fallback) {
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : fallback;
}

} // namespace

// Code 2 gives GL_SRC_ALPHA; 15 or -1 lies outside the fifteen entries and gives GL_ONE.
unsigned int _get_GL_blend_factor(int factor) {
    return lookup(GL_BLEND_FACTORS, factor, GL_ONE);
}

unsigned int _get_GL_blend_equation(int equation) {
    return lookup(GL_BLEND_EQUATIONS, equation, GL_FUNC_ADD);
}

// The fallback GL_LESS is also the depth function a new GL context starts with.
unsigned int _get_GL_cmp_func(int func) {
    return lookup(GL_CMP_FUNCS, func, GL_LESS);
}

// Serves both culling and polygon mode. A value that is neither back nor front means both faces,
// which for culling drops every polygon while points and lines still draw.
unsigned int _get_GL_polygon_face(int face) {
    switch (face) {
    case RENDERER_POLYGON_FACE_BACK:
        return GL_BACK;
    case RENDERER_POLYGON_FACE_FRONT:
        return GL_FRONT;
    default:
        return GL_FRONT_AND_BACK;
    }
}

// An unlisted mode draws filled polygons, GL's own starting mode.
unsigned int _get_GL_polygon_mode(int mode) {
    switch (mode) {
    case RENDERER_POLYGON_MODE_POINT:
        return GL_POINT;
    case RENDERER_POLYGON_MODE_LINE:
        return GL_LINE;
    default:
        return GL_FILL;
    }
}

namespace {

// Renderer barrier bit i maps to GL_BARRIER_BITS[i].
const unsigned int GL_BARRIER_BITS[] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT,
};

// Bit 13, one past the last index (12) of GL_BARRIER_BITS, so it cannot collide with a single
// barrier.
const unsigned int RENDERER_ALL_BARRIERS = 0x2000;

// One row of a name table. The state lookup compares the whole name, the barrier lookup searches
// for it inside a longer text.
struct NamedValue {
    const char* name;
    unsigned int value;
};

// Searched as substrings by memory_barrier_mask_from_str. That works because no name here is
// contained in another; a new row has to keep this true.
const NamedValue GL_BARRIER_NAMES[] = {
    {"GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT", GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT},
    {"GL_ELEMENT_ARRAY_BARRIER_BIT", GL_ELEMENT_ARRAY_BARRIER_BIT},
    {"GL_UNIFORM_BARRIER_BIT", GL_UNIFORM_BARRIER_BIT},
    {"GL_TEXTURE_FETCH_BARRIER_BIT", GL_TEXTURE_FETCH_BARRIER_BIT},
    {"GL_SHADER_IMAGE_ACCESS_BARRIER_BIT", GL_SHADER_IMAGE_ACCESS_BARRIER_BIT},
    {"GL_COMMAND_BARRIER_BIT", GL_COMMAND_BARRIER_BIT},
    {"GL_PIXEL_BUFFER_BARRIER_BIT", GL_PIXEL_BUFFER_BARRIER_BIT},
    {"GL_TEXTURE_UPDATE_BARRIER_BIT", GL_TEXTURE_UPDATE_BARRIER_BIT},
    {"GL_BUFFER_UPDATE_BARRIER_BIT", GL_BUFFER_UPDATE_BARRIER_BIT},
    {"GL_FRAMEBUFFER_BARRIER_BIT", GL_FRAMEBUFFER_BARRIER_BIT},
    {"GL_TRANSFORM_FEEDBACK_BARRIER_BIT", GL_TRANSFORM_FEEDBACK_BARRIER_BIT},
    {"GL_ATOMIC_COUNTER_BARRIER_BIT", GL_ATOMIC_COUNTER_BARRIER_BIT},
    {"GL_SHADER_STORAGE_BARRIER_BIT", GL_SHADER_STORAGE_BARRIER_BIT},
};

// Names accepted by enable_state and disable_state. A value must not be 0, since
// _get_GL_state_by_name returns 0 for an unknown name.
const NamedValue GL_STATE_NAMES[] = {
    {"GL_CLIP_DISTANCE0", 0x3000},
    {"GL_CLIP_DISTANCE1", 0x3001},
    {"GL_CLIP_DISTANCE2", 0x3002},
    {"GL_CLIP_DISTANCE3", 0x3003},
    {"GL_CULL_FACE", 0x0B44},
    {"GL_BLEND", 0x0BE2},
    {"GL_DEPTH_TEST", 0x0B71},
    {"GL_SCISSOR_TEST", 0x0C11},
    {"GL_DEPTH_BOUNDS_TEST_EXT", 0x8890},
    {"GL_POLYGON_OFFSET_FILL", 0x8037},
    {"GL_DITHER", 0x0BD0},
    {"GL_STENCIL_TEST", 0x0B90},
    {"GL_TEXTURE_2D", 0x0DE1},
    {"GL_PROGRAM_POINT_SIZE", 0x8642},
    {"GL_CONSERVATIVE_RASTERIZATION_INTEL", 0x83FE},
    {"GL_CONSERVATIVE_RASTERIZATION_NV", 0x9346},
    {"GL_MULTISAMPLE", 0x809D},
    {"GL_SAMPLE_ALPHA_TO_COVERAGE", 0x809E},
    {"GL_SAMPLE_ALPHA_TO_ONE", 0x809F},
    {"GL_POINT_SPRITE", 0x8861},
    {"GL_TEXTURE_CUBE_MAP_SEAMLESS", 0x884F},
    {"GL_LIGHTING", 0x0B50},
    {"GL_LIGHT0", 0x4000},
    {"GL_LIGHT1", 0x4001},
    {"GL_LIGHT2", 0x4002},
    {"GL_LIGHT3", 0x4003},
};

} // namespace

// Turns renderer bits into GL bits. 0x9 has bits 0 and 3 set and gives the vertex attribute and
// texture fetch barriers. The value for all barriers is matched as a whole, before the bits are
// looked at one by one.
unsigned int _convert_memory_barrier_type(unsigned int barriers) {
    if (barriers == RENDERER_ALL_BARRIERS) return GL_ALL_BARRIER_BITS;
    unsigned int gl_bits = 0;
    for (unsigned int i = 0; i < sizeof(GL_BARRIER_BITS) / sizeof(GL_BARRIER_BITS[0]); ++i)
        if (barriers & (1u << i)) gl_bits |= GL_BARRIER_BITS[i];
    // Bits beyond the table add nothing, so a mask with no listed bit gives 0.
    return gl_bits;
}

// The compare is exact and case-sensitive. Null and unknown names both give 0, which the callers
// test before they touch GL.
unsigned int _get_GL_state_by_name(const char* name) {
    if (!name) return 0;
    for (const NamedValue& s : GL_STATE_NAMES)
        if (std::strcmp(s.name, name) == 0) return s.value;
    return 0;
}

// ---- Blending ----

void RendererOpenGL::set_blend_state(bool state) {
    // The same field that enable_state("GL_BLEND") updates through cached_switch, so both ways of
    // switching blending keep the record in step with GL.
    _rec->ctx.blending = state;
    if (state)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

// The record keeps the renderer's codes, and only the call to GL uses translated enums.
// glBlendFunc applies the one pair to colour and alpha alike.
void RendererOpenGL::set_blend_factors(RENDERER_BLEND_FACTOR source, RENDERER_BLEND_FACTOR destination) {
    _rec->ctx.blend_src = source;
    _rec->ctx.blend_dst = destination;
    glBlendFunc(_get_GL_blend_factor(source), _get_GL_blend_factor(destination));
}

// The entry point is fetched at run time and may be null; the call then does nothing. The equation
// is not recorded in ctx, unlike the factors.
void RendererOpenGL::set_blend_equation(RENDERER_BLEND_EQUATION equation) {
    if (_rec->gl_funcs.glBlendEquation) _rec->gl_funcs.glBlendEquation(_get_GL_blend_equation(equation));
}

// The colour read by the constant colour and constant alpha factors, codes 10 to 13; the other
// factors ignore it.
void RendererOpenGL::set_blend_color(const vec4& color) {
    if (_rec->gl_funcs.glBlendColor) _rec->gl_funcs.glBlendColor(color.x, color.y, color.z, color.w);
}

// ---- Colour writes ----

void RendererOpenGL::set_color_buffer_writing_state(bool state) {
    // One value drives all four channels. The mask also applies to glClear, so with writing off a
    // colour clear leaves the buffer as it was.
    const GLboolean v = state ? GL_TRUE : GL_FALSE;
    glColorMask(v, v, v, v);
}

// Zero closes a channel and any other value opens it. The mask replaces the one from
// set_color_buffer_writing_state, since both set the same GL state.
void RendererOpenGL::set_color_mask(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    glColorMask(r, g, b, a);
}

// ---- Depth, clipping and polygon offset ----

void RendererOpenGL::set_depth_test_state(bool state) {
    // Goes by name so that enable_state also updates ctx.depth_test; a bare glEnable here would
    // leave the cached switch behind.
    if (state)
        enable_state("GL_DEPTH_TEST");
    else
        disable_state("GL_DEPTH_TEST");
}

void RendererOpenGL::set_depth_buffer_writing_state(bool state) {
    // The depth mask governs clears too: while it is off, glClear does not change the depth
    // buffer.
    _rec->ctx.depth_write = state;
    glDepthMask(state ? GL_TRUE : GL_FALSE);
}

// The record keeps the renderer's code, not the GL enum sent below.
void RendererOpenGL::set_depth_test_func(RENDERER_CMP_FUNC func) {
    _rec->ctx.depth_func = func;
    glDepthFunc(_get_GL_cmp_func(func));
}

// GL clamps both values to 0..1. Near may be larger than far, which reverses the depth mapping.
void RendererOpenGL::set_depth_range_f(float near_value, float far_value) {
    if (_rec->gl_funcs.glDepthRangef) _rec->gl_funcs.glDepthRangef(near_value, far_value);
}

// Only sets the value a later glClear writes; nothing is cleared here.
void RendererOpenGL::clear_depth_f(float depth) {
    if (_rec->gl_funcs.glClearDepthf) _rec->gl_funcs.glClearDepthf(depth);
}

// The bounds are compared with the depth already stored at the pixel, not with that of the
// incoming fragment. GL rejects a minimum above the maximum, and the bounds have no effect until
// set_depth_bounds_test_state turns the test on.
void RendererOpenGL::set_depth_bounds(float min_depth, float max_depth) {
    if (_rec->gl_funcs.glDepthBounds)
        _rec->gl_funcs.glDepthBounds(static_cast<double>(min_depth), static_cast<double>(max_depth));
}

// cached_switch has no field for this capability, so the switch lives in GL alone.
void RendererOpenGL::set_depth_bounds_test_state(bool state) {
    if (state)
        enable_state("GL_DEPTH_BOUNDS_TEST_EXT");
    else
        disable_state("GL_DEPTH_BOUNDS_TEST_EXT");
}

void RendererOpenGL::set_clip_control(RENDERER_CLIP_CONTROL_ORIGIN origin,
                                      RENDERER_CLIP_CONTROL_DEPTH_MODE depth_mode) {
    // Without the entry point GL keeps its current convention, which is lower left and -1..1
    // unless something else changed it.
    if (!_rec->gl_funcs.glClipControl) return;
    const GLenum gl_origin = origin == RENDERER_CLIP_CONTROL_UPPER_LEFT ? GL_UPPER_LEFT : GL_LOWER_LEFT;
    const GLenum gl_depth =
        depth_mode == RENDERER_CLIP_CONTROL_ZERO_TO_ONE ? GL_ZERO_TO_ONE : GL_NEGATIVE_ONE_TO_ONE;
    _rec->gl_funcs.glClipControl(gl_origin, gl_depth);
}

// GL adds factor times the polygon's depth slope plus units times the smallest depth step it can
// resolve. The pair is not recorded here, so the next rasterizer_apply_state sends the pending
// bias over it.
void RendererOpenGL::set_depth_bias_factors(float factor, float units) {
    glPolygonOffset(factor, units);
}

// Covers filled polygons only; GL has separate switches for polygons drawn as lines or points.
void RendererOpenGL::set_depth_bias_state(bool state) {
    if (state)
        enable_state("GL_POLYGON_OFFSET_FILL");
    else
        disable_state("GL_POLYGON_OFFSET_FILL");
}

// ---- Rasterizer: the setters only record; rasterizer_apply_state sends ----

void RendererOpenGL::rasterizer_set_cull_state(bool state) {
    _rec->rasterizer_pending.cull_enabled = state;
}

void RendererOpenGL::rasterizer_set_cull_face(RENDERER_POLYGON_FACE face) {
    _rec->rasterizer_pending.cull_face = face;
}

void RendererOpenGL::rasterizer_set_ccw(bool ccw) {
    _rec->rasterizer_pending.front_face_ccw = ccw;
}

// Face and mode are kept as a pair because glPolygonMode takes them together. A core profile
// accepts only both faces at once.
void RendererOpenGL::rasterizer_set_polygon_mode(RENDERER_POLYGON_FACE face, RENDERER_POLYGON_MODE mode) {
    _rec->rasterizer_pending.polygon_mode_face = face;
    _rec->rasterizer_pending.polygon_mode = mode;
}

void RendererOpenGL::rasterizer_set_msaa_state(bool state) {
    _rec->rasterizer_pending.multisampling_enabled = state;
}

// The bias also goes out at once, so a caller that never applies still gets it.
void RendererOpenGL::rasterizer_set_depth_bias(float factor, float units) {
    // Recorded as well as sent, so a later rasterizer_apply_state repeats this bias instead of
    // restoring an older one.
    _rec->rasterizer_pending.depth_bias_factor = factor;
    _rec->rasterizer_pending.depth_bias_units = units;
    glPolygonOffset(factor, units);
}

// Sends every pending value without comparing it with the applied one, then copies it field by
// field, so the applied record ends up equal to what was sent. The result is always 1.
int RendererOpenGL::rasterizer_apply_state() {
    const Renderer_Rasterizer_State& p = _rec->rasterizer_pending;
    Renderer_Rasterizer_State& a = _rec->rasterizer_applied;

    if (p.cull_enabled)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    a.cull_enabled = p.cull_enabled;

    // Sent even while culling is off: GL keeps the face and uses it once culling is enabled.
    glCullFace(_get_GL_polygon_face(p.cull_face));
    a.cull_face = p.cull_face;

    glFrontFace(p.front_face_ccw ? GL_CCW : GL_CW);
    a.front_face_ccw = p.front_face_ccw;

    glPolygonMode(_get_GL_polygon_face(p.polygon_mode_face), _get_GL_polygon_mode(p.polygon_mode));
    a.polygon_mode_face = p.polygon_mode_face;
    a.polygon_mode = p.polygon_mode;

    if (p.multisampling_enabled)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    a.multisampling_enabled = p.multisampling_enabled;

    // Sets the amounts only. Whether they act depends on GL_POLYGON_OFFSET_FILL, which
    // set_depth_bias_state switches.
    glPolygonOffset(p.depth_bias_factor, p.depth_bias_units);
    a.depth_bias_factor = p.depth_bias_factor;
    a.depth_bias_units = p.depth_bias_units;
    return 1;
}

// ---- Capabilities by name ----

namespace {

// The cached switch of a capability, null for those the cache does not keep.
bool* cached_switch(RendererOpenGLCtx& ctx, unsigned int cap) {
    // The result points into ctx, so the caller writes through it. A capability added here is kept
    // in step by enable_state and disable_state without further change.
    switch (cap) {
    case GL_DEPTH_TEST:
        return &ctx.depth_test;
    case GL_STENCIL_TEST:
        return &ctx.stencil_test;
    case GL_SCISSOR_TEST:
        return &ctx.scissor_test;
    case GL_BLEND:
        return &ctx.blending;
    case GL_DITHER:
        return &ctx.dithering;
    default:
        return nullptr;
    }
}

} // namespace

void RendererOpenGL::enable_state(const char* name) {
    const unsigned int cap = _get_GL_state_by_name(name);
    // An unknown name stops here, before GL or any record is touched.
    if (!cap) return;
    glEnable(cap);
    if (bool* cached = cached_switch(_rec->ctx, cap)) *cached = true;
    // Multisampling is kept in the rasterizer record instead of ctx. Without this line the next
    // rasterizer_apply_state would send the older pending value and undo the switch.
    if (cap == GL_MULTISAMPLE) _rec->rasterizer_pending.multisampling_enabled = true;
}

void RendererOpenGL::disable_state(const char* name) {
    const unsigned int cap = _get_GL_state_by_name(name);
    if (!cap) return;
    glDisable(cap);
    if (bool* cached = cached_switch(_rec->ctx, cap)) *cached = false;
    // Mirrors enable_state: the pending record must follow, or the next apply would turn
    // multisampling on again.
    if (cap == GL_MULTISAMPLE) _rec->rasterizer_pending.multisampling_enabled = false;
}

// ---- Lines ----

void RendererOpenGL::set_line_width(float width) {
    glLineWidth(width);
    // The width asked for; GL may round or clamp it when it draws.
    _rec->ctx.line_width = width;
}

// Each pattern bit covers factor pixels, lowest bit first: 0x00FF draws 8 pixels and skips 8 at
// factor 1, or 16 and 16 at factor 2. The pattern shows only while GL's line stipple capability is
// on, which this call does not change.
void RendererOpenGL::set_line_stipple(int factor, unsigned short pattern) {
    glLineStipple(factor, pattern);
    _rec->ctx.line_stipple_factor = factor;
    _rec->ctx.line_stipple_pattern = pattern;
}

// ---- Pipeline flush and the attribute stack ----

void RendererOpenGL::finish_pipeline() {
    // Blocks until GL has completed every earlier command.
    glFinish();
}

void RendererOpenGL::flush_pipeline() {
    // Hands the queued commands over and returns without waiting for them to complete.
    glFlush();
}

void RendererOpenGL::push_all_attribs() {
    // Saves GL's state only; ctx and the rasterizer records are not part of it.
    glPushAttrib(0xFFFFF);
    glPushMatrix();
}

void RendererOpenGL::pop_all_attribs() {
    // Undoes the pushes in reverse. glPopMatrix works on the stack of the current matrix mode, so
    // the mode has to be the one that was current at the push.
    glPopMatrix();
    glPopAttrib();
}

// ---- Memory barriers ----

void RendererOpenGL::memory_barrier(unsigned int barriers) {
    // Takes renderer bits and translates them, while memory_barrier_v2 passes GL bits straight
    // through.
    if (_rec->gl_funcs.glMemoryBarrier)
        _rec->gl_funcs.glMemoryBarrier(_convert_memory_barrier_type(barriers));
}

void RendererOpenGL::memory_barrier_v2(unsigned int gl_barriers) {
    if (_rec->gl_funcs.glMemoryBarrier) _rec->gl_funcs.glMemoryBarrier(gl_barriers);
}

// Any separator works because each name is searched for on its own: "GL_UNIFORM_BARRIER_BIT |
// GL_COMMAND_BARRIER_BIT" gives both bits. Unknown words add nothing, and null gives 0.
int RendererOpenGL::memory_barrier_mask_from_str(const char* names) {
    if (!names) return 0;
    unsigned int bits = std::strstr(names, "GL_ALL_BARRIER_BITS") ? GL_ALL_BARRIER_BITS : 0u;
    for (const NamedValue& b : GL_BARRIER_NAMES)
        if (std::strstr(names, b.name)) bits |= b.value;
    // The mask for all barriers has all 32 bits set and becomes -1 as an int; passed on to
    // memory_barrier_v2 it turns back into the full mask.
    return static_cast<int>(bits);
}

// ---- Mesh tasks and conservative rasterization ----

void RendererOpenGL::draw_mesh_tasks(RendererGpu*, unsigned int first, unsigned int count) {
    // Draws with whatever program is current in GL, so the mesh program has to be bound first. The
    // unnamed argument is not used.
    if (_rec->gl_funcs.glDrawMeshTasksNV) _rec->gl_funcs.glDrawMeshTasksNV(first, count);
}

void RendererOpenGL::conservative_rasterization_get_properties_nv(int* x_bits, int* y_bits, int* max_bits) {
    // GL leaves the value alone for an enum it does not know: start from 0.
    const GLenum names[3] = {0x9347, 0x9348, 0x9349};
    // Same order as names, so one index pairs each query with its output.
    int* out[3] = {x_bits, y_bits, max_bits};
    for (int i = 0; i < 3; ++i) {
        // Each output is optional; a null one skips its query.
        if (!out[i]) continue;
        GLint v = 0;
        glGetIntegerv(names[i], &v);
        *out[i] = v;
    }
}

// The counts must not be negative: the cast would turn -1 into 4294967295.
void RendererOpenGL::conservative_rasterization_set_sub_pixel_precision_bias_nv(int x_bits, int y_bits) {
    if (_rec->gl_funcs.glSubpixelPrecisionBiasNV)
        _rec->gl_funcs.glSubpixelPrecisionBiasNV(static_cast<GLuint>(x_bits), static_cast<GLuint>(y_bits));
}

// ---- Bindless textures ----

int RendererOpenGL::bindless_texture_make_resident(TextureData* texture) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!gl.glMakeTextureHandleResidentARB || !gl.glGetTextureHandleARB || !texture ||
        !texture->opengl_texture_id)
        return 0;
    // GL returns the same handle each time it is asked for the same texture. Once a handle exists,
    // the texture's parameters can no longer be changed.
    texture->bindless_handle = gl.glGetTextureHandleARB(texture->opengl_texture_id);
    gl.glMakeTextureHandleResidentARB(texture->bindless_handle);
    return 1;
}

// The handle stays stored: the texture keeps it for a later residency.
int RendererOpenGL::bindless_texture_make_non_resident(TextureData* texture) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!gl.glMakeTextureHandleNonResidentARB || !texture) return 0;
    // No handle was ever stored, so there is nothing to release, and that counts as success.
    if (texture->bindless_handle == 0) return 1;
    gl.glMakeTextureHandleNonResidentARB(texture->bindless_handle);
    return 1;
}

} // namespace ksc
