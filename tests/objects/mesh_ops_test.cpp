// Mesh operations on the CPU side: instancing streams, meshlets, vertex editing and normals, face
// reordering, tweening, user geometry and models.
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_log.h"
#include "kstest_math.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "geometry/ksc_mesh_data.h"
#include "meshes/ksc_model.h"
#include "base/ksc_triangle_order.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using ksc::GeometryCore;
using ksc::Mesh;
using ksc::vec3;
using ksc::vec4;

namespace {

// Must run before fill(), which allocates the vertex store from the parameters held at that
// moment. The instancing tests depend on it, because a mesh with the default layout is refused by
// instancing_init().
void use_separate_arrays(Mesh& m) {
    ksc::MeshDataVertexAttribsAllocParams p;
    p.alloc_params.use_separate_arrays = true;
    m.set_vertex_alloc_params(p);
}

// `positions` as vertices and `faces` as triangles.
void fill(Mesh& m, const std::vector<vec3>& positions, const std::vector<std::array<unsigned, 3>>& faces,
          bool force_u32 = false) {
    // Changes the vertex count alone, so a layout chosen earlier, by use_separate_arrays() or by a
    // model, still holds when the store is allocated.
    m.set_vertex_alloc_params_num_vertices(static_cast<unsigned>(positions.size()));
    // The ASSERT macros need a function returning void. On failure they leave this helper only,
    // and the calling test carries on.
    ASSERT_EQ(1, m.alloc_vertex_data());
    GeometryCore* g = m.get_mesh_data();
    for (uint32_t i = 0; i < positions.size(); ++i)
        g->set_position(i, positions[i]);
    // With no faces the mesh keeps its vertices and gets no index store. Some tests need that
    // state, for instance to see faces built from loose vertices.
    if (faces.empty()) return;
    ASSERT_EQ(1, m.alloc_face_data(static_cast<unsigned>(faces.size()), force_u32));
    for (uint32_t f = 0; f < faces.size(); ++f)
        g->set_face_indices(f, faces[f][0], faces[f][1], faces[f][2]);
}

// `n` triangles that share no vertex.
void fill_loose_triangles(Mesh& m, unsigned n) {
    // Triangle t owns vertices 3t to 3t + 2, so triangle 2 is (6, 7, 8). Its three points lie on
    // one line, which makes these meshes fit for tests of connectivity and not of normals.
    std::vector<vec3> p;
    std::vector<std::array<unsigned, 3>> f;
    for (unsigned t = 0; t < n; ++t) {
        for (unsigned k = 0; k < 3; ++k)
            p.push_back(vec3(float(t), float(k), 0.0f));
        f.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    fill(m, p, f);
}

// A grid of (n + 1) x (n + 1) shared vertices and 2 n^2 triangles.
void fill_grid(Mesh& m, unsigned n) {
    // Vertices are stored row by row, with column i of row j at index j * (n + 1) + i. The
    // triangles below and the border tests rely on this order.
    std::vector<vec3> p;
    std::vector<std::array<unsigned, 3>> f;
    for (unsigned j = 0; j <= n; ++j)
        for (unsigned i = 0; i <= n; ++i)
            p.push_back(vec3(float(i), 0.0f, float(j)));
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            // a is the cell's first corner and b the vertex one row further on. For n = 4, j = 2,
            // i = 1 this gives a = 11 and b = 16, hence triangles (11, 16, 12) and (12, 16, 17),
            // which share the edge 12-16.
            const unsigned a = j * (n + 1) + i, b = a + n + 1;
            f.push_back({a, b, a + 1});
            f.push_back({a + 1, b, b + 1});
        }
    fill(m, p, f);
}

using Tri = std::tuple<unsigned, unsigned, unsigned>;

// Collects the faces so that two meshes compare equal whatever their face order. Duplicates still
// count, and the corner order inside a triangle matters: (0, 1, 2) and (1, 2, 0) are different
// entries.
std::multiset<Tri> triangles(Mesh& m) {
    std::multiset<Tri> out;
    for (unsigned f = 0; f < unsigned(m.get_num_faces()); ++f) {
        unsigned a = 0, b = 0, c = 0;
        m.get_face_indexes(f, &a, &b, &c);
        out.insert(Tri(a, b, c));
    }
    return out;
}

} // namespace

// ---- Instancing ----

