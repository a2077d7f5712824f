/*
 * Turns box sizes into vertices and triangles in two ways: with unshared vertices on every face,
 * so that each face has its own flat normal and texture map, or with 8 corners shared between the
 * faces. In both classes a setter stores the parameters and marks the mesh for building; build
 * then hands a generator to mesh_gen::build_with, and the generator calls mesh_gen::begin before
 * it writes to the geometry store. A size change without a rebuild writes to the store directly,
 * which works only because it visits the vertices in the order of the build.
 */
#include "meshes/ksc_mesh_box.h"

#include "meshes/ksc_mesh_gen_util.h"

#include <algorithm>

namespace ksc {

namespace {

// A cell of a face grid gives two triangles; each pattern lists the six grid corners (p, q offsets)
// so that both run counter-clockwise seen from outside the box.
const int kPatterns[3][6][2] = {
    {{1, 1}, {0, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 0}}, // A
    {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}}, // B
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 0}}, // C
};

// Row numbers of kPatterns, so the two orders must match. A and C cover the same two triangles and
// differ only in the corner the second one starts from; both run counter-clockwise in the (p, q)
// plane, B clockwise.
enum { PATTERN_A, PATTERN_B, PATTERN_C };

struct FaceGrid {
    int count_p, count_q;
    int pattern;
};

// Cell counts of face f along its p and q axes, from the subdivisions along X, Y and Z.
FaceGrid face_grid(int face, int nx, int ny, int nz) {
    // The winding depends on whether p cross q points out of the face. On +X, Y cross Z is +X, so
    // the counter-clockwise A fits; on +Y, X cross Z is -Y, so the clockwise B is needed.
    static const int kPattern[6] = {PATTERN_A, PATTERN_B, PATTERN_B, PATTERN_C, PATTERN_C, PATTERN_B};
    switch (face) {
    case 0:
    case 1:
        return {ny, nz, kPattern[face]};
    case 2:
    case 3:
        return {nx, nz, kPattern[face]};
    default:
        return {nx, ny, kPattern[face]};
    }
}

// Vertices of face f; a count of 0 or less gives none.
uint64_t face_vertex_count(int face, int nx, int ny, int nz) {
    // Must agree with the number of vertices for_each_box_vertex visits on a face, because the
    // tiling update finds the start of each face by adding up these counts.
    const FaceGrid g = face_grid(face, nx, ny, nz);
    if (g.count_p <= 0 || g.count_q <= 0) return 0;
    return 6 * uint64_t(g.count_p) * uint64_t(g.count_q);
}

// Triangles of the whole box (subdivisions of 1 or more) in 64 bits, held at UINT64_MAX: the
// product of two subdivisions alone passes 32 bits, and four times three of them 64 bits.
uint64_t box_triangle_count(int nx, int ny, int nz) {
    const uint64_t x = uint64_t(nx), y = uint64_t(ny), z = uint64_t(nz);
    const uint64_t sum = y * z + x * z + x * y; // each product below 2^62
    // The cap is a third of the 64-bit maximum because the caller multiplies the result by 3 for
    // its vertex count, and that product must not wrap. A 2 x 2 x 2 box has sum = 4 + 4 + 4 = 12,
    // hence 48 triangles.
    return sum > UINT64_MAX / 12 ? UINT64_MAX / 3 : 4 * sum;
}

struct BoxCorner {
    vec3 position;
    vec4 uv;
};

