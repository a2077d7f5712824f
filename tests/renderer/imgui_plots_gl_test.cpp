// Plots and gizmos of the UI drawn on a real Mesa context and read back: where a chart's line, bars,
// markers and pie slices fall against its axes, and the marks of the curve and item plots.
#include <gtest/gtest.h>

#include "gl_test_pixels.h"
#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_gizmo.h"
#include "ui/ksc_imgui_plots.h"

#include <ksplot.h>

#include <imgui.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The size of the GL window, the ImGui display, the full-size plot and the read-back buffer alike,
// so a screen coordinate is also a pixel index.
constexpr int kW = 320, kH = 240;

// Bounding box with inclusive corners, so a width is x1 - x0 + 1. It starts inverted, with huge
// minima and maxima of -1, so the first pixel counted sets all four sides. The corners mean
// nothing while count is 0.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    bool empty() const { return count == 0; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

using PixelTest = std::function<bool(const unsigned char*)>;

// The three colour tests exclude each other, since each wants one channel above 200 and the other
// two below 80. Black and white pass none of them.
bool red(const unsigned char* p) {
    return p[0] > 200 && p[1] < 80 && p[2] < 80;
}
bool green(const unsigned char* p) {
    return p[1] > 200 && p[0] < 80 && p[2] < 80;
}
bool blue(const unsigned char* p) {
    return p[2] > 200 && p[0] < 80 && p[1] < 80;
}

class UiPlotsGl : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        w.reset(new kstest::GLTestWindow(kstest::gl_window(3, 3, kW, kH)));
        ASSERT_TRUE(w->ok());
        ASSERT_EQ(1, ksc::imgui::init(w->renderer(), w->window()));
        // Without a file name ImGui neither loads nor saves window layouts, so one run cannot
        // affect the next.
        ImGui::GetIO().IniFilename = nullptr;
        // Hard edges keep drawn pixels at their full colour, which the narrow colour tests need.
        // The fill tests switch smoothing back on for themselves.
        ImGui::GetStyle().AntiAliasedLines = false;
        ImGui::GetStyle().AntiAliasedFill = false;
    }
    void TearDown() override {
        // Frames left open are closed first, so that terminate runs outside any frame. It needs
        // the renderer, hence the check that the window was made.
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
        if (w && w->ok()) ksc::imgui::terminate(w->renderer());
    }
    // One frame over black with a full-size window without background or padding; `body` fills it.
    void draw(const std::function<void()>& body) {
        // glClear obeys the scissor box, so one left on by an earlier frame would keep old pixels
        // outside it. This matters to tests that draw more than once.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ksc::imgui::frame_begin(kW, kH, -100, -100, false, false, 0.0f, 0.0f);
        // Begin reads the padding, so it has to be pushed before the window opens. With zero
        // padding and position (0, 0), the first item starts in the screen's corner.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kW, kH));
        ImGui::Begin("plots", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground);
        body();
        ImGui::End();
        ImGui::PopStyleVar();
        ksc::imgui::frame_end();
        ksc::imgui::frame_render(w->renderer());
        // The frame is read from the back buffer without a swap. A row is 320 * 4 = 1280 bytes, a
        // multiple of four, so GL's default row alignment adds no padding and the buffer of 307200
        // bytes fits exactly.
        glFinish();
        pixels.assign(static_cast<size_t>(kW * kH * 4), 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // The pixels that pass, in screen coordinates (y down), within the rectangle.
    Box find(const PixelTest& test, int x0 = 0, int y0 = 0, int x1 = kW, int y1 = kH) const {
        Box b;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (test(at(x, y))) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                    ++b.count;
                }
        return b;
    }
    // GL stores the bottom row first, so y is flipped: at(0, 0) reads row 239, which begins at
    // byte 239 * 320 * 4 = 305920. Nothing checks the range, so callers keep x below kW and y
    // below kH.
    const unsigned char* at(int x, int y) const {
        return &pixels[static_cast<size_t>(((kH - 1 - y) * kW + x) * 4)];
    }

    // A chart over (0, 10) on both axes, its border green and its grid, frame and background black.
    template <class F> void chart(F&& series) {
        draw([&] {
            ksc::imgui::implot_push_style_color(ksplot::chart::COL_PLOT_BORDER, 0, 1, 0, 1);
            ksc::imgui::implot_push_style_color(ksplot::chart::COL_GRID, 0, 0, 0, 0);
            ksc::imgui::implot_push_style_color(ksplot::chart::COL_FRAME_BG, 0, 0, 0, 1);
            ksc::imgui::implot_push_style_color(ksplot::chart::COL_PLOT_BG, 0, 0, 0, 1);
            ksc::imgui::implot_set_next_plot_limits(0, 10, 0, 10, 1);
            if (ksc::imgui::implot_begin_plot("chart", "x", "y", kW, kH, ksplot::chart::PLOT_NO_LEGEND, 0, 0,
                                              0, 0)) {
                // The callback and the end call belong to a plot that did begin. The four colours
                // were pushed before it, so they are popped in either case.
                series();
                ksc::imgui::implot_end_plot();
            }
            ksc::imgui::implot_pop_style_color(4);
        });
        // Value v on x then falls at axes.x0 + (axes.x1 - axes.x0) * v / 10, and on y it is
        // measured upwards from axes.y1. The assertion below leaves only this helper, not the
        // calling test.
        axes = find(green);
        ASSERT_FALSE(axes.empty()) << "no axes box";
    }
    // Makes a data set holding the points in the order given and returns the id that the draw
    // calls take.
    int data(std::initializer_list<std::pair<float, float>> points) {
        const int id = ksc::imgui::implot_create_dataplot(0);
        for (const auto& p : points)
            ksc::imgui::implot_add_data(id, p.first, p.second);
        return id;
    }
    // Strict on all sides, so touching the border counts as outside. An empty box would pass
    // because of its inverted corners, so callers assert that it is not empty first.
    bool inside(const Box& b) const {
        return b.x0 > axes.x0 && b.x1 < axes.x1 && b.y0 > axes.y0 && b.y1 < axes.y1;
    }

    std::unique_ptr<kstest::GLTestWindow> w;
    // RGBA bytes of the last frame drawn, bottom row first; at() hides the flip. Pointers from
    // at() end with the next draw.
    std::vector<unsigned char> pixels;
    // Border of the last chart drawn, replaced by each call of chart().
    Box axes;
};

