// ksc::Mesh::voxelize: the mesh's triangles handed to the voxelizer and its cubes written back.
#include "meshes/ksc_mesh.h"

#include "base/ksc_limits.h"
#include "meshes/ksc_mesh_gen_util.h"
#include "base/ksc_voxelizer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace ksc {

namespace {

struct VxMeshFree {
    void operator()(vx_mesh* m) const { vx_mesh_free(m); }
};
using VxMeshPtr = std::unique_ptr<vx_mesh, VxMeshFree>;

// The mesh's triangles as 32-bit indices into a voxelizer mesh; null when memory runs out.
VxMeshPtr to_vx_mesh(const Mesh* mesh, GeometryCore* g) {
    const uint32_t nv = g->get_num_vertices(), nf = g->get_num_faces();
    VxMeshPtr in(vx_mesh_alloc(int(nv), int(nf * 3)));
    if (!in) return in;
    for (uint32_t i = 0; i < nv; ++i) {
        const vec3 p = g->get_position(i);
        const vec4 uv = g->get_uv0(i);
        in->vertices[i] = vx_vertex{p.x, p.y, p.z, uv.x, uv.y};
    }
    for (uint32_t f = 0; f < nf; ++f) {
        uint32_t* t = in->indices + 3 * size_t(f);
        mesh->face_get_vertex_indices(f, &t[0], &t[1], &t[2]);
    }
    return in;
}

} // namespace

bool Mesh::voxelize(float sx, float sy, float sz, float precision) {
    GeometryCore* g = get_mesh_data();
    if (!g || g->get_num_vertices() == 0 || g->get_num_faces() == 0) return false;
    // A raw index list is no triangle array the voxelizer could read.
    if (g->get_index_list_ptr()) return false;
    if (!(sx > 0.0f) || !(sy > 0.0f) || !(sz > 0.0f)) return false;

    VxMeshPtr in = to_vx_mesh(this, g);
    if (!in) return false;
    // A fine grid over a large mesh would test cells for minutes: refused before the work starts.
    const double cells = vx_voxelize_cell_count(in.get(), sx, sy, sz);
    char who[96];
    snprintf(who, sizeof(who), "Mesh %d - voxelize", getid());
    const uint64_t counted = std::isfinite(cells) && cells < 1.8e19 ? uint64_t(cells) : UINT64_MAX;
    if (!count_allowed(who, "grid cells", counted, VOXEL_MAX_CELLS)) return false;
    VxMeshPtr out(vx_voxelize(in.get(), sx, sy, sz, precision));
    in.reset();
    if (!out) return false;

    if (!mesh_gen::begin(this, "voxelize", out->num_vertices, out->num_indices / 3)) return false;
    g = get_mesh_data();

    for (uint32_t i = 0; i < out->num_vertices; ++i) {
        const vx_vertex& v = out->vertices[i];
        g->set_position(i, vec4(v.x, v.y, v.z, 1.0f));
        g->set_uv0(i, vec4(v.u, v.v, 0.0f, 1.0f));
    }
    vec4* face_normals = g->get_face_normals_ptr();
    auto normal = [&](uint32_t k) {
        const vx_vertex& n = out->normals[out->normal_indices[k]];
        return vec4(n.x, n.y, n.z, 0.0f);
    };
    for (uint32_t j = 0; j < out->num_indices / 3; ++j) {
        const uint32_t k = 3 * j;
        g->set_face_indices(j, out->indices[k], out->indices[k + 1], out->indices[k + 2]);
        g->set_normal(out->indices[k], normal(k));
        if (face_normals) face_normals[j] = normal(k);
        g->set_normal(out->indices[k + 1], normal(k + 1));
        g->set_normal(out->indices[k + 2], normal(k + 2));
    }
    return true;
}

} // namespace ksc
