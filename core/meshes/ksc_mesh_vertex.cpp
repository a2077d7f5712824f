// CPU-side editing and analysis of a mesh's vertices and faces: single vertex and face access,
// whole-mesh moves and colours, normals, the bounding volume, vertex particles, log dumps and the
// face reordering for the vertex cache. Everything goes through the store's own accessors, so both
// vertex layouts and both index widths are served.
#include "geometry/ksc_geometry_core.h"
#include "base/ksc_log.h"
#include "meshes/ksc_mesh.h"
#include "base/ksc_quat.h"
#include "base/ksc_triangle_order.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace ksc {

namespace {

// Covers a null store too, so callers can pass the result of get_mesh_data() as it is.
bool has_vertices(GeometryCore* s) {
    return s && s->get_num_vertices() > 0;
}

// Triangles the normal operations can read: a raw index list has none.
bool has_triangles(GeometryCore* s) {
    // A face count alone is not enough, because read_face dereferences one of the two face arrays.
    return s && s->get_num_faces() > 0 && !s->get_index_list_ptr() &&
           (s->get_faces_u16_ptr() || s->get_faces_u32_ptr());
}

// Makes no checks of its own: callers test has_triangles first and keep f below get_num_faces().
// 16-bit indices are widened, so the rest of the code handles both widths as 32-bit values.
void read_face(GeometryCore* s, uint32_t f, uint32_t& a, uint32_t& b, uint32_t& c) {
    if (s->get_index_type_bits() == 16) {
        const FaceU16& t = s->get_faces_u16_ptr()[f];
        a = t.a, b = t.b, c = t.c;
    } else {
        const FaceU32& t = s->get_faces_u32_ptr()[f];
        a = t.a, b = t.b, c = t.c;
    }
}

vec3 triangle_normal(GeometryCore* s, uint32_t a, uint32_t b, uint32_t c) {
    const vec3 p0 = s->get_position(a), p1 = s->get_position(b), p2 = s->get_position(c);
    // Both edges start at p1. Corners (0,0,0), (1,0,0), (0,1,0) give (-1,1,0) x (-1,0,0) =
    // (0,0,1), so the normal points to the side from which the corners run counter-clockwise.
    // Reversing the corner order, as flip_faces does, reverses the sign.
    vec3 n = (p2 - p1).cross(p0 - p1);
    n.normalize();
    return n;
}

} // namespace

// ---- Vertex and face access ----

Vertex* Mesh::get_vertex(unsigned int index) {
    // Null when there is no store or it holds no vertices, so the result needs a test before use.
    GeometryCore* s = get_mesh_data();
    return has_vertices(s) ? s->get_vertex(index) : nullptr;
}

Vertex Mesh::get_vertex_v2(unsigned int index) {
    GeometryCore* s = get_mesh_data();
    return has_vertices(s) ? s->get_vertex_v2(index) : Vertex();
}

void Mesh::set_vertex_position(unsigned int i, const vec4& p) {
    if (GeometryCore* s = get_mesh_data()) s->set_position(i, p);
}

vec4 Mesh::get_vertex_position(unsigned int i) const {
    GeometryCore* s = get_mesh_data();
    if (!s) return vec4(0.0f, 0.0f, 0.0f, 1.0f);
    vec4 p = s->get_position_4f(i);
    // w is reported as 1 whatever the store holds, so a value written by set_vertex_position_w
    // does not show up here.
    p.w = 1.0f;
    return p;
}

void Mesh::set_vertex_position_w(unsigned int i, float w) {
    GeometryCore* s = get_mesh_data();
    if (!s) return;
    // The position is read with all four components and written back whole, so x, y and z survive
    // the change of w.
    vec4 p = s->get_position_4f(i);
    p.w = w;
    s->set_position(i, p);
}

int Mesh::get_vertex_absolute_position(unsigned int i, vec4* out) {
    GeometryCore* s = get_mesh_data();
    // On failure the result is 0 and *out keeps its old value.
    if (!out || !s || i >= s->get_num_vertices()) return 0;
    // The stored w is left out and replaced by 1 below, so the translation of the transform
    // applies in full.
    const vec3 p = s->get_position(i);
    *out = get_absolute_transform() * vec4(p.x, p.y, p.z, 1.0f);
    return 1;
}