TEST_F(UiPlotsGl, LinePlotShowsItsPolylineInsideTheAxes) {
    const int id = data({{1, 1}, {5, 5}, {9, 9}});
    chart([&] {
        ksc::imgui::implot_push_style_color(ksplot::chart::COL_LINE, 1, 0, 0, 1);
        ksc::imgui::implot_push_style_var_1f(ksplot::chart::VAR_LINE_WEIGHT, 3.0f);
        EXPECT_EQ(1, ksc::imgui::implot_draw_plotline(id, "line", -1, -1));
        ksc::imgui::implot_pop_style_var(1);
        ksc::imgui::implot_pop_style_color(1);
    });
    const Box line = find(red);
    ASSERT_FALSE(line.empty()) << "no line drawn";
    EXPECT_TRUE(inside(line));
    // From 1 to 9 of 10 on both axes, rising to the right.
    EXPECT_NEAR(axes.x0 + (axes.x1 - axes.x0) * 0.1, line.x0, 4);
    EXPECT_NEAR(axes.x0 + (axes.x1 - axes.x0) * 0.9, line.x1, 4);
    // Screen y grows downwards, so the top of the line belongs to the largest value, 9.
    EXPECT_NEAR(axes.y1 - (axes.y1 - axes.y0) * 0.9, line.y0, 4);
    // Strips about ten columns wide at both ends of the line. The box alone would look the same
    // for a falling line, so the heights of its ends are compared.
    const Box left = find(red, line.x0, 0, line.x0 + 10, kH),
              right = find(red, line.x1 - 10, 0, line.x1 + 1, kH);
    EXPECT_GT(left.cy(), right.cy() + 50) << "the line does not rise to the right";
}

