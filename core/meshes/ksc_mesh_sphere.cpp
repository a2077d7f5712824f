/*
 * Builds round shapes from formulas, and a single coloured triangle. The setters store the
 * parameters exactly as given and mark a rebuild; limits are applied only inside the builders, so
 * the getters return what was asked for, not what was built. The sphere and the torus are grids
 * whose last row or column repeats the first position where the surface closes, so that texture
 * coordinates can run through to 1. The icosphere works in vectors of its own, splitting triangles
 * level by level, and copies the result into the mesh at the end.
 */
#include "meshes/ksc_mesh_sphere.h"

#include "base/ksc_log.h"
#include "meshes/ksc_mesh_gen_util.h"

#include <algorithm>
#include <cmath>

namespace ksc {

using namespace mesh_gen;

// ---- MeshSphere ----

struct MeshSphere::MeshSphereData {
    float radius = 4.0f;
    int slices = 20;
    int stacks = 20;
};

MeshSphere::MeshSphere() : MeshSphere(VERTEX_FORMAT_DEFAULT) {}

MeshSphere::MeshSphere(VERTEX_FORMAT format) : Mesh(format), _sphere(new MeshSphereData) {
    set_type(NODE_TYPE_MESH_SPHERE);
    update_build_state(true);
}

MeshSphere::~MeshSphere() {
    delete _sphere;
}

int MeshSphere::set_build_params(float radius, int slices, int stacks) {
    *_sphere = MeshSphereData{radius, slices, stacks};
    update_build_state(true);
    return 1;
}

float MeshSphere::get_radius() const {
    return _sphere->radius;
}
int MeshSphere::get_slices() const {
    return _sphere->slices;
}
int MeshSphere::get_stacks() const {
    return _sphere->stacks;
}

int MeshSphere::_build() {
    const MeshSphereData& d = *_sphere;
    return build_with(this, [&] { return _build_sphere(d.radius, d.slices, d.stacks); });
}

// Rows run from the +z pole to the -z pole, columns once around the z axis starting at +y. The
// default 20 by 20 gives 21 x 21 = 441 vertices and 800 faces.
bool MeshSphere::_build_sphere(float radius, int slices, int stacks) {
    // Fewer than 2 stacks or 3 slices would enclose no volume, and 0 would divide by zero in the
    // angles below.
    const uint32_t S = static_cast<uint32_t>(std::max(stacks, 2));
    const uint32_t L = static_cast<uint32_t>(std::max(slices, 3));
    const uint64_t num_faces = 2 * uint64_t(S) * L;
    if (!begin(this, "sphere", (uint64_t(S) + 1) * (uint64_t(L) + 1), num_faces)) return false;
    GeometryCore* s = get_mesh_data();
    // Column L lies where column 0 does but carries u = 1 instead of 0. Sharing one vertex would
    // squeeze the whole texture backwards into the last column of cells. The pole rows repeat one
    // point in the same way, each copy with its own u.
    for (uint32_t t = 0; t <= S; ++t)
        for (uint32_t l = 0; l <= L; ++l) {
            const float theta = kPi * static_cast<float>(t) / static_cast<float>(S);
            const float phi = kTwoPi * static_cast<float>(l) / static_cast<float>(L);
            const vec3 n(sinf(theta) * sinf(phi), sinf(theta) * cosf(phi), cosf(theta));
            const vec4 uv(static_cast<float>(l) * (1.0f / static_cast<float>(L)),
                          static_cast<float>(t) * (1.0f / static_cast<float>(S)), 1.0f, 1.0f);
            put_vertex(s, t * (L + 1) + l, n * radius, n, uv, kWhite);
        }
    s->alloc_quad_edge_data(static_cast<uint32_t>(num_faces) / 2 * 8);
    uint32_t f = 0, e = 0;
    for_each_cell(S, L, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // Both triangles use the diagonal b-c, in opposite directions, so they face the same side.
        // In a cell that touches a pole, one of the two collapses because two of its corners
        // coincide there; it is still counted in num_faces.
        s->set_face_indices(f++, a, b, c);
        s->set_face_indices(f++, c, b, d);
        put_quad_edges(s, &e, a, c, d, b);
    });
    return true;
}

