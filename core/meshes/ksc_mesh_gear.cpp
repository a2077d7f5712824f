/*
 * Generates a toothed wheel around the z axis with a round hole through it. Parameters are stored
 * and the mesh is marked for building; the generator then walks round tooth by tooth, collecting
 * vertices and indices in scratch lists through _new_vertex and _new_face. Only when the lists are
 * complete does it prepare the geometry store with their sizes and copy them over. The limit on
 * counts is checked before the lists grow, and they are emptied on every way out.
 */
#include "meshes/ksc_mesh_gear.h"

#include "meshes/ksc_mesh_gen_util.h"
#include "geometry/ksc_vertex.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace ksc {

using namespace mesh_gen;

struct MeshGear::MeshGearData {
    float inner_radius = 1.0f;
    float outer_radius = 4.0f;
    float tooth_depth = 0.7f;
    int teeth = 20;
    float width = 1.0f;
    // Scratch lists of one generation; empty between generations.
    std::vector<Vertex> vertices;
    // Three entries per triangle, each an index into vertices.
    std::vector<uint32_t> indices;
};

MeshGear::MeshGear() : MeshGear(VERTEX_FORMAT_DEFAULT) {}

MeshGear::MeshGear(VERTEX_FORMAT format) : Mesh(format), _gear(new MeshGearData) {
    set_type(NODE_TYPE_MESH_GEAR);
    update_build_state(true);
}

MeshGear::~MeshGear() {
    delete _gear;
}

int MeshGear::set_build_params(float inner_radius, float outer_radius, float tooth_depth, int teeth,
                               float width) {
    MeshGearData& g = *_gear;
    g.inner_radius = inner_radius;
    g.outer_radius = outer_radius;
    g.tooth_depth = tooth_depth;
    g.teeth = teeth;
    g.width = width;
    update_build_state(true);
    return 1;
}

int MeshGear::build(Node*) {
    return build_with(this, [this] { return _generate(); });
}

// Returns the index of the vertex just added, which the caller collects to form quads. Nothing is
// merged, so points that coincide but need different normals stay apart.
int MeshGear::_new_vertex(float x, float y, float z, const vec3& normal) {
    Vertex v;
    v.position = vec4(x, y, z, 1.0f);
    v.normal = vec4(normal.x, normal.y, normal.z, 1.0f);
    v.color = kWhite;
    _gear->vertices.push_back(v);
    return static_cast<int>(_gear->vertices.size()) - 1;
}

void MeshGear::_new_face(int a, int b, int c) {
    _gear->indices.push_back(static_cast<uint32_t>(a));
    _gear->indices.push_back(static_cast<uint32_t>(b));
    _gear->indices.push_back(static_cast<uint32_t>(c));
}

