// The box generators: counts, layout, winding, texture coordinates and the in-place updates.
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "meshes/ksc_mesh_box.h"

#include <cmath>
#include <vector>

using ksc::GeometryCore;
using ksc::MeshBox;
using ksc::MeshBox8v;
using ksc::vec3;
using ksc::vec4;
using kstest::Vec4Near;

namespace {

// Faces are stored as 16-bit or 32-bit triples, and only the pointer that matches the store's
// index width may be read. Widening both to uint32_t lets the tests compare one type whatever
// width the build chose.
std::vector<uint32_t> triangle(GeometryCore* g, uint32_t t) {
    if (g->get_index_type_bits() == 16) {
        const ksc::FaceU16& f = g->get_faces_u16_ptr()[t];
        return {f.a, f.b, f.c};
    }
    const ksc::FaceU32& f = g->get_faces_u32_ptr()[t];
    return {f.a, f.b, f.c};
}

// Every triangle must turn counter-clockwise seen from outside: its winding normal points away
// from the centre of the (origin-centred, convex) box.
void expect_outward_winding(GeometryCore* g) {
    for (uint32_t t = 0; t < g->get_num_faces(); ++t) {
        const std::vector<uint32_t> i = triangle(g, t);
        const vec3 p0 = g->get_position(i[0]), p1 = g->get_position(i[1]), p2 = g->get_position(i[2]);
        // The cross product of two edges points to the side from which the corners run
        // counter-clockwise. Swapping two corners flips its sign, so the dot product with the
        // triangle's centre below turns negative for a reversed face.
        const vec3 n = (p1 - p0).cross(p2 - p0);
        const vec3 centre = (p0 + p1 + p2) * (1.0f / 3.0f);
        // The comparison is strict, so a triangle collapsed to a line or a point fails as well:
        // its normal is zero and the product is exactly 0.
        EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << "triangle " << t;
    }
}

// ASSERT_EQ returns from the function it stands in, which is why this helper returns void. A
// failed build ends the helper but not the calling test, which goes on with its own checks.
void build_box(MeshBox& box, float w, float h, float d, int nx, int ny, int nz) {
    box.set_build_params(w, h, d, nx, ny, nz);
    ASSERT_EQ(1, box.build());
}

} // namespace