// ---- MeshIcoSphere ----

struct MeshIcoSphere::MeshIcoSphereData {
    float radius = 4.0f;
    int recursion_level = 1;
};

// Pushes the point out or in to distance 1 from the origin; the radius is applied only when the
// mesh is filled. A zero vector has no direction and is stored as the origin.
void icosphere_add_vertex(std::vector<Vertex>& vertices, float x, float y, float z) {
    const float len = sqrtf(x * x + y * y + z * z);
    Vertex v;
    v.position = len > 0.0f ? vec4(x / len, y / len, z / len, 1.0f) : vec4(0.0f, 0.0f, 0.0f, 1.0f);
    vertices.push_back(v);
}

void icosphere_add_face_v1(std::vector<FaceU32>& faces, unsigned int a, unsigned int b, unsigned int c) {
    FaceU32 f;
    f.a = a, f.b = b, f.c = c;
    faces.push_back(f);
}

// Gives the new face copies of its three corners at the end of output, so no two faces share a
// vertex. The seam and pole corrections in _build_icosphere_v2 depend on this: they change one
// triangle's texture coordinates without touching its neighbours.
void icosphere_add_face_v2(std::vector<FaceU32>& faces, const std::vector<Vertex>& source,
                           std::vector<Vertex>& output, unsigned int a, unsigned int b, unsigned int c) {
    const unsigned int first = static_cast<unsigned int>(output.size());
    output.push_back(source[a]);
    output.push_back(source[b]);
    output.push_back(source[c]);
    icosphere_add_face_v1(faces, first, first + 1, first + 2);
}

