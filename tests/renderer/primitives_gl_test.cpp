// Line and point drawables on a real Mesa context, read back pixel by pixel: polylines, point pools,
// particle systems, grids, raw vertex buffers and overlays. An orthographic camera maps one unit to
// one pixel with the origin at the window's centre.
#include <gtest/gtest.h>

#include "gl_test_pixels.h"
#include "gl_test_programs.h"
#include "gl_test_window.h"
#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_graph2d.h"
#include "objects/ksc_grid.h"
#include "scene/ksc_hud.h"
#include "scene/ksc_mad_led_bar.h"
#include "objects/ksc_mini_spline.h"
#include "objects/ksc_particle_system.h"
#include "objects/ksc_polyline.h"
#include "objects/ksc_polyline_shapes.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "objects/ksc_vertex_buffer.h"
#include "objects/ksc_vertex_pool.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using kstest::GLTestWindow;
using kstest::pixel_rgb;
using kstest::Rgb;

const int kWidth = 64, kHeight = 48;

const auto& kColourProgram = kstest::kVertexColourOnlyProgram;

const Rgb kClear{0, 0, 0};
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Window pixel of scene point (x, y): one unit per pixel, origin at the centre.
int px(float x) {
    return kWidth / 2 + int(std::floor(x));
}
int py(float y) {
    return kHeight / 2 + int(std::floor(y));
}

// Within one step of 8-bit rounding.
bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

// A line drawn along a pixel boundary may land on either neighbour: true when one of the two pixels
// across it has the colour.
bool line_at(ksc::Renderer* r, int x, int y, bool horizontal, const Rgb& c) {
    return near(pixel_rgb(r, x, y), c) ||
           near(horizontal ? pixel_rgb(r, x, y - 1) : pixel_rgb(r, x - 1, y), c);
}

// One window for the whole suite: every new context reloads the driver, and the leak checker's
// thread scan does not survive many such cycles in one process.
class PrimitivesGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { window = new GLTestWindow(kstest::gl_window(4, 5, kWidth, kHeight)); }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(window && window->ok());
        r = window->renderer();
        program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
        ASSERT_EQ(1, program->load_from_memory(r, kColourProgram, sizeof(kColourProgram) - 1));
        begin_frame();
    }

    void TearDown() override {
        if (program && r) {
            program->deactivate(r);
            program->release(r);
        }
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }

    // Looks down -Z at the origin; clears to black; the colour program active.
    void begin_frame() {
        camera.set_viewport(0, 0, kWidth, kHeight);
        camera.build_projection_ortho(-kWidth / 2.0f, kWidth / 2.0f, -kHeight / 2.0f, kHeight / 2.0f, 0.1f,
                                      100.0f, true);
        camera.set_view_params(ksc::vec4(0, 0, 10, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 0), true);
        camera.bind(r, true, false, true, true, false);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        program->activate(r);
    }

    static GLTestWindow* window;
    ksc::Renderer* r = nullptr;
    ksc::GpuProgram* program = nullptr;
    ksc::Camera camera;
};

GLTestWindow* PrimitivesGl::window = nullptr;

} // namespace

TEST_F(PrimitivesGl, PolylineDrawsItsRangeAndUpdates) {
    ksc::Polyline* line = new ksc::Polyline;
    ASSERT_EQ(1, line->initialize(4, ksc::LINE_RENDER_MODE_LINES));
    // Two horizontal segments: red at y = 5.5, green at y = -5.5 (pixel centres).
    line->set_vertex_position(0, -20.0f, 5.5f, 0.0f);
    line->set_vertex_position(1, 20.0f, 5.5f, 0.0f);
    line->set_vertex_position(2, -20.0f, -5.5f, 0.0f);
    line->set_vertex_position(3, 20.0f, -5.5f, 0.0f);
    line->set_vertices_color(ksc::vec4(1, 0, 0, 1), nullptr);
    line->set_vertex_color(2, ksc::vec4(0, 1, 0, 1));
    line->set_vertex_color(3, ksc::vec4(0, 1, 0, 1));
    line->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(kRed, pixel_rgb(r, px(0), py(5.5f)));
    EXPECT_EQ(kGreen, pixel_rgb(r, px(0), py(-5.5f)));
    EXPECT_EQ(kClear, pixel_rgb(r, px(0), py(0)));
    EXPECT_EQ(kClear, pixel_rgb(r, px(25), py(5.5f)));

    // Leaving out the last two vertices drops the green segment; a new colour reaches the GPU.
    line->set_vertex_end_offset(2);
    line->set_vertex_color(0, ksc::vec4(0, 0, 1, 1));
    line->set_vertex_color(1, ksc::vec4(0, 0, 1, 1));
    begin_frame();
    line->render(r);
    EXPECT_EQ(kBlue, pixel_rgb(r, px(0), py(5.5f)));
    EXPECT_EQ(kClear, pixel_rgb(r, px(0), py(-5.5f)));

    // The mapped vertex buffer is the polyline's own: it maps once the buffer exists.
    void* mapped = line->map_vertex_buffer(r);
    EXPECT_NE(nullptr, mapped);
    EXPECT_EQ(mapped, line->get_mapped_vertex_buffer());
    EXPECT_EQ(1, line->unmap_vertex_buffer(r));
    EXPECT_EQ(nullptr, line->get_mapped_vertex_buffer());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    line->release(r);
}

