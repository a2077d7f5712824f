#include "meshes/ksc_mesh_parametric.h"

#include "ks_shapes.h"
#include "base/ksc_limits.h"
#include "meshes/ksc_mesh_gen_util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ksc {

using namespace mesh_gen;

// ---- MeshParShape ----

namespace {

const char* const kBuiltinLsystem = "  sx 2 sy 2 \n"
                                    "  ry 90 rx 90 \n"
                                    "  shape tube rx 15  call rlimb rx - 15 \n"
                                    "  shape tube rx - 15 call llimb rx 15 \n"
                                    "  shape tube ry 15  call rlimb ry - 15 \n"
                                    "  shape tube ry 15  call llimb ry - 15 \n"
                                    "  rule rlimb \n"
                                    "   sx 0.925 sy 0.925 tz 1 rx 1.2 \n"
                                    "   call rlimb2 \n"
                                    "  rule rlimb2.1 \n"
                                    "   shape connect \n"
                                    "   call rlimb \n"
                                    "  rule rlimb2.1 \n"
                                    "   rx 15  shape tube call rlimb rx - 15 \n"
                                    "   rx - 15 shape tube call llimb rx 15 \n"
                                    "  rule rlimb.1 \n"
                                    "   call llimb \n"
                                    "  rule llimb.1 \n"
                                    "   call rlimb \n"
                                    "  rule llimb.10 \n"
                                    "   sx 0.925 sy 0.925 \n"
                                    "   tz 1 \n"
                                    "   rx - 1.2 \n"
                                    "   shape connect \n"
                                    "   call llimb ";

} // namespace

struct MeshParShape::MeshParShapeData {
    char shape_type[64] = {};
    int slices = 4;
    int stacks = 4;
    int seed = 1;
    int subdivisions = 3;
    int max_depth = 60;
    // Our own copy: a script's text may be gone by the build.
    std::string lsystem_program = kBuiltinLsystem;
};

const char* MeshParShape::builtin_lsystem_program() {
    return kBuiltinLsystem;
}

MeshParShape::MeshParShape() : MeshParShape(VERTEX_FORMAT_DEFAULT) {}

MeshParShape::MeshParShape(VERTEX_FORMAT format) : Mesh(format), _shape(new MeshParShapeData) {
    set_type(NODE_TYPE_MESH_PAR_SHAPE);
    update_build_state(true);
    set_shape_type("trefoil_knot");
}

MeshParShape::~MeshParShape() {
    delete _shape;
}

void MeshParShape::set_shape_type(const char* name) {
    if (!name || !name[0]) return;
    memset(_shape->shape_type, 0, sizeof(_shape->shape_type));
    strncpy(_shape->shape_type, name, sizeof(_shape->shape_type) - 1);
}

const char* MeshParShape::get_shape_type() const {
    return _shape->shape_type;
}

void MeshParShape::set_build_params_trefoil_knot(int slices, int stacks) {
    _shape->slices = slices;
    _shape->stacks = stacks;
}
void MeshParShape::set_build_params_klein_bottle(int slices, int stacks) {
    set_build_params_trefoil_knot(slices, stacks);
}
void MeshParShape::set_build_params_parametric_sphere(int slices, int stacks) {
    set_build_params_trefoil_knot(slices, stacks);
}
void MeshParShape::set_build_params_subdivided_sphere(int subdivisions) {
    _shape->subdivisions = subdivisions;
}
void MeshParShape::set_build_params_rock(int seed, int subdivisions) {
    _shape->seed = seed;
    _shape->subdivisions = subdivisions;
}

void MeshParShape::set_build_params_lsystem(int slices, int max_depth, const char* program) {
    _shape->slices = slices;
    _shape->max_depth = max_depth;
    _shape->lsystem_program = program && program[0] ? program : kBuiltinLsystem;
}

const char* MeshParShape::get_lsystem_program() const {
    return _shape->lsystem_program.c_str();
}