int Mesh::get_vertex_absolute_normal(unsigned int i, vec4* out) {
    GeometryCore* s = get_mesh_data();
    if (!out || !s || i >= s->get_num_vertices()) return 0;
    *out = get_absolute_transform() * s->get_normal(i);
    return 1;
}

void Mesh::set_vertex_normal(unsigned int i, const vec4& n) {
    if (GeometryCore* s = get_mesh_data()) s->set_normal(i, vec3(n.x, n.y, n.z));
}

vec4 Mesh::get_vertex_normal(unsigned int i) const {
    GeometryCore* s = get_mesh_data();
    if (!s) return vec4(0.0f, 0.0f, 0.0f, 0.0f);
    vec4 n = s->get_normal(i);
    // w = 0 makes this a direction: multiplied by a transform, it is not moved by the translation.
    n.w = 0.0f;
    return n;
}

void Mesh::set_vertex_tangent(unsigned int i, const vec4& t) {
    if (GeometryCore* s = get_mesh_data()) s->set_tangent(i, t);
}

vec4 Mesh::get_vertex_tangent(unsigned int i) const {
    GeometryCore* s = get_mesh_data();
    return s ? s->get_tangent(i) : vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

void Mesh::set_vertex_color(unsigned int i, const vec4& c) {
    if (GeometryCore* s = get_mesh_data()) s->set_color(i, c);
}

vec4 Mesh::get_vertex_color(unsigned int i) const {
    GeometryCore* s = get_mesh_data();
    return s ? s->get_color(i) : vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

void Mesh::set_vertex_uv(unsigned int i, const vec4& uv, unsigned int set) {
    GeometryCore* s = get_mesh_data();
    if (!s) return;
    // Only sets 0 and 1 are written and other numbers are ignored, whereas get_vertex_uv answers
    // any number but 1 from uv0.
    if (set == 0)
        s->set_uv0(i, uv);
    else if (set == 1)
        s->set_uv1(i, uv);
}

vec4 Mesh::get_vertex_uv(unsigned int i, unsigned int set) const {
    GeometryCore* s = get_mesh_data();
    if (!s) return vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return set == 1 ? s->get_uv1(i) : s->get_uv0(i);
}

void Mesh::set_vertex_attrib_element(unsigned int array, unsigned int i, const vec4& v) {
    if (GeometryCore* s = get_mesh_data()) s->set_vertex_attrib_element(array, i, v);
}

vec4 Mesh::get_vertex_attrib_element(unsigned int array, unsigned int i) const {
    GeometryCore* s = get_mesh_data();
    return s ? s->get_vertex_attrib_element(array, i) : vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Hands back the result of the store's update for that attribute. 0 also stands for a mesh without
// a store and for a type that has no case here.
int Mesh::update_vertex_attrib_buffer(VERTEX_ATTRIB_TYPE a, vec4* src) {
    GeometryCore* s = get_mesh_data();
    if (!s) return 0;
    switch (a) {
    case VERTEX_ATTRIB_POSITION:
        return s->update_position_buffer(src);
    case VERTEX_ATTRIB_UV0:
        return s->update_uv0_buffer(src);
    case VERTEX_ATTRIB_NORMAL:
        return s->update_normal_buffer(src);
    case VERTEX_ATTRIB_COLOR:
        return s->update_color_buffer(src);
    case VERTEX_ATTRIB_UV1:
        return s->update_uv1_buffer(src);
    case VERTEX_ATTRIB_TANGENT:
        return s->update_tangent_buffer(src);
    }
    return 0;
}

int Mesh::update_vertex_attrib_sub_buffer(VERTEX_ATTRIB_TYPE a, vec4* src, unsigned int first,
                                          unsigned int count) {
    GeometryCore* s = get_mesh_data();
    if (!s) return 0;
    switch (a) {
    case VERTEX_ATTRIB_POSITION:
        return s->update_position_subbuffer(src, first, count);
    case VERTEX_ATTRIB_UV0:
        return s->update_uv0_subbuffer(src, first, count);
    case VERTEX_ATTRIB_NORMAL:
        return s->update_normal_subbuffer(src, first, count);
    case VERTEX_ATTRIB_COLOR:
        return s->update_color_subbuffer(src, first, count);
    case VERTEX_ATTRIB_UV1:
        return s->update_uv1_subbuffer(src, first, count);
    case VERTEX_ATTRIB_TANGENT:
        return s->update_tangent_subbuffer(src, first, count);
    }
    return 0;
}

void Mesh::set_face_indexes(unsigned int f, unsigned int a, unsigned int b, unsigned int c) {
    GeometryCore* s = get_mesh_data();
    if (!has_triangles(s) || f >= s->get_num_faces()) return;
    s->set_face_indices(f, a, b, c);
    // The face list is flagged as changed after the edit, as flip_faces does after its swaps.
    s->ib_update_faces_list_set_state(true);
}

// When the mesh has no readable triangles or f is out of range the outputs are not written, so the
// caller should preset them. A null pointer just skips that corner.
void Mesh::get_face_indexes(unsigned int f, unsigned int* a, unsigned int* b, unsigned int* c) const {
    GeometryCore* s = get_mesh_data();
    if (!has_triangles(s) || f >= s->get_num_faces()) return;
    uint32_t x, y, z;
    read_face(s, f, x, y, z);
    if (a) *a = x;
    if (b) *b = y;
    if (c) *c = z;
}

vec4 Mesh::get_face_normal(unsigned int f) const {
    GeometryCore* s = get_mesh_data();
    // The array of face normals is optional. compute_faces_normal and compute_vertices_normal fill
    // it with w = 0, while the fallback returned here has w = 1.
    if (!s || !s->get_face_normals_ptr() || f >= s->get_num_faces()) return vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return s->get_face_normals_ptr()[f];
}

// ---- Whole-mesh edits ----

void Mesh::translate_vertices_position(const vec4& v, Node*) {
    GeometryCore* s = get_mesh_data();
    if (!has_vertices(s)) return;
    for (uint32_t i = 0; i < s->get_num_vertices(); ++i) {
        const vec3 p = s->get_position(i);
        s->set_position(i, vec3(p.x + v.x, p.y + v.y, p.z + v.z));
    }
    // The node argument is unused: the base class receives this mesh instead. A mesh without
    // vertices has returned before this call, so the base class's part is skipped as well.
    // Scaling, rotating and flipping normals follow the same pattern.
    Object::translate_vertices_position(v, this);
}

void Mesh::translate_vertices_position(const vec3& v, Node* node) {
    translate_vertices_position(vec4(v.x, v.y, v.z, 1.0f), node);
}

// Normals are not touched. Unequal factors such as (2, 1, 1) tilt slanted faces, so the normals
// need computing again afterwards.
void Mesh::scale_vertices_position(const vec4& v, Node*) {
    GeometryCore* s = get_mesh_data();
    if (!has_vertices(s)) return;
    for (uint32_t i = 0; i < s->get_num_vertices(); ++i) {
        const vec3 p = s->get_position(i);
        s->set_position(i, vec3(p.x * v.x, p.y * v.y, p.z * v.z));
    }
    Object::scale_vertices_position(v, this);
}

// Turns positions only; the stored normals keep their old directions until they are recomputed.
void Mesh::rotate_vertices_position(const quat& q, Node*) {
    GeometryCore* s = get_mesh_data();
    if (!has_vertices(s)) return;
    for (uint32_t i = 0; i < s->get_num_vertices(); ++i)
        s->set_position(i, q * s->get_position(i));
    Object::rotate_vertices_position(q, this);
}

void Mesh::rotate_vertices_position(float x, float y, float z, Node* node) {
    quat q;
    q.from_euler(x, y, z);
    rotate_vertices_position(q, node);
}

// Swapping a and c reverses the winding, (0, 1, 2) becoming (2, 1, 0), while b stays. The vertex
// normals are not changed; flip_vertex_normals does that separately.
void Mesh::flip_faces(Node* node) {
    GeometryCore* s = get_mesh_data();
    if (s && !s->get_index_list_ptr()) {
        for (uint32_t f = 0; f < s->get_num_faces(); ++f) {
            if (s->get_index_type_bits() == 16 && s->get_faces_u16_ptr())
                std::swap(s->get_faces_u16_ptr()[f].a, s->get_faces_u16_ptr()[f].c);
            else if (s->get_faces_u32_ptr())
                std::swap(s->get_faces_u32_ptr()[f].a, s->get_faces_u32_ptr()[f].c);
        }
    }
    if (s) s->ib_update_faces_list_set_state(true);
    Object::flip_faces(node);
}

void Mesh::flip_vertex_normals(Node*) {
    GeometryCore* s = get_mesh_data();
    if (!has_vertices(s)) return;
    for (uint32_t i = 0; i < s->get_num_vertices(); ++i) {
        const vec3 n = s->get_normal_vec3(i);
        s->set_normal(i, vec3(-n.x, -n.y, -n.z));
    }
    Object::flip_vertex_normals(this);
}

// ---- Normals ----

bool Mesh::compute_faces_normal(Node*) {
    GeometryCore* s = get_mesh_data();
    if (!s || s->get_index_list_ptr()) return false;
    const uint32_t nv = s->get_num_vertices();
    // A mesh without faces is read as a plain run of triangles and gets real faces, which remain
    // afterwards: 9 vertices give (0,1,2), (3,4,5) and (6,7,8). A count that is not a multiple of
    // 3 fails before anything is allocated.
    if (s->get_num_faces() == 0) {
        if (nv == 0 || nv % 3 != 0) return false;
        if (alloc_face_data(nv / 3, false) != 1) return false;
        for (uint32_t f = 0; f < nv / 3; ++f)
            s->set_face_indices(f, 3 * f, 3 * f + 1, 3 * f + 2);
    }
    if (!has_triangles(s)) return false;
    // Fetched only after the possible alloc_face_data above, so that it belongs to the current
    // face data.
    vec4* normals = s->get_face_normals_ptr();
    for (uint32_t f = 0; f < s->get_num_faces(); ++f) {
        uint32_t a, b, c;
        read_face(s, f, a, b, c);
        // A face naming a missing vertex has no normal to give.
        if (a >= nv || b >= nv || c >= nv) continue;
        const vec3 n = triangle_normal(s, a, b, c);
        if (normals) normals[f] = vec4(n.x, n.y, n.z, 0.0f);
        // Each face overwrites the normals of its corners, so a vertex shared by several faces
        // ends up with the normal of the last one. A faceted look therefore needs vertices that
        // are not shared; compute_vertices_normal gives the smooth result.
        s->set_normal(a, n);
        s->set_normal(b, n);
        s->set_normal(c, n);
    }
    return Object::compute_faces_normal(this);
}

bool Mesh::compute_vertices_normal(Node*) {
    GeometryCore* s = get_mesh_data();
    if (!has_vertices(s) || !has_triangles(s)) return false;
    const uint32_t nv = s->get_num_vertices();
    // First pass: every face adds its unit normal to its three corners, so a small face weighs as
    // much as a large one. Second pass: the sums become vertex normals. Two faces facing (1,0,0)
    // and (0,1,0) give a shared vertex about (0.71, 0.71, 0).
    std::vector<int> counter(nv, 0);
    std::vector<vec3> sum(nv, vec3(0.0f, 0.0f, 0.0f));
    vec4* normals = s->get_face_normals_ptr();
    for (uint32_t f = 0; f < s->get_num_faces(); ++f) {
        uint32_t v[3];
        read_face(s, f, v[0], v[1], v[2]);
        // Limits indices to the last vertex, which keeps the accesses to sum and counter inside
        // their arrays: with 4 vertices, index 9 is taken as 3.
        for (uint32_t& k : v)
            k = std::min(k, nv - 1);
        const vec3 n = triangle_normal(s, v[0], v[1], v[2]);
        if (normals) normals[f] = vec4(n.x, n.y, n.z, 0.0f);
        for (uint32_t k : v) {
            sum[k] = sum[k] + n;
            ++counter[k];
        }
    }
    for (uint32_t i = 0; i < nv; ++i) {
        // A vertex that no face uses keeps its normal, and the division below never sees a zero
        // count.
        if (counter[i] == 0) continue;
        vec3 n = sum[i] * (1.0f / static_cast<float>(counter[i]));
        n.normalize();
        s->set_normal(i, n);
    }
    Object::compute_vertices_normal(this);
    return true;
}

bool Mesh::average_vertices_normal(float threshold, Node*) {
    GeometryCore* s = get_mesh_data();
    if (!has_vertices(s) || s->get_num_faces() == 0) return false;
    const uint32_t nv = s->get_num_vertices();
    // Vertices at about the same position, such as the two sides of a seam, get one common normal.
    // The first vertex not yet done gathers its partners among the later ones, and done keeps a
    // vertex from joining a second group. The search compares pairs, so its time grows with the
    // square of the vertex count.
    std::vector<char> done(nv, 0);
    std::vector<uint32_t> partners;
    for (uint32_t i = 0; i < nv; ++i) {
        if (done[i]) continue;
        const vec3 p = s->get_position(i);
        vec3 n = s->get_normal_vec3(i);
        partners.clear();
        for (uint32_t j = i + 1; j < nv; ++j) {
            // Distance is judged against the group's first vertex, not from partner to partner, so
            // a chain of close vertices does not grow into one group.
            if (done[j] || !s->get_position(j).is_equal(p, threshold)) continue;
            partners.push_back(j);
            n = n + s->get_normal_vec3(j);
        }
        if (partners.empty()) continue;
        // The + 1 counts vertex i itself, which is not in partners: two partners make an average
        // over three normals.
        n = n * (1.0f / static_cast<float>(partners.size() + 1));
        n.normalize();
        s->set_normal(i, n);
        done[i] = 1;
        for (uint32_t j : partners) {
            s->set_normal(j, n);
            done[j] = 1;
        }
    }
    return Object::average_vertices_normal(threshold, this);
}

// ---- Bounding volume ----

bool Mesh::_bounding_volume_compute() {
    GeometryCore* s = get_mesh_data();
    if (!has_vertices(s)) return false;
    // Starts from the first vertex rather than from zero, so a mesh lying away from the origin
    // does not get a box stretched to it.
    vec3 lo = s->get_position(0), hi = lo;
    for (uint32_t i = 1; i < s->get_num_vertices(); ++i) {
        const vec3 p = s->get_position(i);
        lo = vec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = vec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const vec3 centre = (hi - lo) * 0.5f + lo;
    // The radius reaches from the box's centre to the farthest vertex, which can be less than half
    // the box diagonal. For the corners (1,0,0), (-1,0,0), (0,1,0) and (0,-1,0) it is 1, where
    // half the diagonal is about 1.41. This needs a second pass because the centre is known only
    // after the first.
    float radius = 0.0f;
    for (uint32_t i = 0; i < s->get_num_vertices(); ++i)
        radius = std::max(radius, (s->get_position(i) - centre).length());
    bounding_volume_set_sphere_radius(radius);
    bounding_volume_set_aabb_min(vec4(lo.x, lo.y, lo.z, 1.0f));
    bounding_volume_set_aabb_max(vec4(hi.x, hi.y, hi.z, 1.0f));
    return true;
}

bool Mesh::_update_bounding_sphere() {
    return _bounding_volume_compute();
}

// ---- Dumps ----

void Mesh::dump_all_vertices() {
    LogMgr* log = LogMgr::get();
    log->simple_tracef("Dump vertices - object: %s (id: %d)", get_name(), getid());
    log->simple_tracef("# of vertices: %d", get_num_vertices(nullptr));
    GeometryCore* s = get_mesh_data();
    for (uint32_t i = 0; s && i < s->get_num_vertices(); ++i) {
        const vec3 p = s->get_position(i);
        log->simple_tracef("vertex %d: <%.3f ; %.3f ; %.3f>", static_cast<int>(i), p.x, p.y, p.z);
    }
}

void Mesh::dump_all_faces() {
    LogMgr* log = LogMgr::get();
    log->simple_tracef("Dump faces - object: %s (id: %d)", get_name(), getid());
    log->simple_tracef("# of faces: %d", get_num_faces(nullptr));
    GeometryCore* s = get_mesh_data();
    // The header and the face count are logged before this test, so a mesh with a raw index list
    // still shows its count but no triangles.
    if (!has_triangles(s)) return;
    for (uint32_t f = 0; f < s->get_num_faces(); ++f) {
        uint32_t a, b, c;
        read_face(s, f, a, b, c);
        log->simple_tracef("face %d: <%d ; %d ; %d>", static_cast<int>(f), static_cast<int>(a),
                           static_cast<int>(b), static_cast<int>(c));
    }
}

// ---- Face reordering ----

int Mesh::optimize_faces(int cache_size) {
    GeometryCore* s = get_mesh_data();
    if (!has_triangles(s)) return 1;
    const uint32_t nf = s->get_num_faces();
    const uint32_t nv = s->get_num_vertices();
    // The size is cut to 16 bits first and then capped at 64: 32 stays 32, 100 becomes 64, and -1
    // turns into 65535 and so also 64.
    const uint16_t cache = static_cast<uint16_t>(std::min<uint32_t>(static_cast<uint16_t>(cache_size), 64u));

    std::vector<uint32_t> in(size_t(nf) * 3);
    for (uint32_t f = 0; f < nf; ++f) {
        read_face(s, f, in[3 * f], in[3 * f + 1], in[3 * f + 2]);
        // All indices are checked before the store is written, so a refusal leaves the mesh as it
        // was.
        if (in[3 * f] >= nv || in[3 * f + 1] >= nv || in[3 * f + 2] >= nv) {
            LogMgr::get()->tracef_error(
                "Mesh %s(%d) - face %u names a vertex past the %u vertices: faces not "
                "reordered.",
                get_name(), getid(), f, nv);
            return 0;
        }
    }
    // The optimiser runs at the store's own index width.
    const uint32_t num_indices = static_cast<uint32_t>(in.size());
    std::vector<uint32_t> out(in.size());
    if (s->get_index_type_bits() == 16) {
        // Narrowing loses nothing, because these values were read from 16-bit faces.
        const std::vector<uint16_t> in16(in.begin(), in.end());
        std::vector<uint16_t> out16(in.size());
        Forsyth::OptimizeFaces(in16.data(), num_indices, nv, 0, out16.data(), cache);
        out.assign(out16.begin(), out16.end());
    } else {
        Forsyth::OptimizeFaces(in.data(), num_indices, nv, 0u, out.data(), cache);
    }

    // Where each face went, so its normal and material follow it.
    std::vector<uint32_t> source(nf);
    {
        std::vector<uint64_t> keys(nf);
        std::vector<uint32_t> order(nf);
        for (uint32_t f = 0; f < nf; ++f)
            order[f] = f;
        // Faces are matched by their exact corner triple. This holds only while the optimiser
        // returns the same triangles with their corners in the same order; a rotated triple,
        // (1,2,0) for (0,1,2), would not be found.
        auto key = [](const uint32_t* t) { return std::make_tuple(t[0], t[1], t[2]); };
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t x, uint32_t y) { return key(&in[3 * x]) < key(&in[3 * y]); });
        // Each output face is found among the input faces; equal triangles are taken in turn.
        std::vector<char> taken(nf, 0);
        for (uint32_t f = 0; f < nf; ++f) {
            // The search compares an input face with an output face, both reduced to their
            // triples, and lands on the first of any equal input faces.
            auto it = std::lower_bound(order.begin(), order.end(), f, [&](uint32_t x, uint32_t probe) {
                return key(&in[3 * x]) < key(&out[3 * probe]);
            });
            // Steps past equal triangles that are already assigned. If input faces 2 and 5 are
            // identical, the first matching output face takes 2 and the next takes 5, so no normal
            // or material is used twice.
            while (taken[*it])
                ++it;
            taken[*it] = 1;
            source[f] = *it;
        }
    }

    vec4* normals = s->get_face_normals_ptr();
    int32_t* materials = s->get_face_materials_ptr();
    // Both arrays are rewritten in place below, so the old values are copied first; otherwise a
    // later face could read an entry already replaced. If the optimiser turns faces A, B, C into
    // C, A, B, source is 2, 0, 1 and face 0 takes the old entry 2. A missing array gives an empty
    // copy that is not read.
    std::vector<vec4> old_normals(normals ? normals : nullptr, normals ? normals + nf : nullptr);
    std::vector<int32_t> old_materials(materials ? materials : nullptr, materials ? materials + nf : nullptr);
    for (uint32_t f = 0; f < nf; ++f) {
        s->set_face_indices(f, out[3 * f], out[3 * f + 1], out[3 * f + 2]);
        if (normals) normals[f] = old_normals[source[f]];
        if (materials) materials[f] = old_materials[source[f]];
    }
    return 1;
}

// ---- Vertex particles ----

vec4* Mesh::get_vertex_particles() const {
    // A non-null result implies that the store exists, which is why the particle functions below
    // use get_mesh_data() without testing it again.
    GeometryCore* s = get_mesh_data();
    return s ? s->get_vertex_particles_ptr() : nullptr;
}

void Mesh::set_vertex_particle(unsigned int i, const vec4& p) {
    vec4* particles = get_vertex_particles();
    if (particles && i < get_mesh_data()->get_num_vertices()) particles[i] = p;
}

void Mesh::set_vertex_particle_w(unsigned int i, float w) {
    vec4* particles = get_vertex_particles();
    if (particles && i < get_mesh_data()->get_num_vertices()) particles[i].w = w;
}

void Mesh::set_vertices_particle_w(float w) {
    vec4* particles = get_vertex_particles();
    if (!particles) return;
    for (uint32_t i = 0; i < get_mesh_data()->get_num_vertices(); ++i)
        particles[i].w = w;
}

// Copies all four components, so it also replaces each particle's w. Call it before
// set_vertices_particle_w or the attach functions, or the values they set are lost.
int Mesh::update_vertex_particle_from_position() {
    vec4* particles = get_vertex_particles();
    if (!particles) return 0;
    GeometryCore* s = get_mesh_data();
    for (uint32_t i = 0; i < s->get_num_vertices(); ++i)
        particles[i] = s->get_position_4f(i);
    return 1;
}

namespace {

// Starts inside out, so the first particle replaces both ends; this works for coordinates between
// -1e8 and 1e8. Without particles it stays inverted.
struct Extent {
    vec3 lo{1e8f, 1e8f, 1e8f};
    vec3 hi{-1e8f, -1e8f, -1e8f};
};

Extent particle_extent(const vec4* particles, uint32_t n) {
    Extent e;
    for (uint32_t i = 0; i < n; ++i) {
        const vec4& p = particles[i];
        e.lo = vec3(std::min(e.lo.x, p.x), std::min(e.lo.y, p.y), std::min(e.lo.z, p.z));
        e.hi = vec3(std::max(e.hi.x, p.x), std::max(e.hi.y, p.y), std::max(e.hi.z, p.z));
    }
    return e;
}

} // namespace

// Pins each particle lying on a chosen side of the particles' own extent by setting its w to 0.
// The sides are measured on the particles and not on the vertex positions, so the particles must
// be filled first.
int Mesh::vertex_particle_attach_border(MESH_PLANE_BORDER_TYPE borders) {
    vec4* particles = get_vertex_particles();
    if (!particles) return 0;
    const uint32_t n = get_mesh_data()->get_num_vertices();
    const Extent e = particle_extent(particles, n);
    for (uint32_t i = 0; i < n; ++i) {
        const vec4& p = particles[i];
        // The exact comparisons work because lo and hi are copies of particle coordinates. On an
        // axis without thickness both ends coincide: for a sheet with y = 0 throughout, either Y
        // flag pins every particle.
        const bool pinned = ((borders & MESH_PLANE_BORDER_MIN_X) && p.x <= e.lo.x) ||
                            ((borders & MESH_PLANE_BORDER_MAX_X) && p.x >= e.hi.x) ||
                            ((borders & MESH_PLANE_BORDER_MIN_Z) && p.z <= e.lo.z) ||
                            ((borders & MESH_PLANE_BORDER_MAX_Z) && p.z >= e.hi.z) ||
                            ((borders & MESH_PLANE_BORDER_MIN_Y) && p.y <= e.lo.y) ||
                            ((borders & MESH_PLANE_BORDER_MAX_Y) && p.y >= e.hi.y);
        if (pinned) particles[i].w = 0.0f;
    }
    return 1;
}

// Pins only the ends of the chosen X and Z sides instead of the whole side. On a grid from 0 to 10
// in x and z, MESH_PLANE_BORDER_MIN_X pins (0,0) and (0,10). The Y flags have no effect here.
int Mesh::vertex_particle_attach_border_two_points(MESH_PLANE_BORDER_TYPE borders) {
    vec4* particles = get_vertex_particles();
    if (!particles) return 0;
    const uint32_t n = get_mesh_data()->get_num_vertices();
    const Extent e = particle_extent(particles, n);
    for (uint32_t i = 0; i < n; ++i) {
        const vec4& p = particles[i];
        const bool min_x = p.x <= e.lo.x, max_x = p.x >= e.hi.x;
        const bool min_z = p.z <= e.lo.z, max_z = p.z >= e.hi.z;
        // A corner needs both tests, the chosen side and either end of the other axis. Height is
        // not looked at, so particles stacked above each other at a corner are pinned together.
        const bool pinned = ((borders & MESH_PLANE_BORDER_MIN_X) && min_x && (min_z || max_z)) ||
                            ((borders & MESH_PLANE_BORDER_MAX_X) && max_x && (min_z || max_z)) ||
                            ((borders & MESH_PLANE_BORDER_MIN_Z) && min_z && (min_x || max_x)) ||
                            ((borders & MESH_PLANE_BORDER_MAX_Z) && max_z && (min_x || max_x));
        if (pinned) particles[i].w = 0.0f;
    }
    return 1;
}

} // namespace ksc