TEST(MeshInstancing, StandardAndNumberedStreamNames) {
    // Both cases ask for five arrays and differ only in naming. The index checks below are the
    // same for both, so the choice of names must not move a stream.
    struct Case {
        bool standard;
        unsigned arrays;
        std::vector<std::string> names; // of arrays 4 onward
    } cases[] = {
        {true,
         5,
         {"ksl3d_Instance_Position", "ksl3d_Instance_Rotation", "ksl3d_Instance_Scale",
          "ksl3d_Instance_Color", "ksl3d_Instance_Misc"}},
        {false,
         5,
         {"ksl3d_Instance_Attrib4", "ksl3d_Instance_Attrib5", "ksl3d_Instance_Attrib6",
          "ksl3d_Instance_Attrib7", "ksl3d_Instance_Attrib8"}},
    };
    for (const Case& c : cases) {
        Mesh m;
        // The order is fixed: layout first, then the vertex data, then the instance streams, which
        // are added behind the mesh's own arrays 0 to 3.
        use_separate_arrays(m);
        fill_loose_triangles(m, 1);
        ksc::InstancingInitParams params;
        params.use_standard_names = c.standard;
        params.num_instance_arrays = c.arrays;
        ASSERT_EQ(1, m.instancing_init(100, params));
        GeometryCore* g = m.get_mesh_data();
        // Position is the first instance array and scale the third, with rotation between them at
        // 5.
        EXPECT_EQ(4, m.get_instance_pos_va_index());
        EXPECT_EQ(6, m.get_instance_scale_va_index());
        EXPECT_EQ(100u, g->get_instance_count());
        EXPECT_EQ(100u, m.get_num_instances());
        for (unsigned k = 0; k < c.names.size(); ++k) {
            ksc::VertexAttribArray* a = g->get_vertex_attrib_array(4 + k);
            // Fatal, because the checks that follow dereference the pointer.
            ASSERT_NE(nullptr, a);
            EXPECT_STREQ(c.names[k].c_str(), a->get_name());
            EXPECT_EQ(100u, a->get_num_elements());
            // A divisor of 1 advances the stream once per instance instead of once per vertex, so
            // its length is the instance count, 100, and not the mesh's three vertices.
            EXPECT_EQ(1, a->get_instancing_divisor());
        }
    }
}

TEST(MeshInstancing, RefusalsAndRanges) {
    kstest::LogCapture log;
    // Left in the default layout on purpose. The refused init leaves no instance stream behind, so
    // the setter below has to report 0 as well.
    Mesh interleaved;
    fill_loose_triangles(interleaved, 1);
    ksc::InstancingInitParams params;
    EXPECT_EQ(0, interleaved.instancing_init(10, params));
    EXPECT_TRUE(log.contains("instancing requires separate vertex arrays"));
    EXPECT_EQ(0, interleaved.set_instance_position(0, vec4(1, 2, 3, 1)));

    Mesh m;
    use_separate_arrays(m);
    fill_loose_triangles(m, 1);
    // Zero instances are refused, and the refusal must leave the mesh fit for the valid call that
    // follows.
    EXPECT_EQ(0, m.instancing_init(0, params));
    ASSERT_EQ(1, m.instancing_init(100, params));
    // A request above the allocated count leaves 100 to render, while 0 is a valid request that
    // renders none.
    m.instancing_set_num_instances_to_render(101);
    EXPECT_EQ(100u, m.get_mesh_data()->get_instances_to_render());
    m.instancing_set_num_instances_to_render(0);
    EXPECT_EQ(0u, m.get_mesh_data()->get_instances_to_render());

    // Valid instances are 0 to 99. Past the end a write reports 0 and a read answers (0, 0, 0, 1).
    EXPECT_EQ(0, m.set_instance_position(100, vec4(1, 1, 1, 1)));
    kstest::expect_xyzw_near(vec4(0, 0, 0, 1), m.get_instance_position(100));
    EXPECT_EQ(1, m.set_instance_color(99, vec4(0.5f, 0.25f, 1, 1)));
    kstest::expect_xyzw_near(vec4(0.5f, 0.25f, 1, 1), m.get_instance_color(99));
    // The raw pointer must show what the setter wrote, one vec4 per instance.
    kstest::expect_xyzw_near(vec4(0.5f, 0.25f, 1, 1), m.get_instance_colors_vec4_ptr()[99]);

    std::vector<vec4> values(100, vec4(7, 7, 7, 1));
    // Offset and count add up to 101 here, one more than the 100 instances, and the whole write is
    // refused. The next call adds up to exactly 100 and passes.
    EXPECT_EQ(0, m.set_instance_scales_sub(values.data(), 90, 11));
    EXPECT_EQ(1, m.set_instance_scales_sub(values.data(), 90, 10));
    kstest::expect_xyzw_near(vec4(7, 7, 7, 1), m.get_instance_scale(95));
    EXPECT_EQ(1, m.set_instance_miscs(values.data()));
    kstest::expect_xyzw_near(vec4(7, 7, 7, 1), m.get_instance_misc(0));
    // User streams are numbered from the first instance array, so stream 1 is the rotation stream,
    // which is array 5 of the mesh.
    EXPECT_EQ(1, m.set_instance_user_vertex_stream_value(1, 3, vec4(0, 0, 1, 0)));
    kstest::expect_xyzw_near(vec4(0, 0, 1, 0), m.get_instance_rotation(3));
    // A user stream past the arrays answers like a missing stream.
    kstest::expect_xyzw_near(vec4(0, 0, 0, 1), m.get_instance_user_vertex_stream_value(12, 0));
    EXPECT_EQ(nullptr, m.get_instance_user_vertex_stream(12));
}

