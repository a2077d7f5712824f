/*
 * Generates a tube without end caps, a flat ring and a flat elliptic sector by stepping an angle
 * and writing vertices, then triangle indices, to the mesh's geometry store. All three classes
 * work alike: the setter replaces the whole parameter block and marks the mesh for building, and
 * build passes the stored values by copy to a private generator. The generator raises counts that
 * are too low in its own copies, so the stored parameters stay as the caller gave them. Vertex
 * numbering and index formulas depend on each other within each generator and must be changed
 * together.
 */
#include "meshes/ksc_mesh_cylinder.h"

#include "meshes/ksc_mesh_gen_util.h"

#include <algorithm>
#include <cmath>

namespace ksc {

using namespace mesh_gen;

// ---- MeshCylinder ----

struct MeshCylinder::MeshCylinderData {
    float radius = 5.0f;
    float height = 10.0f;
    int stacks = 20;
    int slices = 20;
    int axis = 2;
};

MeshCylinder::MeshCylinder() : MeshCylinder(VERTEX_FORMAT_DEFAULT) {}

MeshCylinder::MeshCylinder(VERTEX_FORMAT format) : Mesh(format), _cyl(new MeshCylinderData) {
    set_type(NODE_TYPE_MESH_CYLINDER);
    update_build_state(true);
}

MeshCylinder::~MeshCylinder() {
    delete _cyl;
}

// The block is filled by position, and axis comes last in it although it is the first argument
// here. Reordering the fields would quietly mix up the values.
int MeshCylinder::set_build_params(int axis, float radius, float height, int stacks, int slices) {
    *_cyl = MeshCylinderData{radius, height, stacks, slices, axis};
    update_build_state(true);
    return 1;
}

int MeshCylinder::build(Node*) {
    const MeshCylinderData& d = *_cyl;
    return build_with(this, [&] { return _build_cylinder(d.axis, d.radius, d.height, d.stacks, d.slices); });
}

bool MeshCylinder::_build_cylinder(int axis, float radius, float height, int stacks, int slices) {
    // Out-of-range input is replaced, not refused: a negative radius becomes 1, a negative height
    // 0, an unknown axis 2. A radius of 0 passes and puts every vertex on the axis.
    const uint32_t sl = static_cast<uint32_t>(std::max(slices, 3));
    const uint32_t st = static_cast<uint32_t>(std::max(stacks, 3));
    if (radius < 0.0f) radius = 1.0f;
    if (height < 0.0f) height = 0.0f;
    if (axis < 0 || axis > 2) axis = 2;
    const uint64_t num_faces = 2 * uint64_t(st) * sl;
    // One more row and column than there are cells. The last column repeats the place of the
    // first, so that u can reach 1 at the seam instead of falling back to 0. The defaults give 21
    // * 21 = 441 vertices and 800 triangles.
    if (!begin(this, "cylinder", (uint64_t(st) + 1) * (uint64_t(sl) + 1), num_faces)) return false;
    GeometryCore* s = get_mesh_data();
    for (uint32_t j = 0; j <= st; ++j)
        for (uint32_t i = 0; i <= sl; ++i) {
            const float t = static_cast<float>(i) * kTwoPi / static_cast<float>(sl);
            const float sn = sinf(t), cs = cosf(t);
            // Centres the tube on the origin: with height 10 and 20 stacks, rows 0, 10 and 20 lie
            // at -5, 0 and 5.
            const float h = static_cast<float>(j) * (height / static_cast<float>(st)) - height / 2.0f;
            vec3 p, n;
            // Column 0 starts on +Y for the Z axis and on +Z for the other two. The normal is the
            // circle direction without the radius, so it has unit length even when the radius is
            // 0.
            if (axis == 2) {
                p = vec3(radius * sn, radius * cs, h);
                n = vec3(sn, cs, 0.0f);
            } else if (axis == 1) {
                p = vec3(radius * sn, h, radius * cs);
                n = vec3(sn, 0.0f, cs);
            } else {
                p = vec3(h, radius * sn, radius * cs);
                n = vec3(0.0f, sn, cs);
            }
            const vec4 uv(static_cast<float>(i) * (1.0f / static_cast<float>(sl)),
                          static_cast<float>(j) * (1.0f / static_cast<float>(st)), 1.0f, 1.0f);
            put_vertex(s, j * (sl + 1) + i, p, n, uv, kWhite);
        }
    // Comes to 8 entries for each cell of two triangles, 3200 for the default 400 cells.
    s->alloc_quad_edge_data(static_cast<uint32_t>(num_faces) * 4);
    uint32_t f = 0, e = 0;
    // The y axis runs the circle the other way round: its cells are wound the other way, so that
    // every axis gives triangles counter-clockwise seen from outside, where the normals point.
    const bool reversed = axis == 1;
    for_each_cell(st, sl, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        if (reversed) {
            s->set_face_indices(f++, a, b, c);
            s->set_face_indices(f++, c, b, d);
        } else {
            s->set_face_indices(f++, c, b, a);
            s->set_face_indices(f++, d, b, c);
        }
        // Passes the corners in order round the cell. The diagonal b-c that the two triangles
        // share joins no neighbours in this order, so it is left out of the quad's outline.
        put_quad_edges(s, &e, a, c, d, b);
    });
    return true;
}