// Appends the middle of an edge, moved out onto the unit sphere, and returns its index. It does
// not look for an existing middle point, so two faces along the same edge each add their own.
int icosphere_get_middle_point(std::vector<Vertex>& vertices, int i, int j) {
    const vec4 a = vertices[static_cast<size_t>(i)].position, b = vertices[static_cast<size_t>(j)].position;
    vec3 m((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f);
    // The small addition avoids a division by zero when the two points are opposite each other. It
    // leaves the length a trace under 1, which the normalize in the final copy corrects.
    const float len = m.length() + 1e-6f;
    Vertex v;
    v.position = vec4(m.x / len, m.y / len, m.z / len, 1.0f);
    vertices.push_back(v);
    return static_cast<int>(vertices.size()) - 1;
}

MeshIcoSphere::MeshIcoSphere() : MeshIcoSphere(VERTEX_FORMAT_DEFAULT) {}

MeshIcoSphere::MeshIcoSphere(VERTEX_FORMAT format) : Mesh(format), _ico(new MeshIcoSphereData) {
    set_type(NODE_TYPE_MESH_ICOSPHERE);
    update_build_state(true);
}

MeshIcoSphere::~MeshIcoSphere() {
    delete _ico;
}

int MeshIcoSphere::set_build_params(float radius, int recursion_level) {
    *_ico = MeshIcoSphereData{radius, recursion_level};
    update_build_state(true);
    return 1;
}

float MeshIcoSphere::get_radius() const {
    return _ico->radius;
}
int MeshIcoSphere::get_recursion_level() const {
    return _ico->recursion_level;
}

int MeshIcoSphere::_build() {
    const MeshIcoSphereData& d = *_ico;
    return build_with(this, [&] { return _build_icosphere_v2(d.radius, d.recursion_level); });
}

// Starts from the 20 faces of an icosahedron and replaces every face by four at each level. That
// makes 20 * 4^level faces with three vertices each: 20 and 60 at level 0, 80 and 240 at the
// default level 1.
bool MeshIcoSphere::_build_icosphere_v2(float radius, int level) {
    // Frees the old geometry before the working arrays grow, so the two are not held in memory
    // together.
    free_mesh_data();
    if (level < 0) level = 0;
    if (level > MAX_RECURSION_LEVEL) {
        LogMgr::get()->tracef_warning("Mesh %s(%d) - icosphere level %d built as %d.", get_name(), getid(),
                                      level, MAX_RECURSION_LEVEL);
        level = MAX_RECURSION_LEVEL;
    }
    // The golden ratio. Corners made from 1 and t in this pattern lie at equal distances from
    // their neighbours, so all 20 faces are equilateral.
    const float t = 1.618034f;
    const float base[12][3] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    const unsigned int tris[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                      {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                      {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                      {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    std::vector<Vertex> source, output;
    std::vector<FaceU32> faces;
    for (const auto& p : base)
        icosphere_add_vertex(source, p[0], p[1], p[2]);
    for (const auto& f : tris)
        icosphere_add_face_v2(faces, source, output, f[0], f[1], f[2]);
    for (int step = 0; step < level; ++step) {
        // The faces index the vertices written by the previous round, so those must become the
        // source before output is emptied for the new round.
        source.swap(output);
        output.clear();
        // Each face adds three midpoints to the source and four faces of three vertices each: made
        // room for at once, a level-6 sphere's quarter of a million vertices are not copied over and
        // over as the arrays grow.
        source.reserve(source.size() + faces.size() * 3);
        output.reserve(faces.size() * 12);
        std::vector<FaceU32> next;
        next.reserve(faces.size() * 4);
        for (const FaceU32& f : faces) {
            const unsigned int a = f.a, b = f.b, c = f.c;
            const unsigned int ab =
                static_cast<unsigned int>(icosphere_get_middle_point(source, int(a), int(b)));
            const unsigned int bc =
                static_cast<unsigned int>(icosphere_get_middle_point(source, int(b), int(c)));
            const unsigned int ca =
                static_cast<unsigned int>(icosphere_get_middle_point(source, int(c), int(a)));
            // Three corner triangles and the middle one, each listed in the same turning direction
            // as a, b, c, so that all keep facing outwards. For the first face of level 1 the
            // corners are 0, 1, 2 and the new points 60, 61, 62, which gives (0, 60, 62), (1, 61,
            // 60), (2, 62, 61) and (60, 61, 62).
            icosphere_add_face_v2(next, source, output, a, ab, ca);
            icosphere_add_face_v2(next, source, output, b, bc, ab);
            icosphere_add_face_v2(next, source, output, c, ca, bc);
            icosphere_add_face_v2(next, source, output, ab, bc, ca);
        }
        faces.swap(next);
    }
    // Only output and faces are needed from here on. Releasing the source now keeps it from adding
    // to the memory that begin asks for.
    source.clear();
    source.shrink_to_fit();

    const uint32_t nv = static_cast<uint32_t>(output.size()), nf = static_cast<uint32_t>(faces.size());
    if (!begin(this, "icosphere", nv, nf)) return false;
    GeometryCore* s = get_mesh_data();
    for (uint32_t j = 0; j < nv; ++j) {
        vec4 d = output[j].position;
        d.normalize();
        // Longitude around the y axis becomes u and height becomes v: +x gives u = 0.5, the top v
        // = 0, the equator 0.5 and the bottom 1. The poles of this mapping lie on y, unlike those
        // of MeshSphere, which lie on z.
        const vec4 uv(atan2f(d.z, d.x) / 6.2831855f + 0.5f, 0.5f - asinf(d.y) / 3.1415927f, 0.0f, 1.0f);
        s->set_position(j, vec4(d.x * radius, d.y * radius, d.z * radius, 1.0f));
        s->set_normal(j, vec3(d.x, d.y, d.z));
        s->set_color(j, output[j].color);
        s->set_uv0(j, uv);
    }
    for (uint32_t k = 0; k < nf; ++k)
        s->set_face_indices(k, faces[k].a, faces[k].b, faces[k].c);

    // Seam and poles of the spherical mapping, triangle by triangle.
    for (uint32_t k = 0; k < nf; ++k) {
        const uint32_t ia = faces[k].a, ib = faces[k].b, ic = faces[k].c;
        vec4 ta = s->get_uv0(ia), tb = s->get_uv0(ib), tc = s->get_uv0(ic);
        // Only u and v may count in the cross product. These zeros are also written back below, so
        // the finished coordinates have z and w at 0.
        ta.z = ta.w = tb.z = tb.w = tc.z = tc.w = 0.0f;
        vec4 c = cross(tb - ta, tc - ta);
        c.normalize();
        // Triangles of this sphere normally turn anticlockwise in texture space. One that spans
        // the jump from u = 1 back to 0 comes out turned over, which gives a negative z. Adding 1
        // to its small values closes the gap: 0.95, 0.95, 0.05 becomes 0.95, 0.95, 1.05, which
        // relies on the texture repeating.
        if (c.z < 0.0f) {
            for (vec4* uv : {&ta, &tb, &tc})
                if (uv->x < 0.25f) uv->x += 1.0f;
        }
        const float na = s->get_normal(ia).y, nb = s->get_normal(ib).y, nc = s->get_normal(ic).y;
        // A pole has no longitude, so its u is taken halfway between the other two corners: 0.25
        // and 0.5 give 0.375. This must follow the seam step, or the average could mix values from
        // both sides of the jump. A vertex at a pole first appears at level 1, as the middle of
        // the edge between corners 0 and 1.
        for (float pole : {1.0f, -1.0f}) {
            if (na == pole) ta.x = (tb.x + tc.x) * 0.5f;
            if (nb == pole) tb.x = (ta.x + tc.x) * 0.5f;
            if (nc == pole) tc.x = (ta.x + tb.x) * 0.5f;
        }
        s->set_uv0(ia, ta);
        s->set_uv0(ib, tb);
        s->set_uv0(ic, tc);
    }
    return true;
}

// ---- MeshTorus ----

struct MeshTorus::MeshTorusData {
    float radius = 5.0f;
    float tube_radius = 2.0f;
    int slices = 20;
};

MeshTorus::MeshTorus() : MeshTorus(VERTEX_FORMAT_DEFAULT) {}

MeshTorus::MeshTorus(VERTEX_FORMAT format) : Mesh(format), _torus(new MeshTorusData) {
    set_type(NODE_TYPE_MESH_TORUS);
    update_build_state(true);
}

MeshTorus::~MeshTorus() {
    delete _torus;
}

int MeshTorus::set_build_params(float radius, float tube_radius, int slices) {
    *_torus = MeshTorusData{radius, tube_radius, slices};
    update_build_state(true);
    return 1;
}

float MeshTorus::get_radius() const {
    return _torus->radius;
}
float MeshTorus::get_tube_radius() const {
    return _torus->tube_radius;
}
int MeshTorus::get_slices() const {
    return _torus->slices;
}

int MeshTorus::_build() {
    const MeshTorusData& d = *_torus;
    return build_with(this, [&] { return _build_torus(d.radius, d.tube_radius, d.slices); });
}

// Makes one ring of the tube in the xy plane, then turns copies of it around the y axis. Ring 0
// has to be complete first, because every later ring reads its positions and v values back from
// the mesh.
bool MeshTorus::_build_torus(float radius, float tube_radius, int slices) {
    // Below one slice the ring angles would divide by zero.
    const uint32_t n = static_cast<uint32_t>(std::max(slices, 1));
    const uint64_t num_faces = 2 * uint64_t(n) * n;
    if (!begin(this, "torus", (uint64_t(n) + 1) * (uint64_t(n) + 1), num_faces)) return false;
    GeometryCore* s = get_mesh_data();
    // Distance from the y axis to the centre of the tube. The default radii 5 and 2 put it at 3,
    // so the tube spans 1 to 5 from the axis.
    const vec4 o(radius - tube_radius, 0.0f, 0.0f, 0.0f);
    const float fn = static_cast<float>(n);
    for (uint32_t k = 0; k <= n; ++k) {
        vec4 e(tube_radius, 0.0f, 0.0f, 0.0f);
        e.rotate_z(360.0f * static_cast<float>(k) / fn);
        vec4 normal = e;
        normal.normalize();
        put_vertex(s, k, vec3(e.x + o.x, e.y, e.z), vec3(normal.x, normal.y, normal.z),
                   vec4(0.0f, static_cast<float>(k) / fn, 1.0f, 1.0f), kWhite);
    }
    for (uint32_t j = 1; j <= n; ++j)
        for (uint32_t k = 0; k <= n; ++k) {
            const float angle = 360.0f * static_cast<float>(j) / fn;
            const vec3 g3 = s->get_position(k);
            vec4 g(g3.x, g3.y, g3.z, 1.0f);
            // The normal points from the tube's centre to the vertex. It is taken before the turn,
            // while the centre is still at o, and then turned by the same angle as the position.
            vec4 normal(g.x - o.x, g.y, g.z, 0.0f);
            g.rotate_y(angle);
            normal.rotate_y(angle);
            normal.normalize();
            put_vertex(s, k + j * (n + 1), vec3(g.x, g.y, g.z), vec3(normal.x, normal.y, normal.z),
                       vec4(static_cast<float>(j) / fn, s->get_uv0(k).y, 1.0f, 1.0f), kWhite);
        }
    s->alloc_quad_edge_data(static_cast<uint32_t>(num_faces) / 2 * 8);
    uint32_t f = 0, e = 0;
    for_each_cell(n, n, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // Wound a, c, b where the sphere uses a, b, c; the outline passed for the edges is the
        // same in both.
        s->set_face_indices(f++, a, c, b);
        s->set_face_indices(f++, b, c, d);
        put_quad_edges(s, &e, a, c, d, b);
    });
    return true;
}

// ---- MeshTriangle ----

struct MeshTriangle::MeshTriangleData {
    vec4 p0{-1.0f, -1.0f, 0.0f, 1.0f};
    vec4 p1{0.0f, 1.0f, 0.0f, 1.0f};
    vec4 p2{1.0f, -1.0f, 0.0f, 1.0f};
};

MeshTriangle::MeshTriangle() : MeshTriangle(VERTEX_FORMAT_DEFAULT) {}

MeshTriangle::MeshTriangle(VERTEX_FORMAT format) : Mesh(format), _tri(new MeshTriangleData) {
    set_type(NODE_TYPE_MESH_TRIANGLE);
    update_build_state(true);
}

MeshTriangle::~MeshTriangle() {
    delete _tri;
}

int MeshTriangle::set_build_params(const vec4& p0, const vec4& p1, const vec4& p2) {
    *_tri = MeshTriangleData{p0, p1, p2};
    update_build_state(true);
    return 1;
}

int MeshTriangle::build(Node*) {
    return build_with(this, [this] { return _build_triangle(_tri->p0, _tri->p1, _tri->p2); });
}

// Takes x, y and z of the corners and ignores w. The normal is fixed at +z and not worked out from
// the corners, so it matches only triangles that lie flat in z and run clockwise seen from +z,
// like the default.
bool MeshTriangle::_build_triangle(const vec4& p0, const vec4& p1, const vec4& p2) {
    if (!begin(this, "triangle", 3, 1)) return false;
    GeometryCore* s = get_mesh_data();
    const vec4* points[3] = {&p0, &p1, &p2};
    const vec4 colors[3] = {vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1)};
    const vec4 uvs[3] = {vec4(0, 0, 0, 1), vec4(0, 1, 0, 1), vec4(1, 1, 1, 1)};
    for (uint32_t i = 0; i < 3; ++i)
        put_vertex(s, i, vec3(points[i]->x, points[i]->y, points[i]->z), vec3(0.0f, 0.0f, 1.0f), uvs[i],
                   colors[i]);
    // The default corners run clockwise seen from +z: wound 0, 2, 1 they face +z, as the normals do.
    s->set_face_indices(0, 0, 2, 1);
    return true;
}

} // namespace ksc
