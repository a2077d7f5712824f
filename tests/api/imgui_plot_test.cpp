// The plot and gizmo calls of the engine and their kz_imgui rows, against a real window: what the
// rows push, the gizmo over a camera and an object, and every call given hostile arguments.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ui/ksl_api_imgui_gizmo.h"
#include "api/ui/ksl_api_imgui_plot.h"
#include "ui/ksc_imgui.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks the engine's plot and gizmo calls both as script rows and as direct C++ calls. The
// fixture starts the UI library on a real window before each test and shuts it down afterwards, so
// a test opens a frame only where one is needed. The script tests run short snippets and compare
// the numbers that come back. The last test makes objects of several kinds, then feeds their ids,
// along with bad counts and floats, to the calls directly, first outside a frame and then inside
// one.
class ImguiPlotApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        kstest::ApiTest::SetUp();
        ASSERT_EQ(1, ksc::imgui::init(window->get_renderer(), window->get_render_window()));
    }
    // A test stopped by a failed ASSERT can leave frames open, so they are closed down to level 0
    // before the library goes. The base tear-down runs last because terminate still needs the
    // window's renderer.
    void TearDown() override {
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
        // The window may be null if the base set-up failed before making one, as tear-down runs
        // even then.
        ksc::imgui::terminate(window ? window->get_renderer() : nullptr);
        kstest::ApiTest::TearDown();
    }
    void frame_begin() { ksc::imgui::frame_begin(kWidth, kHeight, 5, 5, false, false, 0.0f, 0.0f); }
    void frame_end() {
        ksc::imgui::frame_end();
        ksc::imgui::frame_render(window->get_renderer());
    }
};

TEST_F(ImguiPlotApiTest, RowsPushWhatTheirCallsGive) {
    // Five points go into a data plot made for 3. The fourth and fifth take the places of the
    // first two, so the size stays 3 and the offset, where the oldest point now sits, is 5 - 3 =
    // 2.
    const std::vector<double> ring = numbers_of("local id = kz_imgui.implot_create_dataplot(3)\n"
                                                "for v = 1, 5 do kz_imgui.implot_add_data(id, v, 0) end\n"
                                                "return kz_imgui.implot_get_data_size_and_offset(id)");
    EXPECT_EQ((std::vector<double>{3, 2}), ring);
    EXPECT_GT(integer_of("return kz_imgui.plot2_create(4, 1)"), 0);
    EXPECT_EQ(0, integer_of("return kz_imgui.plot2_create(0, 1)"));
    // A failure of -1 reaches the script as 2^32 - 1, so a script cannot detect it by testing for
    // a negative number.
    EXPECT_EQ(4294967295LL, integer_of("return kz_imgui.plot_add_item(-5, 'none', 0)")) << "pushed unsigned";
    // Here 0 is the index of the plot's first item, not a failure, which the check above shows as
    // -1. The last argument of 9 does not stop the item from being added.
    EXPECT_EQ(0,
              integer_of("local id = kz_imgui.plot_create('p') return kz_imgui.plot_add_item(id, 'a', 9)"));
    EXPECT_EQ((std::vector<double>{2}),
              numbers_of(
                  "local id = kz_imgui.plot_create('p') kz_imgui.plot_add_item(id, 'a', 0)\n"
                  "kz_imgui.plot_item_resize_data(id, 0, 2) return kz_imgui.plot_item_get_data_size(id, 0)"));
    EXPECT_EQ(0, integer_of("return kz_imgui.implot_show_demo_window(0)"));
    ASSERT_TRUE(run("return kz_imgui.implot_set_colormap(1)")) << error;
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(log.contains("kz_imgui.implot_set_colormap() is deprecated and empty."));
    EXPECT_EQ(4u, numbers_of("return kz_imgui.imguizmoquat_gizmo3d_v2('q', 50, 1, 0, 0, 0, 2)").size());
    const std::vector<double> m =
        numbers_of("return kz_imgui.imguizmoquat_gizmo3d_v3('q', 50, 1, 0, 0, 0, 2)");
    // Asserted rather than expected, because the next lines index the vector up to 15.
    ASSERT_EQ(16u, m.size());
    EXPECT_DOUBLE_EQ(1.0, m[0]);
    EXPECT_DOUBLE_EQ(1.0, m[15]);
}