TEST_F(UiPlotsGl, BarsAndMarkersFallAtTheirValues) {
    // The values 2 and 8 lie on either side of the middle, 5, so each half of the chart holds one
    // bar and one marker.
    const int bars = data({{2, 8}, {8, 3}});
    const int dots = data({{2, 2}, {8, 8}});
    chart([&] {
        ksc::imgui::implot_push_style_color(ksplot::chart::COL_FILL, 0, 0, 1, 1);
        ksc::imgui::implot_push_style_color(ksplot::chart::COL_LINE, 0, 0, 1, 1);
        EXPECT_EQ(1, ksc::imgui::implot_draw_plotbars(bars, "bars", -1, -1, 1.0f, true));
        ksc::imgui::implot_pop_style_color(2);
        // The markers come after the bars because the one at (2, 2) lies on the bar that reaches
        // up to 8 and would be hidden beneath it. It leaves the outline of that bar unchanged.
        ksc::imgui::implot_push_style_color(ksplot::chart::COL_LINE, 1, 0, 0, 1);
        EXPECT_EQ(1, ksc::imgui::implot_draw_plotscatter(dots, "dots", -1, -1));
        ksc::imgui::implot_pop_style_color(1);
    });
    // Pixels per unit of each axis, from which every expected position below is computed.
    const double sx = (axes.x1 - axes.x0) / 10.0, sy = (axes.y1 - axes.y0) / 10.0;
    const Box tall = find(blue, 0, 0, axes.cx(), kH), low = find(blue, axes.cx(), 0, kW, kH);
    ASSERT_FALSE(tall.empty());
    ASSERT_FALSE(low.empty());
    EXPECT_NEAR(axes.x0 + 2 * sx, tall.cx(), 3);
    EXPECT_NEAR(sx, tall.x1 - tall.x0 + 1, 3) << "a bar one unit wide";
    EXPECT_NEAR(axes.y1 - 8 * sy, tall.y0, 3);
    EXPECT_NEAR(axes.y1 - 3 * sy, low.y0, 3);
    EXPECT_NEAR(tall.y1, low.y1, 1) << "bars stand on zero";
    const Box first = find(red, 0, 0, axes.cx(), kH), second = find(red, axes.cx(), 0, kW, kH);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(axes.x0 + 2 * sx, first.cx(), 3);
    EXPECT_NEAR(axes.y1 - 2 * sy, first.cy(), 3);
    EXPECT_NEAR(axes.x0 + 8 * sx, second.cx(), 3);
    EXPECT_NEAR(axes.y1 - 8 * sy, second.cy(), 3);
}

TEST_F(UiPlotsGl, PieSlicesTurnCounterClockwiseFromTheStartAngle) {
    // The order of adding matters: the first entry starts at the start angle and takes the first
    // colour of the map. A quarter from angle 0 spans 0 to 90 degrees, right of and above the
    // centre.
    const int pie = ksc::imgui::implot_create_dataplot(0);
    ksc::imgui::implot_add_pie_chart_data(pie, "quarter", 0.25f);
    ksc::imgui::implot_add_pie_chart_data(pie, "rest", 0.75f);
    chart([&] {
        ksc::imgui::implot_push_colormap(ksplot::chart::MAP_DARK);
        EXPECT_EQ(1, ksc::imgui::implot_draw_plotpiechart(pie, 5, 5, 4, false, nullptr, 0));
        ksc::imgui::implot_pop_colormap(1);
    });
    // Dark's first colour is a red, its second a blue.
    auto reddish = [](const unsigned char* p) { return p[0] > 180 && p[1] < 60 && p[2] < 60; };
    // The shared blue test would miss this colour, whose blue is 184 and green 126, so it gets a
    // range of its own.
    auto bluish = [](const unsigned char* p) { return p[2] > 150 && p[0] < 90 && p[1] > 90 && p[1] < 160; };
    const Box quarter = find(reddish), rest = find(bluish);
    ASSERT_FALSE(quarter.empty());
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(inside(quarter));
    const int cx = axes.cx(), cy = axes.cy();
    EXPECT_GE(quarter.x0, cx - 2) << "the quarter lies right of the centre";
    EXPECT_LE(quarter.y1, cy + 2) << "and above it";
    EXPECT_LT(rest.x0, cx - 20);
    EXPECT_GT(rest.y1, cy + 20);
    // The true ratio is three to one; asking for two leaves room for edges and rounding.
    EXPECT_GT(rest.count, quarter.count * 2);
}

