// Ribbon and terrain generators: bands through points with mitred bends, and grids lifted by an
// 8-bit height map that the terrain copies when it is given.
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_math.h"
#include "meshes/ksc_mesh_ribbon.h"
#include "gpu/ksc_texture.h"

#include <cmath>
#include <cstring>

using ksc::vec4;

namespace {

void expect_face(ksc::Mesh& m, unsigned f, unsigned a, unsigned b, unsigned c) {
    unsigned x = 99, y = 99, z = 99;
    m.get_face_indexes(f, &x, &y, &z);
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
    EXPECT_EQ(c, z);
}

// A square RGB texture whose every texel is (r, g, b).
void fill_texture(ksc::Texture& t, unsigned side, unsigned char r, unsigned char g, unsigned char b) {
    ASSERT_EQ(1, t.create_2d(side, side, ksc::PIXEL_FORMAT_RGB_U8, true));
    unsigned char* p = t.get_pixmap_u8_ptr();
    ASSERT_NE(nullptr, p);
    for (unsigned k = 0; k < side * side; ++k) {
        p[3 * k] = r;
        p[3 * k + 1] = g;
        p[3 * k + 2] = b;
    }
}

} // namespace

TEST(MeshRibbon, StraightBandAndMitre) {
    ksc::MeshRibbon ribbon;
    ribbon.set_cross_vector(vec4(0, 0, 1, 0));
    EXPECT_EQ(1, ribbon.add_point(vec4(0, 0, 0, 1), vec4(1, 0, 0, 1)));
    EXPECT_EQ(0, ribbon.build_ribbon());
    EXPECT_EQ(2, ribbon.add_point(vec4(10, 0, 0, 1), vec4(0, 1, 0, 1)));
    ASSERT_EQ(1, ribbon.build());
    ASSERT_EQ(4, ribbon.get_num_vertices());
    kstest::expect_xyz_near(vec4(0, 1, 0, 1), ribbon.get_vertex_position(0));
    kstest::expect_xyz_near(vec4(0, -1, 0, 1), ribbon.get_vertex_position(1));
    kstest::expect_xyz_near(vec4(10, 1, 0, 1), ribbon.get_vertex_position(2));
    kstest::expect_xyz_near(vec4(10, -1, 0, 1), ribbon.get_vertex_position(3));
    expect_face(ribbon, 0, 0, 1, 2);
    expect_face(ribbon, 1, 1, 3, 2);
    // Drawn as the triangle list it stores.
    EXPECT_EQ(ksc::PRIMITIVE_TRIANGLES, ribbon.get_mesh_data()->get_primitive_type());

    EXPECT_EQ(3, ribbon.add_point(vec4(20, 0, 0, 1), vec4(0, 0, 1, 1)));
    ASSERT_EQ(1, ribbon.build());
    ASSERT_EQ(6, ribbon.get_num_vertices());
    EXPECT_EQ(4, ribbon.get_num_faces());
    kstest::expect_xyz_near(vec4(10, 1, 0, 1), ribbon.get_vertex_position(2));
    kstest::expect_xyz_near(vec4(10, -1, 0, 1), ribbon.get_vertex_position(3));
    kstest::expect_xyz_near(vec4(20, 1, 0, 1), ribbon.get_vertex_position(4));
    expect_face(ribbon, 2, 2, 3, 4);
    expect_face(ribbon, 3, 3, 5, 4);
    kstest::expect_xyz_near(vec4(0, 0, 1, 1), ribbon.get_vertex_color(5));

    // Fewer than two points: the old band stays.
    ribbon.clear_points_list();
    ribbon.update_build_state(true);
    EXPECT_EQ(0, ribbon.build());
    EXPECT_EQ(6, ribbon.get_num_vertices());

    // Coincident points and a travel direction along the cross vector give no NaN.
    ksc::MeshRibbon flat;
    flat.add_point(vec4(0, 0, 0, 1), vec4());
    flat.add_point(vec4(0, 0, 0, 1), vec4());
    flat.add_point(vec4(0, 0, 5, 1), vec4());
    flat.set_cross_vector(vec4(0, 0, 1, 0));
    ASSERT_EQ(1, flat.build());
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_TRUE(std::isfinite(flat.get_vertex_position(i).x));
}

TEST(MeshTerrain, HeightsFromTheMapAndTheFloor) {
    struct Case {
        const char* name;
        unsigned side;
        unsigned char grey;
        float min_height;
        float want;
    } cases[] = {
        {"white 2 x 2", 2, 255, 0.0f, 5.0f},
        {"white with a higher floor", 2, 255, 6.0f, 6.0f},
        {"one texel", 1, 51, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ksc::MeshTerrain terrain;
        {
            // The texture is gone before the build: the terrain keeps its own copy of the heights.
            ksc::Texture map;
            fill_texture(map, c.side, c.grey, c.grey, c.grey);
            ASSERT_EQ(1, terrain.set_build_params(&map, 2, 5.0f, 1.0f, c.min_height));
        }
        ASSERT_EQ(1, terrain.build());
        ASSERT_EQ(9, terrain.get_num_vertices());
        EXPECT_EQ(8, terrain.get_num_faces());
        EXPECT_EQ(32u, terrain.get_mesh_data()->get_quad_edge_data_size());
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_NEAR(c.want, terrain.get_vertex_position(i).y, 1e-4f);
        kstest::expect_xyz_near(vec4(-1, c.want, -1, 1), terrain.get_vertex_position(0));
        kstest::expect_xyz_near(vec4(1, c.want, 1, 1), terrain.get_vertex_position(8));
        expect_face(terrain, 0, 0, 4, 1);
        expect_face(terrain, 1, 0, 3, 4);
    }

    // No usable map: flat at the floor, resolution 0 builds one cell.
    ksc::MeshTerrain flat;
    ksc::Texture rgba;
    ASSERT_EQ(1, rgba.create_2d(2, 2, ksc::PIXEL_FORMAT_RGBA_U8, true));
    flat.set_build_params(&rgba, 0, 5.0f, 1.0f, -2.0f);
    ASSERT_EQ(1, flat.build());
    EXPECT_EQ(4, flat.get_num_vertices());
    EXPECT_NEAR(0.0f, flat.get_vertex_position(3).y, 1e-6f);
    EXPECT_EQ(0.0f, flat.elevation(1, 1, 1.0f, 1.0f));
}