TEST(MeshBox, CountsAndSubdivisionFloor) {
    // A cell gives two triangles and each side of the box has an opposite twin, so faces = 4 *
    // (nx*ny + ny*nz + nx*nz), with three vertices per face. For 3 x 1 x 2 the sum is 3 + 2 + 6 =
    // 11, hence 44 faces and 132 vertices.
    struct Case {
        int nx, ny, nz;
        int faces, vertices;
        // Counts below 1 are raised to 1 and written back, so the getters report what was built:
        // the request 0, -4, 1 reads back as 1, 1, 1.
        int fx, fy, fz; // the fields after the build
    } cases[] = {
        {2, 2, 2, 48, 144, 2, 2, 2},
        {1, 1, 1, 12, 36, 1, 1, 1},
        {3, 1, 2, 4 * (2 + 6 + 3), 12 * (2 + 6 + 3), 3, 1, 2},
        {0, -4, 1, 12, 36, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
        MeshBox box;
        build_box(box, 2, 2, 2, c.nx, c.ny, c.nz);
        EXPECT_EQ(c.faces, box.get_num_faces());
        EXPECT_EQ(c.vertices, box.get_num_vertices());
        EXPECT_EQ(c.fx, box.get_x_subdivisions());
        EXPECT_EQ(c.fy, box.get_y_subdivisions());
        EXPECT_EQ(c.fz, box.get_z_subdivisions());
        GeometryCore* g = box.get_mesh_data();
        // Triangles share no vertices: triangle t owns 3t, 3t + 1 and 3t + 2, which is what lets
        // the update methods address vertices by position in the list.
        for (uint32_t t = 0; t < g->get_num_faces(); ++t)
            EXPECT_EQ((std::vector<uint32_t>{3 * t, 3 * t + 1, 3 * t + 2}), triangle(g, t));
        expect_outward_winding(g);
    }
}

TEST(MeshBox, DefaultBoxLayout) {
    MeshBox box;
    EXPECT_TRUE(box.is_type_of(ksc::NODE_TYPE_MESH));
    EXPECT_EQ(ksc::NODE_TYPE_MESH_BOX, box.get_type());
    // A new box starts with its build state set, so the first build generates the default geometry
    // without a call to a setter.
    EXPECT_TRUE(box.get_build_state());
    ASSERT_EQ(1, box.build());
    EXPECT_FALSE(box.get_build_state());
    GeometryCore* g = box.get_mesh_data();
    // The default is 2 x 2 x 2 cells: 6 sides of 4 cells, 2 triangles per cell and 3 vertices per
    // triangle make 144, or 24 per side.
    ASSERT_EQ(144u, g->get_num_vertices());
    EXPECT_EQ(16u, g->get_index_type_bits());

    // The first cell of the +X side starts at the middle of that side, so its texture coordinate
    // is the middle of the image.
    EXPECT_TRUE(Vec4Near(g->get_position_4f(0), 1, 0, 0, 1, 1e-6f));
    EXPECT_TRUE(Vec4Near(g->get_uv0(0), 0.5f, 0.5f, 1, 1, 1e-6f));
    EXPECT_TRUE(Vec4Near(g->get_normal(0), 1, 0, 0, 0, 0));
    // Vertex 24 opens the second side, -X, and sits at a corner of the box, where the texture
    // starts at 0, 0.
    EXPECT_TRUE(Vec4Near(g->get_position_4f(24), -1, -1, -1, 1, 1e-6f));
    EXPECT_TRUE(Vec4Near(g->get_uv0(24), 0, 0, 1, 1, 1e-6f));

    // Each face's 24 vertices lie on its side of the box, carry its normal, and every vertex is white.
    const vec4 normals[6] = {vec4(1, 0, 0, 0),  vec4(-1, 0, 0, 0), vec4(0, 1, 0, 0),
                             vec4(0, -1, 0, 0), vec4(0, 0, 1, 0),  vec4(0, 0, -1, 0)};
    for (uint32_t v = 0; v < 144; ++v) {
        // Sides come in the order +X, -X, +Y, -Y, +Z, -Z with 24 vertices apiece, so v / 24 picks
        // the normal: vertex 50 gives 2, which is +Y.
        const vec4& n = normals[v / 24];
        const vec4 p = g->get_position_4f(v);
        EXPECT_TRUE(Vec4Near(g->get_normal(v), n.x, n.y, n.z, 0, 0)) << v;
        // The dot product with the axis normal is the distance along that axis, here half of the
        // extent 2. On the -X side it is (-1) * (-1) = 1, so one expected value serves both signs.
        EXPECT_FLOAT_EQ(1.0f, p.x * n.x + p.y * n.y + p.z * n.z) << v;
        EXPECT_TRUE(Vec4Near(g->get_color(v), 1, 1, 1, 1, 0)) << v;
        const vec4 uv = g->get_uv0(v);
        EXPECT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1) << v;
    }

    // A second build without new parameters generates nothing.
    g->set_position(0, vec3(5, 5, 5));
    // The build state is clear by now, so the call answers 1 and leaves the vertex moved by hand
    // at 5. Regenerating would have put it back to 1.
    EXPECT_EQ(1, box.build());
    EXPECT_EQ(5.0f, g->get_position(0).x);
}

TEST(MeshBox, BuildsOnceAfterSeveralSetters) {
    MeshBox box;
    box.set_build_params(2, 2, 2, 1, 1, 1);
    // Setting the parameters again before a build replaces the earlier request. The build then
    // uses 4 x 6 x 8, whose halves are 2, 3 and 4.
    box.set_build_params(4, 6, 8, 1, 1, 1);
    ASSERT_EQ(1, box.build());
    EXPECT_EQ(36, box.get_num_vertices());
    // One-cell faces: face f owns vertices 6f to 6f + 5, all at half the extent along its axis.
    const float half[6] = {2, -2, 3, -3, 4, -4};
    GeometryCore* g = box.get_mesh_data();
    for (uint32_t v = 0; v < 36; ++v) {
        const vec3 p = g->get_position(v);
        const float along[3] = {p.x, p.y, p.z};
        // There are 6 vertices per side and 12 per axis. Vertex 20 gives half[3] = -3 and along[1]
        // = y, so it must lie on the lower Y side.
        EXPECT_FLOAT_EQ(half[v / 6], along[v / 12]) << v;
    }
    expect_outward_winding(g);
}

