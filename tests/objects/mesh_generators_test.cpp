// Procedural mesh generators: vertex and face counts for a table of parameters down to the
// smallest and degenerate ones (every build sound: indices inside, no NaN), then the shapes' own
// corner cases.
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_log.h"
#include "kstest_math.h"
#include "meshes/ksc_mesh_box.h"
#include "meshes/ksc_mesh_cylinder.h"
#include "meshes/ksc_mesh_gear.h"
#include "meshes/ksc_mesh_parametric.h"
#include "meshes/ksc_mesh_plane.h"
#include "meshes/ksc_mesh_sphere.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using ksc::GeometryCore;
using ksc::Mesh;
using ksc::vec3;
using ksc::vec4;

namespace kstest {

// Every face index inside the vertices and every vertex value a number.
void expect_sound(Mesh& m) {
    GeometryCore* g = m.get_mesh_data();
    ASSERT_NE(nullptr, g);
    const unsigned nv = g->get_num_vertices();
    // A store with an index list of its own, such as the strip of the pq torus, is not described
    // by plain triangles. The loop condition skips the face check for it and leaves the vertex
    // check.
    for (unsigned f = 0; f < g->get_num_faces() && !g->get_index_list_ptr(); ++f) {
        unsigned a = 0, b = 0, c = 0;
        m.get_face_indexes(f, &a, &b, &c);
        // Indices are unsigned, so a single upper bound is enough; a negative value would appear
        // as a huge one and fail here.
        ASSERT_LT(a, nv) << "face " << f;
        ASSERT_LT(b, nv) << "face " << f;
        ASSERT_LT(c, nv) << "face " << f;
    }
    for (unsigned i = 0; i < nv; ++i) {
        // Position, normal, texture coordinate and colour are checked in all four components.
        // Degenerate sizes are the risk: normalizing a zero vector or dividing by a zero extent
        // yields NaN or infinity.
        const vec4 v[4] = {g->get_position_4f(i), g->get_normal(i), g->get_uv0(i), g->get_color(i)};
        for (const vec4& x : v)
            ASSERT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z) && std::isfinite(x.w))
                << "vertex " << i;
    }
}

// Builds through the generator's own entry (build or the node traversal) and reports the result.
int build_mesh(Mesh& m) {
    return m.build(nullptr);
}

// A case holds a factory and not a mesh, so a shape exists only while its row is tested. The
// caller takes ownership of what make returns and must release it.
struct GeneratorCase {
    std::string name;
    std::function<Mesh*()> make;
    int vertices, faces;
};

