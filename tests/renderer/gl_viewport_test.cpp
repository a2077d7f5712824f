// Viewport, scissor and the cached matrices of the OpenGL renderer, read back from GL.
#include <gtest/gtest.h>

#include "gl_immediate_draw.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <vector>

namespace {

using kstest::floats_of;
using kstest::gl_floats;
using kstest::GLTestWindow;
using kstest::sample_matrix;

// Drives the renderer's viewport, scissor and matrix setters, then asks GL itself what arrived and
// compares that with the renderer's getters and cached record. The first three tests cover the
// rectangles and the scissor switch, the last two the projection and view matrices and their
// product. Each test opens a window of its own whose context is current on the test's thread, so
// plain GL calls and renderer calls act on the same state.
std::vector<int> gl_ints(GLenum name, int count) {
    // glGetIntegerv writes as many values as the name has, whatever count the caller wants, so the
    // buffer has room to spare. The -1 fill makes a query that wrote nothing fail its comparison.
    std::vector<int> v(16, -1);
    glGetIntegerv(name, v.data());
    v.resize(count);
    return v;
}

TEST(GlViewport, ViewportIsSetAndReadBack) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    r->set_viewport(nullptr, 5, 6, 30, 20);
    EXPECT_EQ(gl_ints(GL_VIEWPORT, 4), (std::vector<int>{5, 6, 30, 20}));

    int x = -1, y = -1, width = -1, height = -1;
    r->get_viewport(nullptr, &x, &y, &width, &height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{5, 6, 30, 20}));

    int only_width = -1;
    x = y = height = -1;
    // Each output pointer may be null: here the width alone is asked for, and below nothing at
    // all.
    r->get_viewport(nullptr, nullptr, nullptr, &only_width, nullptr);
    EXPECT_EQ(only_width, 30);
    r->get_viewport(nullptr, nullptr, nullptr, nullptr, nullptr);

    // One record for the renderer's life, holding the latest reading.
    int* first = r->get_viewport_ptr(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{5, 6, 30, 20}));
    r->set_viewport(nullptr, 0, 1, 2, 3);
    int* second = r->get_viewport_ptr(nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlViewport, ScissorBoxAndSwitch) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::RendererOpenGLCtx& ctx = r->get_record()->ctx;

    r->set_viewport(nullptr, 0, 0, 64, 48);
    r->set_scissor(nullptr, 7, 8, 9, 10);
    EXPECT_EQ(gl_ints(GL_SCISSOR_BOX, 4), (std::vector<int>{7, 8, 9, 10}));
    // The scissor box is state of its own: setting it must leave the viewport as it was.
    EXPECT_EQ(gl_ints(GL_VIEWPORT, 4), (std::vector<int>{0, 0, 64, 48}));

    r->set_scissor_state(true);
    // The renderer mirrors the GL switch in its record, so both have to flip together.
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(ctx.scissor_test);
    r->set_scissor_state(false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(ctx.scissor_test);

    // One call sets both rectangles, here beyond the 64x48 window; GL does not clamp either of
    // them to the drawable's size.
    r->set_viewport_scissor(nullptr, 0, 0, 640, 480);
    EXPECT_EQ(gl_ints(GL_VIEWPORT, 4), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_EQ(gl_ints(GL_SCISSOR_BOX, 4), (std::vector<int>{0, 0, 640, 480}));
}

TEST(GlViewport, ScissorClipsTheClear) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    r->set_viewport_scissor(nullptr, 0, 0, 64, 48);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // The box covers x and y from 10 to 17. glClear obeys the scissor test, so (12, 12) turns red
    // and (30, 30) keeps the black of the first clear.
    r->set_scissor(nullptr, 10, 10, 8, 8);
    r->set_scissor_state(true);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    r->set_scissor_state(false);
    glFinish();

    // Each array starts with a value its check rejects (0 against 255, 9 against 0), so a read
    // that writes nothing fails the test.
    unsigned char inside[4] = {0, 0, 0, 0}, outside[4] = {9, 9, 9, 9};
    glReadBuffer(GL_BACK);
    glReadPixels(12, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    glReadPixels(30, 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(outside[0], 0);
}

TEST(GlViewport, MatricesAreCachedAndLoadedOnRequest) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const std::vector<float> identity = floats_of(ksc::mat4());
    EXPECT_EQ(floats_of(r->get_projection_matrix()), identity);
    EXPECT_EQ(floats_of(r->get_view_matrix()), identity);

    // Neither setter uses this mode, so a stray glMatrixMode in the cache-only path would show.
    glMatrixMode(GL_TEXTURE);
    const ksc::mat4 projection = sample_matrix(1.0f);
    r->set_projection_matrix(projection, false);
    EXPECT_EQ(floats_of(r->get_projection_matrix()), floats_of(projection));
    EXPECT_EQ(gl_ints(GL_MATRIX_MODE, 1)[0], GL_TEXTURE);
    EXPECT_EQ(gl_floats(GL_PROJECTION_MATRIX), identity);

    r->set_projection_matrix(projection, true);
    EXPECT_EQ(gl_ints(GL_MATRIX_MODE, 1)[0], GL_PROJECTION);
    EXPECT_EQ(gl_floats(GL_PROJECTION_MATRIX), floats_of(projection));

    const ksc::mat4 view = sample_matrix(20.0f);
    r->set_view_matrix(view, false);
    EXPECT_EQ(floats_of(r->get_view_matrix()), floats_of(view));
    EXPECT_EQ(gl_ints(GL_MATRIX_MODE, 1)[0], GL_PROJECTION);
    EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX), identity);

    r->set_view_matrix(view, true);
    EXPECT_EQ(gl_ints(GL_MATRIX_MODE, 1)[0], GL_MODELVIEW);
    EXPECT_EQ(gl_floats(GL_MODELVIEW_MATRIX), floats_of(view));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The getters hand out the cache itself; a state reset leaves it alone.
    EXPECT_EQ(&r->get_projection_matrix(), &r->get_record()->ctx.projection);
    EXPECT_EQ(&r->get_view_matrix(), &r->get_record()->ctx.view);
    r->reset_render_states();
    EXPECT_EQ(floats_of(r->get_projection_matrix()), floats_of(projection));
    EXPECT_EQ(floats_of(r->get_view_matrix()), floats_of(view));
}

TEST(GlViewport, ViewProjectionProductFollowsEveryChangeOfItsMatrices) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    auto product = [r] { return floats_of(r->get_view_projection_matrix()); };
    EXPECT_EQ(product(), floats_of(ksc::mat4()));

    ksc::mat4 projection = sample_matrix(1.0f), view = sample_matrix(20.0f);
    // The view is still the identity, so the product equals the projection alone.
    r->set_projection_matrix(projection, false);
    EXPECT_EQ(product(), floats_of(projection));
    r->set_view_matrix(view, false);
    EXPECT_EQ(product(), floats_of(projection * view));
    // Read twice without a change: the same kept value.
    EXPECT_EQ(product(), floats_of(projection * view));

    // Written through the references the getters hand out.
    view = sample_matrix(40.0f);
    // No setter runs here: the matrix changes by assignment after the getter has returned, and a
    // product kept from before must still be found out of date at the next request.
    r->get_view_matrix() = view;
    EXPECT_EQ(product(), floats_of(projection * view));
    projection = sample_matrix(3.0f);
    r->get_projection_matrix() = projection;
    EXPECT_EQ(product(), floats_of(projection * view));
}

} // namespace
