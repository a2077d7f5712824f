// The OpenGL 2 back end of kvg: one shader program that paints gradients under a scissor, fans and
// strokes counted in the stencil buffer.
#include "kvg_internal.h"

#include <vector>

namespace kvg {
namespace {

// Turns the calls and vertices gathered in a Context into GL draws. backend_create builds the
// program, the vertex buffer and the glyph atlas, backend_upload_glyph fills parts of that atlas,
// and backend_flush uploads the vertices once and replays the calls in order, since later shapes
// blend over earlier ones. For each call the uniforms are set first, then draw_fill or draw_stroke
// issues the triangles. Both stencil techniques expect zeros in the stencil buffer when they start
// and put zeros back, which is what lets calls follow each other without a clear. The vertex
// shader maps frame coordinates with y down, so (0, 0) lands at the top left, clip position (-1,
// 1).
const char* const kVertexShader =
    "uniform vec4 view;\n"
    "attribute vec2 pos;\n"
    "attribute vec2 uv;\n"
    "varying vec2 fpos;\n"
    "varying vec2 fuv;\n"
    "void main() {\n"
    "  fpos = pos;\n"
    "  fuv = uv;\n"
    "  gl_Position = vec4(2.0 * pos.x / view.x - 1.0, 1.0 - 2.0 * pos.y / view.y, 0.0, 1.0);\n"
    "}\n";

// frag[0..1]: frame to paint rows; [2..3]: frame to scissor rows; [4]: scissor half size, paint kind;
// [5..6]: paint parameters; [7..8]: inner and outer colour, premultiplied. Kind 3 is text: the inner
// colour times the atlas coverage; for the other kinds the second texture coordinate is the edge
// coverage.
const char* const kFragmentShader =
    "uniform vec4 frag[9];\n"
    "uniform sampler2D atlas;\n"
    "varying vec2 fpos;\n"
    "varying vec2 fuv;\n"
    "float box_distance(vec2 p, vec2 half_size, float r) {\n"
    "  vec2 q = abs(p) - (half_size - vec2(r));\n"
    "  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;\n"
    "}\n"
    "void main() {\n"
    "  vec3 h = vec3(fpos, 1.0);\n"
    "  vec2 sp = abs(vec2(dot(frag[2].xyz, h), dot(frag[3].xyz, h))) - frag[4].xy;\n"
    "  float clip = frag[4].x < 0.0 ? 1.0 : clamp(0.5 - sp.x, 0.0, 1.0) * clamp(0.5 - sp.y, 0.0, 1.0);\n"
    "  vec2 p = vec2(dot(frag[0].xyz, h), dot(frag[1].xyz, h));\n"
    "  float t;\n"
    "  if (frag[4].z > 2.5) {\n"
    "    gl_FragColor = frag[7] * texture2D(atlas, fuv).a * clip;\n"
    "    return;\n"
    "  }\n"
    "  if (frag[4].z < 0.5) {\n"
    "    vec2 d = frag[5].zw - frag[5].xy;\n"
    "    t = clamp(dot(p - frag[5].xy, d) / max(dot(d, d), 1e-6), 0.0, 1.0);\n"
    "  } else if (frag[4].z < 1.5) {\n"
    "    t = clamp((length(p - frag[5].xy) - frag[5].z) / max(frag[5].w - frag[5].z, 1e-6), 0.0, 1.0);\n"
    "  } else {\n"
    "    float f = max(frag[6].y, 1.0);\n"
    "    vec2 half_size = frag[5].zw * 0.5;\n"
    "    float r = min(frag[6].x, min(abs(half_size.x), abs(half_size.y)));\n"
    "    t = clamp((box_distance(p - frag[5].xy - half_size, abs(half_size), r) + f * 0.5) / f, 0.0, 1.0);\n"
    "  }\n"
    "  gl_FragColor = mix(frag[7], frag[8], t) * (clip * fuv.y);\n"
    "}\n";

// Returns 0 on failure, with the shader object already deleted, so the caller only has to release
// the shaders that did compile. The null length array makes GL read the source up to its
// terminating zero.
GLuint compile(const GlFuncs& gl, GLenum type, const char* source) {
    const GLuint shader = gl.CreateShader(type);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Tests pointers only and makes no GL call, so backend_create can refuse a table before any object
// exists.
bool complete(const GlFuncs& g) {
    return g.CreateShader && g.ShaderSource && g.CompileShader && g.GetShaderiv && g.DeleteShader &&
           g.CreateProgram && g.AttachShader && g.BindAttribLocation && g.LinkProgram && g.GetProgramiv &&
           g.DeleteProgram && g.UseProgram && g.GetUniformLocation && g.Uniform4fv && g.GenBuffers &&
           g.DeleteBuffers && g.BindBuffer && g.BufferData && g.VertexAttribPointer &&
           g.EnableVertexAttribArray && g.DisableVertexAttribArray && g.StencilOpSeparate;
}

// Matches the blend function GL_ONE, GL_ONE_MINUS_SRC_ALPHA set in backend_flush: (1, 0.5, 0, 0.5)
// becomes (0.5, 0.25, 0, 0.5). The shader can then scale all four channels by coverage, and
// gradients towards a transparent colour do not pick up that colour's hue.
Color premultiplied(Color c) {
    return Color{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

// The call stores transforms from paint and scissor space to the frame, while the shader starts
// from a frame position, hence the two inversions. A negative scissor_ext[0] switches clipping
// off. Otherwise the scissor edge is a ramp one unit wide: with a half size of 50, a point 50 from
// the centre gets 0.5, one at 49.5 gets 1 and one at 50.5 gets 0.
void set_uniforms(Context* ctx, const Call& call) {
    float inv[6], sinv[6];
    invert(call.paint.xform, inv);
    invert(call.scissor_xform, sinv);
    const Paint& p = call.paint;
    const Color in = premultiplied(p.inner), out = premultiplied(p.outer);
    // Nine vec4s in the order the shader indexes them; the zeros pad each one to four floats and
    // must stay. A transform row takes every second element, so an inverse that moves by (-10,
    // -20) gives rows (1, 0, -10) and (0, 1, -20). The paint kind travels as a float, which the
    // shader compares against halves such as 0.5 and 1.5.
    const float frag[36] = {inv[0],
                            inv[2],
                            inv[4],
                            0,
                            inv[1],
                            inv[3],
                            inv[5],
                            0,
                            sinv[0],
                            sinv[2],
                            sinv[4],
                            0,
                            sinv[1],
                            sinv[3],
                            sinv[5],
                            0,
                            call.scissor_ext[0],
                            call.scissor_ext[1],
                            static_cast<float>(p.kind),
                            0,
                            p.p[0],
                            p.p[1],
                            p.p[2],
                            p.p[3],
                            p.p[4],
                            p.p[5],
                            0,
                            0,
                            in.r,
                            in.g,
                            in.b,
                            in.a,
                            out.r,
                            out.g,
                            out.b,
                            out.a};
    ctx->gl.Uniform4fv(ctx->loc_frag, 9, frag);
}

// Leaves the stencil test disabled and colour writes on, as the next call expects.
void draw_fill(Context* ctx, const Call& call) {
    const GLint fringe_first = static_cast<GLint>(call.fringe.first);
    const GLsizei fringe_count = static_cast<GLsizei>(call.fringe.count);
    // A direct shape needs no winding count, because a convex fan touches each pixel once and so
    // blends once. This branch reads fans[0], so a direct call must hold at least one fan.
    if (call.direct) {
        glDrawArrays(GL_TRIANGLE_FAN, static_cast<GLint>(call.fans[0].first),
                     static_cast<GLsizei>(call.fans[0].count));
        if (fringe_count) glDrawArrays(GL_TRIANGLES, fringe_first, fringe_count);
        return;
    }
    // Count windings in the stencil, then cover every pixel whose count is not zero and clear it.
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xff);
    glStencilFunc(GL_ALWAYS, 0, 0xff);
    // The fans may overlap and reach outside the shape, so they must only count, not paint.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Triangles facing one way add and those facing the other way subtract. Two nested squares
    // wound alike count 2 in the middle, which is filled; wound oppositely they give 1 - 1 = 0, a
    // hole. The wrapping variants let a count pass below zero and come back, where clamping would
    // lose it.
    ctx->gl.StencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    ctx->gl.StencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    for (const Range& r : call.fans)
        glDrawArrays(GL_TRIANGLE_FAN, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (fringe_count) {
        // Edges blend only outside the filled area.
        glStencilFunc(GL_EQUAL, 0, 0xff);
        // Replaces the separate front and back operations, so the fringe leaves the counts intact
        // for the cover step. The fringe has to come before the cover, which erases the counts
        // that mark the inside.
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glDrawArrays(GL_TRIANGLES, fringe_first, fringe_count);
    }
    glStencilFunc(GL_NOTEQUAL, 0, 0xff);
    // Zero in all three cases, so painting and clearing happen in one pass. The cover strip must
    // enclose all the fans: a count left outside it would show up in the next stencilled call.
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(call.cover.first), 4);
    glDisable(GL_STENCIL_TEST);
}

void draw_stroke(Context* ctx, const Call& call) {
    const GLint first = static_cast<GLint>(call.tris.first);
    const GLsizei count = static_cast<GLsizei>(call.tris.count);
    // Without the flag, overlapping triangles blend more than once, which shows only where the
    // paint or edge coverage is translucent.
    if (!(ctx->flags & STENCIL_STROKES)) {
        glDrawArrays(GL_TRIANGLES, first, count);
        return;
    }
    // Each pixel once, where the triangles of joins and segments overlap; then the marks are cleared.
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xff);
    glStencilFunc(GL_EQUAL, 0, 0xff);
    // The first triangle to reach a pixel raises its count to 1, and later ones fail the test for
    // 0. At alpha 0.5, an overlap thus stays at 0.5 instead of building up to 0.75.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glDrawArrays(GL_TRIANGLES, first, count);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0xff);
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    // The same triangles again, with colour off, reach exactly the pixels marked before, so no
    // separate cover shape is needed.
    glDrawArrays(GL_TRIANGLES, first, count);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
}

} // namespace

// Needs a current GL context. The program and the other GL names are stored in the context only
// once linking has succeeded, and each failure path deletes what it made.
bool backend_create(Context* ctx) {
    const GlFuncs& gl = ctx->gl;
    if (!complete(gl)) return false;
    const GLuint vs = compile(gl, GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(gl, GL_FRAGMENT_SHADER, kFragmentShader);
    // Either shader may have compiled alone, so the survivor is deleted here.
    if (!vs || !fs) {
        if (vs) gl.DeleteShader(vs);
        if (fs) gl.DeleteShader(fs);
        return false;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // Attribute locations take effect at link time, so these must precede LinkProgram;
    // backend_flush relies on 0 and 1.
    gl.BindAttribLocation(program, 0, "pos");
    gl.BindAttribLocation(program, 1, "uv");
    gl.LinkProgram(program);
    // The program keeps attached shaders alive, so these only mark them to go away with it.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        gl.DeleteProgram(program);
        return false;
    }
    ctx->program = program;
    ctx->loc_view = gl.GetUniformLocation(program, "view");
    ctx->loc_frag = gl.GetUniformLocation(program, "frag");
    gl.GenBuffers(1, &ctx->buffer);
    // The glyph atlas: 8-bit coverage in the alpha channel, cleared to nothing.
    std::vector<unsigned char> blank(static_cast<size_t>(ATLAS_SIZE) * ATLAS_SIZE, 0);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &ctx->atlas);
    glBindTexture(GL_TEXTURE_2D, ctx->atlas);
    // The default minifying filter expects mipmaps, and with only level 0 present the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, ATLAS_SIZE, ATLAS_SIZE, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 blank.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return true;
}

// Copies a w by h block of 8-bit coverage into the atlas at (x, y), and puts back the texture
// binding and the unpack settings it changed. A pitch below w, including a negative one, is
// ignored.
void backend_upload_glyph(Context* ctx, int x, int y, int w, int h, const unsigned char* pixels, int pitch) {
    if (!ctx->atlas || pitch < w) return;
    GLint previous = 0, row_length = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(GL_TEXTURE_2D, ctx->atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length counts pixels, which equals bytes here at one byte each: with pitch 16 and w 10,
    // GL reads 10 and skips 6. Alignment 1 stops GL from rounding an odd pitch such as 13 up to
    // 16.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// Zeroes each name after deletion, so a second call does nothing. The context that owns the
// objects must be current.
void backend_destroy(Context* ctx) {
    if (ctx->atlas) glDeleteTextures(1, &ctx->atlas);
    ctx->atlas = 0;
    if (ctx->buffer) ctx->gl.DeleteBuffers(1, &ctx->buffer);
    if (ctx->program) ctx->gl.DeleteProgram(ctx->program);
    ctx->buffer = 0;
    ctx->program = 0;
}

// Draws everything recorded but does not empty the lists; that is left to the caller.
void backend_flush(Context* ctx) {
    if (ctx->calls.empty() || ctx->verts.empty()) return;
    const GlFuncs& gl = ctx->gl;
    // Read before anything below changes them, to be compared at the end.
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE);
    const GLboolean blend = glIsEnabled(GL_BLEND), scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLboolean stencil = glIsEnabled(GL_STENCIL_TEST);
    GLint previous_program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous_program);

    glDisable(GL_DEPTH_TEST);
    // Winding counts need both faces; culling would drop either the increments or the decrements.
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.UseProgram(ctx->program);
    const float view[4] = {ctx->view_w, ctx->view_h, 0, 0};
    gl.Uniform4fv(ctx->loc_view, 1, view);
    GLint previous_vertex_array = 0;
    if (gl.BindVertexArray) {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous_vertex_array);
        // Comes before the attribute setup, because enabled arrays and pointers belong to the
        // bound vertex array.
        gl.BindVertexArray(0);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, ctx->buffer);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ctx->verts.size() * sizeof(float)),
                  ctx->verts.data(), GL_STREAM_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    // Each vertex is four floats, position then texture coordinate, so the stride is 16 bytes and
    // the second attribute starts at byte 8. The ranges in a call count these vertices, not
    // floats.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                           reinterpret_cast<const void*>(2 * sizeof(float)));
    GLint previous_texture = 0, previous_unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previous_unit);
    // Unit 0 is the one the atlas sampler reads, as a sampler uniform starts at 0 after linking
    // and is not set elsewhere here.
    gl.ActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
    glBindTexture(GL_TEXTURE_2D, ctx->atlas);
    for (const Call& call : ctx->calls) {
        set_uniforms(ctx, call);
        if (call.kind == Call::FILL)
            draw_fill(ctx, call);
        else
            draw_stroke(ctx, call);
    }
    gl.DisableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (gl.BindVertexArray) gl.BindVertexArray(static_cast<GLuint>(previous_vertex_array));
    gl.UseProgram(static_cast<GLuint>(previous_program));

    // Only differences are undone: depth, culling and scissor were turned off above, blending was
    // turned on, and the stencil paths end with their test disabled.
    if (depth) glEnable(GL_DEPTH_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    if (!blend) glDisable(GL_BLEND);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (stencil) glEnable(GL_STENCIL_TEST);
}

} // namespace kvg