TEST(MeshBox, UvTilingScalesTheChosenFaces) {
    MeshBox box;
    ASSERT_EQ(1, box.build());
    GeometryCore* g = box.get_mesh_data();
    std::vector<vec4> before;
    for (uint32_t v = 0; v < 144; ++v)
        before.push_back(g->get_uv0(v));

    // Flags and tiling are indexed by side in build order. Tiling is filled for side 2 alone,
    // since the flag of the others is 0.
    int flags[6] = {0, 0, 1, 0, 0, 0};
    ksc::vec2 tiling[6];
    tiling[2].x = 2;
    tiling[2].y = 3;
    EXPECT_EQ(0, box.update_vertices_uv_tiling(nullptr, tiling));
    EXPECT_EQ(0, box.update_vertices_uv_tiling(flags, nullptr));
    EXPECT_EQ(1, box.update_vertices_uv_tiling(flags, tiling));
    // The factors multiply what is stored, so a second identical call scales again: u by 2 * 2 = 4
    // and v by 3 * 3 = 9. A caller that wants an absolute tiling has to start from freshly built
    // coordinates.
    EXPECT_EQ(1, box.update_vertices_uv_tiling(flags, tiling));
    for (uint32_t v = 0; v < 144; ++v) {
        // Side 2 owns vertices 2 * 24 = 48 up to 71. The others must keep a factor of 1.
        const bool face2 = v >= 48 && v < 72;
        const vec4 uv = g->get_uv0(v);
        EXPECT_FLOAT_EQ(before[v].x * (face2 ? 4.0f : 1.0f), uv.x) << v;
        EXPECT_FLOAT_EQ(before[v].y * (face2 ? 9.0f : 1.0f), uv.y) << v;
    }
    EXPECT_FALSE(box.get_build_state());
}

TEST(MeshBox, UpdateSizeRewritesPositionsInPlace) {
    MeshBox box;
    build_box(box, 2, 2, 2, 1, 1, 1);
    GeometryCore* g = box.get_mesh_data();
    const vec4 uv0 = g->get_uv0(0);
    // The new extents are applied to the existing vertices at once, without setting the build
    // state; counts, texture coordinates and normals stay as they were.
    EXPECT_EQ(1, box.update_size(4, 6, 8));
    EXPECT_FALSE(box.get_build_state());
    EXPECT_EQ(36u, g->get_num_vertices());
    for (uint32_t v = 0; v < 36; ++v) {
        const vec3 p = g->get_position(v);
        EXPECT_FLOAT_EQ(2.0f, std::fabs(p.x)) << v;
        EXPECT_FLOAT_EQ(3.0f, std::fabs(p.y)) << v;
        EXPECT_FLOAT_EQ(4.0f, std::fabs(p.z)) << v;
    }
    EXPECT_TRUE(Vec4Near(g->get_uv0(0), uv0.x, uv0.y, uv0.z, uv0.w, 0));
    EXPECT_TRUE(Vec4Near(g->get_normal(0), 1, 0, 0, 0, 0));

    // New counts not yet built: the positions of the new layout land on the old vertices in order,
    // and what does not fit is dropped.
    box.set_build_params(2, 2, 2, 2, 2, 2);
    EXPECT_EQ(1, box.update_size(2, 2, 2));
    EXPECT_EQ(36u, g->get_num_vertices());
    EXPECT_TRUE(Vec4Near(g->get_position_4f(0), 1, 0, 0, 1, 1e-6f));
    // Resizing does not satisfy the pending request for 2 x 2 x 2 cells. The state stays set, so
    // the next build replaces the 36 old vertices with 144.
    EXPECT_TRUE(box.get_build_state());
    ASSERT_EQ(1, box.build());
    EXPECT_EQ(144u, g->get_num_vertices());

    // Before any build there is nothing to rewrite: only the extents are kept.
    MeshBox fresh;
    EXPECT_EQ(1, fresh.update_size(3, 3, 3));
    EXPECT_EQ(0, fresh.get_num_vertices());
    EXPECT_EQ(3.0f, fresh.get_width());
}

TEST(MeshBox, ForcedWideIndices) {
    MeshBox box;
    ksc::MeshDataVertexAttribsAllocParams p;
    // The request has to reach the store before the build, because the index width is settled when
    // the faces are allocated. The default box would otherwise get 16-bit indices.
    p.alloc_params.force_face_u32 = true;
    box.set_vertex_alloc_params(p);
    ASSERT_EQ(1, box.build());
    GeometryCore* g = box.get_mesh_data();
    ASSERT_EQ(32u, g->get_index_type_bits());
    // The default box has 48 triangles, so the last is number 47 and starts at vertex 3 * 47 =
    // 141.
    EXPECT_EQ((std::vector<uint32_t>{141, 142, 143}), triangle(g, 47));
}