bool MeshGear::_generate() {
    MeshGearData& g = *_gear;
    // Emptied before the limit check, so that an early refusal also leaves nothing behind.
    g.vertices.clear();
    g.indices.clear();
    const float r0 = g.inner_radius;
    // The outer radius is the middle of the tooth: half the depth goes below it and half above.
    // The defaults give a root radius of 3.65 and a tip radius of 4.35.
    const float r1 = g.outer_radius - g.tooth_depth / 2.0f;
    const float r2 = g.outer_radius + g.tooth_depth / 2.0f;
    const float h = g.width * 0.5f;
    const int teeth = g.teeth;
    // A quarter of the angle one tooth takes, 4.5 degrees for 20 teeth. With no teeth the loop
    // below does not run, and the test here avoids the division by zero.
    const float da = teeth > 0 ? (kTwoPi / static_cast<float>(teeth)) / 4.0f : 0.0f;
    // Each tooth makes 40 vertices and 22 triangles: too many teeth are refused before the lists grow.
    const uint64_t num_teeth = teeth > 0 ? uint64_t(teeth) : 0;
    char who[64];
    snprintf(who, sizeof(who), "gear generator (mesh %d)", getid());
    if (!mesh_counts_allowed(who, 40 * num_teeth, 22 * num_teeth)) return false;

    // A quad given in quad-strip order becomes two triangles.
    auto quad = [this](int q0, int q1, int q2, int q3) {
        _new_face(q0, q1, q2);
        _new_face(q1, q3, q2);
    };
    for (int i = 0; i < teeth; ++i) {
        // Start angle of tooth i, 18 degrees apart for 20 teeth. Step 4 of one tooth falls on step
        // 0 of the next, which closes the ring without gaps.
        const float a = static_cast<float>(i + i) * kPi / static_cast<float>(teeth);
        float c[5], sn[5];
        for (int k = 0; k < 5; ++k) {
            c[k] = cosf(a + static_cast<float>(k) * da);
            sn[k] = sinf(a + static_cast<float>(k) * da);
        }
        // Point at radius r on angle step k, height z, with a normal.
        auto P = [&](float r, int k, float z, const vec3& n) {
            return _new_vertex(r * c[k], r * sn[k], z, n);
        };
        // The flanks' directions, made unit so that their normals are.
        auto unit = [](float& x, float& y) {
            // A flank of zero length keeps its zero vector instead of being divided by zero.
            const float len = sqrtf(x * x + y * y);
            if (len > 0.0f) x /= len, y /= len;
        };
        // Direction along the flank that climbs from the root at step 0 to the tip at step 1; the
        // second pair runs down from step 2 to step 3.
        float u = r2 * c[1] - r1 * c[0], v = r2 * sn[1] - r1 * sn[0];
        unit(u, v);
        float u2 = r1 * c[3] - r2 * c[2], v2 = r1 * sn[3] - r2 * sn[2];
        unit(u2, v2);
        // The tooth's top spans steps 1 to 2 and the root between teeth steps 3 to 4: each faces out
        // along the middle of its span.
        const float top_angle = a + 1.5f * da, root_angle = a + 3.5f * da;

        const vec3 front(0, 0, 1), back(0, 0, -1);
        int q[6];
        // Front side from the hole to the root radius. q[0] and q[2] are the same point, so the
        // first triangle has no area, but it still counts towards the 22 per tooth.
        q[0] = P(r0, 0, h, front), q[1] = P(r1, 0, h, front), q[2] = P(r0, 0, h, front);
        q[3] = P(r1, 3, h, front), q[4] = P(r0, 4, h, front), q[5] = P(r1, 4, h, front);
        quad(q[0], q[1], q[2], q[3]);
        quad(q[2], q[3], q[4], q[5]);
        q[0] = P(r1, 0, h, front), q[1] = P(r2, 1, h, front), q[2] = P(r1, 3, h, front),
        q[3] = P(r2, 2, h, front);
        quad(q[0], q[1], q[2], q[3]);
        // The back lists the outer point before the inner one, which reverses the winding so that
        // the triangles face -z. Here q[1] and q[3] coincide, and the second triangle is the one
        // without area.
        q[0] = P(r1, 0, -h, back), q[1] = P(r0, 0, -h, back), q[2] = P(r1, 3, -h, back);
        q[3] = P(r0, 0, -h, back), q[4] = P(r1, 4, -h, back), q[5] = P(r0, 4, -h, back);
        quad(q[0], q[1], q[2], q[3]);
        quad(q[2], q[3], q[4], q[5]);
        q[0] = P(r1, 3, -h, back), q[1] = P(r2, 2, -h, back), q[2] = P(r1, 0, -h, back),
        q[3] = P(r2, 1, -h, back);
        quad(q[0], q[1], q[2], q[3]);

        // Turning a flank direction (u, v) by a quarter turn to (v, -u) makes it point out of the
        // tooth and keeps its unit length.
        const vec3 rising(v, -u, 0), top(cosf(top_angle), sinf(top_angle), 0), falling(v2, -u2, 0),
            root(cosf(root_angle), sinf(root_angle), 0);
        q[0] = P(r1, 0, h, rising), q[1] = P(r1, 0, -h, rising), q[2] = P(r2, 1, h, rising),
        q[3] = P(r2, 1, -h, rising);
        quad(q[0], q[1], q[2], q[3]);
        q[0] = P(r2, 1, h, top), q[1] = P(r2, 1, -h, top), q[2] = P(r2, 2, h, top), q[3] = P(r2, 2, -h, top);
        quad(q[0], q[1], q[2], q[3]);
        q[0] = P(r2, 2, h, falling), q[1] = P(r2, 2, -h, falling), q[2] = P(r1, 3, h, falling),
        q[3] = P(r1, 3, -h, falling);
        quad(q[0], q[1], q[2], q[3]);
        q[0] = P(r1, 3, h, root), q[1] = P(r1, 3, -h, root), q[2] = P(r1, 4, h, root),
        q[3] = P(r1, 4, -h, root);
        quad(q[0], q[1], q[2], q[3]);
        // These normals point to the axis. Step 4 has the same direction as step 0 of the next
        // tooth, so the hole is shaded as a smooth round wall, while the outer sides have one
        // normal per quad.
        const vec3 hole0(-c[0], -sn[0], 0), hole4(-c[4], -sn[4], 0);
        q[0] = P(r0, 0, -h, hole0), q[1] = P(r0, 0, h, hole0), q[2] = P(r0, 4, -h, hole4),
        q[3] = P(r0, 4, h, hole4);
        quad(q[0], q[1], q[2], q[3]);
    }

    const uint32_t nv = static_cast<uint32_t>(g.vertices.size());
    const uint32_t nf = static_cast<uint32_t>(g.indices.size() / 3);
    const bool ok = begin(this, "gear", nv, nf);
    if (ok) {
        GeometryCore* s = get_mesh_data();
        for (uint32_t j = 0; j < nv; ++j) {
            const Vertex& r = g.vertices[j];
            s->set_position(j, r.position);
            s->set_normal(j, r.normal);
            s->set_color(j, kWhite);
            // A zero outer radius would divide by zero: the map then collapses to the centre.
            const float span = r2 != 0.0f ? r2 : 1.0f;
            // Projects the gear flat along z: x = -r2 gives 0, the axis 0.5 and x = r2 gives 1.
            // Since z plays no part, front and back points at the same place share their
            // coordinates.
            s->set_uv0(j, vec4((r.position.x + span) / 2.0f / span, (r.position.y + span) / 2.0f / span, 0.0f,
                               1.0f));
        }
        for (uint32_t t = 0; t < nf; ++t)
            s->set_face_indices(t, g.indices[3 * t], g.indices[3 * t + 1], g.indices[3 * t + 2]);
    }
    // Reached whether or not begin succeeded. clear drops the elements but leaves the vectors'
    // capacity for a later generation.
    g.vertices.clear();
    g.indices.clear();
    return ok;
}

} // namespace ksc