// ---- MeshDisc ----

struct MeshDisc::MeshDiscData {
    float radius = 10.0f;
    float thickness = 5.0f;
    int slices = 20;
};

MeshDisc::MeshDisc() : MeshDisc(VERTEX_FORMAT_DEFAULT) {}

MeshDisc::MeshDisc(VERTEX_FORMAT format) : Mesh(format), _disc(new MeshDiscData) {
    set_type(NODE_TYPE_MESH_DISC);
    update_build_state(true);
}

MeshDisc::~MeshDisc() {
    delete _disc;
}

// The fields are filled by position, in the order radius, thickness, slices.
int MeshDisc::set_build_params(float radius, float thickness, int slices) {
    *_disc = MeshDiscData{radius, thickness, slices};
    update_build_state(true);
    return 1;
}

int MeshDisc::build(Node*) {
    const MeshDiscData& d = *_disc;
    return build_with(this, [&] { return _build_disc(d.radius, d.thickness, d.slices); });
}

bool MeshDisc::_build_disc(float radius, float thickness, int slices) {
    const uint32_t sl = static_cast<uint32_t>(std::max(slices, 4));
    // Each slice owns six vertices and shares none with its neighbours, because u starts again at
    // 0 in every slice. The default 20 slices make 120 vertices and 40 triangles.
    if (!begin(this, "disc", 6 * uint64_t(sl), 2 * uint64_t(sl))) return false;
    GeometryCore* s = get_mesh_data();
    const float step = 360.0f / static_cast<float>(sl);
    // Not clamped. When thickness equals radius the inner ring shrinks to the centre and the first
    // triangle of each slice has no area.
    const float inner = radius - thickness;
    auto ring = [](float r, float angle) { return vec3(r * cosf(angle), 0.0f, r * sinf(angle)); };
    uint32_t v = 0;
    for (uint32_t k = 0; k < sl; ++k) {
        const float a = static_cast<float>(k) * step * kDegToRad;
        const float a2 = (static_cast<float>(k) * step + step) * kDegToRad;
        // Two triangles per slice: inner, outer, next inner, then outer, next outer, next inner. u
        // runs along the slice, and w, used as v, goes from 0 on the outer ring to 1 on the inner
        // one.
        const struct {
            vec3 p;
            float u, w;
        } corners[6] = {{ring(inner, a), 0, 1},  {ring(radius, a), 0, 0},  {ring(inner, a2), 1, 1},
                        {ring(radius, a), 0, 0}, {ring(radius, a2), 1, 0}, {ring(inner, a2), 1, 1}};
        for (const auto& c : corners)
            put_vertex(s, v++, c.p, vec3(0.0f, 1.0f, 0.0f), vec4(c.u, c.w, 1.0f, 1.0f), kWhite);
    }
    // Counter-clockwise seen from +y, the side the normals face.
    for (uint32_t t = 0; t < 2 * sl; ++t)
        s->set_face_indices(t, 3 * t, 3 * t + 2, 3 * t + 1);
    return true;
}

