/*
 * Generates three flat meshes: a segmented, optionally rotated grid, a sized quad of two
 * triangles, and a unit square whose positions equal its texture coordinates. Setters only store
 * parameters and mark the build state; build() passes a lambda to build_with, which runs the
 * private generator. A generator first calls begin() with its vertex and face counts, gives up if
 * that is refused, and then fills the geometry store. The grid and the sized quad can also be
 * resized in place, through the same position helpers their generators use, so both paths keep one
 * vertex order.
 */
#include "meshes/ksc_mesh_plane.h"

#include "meshes/ksc_mesh_gen_util.h"
#include "base/ksc_quat.h"

#include <algorithm>

namespace ksc {

using namespace mesh_gen;

// ---- MeshPlane ----

struct MeshPlane::MeshPlaneData {
    float width = 10.0f;
    float height = 10.0f;
    // Cell counts, not vertex counts: 4 segments give 5 vertices along that side. Kept as given by
    // the caller, so code that divides by them must clamp to at least 1 first.
    int wsegs = 4;
    int hsegs = 4;
    // x, y and z are the Euler angles handed to from_euler; w takes no part in the turn.
    vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

namespace {

// Visits the plane's grid points in vertex order, the first `held` of them (segments set but not
// built, or refused, must not walk past the store): f(index, position, normal, column, row).
template <typename F>
void for_each_plane_vertex(float width, float height, int w, int h, const vec4& rotation, uint32_t held,
                           F f) {
    // The grid is flat, so one turned +Y vector serves as the normal of the whole plane.
    quat q;
    q.from_euler(rotation.x, rotation.y, rotation.z);
    const vec3 normal = q * vec3(0.0f, 1.0f, 0.0f);
    uint32_t v = 0;
    for (int k = 0; k <= h; ++k)
        for (int j = 0; j <= w; ++j) {
            if (v >= held) return;
            // Centred on the origin before turning: width 10 with 4 segments steps by 2.5, so
            // column 0 lies at x = -5 and column 4 at x = 5. A segment count of 0 would divide by
            // zero here, hence the clamps in the callers.
            const vec3 p(static_cast<float>(j) * (width / static_cast<float>(w)) - width / 2.0f, 0.0f,
                         static_cast<float>(k) * (height / static_cast<float>(h)) - height / 2.0f);
            f(v++, q * p, normal, j, k);
        }
}

} // namespace

MeshPlane::MeshPlane() : MeshPlane(VERTEX_FORMAT_DEFAULT) {}

MeshPlane::MeshPlane(VERTEX_FORMAT format) : Mesh(format), _plane(new MeshPlaneData) {
    set_type(NODE_TYPE_MESH_PLANE);
    update_build_state(true);
}

MeshPlane::~MeshPlane() {
    delete _plane;
}

int MeshPlane::set_build_params(float width, float height, int wsegs, int hsegs) {
    _plane->width = width;
    _plane->height = height;
    _plane->wsegs = wsegs;
    _plane->hsegs = hsegs;
    update_build_state(true);
    return 1;
}

int MeshPlane::set_build_params_v2(float width, float height, int wsegs, int hsegs, float rot_x, float rot_y,
                                   float rot_z) {
    // The rotation outlives this call: a later plain set_build_params changes size and segments
    // but keeps the turn.
    _plane->rotation = vec4(rot_x, rot_y, rot_z, 1.0f);
    return set_build_params(width, height, wsegs, hsegs);
}

float MeshPlane::get_width() const {
    return _plane->width;
}
float MeshPlane::get_height() const {
    return _plane->height;
}
int MeshPlane::get_wsegs() const {
    return _plane->wsegs;
}
int MeshPlane::get_hsegs() const {
    return _plane->hsegs;
}

// Stores the new size as well as moving the vertices, so a later rebuild gives the same extents.
// The build state is left alone.
int MeshPlane::update_size(float width, float height) {
    _plane->width = width;
    _plane->height = height;
    return _update_vertices_position();
}

int MeshPlane::_update_vertices_position() {
    GeometryCore* s = get_mesh_data();
    if (!s) return 1;
    const MeshPlaneData& d = *_plane;
    // Clamped as in _build_plane, so an index means the same grid point as when built, provided
    // the segment counts have not changed since.
    for_each_plane_vertex(d.width, d.height, std::max(d.wsegs, 1), std::max(d.hsegs, 1), d.rotation,
                          s->get_num_vertices(), [s](uint32_t v, const vec3& p, const vec3& n, int, int) {
                              s->set_position(v, p);
                              s->set_normal(v, n);
                          });
    return 1;
}

int MeshPlane::build(Node*) {
    return build_with(
        this, [this] { return _build_plane(_plane->width, _plane->height, _plane->wsegs, _plane->hsegs); });
}

bool MeshPlane::_build_plane(float width, float height, int wsegs, int hsegs) {
    const int w = std::max(wsegs, 1), h = std::max(hsegs, 1);
    const uint32_t uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
    // Computed in 64 bits because the product of two large int segment counts would wrap in 32
    // bits before begin() could judge it. The default 4 by 4 grid asks for 25 vertices and 32
    // faces.
    const uint64_t num_faces = 2 * uint64_t(uw) * uh;
    if (!begin(this, "plane", (uint64_t(uw) + 1) * (uint64_t(uh) + 1), num_faces)) return false;
    GeometryCore* s = get_mesh_data();
    for_each_plane_vertex(width, height, w, h, _plane->rotation, s->get_num_vertices(),
                          [s, w, h](uint32_t v, const vec3& p, const vec3& n, int j, int k) {
                              // v runs against the row number: row 0, at -height/2, gets v = 1 and
                              // row h gets v = 0.
                              const vec4 uv(static_cast<float>(j) * (1.0f / static_cast<float>(w)),
                                            static_cast<float>(h - k) * (1.0f / static_cast<float>(h)), 1.0f,
                                            1.0f);
                              put_vertex(s, v, p, n, uv, kWhite);
                          });
    // Two faces make a cell and a cell takes 8 edge entries: 32 faces give 16 cells and 128
    // entries.
    s->alloc_quad_edge_data(static_cast<uint32_t>(num_faces) / 2 * 8);
    uint32_t f = 0, e = 0;
    for_each_cell(uh, uw, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        s->set_face_indices(f++, a, c, b);
        s->set_face_indices(f++, b, c, d);
        // The two triangles share the diagonal b-c, so the outline is walked a, b, d, c; passing
        // a, b, c, d would trace the diagonal as an edge.
        put_quad_edges(s, &e, a, b, d, c);
    });
    return true;
}

// ---- MeshQuad ----

struct MeshQuad::MeshQuadData {
    float width = 10.0f;
    float height = 10.0f;
};

namespace {

// Corner order is lower left, upper left, upper right, lower right. kQuadUv and the face indices
// rely on it, so change them together. Width 10 and height 4 put corner 0 at (-5, -2) and corner 2
// at (5, 2).
void write_quad_corners(GeometryCore* s, float width, float height) {
    const float hw = width / 2.0f, hh = height / 2.0f;
    const vec3 corners[4] = {vec3(-hw, -hh, 0.0f), vec3(-hw, hh, 0.0f), vec3(hw, hh, 0.0f),
                             vec3(hw, -hh, 0.0f)};
    for (uint32_t i = 0; i < 4; ++i)
        s->set_position(i, corners[i]);
}

const vec4 kQuadUv[4] = {vec4(0, 0, 1, 1), vec4(0, 1, 1, 1), vec4(1, 1, 1, 1), vec4(1, 0, 1, 1)};

} // namespace

MeshQuad::MeshQuad() : MeshQuad(VERTEX_FORMAT_DEFAULT) {}

MeshQuad::MeshQuad(VERTEX_FORMAT format) : Mesh(format), _quad(new MeshQuadData) {
    set_type(NODE_TYPE_MESH_QUAD);
}

MeshQuad::~MeshQuad() {
    delete _quad;
}

int MeshQuad::set_build_params(float width, float height) {
    _quad->width = width;
    _quad->height = height;
    update_build_state(true);
    return 1;
}

// Does nothing to a mesh that holds fewer than four vertices, yet still returns 1. Only positions
// are rewritten, since resizing within XY leaves normals and texture coordinates valid.
int MeshQuad::update_params(float width, float height) {
    GeometryCore* s = get_mesh_data();
    if (s && s->get_num_vertices() >= 4) write_quad_corners(s, width, height);
    return 1;
}

int MeshQuad::build(Node*) {
    return build_with(this, [this] { return _build_quad(_quad->width, _quad->height); });
}

bool MeshQuad::_build_quad(float width, float height) {
    if (!begin(this, "quad", 4, 2)) return false;
    GeometryCore* s = get_mesh_data();
    write_quad_corners(s, width, height);
    for (uint32_t i = 0; i < 4; ++i) {
        s->set_normal(i, vec3(0.0f, 0.0f, 1.0f));
        s->set_color(i, kWhite);
        s->set_uv0(i, kQuadUv[i]);
    }
    // Counter-clockwise seen from +z, the side the normals face.
    s->set_face_indices(0, 0, 2, 1);
    // Shares the diagonal 0-2 with the first triangle.
    s->set_face_indices(1, 2, 0, 3);
    s->alloc_quad_edge_data(8);
    uint32_t e = 0;
    // Corners 0 to 3 already run around the outline, so they go in plain order, unlike the grid's
    // cells.
    put_quad_edges(s, &e, 0, 1, 2, 3);
    return true;
}

// ---- MeshQuadHud ----

MeshQuadHud::MeshQuadHud() : MeshQuadHud(VERTEX_FORMAT_DEFAULT) {}

MeshQuadHud::MeshQuadHud(VERTEX_FORMAT format) : Mesh(format) {
    set_type(NODE_TYPE_MESH_QUAD_HUD);
}

MeshQuadHud::~MeshQuadHud() = default;

int MeshQuadHud::build(Node*) {
    return build_with(this, [this] { return _build_quad_hud(); });
}

// There is no stored size: x and y come straight from kQuadUv and span 0 to 1. No edge data is
// allocated here, unlike in the other two generators.
bool MeshQuadHud::_build_quad_hud() {
    if (!begin(this, "HUD quad", 4, 2)) return false;
    GeometryCore* s = get_mesh_data();
    for (uint32_t i = 0; i < 4; ++i)
        put_vertex(s, i, vec3(kQuadUv[i].x, kQuadUv[i].y, 0.0f), vec3(0.0f, 0.0f, 1.0f), kQuadUv[i], kWhite);
    // Counter-clockwise seen from +z, the side the normals face.
    s->set_face_indices(0, 0, 2, 1);
    s->set_face_indices(1, 2, 0, 3);
    return true;
}

} // namespace ksc