TEST(MeshInstancing, InstanceTransformOrders) {
    Mesh m;
    use_separate_arrays(m);
    fill_loose_triangles(m, 1);
    ksc::InstancingInitParams params;
    ASSERT_EQ(1, m.instancing_init(2, params));
    // (0, 0, 0, 1) is the identity quaternion, so the expected matrices depend on translation and
    // scale alone.
    m.set_instance_position_rotation(0, vec4(1, 2, 3, 1), vec4(0, 0, 0, 1));
    m.set_instance_scale(0, vec4(2, 2, 2, 1));

    const ksc::mat4 trs = m.get_instance_transform(0, ksc::TRANSFORM_ORDER_TRS);
    // Column-major layout: the scale sits at 0, 5 and 10, and the translation, unscaled in this
    // order, at 12 to 14.
    const float want[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(want[k], trs.m[k], 1e-5f) << k;
    // R·S·T scales the translation too.
    const ksc::mat4 rst = m.get_instance_transform(0, ksc::TRANSFORM_ORDER_RST);
    // The scale of 2 turns the translation (1, 2, 3) into (2, 4, 6); elements 12 and 14 are its x
    // and z.
    EXPECT_NEAR(2.0f, rst.m[12], 1e-5f);
    EXPECT_NEAR(6.0f, rst.m[14], 1e-5f);

    // An instance past the two allocated and an order outside the known values both answer with
    // the identity. The comparison is exact because no arithmetic should be involved.
    const ksc::mat4 identity;
    for (const ksc::mat4& got : {m.get_instance_transform(2, ksc::TRANSFORM_ORDER_TRS),
                                 m.get_instance_transform(0, static_cast<ksc::TRANSFORM_ORDER>(9))})
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(identity.m[k], got.m[k]);
}

// ---- Meshlets ----

TEST(MeshMeshlets, CapacityEstimateAndSecondCall) {
    Mesh m;
    fill_loose_triangles(m, 100);
    // 21 loose triangles fill the 64 vertices, so 5 meshlets are needed where the index estimate
    // (100 / 42 + 1) planned 3.
    ASSERT_EQ(1, m.generate_meshlets(64, 126));
    // The first four meshlets take 21 triangles each, 84 in all, which leaves 16 for the fifth.
    // Each full one stops at 63 vertices, since a further loose triangle would need 66.
    const unsigned count = m.meshlet_get_count();
    EXPECT_EQ(5u, count);
    EXPECT_EQ(63u, m.meshlet_get_vertex_count(0));
    EXPECT_EQ(16u * 3u, m.meshlet_get_index_count(4));
    // The second call reports success but keeps the existing meshlets. Applying the new limits
    // would put only 5 loose triangles in a meshlet and give 20 meshlets instead of 5.
    EXPECT_EQ(1, m.generate_meshlets(16, 48));
    EXPECT_EQ(count, m.meshlet_get_count());

    Mesh empty;
    // A mesh without faces has nothing to divide, so generation returns 0.
    fill(empty, {vec3(0, 0, 0)}, {});
    EXPECT_EQ(0, empty.generate_meshlets(64, 378));
}

// Every face must land in exactly one meshlet, also when meshlets close on the vertex limit long
// before the index estimate says they would.
TEST(MeshMeshlets, EveryFaceCoveredWhateverTheLimits) {
    // The limits pull the real count away from the index estimate. With 6 vertices and 300
    // indices, 500 loose triangles need 250 meshlets where the estimate gives 500 / 100 + 1 = 6.
    // With 3 vertices each grid triangle needs a meshlet of its own. The 256 grid has 257 x 257 =
    // 66049 vertices, more than 16-bit indices can address.
    struct Case {
        const char* name;
        unsigned grid; // 0: loose triangles
        unsigned loose;
        unsigned mv, mi;
    } cases[] = {
        {"loose, vertex limit", 0, 500, 6, 300},     {"loose, index limit", 0, 200, 255, 9},
        {"grid 64, typical", 64, 0, 64, 126},        {"grid 40, vertex bound", 40, 0, 3, 3000},
        {"grid 256, 32-bit faces", 256, 0, 64, 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        if (c.grid)
            fill_grid(m, c.grid);
        else
            fill_loose_triangles(m, c.loose);
        ASSERT_EQ(1, m.generate_meshlets(c.mv, c.mi));
        std::multiset<Tri> seen;
        for (unsigned ml = 0; ml < m.meshlet_get_count(); ++ml) {
            EXPECT_LE(m.meshlet_get_vertex_count(ml), c.mv);
            EXPECT_LE(m.meshlet_get_index_count(ml), c.mi);
            // Lookup takes two steps: the meshlet's index names a slot in its own vertex list, and
            // that slot holds the mesh vertex. Writing the bound as k + 2 < count avoids an
            // unsigned wrap when the count is below 2.
            for (unsigned k = 0; k + 2 < m.meshlet_get_index_count(ml); k += 3)
                seen.insert(Tri(m.meshlet_get_vertex(ml, m.meshlet_get_index(ml, k)),
                                m.meshlet_get_vertex(ml, m.meshlet_get_index(ml, k + 1)),
                                m.meshlet_get_vertex(ml, m.meshlet_get_index(ml, k + 2))));
        }
        // Equality of the multisets catches a face that is missing, one stored twice and one whose
        // corners changed order.
        EXPECT_EQ(triangles(m), seen);
    }
}

TEST(MeshMeshlets, LimitsAndBoundsChecked) {
    kstest::LogCapture log;
    Mesh m;
    fill_loose_triangles(m, 4);
    // Too few vertices for a triangle, one vertex more than the accepted maximum of 255, and too
    // few indices for a triangle.
    for (auto limits : {std::make_pair(2u, 126u), std::make_pair(256u, 126u), std::make_pair(64u, 2u)})
        EXPECT_EQ(0, m.generate_meshlets(limits.first, limits.second));
    // Six vertices hold two loose triangles, so four triangles give meshlets 0 and 1, each with
    // vertex slots 0 to 5.
    ASSERT_EQ(1, m.generate_meshlets(6, 6));
    EXPECT_EQ(2u, m.meshlet_get_count());
    EXPECT_EQ(0u, m.meshlet_get_vertex_count(2));
    EXPECT_EQ(0u, m.meshlet_get_index(2, 0));
    EXPECT_EQ(0u, m.meshlet_get_vertex(0, 6));
    EXPECT_EQ(0u, m.meshlet_get_index(0, 1000));
    // Slot 5 is the last valid one. Its non-zero value shows that the zeros above come from the
    // bounds checks and not from an empty table.
    EXPECT_EQ(5u, m.meshlet_get_vertex(0, 5));
    // After this the queries must answer 0 for meshlet 0 too, the same as for any meshlet out of
    // range.
    m.free_meshlets();
    EXPECT_EQ(0u, m.meshlet_get_count());
    EXPECT_EQ(0u, m.meshlet_get_vertex(0, 0));
}

// ---- Vertex processing ----

TEST(MeshVertexOps, MovesFlipsAndBounds) {
    Mesh m;
    fill(m, {vec3(-1, -1, -1), vec3(1, 1, 1), vec3(0, 1, 0)}, {{0, 1, 2}});
    // The w of 0.5 is there to show that it does not survive: after the move, position (1, 1, 1)
    // reads (2, 3, 4) with w equal to 1.
    m.set_vertex_position(0, vec4(1, 1, 1, 0.5f));
    m.translate_vertices_position(vec4(1, 2, 3, 0));
    kstest::expect_xyzw_near(vec4(2, 3, 4, 1), m.get_mesh_data()->get_position_4f(0));
    // The translation moved all three vertices, so each is put back before the bounds are
    // measured.
    m.set_vertex_position(0, vec4(-1, -1, -1, 1));
    m.set_vertex_position(1, vec4(1, 1, 1, 1));
    m.set_vertex_position(2, vec4(0, 1, 0, 1));
    ASSERT_TRUE(m._bounding_volume_compute());
    kstest::expect_xyzw_near(vec4(-1, -1, -1, 1), m.get_bounding_box_min());
    kstest::expect_xyzw_near(vec4(1, 1, 1, 1), m.get_bounding_box_max());
    // The box runs from -1 to 1 on each axis, so its centre is the origin and its corners lie
    // sqrt(3) away.
    EXPECT_NEAR(std::sqrt(3.0f), m.get_bounding_sphere_radius(), 1e-4f);

    m.flip_faces();
    // Flipping edits the index data on the CPU, so the face list must be marked for the next index
    // buffer update.
    EXPECT_TRUE(m.get_mesh_data()->is_ib_update_faces_list_needed());
    // The start values of 9 match no expected index, so an output left unwritten would show. The
    // flip swaps the first and last corner: (0, 1, 2) becomes (2, 1, 0).
    unsigned a = 9, b = 9, c = 9;
    m.get_face_indexes(0, &a, &b, &c);
    EXPECT_EQ(2u, a);
    EXPECT_EQ(1u, b);
    EXPECT_EQ(0u, c);
    // Writing to channel 7 changes nothing, not even channel 0, while reading channel 7 falls back
    // to channel 0. That is why the same read changes only after channel 0 is written.
    m.set_vertex_uv(0, vec4(0.5f, 0.5f, 0, 1), 7);
    kstest::expect_xyzw_near(vec4(0, 0, 0, 1), m.get_vertex_uv(0, 7));
    m.set_vertex_uv(0, vec4(0.5f, 0.5f, 0, 1), 0);
    kstest::expect_xyzw_near(vec4(0.5f, 0.5f, 0, 1), m.get_vertex_uv(0, 7));
}

TEST(MeshVertexOps, TranslationReachesChildrenAndColourDoesNot) {
    // Both meshes live on the heap because they end through release(). Once the child is added,
    // the test releases only the parent.
    Mesh* parent = new Mesh;
    Mesh* child = new Mesh;
    fill(*parent, {vec3(0, 0, 0)}, {});
    fill(*child, {vec3(0, 0, 0)}, {});
    parent->add_child(child);
    parent->translate_vertices_position(vec4(1, 0, 0, 0), nullptr);
    kstest::expect_xyzw_near(vec4(1, 0, 0, 1), child->get_vertex_position(0));
    parent->set_vertices_color(vec4(1, 0, 0, 1));
    kstest::expect_xyzw_near(vec4(1, 0, 0, 1), parent->get_vertex_color(0));
    // Only the red component is compared: the parent was given 1, and the child's default has
    // another value.
    EXPECT_NE(1.0f, child->get_vertex_color(0).x);
    parent->release(nullptr);
}

TEST(MeshVertexOps, Normals) {
    // Faces built from six loose vertices; seven cannot be cut into triangles.
    Mesh m;
    // The second triangle lists the same points in the opposite winding, so the two normals must
    // point to +Z and -Z.
    fill(m, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 0), vec3(0, 1, 0), vec3(1, 0, 0)}, {});
    // This call creates the two faces (0, 1, 2) and (3, 4, 5), and also fills the vertex normals:
    // vertex 4 belongs to the second face and gets -Z.
    ASSERT_TRUE(m.compute_faces_normal());
    EXPECT_EQ(2, m.get_num_faces());
    kstest::expect_xyzw_near(vec4(0, 0, 1, 0), m.get_face_normal(0));
    kstest::expect_xyzw_near(vec4(0, 0, -1, 0), m.get_vertex_normal(4));
    kstest::expect_xyzw_near(vec4(0, 0, 0, 1), m.get_face_normal(2));
    Mesh seven;
    fill(seven, std::vector<vec3>(7, vec3(0, 0, 0)), {});
    EXPECT_FALSE(seven.compute_faces_normal());

    // A face naming the vertex count uses the last vertex.
    Mesh clamp;
    // Index 3 is read as 2, which makes the triangle (0, 1, 2) with normal +Z.
    fill(clamp, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 3}});
    ASSERT_TRUE(clamp.compute_vertices_normal());
    kstest::expect_xyzw_near(vec4(0, 0, 1, 0), clamp.get_vertex_normal(0));

    Mesh seam;
    // Vertices 0 and 1 share a position, so they fall within the 0.0001 tolerance and both get the
    // normalised sum of (1, 0, 0) and (0, 1, 0). Vertex 2 is far away and keeps its normal.
    fill(seam, {vec3(0, 0, 0), vec3(0, 0, 0), vec3(5, 5, 5)}, {{0, 1, 2}});
    seam.set_vertex_normal(0, vec4(1, 0, 0, 0));
    seam.set_vertex_normal(1, vec4(0, 1, 0, 0));
    seam.set_vertex_normal(2, vec4(0, 0, 1, 0));
    ASSERT_TRUE(seam.average_vertices_normal(0.0001f));
    kstest::expect_xyzw_near(vec4(0.7071f, 0.7071f, 0, 0), seam.get_vertex_normal(0));
    kstest::expect_xyzw_near(vec4(0.7071f, 0.7071f, 0, 0), seam.get_vertex_normal(1));
    kstest::expect_xyzw_near(vec4(0, 0, 1, 0), seam.get_vertex_normal(2));
}

