// Fixed-function work of the OpenGL renderer: lights and material, the legacy matrices, immediate
// lines and triangles, bitmap-font text through freeglut, the shadow-mapping passes and the patch
// size. These talk to GL directly and leave the state cache alone.
#include "renderer_opengl/internal/ksc_renderer_opengl_pipeline.h"

#include "gpu/ksc_font_data.h"
#include "gpu/ksc_gpu_program_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "base/ksc_x_connection.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>

namespace ksc {

namespace {

void to_floats(const vec4& v, float out[4]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

// GL numbers its lights consecutively, so light 2 is GL_LIGHT0 + 2. The light's position passes
// through here too, since GL takes it by the same call.
void light_color(unsigned int light, GLenum kind, const vec4& color) {
    float c[4];
    to_floats(color, c);
    glLightfv(GL_LIGHT0 + light, kind, c);
}

void material_color(GLenum face, GLenum kind, const vec4& color) {
    float c[4];
    to_floats(color, c);
    glMaterialfv(face, kind, c);
}

// Leaves the given matrix mode selected, so a caller that loads several ends in the mode of the
// last.
void load_identity(GLenum mode) {
    glMatrixMode(mode);
    glLoadIdentity();
}

// freeglut ends the process when glutInit cannot open its display and when it is called twice, so
// it runs once, only after the display is known to open. The display is the one of the current
// context; without one, the environment's.
std::mutex g_glut_lock;
// Guarded by g_glut_lock. It also becomes true when glutInit was found to have run elsewhere. A
// display that fails to open is not remembered, so the next text call tries again.
bool g_glut_ready = false;

bool glut_ready() {
    std::lock_guard<std::mutex> guard(g_glut_lock);
    if (g_glut_ready) return true;
    if (glutGet(GLUT_INIT_STATE)) {
        g_glut_ready = true;
        return true;
    }
    // Null when no context is current. The name then stays empty and the probe opens the default
    // display.
    Display* current = glXGetCurrentDisplay();
    char display_name[256] = {0};
    if (current) snprintf(display_name, sizeof(display_name), "%s", DisplayString(current));
    Display* probe = ksc::x_open_display(display_name[0] ? display_name : nullptr);
    if (!probe) return false;
    // The name the default display resolved to is copied so that glutInit opens that same one.
    // This has to come before the close, because DisplayString points into the probe's own memory.
    if (!display_name[0]) snprintf(display_name, sizeof(display_name), "%s", DisplayString(probe));
    ksc::x_close_display(probe);

    char arg0[] = "kestrun";
    char arg1[] = "-display";
    char* argv[] = {arg0, arg1, display_name, nullptr};
    // Counts the three strings and leaves out the null that ends the array.
    int argc = 3;
    glutInit(&argc, argv);
    g_glut_ready = true;
    return true;
}

// Runs to the terminating zero byte, and each character moves the raster position on for the next.
// The unsigned cast keeps bytes above 127 from turning negative.
void draw_bitmap_text(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, *c);
}

// Texture parameters belong to the texture object, so this changes the 2D texture bound on the
// active unit, and the caller must bind the right one first. Mode 0 switches the comparison off
// and leaves the other two parameters as they were.
void set_depth_compare(GLint mode, GLint depth_texture_mode) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, mode);
    if (mode) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, depth_texture_mode);
    }
}

// 0 disables culling, 1 culls back faces, 2 front faces; anything else leaves culling alone.
void apply_cull_mode(int cull_mode) {
    switch (cull_mode) {
    case 0:
        glDisable(GL_CULL_FACE);
        break;
    case 1:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    case 2:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        break;
    }
}

// Prepares a pass that writes depth only: colour writes are masked off and the nearest depth wins.
void zpass_begin() {
    glDisable(GL_BLEND);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    // Depth writes must be on before the clear below, because GL applies the depth mask to clears
    // as well.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
}

// Gives colour writes back. Depth test and depth writes stay on and blending stays off, so a
// caller that wants blending must enable it again.
void zpass_end() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_LESS);
}

} // namespace

// ---- Lights and material ----

void RendererOpenGL::light_set_colors(unsigned int light, const vec4& ambient, const vec4& diffuse,
                                      const vec4& specular) {
    light_color(light, GL_AMBIENT, ambient);
    light_color(light, GL_DIFFUSE, diffuse);
    light_color(light, GL_SPECULAR, specular);
}