// ---- MeshEllipse ----

struct MeshEllipse::MeshEllipseData {
    float radius_x = 4.0f;
    float radius_z = 4.0f;
    int segments = 10;
    int rings = 2;
    float sweep_angle = 360.0f;
};

MeshEllipse::MeshEllipse() : MeshEllipse(VERTEX_FORMAT_DEFAULT) {}

MeshEllipse::MeshEllipse(VERTEX_FORMAT format) : Mesh(format), _ellipse(new MeshEllipseData) {
    set_type(NODE_TYPE_MESH_ELLIPSE);
    update_build_state(true);
}

MeshEllipse::~MeshEllipse() {
    delete _ellipse;
}

// Filled by position as well, so the arguments must stay in the field order.
int MeshEllipse::set_build_params(float radius_x, float radius_z, int segments, int rings,
                                  float sweep_angle) {
    *_ellipse = MeshEllipseData{radius_x, radius_z, segments, rings, sweep_angle};
    update_build_state(true);
    return 1;
}

int MeshEllipse::build(Node*) {
    const MeshEllipseData& d = *_ellipse;
    return build_with(
        this, [&] { return _build_ellipse(d.radius_x, d.radius_z, d.segments, d.rings, d.sweep_angle); });
}

bool MeshEllipse::_build_ellipse(float radius_x, float radius_z, int segments, int rings, float sweep_angle) {
    const uint32_t sg = static_cast<uint32_t>(std::max(segments, 3));
    const uint32_t rg = static_cast<uint32_t>(std::max(rings, 1));
    // One centre vertex plus rg vertices on each of sg + 1 spokes; the extra spoke closes the
    // sweep, and at 360 degrees it lies on the first. The innermost ring has one triangle per
    // segment and the others two, hence 2 * rg - 1. The defaults give 23 vertices and 30
    // triangles.
    if (!begin(this, "ellipse", uint64_t(rg) * (uint64_t(sg) + 1) + 1, uint64_t(sg) * (2 * uint64_t(rg) - 1)))
        return false;
    GeometryCore* s = get_mesh_data();
    const vec3 up(0.0f, 1.0f, 0.0f);
    put_vertex(s, 0, vec3(0.0f, 0.0f, 0.0f), up, vec4(0.5f, 0.5f, 1.0f, 1.0f), kWhite);
    // k counts from 1, which keeps slot 0 free for the centre. With 2 rings, spoke 0 uses 1 and 2,
    // and spoke 10 uses 21 and 22.
    auto index = [rg](uint32_t spoke, uint32_t k) { return spoke * rg + k; };
    for (uint32_t i = 0; i <= sg; ++i) {
        const float t = static_cast<float>(i) * (sweep_angle / static_cast<float>(sg)) * kDegToRad;
        const float c = cosf(t), sn = sinf(t);
        const vec4 uv(c + 0.5f, sn + 0.5f, 1.0f, 1.0f);
        for (uint32_t k = 1; k <= rg; ++k) {
            const float kk = static_cast<float>(k);
            const vec3 p(kk * (radius_x / static_cast<float>(rg)) * c, 0.0f,
                         kk * (radius_z / static_cast<float>(rg)) * sn);
            put_vertex(s, index(i, k), p, up, uv, kWhite);
        }
    }
    uint32_t f = 0;
    for (uint32_t j = 0; j < sg; ++j) {
        // The later spoke comes first: angles grow from +X towards +Z, and with a positive sweep
        // this order turns the triangle to +y, like the normals.
        s->set_face_indices(f++, 0, index(j + 1, 1), index(j, 1));
        for (uint32_t k = 1; k < rg; ++k) {
            // The quad between rings k and k + 1 is split along the diagonal from (j, k) to (j +
            // 1, k + 1), which both triangles must use.
            s->set_face_indices(f++, index(j, k), index(j + 1, k), index(j + 1, k + 1));
            s->set_face_indices(f++, index(j, k), index(j + 1, k + 1), index(j, k + 1));
        }
    }
    return true;
}

} // namespace ksc