TEST(MeshVertexOps, AveragedNormalsReachChildren) {
    // The child's seam is averaged as the parent's is, not given normals from its faces.
    Mesh* parent = new Mesh;
    Mesh* child = new Mesh;
    for (Mesh* m : {parent, child}) {
        // This triangle has no area, so normals computed from the face could not give the expected
        // averages.
        fill(*m, {vec3(0, 0, 0), vec3(0, 0, 0), vec3(5, 5, 5)}, {{0, 1, 2}});
        m->set_vertex_normal(0, vec4(1, 0, 0, 0));
        m->set_vertex_normal(1, vec4(0, 1, 0, 0));
        m->set_vertex_normal(2, vec4(0, 0, 1, 0));
    }
    parent->add_child(child);
    ASSERT_TRUE(parent->average_vertices_normal(0.0001f, nullptr));
    for (Mesh* m : {parent, child}) {
        kstest::expect_xyzw_near(vec4(0.7071f, 0.7071f, 0, 0), m->get_vertex_normal(1));
        kstest::expect_xyzw_near(vec4(0, 0, 1, 0), m->get_vertex_normal(2));
    }
    parent->release(nullptr);
}

TEST(MeshVertexOps, ParticlesPinBorders) {
    struct Case {
        ksc::MESH_PLANE_BORDER_TYPE borders;
        bool two_points;
        // Expected number of particles with w = 0. In two-point mode an edge pins only its end
        // corners: one edge gives 2, and four edges give 4 because each corner is shared by two
        // edges.
        unsigned pinned;
    } cases[] = {
        {ksc::MESH_PLANE_BORDER_TYPE(1 | 2), false, 10}, // both X edges of the 5 x 5 vertex grid
        {ksc::MESH_PLANE_BORDER_MIN_X, true, 2},
        {ksc::MESH_PLANE_BORDER_TYPE(1 | 2 | 4 | 8), true, 4},
    };
    for (const Case& c : cases) {
        Mesh m;
        fill_grid(m, 4);
        ASSERT_NE(nullptr, m.get_vertex_particles());
        ASSERT_EQ(1, m.update_vertex_particle_from_position());
        // Gives each particle a non-zero w before attaching, so that the zeros counted below come
        // from the pinning. Doing it afterwards would undo the pins.
        m.set_vertices_particle_w(1.0f);
        ASSERT_EQ(1, c.two_points ? m.vertex_particle_attach_border_two_points(c.borders)
                                  : m.vertex_particle_attach_border(c.borders));
        unsigned pinned = 0;
        for (unsigned i = 0; i < 25; ++i)
            pinned += m.get_vertex_particles()[i].w == 0.0f ? 1 : 0;
        EXPECT_EQ(c.pinned, pinned);
    }
}

