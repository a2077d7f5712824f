/*
 * Sub-allocates one shared GeometryCore among many source geometries. alloc_vb and alloc_ib size
 * the store and rewind the counters, alloc_slab reserves the next run of vertices and faces
 * without copying anything, and upload_slab later copies the source in and rebases its indices.
 * upload then hands the store to the renderer, and slabs are drawn between bind and unbind.
 * Reservations only move forward until the next allocation. A slab holds links rather than
 * ownership of its source, so the source is checked again at copy time.
 */
#include "geometry/ksc_mega_geometry.h"

#include "base/ksc_global_id.h"
#include "base/ksc_log.h"
#include "gpu/ksc_renderer.h"

#include <cstring>
#include <vector>

namespace ksc {

GeometrySlab::GeometrySlab(uint32_t slab_id)
    : id(slab_id), num_vertices(0), first_vertex(0), num_faces(0), first_face(0) {}

// From a successful allocation until cleanup, next + free equals capacity for vertices and for
// faces alike. With 1000 vertices and slabs of 300 and 200, next_vertex is 500 and free_vertices
// is 500.
struct MegaGeometry::MegaGeometryData {
    uint32_t id = 0;
    std::vector<GeometrySlab*> slabs;
    GeometryCore* geometry = nullptr;
    uint32_t vertex_capacity = 0;
    uint32_t free_vertices = 0;
    uint32_t next_vertex = 0;
    uint32_t face_capacity = 0;
    uint32_t free_faces = 0;
    uint32_t next_face = 0;
};

MegaGeometry::MegaGeometry() : _data(new MegaGeometryData) {
    _data->id = static_cast<uint32_t>(GenId());
    _data->geometry = new GeometryCore;
}

// cleanup reads the store, so it has to run before the store is deleted. The null renderer means
// no GPU call is made from here.
MegaGeometry::~MegaGeometry() {
    cleanup(nullptr);
    killall_slabs();
    delete _data->geometry;
    delete _data;
}

uint32_t MegaGeometry::getid() const {
    return _data->id;
}

int MegaGeometry::alloc_vb(Renderer* renderer, uint32_t n, bool separate) {
    MegaGeometryData& d = *_data;
    // Starts from the store's present request so that its other settings, such as the attribute
    // layout, survive; just the count and the array mode change.
    GeometryCoreAllocParams params = *d.geometry->get_alloc_params();
    params.num_vertices = n;
    params.use_separate_arrays = separate;
    d.geometry->set_alloc_params(params);
    const int allocated = d.geometry->alloc_vertex_data();
    // Only what was really allocated can be reserved.
    d.vertex_capacity = d.free_vertices = allocated ? n : 0;
    d.next_vertex = 0;
    // With a renderer the result is the renderer's, so the vertex capacity is what tells whether
    // the CPU allocation succeeded: it is 0 when it did not.
    if (renderer) return renderer->vertex_buffer_gcore_alloc(nullptr, d.geometry);
    return allocated;
}

int MegaGeometry::alloc_ib(Renderer* renderer, uint32_t n) {
    MegaGeometryData& d = *_data;
    // The faces have to be 32-bit, because upload_slab writes them through get_faces_u32_ptr and
    // rejects a slab with faces when that pointer is null.
    const int allocated = d.geometry->alloc_face_data(n, true);
    d.face_capacity = d.free_faces = allocated ? n : 0;
    d.next_face = 0;
    if (renderer) return renderer->index_buffer_gcore_alloc(nullptr, d.geometry);
    return allocated;
}

// Every check comes before the first change, so a null result leaves the counters and the slab
// list as they were. In an empty buffer of 1000 vertices, a geometry of 300 gets first_vertex 0
// and a following one of 200 gets first_vertex 300.
GeometrySlab* MegaGeometry::alloc_slab(GeometryCore* g) {
    MegaGeometryData& d = *_data;
    if (!g || !g->get_vertex_ptr()) return nullptr;
    const uint32_t nv = g->get_num_vertices();
    if (d.free_vertices < nv) return nullptr;
    // Stays 0 for a geometry without an index buffer. Such a slab holds vertices alone and passes
    // the face check even if alloc_ib was never called.
    uint32_t nf = 0;
    if (g->get_index_buffer_data_ptr()) {
        // Only 32-bit triangles can be copied; a raw index list has none to copy.
        if (!g->get_faces_u32_ptr() || g->get_index_list_ptr()) return nullptr;
        // The size is in bytes and a FaceU32 takes 12, so 432 bytes make 36 triangles.
        nf = g->get_total_index_buffer_size() / sizeof(FaceU32);
    }
    if (d.free_faces < nf) return nullptr;

    GeometrySlab* slab = new GeometrySlab(static_cast<uint32_t>(GenId()));
    slab->_geometry = g->get_link();
    slab->_shared = d.geometry->get_link();
    slab->num_vertices = nv;
    slab->first_vertex = d.next_vertex;
    slab->num_faces = nf;
    slab->first_face = d.next_face;
    d.slabs.push_back(slab);
    d.next_vertex += nv;
    d.free_vertices -= nv;
    d.next_face += nf;
    d.free_faces -= nf;
    return slab;
}

// All checks run before the first write, so a rejected slab leaves the shared store untouched. The
// range sums are made in 64 bits; in 32 bits a large first_vertex plus the count could wrap and
// pass as inside.
void MegaGeometry::upload_slab(GeometrySlab* slab) {
    MegaGeometryData& d = *_data;
    GeometryCore* shared = d.geometry;
    if (!slab || !shared->get_vertex_ptr()) return;
    GeometryCore* src = slab->get_geometry();
    if (!src) {
        LogMgr::get()->tracef_error("Mega geometry %u - slab %u not uploaded: its geometry no longer exists.",
                                    d.id, slab->id);
        return;
    }
    // The slab must lie inside this buffer's storage, and its source must still hold what was
    // reserved: otherwise the copies would reach past one of the arrays.
    const bool inside =
        uint64_t(slab->first_vertex) + slab->num_vertices <= shared->get_num_vertices() &&
        (slab->num_faces == 0 || (shared->get_faces_u32_ptr() &&
                                  uint64_t(slab->first_face) + slab->num_faces <= shared->get_num_faces()));
    // A source that has grown since the reservation is accepted, but only the reserved counts are
    // copied.
    const bool source_ok =
        src->get_vertex_ptr() && src->get_num_vertices() >= slab->num_vertices &&
        (slab->num_faces == 0 || (src->get_faces_u32_ptr() && src->get_num_faces() >= slab->num_faces));
    if (!inside || !source_ok) {
        LogMgr::get()->tracef_error("Mega geometry %u - slab %u not uploaded: %s.", d.id, slab->id,
                                    !inside ? "it lies outside the shared storage"
                                            : "its geometry no longer holds the reserved vertices and faces");
        return;
    }
    const FaceU32* faces = src->get_faces_u32_ptr();
    // Source indices are relative to the slab: with 300 vertices the valid ones are 0 to 299. A
    // larger one, once rebased below, would point at vertices outside this slab.
    for (uint32_t j = 0; j < slab->num_faces; ++j) {
        if (faces[j].a >= slab->num_vertices || faces[j].b >= slab->num_vertices ||
            faces[j].c >= slab->num_vertices) {
            LogMgr::get()->tracef_error("Mega geometry %u - slab %u not uploaded: face %u names a vertex "
                                        "past the slab's %u vertices.",
                                        d.id, slab->id, j, slab->num_vertices);
            return;
        }
    }

    memcpy(static_cast<void*>(shared->get_vertex_ptr() + slab->first_vertex), src->get_vertex_ptr(),
           size_t(slab->num_vertices) * sizeof(Vertex));
    shared->update_interleaved_vertex_array_set_state(true);
    if (slab->num_faces > 0) {
        FaceU32* dst = shared->get_faces_u32_ptr() + slab->first_face;
        for (uint32_t j = 0; j < slab->num_faces; ++j) {
            // Shifts each index from the slab to the whole shared array: with first_vertex 300,
            // triangle (0, 1, 2) becomes (300, 301, 302). The source keeps its own indices, so
            // uploading the slab again gives the same result.
            dst[j].a = faces[j].a + slab->first_vertex;
            dst[j].b = faces[j].b + slab->first_vertex;
            dst[j].c = faces[j].c + slab->first_vertex;
        }
        shared->ib_update_faces_list_set_state(true);
    }
}

// Several upload_slab calls can be gathered before one call here, since they touch CPU storage
// only.
void MegaGeometry::upload(Renderer* renderer) {
    if (!renderer || !_data->geometry->get_vertex_ptr()) return;
    renderer->vertex_buffer_gcore_update(_data->geometry);
}

// Must precede draw_slab, which does not bind anything itself.
void MegaGeometry::bind(Renderer* renderer) {
    if (renderer) renderer->vertex_buffer_gcore_bind(_data->geometry);
}

void MegaGeometry::unbind(Renderer* renderer) {
    if (renderer) renderer->vertex_buffer_gcore_unbind(_data->geometry);
}

void MegaGeometry::draw_slab(Renderer* renderer, GeometrySlab* slab) {
    if (renderer && slab) renderer->vertex_buffer_gcore_draw_slab(slab);
}

GeometrySlab* MegaGeometry::get_slab(int id) const {
    for (GeometrySlab* s : _data->slabs)
        if (static_cast<int>(s->id) == id) return s;
    return nullptr;
}

unsigned int MegaGeometry::get_num_slabs() const {
    return static_cast<unsigned int>(_data->slabs.size());
}

// The pointer is compared with the list before it is used, so null, a slab of another buffer or
// one already removed gives 0 and is not deleted. After a 1 the caller's pointer is dangling.
int MegaGeometry::kill_slab(GeometrySlab* slab) {
    std::vector<GeometrySlab*>& slabs = _data->slabs;
    for (size_t i = 0; i < slabs.size(); ++i) {
        if (slabs[i] != slab) continue;
        delete slab;
        slabs.erase(slabs.begin() + static_cast<std::ptrdiff_t>(i));
        return 1;
    }
    return 0;
}

// Leaves the counters alone; the space becomes available again only through alloc_vb and alloc_ib.
void MegaGeometry::killall_slabs() {
    for (GeometrySlab* s : _data->slabs)
        delete s;
    _data->slabs.clear();
}

int MegaGeometry::cleanup(Renderer* renderer) {
    MegaGeometryData& d = *_data;
    // The GPU side goes first, while the store handed to the renderer still has its data.
    if (renderer) renderer->vertex_buffer_gcore_kill(d.geometry);
    const int result = d.geometry->free_data();
    // With no free vertices left, alloc_slab refuses any geometry that has vertices until alloc_vb
    // runs again. The slab records themselves stay in the list.
    d.vertex_capacity = d.free_vertices = 0;
    d.face_capacity = d.free_faces = 0;
    return result;
}

GeometryCore* MegaGeometry::get_geometry() const {
    return _data->geometry;
}
uint32_t MegaGeometry::get_vertex_capacity() const {
    return _data->vertex_capacity;
}
uint32_t MegaGeometry::get_free_vertices() const {
    return _data->free_vertices;
}
uint32_t MegaGeometry::get_next_vertex() const {
    return _data->next_vertex;
}
uint32_t MegaGeometry::get_face_capacity() const {
    return _data->face_capacity;
}
uint32_t MegaGeometry::get_free_faces() const {
    return _data->free_faces;
}
uint32_t MegaGeometry::get_next_face() const {
    return _data->next_face;
}

} // namespace ksc