int MeshParShape::build(Node*) {
    return build_with(this, [this] { return build_shape(); });
}

int MeshParShape::_cleanup(Renderer* renderer) {
    return Mesh::_cleanup(renderer);
}

namespace {

enum class Finish { Nothing, Normals, UnweldAndNormals, CubeThenUnweld };

// The library's own limits, checked here so that a refusal says why: slices, stacks and points of a
// parametric grid, subdivision steps, and the L-system's nesting and tube sides.
bool shape_params_allowed(const char* name, const MeshParShape::MeshParShapeData& d, int id) {
    char who[96];
    snprintf(who, sizeof(who), "%s generator (mesh %d)", name, id);
    const std::string shape = name;
    if (shape == "trefoil_knot" || shape == "klein_bottle" || shape == "sphere") {
        if (!count_at_least(who, "slices", d.slices, 3) || !count_at_least(who, "stacks", d.stacks, 3))
            return false;
        const uint64_t points =
            uint64_t(std::max(d.slices, 0) + int64_t(1)) * uint64_t(std::max(d.stacks, 0) + int64_t(1));
        return count_allowed(who, "vertices", points, KS_SHAPES_MAX_POINTS);
    }
    if (shape == "subdivided_sphere" || shape == "rock")
        return count_at_least(who, "subdivision steps", d.subdivisions, 0) &&
               count_allowed(who, "subdivision steps", uint64_t(d.subdivisions), KS_SHAPES_MAX_SUBDIVISIONS);
    if (shape == "lsystem")
        return count_allowed(who, "nested calls", uint64_t(std::max(d.max_depth, 0)),
                             KS_SHAPES_LSYSTEM_MAX_DEPTH) &&
               count_allowed(who, "tube sides", uint64_t(std::max(d.slices, 0)), KS_SHAPES_MAX_POINTS);
    return true;
}

struct ShapeRow {
    const char* name;
    Finish finish;
    ks_shapes_mesh* (*make)(const MeshParShape::MeshParShapeData&);
};

} // namespace

bool MeshParShape::build_shape() {
    using D = MeshParShapeData;
    static const ShapeRow kShapes[] = {
        {"dodecahedron", Finish::UnweldAndNormals, [](const D&) { return ks_shapes_create_dodecahedron(); }},
        {"icosahedron", Finish::UnweldAndNormals, [](const D&) { return ks_shapes_create_icosahedron(); }},
        {"octohedron", Finish::UnweldAndNormals, [](const D&) { return ks_shapes_create_octohedron(); }},
        {"tetrahedron", Finish::UnweldAndNormals, [](const D&) { return ks_shapes_create_tetrahedron(); }},
        {"cube", Finish::CubeThenUnweld, [](const D&) { return ks_shapes_create_cube(); }},
        {"subdivided_sphere", Finish::UnweldAndNormals,
         [](const D& d) { return ks_shapes_create_subdivided_sphere(d.subdivisions); }},
        {"trefoil_knot", Finish::Nothing,
         [](const D& d) { return ks_shapes_create_trefoil_knot(d.slices, d.stacks, 1.0f); }},
        {"klein_bottle", Finish::Nothing,
         [](const D& d) { return ks_shapes_create_klein_bottle(d.slices, d.stacks); }},
        {"sphere", Finish::Nothing,
         [](const D& d) { return ks_shapes_create_parametric_sphere(d.slices, d.stacks); }},
        {"rock", Finish::Normals, [](const D& d) { return ks_shapes_create_rock(d.seed, d.subdivisions); }},
        // Its pieces fold where they meet: each face lit as itself, its own normal at its corners.
        {"lsystem", Finish::UnweldAndNormals,
         [](const D& d) {
             return ks_shapes_create_lsystem(d.lsystem_program.c_str(), d.slices, d.max_depth);
         }},
    };
    const ShapeRow* row = nullptr;
    for (const ShapeRow& r : kShapes)
        if (strcmp(r.name, _shape->shape_type) == 0) {
            row = &r;
            break;
        }
    if (!row) return false;
    if (!shape_params_allowed(row->name, *_shape, getid())) return false;
    ks_shapes_mesh* shape = row->make(*_shape);
    if (!shape) return false;
    if (row->finish == Finish::CubeThenUnweld) ks_shapes_translate(shape, -0.5f, -0.5f, -0.5f);
    if (row->finish == Finish::UnweldAndNormals || row->finish == Finish::CubeThenUnweld)
        ks_shapes_unweld(shape, true);
    if (row->finish != Finish::Nothing) ks_shapes_compute_normals(shape);

    const bool ok = begin(this, row->name, uint64_t(shape->npoints), uint64_t(shape->ntriangles));
    if (ok) {
        GeometryCore* s = get_mesh_data();
        for (int i = 0; i < shape->npoints; ++i) {
            const uint32_t v = static_cast<uint32_t>(i);
            const float* p = shape->points + 3 * i;
            s->set_position(v, vec4(p[0], p[1], p[2], 1.0f));
            if (shape->normals) {
                const float* n = shape->normals + 3 * i;
                s->set_normal(v, vec4(n[0], n[1], n[2], 0.0f));
            }
            if (shape->tcoords)
                s->set_uv0(v, vec4(shape->tcoords[2 * i], shape->tcoords[2 * i + 1], 0.0f, 1.0f));
        }
        for (int t = 0; t < shape->ntriangles; ++t) {
            const uint16_t* tri = shape->triangles + 3 * t;
            s->set_face_indices(static_cast<uint32_t>(t), tri[0], tri[1], tri[2]);
        }
    }
    ks_shapes_free_mesh(shape);
    return ok;
}