// Position and texture coordinate of grid corner (a, b) of a face.
BoxCorner box_corner(int face, int a, int b, float w, float h, float d, int nx, int ny, int nz) {
    // The division happens only when a lambda is called, and a face calls only those of its own
    // two axes, so a zero count on the third axis is never divided by. With w = 2 and nx = 2, i =
    // 0, 1, 2 gives -1, 0, 1.
    auto x = [&](int i) { return static_cast<float>(i) * w * (1.0f / static_cast<float>(nx)) - w / 2.0f; };
    auto y = [&](int i) { return static_cast<float>(i) * h * (1.0f / static_cast<float>(ny)) - h / 2.0f; };
    auto z = [&](int i) { return static_cast<float>(i) * d * (1.0f / static_cast<float>(nz)) - d / 2.0f; };
    auto frac = [](int i, int n) { return static_cast<float>(i) * (1.0f / static_cast<float>(n)); };
    // v is turned over on faces 0 and 2, u on face 5. The texture coordinates depend on the grid
    // alone, not on the extents.
    switch (face) {
    case 0:
        return {vec3(w / 2.0f, y(a), z(b)), vec4(frac(a, ny), 1.0f - frac(b, nz), 1.0f, 1.0f)};
    case 1:
        return {vec3(-w / 2.0f, y(a), z(b)), vec4(frac(a, ny), frac(b, nz), 1.0f, 1.0f)};
    case 2:
        return {vec3(x(a), h / 2.0f, z(b)), vec4(frac(a, nx), 1.0f - frac(b, nz), 1.0f, 1.0f)};
    case 3:
        return {vec3(x(a), -h / 2.0f, z(b)), vec4(frac(a, nx), frac(b, nz), 1.0f, 1.0f)};
    case 4:
        return {vec3(x(a), y(b), d / 2.0f), vec4(frac(a, nx), frac(b, ny), 1.0f, 1.0f)};
    default:
        return {vec3(x(a), y(b), -d / 2.0f), vec4(1.0f - frac(a, nx), frac(b, ny), 1.0f, 1.0f)};
    }
}

const vec3 kFaceNormals[6] = {vec3(1.0f, 0.0f, 0.0f),  vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f),
                              vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f),  vec3(0.0f, 0.0f, -1.0f)};

// Visits the vertices of the six faces in list order, the first `held` of them (the store's count:
// subdivisions set but not built, or refused, must not walk past it): f(vertex index, face, corner a,
// corner b).
template <typename F> void for_each_box_vertex(int nx, int ny, int nz, uint32_t held, F f) {
    // Runs on across the faces, so it is the index in the store. At 2 x 2 x 2 each face takes 24
    // indices and face 2 begins at 48.
    uint32_t v = 0;
    for (int face = 0; face < 6; ++face) {
        const FaceGrid g = face_grid(face, nx, ny, nz);
        for (int q = 0; q < g.count_q; ++q)
            for (int p = 0; p < g.count_p; ++p)
                for (int k = 0; k < 6; ++k) {
                    if (v >= held) return;
                    f(v++, face, p + kPatterns[g.pattern][k][0], q + kPatterns[g.pattern][k][1]);
                }
    }
}

} // namespace

// ---- MeshBox ----

struct MeshBox::MeshBoxData {
    float width = 2.0f;
    float height = 2.0f;
    float depth = 2.0f;
    // Kept as given until a build raises values below 1, so the getters can return 0 or less
    // before that.
    int x_subdivisions = 2;
    int y_subdivisions = 2;
    int z_subdivisions = 2;
};

MeshBox::MeshBox() : MeshBox(VERTEX_FORMAT_DEFAULT) {}

// Starts marked for building, so a mesh whose parameters were never set builds from the defaults
// above: 144 vertices, 48 triangles.
MeshBox::MeshBox(VERTEX_FORMAT format) : Mesh(format), _box(new MeshBoxData) {
    set_type(NODE_TYPE_MESH_BOX);
    update_build_state(true);
}

MeshBox::~MeshBox() {
    delete _box;
}

int MeshBox::set_build_params(float width, float height, float depth, int x_subdivisions, int y_subdivisions,
                              int z_subdivisions) {
    MeshBoxData& b = *_box;
    b.width = width;
    b.height = height;
    b.depth = depth;
    b.x_subdivisions = x_subdivisions;
    b.y_subdivisions = y_subdivisions;
    b.z_subdivisions = z_subdivisions;
    update_build_state(true);
    return 1;
}

// The build state is left alone. Without a store the extents are only kept for the next build, and
// the result is still 1.
int MeshBox::update_size(float width, float height, float depth) {
    _box->width = width;
    _box->height = height;
    _box->depth = depth;
    _update_vertices_position();
    return 1;
}

