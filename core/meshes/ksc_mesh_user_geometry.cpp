// Two ways of filling a mesh besides the generators: blending two meshes of equal vertex count,
// and lists of vertices and triangles that a script fills and the next build turns into geometry.
#include "geometry/ksc_geometry_core.h"
#include "base/ksc_log.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_mesh_record.h"

#include <algorithm>
#include <new>

namespace ksc {

// ---- Tweening ----

int Mesh::do_linear_tweening(Mesh* a, Mesh* b, float t) {
    if (!a || !b) return 0;
    const int n = a->get_num_vertices(nullptr);
    if (n != b->get_num_vertices(nullptr)) return 0;
    // Only a differing vertex count triggers the copy of a. With equal counts this mesh keeps its
    // own faces, colours and uvs, since the loop below writes positions and normals only.
    if (get_num_vertices(nullptr) != n) copy_geometry(a);
    GeometryCore* s = get_mesh_data();
    GeometryCore* sa = a->get_mesh_data();
    GeometryCore* sb = b->get_mesh_data();
    // A copy that failed leaves fewer vertices than the sources hold: blend only what is there.
    if (!s || !sa || !sb || static_cast<int>(s->get_num_vertices()) != n) return 0;
    // Clamping keeps the blend between the two sources: t = 1.5 gives b's positions, t = 0.25
    // gives three quarters of a plus one quarter of b.
    t = std::min(std::max(t, 0.0f), 1.0f);
    const float u = 1.0f - t;
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
        s->set_position(i, sa->get_position(i) * u + sb->get_position(i) * t);
        // Mixing two unit normals shortens them, perpendicular ones at t = 0.5 to about 0.71, so
        // the sum is normalised before it is stored.
        vec3 normal = sa->get_normal_vec3(i) * u + sb->get_normal_vec3(i) * t;
        normal.normalize();
        s->set_normal(i, normal);
    }
    return 1;
}

// ---- User geometry ----

Mesh::MeshBuildUserGeometryData* Mesh::_user_geometry_get(bool create) {
    if (!_mesh->user_geometry && create) _mesh->user_geometry = new (std::nothrow) MeshBuildUserGeometryData;
    return _mesh->user_geometry;
}

// Returns the new vertex's index in the list, the number that faces and the setters below refer
// to, or -1 when the lists could not be allocated. Attributes other than the position get
// defaults, such as white for the colour, until a setter replaces them.
int Mesh::user_geometry_add_vertex(const vec4& position) {
    MeshBuildUserGeometryData* ug = _user_geometry_get(true);
    if (!ug) return -1;
    Vertex v;
    v.position = position;
    v.uv0 = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    v.normal = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    v.color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    ug->vertices.push_back(v);
    update_build_state(true);
    return static_cast<int>(ug->vertices.size()) - 1;
}

namespace {

// Replaces one attribute of listed vertex i and raises the build state; 0 without lists or past them.
int set_listed(Mesh* mesh, Mesh::MeshBuildUserGeometryData* ug, unsigned int i, vec4 Vertex::*field,
               const vec4& value) {
    if (!ug || i >= ug->vertices.size()) return 0;
    ug->vertices[i].*field = value;
    mesh->update_build_state(true);
    return 1;
}

} // namespace

// The four setters read the pointer to the lists directly instead of calling
// _user_geometry_get(true), so a call before anything was added returns 0 and allocates nothing.
int Mesh::user_geometry_set_vertex_position(unsigned int i, const vec4& v) {
    return set_listed(this, _mesh->user_geometry, i, &Vertex::position, v);
}
int Mesh::user_geometry_set_vertex_color(unsigned int i, const vec4& v) {
    return set_listed(this, _mesh->user_geometry, i, &Vertex::color, v);
}
int Mesh::user_geometry_set_vertex_normal(unsigned int i, const vec4& v) {
    return set_listed(this, _mesh->user_geometry, i, &Vertex::normal, v);
}
int Mesh::user_geometry_set_vertex_uv0(unsigned int i, const vec4& v) {
    return set_listed(this, _mesh->user_geometry, i, &Vertex::uv0, v);
}

// The indices are not checked here, so a face may be added before the vertices it names;
// _user_geometry_build checks them once the lists are complete.
int Mesh::user_geometry_add_face32(unsigned long a, unsigned long b, unsigned long c) {
    MeshBuildUserGeometryData* ug = _user_geometry_get(true);
    if (!ug) return 0;
    FaceU32 f;
    f.a = static_cast<uint32_t>(a);
    f.b = static_cast<uint32_t>(b);
    f.c = static_cast<uint32_t>(c);
    ug->faces32.push_back(f);
    update_build_state(true);
    return 1;
}

// Indices handed out by user_geometry_add_vertex are void after this: the next add starts a new
// list at 0.
int Mesh::user_geometry_cleanup() {
    if (!_mesh->user_geometry) return 0;
    delete _mesh->user_geometry;
    _mesh->user_geometry = nullptr;
    return 1;
}

// Success drops the lists, so a later build without new entries stops at the first check, before
// free_mesh_data, and keeps the geometry already built. A failure past that check leaves the lists
// in place for another try, but the previous geometry has been freed by then.
int Mesh::_user_geometry_build() {
    MeshBuildUserGeometryData* ug = _mesh->user_geometry;
    if (!ug) return 0;
    free_mesh_data();
    const size_t n = ug->vertices.size();
    const size_t m = ug->faces32.size();
    if (n == 0 || m == 0) return 0;
    // A triangle naming a vertex that is not listed would send the GPU past the vertex buffer.
    for (size_t f = 0; f < m; ++f) {
        const FaceU32& t = ug->faces32[f];
        if (t.a >= n || t.b >= n || t.c >= n) {
            LogMgr::get()->tracef_error("Mesh %s(%d) - user geometry face %lu names a vertex past the %lu "
                                        "listed vertices: not built.",
                                        get_name(), getid(), static_cast<unsigned long>(f),
                                        static_cast<unsigned long>(n));
            return 0;
        }
    }
    // The count has to be set before alloc_vertex_data, which takes no size of its own.
    set_vertex_alloc_params_num_vertices(static_cast<unsigned int>(n));
    if (!alloc_vertex_data()) return 0;
    if (alloc_face_data(static_cast<unsigned int>(m), false) != 1) return 0;
    GeometryCore* s = get_mesh_data();
    for (uint32_t i = 0; i < n; ++i) {
        const Vertex& v = ug->vertices[i];
        // Position and normal go in as three components, so a w given with them is dropped here;
        // colour and uv0 keep all four.
        s->set_position(i, vec3(v.position.x, v.position.y, v.position.z));
        s->set_normal(i, vec3(v.normal.x, v.normal.y, v.normal.z));
        s->set_color(i, v.color);
        s->set_uv0(i, v.uv0);
    }
    for (uint32_t f = 0; f < m; ++f)
        s->set_face_indices(f, ug->faces32[f].a, ug->faces32[f].b, ug->faces32[f].c);
    user_geometry_cleanup();
    return 1;
}

} // namespace ksc