// ---- MeshPlatonicSolid ----

namespace {

struct SolidTable {
    int faces;
    std::vector<vec3> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;
};

const SolidTable& solid_table(int faces) {
    const float a = 0.618034f, b = 1.618034f;
    static const SolidTable kTables[5] = {
        {4,
         {vec3(1, 1, 1), vec3(1, -1, -1), vec3(-1, 1, -1), vec3(-1, -1, 1)},
         {{3, 2, 1}, {2, 3, 0}, {1, 0, 3}, {0, 1, 2}}},
        {6,
         {vec3(1, 1, 1), vec3(1, 1, -1), vec3(1, -1, 1), vec3(1, -1, -1), vec3(-1, 1, 1), vec3(-1, 1, -1),
          vec3(-1, -1, 1), vec3(-1, -1, -1)},
         {{1, 0, 2},
          {2, 3, 1},
          {4, 5, 7},
          {7, 6, 4},
          {0, 1, 5},
          {5, 4, 0},
          {3, 2, 6},
          {6, 7, 3},
          {2, 0, 4},
          {4, 6, 2},
          {1, 3, 7},
          {7, 5, 1}}},
        {8,
         {vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1)},
         {{0, 2, 4}, {2, 0, 5}, {3, 0, 4}, {0, 3, 5}, {2, 1, 4}, {1, 2, 5}, {1, 3, 4}, {3, 1, 5}}},
        {12,
         {vec3(1, 1, 1),   vec3(1, 1, -1),  vec3(1, -1, 1),   vec3(1, -1, -1), vec3(-1, 1, 1),
          vec3(-1, 1, -1), vec3(-1, -1, 1), vec3(-1, -1, -1), vec3(a, b, 0),   vec3(-a, b, 0),
          vec3(a, -b, 0),  vec3(-a, -b, 0), vec3(b, 0, a),    vec3(b, 0, -a),  vec3(-b, 0, a),
          vec3(-b, 0, -a), vec3(0, a, b),   vec3(0, -a, b),   vec3(0, a, -b),  vec3(0, -a, -b)},
         {{1, 8, 0},  {0, 12, 13}, {13, 1, 0}, {4, 9, 5},  {5, 15, 14}, {14, 4, 5},
          {2, 10, 3}, {3, 13, 12}, {12, 2, 3}, {7, 11, 6}, {6, 14, 15}, {15, 7, 6},
          {2, 12, 0}, {0, 16, 17}, {17, 2, 0}, {1, 13, 3}, {3, 19, 18}, {18, 1, 3},
          {4, 14, 6}, {6, 17, 16}, {16, 4, 6}, {7, 15, 5}, {5, 18, 19}, {19, 7, 5},
          {4, 16, 0}, {0, 8, 9},   {9, 4, 0},  {2, 17, 6}, {6, 11, 10}, {10, 2, 6},
          {1, 18, 5}, {5, 9, 8},   {8, 1, 5},  {7, 19, 3}, {3, 10, 11}, {11, 7, 3}}},
        {20,
         {vec3(b, 1, 0), vec3(-b, 1, 0), vec3(b, -1, 0), vec3(-b, -1, 0), vec3(1, 0, b), vec3(1, 0, -b),
          vec3(-1, 0, b), vec3(-1, 0, -b), vec3(0, b, 1), vec3(0, -b, 1), vec3(0, b, -1), vec3(0, -b, -1)},
         {{0, 8, 4},  {0, 5, 10}, {2, 4, 9},  {2, 11, 5}, {1, 6, 8},  {1, 10, 7}, {3, 9, 6},
          {3, 7, 11}, {0, 10, 8}, {1, 8, 10}, {2, 9, 11}, {3, 11, 9}, {4, 2, 0},  {5, 0, 2},
          {6, 1, 3},  {7, 3, 1},  {8, 6, 4},  {9, 4, 6},  {10, 5, 7}, {11, 7, 5}}},
    };
    for (const SolidTable& t : kTables)
        if (t.faces == faces) return t;
    return kTables[0];
}