TEST_F(UiPlotsGl, CurvePlotAndItemPlotDrawTheirMarks) {
    // Values alternate between -0.8 and 0.8, so the curve crosses most of the frame at each step
    // and its box shows both its height and its width.
    const int curve = ksc::imgui::imgui_plot2_create(16, 1);
    for (int i = 0; i < 16; ++i)
        ksc::imgui::imgui_plot2_set_value(curve, 0, i, static_cast<float>(i), i % 2 ? 0.8f : -0.8f);
    ksc::imgui::imgui_plot2_set_color(curve, 0, 1, 0, 0, 1);
    ksc::imgui::imgui_plot2_set_frame_size(curve, 150, 100);
    ksc::imgui::imgui_plot2_set_state(curve, "show_grid_x", false);
    ksc::imgui::imgui_plot2_set_state(curve, "show_grid_y", false);
    const int items = ksc::imgui::imgui_plot_create("items");
    const int item = ksc::imgui::imgui_plot_add_item(items, "bars", 0);
    ksc::imgui::imgui_plot_item_set_type(items, item, ksplot::ITEM_BAR);
    ksc::imgui::imgui_plot_item_set_color(items, item, 0, 0, 1, 1);
    ksc::imgui::imgui_plot_item_set_size(items, item, 8);
    ksc::imgui::imgui_plot_item_add_data(items, item, 50, 80);
    ksc::imgui::imgui_plot_set_state(items, "show_legend", false);
    ksc::imgui::imgui_plot_set_axis_param_bool(items, 0, "show_grid", false);
    ksc::imgui::imgui_plot_set_axis_param_bool(items, 1, "show_grid", false);
    draw([&] {
        ksc::imgui::imgui_plot2_draw(curve, "curve");
        ksc::imgui::imgui_plot_draw(items, "items", -1, 150, 120);
    });
    // The plots stack in one window: the curve's frame takes the top 100 rows, and the item plot's
    // 120 rows are searched from there to 220.
    const Box line = find(red, 0, 0, 150, 100), bar = find(blue, 0, 100, 150, 220);
    ASSERT_FALSE(line.empty());
    EXPECT_GT(line.y1 - line.y0, 60) << "the curve swings over most of the frame";
    EXPECT_GT(line.x1 - line.x0, 130);
    ASSERT_FALSE(bar.empty());
    // The item size of 8 is the bar's width in pixels.
    EXPECT_NEAR(8, bar.x1 - bar.x0 + 1, 1);
}

// ---- Grids and fills over their whole extent ----

// An RGB colour read back.
struct Px {
    // Wide enough for any channel byte; equality is exact, so a blended pixel differs from the
    // plain colour.
    int r, g, b;
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b; }
};