TEST(MeshVertexOps, OptimizeFacesKeepsTrianglesAndCarriesNormalsAndMaterials) {
    for (int cache : {1000, -1, 16}) {
        Mesh m;
        fill_grid(m, 12);
        ASSERT_TRUE(m.compute_vertices_normal());
        const unsigned nf = unsigned(m.get_num_faces());
        // Materials and normals tied to each triangle.
        std::map<Tri, std::pair<int, vec4>> tied;
        for (unsigned f = 0; f < nf; ++f) {
            m.set_face_material(int(f % 7), f);
            // The normal's x carries the face number, a tag unique to each triangle. The materials
            // repeat every 7 faces and could not tell all faces apart by themselves.
            m.get_mesh_data()->get_face_normals_ptr()[f] = vec4(float(f), 0, 0, 0);
            unsigned a, b, c;
            m.get_face_indexes(f, &a, &b, &c);
            // The key includes the corner order, so the lookups after the reordering work only if
            // the optimiser moves whole triangles without rotating their corners.
            tied[Tri(a, b, c)] = {int(f % 7), vec4(float(f), 0, 0, 0)};
        }
        const std::multiset<Tri> before = triangles(m);
        // The order is the optimiser's, with the cache size capped at 64.
        std::vector<uint32_t> in(3 * nf), expected(3 * nf), got(3 * nf);
        for (unsigned f = 0; f < nf; ++f)
            m.get_face_indexes(f, &in[3 * f], &in[3 * f + 1], &in[3 * f + 2]);
        // The expected order comes from a separate run on a copy taken before the mesh is changed.
        // The conversion matters for the sizes: 1000 is capped to 64, -1 wraps to 65535 and is
        // capped to 64 as well, and 16 passes through.
        Forsyth::OptimizeFaces(in.data(), 3 * nf, unsigned(m.get_num_vertices()), 0u, expected.data(),
                               uint16_t(std::min(unsigned(uint16_t(cache)), 64u)));
        ASSERT_EQ(1, m.optimize_faces(cache));
        EXPECT_EQ(before, triangles(m));
        for (unsigned f = 0; f < nf; ++f)
            m.get_face_indexes(f, &got[3 * f], &got[3 * f + 1], &got[3 * f + 2]);
        EXPECT_EQ(expected, got);
        // Materials and face normals are stored by face number, so they have to be moved along
        // with the triangles. Each face is looked up by its corners to see that its own tags came
        // with it.
        for (unsigned f = 0; f < nf; ++f) {
            unsigned a, b, c;
            m.get_face_indexes(f, &a, &b, &c);
            EXPECT_EQ(tied[Tri(a, b, c)].first, m.get_mesh_data()->get_face_materials_ptr()[f]);
            EXPECT_EQ(tied[Tri(a, b, c)].second.x, m.get_face_normal(f).x);
        }
    }

    kstest::LogCapture log;
    Mesh bad;
    // The second face names vertex 3 of a mesh whose last vertex is 2. The optimiser refuses it
    // and leaves the bad index as it was.
    fill(bad, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 2}, {0, 2, 3}});
    EXPECT_EQ(0, bad.optimize_faces(32));
    unsigned a, b, c;
    bad.get_face_indexes(1, &a, &b, &c);
    EXPECT_EQ(3u, c);
}