bool is_solid_face_count(int n) {
    return n == 4 || n == 6 || n == 8 || n == 12 || n == 20;
}

} // namespace

struct MeshPlatonicSolid::MeshPlatonicSolidData {
    float size = 1.0f;
    int num_faces = 4;
};

MeshPlatonicSolid::MeshPlatonicSolid() : MeshPlatonicSolid(VERTEX_FORMAT_DEFAULT) {}

MeshPlatonicSolid::MeshPlatonicSolid(VERTEX_FORMAT format) : Mesh(format), _solid(new MeshPlatonicSolidData) {
    set_type(NODE_TYPE_MESH_PLATONIC_SOLID);
}

MeshPlatonicSolid::~MeshPlatonicSolid() {
    delete _solid;
}

int MeshPlatonicSolid::set_build_params(int num_faces, float size) {
    _solid->num_faces = is_solid_face_count(num_faces) ? num_faces : 4;
    _solid->size = size;
    update_build_state(true);
    return 1;
}

int MeshPlatonicSolid::build(Node*) {
    return build_with(this, [this] { return _build_solid(_solid->num_faces, _solid->size); });
}

bool MeshPlatonicSolid::_build_solid(int num_faces, float size) {
    const SolidTable& t = solid_table(num_faces);
    if (!begin(this, "platonic solid", t.vertices.size(), t.triangles.size())) return false;
    GeometryCore* s = get_mesh_data();
    for (uint32_t i = 0; i < t.vertices.size(); ++i)
        put_vertex(s, i, t.vertices[i] * size, vec3(0.0f, 0.0f, 0.0f), vec4(0.0f, 0.0f, 1.0f, 1.0f), kWhite);
    for (uint32_t f = 0; f < t.triangles.size(); ++f)
        s->set_face_indices(f, t.triangles[f][0], t.triangles[f][1], t.triangles[f][2]);
    compute_faces_normal(nullptr);
    return true;
}

// ---- MeshPQTorus ----

