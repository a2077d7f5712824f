// Every mesh creator of the core winds its triangles counter-clockwise seen from the side its vertex
// normals face, so that back-face culling keeps the side that is lit, and gives each vertex a unit
// normal that agrees with the faces around it, so that the lit side looks as the shape does.
#include <gtest/gtest.h>

#include "gpu/ksc_texture.h"
#include "kstest_log.h"
#include "meshes/ksc_mesh_box.h"
#include "meshes/ksc_mesh_cylinder.h"
#include "meshes/ksc_mesh_gear.h"
#include "meshes/ksc_mesh_parametric.h"
#include "meshes/ksc_mesh_plane.h"
#include "meshes/ksc_mesh_ribbon.h"
#include "meshes/ksc_mesh_sphere.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using ksc::GeometryCore;
using ksc::Mesh;
using ksc::vec3;
using ksc::vec4;

namespace {

// What the triangles of a mesh are compared with.
enum class Facing {
    // Each triangle's own vertex normals.
    Normals,
    // The outside of a convex solid around the origin: its corners are shared by faces of several
    // directions, so a corner's normal is that of one of its faces, pointing out of the solid too.
    Outward,
};

struct WindingCase {
    std::string name;
    std::function<Mesh*()> make;
    Facing facing;
};

template <typename T, typename Set> std::function<Mesh*()> made(Set set) {
    return [set] {
        T* m = new T;
        set(*m);
        return static_cast<Mesh*>(m);
    };
}

template <typename T> std::function<Mesh*()> made() {
    return made<T>([](T&) {});
}

std::function<Mesh*()> par_shape(const char* type, std::function<void(ksc::MeshParShape&)> set = nullptr) {
    return made<ksc::MeshParShape>([type, set](ksc::MeshParShape& m) {
        m.set_shape_type(type);
        if (set) set(m);
    });
}

std::vector<WindingCase> winding_cases() {
    using namespace ksc;
    const Facing N = Facing::Normals, O = Facing::Outward;
    std::vector<WindingCase> cases = {
        {"plane", made<MeshPlane>(), N},
        {"plane turned", made<MeshPlane>([](MeshPlane& p) { p.set_build_params_v2(2, 3, 3, 2, 60, 20, 10); }),
         N},
        {"quad", made<MeshQuad>([](MeshQuad& q) { q.set_build_params(4, 2); }), N},
        {"hud quad", made<MeshQuadHud>(), N},
        {"box", made<MeshBox>([](MeshBox& b) { b.set_build_params(1, 2, 3, 2, 3, 1); }), N},
        {"box of 8 corners", made<MeshBox8v>([](MeshBox8v& b) { b.set_build_params(1, 2, 3); }), N},
        {"cylinder along x", made<MeshCylinder>([](MeshCylinder& c) { c.set_build_params(0, 1, 2, 3, 8); }),
         N},
        {"cylinder along y", made<MeshCylinder>([](MeshCylinder& c) { c.set_build_params(1, 1, 2, 3, 8); }),
         N},
        {"cylinder along z", made<MeshCylinder>([](MeshCylinder& c) { c.set_build_params(2, 1, 2, 3, 8); }),
         N},
        {"disc", made<MeshDisc>([](MeshDisc& d) { d.set_build_params(2, 1, 12); }), N},
        {"ellipse", made<MeshEllipse>([](MeshEllipse& e) { e.set_build_params(2, 1, 12, 3, 270); }), N},
        {"gear", made<MeshGear>(), N},
        {"sphere", made<MeshSphere>([](MeshSphere& s) { s.set_build_params(2, 12, 8); }), N},
        {"icosphere", made<MeshIcoSphere>([](MeshIcoSphere& s) { s.set_build_params(2, 2); }), N},
        {"torus", made<MeshTorus>(), N},
        {"triangle", made<MeshTriangle>(), N},
        {"pq torus (a strip)", made<MeshPQTorus>(), N},
        {"par shape cube", par_shape("cube"), N},
        {"par shape dodecahedron", par_shape("dodecahedron"), N},
        {"par shape icosahedron", par_shape("icosahedron"), N},
        {"par shape octohedron", par_shape("octohedron"), N},
        {"par shape tetrahedron", par_shape("tetrahedron"), N},
        {"par shape subdivided sphere",
         par_shape("subdivided_sphere", [](MeshParShape& m) { m.set_build_params_subdivided_sphere(2); }), N},
        {"par shape rock", par_shape("rock", [](MeshParShape& m) { m.set_build_params_rock(7, 2); }), N},
        {"par shape trefoil knot",
         par_shape("trefoil_knot", [](MeshParShape& m) { m.set_build_params_trefoil_knot(64, 16); }), N},
        {"par shape klein bottle",
         par_shape("klein_bottle", [](MeshParShape& m) { m.set_build_params_klein_bottle(60, 30); }), N},
        {"par shape sphere",
         par_shape("sphere", [](MeshParShape& m) { m.set_build_params_parametric_sphere(16, 16); }), N},
        {"par shape l-system", par_shape("lsystem"), N},
        {"flat terrain", made<MeshTerrain>([](MeshTerrain& t) { t.set_build_params(nullptr, 4, 1, 2, 0); }),
         N},
        {"hilly terrain", made<MeshTerrain>([](MeshTerrain& t) {
             // Heights rise and fall across the map: the grid's cells lean every way.
             Texture map;
             const unsigned side = 8;
             map.create_2d(side, side, PIXEL_FORMAT_RGB_U8, true);
             unsigned char* p = map.get_pixmap_u8_ptr();
             for (unsigned k = 0; p && k < side * side; ++k) {
                 const float x = static_cast<float>(k % side), z = static_cast<float>(k / side);
                 const auto grey =
                     static_cast<unsigned char>(127.0f + 120.0f * std::sin(x) * std::cos(z * 0.7f));
                 p[3 * k] = p[3 * k + 1] = p[3 * k + 2] = grey;
             }
             t.set_build_params(&map, 8, 1, 2, 0);
         }),
         N},
        {"ribbon", made<MeshRibbon>([](MeshRibbon& r) {
             r.add_point(vec4(0, 0, 0, 1), vec4(1, 1, 1, 1));
             r.add_point(vec4(2, 0, 0, 1), vec4(1, 1, 1, 1));
             r.add_point(vec4(3, 1, 0, 1), vec4(1, 1, 1, 1));
         }),
         N},
        {"ribbon in the xy plane", made<MeshRibbon>([](MeshRibbon& r) {
             r.set_cross_vector(vec4(0, 0, 1, 0));
             for (int i = 0; i < 6; ++i)
                 r.add_point(vec4(static_cast<float>(i), static_cast<float>(i % 2), 0, 1), vec4(1, 1, 1, 1));
         }),
         N},
    };
    for (int faces : {4, 6, 8, 12, 20})
        cases.push_back(
            {"platonic solid of " + std::to_string(faces) + " faces",
             made<MeshPlatonicSolid>([faces](MeshPlatonicSolid& p) { p.set_build_params(faces, 2); }), O});
    // The voxelizer's cubes, made from a sphere.
    cases.push_back({"voxelized sphere", made<MeshSphere>([](MeshSphere& s) {
                         s.set_build_params(2, 12, 8);
                         s.build();
                         s.voxelize(1, 1, 1, 0);
                     }),
                     N});
    return cases;
}

float dot3(const vec3& a, const vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The mesh's triangles as index triples: a raw index list is a strip, whose odd triangles run the
// other way round.
std::vector<std::vector<uint32_t>> triangles_of(Mesh& m) {
    GeometryCore* g = m.get_mesh_data();
    std::vector<std::vector<uint32_t>> out;
    if (const uint32_t* strip = g->get_index_list_ptr()) {
        for (uint32_t k = 0; k + 2 < g->get_num_faces(); ++k)
            out.push_back(k % 2 ? std::vector<uint32_t>{strip[k + 1], strip[k], strip[k + 2]}
                                : std::vector<uint32_t>{strip[k], strip[k + 1], strip[k + 2]});
        return out;
    }
    for (unsigned f = 0; f < g->get_num_faces(); ++f) {
        unsigned a = 0, b = 0, c = 0;
        m.get_face_indexes(f, &a, &b, &c);
        out.push_back({a, b, c});
    }
    return out;
}

struct WindingCount {
    int checked = 0;
    int wrong = 0;
    int without_normals = 0;
    std::string first_wrong;
    // Triangles whose own normal disagrees with their vertices' normals, and vertices whose normal
    // is not of unit length.
    int disagreeing = 0;
    std::string first_disagreeing;
    int not_unit = 0;
};

float angle_between(const vec3& a, const vec3& b) {
    const float la = a.length(), lb = b.length();
    if (la == 0.0f || lb == 0.0f) return 180.0f;
    const float c = std::max(-1.0f, std::min(1.0f, dot3(a, b) / (la * lb)));
    return std::acos(c) * 180.0f / 3.14159265f;
}

// A triangle's own normal agrees with its vertices' normals. Where they all agree (a flat face) it is
// theirs, give or take a few degrees. Elsewhere it lies no farther from any of them than they lie
// from one another (a face of a curved surface lies between its corners' normals), or than the lean
// that normals averaged over a coarse, bumpy surface have from its faces; a face seen edge-on from its
// vertices' normals (a sliver across a tube) is farther than either.
constexpr float kFlatSpreadDegrees = 1.0f;
constexpr float kNormalSlackDegrees = 3.0f;
constexpr float kSmoothLeanDegrees = 60.0f;

bool face_agrees(const vec3& face, const vec3 (&n)[3]) {
    const float spread =
        std::max({angle_between(n[0], n[1]), angle_between(n[0], n[2]), angle_between(n[1], n[2])});
    const float allowed = spread < kFlatSpreadDegrees
                              ? spread + kNormalSlackDegrees
                              : std::max(spread + kNormalSlackDegrees, kSmoothLeanDegrees);
    for (const vec3& v : n)
        if (angle_between(face, v) > allowed) return false;
    return true;
}

// Each triangle's turn, (p1 - p0) x (p2 - p0), against the side the case says it faces. Triangles of
// no area (the poles of a sphere) and those seen edge-on from their normals (where the bands of a
// strip join) have no side to compare.
WindingCount count_winding(Mesh& m, Facing facing) {
    GeometryCore* g = m.get_mesh_data();
    WindingCount count;
    for (const std::vector<uint32_t>& t : triangles_of(m)) {
        const vec3 p[3] = {g->get_position(t[0]), g->get_position(t[1]), g->get_position(t[2])};
        const vec3 n[3] = {g->get_normal_vec3(t[0]), g->get_normal_vec3(t[1]), g->get_normal_vec3(t[2])};
        const vec3 turn = (p[1] - p[0]).cross(p[2] - p[0]);
        const float longest =
            std::max({(p[1] - p[0]).length(), (p[2] - p[0]).length(), (p[2] - p[1]).length()});
        if (turn.length() <= 1e-4f * longest * longest) continue;
        const vec3 sum = n[0] + n[1] + n[2];
        if (n[0].length() == 0.0f && n[1].length() == 0.0f && n[2].length() == 0.0f) {
            ++count.without_normals;
            continue;
        }
        for (const vec3& v : n)
            if (std::fabs(v.length() - 1.0f) > 1e-3f) ++count.not_unit;
        if (!face_agrees(turn, n) && count.disagreeing++ == 0)
            count.first_disagreeing =
                std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " + std::to_string(t[2]);
        bool right = true;
        if (facing == Facing::Outward) {
            const vec3 centre = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
            right = dot3(turn, centre) > 0.0f;
            for (int k = 0; k < 3; ++k)
                right = right && dot3(n[k], p[k]) > 0.0f;
        } else {
            const float cosine = dot3(turn, sum) / (turn.length() * sum.length());
            if (std::fabs(cosine) < 0.01f) continue;
            right = cosine > 0.0f;
        }
        ++count.checked;
        if (!right && count.wrong++ == 0)
            count.first_wrong =
                std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " + std::to_string(t[2]);
    }
    return count;
}

} // namespace

TEST(MeshWinding, EveryCreatorWindsItsTrianglesCounterClockwiseSeenFromItsNormals) {
    kstest::LogCapture log;
    for (const WindingCase& c : winding_cases()) {
        SCOPED_TRACE(c.name);
        Mesh* m = c.make();
        ASSERT_EQ(1, m->build(nullptr));
        const unsigned faces = m->get_num_faces();
        ASSERT_GT(faces, 0u);
        const WindingCount count = count_winding(*m, c.facing);
        EXPECT_EQ(0, count.without_normals) << count.without_normals << " triangles without normals";
        EXPECT_EQ(0, count.wrong) << count.wrong << " of " << count.checked
                                  << " triangles run clockwise, the first " << count.first_wrong;
        EXPECT_EQ(0, count.disagreeing)
            << count.disagreeing << " of " << count.checked
            << " triangles face away from their vertices' normals, the first " << count.first_disagreeing;
        EXPECT_EQ(0, count.not_unit) << count.not_unit << " vertex normals are not of unit length";
        // Nearly every triangle has a side: the comparison is not left to a few.
        EXPECT_GE(count.checked, static_cast<int>(faces) / 2) << faces << " triangles";
        m->release(nullptr);
    }
}
