// 2D graphs and mini splines on the CPU side: curve layout, scrolling, viewport shifts, bounded
// feeding, and spline evaluation inside and outside its keys.
#include <gtest/gtest.h>

#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_graph2d.h"
#include "objects/ksc_mini_spline.h"
#include "objects/ksc_polyline_shapes.h"

#include <cmath>

namespace {

// Compares one laid-out point with the expected x and y. The checks are non-fatal and carry the
// point index, so one run reports each point that is off.
void expect_xy(ksc::Curve* c, unsigned int i, float x, float y) {
    const ksc::vec4 p = c->get_vertex_position(i);
    EXPECT_FLOAT_EQ(x, p.x) << "point " << i;
    EXPECT_FLOAT_EQ(y, p.y) << "point " << i;
}

} // namespace

TEST(Graph2d, CurvesScrollAcrossTheAxis) {
    ksc::Graph2d g;
    EXPECT_TRUE(g.is_type_of(ksc::NODE_TYPE_GRAPH_2D));
    g.enable_viewport(false);
    // With the viewport off, points stay in axis coordinates. The axis is cut into as many steps
    // as the curve has points: three points over 10 to 40 lie 10 apart at x 10, 20 and 30, and the
    // axis end gets no point.
    g.set_x_axis_positions(ksc::vec4(10, 20, 0, 1), ksc::vec4(40, 20, 0, 1));
    ksc::Curve* c = g.create_curve(3);
    ASSERT_NE(nullptr, c);
    // Five values go into three points, so the oldest two, 0 and 1, drop out. The rest are added
    // to the axis height of 20, which gives y 22, 23 and 24.
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(1, g.add_curve_scalar(0, float(s)));
    EXPECT_EQ(3, g.sync_curve_scalars(0));
    EXPECT_EQ(2, g.curve_get_diff_points(0));
    expect_xy(c, 0, 10, 22);
    expect_xy(c, 1, 20, 23);
    expect_xy(c, 2, 30, 24);

    ksc::Curve* two = g.create_curve(3);
    g.add_curve_scalar(1, 7.0f);
    g.add_curve_scalar(1, 8.0f);
    // Drawing without a renderer still lays the curve out. Two values were fed, so two points are
    // marked for drawing, not the three the curve was created with.
    EXPECT_EQ(1, g.draw_curve(nullptr, 1));
    EXPECT_EQ(2, two->get_polyline_data()->get_draw_count());
    EXPECT_EQ(0, g.add_curve_scalar(5, 1.0f));
    EXPECT_EQ(0, g.sync_curve_scalars(9));
    EXPECT_EQ(nullptr, g.get_curve(2));

    EXPECT_EQ(0, g.kill_curve(nullptr, nullptr));
    ksc::Curve stranger;
    EXPECT_EQ(0, g.kill_curve(nullptr, &stranger));
    // Killing curve 0 closes the gap: the second curve moves down to index 0, so an index kept
    // from before now means another curve.
    EXPECT_EQ(1, g.kill_curve(nullptr, g.get_curve(0)));
    EXPECT_EQ(two, g.get_curve(0));
    EXPECT_EQ(1, g.get_num_curves());
}

TEST(Graph2d, ViewportShifts) {
    // Integer halves for values and axes, exact halves for synchronised points.
    for (int width : {800, 801}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        ksc::Graph2d g;
        ksc::Curve* c = g.create_curve(100);
        g.set_viewport(0, 0, width, 600);
        g.set_x_axis_positions(ksc::vec4(10, 20, 0, 1), ksc::vec4(110, 20, 0, 1));
        for (int s = 0; s < 100; ++s)
            g.add_curve_scalar(0, float(s % 7));
        g.sync_curve_scalars(0);
        // At width 801 the shift is 400.5, so x is 10 - 400.5 = -390.5. In y, the axis height of
        // 20 less half of 600 gives -280 before the value is added.
        const float first_x = width == 800 ? -390.0f : -390.5f;
        expect_xy(c, 0, first_x, 0 - 280);
        expect_xy(c, 5, first_x + 5, 5 - 280);

        // A point value placed by hand takes the integer halves; past the points it is refused.
        EXPECT_EQ(1, g.set_curve_value(0, 99, 400, 300, 0, 1));
        // 801 / 2 is cut to 400, so x is 0 at both widths.
        expect_xy(c, 99, 400 - float(width / 2), 0);
        EXPECT_EQ(0, g.set_curve_value(0, 100, 1, 1, 0, 1));
        EXPECT_EQ(0, g.set_curve_value(3, 0, 1, 1, 0, 1));
    }
}

