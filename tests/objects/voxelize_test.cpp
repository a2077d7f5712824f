// Mesh voxelization: cube counts, the cube layout and normals, bucket order, and the refusals.
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_mesh_box.h"
#include "base/ksc_voxelizer.h"

#include <cmath>

namespace {

// A mesh of the given triangles, with texture coordinate (u, v) = (i, 2 i) on vertex i.
void fill(ksc::Mesh& m, const std::vector<ksc::vec3>& p, const std::vector<uint32_t>& tris) {
    m.set_vertex_alloc_params_num_vertices(uint32_t(p.size()));
    ASSERT_EQ(1, m.alloc_vertex_data());
    ASSERT_EQ(1, m.alloc_face_data(uint32_t(tris.size() / 3), false));
    ksc::GeometryCore* g = m.get_mesh_data();
    for (uint32_t i = 0; i < p.size(); ++i) {
        g->set_position(i, p[i]);
        g->set_uv0(i, ksc::vec4(float(i), float(2 * i), 0, 1));
    }
    for (uint32_t f = 0; f < tris.size() / 3; ++f)
        g->set_face_indices(f, tris[3 * f], tris[3 * f + 1], tris[3 * f + 2]);
}

} // namespace

TEST(Voxelize, UnitCubeShell) {
    const struct {
        float size;
        uint32_t voxels;
    } cases[] = {{0.25f, 98},
                 {0.5f, 26},
                 // The faces lie on cell boundaries: every cell they touch counts, all 3 x 3 x 3.
                 {1.0f, 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "voxel size " << c.size);
        ksc::MeshBox8v box;
        box.set_build_params(1.0f, 1.0f, 1.0f);
        ASSERT_EQ(1, box.build());
        ASSERT_EQ(12u, box.get_mesh_data()->get_num_faces());
        ASSERT_TRUE(box.voxelize(c.size, c.size, c.size, 0.0f));
        EXPECT_EQ(8 * c.voxels, box.get_mesh_data()->get_num_vertices());
        EXPECT_EQ(12 * c.voxels, box.get_mesh_data()->get_num_faces());
    }
}

