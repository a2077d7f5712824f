// The UI's plot registries and gizmos: rings, counts and offsets held to the data, zeroed arrays,
// formats from callers, the transform gizmo dragged by a simulated mouse, matrix components and the
// quaternion widget.
#include <gtest/gtest.h>

#include "ui/ksc_imgui_gizmo.h"
#include "ui/ksc_imgui_plots.h"
#include "ui_test_fixture.h"

#include <ksplot.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using kstest::UiTest;
using UiPlots = UiTest;

TEST_F(UiPlots, ChartRingKeepsTheLastPointsAndNamesTheOldest) {
    // A capacity of 3 makes a ring that overwrites its oldest point; 0 makes a list that keeps
    // growing.
    const int ring = ksc::imgui::implot_create_dataplot(3);
    const int open = ksc::imgui::implot_create_dataplot(0);
    for (int v = 1; v <= 5; ++v) {
        ASSERT_EQ(1, ksc::imgui::implot_add_data(ring, static_cast<float>(v), 0.0f));
        ASSERT_EQ(1, ksc::imgui::implot_add_data(open, static_cast<float>(v), 0.0f));
    }
    const ksc::implot_data_s* d = ksc::implot_get_dataplot(ring);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(3u, ksc::imgui::implot_get_data_size(ring));
    // Points 1, 2 and 3 fill the slots, then 4 replaces slot 0 and 5 replaces slot 1. Slot 2 still
    // holds 3, now the oldest, so the offset is 2 and reading from there with wrap-around gives 3,
    // 4, 5.
    EXPECT_EQ(4.0f, d->points[0].x);
    EXPECT_EQ(5.0f, d->points[1].x);
    EXPECT_EQ(3.0f, d->points[2].x);
    EXPECT_EQ(2, ksc::imgui::implot_get_data_offset(ring));
    EXPECT_EQ(5u, ksc::imgui::implot_get_data_size(open));
    EXPECT_EQ(0, ksc::imgui::implot_get_data_offset(open));
    // Ids are unique across the registries; a killed id is gone.
    const int plot2 = ksc::imgui::imgui_plot2_create(2, 1), plot = ksc::imgui::imgui_plot_create("p");
    EXPECT_NE(ring, plot2);
    EXPECT_NE(plot, plot2);
    EXPECT_EQ(1, ksc::imgui::imgui_plot2_kill(plot2));
    // Killing the same id again finds nothing and returns 0.
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_kill(plot2));
    // Index 3 is one past the last slot of the ring.
    EXPECT_EQ(0, ksc::imgui::implot_set_data(ring, 3, 0, 0));
    // A plot with room for five points but none added is refused before anything is drawn, here
    // even outside a frame.
    EXPECT_EQ(0, ksc::imgui::implot_draw_plotline(ksc::imgui::implot_create_dataplot(5), "empty", -1, -1));
}

TEST_F(UiPlots, TerminateFreesRecordsMadeWithoutTheUi) {
    // The UI is ended first so that the three records below are made while none is running.
    ksc::imgui::terminate(&r);
    ksc::imgui::imgui_plot2_create(3, 2);
    ksc::imgui::imgui_plot_create("p");
    ksc::imgui::implot_create_dataplot(2);
    // No UI is up at this point, yet terminate must still empty the registries; returning early
    // for that reason would leak the records.
    ksc::imgui::terminate(&r);
    EXPECT_TRUE(ksc::g_imgui_plots2.empty());
    EXPECT_TRUE(ksc::g_imgui_plots.empty());
    EXPECT_TRUE(ksc::g_implot_data.empty());
    // The UI is started again so that the test leaves it running. The new ImGui context has its
    // default settings file name back, so that is cleared again to keep the test from writing a
    // file.
    ASSERT_EQ(1, ksc::imgui::init(&r, nullptr));
    ImGui::GetIO().IniFilename = nullptr;
}