namespace {

// The ripples tilt the tube's faces along it: each vertex takes the faces around it (weighted by their
// area, the strip's odd triangles turned back) rather than the tube's radius. A vertex of the seams
// takes the faces of its twin too, so that the seams do not show.
void put_strip_normals(GeometryCore* s, const uint32_t* strip, uint32_t count) {
    const uint32_t nv = s->get_num_vertices();
    std::vector<vec3> sum(nv, vec3(0.0f, 0.0f, 0.0f));
    for (uint32_t k = 0; k + 2 < count; ++k) {
        uint32_t a = strip[k], b = strip[k + 1];
        const uint32_t c = strip[k + 2];
        if (k % 2) std::swap(a, b);
        if (a >= nv || b >= nv || c >= nv) continue;
        const vec3 p0 = s->get_position(a);
        const vec3 turn = (s->get_position(b) - p0).cross(s->get_position(c) - p0);
        for (uint32_t v : {a, b, c})
            sum[v] = sum[v] + turn;
    }
    // Vertices at the same place (the seams) share their sums.
    std::vector<uint32_t> order(nv);
    for (uint32_t i = 0; i < nv; ++i)
        order[i] = i;
    // Compared by their bits: the seams are copies, and positions that are not numbers (NaN sizes)
    // must still sort and group, which float comparison cannot do.
    auto key = [s](uint32_t i) {
        const vec3 p = s->get_position(i);
        std::array<uint32_t, 3> bits{};
        memcpy(&bits[0], &p.x, sizeof(float));
        memcpy(&bits[1], &p.y, sizeof(float));
        memcpy(&bits[2], &p.z, sizeof(float));
        return bits;
    };
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return key(x) < key(y); });
    for (uint32_t i = 0; i < nv;) {
        uint32_t j = i;
        vec3 total(0.0f, 0.0f, 0.0f);
        while (j < nv && key(order[j]) == key(order[i]))
            total = total + sum[order[j++]];
        total.normalize();
        for (; i < j; ++i)
            s->set_normal(order[i], total);
    }
}

} // namespace

struct MeshPQTorus::MeshPQTorusData {
    int slices = 256;
    int stacks = 16;
    float knot_scale = sinf(0.2f) / 2.0f + 1.5f;
    float tube_radius = 0.2f;
    float wave_frequency = 12.0f;
    float wave_phase = 6.0f;
    float wave_amplitude = 0.5f;
    float u_tiling = 4.0f;
    float v_tiling = 64.0f;
    float p = 2.0f;
    float q = 5.0f;
};

MeshPQTorus::MeshPQTorus() : MeshPQTorus(VERTEX_FORMAT_DEFAULT) {}

MeshPQTorus::MeshPQTorus(VERTEX_FORMAT format) : Mesh(format), _knot(new MeshPQTorusData) {
    set_type(NODE_TYPE_MESH_PQ_TORUS);
    update_build_state(true);
}

MeshPQTorus::~MeshPQTorus() {
    delete _knot;
}

int MeshPQTorus::set_build_params(int slices, int stacks, float knot_scale, float tube_radius,
                                  float wave_frequency, float wave_phase, float wave_amplitude,
                                  float u_tiling, float v_tiling, float p, float q) {
    *_knot = MeshPQTorusData{slices,     stacks,         knot_scale, tube_radius, wave_frequency,
                             wave_phase, wave_amplitude, u_tiling,   v_tiling,    p,
                             q};
    update_build_state(true);
    return 1;
}

int MeshPQTorus::_build() {
    return build_with(this, [this] { return _build_pqtorus(); });
}