std::vector<GeneratorCase> generator_cases() {
    using namespace ksc;
    // For grids of w x h cells the counts are (w + 1) * (h + 1) vertices and 2 * w * h faces. The
    // default plane has 4 x 4 cells: 5 * 5 = 25 and 2 * 16 = 32.
    return {
        {"plane default", [] { return new MeshPlane; }, 25, 32},
        {"plane 0 x -3 cells",
         [] {
             auto* p = new MeshPlane;
             // Counts of 0 and -3 are both raised to 1, which leaves a single cell with 4 vertices
             // and 2 faces.
             p->set_build_params(2, 2, 0, -3);
             return p;
         },
         4, 2},
        {"plane zero extent",
         [] {
             auto* p = new MeshPlane;
             // An extent of zero puts the vertices on one spot but does not change how many there
             // are.
             p->set_build_params(0, 0, 1, 1);
             return p;
         },
         4, 2},
        {"plane turned",
         [] {
             auto* p = new MeshPlane;
             // With 3 x 2 cells there are 4 * 3 = 12 vertices and 2 * 6 = 12 faces. The angle
             // turns the plane without touching the counts.
             p->set_build_params_v2(2, 2, 3, 2, 90, 0, 0);
             return p;
         },
         12, 12},
        {"plane 256 x 256",
         [] {
             auto* p = new MeshPlane;
             // This size gives 257 * 257 = 66049 vertices, just past what 16-bit indices can
             // address, so the wide index path is exercised.
             p->set_build_params(1, 1, 256, 256);
             return p;
         },
         66049, 131072},
        {"quad", [] { return new MeshQuad; }, 4, 2},
        {"quad zero",
         [] {
             auto* q = new MeshQuad;
             q->set_build_params(0, 0);
             return q;
         },
         4, 2},
        {"hud quad", [] { return new MeshQuadHud; }, 4, 2},
        {"cylinder default", [] { return new MeshCylinder; }, 441, 800},
        {"cylinder 1 stack 2 slices",
         [] {
             auto* c = new MeshCylinder;
             // One stack and two slices give the counts of a 3 x 3 grid: 4 * 4 = 16 vertices and 2
             // * 9 = 18 faces. Smaller requests are raised to 3 in both directions.
             c->set_build_params(2, 5, 10, 1, 2);
             return c;
         },
         16, 18},
        {"cylinder negative",
         [] {
             auto* c = new MeshCylinder;
             // Negative sizes and counts of 0 must end at the same smallest grid of 16 vertices
             // and 18 faces.
             c->set_build_params(7, -1, -1, 0, 0);
             return c;
         },
         16, 18},
        {"cylinder axis Y",
         [] {
             auto* c = new MeshCylinder;
             c->set_build_params(1, 1, 1, 3, 4);
             return c;
         },
         20, 24},
        {"disc default", [] { return new MeshDisc; }, 120, 40},
        {"disc 0 slices",
         [] {
             auto* d = new MeshDisc;
             // Even with 0 slices the disc has 8 faces. Its faces share no vertices, so there are
             // 3 * 8 = 24.
             d->set_build_params(1, 1, 0);
             return d;
         },
         24, 8},
        {"ellipse default", [] { return new MeshEllipse; }, 23, 30},
        {"ellipse fan",
         [] {
             auto* e = new MeshEllipse;
             // Ten segments and one ring form a fan: the centre plus 11 rim vertices, the rim's
             // start being stored twice, and 10 triangles. The default has two rings, hence 1 + 2
             // * 11 = 23 vertices and 10 + 20 = 30 faces.
             e->set_build_params(1, 1, 10, 1, 360);
             return e;
         },
         12, 10},
        {"ellipse 2 segments 0 rings",
         [] {
             auto* e = new MeshEllipse;
             // Two segments become 3 and 0 rings become 1, so the fan has 1 + 4 = 5 vertices and 3
             // faces, even with zero radii and a zero angle.
             e->set_build_params(0, 0, 2, 0, 0);
             return e;
         },
         5, 3},
        {"gear default", [] { return new MeshGear; }, 800, 440},
        {"gear one tooth",
         [] {
             auto* g = new MeshGear;
             // A tooth takes 40 vertices and 22 faces, and the gear's counts are multiples of
             // these: the default 800 and 440 are those of 20 teeth.
             g->set_build_params(1, 4, 0.7f, 1, 1);
             return g;
         },
         40, 22},
        {"gear flat teeth",
         [] {
             auto* g = new MeshGear;
             // The third parameter is 0 here, yet three teeth still take 3 * 40 = 120 vertices and
             // 3 * 22 = 66 faces. Flat parts are generated and not dropped.
             g->set_build_params(1, 4, 0, 3, 1);
             return g;
         },
         120, 66},
        {"gear zero radii",
         [] {
             auto* g = new MeshGear;
             g->set_build_params(0, 0, 0, 2, 0);
             return g;
         },
         80, 44},
        {"sphere default", [] { return new MeshSphere; }, 441, 800},
        {"sphere 0 x 0",
         [] {
             auto* s = new MeshSphere;
             // The counts are raised to 3 and 2, which gives 4 * 3 = 12 vertices and 2 * 6 = 12
             // faces, the same as the next case asks for outright.
             s->set_build_params(1, 0, 0);
             return s;
         },
         12, 12},
        {"sphere radius 0",
         [] {
             auto* s = new MeshSphere;
             s->set_build_params(0, 3, 2);
             return s;
         },
         12, 12},
        {"icosphere default", [] { return new MeshIcoSphere; }, 240, 80},
        {"icosphere level 0",
         [] {
             auto* s = new MeshIcoSphere;
             // Level 0 is the plain icosahedron with 20 faces. A further level splits a face into
             // four, and vertices are not shared, so level n has 20 * 4^n faces and three times as
             // many vertices.
             s->set_build_params(1, 0);
             return s;
         },
         60, 20},
        {"icosphere level -4",
         [] {
             auto* s = new MeshIcoSphere;
             // A negative level counts as level 0.
             s->set_build_params(1, -4);
             return s;
         },
         60, 20},
        {"icosphere level 2",
         [] {
             auto* s = new MeshIcoSphere;
             s->set_build_params(1, 2);
             return s;
         },
         960, 320},
        {"icosphere level 5",
         [] {
             auto* s = new MeshIcoSphere;
             // At level 5 there are 20 * 1024 = 20480 faces and 61440 vertices, still within the
             // range of 16-bit indices.
             s->set_build_params(1, 5);
             return s;
         },
         61440, 20480},
        {"torus default", [] { return new MeshTorus; }, 441, 800},
        {"torus 0 slices",
         [] {
             auto* t = new MeshTorus;
             // The request for no slices ends as one cell, with 4 vertices and 2 faces.
             t->set_build_params(1, 1, 0);
             return t;
         },
         4, 2},
        {"triangle", [] { return new MeshTriangle; }, 3, 1},
        {"platonic default", [] { return new MeshPlatonicSolid; }, 4, 4},
        {"platonic cube",
         [] {
             auto* p = new MeshPlatonicSolid;
             // The first parameter is the number of sides of the solid, not of triangles. The
             // cube's 6 squares become 12 triangles over 8 shared corners.
             p->set_build_params(6, 2);
             return p;
         },
         8, 12},
        {"platonic octahedron",
         [] {
             auto* p = new MeshPlatonicSolid;
             p->set_build_params(8, 1);
             return p;
         },
         6, 8},
        {"platonic dodecahedron",
         [] {
             auto* p = new MeshPlatonicSolid;
             // A pentagon splits into 3 triangles, so 12 of them make 36 over 20 shared corners.
             p->set_build_params(12, 2);
             return p;
         },
         20, 36},
        {"platonic icosahedron",
         [] {
             auto* p = new MeshPlatonicSolid;
             p->set_build_params(20, 1);
             return p;
         },
         12, 20},
        {"platonic 7 faces size 0",
         [] {
             auto* p = new MeshPlatonicSolid;
             // No regular solid has 7 faces, so the generator falls back to the tetrahedron. The
             // size of 0 must not produce NaN normals.
             p->set_build_params(7, 0);
             return p;
         },
         4, 4},
        {"pq torus default", [] { return new MeshPQTorus; }, 4370, 8254},
        {"pq torus 0 x 0",
         [] {
             auto* t = new MeshPQTorus;
             // The default has 17 * 257 + 1 = 4370 vertices, a grid plus one extra vertex at the
             // end. With both counts at 0 the grid shrinks to 2 * 2, and the extra one makes 5.
             t->set_build_params(0, 0, 1, 0.2f, 1, 0, 0, 1, 1, 2, 3);
             return t;
         },
         5, 4},
        {"par shape trefoil", [] { return new MeshParShape; }, 25, 32},
        {"par shape cube",
         [] {
             auto* m = new MeshParShape;
             // The shape is chosen by name. For these solids the faces do not share vertices, so
             // the vertex count is three times the face count, 36 for the cube's 12 triangles.
             m->set_shape_type("cube");
             return m;
         },
         36, 12},
        {"par shape dodecahedron",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("dodecahedron");
             return m;
         },
         108, 36},
        {"par shape icosahedron",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("icosahedron");
             return m;
         },
         60, 20},
        {"par shape octohedron",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("octohedron");
             return m;
         },
         24, 8},
        {"par shape tetrahedron",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("tetrahedron");
             return m;
         },
         12, 4},
        {"par shape subdivided sphere",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("subdivided_sphere");
             // One subdivision turns 20 faces into 80, with 240 unshared vertices. The count
             // setter belongs to this shape, so it goes together with the matching name.
             m->set_build_params_subdivided_sphere(1);
             return m;
         },
         240, 80},
        {"par shape rock",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("rock");
             // The rock has the same 80 faces as the subdivided sphere at level 1 but shares its
             // corners, so 42 vertices are enough.
             m->set_build_params_rock(7, 1);
             return m;
         },
         42, 80},
        {"par shape klein bottle",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("klein_bottle");
             // A 10 x 3 grid gives 11 * 4 = 44 vertices and 2 * 30 = 60 faces. The seam is not
             // merged, or the count would be lower.
             m->set_build_params_klein_bottle(10, 3);
             return m;
         },
         44, 60},
        {"par shape sphere",
         [] {
             auto* m = new MeshParShape;
             m->set_shape_type("sphere");
             m->set_build_params_parametric_sphere(3, 3);
             return m;
         },
         16, 18},
        {"triangle degenerate",
         [] {
             auto* t = new MeshTriangle;
             // Three equal corners enclose no area, so the face normal has no direction. The build
             // must still succeed and give finite values.
             t->set_build_params(vec4(), vec4(), vec4());
             return t;
         },
         3, 1},
    };
}

} // namespace kstest