// Multiplies what the store holds at the moment, so factors accumulate: tiling by 2 twice gives 4,
// until a rebuild writes the base coordinates again.
int MeshBox::update_vertices_uv_tiling(int* face_flags, vec2* tiling) {
    if (!face_flags || !tiling) return 0;
    GeometryCore* store = get_mesh_data();
    if (!store) return 1;
    const MeshBoxData& b = *_box;
    const uint32_t held = store->get_num_vertices();
    uint32_t v = 0;
    for (int face = 0; face < 6; ++face) {
        const uint64_t n = face_vertex_count(face, b.x_subdivisions, b.y_subdivisions, b.z_subdivisions);
        if (!face_flags[face]) {
            // A skipped face must still move v past its vertices, or the next flagged face would
            // scale the wrong ones. Holding the 64-bit sum at the store's count lets it fit 32
            // bits again.
            v = static_cast<uint32_t>(std::min<uint64_t>(v + n, held));
            continue;
        }
        for (uint64_t k = 0; k < n && v < held; ++k, ++v) {
            vec4 uv = store->get_uv0(v);
            uv.x *= tiling[face].x;
            uv.y *= tiling[face].y;
            store->set_uv0(v, uv);
        }
    }
    return 1;
}

int MeshBox::build(Node*) {
    return mesh_gen::build_with(this, [this] { return _build_box(); });
}

bool MeshBox::_build_box() {
    MeshBoxData& b = *_box;
    // Raised in the stored parameters, not in a copy, because later size and tiling updates walk
    // the grid from these same values.
    if (b.x_subdivisions < 1) b.x_subdivisions = 1;
    if (b.y_subdivisions < 1) b.y_subdivisions = 1;
    if (b.z_subdivisions < 1) b.z_subdivisions = 1;
    const uint64_t num_triangles = box_triangle_count(b.x_subdivisions, b.y_subdivisions, b.z_subdivisions);
    // Has to come before the vertex pass, which takes its length from the store's vertex count.
    if (!mesh_gen::begin(this, "box", 3 * num_triangles, num_triangles)) return false;

    _build_vertices_list();
    set_vertices_color(1.0f, 1.0f, 1.0f, 1.0f, nullptr);

    GeometryCore* store = get_mesh_data();
    // The vertices already lie triangle by triangle, so the indices simply count up: triangle 1 is
    // 3, 4, 5.
    for (uint32_t t = 0; t < static_cast<uint32_t>(num_triangles); ++t)
        store->set_face_indices(t, 3 * t, 3 * t + 1, 3 * t + 2);
    return true;
}

void MeshBox::_build_vertices_list() {
    GeometryCore* store = get_mesh_data();
    if (!store) return;
    const MeshBoxData& b = *_box;
    for_each_box_vertex(b.x_subdivisions, b.y_subdivisions, b.z_subdivisions, store->get_num_vertices(),
                        [&](uint32_t v, int face, int a, int c) {
                            const BoxCorner corner =
                                box_corner(face, a, c, b.width, b.height, b.depth, b.x_subdivisions,
                                           b.y_subdivisions, b.z_subdivisions);
                            store->set_position(v, corner.position);
                            store->set_uv0(v, corner.uv);
                            store->set_normal(v, kFaceNormals[face]);
                        });
}

// Uses the same walk and corner formula as the build, so each index gets its own corner back at
// the new size. Normals and texture coordinates do not depend on the extents and stay as they are.
void MeshBox::_update_vertices_position() {
    GeometryCore* store = get_mesh_data();
    if (!store) return;
    const MeshBoxData& b = *_box;
    for_each_box_vertex(b.x_subdivisions, b.y_subdivisions, b.z_subdivisions, store->get_num_vertices(),
                        [&](uint32_t v, int face, int a, int c) {
                            const BoxCorner corner =
                                box_corner(face, a, c, b.width, b.height, b.depth, b.x_subdivisions,
                                           b.y_subdivisions, b.z_subdivisions);
                            store->set_position(v, corner.position);
                        });
}

