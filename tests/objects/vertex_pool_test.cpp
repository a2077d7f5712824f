// Point pools on the CPU side: allocation and the bulk loaders, which never read or write more
// vertices than the pool holds or the caller gave.
#include <gtest/gtest.h>

#include "objects/ksc_vertex_pool.h"

#include <vector>

// These tests set up pools through init_pool, load them with the position and colour loaders, and
// read vertices back through the getters to see what was stored. The loaders and map_vertex_buffer
// get null as their first argument, so what is checked is the pool's own memory. A return of 1
// means accepted and 0 refused. init_pool has to succeed before a load, and calling it again on
// the same pool starts the contents afresh.
TEST(VertexPool, InitAndPoint3D) {
    ksc::VertexPool pool;
    EXPECT_TRUE(pool.is_type_of(ksc::NODE_TYPE_VERTEX_POOL));
    // A refused size does not spoil the object: the same pool is initialised with 10 vertices
    // next.
    EXPECT_EQ(0, pool.init_pool(0, false, 4));
    ASSERT_EQ(1, pool.init_pool(10, false, 4));
    EXPECT_EQ(10, pool.get_pool_size());
    EXPECT_EQ(ksc::PRIMITIVE_POINTS, pool.get_vertex_pool_data()->get_primitive_type());
    EXPECT_EQ(10, pool.get_vertex_pool_data()->get_draw_count());
    EXPECT_EQ(nullptr, pool.map_vertex_buffer(nullptr));

    ksc::Point3D point;
    EXPECT_TRUE(point.is_type_of(ksc::NODE_TYPE_POINT_3D));
    EXPECT_EQ(1, point.get_pool_size());
    const ksc::vec4 p = point.get_vertex_position(0);
    EXPECT_FLOAT_EQ(0.0f, p.x);
    EXPECT_FLOAT_EQ(1.0f, p.w);
    EXPECT_FLOAT_EQ(1.0f, point.get_vertex_color(0).y);
    point.set_position(1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(3.0f, point.get_vertex_position(0).z);
}

TEST(VertexPool, BulkLoadersStopAtThePoolAndTheSource) {
    // Interleaved and separate 4-component pools, float and double sources, position and colour.
    struct Case {
        bool separate;
        bool doubles;
        bool colour;
    };
    // All eight combinations of the three flags, so each of the four loaders runs on both layouts.
    const Case cases[] = {{false, false, false}, {false, true, false}, {false, false, true},
                          {false, true, true},   {true, false, false}, {true, true, false},
                          {true, false, true},   {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "separate " << c.separate << " doubles " << c.doubles << " colour " << c.colour);
        ksc::VertexPool pool;
        ASSERT_EQ(1, pool.init_pool(100, c.separate, 4));
        // 250 source vertices into 100: exactly 100 written. The sanitizer catches a longer read.
        std::vector<float> f(250 * 4);
        std::vector<double> d(250 * 4);
        // Each component holds its own index, so vertex v has x = 4 * v in either source type.
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = float(i), d[i] = double(i);
        // The copies hold exactly n_source vertices. Passing f or d directly would hide an overrun
        // in the ten-vertex load, because those arrays go on to 250.
        auto load = [&](int count, size_t n_source) {
            std::vector<float> fs(f.begin(), f.begin() + n_source * 4);
            std::vector<double> ds(d.begin(), d.begin() + n_source * 4);
            if (c.colour)
                return c.doubles ? pool.vertices_color_from_vec4d_buffer(nullptr, ds.data(), count)
                                 : pool.vertices_color_from_vec4_buffer(nullptr, fs.data(), count);
            return c.doubles ? pool.vertices_position_from_vec4d_buffer(nullptr, ds.data(), count)
                             : pool.vertices_position_from_vec4_buffer(nullptr, fs.data(), count);
        };
        auto value = [&](unsigned int i) {
            return c.colour ? pool.get_vertex_color(i).x : pool.get_vertex_position(i).x;
        };
        ASSERT_EQ(1, load(250, 250));
        // The last vertex of the pool: 99 * 4 = 396.
        EXPECT_FLOAT_EQ(396.0f, value(99));

        // Ten source vertices write ten and leave the rest.
        ASSERT_EQ(1, pool.init_pool(100, c.separate, 4));
        // The pool was initialised again just before; otherwise vertex 10 would still hold 40 from
        // the full load and the zero check below would fail.
        ASSERT_EQ(1, load(10, 10));
        EXPECT_FLOAT_EQ(36.0f, value(9));
        EXPECT_FLOAT_EQ(0.0f, value(10));
        EXPECT_EQ(1, load(-5, 1)); // a negative count writes nothing
    }
    ksc::VertexPool pool;
    pool.init_pool(4, false, 4);
    EXPECT_EQ(0, pool.vertices_position_from_vec4_buffer(nullptr, nullptr, 4));
    EXPECT_EQ(0, pool.vertices_color_from_vec4d_buffer(nullptr, nullptr, 4));
}

TEST(VertexPool, SeparateThreeComponentPositions) {
    ksc::VertexPool pool;
    ASSERT_EQ(1, pool.init_pool(3, true, 3));
    float src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Despite the loader's name, the source is packed to the pool's three components: vertex 1
    // starts at src[3] and reads 4, 5, 6, and w comes back as 1. Four floats per vertex would need
    // 12, and src has 9.
    ASSERT_EQ(1, pool.vertices_position_from_vec4_buffer(nullptr, src, 3));
    const ksc::vec4 p = pool.get_vertex_position(1);
    EXPECT_FLOAT_EQ(4.0f, p.x);
    EXPECT_FLOAT_EQ(6.0f, p.z);
    EXPECT_FLOAT_EQ(1.0f, p.w);

    // A position array of an unsupported dimension is refused.
    ksc::VertexPool two;
    // init_pool itself accepts two components; the refusal comes from the loader and from the
    // upload.
    ASSERT_EQ(1, two.init_pool(3, true, 2));
    EXPECT_EQ(0, two.vertices_position_from_vec4_buffer(nullptr, src, 2));
    EXPECT_EQ(0, two.vertices_to_gpu_buffer(nullptr, nullptr));
}