TEST_F(UiPlotsGl, CurvePlotGridCoversAWidePlot) {
    // 10,000 values with the default grid (100 apart, 10 subticks): lines across the whole frame.
    const int n = 10000;
    const int curve = ksc::imgui::imgui_plot2_create(n, 1);
    ASSERT_NE(0, curve);
    ksc::imgui::imgui_plot2_set_color(curve, 0, 1, 0, 0, 0); // an unseen curve
    ksc::imgui::imgui_plot2_set_frame_size(curve, 300, 100);
    ksc::imgui::imgui_plot2_set_state(curve, "show_grid_y", false);
    ksc::imgui::imgui_plot2_set_state(curve, "show_tooltip", false);
    draw([&] { ksc::imgui::imgui_plot2_draw(curve, "wide"); });
    // Along a row of the frame, grid lines are runs of columns brighter than the darkest one.
    int darkest = 0;
    auto brightness = [&](int x) { return at(x, 20)[0] + at(x, 20)[1] + at(x, 20)[2]; };
    // Has to run again after each draw, since lines_in compares with the darkest value it stored.
    auto find_darkest = [&] {
        darkest = 1 << 30;
        for (int x = 2; x < 298; ++x) // inside the window's border
            darkest = std::min(darkest, brightness(x));
    };
    // Counts the starts of bright runs, so a line several pixels wide counts once, and so does one
    // already under way at x0. The margin of 6 on the channel sum ignores slight differences in
    // shade.
    auto lines_in = [&](int x0, int x1) {
        int lines = 0;
        for (int x = x0; x < x1; ++x)
            if (brightness(x) > darkest + 6 && (x == x0 || brightness(x - 1) <= darkest + 6)) ++lines;
        return lines;
    };
    find_darkest();
    // Both strips are 73 columns wide, so their counts can be compared directly.
    const int left = lines_in(2, 75), right = lines_in(225, 298);
    EXPECT_GT(left, 3);
    EXPECT_GT(right, 3) << "the grid stops before the far side";
    EXPECT_NEAR(left, right, 2) << "evenly spaced over the whole plot";
    // Lighting every second column from 2 to 74 would give 37 runs, which is 75 / 2 in whole
    // numbers and already fails.
    EXPECT_LT(left, 75 / 2) << "lines at least two pixels apart";
    ksc::imgui::imgui_plot2_kill(curve);

    // A short range keeps the asked spacing: 64 values, lines 10 values apart.
    const int small = ksc::imgui::imgui_plot2_create(64, 1);
    ksc::imgui::imgui_plot2_set_color(small, 0, 1, 0, 0, 0);
    ksc::imgui::imgui_plot2_set_frame_size(small, 300, 100);
    ksc::imgui::imgui_plot2_set_state(small, "show_grid_y", false);
    draw([&] { ksc::imgui::imgui_plot2_draw(small, "short"); });
    find_darkest();
    EXPECT_EQ(6, lines_in(2, 298)) << "at 10, 20, ... 60";
    ksc::imgui::imgui_plot2_kill(small);
}

// Anti-aliased fills of one colour: every pixel well inside the shape has that colour, with no
// seam where the triangles of the shape meet.
TEST_F(UiPlotsGl, PieSlicesFillWithoutSeams) {
    // Set after SetUp, which turned smoothing off; seams between triangles can show only with it
    // on.
    ImGui::GetStyle().AntiAliasedFill = true;
    ImGui::GetStyle().AntiAliasedLines = true;
    const int whole = ksc::imgui::implot_create_dataplot(0);
    ksc::imgui::implot_add_pie_chart_data(whole, "all", 1.0f);
    const int two = ksc::imgui::implot_create_dataplot(0);
    ksc::imgui::implot_add_pie_chart_data(two, "quarter", 0.25f);
    ksc::imgui::implot_add_pie_chart_data(two, "rest", 0.75f);
    for (int pie : {whole, two}) {
        SCOPED_TRACE(pie == whole ? "one slice" : "two slices");
        chart([&] {
            ksc::imgui::implot_push_colormap(ksplot::chart::MAP_DARK);
            EXPECT_EQ(1, ksc::imgui::implot_draw_plotpiechart(pie, 5, 5, 4, false, nullptr, 0));
            ksc::imgui::implot_pop_colormap(1);
        });
        // Dark's first colour, then its second.
        const Px first{228, 26, 28}, second{55, 126, 184};
        const double cx = (axes.x0 + axes.x1) / 2.0, cy = (axes.y0 + axes.y1) / 2.0;
        // A radius of 4 on an axis of 10 units is 0.4 of its length. The axes differ in pixel
        // length, so the pie is an ellipse and needs two radii.
        const double rx = (axes.x1 - axes.x0) * 0.4, ry = (axes.y1 - axes.y0) * 0.4;
        int checked = 0, wrong = 0;
        for (int y = axes.y0; y <= axes.y1; ++y)
            for (int x = axes.x0; x <= axes.x1; ++x) {
                // Offset of the pixel's centre from the pie's centre, scaled so that the rim lies
                // at 1. Stopping at 0.85 stays clear of the smoothed rim.
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy > 0.85 * 0.85) continue;
                Px want = first;
                if (pie == two) {
                    // Away from the slice edges along the +x and +y axes.
                    if (std::fabs(x + 0.5 - cx) < 3 || std::fabs(y + 0.5 - cy) < 3) continue;
                    want = x + 0.5 > cx && y + 0.5 < cy ? first : second;
                }
                const unsigned char* p = at(x, y);
                ++checked;
                if (!(Px{p[0], p[1], p[2]} == want)) ++wrong;
            }
        // Guards against a pass without evidence, should the region checked turn out nearly empty.
        EXPECT_GT(checked, 1000);
        EXPECT_EQ(0, wrong) << "pixels inside a slice not of its colour";
    }
}