TEST_F(PrimitivesGl, WireBoxOutline) {
    ksc::Box* box = new ksc::Box;
    box->set_build_params(20.0f, 20.0f, 20.0f, 1, 1, 1, 1);
    box->build();
    box->render(r);
    // Seen from +Z the twelve edges draw a 20 x 20 square outline.
    EXPECT_TRUE(line_at(r, px(10), py(0), false, kWhite));
    EXPECT_TRUE(line_at(r, px(-10), py(3), false, kWhite));
    EXPECT_TRUE(line_at(r, px(2), py(10), true, kWhite));
    EXPECT_EQ(kClear, pixel_rgb(r, px(0), py(0)));
    box->release(r);
}

TEST_F(PrimitivesGl, PointPoolAndPoint3D) {
    ksc::VertexPool* pool = new ksc::VertexPool;
    ASSERT_EQ(1, pool->init_pool(3, true, 3));
    float positions[] = {-10.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 10.5f, 0.5f, 0.0f};
    float colours[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    ASSERT_EQ(1, pool->vertices_position_from_vec4_buffer(r, positions, 3));
    ASSERT_EQ(1, pool->vertices_color_from_vec4_buffer(r, colours, 3));
    pool->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(kRed, pixel_rgb(r, px(-10.5f), py(0.5f)));
    EXPECT_EQ(kGreen, pixel_rgb(r, px(0.5f), py(0.5f)));
    EXPECT_EQ(kBlue, pixel_rgb(r, px(10.5f), py(0.5f)));
    EXPECT_EQ(kClear, pixel_rgb(r, px(5.5f), py(0.5f)));

    // A range of one vertex from the second draws the green point only.
    pool->set_render_start_offset(1);
    pool->set_render_num_vertices(1);
    begin_frame();
    pool->render(r);
    EXPECT_EQ(kClear, pixel_rgb(r, px(-10.5f), py(0.5f)));
    EXPECT_EQ(kGreen, pixel_rgb(r, px(0.5f), py(0.5f)));
    // A range past the pool is drawn cut to the pool, and kept as set.
    pool->set_render_num_vertices(50);
    begin_frame();
    pool->render(r);
    EXPECT_EQ(kClear, pixel_rgb(r, px(-10.5f), py(0.5f)));
    EXPECT_EQ(kGreen, pixel_rgb(r, px(0.5f), py(0.5f)));
    EXPECT_EQ(kBlue, pixel_rgb(r, px(10.5f), py(0.5f)));
    EXPECT_EQ(50, pool->get_vertex_pool_data()->get_draw_count());
    pool->set_render_start_offset(-4);
    pool->set_render_num_vertices(5);
    begin_frame();
    pool->render(r);
    EXPECT_EQ(kRed, pixel_rgb(r, px(-10.5f), py(0.5f)));
    EXPECT_EQ(kClear, pixel_rgb(r, px(0.5f), py(0.5f)));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    pool->release(r);

    ksc::Point3D* point = new ksc::Point3D;
    begin_frame();
    point->render(r);
    EXPECT_EQ(kWhite, pixel_rgb(r, px(0), py(0)));
    point->release(r);
}

TEST_F(PrimitivesGl, InterleavedPoolThroughTheMappedBuffer) {
    ksc::VertexPool* pool = new ksc::VertexPool;
    ASSERT_EQ(1, pool->init_pool(1, false, 4));
    pool->set_vertex_position(0, ksc::vec4(0.5f, 0.5f, 0.0f, 1.0f));
    pool->set_vertex_color(0, ksc::vec4(1, 0, 0, 1));
    pool->render(r); // creates the GPU buffer
    EXPECT_EQ(kRed, pixel_rgb(r, px(0.5f), py(0.5f)));

    // Colours loaded while mapped go to GPU memory and not to the CPU array.
    ASSERT_NE(nullptr, pool->map_vertex_buffer(r));
    float blue[] = {0, 0, 1, 1};
    ksc::Vertex gpu_image = pool->get_vertex_v2(0);
    EXPECT_EQ(1, pool->vertices_color_from_vec4_buffer(r, blue, 1));
    const ksc::Vertex* mapped = static_cast<const ksc::Vertex*>(pool->get_mapped_vertex_buffer());
    EXPECT_FLOAT_EQ(1.0f, mapped->color.z);
    EXPECT_FLOAT_EQ(gpu_image.color.x, pool->get_vertex_color(0).x);
    EXPECT_EQ(1, pool->unmap_vertex_buffer(r));
    pool->release(r);
}

TEST_F(PrimitivesGl, PoolCopiesCheckTheGpuBufferSize) {
    ksc::VertexPool* pool = new ksc::VertexPool;
    ASSERT_EQ(1, pool->init_pool(4, false, 4));
    pool->set_vertex_position(3, ksc::vec4(7, 8, 9, 1));
    const uint32_t bytes = 4 * sizeof(ksc::Vertex);

    ksc::GpuBuffer small, fits;
    ASSERT_EQ(
        1, small.alloc(r, ksc::GPU_BUFFER_VERTEX, ksc::BUFFER_OBJECT_USAGE_STATIC_READ, bytes - 16, nullptr));
    ASSERT_EQ(1, fits.alloc(r, ksc::GPU_BUFFER_VERTEX, ksc::BUFFER_OBJECT_USAGE_STATIC_READ, bytes, nullptr));
    EXPECT_EQ(0, pool->vertices_to_gpu_buffer(r, &small));
    EXPECT_EQ(0, pool->vertices_from_gpu_buffer(r, &small));
    EXPECT_EQ(nullptr, small.get_mapped_ptr());

    ASSERT_EQ(1, pool->vertices_to_gpu_buffer(r, &fits));
    pool->set_vertex_position(3, ksc::vec4(0, 0, 0, 1));
    ASSERT_EQ(1, pool->vertices_from_gpu_buffer(r, &fits));
    EXPECT_FLOAT_EQ(8.0f, pool->get_vertex_position(3).y);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

    small.free(r);
    fits.free(r);
    pool->release(r);
}

TEST_F(PrimitivesGl, ParticlesDrawAsPoints) {
    ksc::ParticleSystem* s = new ksc::ParticleSystem;
    ASSERT_EQ(1, s->initialize(8));
    ksc::ParticleEmitter* e = s->create_emitter();
    e->set_position(10.5f, 0.5f, 0.0f);
    e->set_spawn_positions(ksc::vec3(0, 0, 0), ksc::vec3(0, 0, 0));
    e->set_particle_speed(0.0f);
    e->set_particle_speed_variance(0.0f);
    e->set_particle_rate(10.0f);
    s->update(0.1f);
    ASSERT_EQ(1, s->get_num_alive_particles());
    s->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(kWhite, pixel_rgb(r, px(10.5f), py(0.5f)));
    EXPECT_EQ(kClear, pixel_rgb(r, px(0), py(0)));
    s->release(r);
}

TEST_F(PrimitivesGl, GridSeenFromAbove) {
    // Looking down -Y with -Z up the screen: screen x is world x, screen y is -world z. The up vector
    // goes first: the look-at direction is turned about the up vector already set.
    auto look_down = [&] {
        camera.set_up(ksc::vec4(0, 0, -1, 0));
        camera.set_view_params(ksc::vec4(0, 10, 0, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 0, -1, 0), true);
        camera.bind(r, true, false, true, true, false);
    };
    look_down();
    ksc::Grid* grid = new ksc::Grid;
    grid->set_size(40.0f, 40.0f);
    grid->set_num_subdiv(4, 4);
    grid->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    const Rgb grey{179, 179, 179}, yellow{255, 255, 0};
    EXPECT_TRUE(line_at(r, px(10), py(-5), false, grey));   // inner line along Z at x = 10
    EXPECT_TRUE(line_at(r, px(-5), py(10), true, grey));    // inner line along X at z = -10
    EXPECT_TRUE(line_at(r, px(20), py(-5), false, yellow)); // border
    EXPECT_TRUE(line_at(r, px(5), py(0), true, kRed));      // X axis
    EXPECT_TRUE(line_at(r, px(0), py(5), false, kBlue));    // Z axis
    EXPECT_EQ(kClear, pixel_rgb(r, px(5), py(5)));

    // Main lines off: the middle inner line takes their place, grey.
    grid->set_display_lines_options(false, true);
    begin_frame();
    look_down();
    grid->render(r);
    EXPECT_TRUE(line_at(r, px(0), py(5), false, grey));

    // No subdivision along X, main lines off: only the line at x = -20 along Z.
    grid->set_num_subdiv(0, 4);
    begin_frame();
    look_down();
    grid->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_TRUE(line_at(r, px(-20), py(5), false, grey));
    EXPECT_EQ(kClear, pixel_rgb(r, px(5), py(5)));
    grid->release(r);
}

TEST_F(PrimitivesGl, GraphAxesAndCurve) {
    ksc::Graph2d* g = new ksc::Graph2d;
    g->set_viewport(0, 0, kWidth, kHeight); // pixel coordinates from the lower-left corner
    g->set_x_axis_positions(ksc::vec4(4.5f, 4.5f, 0, 1), ksc::vec4(60.5f, 4.5f, 0, 1));
    g->set_y_axis_positions(ksc::vec4(4.5f, 4.5f, 0, 1), ksc::vec4(4.5f, 44.5f, 0, 1));
    g->set_x_axis_color(ksc::vec4(1, 0, 0, 1), ksc::vec4(1, 0, 0, 1));
    ASSERT_NE(nullptr, g->create_curve(10));
    g->set_curve_color(0, 0, 1, 0, 1);
    for (int i = 0; i < 25; ++i)
        g->add_curve_scalar(0, 20.0f);
    g->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(kRed, pixel_rgb(r, 30, 4));
    EXPECT_EQ(kWhite, pixel_rgb(r, 4, 30));
    EXPECT_EQ(kGreen, pixel_rgb(r, 20, 24)); // the curve at y = 4.5 + 20
    EXPECT_EQ(kClear, pixel_rgb(r, 20, 30));
    g->release(r);
}

TEST_F(PrimitivesGl, MiniSplineDrawsItsCurve) {
    glClearColor(0.0f, 0.0f, 0.5f, 1.0f); // the sampled line has no colour of its own: black
    glClear(GL_COLOR_BUFFER_BIT);
    ksc::MiniSpline* s = new ksc::MiniSpline;
    s->add_keyframe(0.0f, -20.5f, 5.5f, 0);
    s->add_keyframe(1.0f, 20.5f, 5.5f, 0);
    s->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(kClear, pixel_rgb(r, px(0), py(5.5f)));
    EXPECT_EQ((Rgb{0, 0, 128}), pixel_rgb(r, px(0), py(-5.5f)));
    s->release(r);
}

TEST_F(PrimitivesGl, RawVertexBuffer) {
    ksc::VertexBuffer vb;
    // Three vertices of position and colour, interleaved, in clip space through an identity camera.
    ASSERT_EQ(1, vb.alloc(r, 3 * 32, 2));
    EXPECT_EQ(1, vb.alloc(r, 4096, 5)); // kept
    EXPECT_EQ(2u, vb.get_num_attribs());
    vb.set_vertex_attrib_data(0, 0, 1, 4, 32, 0);
    vb.set_vertex_attrib_data(1, 3, 1, 4, 32, 16);
    vb.set_vertex_attrib_data(7, 3, 1, 4, 32, 16); // ignored
    ASSERT_NE(nullptr, vb.map(r, "GL_WRITE_ONLY"));
    const float v[3][2] = {{-30, -20}, {30, -20}, {0, 20}};
    for (unsigned int i = 0; i < 3; ++i) {
        vb.set_value_4f(r, 32 * i, v[i][0], v[i][1], 0, 1);
        vb.set_value_4f(r, 32 * i + 16, 0, 1, 0, 1);
    }
    vb.unmap(r);
    ksc::Object frame;
    frame.bind_gpu_program_uniforms(r, program->get_data_ptr(), false);
    vb.bind(r);
    vb.draw_lines(r, 3, 0, ksc::LINE_RENDER_MODE_LINES_ADJACENCY); // draws nothing
    EXPECT_EQ(kClear, pixel_rgb(r, px(0), py(0)));
    vb.draw_triangles(r, 1000, 0, ksc::PRIMITIVE_TRIANGLE_FAN); // cut to the 3 vertices held
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(kGreen, pixel_rgb(r, px(0), py(0)));
    vb.draw_points(r, 5, 3); // past the vertices: nothing
    vb.unbind(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    vb.free(r);
    EXPECT_EQ(0u, vb.get_num_attribs());
    EXPECT_EQ(nullptr, vb.map(r, "GL_WRITE_ONLY"));
}

TEST_F(PrimitivesGl, HudQuadFillsItsRectangle) {
    const unsigned char magenta[4 * 4] = {255, 0, 255, 255, 255, 0, 255, 255,
                                          255, 0, 255, 255, 255, 0, 255, 255};
    ksc::Texture* t =
        ksc::TextureMgr::get()->create_texture_2d_from_raw_memory(magenta, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(1, t->upload(r, 0, false));
    program->deactivate(r);

    ksc::aux::Hud hud;
    glDisable(GL_DEPTH_TEST);
    hud.render(r, nullptr, 8, 8, 16, 16, false, ksc::RENDERER_BLEND_ONE, ksc::RENDERER_BLEND_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)); // a null texture changes nothing
    glEnable(GL_BLEND);
    hud.render(r, t, 8, 8, 16, 16, false, ksc::RENDERER_BLEND_ONE, ksc::RENDERER_BLEND_ZERO);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    const Rgb kMagenta{255, 0, 255};
    EXPECT_EQ(kMagenta, pixel_rgb(r, 9, 9));
    EXPECT_EQ(kMagenta, pixel_rgb(r, 22, 22));
    EXPECT_EQ(kClear, pixel_rgb(r, 7, 16));
    EXPECT_EQ(kClear, pixel_rgb(r, 24, 16));
    EXPECT_EQ(kClear, pixel_rgb(r, 40, 30));
    // Depth test on, blending off and the viewport as it was.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(kWidth, vp[2]);
    EXPECT_EQ(kHeight, vp[3]);

    EXPECT_EQ(0, hud.init_texture(r, "/nonexistent/hud.png"));
    hud.cleanup(r);
    ksc::TextureMgr::get()->release_texture(r, t, nullptr);
}

TEST_F(PrimitivesGl, HudQuadKeepsTheImageOrientation) {
    // First row of the image red, second row blue: the quad's texture coordinates and the flipped
    // lookup put the rows in fixed halves of the rectangle. Sampled at the quarters, where a texel
    // centre lands and no filtering blends the rows.
    const unsigned char rows[4 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ksc::Texture* t =
        ksc::TextureMgr::get()->create_texture_2d_from_raw_memory(rows, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(1, t->upload(r, 0, false));
    program->deactivate(r);

    ksc::aux::Hud hud;
    hud.render(r, t, 8, 8, 16, 16, false, ksc::RENDERER_BLEND_ONE, ksc::RENDERER_BLEND_ZERO);
    // The first row fills the lower half (rows within a little filtering of pure).
    const Rgb lower = pixel_rgb(r, 12, 12), upper = pixel_rgb(r, 12, 20);
    EXPECT_GT(lower.r, 200);
    EXPECT_LT(lower.b, 55);
    EXPECT_GT(upper.b, 200);
    EXPECT_LT(upper.r, 55);
    hud.cleanup(r);
    ksc::TextureMgr::get()->release_texture(r, t, nullptr);
}

TEST_F(PrimitivesGl, TripodGizmoInACorner) {
    ksc::aux::TripodVisualizerCamera gizmo;
    gizmo.set_scale(2.0f); // nothing before init
    EXPECT_EQ(nullptr, gizmo.get_axes());
    ASSERT_EQ(1, gizmo.init(r));
    gizmo.set_scale(1.0f);
    EXPECT_FLOAT_EQ(1.0f, gizmo.get_axes()->get_vertex_position(3).y);

    // A view camera far from the origin facing -Z: the gizmo is the same as at the origin. Its
    // camera sees the axes from distance 3 in a 40 x 40 corner.
    ksc::Camera at_origin;
    at_origin.set_view_params(ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 0, -1, 1), ksc::vec4(0, 1, 0, 0), true);
    gizmo.render(r, &at_origin, 0, 0, 40, 40);
    std::vector<unsigned char> expected(40 * 40 * 4), drawn(40 * 40 * 4);
    ASSERT_EQ(1, r->get_color_buffer_v2(expected.data(), 0, 0, 40, 40));
    begin_frame();
    ksc::Camera view;
    view.set_view_params(ksc::vec4(500, 80, 900, 1), ksc::vec4(500, 80, 0, 1), ksc::vec4(0, 1, 0, 0), true);
    gizmo.render(r, &view, 0, 0, 40, 40);
    ASSERT_EQ(1, r->get_color_buffer_v2(drawn.data(), 0, 0, 40, 40));
    EXPECT_TRUE(expected == drawn);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    int red = 0, green = 0;
    for (int x = 21; x < 40; ++x)
        red += pixel_rgb(r, x, 20) == kRed || pixel_rgb(r, x, 19) == kRed;
    for (int y = 21; y < 40; ++y)
        green += pixel_rgb(r, 20, y) == kGreen || pixel_rgb(r, 19, y) == kGreen;
    EXPECT_GT(red, 5);
    EXPECT_GT(green, 5);
    EXPECT_EQ(kClear, pixel_rgb(r, 50, 20)); // outside the corner
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(kWidth, vp[2]);
    gizmo.cleanup(r);
    EXPECT_EQ(nullptr, gizmo.get_axes());

    ksc::aux::TripodVisualizerObject at_object;
    ASSERT_EQ(1, at_object.init(r));
    at_object.set_scale(10.0f);
    ksc::Object o;
    o.set_position(-20.5f, 0.5f, 0.0f);
    begin_frame();
    at_object.render(r, &o);
    EXPECT_EQ(kRed, pixel_rgb(r, px(-15.5f), py(0.5f)));
    EXPECT_EQ(kGreen, pixel_rgb(r, px(-20.5f), py(5.5f)));
    at_object.cleanup(r);
}

TEST_F(PrimitivesGl, LedBarPoints) {
    ksc::MadLedBar* bar = new ksc::MadLedBar;
    bar->initialize(ksc::vec3(-15.5f, 0.5f, 0), ksc::vec3(14.5f, 0.5f, 0), 3); // x = -15.5, -5.5, 4.5
    bar->set_led_color(1, 0, 0, 1, 1);
    bar->set_led_color(3, 1, 0, 0, 1); // past the LEDs: nothing
    bar->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(kWhite, pixel_rgb(r, px(-15.5f), py(0.5f)));
    EXPECT_EQ(kBlue, pixel_rgb(r, px(-5.5f), py(0.5f)));
    EXPECT_EQ(kWhite, pixel_rgb(r, px(4.5f), py(0.5f)));
    EXPECT_EQ(kClear, pixel_rgb(r, px(14.5f), py(0.5f)));
    bar->release(r);
}

TEST_F(PrimitivesGl, SharedStoreKeepsItsBuffersForTheLastHolder) {
    ksc::Polyline* a = new ksc::Polyline;
    ksc::Polyline* b = new ksc::Polyline;
    ASSERT_EQ(1, a->initialize(2, ksc::LINE_RENDER_MODE_LINES));
    a->set_vertex_position(0, -20.0f, 5.5f, 0.0f);
    a->set_vertex_position(1, 20.0f, 5.5f, 0.0f);
    a->set_vertices_color(ksc::vec4(0, 1, 0, 1), nullptr);
    ASSERT_EQ(1, b->share_polyline_data(r, a));
    a->render(r); // creates the GPU buffer
    ksc::GeometryCore* store = b->get_polyline_data();
    ASSERT_TRUE(store->is_vb_uploaded());
    a->release(r);
    EXPECT_TRUE(store->is_vb_uploaded());
    begin_frame();
    b->render(r);
    EXPECT_EQ(kGreen, pixel_rgb(r, px(0), py(5.5f)));
    b->release(r); // the last holder releases the buffers and the store (leak-checked)
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