TEST(MeshGenerators, CountsForATableOfParameters) {
    kstest::LogCapture log;
    for (const kstest::GeneratorCase& c : kstest::generator_cases()) {
        // The case name is attached to failures reported from inside expect_sound too, where the
        // line number alone would not tell which shape was being checked.
        SCOPED_TRACE(c.name);
        Mesh* m = c.make();
        // Stops at the first shape that does not build, because the checks below read the geometry
        // it should have made.
        ASSERT_EQ(1, kstest::build_mesh(*m));
        EXPECT_EQ(c.vertices, m->get_num_vertices());
        EXPECT_EQ(c.faces, m->get_num_faces());
        kstest::expect_sound(*m);
        // A second build without new parameters keeps the geometry.
        ASSERT_EQ(1, kstest::build_mesh(*m));
        EXPECT_EQ(c.vertices, m->get_num_vertices());
        m->release(nullptr);
    }
}

TEST(MeshGenerators, PlaneAndQuads) {
    using kstest::expect_xyz_near;
    ksc::MeshPlane plane;
    ASSERT_EQ(1, plane.build());
    // The default plane spans 10 x 10 around the origin in X and Z. Vertex 0 is its first corner
    // and vertex 24, the last of 25, the opposite one.
    expect_xyz_near(vec4(-5, 0, -5, 1), plane.get_vertex_position(0));
    // The texture's v runs against the rows: the first row has v = 1. Vertex 4 ends that row, so
    // its u is 1 as well.
    expect_xyz_near(vec4(0, 1, 1, 1), plane.get_vertex_uv(0, 0));
    expect_xyz_near(vec4(1, 1, 1, 1), plane.get_vertex_uv(4, 0));
    expect_xyz_near(vec4(5, 0, 5, 1), plane.get_vertex_position(24));
    expect_xyz_near(vec4(0, 1, 0, 0), plane.get_vertex_normal(13));
    unsigned a, b, c;
    // A row has 5 vertices, so the first cell lies between 0, 1, 5 and 6. Face 1 is its second
    // triangle.
    plane.get_face_indexes(1, &a, &b, &c);
    EXPECT_EQ(1u, a);
    EXPECT_EQ(5u, b);
    EXPECT_EQ(6u, c);
    GeometryCore* g = plane.get_mesh_data();
    // The quad wireframe stores four edges of two indices per cell, so 16 cells take 16 * 8 = 128
    // entries.
    ASSERT_EQ(128u, g->get_quad_edge_data_size());
    // The pairs run round the first cell as 0-1, 1-6, 6-5 and 5-0. The diagonal between the cell's
    // two triangles is left out, which is what makes the wireframe show quads.
    const int edges[8] = {0, 1, 1, 6, 6, 5, 5, 0};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(edges[k], g->get_quad_edge_data_ptr()[k]);
    // The new extents reach the stored vertices without a build, and the corners move to half of
    // 20 and 10.
    plane.update_size(20, 10);
    expect_xyz_near(vec4(-10, 0, -5, 1), plane.get_vertex_position(0));
    expect_xyz_near(vec4(10, 0, 5, 1), plane.get_vertex_position(24));

    ksc::MeshPlane big;
    big.set_build_params(1, 1, 256, 256);
    ASSERT_EQ(1, big.build());
    EXPECT_EQ(32u, big.get_mesh_data()->get_index_type_bits());
    // With 257 vertices per row the second triangle is 1, 257, 258. Index values past 65535 exist
    // in this mesh, so its store must use 32 bits.
    big.get_face_indexes(1, &a, &b, &c);
    EXPECT_EQ(1u, a);
    EXPECT_EQ(257u, b);
    EXPECT_EQ(258u, c);

    ksc::MeshQuad quad;
    ASSERT_EQ(1, quad.build());
    expect_xyz_near(vec4(-5, 5, 0, 1), quad.get_vertex_position(1));
    // This moves the stored corners to half of 4 and 2 but does not change the size used by build.
    // The rebuild below brings back the default corner (5, -5, 0).
    quad.update_params(4, 2);
    expect_xyz_near(vec4(2, -1, 0, 1), quad.get_vertex_position(3));
    // Without setting the state by hand, the next build would keep the updated corners.
    quad.update_build_state(true);
    ASSERT_EQ(1, quad.build());
    expect_xyz_near(vec4(5, -5, 0, 1), quad.get_vertex_position(3));

    ksc::MeshQuadHud hud;
    ASSERT_EQ(1, hud.build());
    for (unsigned i = 0; i < 4; ++i) {
        const vec4 p = hud.get_vertex_position(i), uv = hud.get_vertex_uv(i, 0);
        // The texture coordinates of the HUD quad are copies of its x and y, so the comparison is
        // exact and needs no tolerance.
        EXPECT_EQ(p.x, uv.x);
        EXPECT_EQ(p.y, uv.y);
    }
}