TEST(Voxelize, OneCubeItsCornersAndNormals) {
    ksc::Mesh m;
    fill(m, {{0.1f, 0.1f, 0.3f}, {0.2f, 0.1f, 0.3f}, {0.1f, 0.2f, 0.3f}}, {0, 1, 2});
    ASSERT_TRUE(m.voxelize(1.0f, 1.0f, 1.0f, 0.0f));
    ksc::GeometryCore* g = m.get_mesh_data();
    ASSERT_EQ(8u, g->get_num_vertices());
    ASSERT_EQ(12u, g->get_num_faces());
    EXPECT_EQ(16u, g->get_index_type_bits());
    EXPECT_TRUE(kstest::Vec3Near(g->get_position_4f(0), -0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(kstest::Vec3Near(g->get_position_4f(6), 0.5f, -0.5f, -0.5f));
    // The cube's texture coordinate is the mean of the triangle's: (1, 2).
    EXPECT_FLOAT_EQ(1.0f, g->get_uv0(5).x);
    EXPECT_FLOAT_EQ(2.0f, g->get_uv0(5).y);
    // Each corner keeps the normal of its last face in face order.
    const float normals[8][3] = {{-1, 0, 0}, {0, -1, 0}, {0, -1, 0}, {0, 1, 0},
                                 {-1, 0, 0}, {0, -1, 0}, {0, -1, 0}, {0, 0, -1}};
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_TRUE(kstest::Vec3Near(g->get_normal(k), normals[k][0], normals[k][1], normals[k][2]))
            << "corner " << k;
    const float face[6][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
    for (uint32_t f = 0; f < 12; ++f)
        EXPECT_TRUE(
            kstest::Vec3Near(g->get_face_normals_ptr()[f], face[f / 2][0], face[f / 2][1], face[f / 2][2]));
    EXPECT_EQ(2u, g->get_faces_u16_ptr()[0].c);
}

TEST(Voxelize, BucketOrderAndFirstClaim) {
    const struct {
        float x, y, z;
        uint32_t bucket;
    } centres[] = {{0, 0, 0, 0},    {0, 1, 0, 160},  {1, 0, 0, 1120},
                   {2, 0, 0, 2240}, {0, 0, 1, 4024}, {-1, 0, 0, 0}};
    for (const auto& c : centres)
        EXPECT_EQ(c.bucket, ksc::vx__vertex_hash(ksc::vx_vertex{c.x, c.y, c.z, 0, 0}, 4096));

    // Two small triangles in cells x = 2 and x = 0, given in that order: the cube of cell 0 (bucket 0)
    // comes first. Two triangles in one cell give one cube with the first one's texture coordinate.
    ksc::Mesh m;
    fill(m,
         {{2.1f, 0.1f, 0.1f},
          {2.2f, 0.1f, 0.1f},
          {2.1f, 0.2f, 0.1f},
          {0.1f, 0.1f, 0.1f},
          {0.2f, 0.1f, 0.1f},
          {0.1f, 0.2f, 0.1f},
          {0.1f, 0.1f, 0.2f},
          {0.2f, 0.1f, 0.2f},
          {0.1f, 0.2f, 0.2f}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(m.voxelize(1, 1, 1, 0));
    ksc::GeometryCore* g = m.get_mesh_data();
    ASSERT_EQ(16u, g->get_num_vertices());
    EXPECT_TRUE(kstest::Vec3Near(g->get_position_4f(0), -0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(kstest::Vec3Near(g->get_position_4f(8), 1.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(4.0f, g->get_uv0(0).x); // mean of vertices 3, 4, 5
}

TEST(Voxelize, NegativeCoordinatesAndPrecision) {
    // A triangle just below zero on every axis lies in the cell centred at the origin.
    ksc::Mesh m;
    fill(m, {{-0.2f, -0.2f, -0.1f}, {-0.1f, -0.2f, -0.1f}, {-0.2f, -0.1f, -0.1f}}, {0, 1, 2});
    ASSERT_TRUE(m.voxelize(1, 1, 1, 0));
    EXPECT_EQ(8u, m.get_mesh_data()->get_num_vertices());
    EXPECT_TRUE(kstest::Vec3Near(m.get_mesh_data()->get_position_4f(1), -0.5f, -0.5f, 0.5f));

    // The triangle's box spans four cells but the triangle touches three: a larger precision lets
    // it claim the fourth; the cubes keep their size.
    for (float precision : {0.0f, 0.2f}) {
        ksc::Mesh wide;
        fill(wide, {{0.6f, 0.1f, 0.1f}, {0.1f, 0.6f, 0.1f}, {0.1f, 0.1f, 0.1f}}, {0, 1, 2});
        ASSERT_TRUE(wide.voxelize(1, 1, 1, precision));
        EXPECT_EQ(precision > 0.0f ? 32u : 24u, wide.get_mesh_data()->get_num_vertices());
        EXPECT_TRUE(kstest::Vec3Near(wide.get_mesh_data()->get_position_4f(3), 0.5f, 0.5f, 0.5f));
    }
}

TEST(Voxelize, RefusalsAndEmptyResults) {
    ksc::Mesh empty;
    EXPECT_FALSE(empty.voxelize(1, 1, 1, 0));

    // Vertices without triangles: nothing changes.
    ksc::Mesh points;
    points.set_vertex_alloc_params_num_vertices(3);
    ASSERT_EQ(1, points.alloc_vertex_data());
    EXPECT_FALSE(points.voxelize(1, 1, 1, 0));
    EXPECT_EQ(3u, points.get_mesh_data()->get_num_vertices());

    // A voxel size of zero or less is refused and the mesh stays as it was.
    for (float bad : {0.0f, -1.0f, NAN}) {
        ksc::Mesh m;
        fill(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        EXPECT_FALSE(m.voxelize(1.0f, bad, 1.0f, 0.0f));
        EXPECT_EQ(3u, m.get_mesh_data()->get_num_vertices());
        EXPECT_EQ(1u, m.get_mesh_data()->get_num_faces());
    }
    EXPECT_EQ(nullptr, ksc::vx_voxelize(nullptr, 1, 1, 1, 0));

    // A degenerate triangle gives no voxel: false, and the mesh is left without geometry.
    ksc::Mesh flat;
    fill(flat, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
    EXPECT_FALSE(flat.voxelize(1, 1, 1, 0));
    EXPECT_EQ(0u, flat.get_mesh_data()->get_num_vertices());
}

TEST(Voxelize, MapToVoxel) {
    EXPECT_FLOAT_EQ(0.0f, ksc::vx__map_to_voxel(0.1f, 1.0f, true));
    EXPECT_FLOAT_EQ(1.0f, ksc::vx__map_to_voxel(0.1f, 1.0f, false));
    EXPECT_FLOAT_EQ(-1.0f, ksc::vx__map_to_voxel(-0.7f, 1.0f, true));
    EXPECT_FLOAT_EQ(0.0f, ksc::vx__map_to_voxel(-0.7f, 1.0f, false));
    // On a boundary both neighbours are scanned.
    EXPECT_FLOAT_EQ(0.0f, ksc::vx__map_to_voxel(0.5f, 1.0f, true));
    EXPECT_FLOAT_EQ(2.0f, ksc::vx__map_to_voxel(0.5f, 1.0f, false));
}

// Every cell of a square in the negative octant hashes to bucket 0 (negative products count as 0):
// equal centres are found through the table's index, not by walking that one chain, and each cell
// still makes one cube, in the order the cells were claimed.
TEST(Voxelize, OneLongBucketStaysLinear) {
    ksc::Mesh m;
    fill(m, {{-20, -20, -20.1f}, {-10, -20, -20.1f}, {-20, -10, -20.1f}, {-10, -10, -20.1f}},
         {0, 1, 2, 2, 1, 3});
    ASSERT_TRUE(m.voxelize(0.05f, 0.05f, 0.5f, 0.0f));
    ksc::GeometryCore* g = m.get_mesh_data();
    // 201 x 201 cells in one layer (the square's sides lie on cell boundaries).
    EXPECT_EQ(8u * 201 * 201, g->get_num_vertices());
    EXPECT_TRUE(kstest::Vec3Near(g->get_position_4f(0), -20.025f, -19.975f, -19.75f, 1e-3f));
}

// Cells too small to move a coordinate, or too many, are refused before the scan.
TEST(Voxelize, GridsPastTheCellLimitAreRefused) {
    ksc::Mesh m;
    fill(m, {{1000, 0, 0}, {1001, 0, 0}, {1000, 1, 0}}, {0, 1, 2});
    ksc::vx_mesh* in = ksc::vx_mesh_alloc(3, 3);
    ASSERT_NE(nullptr, in);
    in->vertices[0] = {1000, 0, 0, 0, 0};
    in->vertices[1] = {1001, 0, 0, 0, 0};
    in->vertices[2] = {1000, 1, 0, 0, 0};
    in->indices[0] = 0, in->indices[1] = 1, in->indices[2] = 2;
    EXPECT_GT(ksc::vx_voxelize_cell_count(in, 1e-6f, 1e-6f, 1e-6f), 1e12);
    EXPECT_LT(ksc::vx_voxelize_cell_count(in, 0.5f, 0.5f, 0.5f), 100.0);
    ksc::vx_mesh_free(in);
    EXPECT_FALSE(m.voxelize(1e-6f, 1e-6f, 1e-6f, 0.0f));
    EXPECT_EQ(3u, m.get_mesh_data()->get_num_vertices()) << "the mesh is left as it was";
    EXPECT_TRUE(m.voxelize(0.5f, 0.5f, 0.5f, 0.0f));
}
