// Steps every procedural generator shares: the build protocol around its builder, the common
// start of a builder, and vertex and quad-edge writes into the store.
#pragma once

#include "geometry/ksc_geometry_core.h"
#include "base/ksc_limits.h"
#include "meshes/ksc_mesh.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace ksc {
namespace mesh_gen {

// Runs `builder` when the build state is set (clearing it first); a failed builder fails the build.
template <typename Builder> int build_with(Mesh* mesh, Builder builder) {
    if (mesh->get_build_state()) {
        mesh->update_build_state(false);
        if (!builder()) return 0;
    }
    return mesh->Mesh::_build();
}

// Drops the old geometry and allocates `num_vertices` vertices and `num_faces` triangles in the
// index width the store chooses; false when either allocation fails. Counts above the mesh limits
// (ksc_limits.h) are refused with an error line naming the generator, before anything is dropped.
inline bool begin(Mesh* mesh, const char* generator, uint64_t num_vertices, uint64_t num_faces) {
    char who[128];
    snprintf(who, sizeof(who), "%s generator (mesh %d)", generator, mesh->getid());
    if (!mesh_counts_allowed(who, num_vertices, num_faces)) return false;
    mesh->free_mesh_data();
    mesh->set_vertex_alloc_params_num_vertices(static_cast<unsigned int>(num_vertices));
    if (!mesh->alloc_vertex_data()) return false;
    return mesh->alloc_face_data(static_cast<unsigned int>(num_faces), false) == 1;
}

// One vertex: position and normal as three components, colour and texture coordinate as four.
inline void put_vertex(GeometryCore* s, uint32_t i, const vec3& position, const vec3& normal, const vec4& uv,
                       const vec4& color) {
    s->set_position(i, position);
    s->set_normal(i, normal);
    s->set_uv0(i, uv);
    s->set_color(i, color);
}

// Appends quad edges at `*cursor` in a list made by alloc_quad_edge_data; nothing past its end.
inline void put_quad_edges(GeometryCore* s, uint32_t* cursor, uint32_t a, uint32_t b, uint32_t c,
                           uint32_t d) {
    int32_t* edges = s->get_quad_edge_data_ptr();
    const uint32_t pairs[8] = {a, b, b, c, c, d, d, a};
    for (uint32_t e : pairs) {
        if (!edges || *cursor >= s->get_quad_edge_data_size()) return;
        edges[(*cursor)++] = static_cast<int32_t>(e);
    }
}

// Gives each vertex of a triangle list the normal of the faces around it, each face weighted by its
// area, so that it agrees with them; the mesh's child objects are left alone.
inline void put_face_normals(Mesh* mesh) {
    GeometryCore* s = mesh->get_mesh_data();
    if (!s) return;
    const uint32_t nv = s->get_num_vertices();
    std::vector<vec3> sum(nv, vec3(0.0f, 0.0f, 0.0f));
    for (uint32_t f = 0; f < s->get_num_faces(); ++f) {
        unsigned v[3] = {0, 0, 0};
        mesh->get_face_indexes(f, &v[0], &v[1], &v[2]);
        if (v[0] >= nv || v[1] >= nv || v[2] >= nv) continue;
        const vec3 p0 = s->get_position(v[0]);
        const vec3 turn = (s->get_position(v[1]) - p0).cross(s->get_position(v[2]) - p0);
        for (unsigned k : v)
            sum[k] = sum[k] + turn;
    }
    for (uint32_t i = 0; i < nv; ++i) {
        sum[i].normalize();
        s->set_normal(i, sum[i]);
    }
}

// The cells of a grid of `rows` x `cols` cells whose rows hold cols + 1 points, in row order:
// f(a, b, c, d) with a the cell's first corner, b = a + 1, c = a + cols + 1 (next row), d = c + 1.
template <typename F> void for_each_cell(uint32_t rows, uint32_t cols, F f) {
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < cols; ++i) {
            const uint32_t a = j * (cols + 1) + i;
            f(a, a + 1, a + cols + 1, a + cols + 2);
        }
}

const vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kDegToRad = 0.017453292f;

} // namespace mesh_gen
} // namespace ksc