TEST(MeshGenerators, RoundShapes) {
    using kstest::expect_xyz_near;
    ksc::MeshCylinder cyl;
    ASSERT_EQ(1, cyl.build());
    // The first vertex lies on the rim at one end: 5 from the Z axis, with the normal pointing
    // straight out along +Y.
    expect_xyz_near(vec4(0, 5, -5, 1), cyl.get_vertex_position(0));
    expect_xyz_near(vec4(0, 1, 0, 0), cyl.get_vertex_normal(0));
    // The default grid of 20 x 20 has 400 cells, and 8 edge indices per cell make 3200.
    EXPECT_EQ(3200u, cyl.get_mesh_data()->get_quad_edge_data_size());

    ksc::MeshDisc disc;
    ASSERT_EQ(1, disc.build());
    expect_xyz_near(vec4(5, 0, 0, 1), disc.get_vertex_position(0));
    expect_xyz_near(vec4(0, 1, 1, 1), disc.get_vertex_uv(0, 0));

    ksc::MeshEllipse ellipse;
    ASSERT_EQ(1, ellipse.build());
    // Vertex 0 is the centre. Along the first ray the rings follow one another, so vertex 1 is on
    // the inner ring at 2 and vertex 2 on the outer one at 4.
    expect_xyz_near(vec4(2, 0, 0, 1), ellipse.get_vertex_position(1));
    expect_xyz_near(vec4(4, 0, 0, 1), ellipse.get_vertex_position(2));
    expect_xyz_near(vec4(1.5f, 0.5f, 1, 0), ellipse.get_vertex_uv(2, 0));

    ksc::MeshGear gear;
    ASSERT_EQ(1, gear.build());
    expect_xyz_near(vec4(1, 0, 0.5f, 1), gear.get_vertex_position(0));
    EXPECT_EQ(1.0f, gear.get_mesh_data()->get_normal(0).w);
    expect_xyz_near(vec4(0.6149f, 0.5f, 0, 0), gear.get_vertex_uv(0, 0));
    expect_xyz_near(vec4(3.65f, 0, 0.5f, 1), gear.get_vertex_position(1));
    kstest::LogCapture log;
    ksc::MeshGear none;
    // Unlike the counts that are raised to a smallest value, zero teeth make the build fail with
    // 0.
    none.set_build_params(1, 4, 0.7f, 0, 1);
    EXPECT_EQ(0, none.build());

    ksc::MeshSphere sphere;
    ASSERT_EQ(1, sphere.build());
    // The poles lie on the Z axis: the first of the 441 vertices is at +4 and the last at -4.
    expect_xyz_near(vec4(0, 0, 4, 1), sphere.get_vertex_position(0));
    expect_xyz_near(vec4(0, 0, -4, 1), sphere.get_vertex_position(440));
    unsigned a, b, c;
    // A row has 21 vertices, so the second triangle joins vertex 1 of the first row with 21 and 22
    // at the start of the next.
    sphere.get_face_indexes(1, &a, &b, &c);
    EXPECT_EQ(21u, a);
    EXPECT_EQ(1u, b);
    EXPECT_EQ(22u, c);

    ksc::MeshTorus torus;
    ASSERT_EQ(1, torus.build());
    // The tube's centre runs at distance 3 from the axis and its radius is 2. Twenty steps go
    // round the tube, so 5 steps are a quarter turn, from (5, 0, 0) to (3, 2, 0), and 10 steps
    // reach the inner side at (1, 0, 0).
    expect_xyz_near(vec4(5, 0, 0, 1), torus.get_vertex_position(0));
    expect_xyz_near(vec4(3, 2, 0, 1), torus.get_vertex_position(5));
    expect_xyz_near(vec4(0, 1, 0, 0), torus.get_vertex_normal(5));
    expect_xyz_near(vec4(0, 0.25f, 1, 0), torus.get_vertex_uv(5, 0));
    expect_xyz_near(vec4(1, 0, 0, 1), torus.get_vertex_position(10));
    // One ring takes 21 vertices because its first point is stored again at the end. Five rings on
    // is a quarter turn round the Y axis.
    expect_xyz_near(vec4(0, 0, -5, 1), torus.get_vertex_position(5 * 21));

    ksc::MeshIcoSphere ico;
    ico.set_build_params(3, 2);
    ASSERT_EQ(1, ico.build());
    GeometryCore* g = ico.get_mesh_data();
    for (unsigned i = 0; i < g->get_num_vertices(); ++i) {
        // Vertices added by the subdivision must be pushed out to the radius. Left at the middle
        // of an edge, they would lie nearer to the centre than 3.
        EXPECT_NEAR(3.0f, g->get_position(i).length(), 1e-4f);
        expect_xyz_near(vec4(0, 0, 0, 1), g->get_color(i));
    }
    for (unsigned k = 0; k < g->get_num_faces(); ++k) {
        ico.get_face_indexes(k, &a, &b, &c);
        EXPECT_EQ(3 * k, a);
        EXPECT_EQ(3 * k + 2, c);
    }
    // Levels that would exhaust memory are capped.
    ico.set_build_params(1, 40);
    ASSERT_EQ(1, ico.build());
    // Level n has 60 * 4^n vertices, and 4^n is written as 1 << (2 * n). The count must be that of
    // the cap and not of the 40 asked for.
    EXPECT_EQ(60 * (1 << (2 * ksc::MeshIcoSphere::MAX_RECURSION_LEVEL)), ico.get_num_vertices());
    // The getter goes on reporting the requested level, so the level actually built has to be
    // judged from the counts or the log message.
    EXPECT_EQ(40, ico.get_recursion_level());
    EXPECT_TRUE(log.contains("icosphere level 40 built as"));
}