// ---- Tweening and user geometry ----

TEST(MeshTweening, MidpointsAndClamping) {
    Mesh a, b;
    // With all of a's points at the origin, the result is b's position scaled by the factor, which
    // makes the expected values easy to read.
    fill(a, {vec3(0, 0, 0), vec3(0, 0, 0), vec3(0, 0, 0)}, {{0, 1, 2}});
    fill(b, {vec3(2, 0, 0), vec3(0, 4, 0), vec3(0, 0, -6)}, {{0, 1, 2}});
    for (unsigned i = 0; i < 3; ++i) {
        a.set_vertex_normal(i, vec4(1, 0, 0, 0));
        b.set_vertex_normal(i, vec4(0, 1, 0, 0));
    }
    Mesh m;
    // m starts without any geometry, so the call has to create its vertices and its face.
    ASSERT_EQ(1, m.do_linear_tweening(&a, &b, 0.5f));
    kstest::expect_xyzw_near(vec4(1, 0, 0, 1), m.get_vertex_position(0));
    kstest::expect_xyzw_near(vec4(0, 2, 0, 1), m.get_vertex_position(1));
    kstest::expect_xyzw_near(vec4(0, 0, -3, 1), m.get_vertex_position(2));
    // The halfway mix (0.5, 0.5, 0) is shorter than unit length, so the value shows that normals
    // are normalised after mixing.
    kstest::expect_xyzw_near(vec4(0.7071f, 0.7071f, 0, 0), m.get_vertex_normal(0));
    EXPECT_EQ(1, m.get_num_faces());
    // Unclamped, a factor of -1 would put y at -4 and a factor of 2 would put it at 8. The results
    // stay at the end points 0 and 4.
    ASSERT_EQ(1, m.do_linear_tweening(&a, &b, -1.0f));
    kstest::expect_xyzw_near(vec4(0, 0, 0, 1), m.get_vertex_position(1));
    ASSERT_EQ(1, m.do_linear_tweening(&a, &b, 2.0f));
    kstest::expect_xyzw_near(vec4(0, 4, 0, 1), m.get_vertex_position(1));

    Mesh other;
    // One vertex cannot be paired with three. This refusal and the one for a null source must both
    // leave the earlier result in m untouched.
    fill(other, {vec3(0, 0, 0)}, {});
    EXPECT_EQ(0, m.do_linear_tweening(&a, &other, 0.5f));
    EXPECT_EQ(0, m.do_linear_tweening(nullptr, &b, 0.5f));
    kstest::expect_xyzw_near(vec4(0, 4, 0, 1), m.get_vertex_position(1));
}