TEST_F(UiPlotsGl, ShadedAreaFillsWithoutStreaks) {
    ImGui::GetStyle().AntiAliasedFill = true;
    ImGui::GetStyle().AntiAliasedLines = true;
    // A zigzag that crosses the reference 5 twice, shaded between the two.
    const float xs[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The curve crosses 5 between x = 4 and 5, at about 4.43, and between 7 and 8, at 7.25, so the
    // shaded area changes sides twice.
    const float ys[] = {7, 9, 8, 6.5f, 3, 2, 4, 8, 9};
    chart([&] {
        ksc::imgui::implot_push_style_color(ksplot::chart::COL_LINE, 0, 0, 1, 1);
        ksplot::chart::PlotShaded("area", xs, ys, 9, 5.0, 0, sizeof(float));
        ksc::imgui::implot_pop_style_color(1);
    });
    const double sx = (axes.x1 - axes.x0) / 10.0, sy = (axes.y1 - axes.y0) / 10.0;
    auto screen_y = [&](double v) { return axes.y1 - v * sy; };
    std::vector<Px> seen;
    int checked = 0, off = 0;
    for (int x = static_cast<int>(axes.x0 + 1 * sx) + 3; x < static_cast<int>(axes.x0 + 9 * sx) - 3; ++x) {
        const double v = (x + 0.5 - axes.x0) / sx;
        // Segment i runs from xs[i] to xs[i + 1]. As xs starts at 1, v = 4.5 gives i = 3 and a
        // curve value of 6.5 - 3.5 * 0.5 = 4.75. The limit of 7 keeps i + 1 within the nine
        // points.
        const int i = std::min(7, static_cast<int>(v) - 1);
        const double curve = ys[i] + (ys[i + 1] - ys[i]) * (v - xs[i]);
        const double slope = std::fabs(ys[i + 1] - ys[i]) * sy / sx;
        // On a steep segment a small sideways shift moves the edge far up or down, so the margin
        // grows with the slope in pixels. With equal scales, the drop from 6.5 to 3 gives 3 + 3.5
        // * 3 = 13.5.
        const double margin = 3.0 + slope * 3.0; // clear of the anti-aliased line and the edges
        const double top = std::min(screen_y(curve), screen_y(5.0)) + margin;
        const double bottom = std::max(screen_y(curve), screen_y(5.0)) - margin;
        // Near a crossing top exceeds bottom, and the column adds no pixels.
        for (int y = static_cast<int>(std::ceil(top)); y <= static_cast<int>(bottom); ++y) {
            const unsigned char* p = at(x, y);
            const Px c{p[0], p[1], p[2]};
            ++checked;
            // Holds just the first pixel checked, as the reference for the rest. The blended shade
            // is not known beforehand, so the test asks for one uniform colour rather than a given
            // one.
            if (seen.empty()) seen.push_back(c);
            if (!(c == seen.front())) ++off;
        }
    }
    EXPECT_GT(checked, 1000);
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.front().b, 60) << "the fill is a see-through blue";
    EXPECT_EQ(0, off) << "pixels of the shaded area not of its one colour";
}

} // namespace
