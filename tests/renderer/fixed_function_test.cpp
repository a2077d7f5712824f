// Fixed-function work of the OpenGL renderer on a real Mesa compatibility context: lighting and
// material, legacy matrices, immediate lines and triangles, bitmap-font text, the shadow-mapping
// passes and the patch size.
#include <gtest/gtest.h>

#include "gl_immediate_draw.h"
#include "kstest_log.h"
#include "gl_test_window.h"
#include "gpu/ksc_font_data.h"
#include "gpu/ksc_gpu_program_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "kstest_math.h"

#include <GL/glext.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kstest::compat_context;
using kstest::draw_rect;
using kstest::floats_of;
using kstest::gl_float;
using kstest::gl_floats;
using kstest::gl_int;
using kstest::GLTestWindow;
using kstest::GLWindowOptions;
using kstest::pixel;
using kstest::Rgba;
using kstest::RgbaNear;
using kstest::sample_matrix;

// Alpha is 255 in these colours because the clears and draws compared with them use alpha 1.
const Rgba BLACK{0, 0, 0, 255};
const Rgba RED{255, 0, 0, 255};
const Rgba GREEN{0, 255, 0, 255};
const Rgba BLUE{0, 0, 255, 255};

// A full-window quad facing +Z, wound either way, with its normal towards the viewer.
void lit_quad(bool ccw) {
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    if (ccw) {
        // Counterclockwise as seen from +Z, which GL takes for a front face by default.
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(-1, 1, 0);
    } else {
        // The same four corners in the opposite order, so GL takes the quad for a back face while
        // the normal stays as it was.
        glVertex3f(-1, -1, 0);
        glVertex3f(-1, 1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(1, -1, 0);
    }
    glEnd();
}

// ---- Lights and material ----

TEST(FixedFunction, LightAndMaterialShadeTheQuad) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const ksc::vec4 none(0, 0, 0, 1);
    r->light_set_colors(0, none, ksc::vec4(1, 1, 1, 1), none);
    // Green goes in first and the two calls below must replace it, one face each. A green pixel
    // would mean that a face kept the old colour.
    r->material_set_colors(none, ksc::vec4(0, 1, 0, 1), none, 10.0f);
    r->material_set_diffuse(ksc::vec4(1, 0, 0, 1), ksc::RENDERER_POLYGON_FACE_FRONT);
    r->material_set_diffuse(ksc::vec4(0, 0, 1, 1), ksc::RENDERER_POLYGON_FACE_BACK);
    r->enable_state("GL_LIGHTING");
    r->enable_state("GL_LIGHT0");

    // A directional light from the viewer's side or from behind; two-sided lighting takes the back
    // material and the flipped normal for back faces.
    struct {
        const char* what;
        // Sign of the light's direction along Z. The quad's normal is +Z, so 1 gives a full
        // diffuse term and -1 gives a negative one, which GL clamps to 0. With two-sided lighting
        // a back face uses the normal -Z, and the two results swap.
        float light_z;
        bool two_sided;
        bool ccw;
        Rgba expected;
    } cases[] = {
        {"front face lit from the front", 1, false, true, RED},
        {"one-sided: a back face uses the front side", 1, false, false, RED},
        {"front face lit from behind", -1, false, true, BLACK},
        {"two-sided: back face lit from behind", -1, true, false, BLUE},
        {"two-sided: back face lit from the front", 1, true, false, BLACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A w of 0 makes the position a direction, so the distance to the quad plays no part.
        r->light_set_position(0, ksc::vec4(0, 0, c.light_z, 0));
        r->light_model_double_side(c.two_sided);
        // Grey, so that a quad that was not drawn cannot pass for the expected black. The depth is
        // cleared too: each quad lies at the same z, and would fail a less-than test against the
        // one before it.
        r->clear_color_depth_buffers(0.5f, 0.5f, 0.5f, 1.0f, 1.0f);
        lit_quad(c.ccw);
        EXPECT_TRUE(RgbaNear(pixel(r, 32, 24), c.expected));
        EXPECT_EQ(gl_int(GL_LIGHT_MODEL_TWO_SIDE), c.two_sided ? 1 : 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FixedFunction, LightAndMaterialSettersReachTheirSlots) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // GL transforms a light's position by the model-view matrix in force when it is set. Under the
    // identity, (1, 2, 3, 1) reads back unchanged.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    r->light_set_ambient(2, ksc::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    r->light_set_diffuse(2, ksc::vec4(0.5f, 0.6f, 0.7f, 0.8f));
    r->light_set_specular(2, ksc::vec4(0.9f, 0.8f, 0.7f, 0.6f));
    r->light_set_position(2, ksc::vec4(1, 2, 3, 1));
    const struct {
        GLenum kind;
        std::vector<float> value;
    } light[] = {{GL_AMBIENT, {0.1f, 0.2f, 0.3f, 0.4f}},
                 {GL_DIFFUSE, {0.5f, 0.6f, 0.7f, 0.8f}},
                 {GL_SPECULAR, {0.9f, 0.8f, 0.7f, 0.6f}},
                 {GL_POSITION, {1, 2, 3, 1}}};
    for (const auto& l : light) {
        // Filled with -1, a value that is not expected anywhere, so a query that writes nothing is
        // noticed.
        std::vector<float> v(4, -1.0f);
        glGetLightfv(GL_LIGHT2, l.kind, v.data());
        EXPECT_EQ(v, l.value) << "light value 0x" << std::hex << l.kind;
    }
    // Light 0 untouched: its diffuse keeps the GL default.
    std::vector<float> light0(4, -1.0f);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, light0.data());
    EXPECT_EQ(light0, (std::vector<float>{1, 1, 1, 1}));

    // Face codes: 1 back only, 2 front only, anything else both.
    const struct {
        int face;
        bool front, back;
    } faces[] = {{1, false, true}, {2, true, false}, {3, true, true}, {0, true, true}};
    const struct {
        GLenum kind;
        // A pointer to the setter lets the three material colours share one table of face codes: 3
        // setters times 4 codes gives 12 checks.
        void (ksc::RendererOpenGL::*set)(const ksc::vec4&, ksc::RENDERER_POLYGON_FACE);
    } kinds[] = {{GL_AMBIENT, &ksc::RendererOpenGL::material_set_ambient},
                 {GL_DIFFUSE, &ksc::RendererOpenGL::material_set_diffuse},
                 {GL_SPECULAR, &ksc::RendererOpenGL::material_set_specular}};
    for (const auto& k : kinds) {
        for (const auto& f : faces) {
            SCOPED_TRACE(f.face);
            const ksc::vec4 zero(0, 0, 0, 0);
            // Clears both faces before each case. Otherwise the face that must stay unset would
            // still show the colour of an earlier case.
            r->material_set_colors(zero, zero, zero, 0.0f);
            (r->*k.set)(ksc::vec4(0.25f, 0.5f, 0.75f, 1.0f), static_cast<ksc::RENDERER_POLYGON_FACE>(f.face));
            std::vector<float> front(4), back(4);
            glGetMaterialfv(GL_FRONT, k.kind, front.data());
            glGetMaterialfv(GL_BACK, k.kind, back.data());
            const std::vector<float> set{0.25f, 0.5f, 0.75f, 1.0f}, unset{0, 0, 0, 0};
            EXPECT_EQ(front, f.front ? set : unset);
            EXPECT_EQ(back, f.back ? set : unset);
        }
    }

    // This setter takes no face, so the one value must arrive on both sides. 42 lies within the 0
    // to 128 that GL accepts.
    r->material_set_shininess(42.0f);
    float shininess[2] = {0, 0};
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess[0]);
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess[1]);
    EXPECT_FLOAT_EQ(shininess[0], 42.0f);
    EXPECT_FLOAT_EQ(shininess[1], 42.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- Legacy matrices ----

TEST(FixedFunction, LegacyMatricesLoadAndMultiply) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Projection and texture start from different samples, so a mix-up of the two would show in
    // the comparisons.
    ksc::mat4 projection = sample_matrix(1), view, model, texture = sample_matrix(40);
    view.init_translate(1, 2, 3);
    // A translation and a scaling do not commute, so the order of the product is tested as well:
    // view x model keeps the translation (1, 2, 3), while model x view would turn it into (2, 6,
    // 12).
    model.init_scale(2, 3, 4);

    // Each matrix is passed by pointer, and a null pointer leaves its matrix out of the call, as
    // the later calls do.
    r->gl2_matrix_load(projection.ptr(), view.ptr(), model.ptr(), texture.ptr());
    EXPECT_EQ(gl_floats(GL_PROJECTION_MATRIX, 16), floats_of(projection));
    EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX, 16), floats_of(view * model));
    EXPECT_EQ(gl_floats(GL_TEXTURE_MATRIX, 16), floats_of(texture));

    // Model alone goes onto the current model-view matrix; the others stay.
    r->gl2_matrix_load(nullptr, nullptr, model.ptr(), nullptr);
    // The model is now applied twice: the scale factors (2, 3, 4) become (4, 9, 16) and the
    // translation is still (1, 2, 3).
    EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX, 16), floats_of(view * model * model));
    EXPECT_EQ(gl_floats(GL_PROJECTION_MATRIX, 16), floats_of(projection));
    // View alone replaces it.
    r->gl2_matrix_load(nullptr, view.ptr(), nullptr, nullptr);
    EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX, 16), floats_of(view));

    // A default-made ksc::mat4 is the identity; the expected values below depend on it.
    const ksc::mat4 identity;
    const struct {
        bool projection, model_view, texture;
    } flags[] = {{true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
    for (const auto& f : flags) {
        // Loads all three again for each row, so a matrix whose flag is off has to show the loaded
        // value and not an identity left by the row before. With no model, the model-view matrix
        // is the view alone.
        r->gl2_matrix_load(projection.ptr(), view.ptr(), nullptr, texture.ptr());
        r->gl2_matrix_load_identity(f.projection, f.model_view, f.texture);
        EXPECT_EQ(gl_floats(GL_PROJECTION_MATRIX, 16), floats_of(f.projection ? identity : projection));
        EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX, 16), floats_of(f.model_view ? identity : view));
        EXPECT_EQ(gl_floats(GL_TEXTURE_MATRIX, 16), floats_of(f.texture ? identity : texture));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- Immediate lines and triangles ----

TEST(FixedFunction, LineIsDrawnWithItsEndColours) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    // y = 0.01 lands at window height (0.01 + 1) x 24 = 24.24, inside pixel row 24. With y = 0 the
    // line would run exactly on the edge between rows 23 and 24, and either could be drawn.
    r->render_line(ksc::vec4(-1, 0.01f, 0, 1), ksc::vec4(1, 0, 0, 1), ksc::vec4(1, 0.01f, 0, 1),
                   ksc::vec4(0, 0, 1, 1));
    // The colour runs linearly from red to blue. At column 1 the pixel centre is 1.5 / 64 of the
    // way, so red is about 249 and blue about 6; at column 32 it is 32.5 / 64, about 126 and 129.
    const Rgba left = pixel(r, 1, 24), middle = pixel(r, 32, 24), right = pixel(r, 62, 24);
    EXPECT_GT(left.r, 230);
    EXPECT_LT(left.b, 25);
    EXPECT_GT(right.b, 230);
    EXPECT_LT(right.r, 25);
    EXPECT_NEAR(middle.r, 128, 8);
    EXPECT_NEAR(middle.b, 128, 8);
    EXPECT_TRUE(RgbaNear(pixel(r, 32, 10), BLACK, 0));
}