TEST(MeshUserGeometry, BuildsOnceFromTheLists) {
    Mesh m;
    // No vertex is listed yet, so slot 0 does not exist and the setter returns 0.
    EXPECT_EQ(0, m.user_geometry_set_vertex_color(0, vec4(1, 0, 0, 1)));
    // Adding a vertex returns its index, so 0 here means the first vertex and not a failure,
    // unlike the setters, where 0 means refused.
    EXPECT_EQ(0, m.user_geometry_add_vertex(vec4(0, 0, 0, 1)));
    EXPECT_EQ(1, m.user_geometry_add_vertex(vec4(1, 0, 0, 1)));
    EXPECT_EQ(2, m.user_geometry_add_vertex(vec4(0, 1, 0, 1)));
    EXPECT_EQ(1, m.user_geometry_set_vertex_normal(2, vec4(0, 0, 1, 0)));
    EXPECT_EQ(0, m.user_geometry_set_vertex_uv0(3, vec4(0, 0, 0, 1)));
    EXPECT_EQ(1, m.user_geometry_add_face32(0, 1, 2));
    ASSERT_EQ(1, m.build());
    EXPECT_EQ(3, m.get_num_vertices());
    EXPECT_EQ(1, m.get_num_faces());
    // The indices come out 16 bits wide although the face was added through the 32-bit call.
    EXPECT_EQ(16u, m.get_mesh_data()->get_index_type_bits());
    // Vertex 1 was never given a colour, so it shows the default, white.
    kstest::expect_xyzw_near(vec4(1, 1, 1, 1), m.get_vertex_color(1));
    kstest::expect_xyzw_near(vec4(0, 0, 1, 0), m.get_vertex_normal(2));
    // A successful build uses up the lists: there is no listed vertex left to colour, and the
    // cleanup has nothing to remove.
    EXPECT_EQ(0, m.user_geometry_set_vertex_color(0, vec4(1, 0, 0, 1)));
    EXPECT_EQ(0, m.user_geometry_cleanup());
}