TEST(MeshGenerators, ParametricShapes) {
    using kstest::expect_xyz_near;
    ksc::MeshPlatonicSolid solid;
    ASSERT_EQ(1, solid.build());
    expect_xyz_near(vec4(1, -1, -1, 1), solid.get_vertex_position(1));
    solid.set_build_params(12, 2);
    ASSERT_EQ(1, solid.build());
    // The coordinates come from the golden ratio, about 1.618034: at size 2 the corner is at 2 /
    // 1.618034 = 1.236068 and 2 * 1.618034 = 3.236068.
    expect_xyz_near(vec4(1.236068f, 3.236068f, 0, 1), solid.get_vertex_position(8));

    ksc::MeshPQTorus knot;
    ASSERT_EQ(1, knot.build());
    // The knot is stored as a strip, in which a further index adds a triangle to the previous two.
    // Rings have 17 vertices, so the strip alternates between pairs: 1, 0, then 18, 17 on the next
    // ring.
    const uint32_t* strip = knot.get_mesh_data()->get_index_list_ptr();
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(1u, strip[0]);
    EXPECT_EQ(0u, strip[1]);
    EXPECT_EQ(18u, strip[2]);
    EXPECT_EQ(17u, strip[3]);
    // Vertices 0 to 4368 form the grid of 257 rings. Index 17 * 257 = 4369 is the extra last
    // vertex, which stays at the origin.
    expect_xyz_near(vec4(0, 0, 0, 1), knot.get_vertex_position(17 * 257));

    // The cube spans -0.5 to 0.5 with flat normals.
    ksc::MeshParShape cube;
    cube.set_shape_type("cube");
    ASSERT_EQ(1, cube.build());
    for (unsigned i = 0; i < 36; ++i) {
        const vec4 p = cube.get_vertex_position(i), n = cube.get_vertex_normal(i);
        EXPECT_NEAR(0.5f, std::fabs(p.x) > 0.49f ? std::fabs(p.x) : 0.5f, 1e-5f);
        // A unit normal along an axis has absolute components that sum to 1. A smoothed normal at
        // a corner would sum to more, up to about 1.73.
        EXPECT_NEAR(1.0f, std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1e-4f);
    }

    // Unknown and over-long names fail and keep the old geometry; an empty name changes nothing.
    const std::string long_name = "cube" + std::string(66, 'x');
    cube.set_shape_type(long_name.c_str());
    // The name is 70 characters long and is cut to 63. The shortened text still matches no shape,
    // so the build below fails instead of falling back to the cube.
    EXPECT_EQ(63u, std::string(cube.get_shape_type()).size());
    // The cube is already built, so the state is set by hand to make sure that build really looks
    // up the new name.
    cube.update_build_state(true);
    EXPECT_EQ(0, cube.build());
    EXPECT_EQ(36, cube.get_num_vertices());
    cube.set_shape_type("");
    EXPECT_EQ(63u, std::string(cube.get_shape_type()).size());

    // Setters wait for the build state.
    ksc::MeshParShape bottle;
    bottle.set_shape_type("klein_bottle");
    ASSERT_EQ(1, bottle.build());
    EXPECT_EQ(25, bottle.get_num_vertices());
    // The bottle has been built and its state is clear, so these counts are ignored and the 25
    // vertices remain. Applied, they would have given the 44 of the table above.
    bottle.set_build_params_klein_bottle(10, 3);
    ASSERT_EQ(1, bottle.build());
    EXPECT_EQ(25, bottle.get_num_vertices());

    // Parametric normals point away from the surface's inside.
    ksc::MeshParShape ball;
    ball.set_shape_type("sphere");
    ball.set_build_params_parametric_sphere(8, 8);
    ASSERT_EQ(1, ball.build());
    // A row has 9 vertices for 8 cells. Starting at 9 and stopping before 72 leaves out the first
    // and last rows, the poles, where triangles collapse.
    for (unsigned i = 9; i < 72; ++i) {
        const vec4 p = ball.get_vertex_position(i), n = ball.get_vertex_normal(i);
        // On a ball of radius 1 the outward normal equals the position, so the product is close to
        // 1. A reversed normal would give about -1.
        EXPECT_GT(p.x * n.x + p.y * n.y + p.z * n.z, 0.9f) << i;
    }

    // The library refuses too few slices: the build fails.
    ksc::MeshParShape thin;
    thin.set_build_params_trefoil_knot(2, 2);
    EXPECT_EQ(0, thin.build());
}