// Makes a program that paints yellow and ignores the matrices. The triangle test leaves it in use
// before the draw, so yellow pixels would mean that the renderer drew through the caller's
// program. The caller deletes the program.
GLuint link_flat_program(const ksc::KSC_Renderer_OpenGL_Func& gl) {
    // Without a version line the sources are GLSL 1.10, where gl_Vertex and gl_FragColor are built
    // in.
    const char* vs = "void main() { gl_Position = gl_Vertex; }";
    const char* fs = "void main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }";
    GLuint program = gl.glCreateProgram();
    const char* sources[2] = {vs, fs};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        GLuint shader = gl.glCreateShader(kinds[i]);
        gl.glShaderSource(shader, 1, &sources[i], nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(program, shader);
        // An attached shader is only marked for deletion here. GL frees it once the program that
        // holds it is gone, so linking below still works.
        gl.glDeleteShader(shader);
    }
    gl.glLinkProgram(program);
    return program;
}

TEST(FixedFunction, TestTriangleDrawsInItsBandAndRestoresTheCallersState) {
    GLWindowOptions o;
    o.width = 64;
    // Leaves 50 rows below and 50 above the 200 rows that the call may touch, so both sides can be
    // probed for stray drawing.
    o.height = 300;
    GLTestWindow w(o);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const ksc::KSC_Renderer_OpenGL_Func& gl = r->get_record()->gl_funcs;

    r->clear_color_depth_buffers(0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    // Neither matrix is the identity, so the comparisons after the draw cannot be met by a plain
    // reset.
    const ksc::mat4 projection = sample_matrix(1), model_view = sample_matrix(20);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(model_view.ptr());
    // The projection mode stays selected on purpose: it differs from GL's default, the model-view
    // mode, so its return can be checked.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.ptr());
    glViewport(0, 0, 64, 300);
    r->set_blend_state(true);
    const GLuint program = link_flat_program(gl);
    gl.glUseProgram(program);
    // Drops an error left by the set-up, so the check after the draw speaks for the draw alone.
    glGetError();

    r->render_triangle_gl2(ksc::vec4(-1, -1, 0, 1), ksc::vec4(1, 0, 0, 1), ksc::vec4(1, -1, 0, 1),
                           ksc::vec4(1, 0, 0, 1), ksc::vec4(0, 1, 0, 1), ksc::vec4(1, 0, 0, 1));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The band is rows 50 to 249: cleared there, the triangle inside it, the rest untouched.
    EXPECT_TRUE(RgbaNear(pixel(r, 32, 20), GREEN, 0));
    EXPECT_TRUE(RgbaNear(pixel(r, 32, 280), GREEN, 0));
    // Column 2 of row 240 lies in the band but beside the narrow tip of the triangle, so it shows
    // the colour the band was cleared to: 0.4 x 255 = 102 and 0.3 x 255 = 76.5, rounded to 77.
    EXPECT_TRUE(RgbaNear(pixel(r, 2, 240), Rgba{102, 77, 77, 255}));
    EXPECT_TRUE(RgbaNear(pixel(r, 32, 100), RED, 0));

    // Everything the caller had comes back, the matrix mode, both matrices and the program too.
    EXPECT_EQ(gl_int(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_EQ(gl_floats(GL_PROJECTION_MATRIX, 16), floats_of(projection));
    EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX, 16), floats_of(model_view));
    EXPECT_EQ(gl_int(GL_CURRENT_PROGRAM), static_cast<int>(program));
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    std::vector<int> viewport(4);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::vector<int>{0, 0, 64, 300}));
    // GL starts with an empty attribute stack, depth 0, and with one entry on each matrix stack,
    // depth 1. These values therefore prove that each push was matched by a pop.
    EXPECT_EQ(gl_int(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(gl_int(GL_PROJECTION_STACK_DEPTH), 1);
    EXPECT_EQ(gl_int(GL_MODELVIEW_STACK_DEPTH), 1);
    // A program in use would only be marked for deletion, so it is taken out of use first.
    gl.glUseProgram(0);
    gl.glDeleteProgram(program);
}

TEST(FixedFunction, RgbTriangleHasItsThreeCorners) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    glMatrixMode(GL_PROJECTION);
    // Something other than the identity, so the check at the end shows that the draw call loads
    // its own projection.
    glLoadMatrixf(sample_matrix(3).ptr());
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    r->gl1_draw_rgb_triangle_v1();
    // The probes sit a few pixels inside the corners, where a little of the other two colours is
    // mixed in. That is why the limits are 200 and not 255.
    const Rgba bottom_left = pixel(r, 2, 1), top = pixel(r, 32, 45), bottom_right = pixel(r, 61, 1);
    EXPECT_GT(bottom_left.r, 200);
    EXPECT_GT(top.g, 200);
    EXPECT_GT(bottom_right.b, 200);
    EXPECT_TRUE(RgbaNear(pixel(r, 2, 45), BLACK, 0));
    const ksc::mat4 identity;
    EXPECT_EQ(gl_floats(GL_PROJECTION_MATRIX, 16), floats_of(identity));
    EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX, 16), floats_of(identity));
}