TEST(MeshUserGeometry, RefusedListsStay) {
    kstest::LogCapture log;
    // Vertices without faces: the old geometry is gone, the lists stay.
    Mesh m;
    fill(m, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 2}});
    m.user_geometry_add_vertex(vec4(0, 0, 0, 1));
    EXPECT_EQ(0, m._build());
    EXPECT_EQ(0, m.get_num_vertices());
    // Accepted because the listed vertex outlived the refused build, although the mesh itself now
    // has no vertices.
    EXPECT_EQ(1, m.user_geometry_set_vertex_color(0, vec4(1, 0, 0, 1)));

    // A face naming a vertex that was never listed.
    m.user_geometry_add_vertex(vec4(1, 0, 0, 1));
    // Together with the vertex kept from the first attempt this makes three, so valid face indices
    // are 0 to 2 and the 3 below is one too many.
    m.user_geometry_add_vertex(vec4(0, 1, 0, 1));
    m.user_geometry_add_face32(0, 1, 3);
    EXPECT_EQ(0, m._build());
    EXPECT_EQ(0, m.get_num_faces());
    EXPECT_TRUE(log.contains("names a vertex past the 3 listed vertices"));
    // Returns 1 because the refused build left the lists filled, in contrast to the 0 after a
    // successful build.
    EXPECT_EQ(1, m.user_geometry_cleanup());
}

// ---- Models ----

TEST(Model, MeshesTakeTheLayoutAndSubsetsSkipPlainObjects) {
    ksc::Model* model = new ksc::Model;
    EXPECT_TRUE(model->is_type_of(ksc::NODE_TYPE_MODEL));
    ksc::MeshDataVertexAttribsAllocParams p;
    p.alloc_params.use_separate_arrays = true;
    p.alloc_params.alignment = 16;
    // Has to come before create_mesh(), since the meshes get their layout from the model. Mesh a
    // is never given one directly, yet it ends up with separate arrays.
    model->set_mesh_vertex_alloc_params(p);
    EXPECT_TRUE(model->get_separate_vertex_arrays_state());
    EXPECT_EQ(16, model->get_vertex_alignment());

    Mesh* a = model->create_mesh();
    Mesh* b = model->create_mesh();
    EXPECT_NE(a->get_mesh_data(), b->get_mesh_data());
    // Creating a mesh does not attach it. The test adds a itself, while b stays outside and is
    // released on its own at the end.
    EXPECT_EQ(0u, model->get_num_children());
    fill_loose_triangles(*a, 2);
    a->add_material(new ksc::Material);
    EXPECT_TRUE(a->get_mesh_data()->has_separate_vertex_arrays());
    model->add_child(a);
    // A plain object among the children, so the subset and render passes below meet a node that is
    // not a mesh.
    model->add_child(model->create_object());
    model->init_meshes_subsets();
    EXPECT_EQ(1u, a->get_num_subsets());
    // Nothing is checked afterwards: the call only has to get through the mixed children with a
    // null argument.
    model->render_geometry(nullptr);
    b->release(nullptr);
    model->release(nullptr);
}

// ---- Vertex transfers from client arrays ----

// Floats may fill a separate array in one block, which leaves it unmarked (the caller writes the GPU
// copy); doubles go vertex by vertex through the setters, so the next GPU update sends them.
TEST(MeshVertexTransfers, ClientArraysFillTheStoreAndDoublesMarkTheirArray) {
    for (const bool doubles : {false, true}) {
        Mesh m;
        use_separate_arrays(m);
        fill(m, {vec3(0, 0, 0), vec3(0, 0, 0), vec3(0, 0, 0)}, {});
        GeometryCore* g = m.get_mesh_data();
        // Clears the marks left by allocation and filling, so a mark seen later can only come from
        // the transfer.
        for (uint32_t k = 0; k < g->get_num_vertex_attrib_arrays(); ++k)
            g->get_vertex_attrib_array(k)->update_needed(false);

        // A count past the vertices reads only the vertices' values (the source holds no more).
        const std::vector<float> f = {1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1};
        const std::vector<double> d(f.begin(), f.end());
        // The count of 13 exceeds both the 3 vertices and the 12 values in the source, so the read
        // has to be bounded by the mesh.
        const int r = doubles ? m.vertices_position_from_vec4d_buffer(nullptr, const_cast<double*>(d.data()),
                                                                      13, true, false)
                              : m.vertices_position_from_vec4_buffer(nullptr, const_cast<float*>(f.data()),
                                                                     13, true, false);
        ASSERT_EQ(1, r);
        for (uint32_t i = 0; i < 3; ++i)
            kstest::expect_xyzw_near(vec4(f[4 * i], f[4 * i + 1], f[4 * i + 2], 1), g->get_position_4f(i));
        // Array 0 holds the positions. Its own mark and the geometry-wide one must agree: both set
        // for doubles, both clear for floats.
        EXPECT_EQ(doubles, g->get_vertex_attrib_array(0)->is_update_needed()) << doubles;
        EXPECT_EQ(doubles, g->is_update_separate_vertex_arrays_needed()) << doubles;
    }
}