TEST(MeshGenerators, LsystemProgramsAreCopiedAndBounded) {
    ksc::MeshParShape tree;
    tree.set_shape_type("lsystem");
    // A null program selects the built-in one, which the getter then returns.
    tree.set_build_params_lsystem(6, 60, nullptr);
    EXPECT_STREQ(ksc::MeshParShape::builtin_lsystem_program(), tree.get_lsystem_program());
    EXPECT_EQ(554u, std::string(ksc::MeshParShape::builtin_lsystem_program()).size());
    ASSERT_EQ(1, tree.build());
    EXPECT_GT(tree.get_num_vertices(), 0);
    // The result has to stay within 65535 vertices, the range of 16-bit indices.
    EXPECT_LE(tree.get_num_vertices(), 65535);
    kstest::expect_sound(tree);

    {
        // The script's text is gone before the build.
        std::string program = "shape tube tz 1 shape connect";
        tree.set_build_params_lsystem(4, 2, program.c_str());
        // The characters are overwritten in place and the string is then destroyed. Had the mesh
        // kept only the pointer, the build would read a different program or freed memory.
        program.assign(program.size(), 'x');
    }
    // The tree was built above, so the state has to be set again or build would keep the old
    // geometry.
    tree.update_build_state(true);
    ASSERT_EQ(1, tree.build());
    // Each triangle has corners of its own, for its own normal.
    EXPECT_EQ(48, tree.get_num_vertices());
    EXPECT_EQ(16, tree.get_num_faces());

    // A program that branches without drawing stops at the step budget.
    tree.set_build_params_lsystem(4, 60, "shape tube call a rule a call a call a");
    tree.update_build_state(true);
    ASSERT_EQ(1, tree.build());
    // The rule calls itself twice and draws nothing, so its calls would multiply without end. What
    // is left is the opening tube, with 24 vertices.
    EXPECT_EQ(24, tree.get_num_vertices());
}