TEST_F(UiPlots, CurvePlotArraysStartZeroedAndCountsStayInTheData) {
    // An id of 0 means that no plot was made. Refused sizes must also leave no half-built record
    // in the registry, as checked below.
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_create(0, 1));
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_create(5, 0));
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_create(1 << 30, 1)) << "a size no plot can hold";
    EXPECT_TRUE(ksc::g_imgui_plots2.empty());
    const int id = ksc::imgui::imgui_plot2_create(4, 2);
    // The pointer leads into the registry's own record, so later calls by id show through it.
    ksc::imgui_plot2_s* p = ksc::imgui_plot2_get(id);
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0.0f, p->x[i]);
        EXPECT_EQ(0.0f, p->curves[0][i]);
        EXPECT_EQ(0.0f, p->curves[1][i]);
    }
    EXPECT_EQ(0u, p->colors[1]);
    // The arguments after the id are curve, index, x and y. The x array is shared by all curves,
    // so a call refused for its curve has already changed x for the valid ones.
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_set_value(id, 2, 0, 5, 7));
    EXPECT_EQ(5.0f, p->x[0]) << "x is stored before the curve is checked";
    EXPECT_EQ(1, ksc::imgui::imgui_plot2_set_value(id, 1, 3, 1, 2));
    EXPECT_EQ(2.0f, p->curves[1][3]);
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_set_value(id, 0, 4, 1, 2));
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_set_color(id, 2, 1, 0, 0, 1));
    // The count is clamped to 0 to 4. An offset outside the data goes to 0 and not to the nearest
    // end, so 9 becomes 0 while 3 stays. The two are held separately: count 3 with offset 3 is
    // kept although their sum passes the four values.
    struct Case {
        int count, offset, want_count, want_offset;
    } const cases[] = {{1000000, 0, 4, 0}, {-5, -1, 0, 0}, {3, 3, 3, 3}, {2, 9, 2, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(1, ksc::imgui::imgui_plot2_set_count_and_offset(id, c.count, c.offset));
        EXPECT_EQ(c.want_count, p->config->values.count) << c.count;
        EXPECT_EQ(c.want_offset, p->config->values.offset) << c.offset;
    }
    // Drawn with the largest count the plot reads only its own arrays.
    ASSERT_EQ(1, ksc::imgui::imgui_plot2_set_count_and_offset(id, 1000000, 3));
    begin_frame(100, 100);
    EXPECT_EQ(1, ksc::imgui::imgui_plot2_draw(id, "curves"));
    end_frame();
    EXPECT_EQ(1, ksc::imgui::imgui_plot2_set_grid_size_and_subticks(id, 2, 5, 5));
    // The call above returns 1, yet the x grid keeps its size of 100, so a 1 alone is no proof
    // that this grid changed.
    EXPECT_EQ(100.0f, p->config->grid_x.size);
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_set_state(id, "Show_tooltip", true));
    EXPECT_EQ(0, ksc::imgui::imgui_plot2_set_state(id, nullptr, true));
}

TEST_F(UiPlots, FormatsFromCallersNeedExactlyTheirFloatConversions) {
    // A format passes when it has exactly the given number of float conversions and no other kind.
    // It is used with float arguments, so %s would read one as a pointer, %n would write through
    // one and * would take one as a width. In "%%%.1f%% of %G" each %% is a literal percent sign,
    // which leaves two conversions.
    struct Case {
        const char* format;
        int conversions;
        bool ok;
    } const cases[] = {
        {"x=%.2f, y=%.2f", 2, true},
        {"%g / %+08.3e", 2, true},
        {"%%%.1f%% of %G", 2, true},
        {"%.1f", 2, false},
        {"%s %f", 2, false},
        {"%n%f", 2, false},
        {"%d %d", 2, false},
        {"%999f %f", 2, false},
        {"%*f %f", 2, false},
        {"%lf %f", 2, false},
        {"%f %f %f", 2, false},
        {"%.1f%%", 1, true},
        {"%", 1, false},
        {"", 1, false},
        {nullptr, 1, false},
    };
    const int id = ksc::imgui::imgui_plot2_create(3, 1);
    ksc::imgui_plot2_s* p = ksc::imgui_plot2_get(id);
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, ksplot::FloatFormatOk(c.format, c.conversions)) << (c.format ? c.format : "null");
        // The tooltip takes two values, x and y, so only the two-conversion cases can be tried on
        // it.
        if (c.conversions != 2) continue;
        ASSERT_EQ(1, ksc::imgui::imgui_plot2_set_tooltip_format(id, c.format));
        // A refused format puts the default back instead of keeping the last accepted one, and the
        // setter still returns 1, so the return value does not tell whether the format was taken.
        EXPECT_STREQ(c.ok ? c.format : "x=%.2f, y=%.2f", p->tooltip) << (c.format ? c.format : "null");
    }
    // A tooltip shown under the mouse and a pie chart with a hostile label format both draw safely.
    ASSERT_EQ(1, ksc::imgui::imgui_plot2_set_tooltip_format(id, "%s%s%s%n"));
    const int pie = ksc::imgui::implot_create_dataplot(0);
    ASSERT_EQ(1, ksc::imgui::implot_add_pie_chart_data(pie, "a", 0.5f));
    // ImGui may hide a new window while it works out its size in the first frame; the second frame
    // draws the contents for certain.
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame(60, 60);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // At the corner and without a title bar, the plot lies under the mouse at (60, 60), which
        // brings up its tooltip.
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar);
        ksc::imgui::imgui_plot2_draw(id, "tip");
        // The plot is ended only when its begin succeeded.
        if (ksc::imgui::implot_begin_plot("chart", nullptr, nullptr, 200, 200, 0, 0, 0, 0, 0)) {
            EXPECT_EQ(1, ksc::imgui::implot_draw_plotpiechart(pie, 0.5f, 0.5f, 0.4f, false, "%s%n", 90.0f));
            ksc::imgui::implot_end_plot();
        }
        ImGui::End();
        end_frame();
    }
}