TEST_F(ImguiPlotApiTest, GizmoRowsActOnTheWindowsObjects) {
    // The ids go into script globals, without "local", so that the later snippets of this test can
    // use them.
    ASSERT_TRUE(
        run("camera = kz_camera.create_persp(60, 1, 1, 100) box = kz_mesh.create_box(1, 1, 1, 1, 1, 1)"))
        << error;
    // No frame is open and the two ids are swapped, so the call answers 0. With the camera first
    // and a frame open it answers 1 below.
    EXPECT_EQ(0, integer_of("return kz_imgui.gizmo_manipulate(box, camera, 'translate', 'world')"));
    frame_begin();
    EXPECT_EQ(1, integer_of("return kz_imgui.gizmo_manipulate(camera, box, 'translate', 'world')"));
    frame_end();
    ASSERT_TRUE(run("kz_imgui.gizmo_recompose_matrix_from_components(box, 1, 2, 3, 0, 90, 0, 2, 2, 2)"))
        << error;
    const std::vector<double> parts = numbers_of("return kz_imgui.gizmo_decompose_matrix_to_components(box)");
    ASSERT_EQ(9u, parts.size());
    const double want[9] = {1, 2, 3, 0, 90, 0, 2, 2, 2};
    // The parts come back in the order they went in: position, angles, scale. The tolerance covers
    // the rounding of angles turned into a matrix and back.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(want[i], parts[i], 1e-3) << i;
    // A camera in the object's place still yields nine values, so a script unpacking nine
    // variables gets no nil.
    EXPECT_EQ(9u, numbers_of("return kz_imgui.gizmo_decompose_matrix_to_components(camera)").size());
    EXPECT_EQ(0, integer_of("return kz_imgui.gizmo_decompose_matrix_to_components(camera)"));
}

