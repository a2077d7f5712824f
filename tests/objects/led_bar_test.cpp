// LED bars on the CPU side: point placement, colours and out-of-range indices.
#include <gtest/gtest.h>

#include "ksc_mad_led_bar.h"
#include "ksc_vertex_pool.h"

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