TEST_F(UiPlots, ItemPlotsAddItemsAndHoldPointListsToTheirBounds) {
    const int id = ksc::imgui::imgui_plot_create("items");
    // The result is the index of the new item, so 0 is a success here, unlike in most calls of
    // this test; a plot that does not exist gives -1.
    EXPECT_EQ(0, ksc::imgui::imgui_plot_add_item(id, "a", 7));
    EXPECT_EQ(1, ksc::imgui::imgui_plot_add_item(id, "b", 2));
    EXPECT_EQ(ksplot::ITEM_LINE, ksc::imgui_plot_get_item(id, 1)->type);
    EXPECT_EQ(-1, ksc::imgui::imgui_plot_add_item(id + 1000, "c", 0));
    // Axes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(0, ksc::imgui::imgui_plot_set_axis_param_float(id, 2, "minimum", 1));
    EXPECT_EQ(1, ksc::imgui::imgui_plot_set_axis_param_float(id, 1, "minimum", 1));
    EXPECT_EQ(0, ksc::imgui::imgui_plot_item_resize(id, 0, -1));
    EXPECT_EQ(0, ksc::imgui::imgui_plot_item_resize(id, 0, 1 << 30));
    EXPECT_EQ(1, ksc::imgui::imgui_plot_item_resize(id, 0, 3));
    unsigned int size = 0;
    EXPECT_EQ(1, ksc::imgui::imgui_plot_item_get_size(id, 0, &size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(0, ksc::imgui::imgui_plot_item_set_data(id, 0, 3, 1, 1));
    // With a limit of 3 the list becomes a ring: 0, 1 and 2 fill it, 3 replaces slot 0 and 4
    // replaces slot 1. The oldest point, 2, is in slot 2, where data_begin points.
    for (int i = 0; i < 5; ++i)
        ksc::imgui::imgui_plot_item_buffer_point(id, 1, static_cast<float>(i), 0, 3);
    const ksplot::PlotItem* b = ksc::imgui_plot_get_item(id, 1);
    ASSERT_EQ(3u, b->data.size());
    EXPECT_EQ(3.0f, b->data[0].x);
    EXPECT_EQ(2, b->data_begin);
    begin_frame();
    ImGui::Begin("w");
    EXPECT_EQ(1, ksc::imgui::imgui_plot_draw(id, "items", 100000, 200, 100));
    // A negative number, a size that is not a number and a huge one must still let the plot draw
    // and the frame finish.
    EXPECT_EQ(1, ksc::imgui::imgui_plot_draw(id, "items2", -7, NAN, 1e30f));
    ImGui::End();
    end_frame();
}

TEST_F(UiPlots, DecomposeThenRecomposeRoundTrips) {
    // The angles are in degrees. The middle one stays within 90 of zero and the scales are
    // positive, so the matrix has one set of components to return; otherwise a correct split could
    // differ from the input. The local r hides the fixture's member of that name.
    const float t[3] = {1.5f, -2.0f, 3.25f}, r[3] = {30.0f, -45.0f, 120.0f}, s[3] = {2.0f, 0.5f, 1.25f};
    float m[16], back[16], t2[3], r2[3], s2[3];
    ksc::imgui::gizmo_recompose_matrix_from_components(m, t, r, s);
    ksc::imgui::gizmo_decompose_matrix_to_components(m, t2, r2, s2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[i], t2[i], 1e-4);
        EXPECT_NEAR(r[i], r2[i], 1e-4);
        EXPECT_NEAR(s[i], s2[i], 1e-4);
    }
    // Comparing matrices as well checks that the recovered parts describe the same transform as a
    // whole.
    ksc::imgui::gizmo_recompose_matrix_from_components(back, t2, r2, s2);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], back[i], 1e-4) << i;
}