TEST(Graph2d, FeedingEveryFrameKeepsBoundedMemory) {
    ksc::Graph2d g;
    g.enable_viewport(false);
    g.set_x_axis_positions(ksc::vec4(0, 0, 0, 1), ksc::vec4(10, 0, 0, 1));
    ksc::Curve* c = g.create_curve(10);
    for (int frame = 0; frame < 100000; ++frame) {
        g.add_curve_scalar(0, float(frame));
        if (frame % 1000 == 0) g.draw_curve(nullptr, 0);
    }
    EXPECT_EQ(10, g.curve_get_num_positions(0));
    EXPECT_EQ(10, g.sync_curve_scalars(0));
    // The count goes by all values ever fed, 100000 - 10, while the stored positions stay at 10.
    // It is also the oldest value still shown.
    EXPECT_EQ(99990, g.curve_get_diff_points(0));
    expect_xy(c, 0, 0, 99990);
    expect_xy(c, 9, 9, 99999);
}

TEST(MiniSpline, EvaluatesThroughItsKeys) {
    ksc::MiniSpline s;
    EXPECT_TRUE(s.is_type_of(ksc::NODE_TYPE_MINI_SPLINE));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(k, s.add_keyframe(float(k), float(10 * k), 0, 0));
    float p[3];
    s.get_value(1.5f, p);
    EXPECT_FLOAT_EQ(15.0f, p[0]);
    s.get_value(1.0f, p);
    EXPECT_FLOAT_EQ(10.0f, p[0]);
    EXPECT_TRUE(s.set_keyframe(1, 1.0f, 12.0f, 0, 0));
    EXPECT_FALSE(s.set_keyframe(4, 1.0f, 0, 0, 0));
    s.get_value(1.0f, p);
    EXPECT_FLOAT_EQ(12.0f, p[0]);
    s.get_value(1.0f, nullptr); // nothing to write to

    ksc::MiniSpline two;
    two.add_keyframe(0, 0, 0, 0);
    two.add_keyframe(1, 1, 2, 3);
    two.get_value(0.5f, p);
    EXPECT_FLOAT_EQ(0.5f, p[0]);
    EXPECT_FLOAT_EQ(1.0f, p[1]);
    EXPECT_FLOAT_EQ(1.5f, p[2]);
}

TEST(MiniSpline, OutsideTheKeysAndFewKeys) {
    // Key k sits at parameter k with x = 5 + 10k. No keys give 0, a parameter outside the keys
    // gives the nearest end key, and NaN gives the first key.
    const struct {
        int keys;
        float t;
        float x;
    } cases[] = {
        {0, 0.5f, 0.0f},  {1, -3.0f, 5.0f}, {1, 9.0f, 5.0f},  {2, -1.0f, 5.0f},
        {2, 1.0f, 15.0f}, {2, 7.0f, 15.0f}, {3, 2.5f, 25.0f}, {3, NAN, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << " keys, t " << c.t);
        ksc::MiniSpline s;
        for (int k = 0; k < c.keys; ++k)
            s.add_keyframe(float(k), 5.0f + 10.0f * float(k), 1.0f, 0.0f);
        // The 99s reveal a call that writes nothing: with no keys, get_value must still store 0.
        float p[3] = {99, 99, 99};
        s.get_value(c.t, p);
        EXPECT_FLOAT_EQ(c.x, p[0]);
        EXPECT_FALSE(std::isnan(p[1]));
    }
    // Keys sharing one parameter do not divide by zero.
    ksc::MiniSpline same;
    same.add_keyframe(0, 0, 0, 0);
    same.add_keyframe(0, 4, 0, 0);
    same.add_keyframe(1, 8, 0, 0);
    float p[3];
    same.get_value(0.0f, p);
    EXPECT_FALSE(std::isnan(p[0]));
}
