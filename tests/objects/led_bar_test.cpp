// LED bars on the CPU side: point placement, plane cells, colours and out-of-range indices.
#include <gtest/gtest.h>

#include "scene/ksc_mad_led_bar.h"
#include "meshes/ksc_mesh_plane.h"
#include "objects/ksc_vertex_pool.h"
#include "mesh_recording_renderer.h"

#include <algorithm>
#include <climits>
#include <string>

TEST(MadLedBar, PointForm) {
    ksc::MadLedBar empty;
    EXPECT_EQ(0u, empty.get_num_leds());
    EXPECT_EQ(nullptr, empty.get_vertex(0));
    EXPECT_TRUE(empty.is_type_of(ksc::NODE_TYPE_MAD_LED_BAR));

    ksc::MadLedBar bar;
    EXPECT_EQ(1, bar.initialize(ksc::vec3(0, 0, 0), ksc::vec3(4, 0, 0), 4));
    EXPECT_EQ(4, bar.get_num_vertices());
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(float(i), bar.get_vertex(i)->position.x);
    EXPECT_FLOAT_EQ(1.0f, bar.get_vertex_v2(2).normal.y);
    EXPECT_FLOAT_EQ(1.0f, bar.get_vertex_v2(2).color.x);
    bar.set_led_color(2, 1, 0, 0, 1);
    bar.set_led_color(4, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(0.0f, bar.get_vertex_v2(2).color.y);
    EXPECT_FLOAT_EQ(1.0f, bar.get_vertex_v2(3).color.y);
    EXPECT_EQ(nullptr, bar.get_vertex(4));
    EXPECT_FLOAT_EQ(1.0f, bar.get_vertex_v2(4).position.w); // a default vertex

    // A second initialize reuses the pool with the new count; zero LEDs draw nothing.
    ksc::VertexPool* pool = bar.get_point_pool();
    bar.initialize(ksc::vec3(0, 0, 0), ksc::vec3(1, 0, 0), 0);
    EXPECT_EQ(pool, bar.get_point_pool());
    EXPECT_EQ(0u, bar.get_num_leds());
    EXPECT_EQ(1, bar._render(nullptr));
}

TEST(MadLedBar, ReleasedAsATree) {
    // The pool is a child as well: releasing the bar's tree must not free it twice.
    ksc::MadLedBar* bar = new ksc::MadLedBar;
    bar->initialize(ksc::vec3(0, 0, 0), ksc::vec3(4, 0, 0), 4);
    bar->release(nullptr);
}

TEST(MadLedBar, PlaneForm) {
    ksc::MadLedBar bar;
    // Only the distance between the ends matters: a 6 long plane, 2 deep, centred on the origin.
    EXPECT_EQ(1, bar.initialize(ksc::vec3(1, 1, 1), ksc::vec3(1, 7, 1), 3, 2.0f));
    ksc::MeshPlane* plane = bar.get_plane();
    ASSERT_NE(nullptr, plane);
    EXPECT_EQ(nullptr, bar.get_point_pool());
    EXPECT_EQ(3u, bar.get_num_leds());
    ASSERT_EQ(8, plane->get_num_vertices());
    EXPECT_FLOAT_EQ(-3.0f, plane->get_vertex_position(0).x);
    EXPECT_FLOAT_EQ(3.0f, plane->get_vertex_position(3).x);
    EXPECT_FLOAT_EQ(1.0f, plane->get_vertex_position(7).z);

    // LED 0 is the column of vertices 1 and 5; column 0 belongs to no LED.
    bar.set_led_color(0, 1, 0, 0, 1);
    bar.set_led_color(3, 0, 0, 1, 1); // past the LEDs: nothing
    for (unsigned int v = 0; v < 8; ++v) {
        const bool red = v == 1 || v == 5;
        EXPECT_FLOAT_EQ(red ? 0.0f : 1.0f, plane->get_vertex_color(v).y) << v;
        EXPECT_FLOAT_EQ(1.0f, plane->get_vertex_color(v).x) << v;
        EXPECT_FLOAT_EQ(1.0f, plane->get_vertex_normal(v).y) << v;
    }
    EXPECT_FLOAT_EQ(0.0f, bar.get_vertex_v2(1).color.y);
    EXPECT_EQ(plane->get_vertex(2), bar.get_vertex(2));
    EXPECT_EQ(nullptr, bar.get_vertex(3));

    // A second call rebuilds the same plane; a point form added later is drawn too and takes the
    // colours, and get_vertex_v2 answers from the plane.
    bar.initialize(ksc::vec3(0, 0, 0), ksc::vec3(8, 0, 0), 4, 1.0f);
    EXPECT_EQ(plane, bar.get_plane());
    EXPECT_EQ(10, plane->get_num_vertices());
    bar.initialize(ksc::vec3(0, 0, 0), ksc::vec3(8, 0, 0), 4);
    bar.set_led_color(1, 0, 1, 0, 1);
    EXPECT_FLOAT_EQ(0.0f, bar.get_point_pool()->get_vertex_v2(1).color.x);
    EXPECT_FLOAT_EQ(0.0f, plane->get_vertex_color(2).x);
    EXPECT_FLOAT_EQ(0.0f, plane->get_vertex_color(7).x);
    EXPECT_FLOAT_EQ(-4.0f, bar.get_vertex_v2(0).position.x);

    kstest::MeshRecordingRenderer r;
    bar._render(&r);
    EXPECT_EQ(2, std::count(r.calls.begin(), r.calls.end(), std::string("draw all"))); // pool, plane
    EXPECT_EQ(1, bar._cleanup(&r));
    EXPECT_EQ(nullptr, bar.get_plane());
    EXPECT_EQ(nullptr, bar.get_point_pool());
}

TEST(MadLedBar, PlaneFormEdgeCounts) {
    ksc::MadLedBar none;
    none.initialize(ksc::vec3(0, 0, 0), ksc::vec3(4, 0, 0), 0, 1.0f);
    EXPECT_EQ(0u, none.get_num_leds());
    kstest::MeshRecordingRenderer r;
    none._render(&r);
    EXPECT_TRUE(r.calls.empty());

    // A count the plane cannot be cut into leaves no LEDs rather than LEDs without vertices.
    ksc::MadLedBar huge;
    huge.initialize(ksc::vec3(0, 0, 0), ksc::vec3(4, 0, 0), UINT_MAX, 1.0f);
    EXPECT_EQ(0u, huge.get_num_leds());
    huge.set_led_color(5, 1, 0, 0, 1);
    EXPECT_EQ(nullptr, huge.get_vertex(5));

    // Both children are released with the tree, once each.
    ksc::MadLedBar* both = new ksc::MadLedBar;
    both->initialize(ksc::vec3(0, 0, 0), ksc::vec3(4, 0, 0), 4);
    both->initialize(ksc::vec3(0, 0, 0), ksc::vec3(4, 0, 0), 4, 1.0f);
    both->release(nullptr);
}