// A camera 5 units in front of the origin looking down -z, over the whole 640 x 480 display.
struct GizmoView {
    // Matrices are stored column by column, so elements 12 to 14 hold the translation; -5 moves
    // the origin five units in front of the camera.
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    float projection[16] = {};
    GizmoView() {
        // Half the vertical view angle is 0.5235988 radians, or 30 degrees, so f is about 1.732.
        // At a distance of 5 one unit covers 240 * 1.732 / 5, about 83 pixels, which is the scale
        // behind the mouse positions in the tests below.
        const float f = 1.0f / std::tan(0.5235988f), n = 0.1f, far = 100.0f;
        // Dividing by the display's aspect ratio makes a unit as wide as it is high on the screen.
        projection[0] = f / (640.0f / 480.0f);
        projection[5] = f;
        projection[10] = (far + n) / (n - far);
        // This copies -z into w, so the later division by w makes far things small. Elements 10
        // and 14 map the near plane to depth -1 and the far plane to 1.
        projection[11] = -1.0f;
        projection[14] = 2.0f * far * n / (n - far);
    }
};

// The matrix and the gizmo's own state last from one frame call to the next, so a drag is a series
// of calls: hover with the button up, press, move while down, release.
class UiGizmo : public UiTest {
protected:
    // One frame of the gizmo with the mouse at (x, y) and the left button as given.
    void frame(const char* operation, int x, int y, bool down, const char* mode = "local") {
        begin_frame(x, y, down);
        // The gizmo's frame has to start inside the ImGui frame and before the manipulate call
        // that uses it.
        ksc::imgui::gizmo_begin_frame();
        ksc::imgui::gizmo_manipulate(v.view, v.projection, operation, mode, matrix, nullptr);
        end_frame();
    }
    GizmoView v;
    // The object starts as the identity at the origin and is edited in place by each frame.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TEST_F(UiGizmo, DraggingTheTranslateXHandleMovesOnlyX) {
    // The origin shows at the centre, the x handle runs 72 pixels to the right of it.
    frame("translate", 370, 240, false);
    EXPECT_EQ(1, ksc::imgui::gizmo_is_over());
    // The frame before had the button up at the same place, so this one is a fresh press on a
    // hovered handle, which starts the drag.
    frame("translate", 370, 240, true);
    EXPECT_EQ(1, ksc::imgui::gizmo_is_using());
    frame("translate", 410, 240, true);
    frame("translate", 420, 275, true); // down as well as right: still along x only
    // The mouse ends 50 pixels right of the press, about 0.6 units at 83 pixels per unit; the
    // bound of 0.3 leaves room for pixel rounding.
    EXPECT_GT(matrix[12], 0.3f);
    EXPECT_EQ(0.0f, matrix[13]);
    EXPECT_EQ(0.0f, matrix[14]);
    for (int i : {0, 5, 10, 15})
        EXPECT_EQ(1.0f, matrix[i]);
    frame("translate", 420, 275, false);
    EXPECT_EQ(0, ksc::imgui::gizmo_is_using());
    // Away from every handle nothing is taken.
    const float x = matrix[12];
    // The button was up in the last frame, so this is a new press, but far from the handles; the
    // move after it must leave x exactly as it was.
    frame("translate", 100, 100, true);
    frame("translate", 150, 100, true);
    EXPECT_EQ(x, matrix[12]);
}