// A build refused for its counts leaves the store as it was, and the updates that walk the stored
// layout stop at the vertices the store holds instead of looping over 2^32 cells.
TEST(MeshGenerators, RefusedCountsBuildNothingAndUpdatesStayInTheStore) {
    kstest::LogCapture log;
    ksc::MeshBox box;
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits. A count computed that way would look
    // small, so the request has to be refused before it is used for allocation.
    box.set_build_params(1, 1, 1, 65536, 65536, 1);
    EXPECT_EQ(0, box.build());
    EXPECT_TRUE(log.contains("box generator"));
    EXPECT_EQ(0, box.get_num_vertices(nullptr));
    // The refused counts are still the mesh's parameters, but the store is empty. The update
    // answers 1 and has to return at once, since there is no vertex to write.
    EXPECT_EQ(1, box.update_size(2, 2, 2));
    int flags[6] = {1, 1, 1, 1, 1, 1};
    ksc::vec2 tiling[6];
    // The same holds for the tiling, which has six flagged sides to walk and nothing stored for
    // them.
    EXPECT_EQ(1, box.update_vertices_uv_tiling(flags, tiling));

    ksc::MeshPlane plane;
    plane.set_build_params(2, 2, 65536, 65536);
    EXPECT_EQ(0, plane.build());
    EXPECT_TRUE(log.contains("plane generator (mesh"));
    // The plane has its own loop over the stored layout, so it is tested separately. The call must
    // finish quickly and leave the store empty.
    EXPECT_EQ(1, plane.update_size(3, 3));
    EXPECT_EQ(0, plane.get_num_vertices(nullptr));
}