bool MeshPQTorus::_build_pqtorus() {
    const MeshPQTorusData& d = *_knot;
    // The loops divide by both counts.
    const uint32_t P = static_cast<uint32_t>(std::max(d.slices, 1));
    const uint32_t Q = static_cast<uint32_t>(std::max(d.stacks, 1));
    const uint64_t num_vertices = (uint64_t(Q) + 1) * (uint64_t(P) + 1) + 1;
    // Bands of 2 (P + 1) indices, joined by repeating the last index of a band and the first of the
    // next: the joins make only triangles of no area instead of slivers across the tube.
    const uint64_t num_indices = 2 * uint64_t(Q) * (uint64_t(P) + 1) + 2 * (uint64_t(Q) - 1);
    char who[64];
    snprintf(who, sizeof(who), "PQ torus generator (mesh %d)", getid());
    if (!mesh_counts_allowed(who, num_vertices, num_indices)) return false;
    free_mesh_data();
    set_vertex_alloc_params_num_vertices(static_cast<uint32_t>(num_vertices));
    if (!alloc_vertex_data()) return false;
    if (alloc_face_data_v2(static_cast<uint32_t>(num_indices), MESH_FACE_TRIANGLE_STRIP) != 1) return false;
    GeometryCore* s = get_mesh_data();
    uint32_t* strip = s->get_index_list_ptr();
    if (!strip) return false;
    uint32_t at = 0;
    for (uint32_t band = 0; band < Q; ++band) {
        if (band > 0) {
            strip[at] = strip[at - 1];
            strip[at + 1] = band + 1;
            at += 2;
        }
        for (uint32_t k = 0; k <= P; ++k) {
            strip[at++] = k * (Q + 1) + band + 1;
            strip[at++] = k * (Q + 1) + band;
        }
    }

    const float fp = static_cast<float>(P), fq = static_cast<float>(Q);
    auto knot = [&](uint32_t k) {
        const float theta = kTwoPi * d.p * static_cast<float>(k) / fp;
        const float phi = kTwoPi * d.q * static_cast<float>(k) / fp;
        const float r = (sinf(phi) + 2.0f) * 0.5f * d.knot_scale;
        return vec3(r * cosf(theta), r * cosf(phi), r * sinf(theta));
    };
    for (uint32_t k = 0; k < P; ++k) {
        const vec3 C = knot(k), C2 = knot(k + 1);
        const vec3 T = C2 - C;
        vec3 N1 = T.cross(C + C2);
        N1.normalize();
        vec3 N2 = N1.cross(T);
        N2.normalize();
        const float w = kTwoPi * d.wave_frequency * static_cast<float>(k) / fp + d.wave_phase;
        for (uint32_t st = 0; st < Q; ++st) {
            const float alpha = kTwoPi * static_cast<float>(st) / fq;
            const float a = sinf(alpha) * d.tube_radius * (sinf(w) * d.wave_amplitude + 1.0f);
            const float b = cosf(alpha) * d.tube_radius * (cosf(w) * d.wave_amplitude + 1.0f);
            const vec3 X = C + N2 * a + N1 * b;
            vec3 n = X - C;
            n.normalize();
            const uint32_t v = st + k * (Q + 1);
            s->set_position(v, X);
            s->set_normal(v, n);
            s->set_uv0(v, vec4(static_cast<float>(st) / fq * d.u_tiling,
                               static_cast<float>(k) / fp * d.v_tiling, 1.0f, 1.0f));
        }
        const uint32_t first = k * (Q + 1), seam = first + Q;
        s->set_position(seam, s->get_position(first));
        s->set_normal(seam, s->get_normal_vec3(first));
        vec4 uv = s->get_uv0(first);
        uv.x = d.u_tiling;
        s->set_uv0(seam, uv);
    }
    for (uint32_t st = 0; st < Q; ++st) {
        const uint32_t v = P * (Q + 1) + st;
        s->set_position(v, s->get_position(st));
        s->set_normal(v, s->get_normal_vec3(st));
        vec4 uv = s->get_uv0(st);
        uv.y = d.v_tiling;
        s->set_uv0(v, uv);
    }
    const uint32_t last = P * (Q + 1) + Q;
    s->set_position(last, s->get_position(0));
    s->set_normal(last, s->get_normal_vec3(0));
    s->set_uv0(last, vec4(d.u_tiling, d.v_tiling, 0.0f, 1.0f));
    put_strip_normals(s, strip, static_cast<uint32_t>(num_indices));
    return true;
}

} // namespace ksc