TEST_F(UiGizmo, DraggingTheZRingChangesOnlyTheRotation) {
    matrix[12] = 0.0f;
    // The z ring faces the camera: a circle of 72 pixels about the centre; taken at 45 degrees.
    frame("rotate", 371, 189, false);
    // The point is 51 pixels right of the centre and 51 above it, and the root of 51² + 51² is
    // about 72, so the press lands on the ring.
    frame("rotate", 371, 189, true);
    frame("rotate", 333, 170, true);
    frame("rotate", 330, 168, true);
    // The mouse ends 10 pixels right and 72 above the centre, at about 82 degrees. From 45 that is
    // a turn of some 37 degrees, whose cosine of 0.8 lies well below the bound.
    EXPECT_LT(matrix[0], 0.95f) << "the x axis turned";
    for (int i : {12, 13, 14})
        EXPECT_EQ(0.0f, matrix[i]);
    for (int c = 0; c < 3; ++c) {
        // Each column must keep length 1, or the rotation would have brought in some scale.
        const float* col = matrix + c * 4;
        EXPECT_NEAR(1.0f, std::sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]), 1e-5) << c;
    }
    EXPECT_NEAR(1.0f, matrix[10], 1e-5) << "turned about z only";
    frame("rotate", 330, 168, false);
}

TEST_F(UiGizmo, ScaleHandlesFollowTheModesAxes) {
    // The object turned a quarter about z: its own x axis points up the screen.
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Column 0 is now (0, 1, 0) and column 1 is (-1, 0, 0), so world and local axes give different
    // results and cannot be confused.
    std::copy(turned, turned + 16, matrix);
    // World: the x handle points right; half a handle's length to the right scales world x by 1.5.
    frame("scale", 370, 240, false, "world");
    frame("scale", 370, 240, true, "world");
    // The drag of 36 pixels is half of the handle's 72, so the factor is 1 + 36 / 72 = 1.5. World
    // x lies along the object's y axis, so matrix[4] goes from -1 to -1.5.
    frame("scale", 406, 240, true, "world");
    // The release ends this drag, so the local one below starts from a press of its own.
    frame("scale", 406, 240, false, "world");
    EXPECT_NEAR(-1.5f, matrix[4], 1e-4) << "world x of the object's y axis";
    EXPECT_NEAR(1.0f, matrix[1], 1e-4) << "the object's own x axis kept its length";
    // Local: the x handle points up; pulling it up scales the object's own x axis.
    std::copy(turned, turned + 16, matrix);
    frame("scale", 320, 190, false);
    frame("scale", 320, 190, true);
    // Again 36 pixels, this time upward, for a factor of 1.5. Now matrix[1] grows and matrix[4]
    // stays, the reverse of the world case.
    frame("scale", 320, 154, true);
    frame("scale", 320, 154, false);
    EXPECT_NEAR(1.5f, matrix[1], 1e-4);
    EXPECT_NEAR(-1.0f, matrix[4], 1e-4);
}

TEST_F(UiGizmo, QuaternionWidgetKeepsUnitLength) {
    float q[4] = {0, 0, 0, 1}, m[16];
    // Each entry is x, y and button: a hover, a press on the same spot, then four moves with the
    // button held. The start is the middle of a widget 100 pixels wide placed after the window's
    // padding of 8.
    const int path[][3] = {{58, 58, 0}, {58, 58, 1}, {90, 70, 1}, {40, 100, 1}, {100, 20, 1}, {70, 70, 1}};
    for (const auto& p : path) {
        begin_frame(p[0], p[1], p[2] != 0);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        // Without NoMove a drag could move the window instead of turning the widget.
        ImGui::Begin("q", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        float out[4] = {};
        ksc::imgui::imguizmoquat_gizmo3d_v1("turn", q, 100.0f, 1, out, m);
        ImGui::End();
        end_frame();
        EXPECT_NEAR(1.0, std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]),
                    1e-5);
        // The result feeds the next frame, so any loss of length would build up along the path.
        std::copy(out, out + 4, q);
    }
    // q[3] is the cosine of half the angle and starts at 1; below 0.99 the turn is more than about
    // 16 degrees.
    EXPECT_LT(q[3], 0.99f) << "the drag turned the rotation";
    EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1.0f, 1e-5);
    EXPECT_EQ(0.0f, m[3]);
    EXPECT_EQ(1.0f, m[15]);
    // A zero quaternion comes back as the identity, with or without a frame.
    const float zero[4] = {0, 0, 0, 0};
    float out[4] = {};
    // The last frame has already ended. The negative size and the null matrix must not stop the
    // identity from being written.
    ksc::imgui::imguizmoquat_gizmo3d_v1("turn", zero, -1.0f, 1, out, nullptr);
    EXPECT_EQ(1.0f, out[3]);
}

} // namespace