// Every plot and gizmo call with arguments no caller should give: ids of other kinds and of nothing,
// negative, huge and wrapping counts and indices, and numbers that are not finite; inside a frame
// and outside. None may crash, and the data plots must stay within what they hold.
TEST_F(ImguiPlotApiTest, HostileArgumentsAreRefusedOrHeldToTheData) {
    ASSERT_TRUE(
        run("camera = kz_camera.create_persp(60, 1, 1, 100) box = kz_mesh.create_box(1, 1, 1, 1, 1, 1)"))
        << error;
    ASSERT_TRUE(run("return camera, box")) << error;
    const int camera = static_cast<int>(results[0].integer), box = static_cast<int>(results[1].integer);
    int plot2 = 0, plot = 0, data = 0;
    ksl_imgui_plot2_create(4, 3, &plot2);
    ksl_imgui_plot_create("p", &plot);
    // The capacity of 4 given here is the bound that the size check inside the loops relies on.
    ksl_imgui_implot_create_dataplot(&data, 4);
    ksl_imgui_plot_add_item(plot, "i", 0);
    ksl_imgui_implot_add_data(data, 1, 1);
    ksl_imgui_implot_add_pie_chart_data(data, "s", 1);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each id is passed to calls meant for another kind, so a call that looked up an id without
    // checking its kind would be caught here.
    const int ids[] = {0, -1, camera, box, plot2, plot, data, 0x7fffffff};
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, even
    // with a minus sign before it.
    const int counts[] = {-1, -2, 0, 1, 3, 1000000, -2147483647 - 1, 2147483647};
    const float numbers[] = {nan, inf, -inf, -1e30f, 1e30f, 0.0f};
    float q[4] = {nan, nan, nan, nan}, out[4], m[16];
    unsigned int size = 0;
    int offset = 0;
    bool open = true;
    // Pass 0 runs with no frame open and pass 1 inside one. Each pass goes through 8 ids, 8 counts
    // and 6 floats, which is 384 rounds.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) frame_begin();
        for (int id : ids)
            for (int n : counts)
                for (float f : numbers) {
                    ksl_imgui_plot2_set_value(id, n, n, f, f);
                    ksl_imgui_plot2_set_count_and_offset(id, n, n);
                    ksl_imgui_plot2_set_color(id, n, f, f, f, f);
                    ksl_imgui_plot2_set_scale(id, f, -f, n);
                    ksl_imgui_plot2_set_frame_size(id, f, f);
                    ksl_imgui_plot2_set_line_thickness(id, f);
                    ksl_imgui_plot2_set_grid_size_and_subticks(id, n & 1, f, n);
                    // The plots are not remade between rounds, so a draw meets values left by
                    // earlier rounds as well as this one.
                    ksl_imgui_plot2_draw(id, "p2");
                    ksl_imgui_plot_set_axis_param_int(id, n, "divisions", n);
                    ksl_imgui_plot_set_axis_param_int(id, 0, "subdivisions", n);
                    ksl_imgui_plot_set_axis_param_float(id, 1, "maximum", f);
                    ksl_imgui_plot_axis_scroll(id, n, f, f);
                    ksl_imgui_plot_item_set_size(id, n, f);
                    ksl_imgui_plot_item_set_data_begin(id, 0, n);
                    ksl_imgui_plot_item_set_type(id, 0, n);
                    ksl_imgui_plot_item_resize(id, 0, n);
                    ksl_imgui_plot_item_set_data(id, 0, n, f, f);
                    ksl_imgui_plot_item_roll_point(id, 0, f, f, f);
                    ksl_imgui_plot_item_buffer_point(id, 0, f, f, n);
                    ksl_imgui_plot_item_get_size(id, n, &size);
                    ksl_imgui_plot_draw(id, "p", n, f, f);
                    ksl_imgui_implot_set_data(id, n, f, f);
                    ksl_imgui_implot_get_data_size_and_offset(id, &size, &offset);
                    if (ksl_imgui_implot_begin_plot("c", "", nullptr, f, f, n, n, n, n, n)) {
                        ksl_imgui_implot_set_next_plot_limits(f, -f, f, f, n);
                        ksl_imgui_implot_draw_plotline(id, "l", n, n);
                        ksl_imgui_implot_draw_plotscatter(id, "s", n, n);
                        ksl_imgui_implot_draw_plotshaded(id, "h", n, n);
                        ksl_imgui_implot_draw_plotbars(id, "b", n, n, f, n & 1);
                        // In a printf-style format %s reads and %n writes through a pointer, while
                        // the only value supplied is a number.
                        ksl_imgui_implot_draw_plotpiechart(id, f, f, f, n & 1, "%s%n", f);
                        ksl_imgui_implot_plottext("t", f, f, n & 1, f, f);
                        ksl_imgui_implot_push_style_color(n, f, f, f, f);
                        ksl_imgui_implot_push_style_var_1f(n, f);
                        ksl_imgui_implot_push_style_var_1i(n, n);
                        ksl_imgui_implot_push_colormap(n);
                        ksl_imgui_implot_get_mouse_pos_v2(n, n, &out[0], &out[1]);
                        ksl_imgui_implot_end_plot();
                    }
                    // The pops come after the plot has ended and take n rather than the number
                    // pushed, so the style stacks are asked for too many, none or a negative
                    // count.
                    ksl_imgui_implot_pop_style_color(n);
                    ksl_imgui_implot_pop_style_var(n);
                    ksl_imgui_implot_pop_colormap(n);
                    ksl_imgui_implot_end_plot();
                    ksl_imgui_gizmo_set_rect(f, f, f, f);
                    ksl_imgui_gizmo_manipulate(id, id, "rotate", "world");
                    ksl_imgui_gizmo_manipulate(camera, id, "scale", nullptr);
                    float v3[3] = {f, f, f};
                    ksl_imgui_gizmo_recompose_matrix_from_components(id, v3, v3, v3);
                    ksl_imgui_gizmo_decompose_matrix_to_components(id, v3, nullptr, v3);
                    ksl_imgui_imguizmoquat3d_v1("q", f, n, id);
                    // This is the last call to write out in a round, so the length checked after
                    // the loops belongs to its answer for a NaN quaternion.
                    ksl_imgui_imguizmoquat3d_v2("q", f, n, q, out, m);
                    EXPECT_LE(size, 4u);
                }
        ksl_imgui_implot_show_demo_window(&open);
        ksl_imgui_implot_show_demo_window(nullptr);
        if (pass == 1) frame_end();
    }
    // A NaN left in any component would make the sum NaN and fail the comparison, so this also
    // shows that the result is finite.
    EXPECT_NEAR(1.0f, out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3], 1e-5);
    // Deleting twice, and calls on what was deleted, answer failure.
    EXPECT_EQ(1, ksl_imgui_plot2_kill(plot2));
    EXPECT_EQ(0, ksl_imgui_plot2_kill(plot2));
    EXPECT_EQ(1, ksl_imgui_plot_kill(plot));
    EXPECT_EQ(0, ksl_imgui_plot_item_add_data(plot, 0, 1, 1));
    EXPECT_EQ(1, ksl_imgui_implot_kill_dataplot(data));
    EXPECT_EQ(0, ksl_imgui_implot_add_data(data, 1, 1));
}

} // namespace