float MeshBox::get_width() const {
    return _box->width;
}
float MeshBox::get_height() const {
    return _box->height;
}
float MeshBox::get_depth() const {
    return _box->depth;
}
int MeshBox::get_x_subdivisions() const {
    return _box->x_subdivisions;
}
int MeshBox::get_y_subdivisions() const {
    return _box->y_subdivisions;
}
int MeshBox::get_z_subdivisions() const {
    return _box->z_subdivisions;
}

// ---- MeshBox8v ----

namespace {

// Triangles of the 8-corner box, counter-clockwise seen from outside.
const uint32_t kBox8vTriangles[12][3] = {{2, 1, 0}, {0, 3, 2}, {6, 5, 4}, {4, 7, 6}, {5, 2, 3}, {3, 4, 5},
                                         {1, 6, 7}, {7, 0, 1}, {5, 6, 1}, {1, 2, 5}, {7, 4, 3}, {3, 0, 7}};

} // namespace

struct MeshBox8v::MeshBox8vData {
    float width = 2.0f;
    float height = 2.0f;
    float depth = 2.0f;
};

MeshBox8v::MeshBox8v() : MeshBox8v(VERTEX_FORMAT_DEFAULT) {}

MeshBox8v::MeshBox8v(VERTEX_FORMAT format) : Mesh(format), _box(new MeshBox8vData) {
    set_type(NODE_TYPE_MESH_BOX_8V);
    update_build_state(true);
}

MeshBox8v::~MeshBox8v() {
    delete _box;
}

int MeshBox8v::set_build_params(float width, float height, float depth) {
    _box->width = width;
    _box->height = height;
    _box->depth = depth;
    update_build_state(true);
    return 1;
}

// Unlike set_build_params, leaves the build state alone and moves the corners at once.
int MeshBox8v::update_params(float width, float height, float depth) {
    _box->width = width;
    _box->height = height;
    _box->depth = depth;
    return _update_vertices();
}

int MeshBox8v::build(Node*) {
    return mesh_gen::build_with(this, [this] { return _build_box(); });
}

bool MeshBox8v::_build_box() {
    if (!mesh_gen::begin(this, "box_8v", 8, 12)) return false;
    // Needs the store that begin prepares: with none, this call returns without writing anything.
    _update_vertices();
    GeometryCore* store = get_mesh_data();
    // The list is kept already turned outwards (first and third index of each triangle swapped).
    for (uint32_t t = 0; t < 12; ++t)
        store->set_face_indices(t, kBox8vTriangles[t][0], kBox8vTriangles[t][1], kBox8vTriangles[t][2]);
    store->ib_update_faces_list_set_state(true);
    set_vertices_color(1.0f, 1.0f, 1.0f, 1.0f, nullptr);
    return true;
}

int MeshBox8v::_update_vertices() {
    GeometryCore* store = get_mesh_data();
    if (!store) return 1;
    const float hw = _box->width / 2.0f, hh = _box->height / 2.0f, hd = _box->depth / 2.0f;
    // The order is tied to kBox8vTriangles: 0 to 3 go round the +Z side and 4 to 7 the -Z side, so
    // moving an entry here would twist the faces.
    const vec3 corners[8] = {vec3(-hw, -hh, hd), vec3(-hw, hh, hd), vec3(hw, hh, hd),   vec3(hw, -hh, hd),
                             vec3(hw, -hh, -hd), vec3(hw, hh, -hd), vec3(-hw, hh, -hd), vec3(-hw, -hh, -hd)};
    for (uint32_t i = 0; i < 8; ++i) {
        store->set_position(i, corners[i]);
        // A corner serves three faces, so its normal points from the centre through the corner,
        // about (0.577, 0.577, 0.577) for corner 2 of the default box. It turns when the
        // proportions change, hence the rewrite along with the position.
        vec3 n = corners[i];
        n.normalize();
        store->set_normal(i, n);
    }
    return 1;
}

float MeshBox8v::get_width() const {
    return _box->width;
}
float MeshBox8v::get_height() const {
    return _box->height;
}
float MeshBox8v::get_depth() const {
    return _box->depth;
}

} // namespace ksc