// ---- Bitmap-font text ----

// Window rows and columns where the text colour shows.
struct Ink {
    // Starts as an empty range: the minimum is above any real column or row and the maximum is
    // below 0, so the first hit replaces both. Without a hit max_x stays -1, and any() is false.
    int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
    bool any() const { return max_x >= 0; }
};

// Reads the whole window as four bytes a pixel. Rows count from the bottom, as in GL window
// coordinates, so the results can be compared directly with the raster position.
Ink find_ink(ksc::Renderer* r, int width, int height) {
    std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
    r->get_color_buffer_v2(px.data(), 0, 0, width, height);
    Ink ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            // Matches the yellow that the tests write with: red and green high, blue low. White
            // fails on its blue, and the black background on its red.
            if (p[0] > 200 && p[1] > 200 && p[2] < 60) {
                ink.min_x = std::min(ink.min_x, x);
                ink.max_x = std::max(ink.max_x, x);
                ink.min_y = std::min(ink.min_y, y);
                ink.max_y = std::max(ink.max_y, y);
            }
        }
    return ink;
}

TEST(FixedFunction, BitmapTextIsPlacedFromTheTopLeftOfTheFontViewport) {
    GLWindowOptions o;
    o.width = 200;
    o.height = 100;
    GLTestWindow w(o);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::FontData font;
    // Same size as the window here, so the font's coordinates and the window's differ only in the
    // direction of y.
    font.viewport_width = 200;
    font.viewport_height = 100;

    // Refused without text, length or font: nothing drawn.
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(r->font_bitmap_linux_render(&font, 10, 10, 1, 1, 0, 1, nullptr, 5), 0);
    EXPECT_EQ(r->font_bitmap_linux_render(&font, 10, 10, 1, 1, 0, 1, "Hello", 0), 0);
    EXPECT_EQ(r->font_bitmap_linux_render(nullptr, 10, 10, 1, 1, 0, 1, "Hello", 5), 0);
    EXPECT_EQ(r->font_bitmap_linux_render_3d(&font, 0, 0, 0, 1, 1, 0, 1, nullptr, 5), 0);
    EXPECT_EQ(r->font_bitmap_linux_render_3d(nullptr, 0, 0, 0, 1, 1, 0, 1, "Hello", 5), 0);
    EXPECT_FALSE(find_ink(r, 200, 100).any());

    // The baseline sits at viewport y + height - size - y - 1 = 75, the first glyph at x - 1 = 9.
    r->set_blend_state(true);
    // Blending was just turned on, so finding it off further down is the work of this call.
    EXPECT_EQ(r->font_bitmap_linux_render(&font, 10, 10, 1, 1, 0, 1, "Hello", 5), 1);
    GLfloat raster[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_GT(raster[0], 30.0f) << "the raster position advances over the glyphs";
    // With the font's size of 14: 100 - 14 - 10 - 1 = 75, counted from the bottom.
    EXPECT_FLOAT_EQ(raster[1], 75.0f);
    const Ink ink = find_ink(r, 200, 100);
    ASSERT_TRUE(ink.any());
    // The glyph's cell starts at column 9. The range up to 12 leaves room for blank columns at the
    // left of the H.
    EXPECT_GE(ink.min_x, 9);
    EXPECT_LE(ink.min_x, 12);
    // None of the letters in Hello reaches far below the baseline, so one row of slack under 75 is
    // enough.
    EXPECT_GE(ink.min_y, 74);
    EXPECT_LE(ink.max_y, 75 + 12);
    EXPECT_LE(ink.max_x, static_cast<int>(raster[0]));
    // Colour back to white; blending and depth test left off; the matrix mode is the caller's.
    EXPECT_EQ(gl_floats(GL_CURRENT_COLOR, 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    std::vector<int> viewport(4);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::vector<int>{0, 0, 200, 100}));

    // At (0, 0) in an 800 x 600 viewport with size 14 the raster position is window point (-1, 585);
    // an empty text draws nothing but still counts as drawn.
    font.viewport_width = 800;
    font.viewport_height = 600;
    // The text is empty but its length is 1, so it gets past the refusal of a zero length. The
    // position can then be read without the advance of a glyph: 0 - 1 = -1 and 600 - 14 - 0 - 1 =
    // 585.
    EXPECT_EQ(r->font_bitmap_linux_render(&font, 0, 0, 1, 1, 0, 1, "", 1), 1);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_FLOAT_EQ(raster[0], -1.0f);
    EXPECT_FLOAT_EQ(raster[1], 585.0f);
    GLint valid = 0;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    // GL marks a raster position invalid when glRasterPos places it outside the clip volume, and
    // bitmaps are then dropped. Column -1 is left of the window and must still be valid, or text
    // starting there would vanish whole.
    EXPECT_EQ(valid, GL_TRUE);

    // Scene placement: the origin under identity matrices is the middle of the window.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    // Also depends on the viewport: the origin lands on (100, 50) with the window's own 200 x 100,
    // but would land on (400, 300), outside the window, if the font's 800 x 600 were in force.
    EXPECT_EQ(r->font_bitmap_linux_render_3d(&font, 0, 0, 0, 1, 1, 0, 1, "XX", 2), 1);
    const Ink ink3d = find_ink(r, 200, 100);
    ASSERT_TRUE(ink3d.any());
    EXPECT_GE(ink3d.min_x, 100);
    EXPECT_LE(ink3d.min_x, 103);
    EXPECT_GE(ink3d.min_y, 49);
    EXPECT_LE(ink3d.max_y, 50 + 12);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// freeglut ends the process when it cannot open its display; the text refuses instead. Run in a
// fresh process, where nothing has set freeglut up yet.
TEST(FixedFunctionDeathTest, BitmapTextWithoutAnyDisplayRefusesAndTheProcessLives) {
    // This style runs the test program anew for the child instead of just forking it, so no
    // freeglut state from earlier tests is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if the call returned 0, and with 3 for any other result. The
    // inner block ends the renderer's life before std::exit, which does not destroy local objects.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            int result = -1;
            {
                ksc::RendererOpenGL r;
                ksc::FontData font;
                result = r.font_bitmap_linux_render(&font, 0, 0, 1, 1, 1, 1, "text", 4);
            }
            std::exit(result == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Shadow mapping ----

struct DepthTexture {
    GLuint name = 0;
    // Needs a current GL context, as does the destructor. The tests declare it after their window,
    // so it is destroyed before the window.
    DepthTexture() {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // Storage without contents: the tests look at the texture's parameters and bindings, not
        // at its depths.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 16, 16, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~DepthTexture() { glDeleteTextures(1, &name); }
};

// The comparison parameters of a texture, read with it bound on the active unit.
struct Compare {
    int mode, func, depth_mode;
};

// Puts the earlier binding back before it returns, so the tests can call it between their own
// checks of what is bound.
Compare compare_of(GLuint texture) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    Compare c{};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &c.mode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &c.func);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, &c.depth_mode);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return c;
}

TEST(FixedFunction, ShadowMapBindSwitchesComparisonAndKeepsTheUnitsTexture) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const ksc::KSC_Renderer_OpenGL_Func& gl = r->get_record()->gl_funcs;
    DepthTexture depth;
    GLuint other = 0;
    glGenTextures(1, &other);
    gl.glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, other);
    // Unit 0 is active while the other texture waits on unit 2. This way both the switch of unit
    // and the return of that unit's texture can be seen.
    gl.glActiveTexture(GL_TEXTURE0);
    ksc::GpuRenderTarget target;
    // The depth texture's name is all that is filled in; the rest of the target keeps its
    // defaults.
    target.gl.depth_texture = depth.name;

    r->shadow_map_bind(nullptr, 2);
    // A null target returns before the unit is switched.
    EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    r->shadow_map_bind(&target, 2);
    EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    // Unit 2 is left active, so this reads unit 2: the depth texture got its parameters, yet the
    // texture bound before is back.
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), static_cast<int>(other));
    Compare c = compare_of(depth.name);
    // Sampling now compares the third texture coordinate with the stored depth and passes when it
    // is less or equal.
    EXPECT_EQ(c.mode, GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(c.func, GL_LEQUAL);
    EXPECT_EQ(c.depth_mode, GL_RED);

    r->shadow_map_unbind(&target, 2);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), static_cast<int>(other));
    // With the comparison off, the texture can again be sampled as plain depth values.
    EXPECT_EQ(compare_of(depth.name).mode, GL_NONE);

    // Already bound there: it stays bound.
    glBindTexture(GL_TEXTURE_2D, depth.name);
    r->shadow_map_bind(&target, 2);
    EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), static_cast<int>(depth.name));
    EXPECT_EQ(compare_of(depth.name).mode, GL_COMPARE_R_TO_TEXTURE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &other);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FixedFunction, LightPassSetsTheTextureMatrixAndDepthStateAndFinishUndoesThem) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    DepthTexture depth;
    ksc::GpuRenderTarget target;
    target.gl.depth_texture = depth.name;

    // T = bias x light projection x light view x inverse camera view.
    ksc::mat4 scale, camera, projection;
    scale.init_scale(2, 2, 2);
    camera.init_translate(1, 2, 3);
    const struct {
        const char* what;
        ksc::mat4 light_view, camera_view;
        ksc::mat4 expected;
    } cases[] = {
        {"light at the camera: the bias alone", camera, camera,
         ksc::mat4(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1)},
        {"a scaling light view", scale, ksc::mat4(),
         ksc::mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so a uniform found below was written by this case.
        ksc::GpuProgramData program;
        // Must come before the light pass is prepared: the pass is not given the camera view, and
        // takes it from the renderer.
        r->set_view_matrix(c.camera_view, false);
        r->shadow_mapping_prepare_light_pass(&target, 1, projection, c.light_view, &program);
        ksc::GpuProgramUniform* u = program.find_uniform("ksl3d_TextureMatrix");
        ASSERT_NE(u, nullptr);
        // The bias maps -1..1 to 0..1, as x 0.5 + 0.5. In the first case light view and inverse
        // camera view cancel, and the bias remains. In the second the scale of 2 makes the
        // diagonal 0.5 x 2 = 1, while the offset stays 0.5.
        EXPECT_TRUE(kstest::MatNear(u->matrix4f, c.expected));
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
        EXPECT_EQ(gl_int(GL_DEPTH_WRITEMASK), GL_FALSE);
        // Equal depth without depth writes: the light pass adds to surfaces whose depth is already
        // in the buffer and does not change that depth.
        EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_EQUAL);
        EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        // Unlike shadow_map_bind, this pass leaves the depth texture bound on its unit, here unit
        // 1.
        EXPECT_EQ(gl_int(GL_TEXTURE_BINDING_2D), static_cast<int>(depth.name));
        Compare cmp = compare_of(depth.name);
        EXPECT_EQ(cmp.mode, GL_COMPARE_R_TO_TEXTURE);
        EXPECT_EQ(cmp.func, GL_LEQUAL);
        // The depth goes to red, green and blue alike here, where shadow_map_bind puts it in red
        // alone.
        EXPECT_EQ(cmp.depth_mode, GL_LUMINANCE);

        r->shadow_mapping_finish_light_pass(&target, 1);
        EXPECT_EQ(compare_of(depth.name).mode, GL_NONE);
        EXPECT_EQ(gl_int(GL_DEPTH_WRITEMASK), GL_TRUE);
        EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    }

    // Without a target only the depth state changes: no uniform, no binding.
    ksc::GpuProgramData program;
    // The loop left unit 1 active, so the start is set again. A switch to unit 3 by the next call
    // would then show.
    r->get_record()->gl_funcs.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    r->shadow_mapping_prepare_light_pass(nullptr, 3, projection, scale, &program);
    EXPECT_EQ(program.find_uniform("ksl3d_TextureMatrix"), nullptr);
    EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_EQUAL);
    r->shadow_mapping_finish_light_pass(nullptr, 3);
    EXPECT_EQ(gl_int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(gl_int(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

float depth_at(int x, int y) {
    // Depths lie between 0 and 1, so -1 marks a read that did not happen.
    float d = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

TEST(FixedFunction, DepthOnlyPassSetsItsStatesAndTheDisableRestores) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Blending and the depth function are set to the opposite of what the pass needs, so the
    // checks below cannot be met by leftovers.
    r->set_blend_state(true);
    r->set_depth_test_func(ksc::RENDERER_CMP_GREATER);
    r->set_depth_buffer_writing_state(false);
    r->clear_color_depth_buffers(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    r->set_depth_buffer_writing_state(true);
    // A depth of 0.25 cannot be mistaken for the 1.0 read after the next call, so that call must
    // have cleared the depth itself.
    r->clear_depth_buffer(0.25f);

    r->shadow_mapping_enable_zpass_states();
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    GLboolean mask[4] = {1, 1, 1, 1};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // The four flags joined by OR are false only if each channel is off. The check after the
    // disable joins them by AND, which is true only if each is on.
    EXPECT_EQ(mask[0] | mask[1] | mask[2] | mask[3], GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(gl_int(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_FLOAT_EQ(depth_at(32, 24), 1.0f);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
    EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), GL_BACK);
    // Depth is written, colour is not.
    draw_rect(-1, -1, 1, 1, 0.0f, 1, 0, 0, 1);
    EXPECT_TRUE(RgbaNear(pixel(r, 32, 24), BLACK, 0));
    // The rectangle's z of 0 becomes the depth (0 + 1) / 2 = 0.5. It passes the less-than test
    // against 1.0, and would have failed against the old 0.25.
    EXPECT_NEAR(depth_at(32, 24), 0.5f, 1e-3);

    r->shadow_mapping_disable_zpass_states();
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0] & mask[1] & mask[2] & mask[3], GL_TRUE);
    EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_FALSE);

    // The forms with a cull mode: 0 off, 1 back, 2 front, others leave culling as it was.
    struct {
        int mode;
        bool cull_before;
        bool cull_after;
        GLenum face_after;
    } cases[] = {
        {0, true, false, GL_FRONT_AND_BACK},  {1, false, true, GL_BACK},
        {2, false, true, GL_FRONT},           {3, true, true, GL_FRONT_AND_BACK},
        {3, false, false, GL_FRONT_AND_BACK}, {-1, true, true, GL_FRONT_AND_BACK},
    };
    for (const auto& c : cases) {
        // Both forms treat culling alike, so they share the expected values; the colour mask is
        // what tells them apart below.
        for (bool enable_form : {true, false}) {
            SCOPED_TRACE(std::to_string(c.mode) + (enable_form ? " enable" : " disable"));
            if (c.cull_before)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            // Serves as a marker: no mode in the table selects it, so reading it back means that
            // the call left the culled face alone.
            glCullFace(GL_FRONT_AND_BACK);
            if (enable_form)
                r->shadow_mapping_enable_zpass_states_v2(c.mode);
            else
                r->shadow_mapping_disable_zpass_states_v2(c.mode);
            EXPECT_EQ(glIsEnabled(GL_CULL_FACE), c.cull_after ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(gl_int(GL_CULL_FACE_MODE), static_cast<int>(c.face_after));
            glGetBooleanv(GL_COLOR_WRITEMASK, mask);
            EXPECT_EQ(mask[0], enable_form ? GL_FALSE : GL_TRUE);
            EXPECT_EQ(gl_int(GL_DEPTH_FUNC), GL_LESS);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- Tessellation ----

TEST(FixedFunction, PatchSizeIsClampedToTheDriversMaximum) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    EXPECT_EQ(gl_int(GL_PATCH_VERTICES), 3) << "the reset's patch size";
    const int max_vertices = gl_int(GL_MAX_PATCH_VERTICES);
    // GL guarantees at least 32, so the 4 set below is within the limit on any driver.
    ASSERT_GE(max_vertices, 32);

    // Warnings and errors only.
    kstest::LogCapture log(2);
    r->tessellation_set_num_patch_vertices(4);
    EXPECT_EQ(gl_int(GL_PATCH_VERTICES), 4);
    // The limit itself is still allowed: it is set as given and logs no warning.
    r->tessellation_set_num_patch_vertices(max_vertices);
    EXPECT_EQ(gl_int(GL_PATCH_VERTICES), max_vertices);
    EXPECT_TRUE(log.lines().empty());

    // GL would refuse this value with an error and keep the old one, which is the maximum as well.
    // The warning and the absence of a GL error are what show that the value was clamped first.
    r->tessellation_set_num_patch_vertices(max_vertices + 32);
    EXPECT_EQ(gl_int(GL_PATCH_VERTICES), max_vertices);
    // Names the value asked for and the limit. With a maximum of 32 it reads 64 and 32.
    const std::string warning = "GL_PATCH_VERTICES value (" + std::to_string(max_vertices + 32) +
                                ") set to GL_MAX_PATCH_VERTICES (" + std::to_string(max_vertices) + ")";
    EXPECT_TRUE(log.contains(warning));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FixedFunction, PatchSizeWithoutTessellationDoesNothing) {
    GLTestWindow w(compat_context(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // As on a driver without tessellation: the entry point is missing.
    auto& entry = r->get_record()->gl_funcs.glPatchParameteri;
    // Kept so the pointer can be put back. The entry is a reference into the renderer's own table,
    // so writing to it changes what the renderer calls.
    const auto real = entry;
    entry = nullptr;
    kstest::LogCapture log(2);
    glGetError();
    // One above the maximum, which would log the clamping warning if the entry point were there.
    // The missing pointer has to be noticed before that.
    r->tessellation_set_num_patch_vertices(gl_int(GL_MAX_PATCH_VERTICES) + 1);
    // Put back before the checks, so the renderer has its full table again when the window is torn
    // down.
    entry = real;
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(gl_int(GL_PATCH_VERTICES), 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