void RendererOpenGL::light_set_ambient(unsigned int light, const vec4& color) {
    light_color(light, GL_AMBIENT, color);
}

void RendererOpenGL::light_set_diffuse(unsigned int light, const vec4& color) {
    light_color(light, GL_DIFFUSE, color);
}

void RendererOpenGL::light_set_specular(unsigned int light, const vec4& color) {
    light_color(light, GL_SPECULAR, color);
}

// GL transforms the position by the model-view matrix current at this call, so the view has to be
// loaded first for a light placed in world coordinates.
void RendererOpenGL::light_set_position(unsigned int light, const vec4& position) {
    light_color(light, GL_POSITION, position);
}

void RendererOpenGL::light_model_double_side(bool state) {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, state ? 1 : 0);
}

void RendererOpenGL::material_set_colors(const vec4& ambient, const vec4& diffuse, const vec4& specular,
                                         float shininess) {
    material_color(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    material_color(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    material_color(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void RendererOpenGL::material_set_ambient(const vec4& color, RENDERER_POLYGON_FACE face) {
    material_color(_get_GL_polygon_face(face), GL_AMBIENT, color);
}

void RendererOpenGL::material_set_diffuse(const vec4& color, RENDERER_POLYGON_FACE face) {
    material_color(_get_GL_polygon_face(face), GL_DIFFUSE, color);
}

void RendererOpenGL::material_set_specular(const vec4& color, RENDERER_POLYGON_FACE face) {
    material_color(_get_GL_polygon_face(face), GL_SPECULAR, color);
}

// GL accepts 0 to 128 here; for a value outside that range it raises an error and keeps the old
// one.
void RendererOpenGL::material_set_shininess(float shininess) {
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// ---- Legacy matrices ----

// Without a view, the model is multiplied onto whatever model-view matrix is current.
void RendererOpenGL::gl2_matrix_load(float* projection, float* view, float* model, float* texture) {
    if (projection) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
    }
    if (view || model) {
        glMatrixMode(GL_MODELVIEW);
        // With both given, the result is view * model, so a vertex meets the model first and the
        // view second. A null pointer leaves its matrix untouched.
        if (view) glLoadMatrixf(view);
        if (model) glMultMatrixf(model);
    }
    if (texture) {
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(texture);
    }
}

void RendererOpenGL::gl2_matrix_load_identity(bool projection, bool model_view, bool texture) {
    if (projection) load_identity(GL_PROJECTION);
    if (model_view) load_identity(GL_MODELVIEW);
    if (texture) load_identity(GL_TEXTURE);
}

// ---- Immediate lines and triangles ----

void RendererOpenGL::render_line(const vec4& p0, const vec4& color0, const vec4& p1, const vec4& color1) {
    float v[4];
    glBegin(GL_LINES);
    // GL takes the current colour when a vertex is sent, so each colour goes before its point.
    // After the call, color1 is still the current colour.
    to_floats(color0, v);
    glColor4fv(v);
    to_floats(p0, v);
    glVertex4fv(v);
    to_floats(color1, v);
    glColor4fv(v);
    to_floats(p1, v);
    glVertex4fv(v);
    glEnd();
}

// A triangle in a 200-pixel band across the middle of the viewport, on its own cleared background.
// Both matrix stacks and the program in use are saved as well as the attributes, so the caller's
// drawing state comes back whole whatever matrix mode it was in.
void RendererOpenGL::render_triangle_gl2(const vec4& p0, const vec4& color0, const vec4& p1,
                                         const vec4& color1, const vec4& p2, const vec4& color2) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    // The attribute stack does not hold the program in use, so it is read here and set again at
    // the end.
    GLint program = 0;
    if (gl.glUseProgram) glGetIntegerv(GL_CURRENT_PROGRAM, &program);

    // Pushed before the first glMatrixMode, so that the pop brings back the caller's matrix mode
    // along with the other attributes.
    glPushAttrib(0xFFFFF);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // In a viewport 600 pixels high the band starts at 600 / 2 - 100 = 200 and ends at 400. A
    // viewport lower than 200 pixels gives a negative start: 100 gives -50.
    const int band_y = vp[3] / 2 - 100;
    glViewport(0, band_y, vp[2], 200);
    // A clear ignores the viewport, so the scissor box is what confines the background colour to
    // the band.
    glScissor(0, band_y, vp[2], 200);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    if (gl.glActiveTexture) gl.glActiveTexture(GL_TEXTURE0);
    // Texture 0 is bound and texturing disabled on unit 0, so the triangle shows its vertex
    // colours alone.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    if (gl.glUseProgram) gl.glUseProgram(0);

    glClearColor(0.4f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(color0.x, color0.y, color0.z);
    glVertex3f(p0.x, p0.y, p0.z);
    glColor3f(color1.x, color1.y, color1.z);
    glVertex3f(p1.x, p1.y, p1.z);
    glColor3f(color2.x, color2.y, color2.z);
    glVertex3f(p2.x, p2.y, p2.z);
    glEnd();

    // Each pop names its own stack, and only then does the attribute pop restore the mode the
    // caller had selected.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    if (gl.glUseProgram) gl.glUseProgram(static_cast<GLuint>(program));
}

// With both matrices at identity, the corners are clip coordinates: red at the bottom left, green
// at the top middle and blue at the bottom right of the viewport. The identity matrices and the
// blue colour remain after the call.
void RendererOpenGL::gl1_draw_rgb_triangle_v1() {
    load_identity(GL_PROJECTION);
    load_identity(GL_MODELVIEW);
    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glVertex4f(-1.0f, -1.0f, 0.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glVertex4f(0.0f, 1.0f, 0.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    glVertex4f(1.0f, -1.0f, 0.0f, 1.0f);
    glEnd();
}

// ---- Bitmap-font text ----

// x and y count from the top-left corner of the font's viewport. A viewport of size 0 at the target
// point makes the raster position land exactly there.
int RendererOpenGL::font_bitmap_linux_render(FontData* font, int x, int y, float r, float g, float b, float a,
                                             const char* text, unsigned int length) {
    // The length is tested only for zero; the drawing itself needs zero-terminated text. The
    // freeglut check comes last, so a call with nothing to draw does not open a display.
    if (!text || !length || !font || !glut_ready()) return 0;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // GL stores the current colour together with the raster position, so the colour must be set
    // before glRasterPos4f.
    glColor4f(r, g, b, a);
    glPushAttrib(GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    load_identity(GL_PROJECTION);
    load_identity(GL_MODELVIEW);
    // GL counts y upwards, so the distance from the top is subtracted. With a viewport at 0,
    // height 600, font size 16 and y = 10, the raster position lands at 0 + 600 - 16 - 10 - 1 =
    // 573.
    glViewport(x + font->viewport_x - 1, font->viewport_y + font->viewport_height - font->size - y - 1, 0, 0);
    glRasterPos4f(0.0f, 0.0f, 0.0f, 1.0f);
    // The raster position is kept in window coordinates, so restoring the viewport does not move
    // it.
    glPopAttrib();
    draw_bitmap_text(text);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return 1;
}

int RendererOpenGL::font_bitmap_linux_render_3d(FontData* font, float x, float y, float z, float r, float g,
                                                float b, float a, const char* text, unsigned int length) {
    if (!text || !length || !font || !glut_ready()) return 0;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColor4f(r, g, b, a);
    // The point goes through the caller's model-view and projection matrices. If it is clipped, GL
    // marks the raster position invalid and the bitmaps are not drawn.
    glRasterPos4f(x, y, z, 1.0f);
    draw_bitmap_text(text);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return 1;
}

// ---- Shadow mapping ----

void RendererOpenGL::shadow_map_bind(GpuRenderTarget* target, unsigned int unit) {
    if (!target) return;
    if (_rec->gl_funcs.glActiveTexture) _rec->gl_funcs.glActiveTexture(GL_TEXTURE0 + unit);
    const GLuint depth = target->gl_get_depth_texture();
    GLint previous = 0;
    // Bindings are kept per texture unit, so this must be read after the unit was selected.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    const bool swap = static_cast<GLuint>(previous) != depth;
    if (swap) glBindTexture(GL_TEXTURE_2D, depth);
    set_depth_compare(GL_COMPARE_R_TO_TEXTURE, GL_RED);
    if (swap) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void RendererOpenGL::shadow_map_unbind(GpuRenderTarget* target, unsigned int unit) {
    if (!target) return;
    if (_rec->gl_funcs.glActiveTexture) _rec->gl_funcs.glActiveTexture(GL_TEXTURE0 + unit);
    const GLuint depth = target->gl_get_depth_texture();
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    const bool swap = static_cast<GLuint>(previous) != depth;
    if (swap) glBindTexture(GL_TEXTURE_2D, depth);
    // Without comparison, a shader that samples the texture gets the stored depth instead of a
    // comparison result.
    set_depth_compare(0, 0);
    if (swap) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// The scene is drawn again over the depth laid down before, so only equal depths pass.
void RendererOpenGL::shadow_mapping_prepare_light_pass(GpuRenderTarget* target, unsigned int unit,
                                                       const mat4& light_projection, const mat4& light_view,
                                                       GpuProgramData* program) {
    GpuProgramHold hold(program);
    // The depth state is set before the null check, so a light pass without a target still draws
    // only at equal depths.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_EQUAL);
    if (!target) return;

    // Clip coordinates of the light to texture coordinates, from the camera's eye space.
    const mat4 bias(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f,
                    1.0f);
    // The inverse is taken on a local copy, which leaves the renderer's view matrix as it is.
    mat4 inverse_view = get_view_matrix();
    inverse_view.inverse();
    // Read from the right: camera eye space to world, world to light view, light view to light
    // clip space, then the bias. The bias halves and shifts, so -1 becomes -1 * 0.5 + 0.5 = 0 and
    // 1 becomes 1.
    const mat4 texture_matrix = bias * light_projection * light_view * inverse_view;
    if (program) program->set_uniform_4x4f("ksl3d_TextureMatrix", texture_matrix.ptr());

    if (_rec->gl_funcs.glActiveTexture) _rec->gl_funcs.glActiveTexture(GL_TEXTURE0 + unit);
    // Stays bound for the scene draw, unlike in shadow_map_bind(). The finishing call relies on
    // that binding.
    glBindTexture(GL_TEXTURE_2D, target->gl_get_depth_texture());
    set_depth_compare(GL_COMPARE_R_TO_TEXTURE, GL_LUMINANCE);
}

void RendererOpenGL::shadow_mapping_finish_light_pass(GpuRenderTarget* target, unsigned int unit) {
    if (target) {
        if (_rec->gl_funcs.glActiveTexture) _rec->gl_funcs.glActiveTexture(GL_TEXTURE0 + unit);
        // Acts on whatever texture is bound on this unit, so the unit must still hold the depth
        // texture that the prepare call bound.
        set_depth_compare(0, 0);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

void RendererOpenGL::shadow_mapping_enable_zpass_states() {
    zpass_begin();
    apply_cull_mode(1);
}

void RendererOpenGL::shadow_mapping_disable_zpass_states() {
    zpass_end();
    glDisable(GL_CULL_FACE);
}

// Lets the caller choose what is culled while depth is laid down; with 2, the front faces are
// dropped and depth comes from the back faces.
void RendererOpenGL::shadow_mapping_enable_zpass_states_v2(int cull_mode) {
    zpass_begin();
    apply_cull_mode(cull_mode);
}

// The mode given here is the culling that remains after the pass, where the first version turns
// culling off.
void RendererOpenGL::shadow_mapping_disable_zpass_states_v2(int cull_mode) {
    zpass_end();
    apply_cull_mode(cull_mode);
}

// ---- Tessellation ----

// Without tessellation there is nothing to send nor any limit to read.
void RendererOpenGL::tessellation_set_num_patch_vertices(int count) {
    if (!_rec->gl_funcs.glPatchParameteri) return;
    GLint max_vertices = 0;
    glGetIntegerv(GL_MAX_PATCH_VERTICES, &max_vertices);
    // GL rejects a patch size above its limit, so the count is lowered: 64 with a limit of 32
    // sends 32 and logs a warning.
    if (max_vertices < count) {
        k_log_warning("GL_PATCH_VERTICES value (%d) set to GL_MAX_PATCH_VERTICES (%d)", count, max_vertices);
        count = max_vertices;
    }
    _rec->gl_funcs.glPatchParameteri(GL_PATCH_VERTICES, count);
}

} // namespace ksc