TEST(MeshBox, BuildFailsWithoutAStore) {
    MeshBox box;
    box.cleanup_mesh_data(nullptr);
    EXPECT_EQ(0, box.build());
    // The state is cleared even though the build failed, so a later build does not try again until
    // something sets the state once more.
    EXPECT_FALSE(box.get_build_state());
    int flags[6] = {1, 1, 1, 1, 1, 1};
    ksc::vec2 tiling[6];
    // With valid arguments the update methods answer 1 even when the mesh has no store to change.
    // A caller cannot take that answer as proof that vertices were written.
    EXPECT_EQ(1, box.update_vertices_uv_tiling(flags, tiling));
    EXPECT_EQ(1, box.update_size(1, 1, 1));
}

TEST(MeshBox8v, CornersNormalsAndTriangles) {
    MeshBox8v box;
    EXPECT_EQ(ksc::NODE_TYPE_MESH_BOX_8V, box.get_type());
    ASSERT_EQ(1, box.build());
    GeometryCore* g = box.get_mesh_data();
    ASSERT_EQ(8u, g->get_num_vertices());
    ASSERT_EQ(12u, g->get_num_faces());
    // The eight corners are shared, and the triangles come in pairs, two per side. The order of
    // the three indices matters as much as the set, as it fixes the winding tested below.
    const uint32_t expected[12][3] = {{2, 1, 0}, {0, 3, 2}, {6, 5, 4}, {4, 7, 6}, {5, 2, 3}, {3, 4, 5},
                                      {1, 6, 7}, {7, 0, 1}, {5, 6, 1}, {1, 2, 5}, {7, 4, 3}, {3, 0, 7}};
    for (uint32_t t = 0; t < 12; ++t)
        EXPECT_EQ((std::vector<uint32_t>{expected[t][0], expected[t][1], expected[t][2]}), triangle(g, t))
            << t;
    expect_outward_winding(g);

    // A shared corner has a single normal for the three sides that meet there, pointing from the
    // centre through the corner. For (±1, ±1, ±1) the length is sqrt(3), so each component is
    // scaled by k.
    const float k = 1.0f / std::sqrt(3.0f);
    for (uint32_t i = 0; i < 8; ++i) {
        const vec4 p = g->get_position_4f(i);
        EXPECT_FLOAT_EQ(1.0f, std::fabs(p.x));
        EXPECT_FLOAT_EQ(1.0f, std::fabs(p.y));
        EXPECT_FLOAT_EQ(1.0f, std::fabs(p.z));
        EXPECT_TRUE(Vec4Near(g->get_normal(i), p.x * k, p.y * k, p.z * k, 0, 1e-6f)) << i;
        EXPECT_TRUE(Vec4Near(g->get_color(i), 1, 1, 1, 1, 0)) << i;
        EXPECT_TRUE(Vec4Near(g->get_uv0(i), 0, 0, 0, 1, 0)) << i;
    }
    EXPECT_TRUE(Vec4Near(g->get_position_4f(0), -1, -1, 1, 1, 0));
    EXPECT_TRUE(Vec4Near(g->get_position_4f(5), 1, 1, -1, 1, 0));
}

TEST(MeshBox8v, ResizeInPlaceAndRebuild) {
    MeshBox8v box;
    ASSERT_EQ(1, box.build());
    GeometryCore* g = box.get_mesh_data();
    // The resize rewrites positions and normals straight away and needs no build.
    EXPECT_EQ(1, box.update_params(2, 4, 0));
    EXPECT_FALSE(box.get_build_state());
    EXPECT_TRUE(Vec4Near(g->get_position_4f(2), 1, 2, 0, 1, 0));
    // The normal follows the new proportions: corner (1, 2, 0) has length sqrt(5), which divides
    // both components.
    EXPECT_TRUE(Vec4Near(g->get_normal(2), 1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f), 0, 0, 1e-6f));

    // A flat zero box keeps zero normals.
    EXPECT_EQ(1, box.update_params(0, 0, 0));
    // A corner at the origin has length 0 and cannot be normalized. Dividing anyway would give
    // NaN, which fails this exact comparison.
    EXPECT_TRUE(Vec4Near(g->get_normal(7), 0, 0, 0, 0, 0));

    EXPECT_EQ(1, box.set_build_params(4, 4, 4));
    EXPECT_TRUE(box.get_build_state());
    ASSERT_EQ(1, box.build());
    EXPECT_TRUE(Vec4Near(g->get_position_4f(6), -2, 2, -2, 1, 0));
    EXPECT_EQ(8u, g->get_num_vertices());
}
