/*
 * Keeps a mesh's vertices, faces and drawing state in CPU memory, together with the bookkeeping of
 * its GPU buffers. The allocation parameters are set first; allocating the vertices then builds
 * either one interleaved block or separate attribute arrays, and the faces follow, because their
 * index width depends on the vertex count. Setters and bulk updates write to whichever layout
 * exists, and update flags tell the uploader what has changed. The image functions lay the
 * interleaved block and then the arrays into one contiguous buffer. All state sits in one private
 * record that the store creates and deletes.
 */
#include "geometry/ksc_geometry_core.h"

#include "base/ksc_global_id.h"
#include "base/ksc_limits.h"
#include "base/ksc_log.h"
#include "base/ksc_reentrant_lock.h"
#include "base/ksc_record_pool.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace ksc {

namespace {

// Indexed by standard attribute number, so the order must stay that of kVertexField: 0 position, 1
// texture coordinate, 2 normal, 3 colour.
const char* const kStdAttribNames[4] = {"ksl3d_Position", "ksl3d_TexCoord0", "ksl3d_Normal", "ksl3d_Color"};
// The array number is appended to this, so array 5 starts out as "ksl3d_Attrib5".
const char* const kGenericAttribPrefix = "ksl3d_Attrib";

// Byte offsets of the four vectors of an interleaved vertex, in attribute order.
const size_t kVertexField[4] = {offsetof(Vertex, position), offsetof(Vertex, uv0), offsetof(Vertex, normal),
                                offsetof(Vertex, color)};

// Gives the library's own out-of-memory wording without throwing. The exception object is static
// because the text returned by what() belongs to it and must outlive this call.
const char* oom_text() {
    static const std::bad_alloc e;
    return e.what();
}

// Why an allocation with this alignment failed: a bad alignment, else memory ran out.
const char* failure_text(int alignment) {
    // A power of two has a single bit set, so v & (v - 1) is 0: 16 & 15 is 0 and memory is blamed,
    // while 24 & 23 is 16 and the alignment is blamed. Zero and negative values never reach the
    // aligned allocator, so they fall through to the memory text.
    return alignment > 0 && (alignment & (alignment - 1)) != 0 ? "alignment is not a power of two"
                                                               : oom_text();
}

// Saturates instead of wrapping: a size of 0x100000000 is reported as 0xFFFFFFFF, where a plain
// cast would give 0 and look like an empty buffer.
uint32_t clamp_u32(uint64_t v) {
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

} // namespace

// Sets the defaults: standard attributes in one interleaved block, four components per attribute
// array and vertex particles on. The vertex count goes back to 0, so it must be set again before
// alloc_vertex_data will make anything.
void GeometryCoreAllocParams::reset() {
    use_std_attribs = true;
    use_separate_arrays = false;
    force_face_u32 = false;
    alignment = 0;
    for (int i = 0; i < MAX_VERTEX_ATTRIBS; ++i)
        vertex_attrib_dim[i] = 4;
    num_vertices = 0;
    num_user_attribs = 0;
    use_vertex_particles = true;
    vertex_format = VERTEX_FORMAT_DEFAULT;
}

// Aligned to a cache line: what every draw reads (bind, draw checks, unbind) fills the first two
// lines, the draw lock the third and the store's own vertex-buffer record, which the bind and the
// checks read too, the fourth: four neighbouring lines a draw.
struct alignas(64) GeometryCore::GeometryCoreData {
    KSC_RECORD_POOL_ALLOCATED
    uint32_t num_vertices = 0;
    // Counts triangles when faces_u16 or faces_u32 is in use, but single indices when index_list
    // is. Code that turns it into bytes or loops over it has to look at which array exists.
    uint32_t num_faces = 0;
    // Set only for a store with an interleaved block. Many methods test this pointer to tell the
    // two layouts apart, so it must be null whenever there is no block.
    Vertex* vertices = nullptr;
    // Flat index list made by alloc_face_data_v3. It never coexists with the face arrays, since
    // each face allocator calls free_face_data first.
    uint32_t* index_list = nullptr;
    // Tells which face array is in use, 16 for faces_u16 and 32 for faces_u32. It is 32 for
    // index_list as well, so test that pointer before relying on this value.
    uint32_t index_type_bits = 32;
    uint32_t num_vertex_attrib_arrays = 0;
    // The record to draw from: this store's own vb or one lent by another owner. The constructor
    // and set_vb_source keep it from being null.
    GpuBufferData* vb_source = nullptr;
    uint32_t ibo = 0;
    uint32_t ibo_size = 0;
    uint32_t ibo_max_index = 0xFFFFFFFFu;
    PRIMITIVE_TYPE primitive_type = PRIMITIVE_TRIANGLES;
    uint32_t id = 0;
    int32_t draw_start = 0;
    int32_t draw_count = 0;
    uint32_t instance_count = 0;
    uint32_t instances_to_render = 0;
    int32_t num_subsets = 0;
    // Points into material_subsets or is null, so it has to be cleared whenever that array is
    // released.
    MaterialSubset* active_subset = nullptr;
    MaterialSubset* material_subsets = nullptr;
    bool vb_uploaded = false;
    bool ib_uploaded = false;
    bool faces_list_update_needed = false;
    // Starts true so that a new interleaved block counts as not yet uploaded.
    bool update_interleaved_vertex_array = true;
    bool separate_vertex_arrays = true;
    bool point_sprite_state = true;
    bool tessellation = false;
    // Written by each draw (under the draw lock), read by scripts of any window.
    std::atomic<bool> use_gl2_built_in_vertex_attribs{false};
    std::atomic<bool> use_generic_vertex_attribs{true};

    // On a cache line of its own, so that threads contending for the lock do not keep invalidating
    // the fields that draws read.
    alignas(64) ReentrantLock draw_lock;
    alignas(64) GpuBufferData vb;

    GeometryCoreAllocParams alloc_params;
    // This flag and vertex_alignment are copies taken when the vertices are allocated. They
    // describe the data that exists, while alloc_params may already hold settings for the next
    // allocation.
    bool has_std_vertex_attribs = true;
    int32_t vertex_alignment = 0;
    // Overrides alloc_params.use_separate_arrays at the next vertex allocation. It is kept outside
    // alloc_params so that set_alloc_params does not overwrite it.
    bool force_interleaved_vertex = false;
    bool force_face_type_u32 = false;
    VERTEX_FORMAT vertex_format = VERTEX_FORMAT_DEFAULT;

    // Filled by AlignedNew_Vertex. When it is set, the vertices must be released through
    // AlignedDelete_Vertex and not with delete[].
    unsigned char* aligned_vertex_block = nullptr;
    // Names, locations and element descriptions of the interleaved fields. They belong to the
    // store and not to the block, so names and locations survive a reallocation.
    VertexAttribData interleaved_attribs[4];

    // The first num_vertex_attrib_arrays entries are owned, non-null arrays and the rest are null.
    VertexAttribArray* vertex_attrib_arrays[MAX_VERTEX_ATTRIB_ARRAYS] = {};

    // One vector per vertex, made by alloc_vertex_data if asked for and released together with the
    // vertices.
    vec4* vertex_particles = nullptr;

    FaceU16* faces_u16 = nullptr;
    FaceU32* faces_u32 = nullptr;
    vec4* face_normals = nullptr;
    // One entry for each unit of num_faces, like face_normals, so a flat index list gets one per
    // index.
    int32_t* face_materials = nullptr;

    int32_t* quad_edge_data = nullptr;
    // Counted in int32_t elements, not bytes.
    uint32_t quad_edge_data_size = 0;
    bool render_wireframe_quad = false;

    GPU_BUFFER_TYPE vertex_buffer_type = GPU_BUFFER_VERTEX;
    BUFFER_OBJECT_USAGE vertex_buffer_usage = BUFFER_OBJECT_USAGE_STATIC_DRAW;
    uint32_t gl_vertex_buffer_name = 0;
    void* mapped_vertex_buffer = nullptr;

    BUFFER_OBJECT_USAGE index_buffer_usage = BUFFER_OBJECT_USAGE_STATIC_DRAW;

    int32_t ref_count = 0;
    Thread thread;
    uint64_t owner_context = 0;
    // Kept apart from owner_context so that the vertex and index buffers can record different
    // contexts.
    uint64_t index_buffer_owner_context = 0;
    int32_t owner_node_id = 0;
    int32_t renderer_id = 0;

    int32_t first_instance_attrib = -1;
    // Pointer handed in by set_meshlets; neither free_data nor the destructor releases it.
    Meshlet* meshlets = nullptr;
    uint32_t num_meshlets = 0;
    uint32_t meshlet_capacity = 0;

    // Cleared by the destructor, so links handed out by get_link notice the store is gone.
    std::shared_ptr<GeometryCore*> self;
};

// The record is created with vb_source null, so it is pointed at the embedded vb here before
// anyone can ask for it. The interleaved descriptors get the same default names and locations that
// separate standard arrays receive later.
GeometryCore::GeometryCore() : _g(new GeometryCoreData) {
    _g->self = std::make_shared<GeometryCore*>(this);
    _g->id = static_cast<uint32_t>(GenId());
    _g->vb_source = &_g->vb;
    for (int k = 0; k < 4; ++k) {
        _g->interleaved_attribs[k].location = k;
        snprintf(_g->interleaved_attribs[k].name, sizeof(_g->interleaved_attribs[k].name), "%s",
                 kStdAttribNames[k]);
    }
}

GeometryCore::~GeometryCore() {
    *_g->self = nullptr;
    // The shared cell is cleared before this, so a link that looks during the teardown already
    // finds null. The cell itself is reference counted and outlives the record for as long as a
    // link holds it.
    free_data();
    delete _g;
}

// ---------------------------------------------------------------------------------------------
// Interleaved vertices

Vertex* GeometryCore::get_vertex(uint32_t i) {
    // Returns null for a store with separate arrays as well as for an index past the end. Writing
    // through the pointer does not set the update flag; the caller has to do that with
    // update_interleaved_vertex_array_set_state.
    if (!_g->vertices || i >= _g->num_vertices) return nullptr;
    return _g->vertices + i;
}

// Works for both layouts by returning a copy. An interleaved vertex is copied whole, while with
// separate arrays the vertex is put together from arrays 0 to 3, and a missing array contributes a
// default vector.
Vertex GeometryCore::get_vertex_v2(uint32_t i) {
    if (_g->vertices) {
        if (i < _g->num_vertices) return _g->vertices[i];
        return Vertex();
    }
    Vertex v;
    v.position = get_vertex_attrib_element(0, i);
    v.uv0 = get_vertex_attrib_element(1, i);
    v.normal = get_vertex_attrib_element(2, i);
    v.color = get_vertex_attrib_element(3, i);
    return v;
}

uint32_t GeometryCore::get_vertex_elt_size() {
    return sizeof(Vertex);
}

Vertex* GeometryCore::get_vertex_ptr() {
    return _g->vertices;
}

// ---------------------------------------------------------------------------------------------
// Allocation

int GeometryCore::alloc_vertex_data() {
    // Builds everything from alloc_params: standard attributes in one of the two layouts, then the
    // user arrays, then the particles. On failure it returns 0 and what was made up to then stays
    // held until free_vertex_data or the next allocation.
    GeometryCoreData& g = *_g;
    const uint32_t n = g.alloc_params.num_vertices;
    if (n == 0) {
        // Nothing failed: there is nothing to make.
        LogMgr::get()->trace_error("Geometry core vertex allocation: 0 vertices asked - nothing made");
        return 0;
    }
    // Both early returns come before anything is freed, so an empty or refused request leaves the
    // current vertices as they were.
    if (!count_allowed("Geometry core vertex allocation", "vertices", n, MESH_MAX_VERTICES)) return 0;
    // A second allocation would lose the first one's arrays.
    free_vertex_data();

    g.num_vertices = n;
    g.has_std_vertex_attribs = g.alloc_params.use_std_attribs;
    g.separate_vertex_arrays = g.alloc_params.use_separate_arrays;
    g.vertex_alignment = g.alloc_params.alignment;
    // A new allocation draws all its vertices, so a range set earlier with set_vertex_draw_range
    // is lost and must be set again afterwards.
    g.draw_start = 0;
    g.draw_count = static_cast<int32_t>(n);
    // Has to follow the copy from alloc_params, which would otherwise undo the forced layout.
    if (g.force_interleaved_vertex) g.separate_vertex_arrays = false;

    if (g.has_std_vertex_attribs) {
        if (g.separate_vertex_arrays) {
            if (!init_standard_vertex_attrib_arrays(n)) return 0;
        } else {
            // An alignment of 0 or less means no special alignment and takes the ordinary new[]
            // path.
            if (g.vertex_alignment > 0) {
                g.vertices = AlignedNew_Vertex(n, g.vertex_alignment, &g.aligned_vertex_block);
            } else {
                g.vertices = new (std::nothrow) Vertex[n];
            }
            if (!g.vertices) {
                LogMgr::get()->tracef_error(
                    "Geometry core allocation failed - %zu vertices required - error: %s", size_t(n),
                    failure_text(g.vertex_alignment));
                return 0;
            }
        }
    }
    // User arrays go after whatever arrays exist already. With separate standard attributes the
    // first user array is number 4; with an interleaved block it is number 0. The result is
    // ignored, so running out of user arrays does not fail the allocation.
    if (g.alloc_params.num_user_attribs > 0) init_user_vertex_attribs_arrays(n);
    if (g.alloc_params.use_vertex_particles) {
        g.vertex_particles = new (std::nothrow) vec4[n];
        if (!g.vertex_particles) {
            LogMgr::get()->tracef_error("Geometry core allocation failed - %zu vertices required - error: %s",
                                        size_t(n), oom_text());
            return 0;
        }
    }
    return 1;
}

int GeometryCore::free_vertex_data() {
    GeometryCoreData& g = *_g;
    // The allocation route decides the release route. The aligned release needs the element count,
    // which is why num_vertices is cleared only at the end.
    if (g.aligned_vertex_block) {
        AlignedDelete_Vertex(&g.vertices, g.num_vertices, &g.aligned_vertex_block);
    } else {
        delete[] g.vertices;
        g.vertices = nullptr;
    }
    free_vertex_attrib_arrays();
    delete[] g.vertex_particles;
    g.vertex_particles = nullptr;
    g.num_vertices = 0;
    return 1;
}

// Makes triangles with 16-bit or 32-bit indices plus a normal and a material number for each. A
// refused count leaves the old faces in place; a count of 0 frees them and succeeds.
int GeometryCore::alloc_face_data(uint32_t n, bool force_u32) {
    GeometryCoreData& g = *_g;
    if (!count_allowed("Geometry core face allocation", "faces", n, MESH_MAX_FACES)) return 0;
    free_face_data();
    g.num_faces = n;
    if (n == 0) return 1;
    // The width is taken from the current vertex count, so allocate the vertices first: with
    // num_vertices still 0 and nothing forced, 16-bit faces are chosen. Any one of the three force
    // flags is enough for 32 bits.
    const bool wide = force_u32 || g.force_face_type_u32 || g.alloc_params.force_face_u32 ||
                      g.num_vertices >= MAX_U16_VERTICES;
    if (wide) {
        g.faces_u32 = new (std::nothrow) FaceU32[n];
        g.index_type_bits = 32;
    } else {
        g.faces_u16 = new (std::nothrow) FaceU16[n];
        g.index_type_bits = 16;
    }
    if (wide ? !g.faces_u32 : !g.faces_u16) {
        // No triangles to count: a face count without them would send draws to missing indices.
        g.num_faces = 0;
        LogMgr::get()->tracef_error("Geometry core - faces memory allocation failed: %s", oom_text());
        return 0;
    }
    g.face_normals = new (std::nothrow) vec4[n];
    // The empty parentheses zero the array, so every face starts with material 0.
    g.face_materials = new (std::nothrow) int32_t[n]();
    // The faces themselves exist at this point, so their count is kept although the call reports
    // failure. Readers of normals and materials must therefore check for null.
    if (!g.face_normals || !g.face_materials) {
        LogMgr::get()->tracef_error("Geometry core - faces memory allocation failed: %s", oom_text());
        return 0;
    }
    return 1;
}

// The number is passed on unchanged and counts indices, not triangles. Any type other than a strip
// is treated as a plain triangle list.
int GeometryCore::alloc_face_data_v2(uint32_t n, MESH_FACE_TRIANGLE_TYPE type) {
    return alloc_face_data_v3(n, type == MESH_FACE_TRIANGLE_STRIP ? PRIMITIVE_TRIANGLE_STRIP
                                                                  : PRIMITIVE_TRIANGLES);
}

// Here the count is in indices: two separate triangles need n = 6, which makes num_faces 6 and the
// index data 24 bytes. The primitive type is stored too, because the list alone does not say how
// the indices form triangles.
int GeometryCore::alloc_face_data_v3(uint32_t n, PRIMITIVE_TYPE prim) {
    GeometryCoreData& g = *_g;
    if (!count_allowed("Geometry core index allocation", "indices", n, MESH_MAX_FACES)) return 0;
    free_face_data();
    g.num_faces = n;
    if (n == 0) return 1;
    g.index_list = new (std::nothrow) uint32_t[n]();
    g.index_type_bits = 32;
    g.primitive_type = prim;
    // Normals and materials are only tried once the list exists, so a failed list leaves nothing
    // else allocated.
    if (g.index_list) {
        g.face_normals = new (std::nothrow) vec4[n];
        g.face_materials = new (std::nothrow) int32_t[n]();
    }
    if (!g.index_list || !g.face_normals || !g.face_materials) {
        // The count is dropped only if the indices are missing. With the list present but an extra
        // array missing, it still describes valid data.
        if (!g.index_list) g.num_faces = 0;
        LogMgr::get()->tracef_error("Geometry core - faces memory allocation failed: %s", oom_text());
        return 0;
    }
    return 1;
}

// Releases all the index forms at once. Deleting null is harmless, so this can be called at any
// time, even twice. The index width and primitive type keep their last values.
int GeometryCore::free_face_data() {
    GeometryCoreData& g = *_g;
    delete[] g.faces_u16;
    delete[] g.faces_u32;
    delete[] g.index_list;
    delete[] g.face_normals;
    delete[] g.face_materials;
    g.faces_u16 = nullptr;
    g.faces_u32 = nullptr;
    g.index_list = nullptr;
    g.face_normals = nullptr;
    g.face_materials = nullptr;
    g.num_faces = 0;
    return 1;
}

int GeometryCore::copy_vertex_data(GeometryCore* src, bool realloc) {
    if (!src || src->_g->num_vertices == 0) return 0;
    GeometryCoreData& g = *_g;
    if (realloc) {
        free_vertex_data();
        g.alloc_params = src->_g->alloc_params;
        if (!alloc_vertex_data()) return 0;
    } else if (g.vertices && src->_g->vertices && g.num_vertices < src->_g->num_vertices) {
        LogMgr::get()->tracef_error("Geometry core copy refused - %u vertices do not fit in %u.",
                                    src->_g->num_vertices, g.num_vertices);
        return 0;
    }
    copy_vertex_attrib_arrays(src);
    // Copies as many vertices as the source has. Without reallocation a larger destination is
    // accepted: 100 vertices copied into a store of 200 replace the first 100 and leave the others
    // untouched.
    if (g.vertices && src->_g->vertices)
        memcpy(static_cast<void*>(g.vertices), src->_g->vertices,
               size_t(src->_g->num_vertices) * sizeof(Vertex));
    // The memcpy bypasses the setters, so the change is flagged here by hand.
    g.update_interleaved_vertex_array = true;
    return 1;
}

int GeometryCore::copy_face_data(GeometryCore* src, bool realloc) {
    if (!src || src->_g->num_faces == 0) return 0;
    GeometryCoreData& g = *_g;
    const GeometryCoreData& s = *src->_g;
    if (realloc) {
        free_face_data();
        alloc_face_data(s.num_faces, false);
    }
    // The counts must be equal, not merely large enough. A reallocation that could not make the
    // faces leaves num_faces at 0 and also ends here.
    if (g.num_faces == 0 || g.num_faces != s.num_faces) return 0;
    const size_t n = g.num_faces;
    if (g.faces_u16 && s.faces_u16)
        memcpy(g.faces_u16, s.faces_u16, n * sizeof(FaceU16));
    else if (g.faces_u32 && s.faces_u32)
        memcpy(g.faces_u32, s.faces_u32, n * sizeof(FaceU32));
    // Normals and materials can be absent on either side after a partly failed allocation, hence
    // the separate checks.
    if (g.face_normals && s.face_normals)
        memcpy(static_cast<void*>(g.face_normals), s.face_normals, n * sizeof(vec4));
    if (g.face_materials && s.face_materials) memcpy(g.face_materials, s.face_materials, n * sizeof(int32_t));
    return 1;
}

// Replaces the earlier array with n zeroed elements. The size is recorded only after the
// allocation succeeds, so it never exceeds what exists; asking for 0 simply frees.
int GeometryCore::alloc_quad_edge_data(uint32_t n) {
    GeometryCoreData& g = *_g;
    delete[] g.quad_edge_data;
    g.quad_edge_data = nullptr;
    g.quad_edge_data_size = 0;
    if (n == 0) return 1;
    g.quad_edge_data = new (std::nothrow) int32_t[n]();
    if (!g.quad_edge_data) {
        LogMgr::get()->tracef_error("Geometry core - quad edge memory allocation failed: %s", oom_text());
        return 0;
    }
    g.quad_edge_data_size = n;
    return 1;
}

int GeometryCore::free_quad_edge_data() {
    GeometryCoreData& g = *_g;
    delete[] g.quad_edge_data;
    g.quad_edge_data = nullptr;
    g.quad_edge_data_size = 0;
    // Without edge data the wireframe quad state is switched off. Allocating edge data does not
    // switch it on again.
    g.render_wireframe_quad = false;
    return 1;
}

// Empties the store but leaves its parameters, id, reference count and GPU records, so it can be
// allocated again.
int GeometryCore::free_data() {
    free_vertex_data();
    free_face_data();
    free_quad_edge_data();
    free_material_subsets();
    return 1;
}

// Takes effect at the next allocation; existing data keeps its layout and alignment.
int GeometryCore::set_alloc_params(const GeometryCoreAllocParams& params) {
    _g->alloc_params = params;
    return 1;
}

// Hands out the live parameters, so editing through the pointer has the same effect as
// set_alloc_params.
GeometryCoreAllocParams* GeometryCore::get_alloc_params() {
    return &_g->alloc_params;
}
GeometryCoreAllocParams* GeometryCore::get_alloc_params_ptr() {
    return &_g->alloc_params;
}
void GeometryCore::set_alloc_params_num_vertices(uint32_t n) {
    _g->alloc_params.num_vertices = n;
}
void GeometryCore::set_alloc_params_num_user_attribs(uint32_t n) {
    _g->alloc_params.num_user_attribs = n;
}
void GeometryCore::force_interleaved_vertex(bool state) {
    _g->force_interleaved_vertex = state;
}
// Kept separately from alloc_params.force_face_u32, so it stays in force when the parameters are
// replaced. Either flag is enough.
void GeometryCore::force_face_type_u32(bool state) {
    _g->force_face_type_u32 = state;
}
uint32_t GeometryCore::get_num_vertices() const {
    return _g->num_vertices;
}
uint32_t GeometryCore::get_num_faces() const {
    return _g->num_faces;
}
// Reports the layout in effect, after force_interleaved_vertex has had its say, and not the one
// requested in the parameters.
bool GeometryCore::has_separate_vertex_arrays() const {
    return _g->separate_vertex_arrays;
}
bool GeometryCore::has_std_vertex_attribs() const {
    return _g->has_std_vertex_attribs;
}
int GeometryCore::get_vertex_alignment() const {
    return _g->vertex_alignment;
}
uint32_t GeometryCore::getid() const {
    return _g->id;
}

// ---------------------------------------------------------------------------------------------
// Per-attribute operations. Attribute k (0 position, 1 uv0, 2 normal, 3 colour) is field k of an
// interleaved vertex, or array k of a store with separate arrays.

vec4 GeometryCore::_get_attrib(uint32_t k, uint32_t i) const {
    // The common read path of the position, colour, normal and texture coordinate getters. It
    // reads from the block by byte offset or from array k, and gives a default vector when there
    // is no data or the index is past the end of the block.
    const GeometryCoreData& g = *_g;
    if (!g.separate_vertex_arrays) {
        if (!g.vertices || i >= g.num_vertices) return vec4();
        vec4 v;
        memcpy(static_cast<void*>(&v),
               reinterpret_cast<const unsigned char*>(g.vertices + i) + kVertexField[k], sizeof(vec4));
        return v;
    }
    return get_vertex_attrib_element(k, i);
}

// The common write path for the block, with field taken from kVertexField. It checks the index and
// flags the block for upload, so setters that come through here need do neither.
int GeometryCore::_set_interleaved(uint32_t i, size_t field, const vec4& v) {
    GeometryCoreData& g = *_g;
    if (!g.vertices || i >= g.num_vertices) return 0;
    memcpy(reinterpret_cast<unsigned char*>(g.vertices + i) + field, &v, sizeof(vec4));
    g.update_interleaved_vertex_array = true;
    return 1;
}

namespace {

// Byte size of array k, 0 when it is missing.
uint32_t array_size(const GeometryCore* g, uint32_t k) {
    VertexAttribArray* a = g->get_vertex_attrib_array(k);
    return a ? static_cast<uint32_t>(a->get_size()) : 0;
}

} // namespace

uint32_t GeometryCore::get_position_size() {
    return array_size(this, 0);
}
uint32_t GeometryCore::get_color_size() {
    return array_size(this, 3);
}
uint32_t GeometryCore::get_normal_size() {
    return array_size(this, 2);
}
uint32_t GeometryCore::get_uv0_size() {
    return array_size(this, 1);
}
uint32_t GeometryCore::get_uv1_size() {
    return 0;
}
uint32_t GeometryCore::get_tangent_size() {
    return 0;
}

// Dimension, element size, data and location of standard attribute k: from its descriptor on an
// interleaved store, else from array k.
#define KSC_STD_ATTRIB_GETTERS(name, k)                                                                      \
    int GeometryCore::get_##name##_vector_dim() {                                                            \
        if (_g->vertices) return _g->interleaved_attribs[k].dim;                                             \
        VertexAttribArray* a = get_vertex_attrib_array(k);                                                   \
        return a ? a->get_element_dim() : 0;                                                                 \
    }                                                                                                        \
    uint32_t GeometryCore::get_##name##_elt_size() {                                                         \
        if (_g->vertices) return _g->interleaved_attribs[k].element_size;                                    \
        VertexAttribArray* a = get_vertex_attrib_array(k);                                                   \
        return a ? static_cast<uint32_t>(a->get_element_size()) : 0;                                         \
    }                                                                                                        \
    void* GeometryCore::get_##name##_ptr() {                                                                 \
        VertexAttribArray* a = get_vertex_attrib_array(k);                                                   \
        return a ? a->get_data_ptr() : nullptr;                                                              \
    }                                                                                                        \
    int GeometryCore::get_##name##_attrib_location() const {                                                 \
        if (_g->vertices) return _g->interleaved_attribs[k].location;                                        \
        VertexAttribArray* a = get_vertex_attrib_array(k);                                                   \
        return a ? a->get_location() : -1;                                                                   \
    }

// The number selects both the descriptor and the array, so it must follow the order of
// kStdAttribNames. Each line generates four getters, such as get_position_ptr; without data a
// dimension or size is 0, a pointer null and a location -1.
KSC_STD_ATTRIB_GETTERS(position, 0)
KSC_STD_ATTRIB_GETTERS(uv0, 1)
KSC_STD_ATTRIB_GETTERS(normal, 2)
KSC_STD_ATTRIB_GETTERS(color, 3)
#undef KSC_STD_ATTRIB_GETTERS

int GeometryCore::get_uv1_vector_dim() {
    return 0;
}
int GeometryCore::get_tangent_vector_dim() {
    return 0;
}
uint32_t GeometryCore::get_uv1_elt_size() {
    return 0;
}
uint32_t GeometryCore::get_tangent_elt_size() {
    return 0;
}
void* GeometryCore::get_uv1_ptr() {
    return nullptr;
}
void* GeometryCore::get_tangent_ptr() {
    return nullptr;
}
int GeometryCore::get_uv1_attrib_location() const {
    return -1;
}
int GeometryCore::get_tangent_attrib_location() const {
    return -1;
}

const VertexAttribData* GeometryCore::get_interleaved_attrib(uint32_t k) const {
    return k < 4 ? &_g->interleaved_attribs[k] : nullptr;
}

// Position
int GeometryCore::update_position_buffer(vec4* src) {
    // Copies one vector for every vertex, so src must hold at least num_vertices of them.
    return update_position_subbuffer(src, 0, _g->num_vertices);
}
int GeometryCore::update_position_subbuffer(vec4* src, uint32_t first, uint32_t count) {
    return update_vertex_attrib_subbuffer(0, src, first, count);
}
// Goes straight to the interleaved block without looking at the layout. With separate arrays there
// is no block, so nothing is written and, with no return value, nothing is reported.
void GeometryCore::set_vertex_position_fast(uint32_t i, const vec4& v) {
    _set_interleaved(i, kVertexField[0], v);
}
// A point gets w = 1, so that translation by a 4x4 matrix applies to it.
int GeometryCore::set_position(uint32_t i, const vec3& v) {
    return set_position(i, vec4(v.x, v.y, v.z, 1.0f));
}
int GeometryCore::set_position(uint32_t i, const vec4& v) {
    // The layout decides the target; the colour, normal and texture coordinate setters follow the
    // same pattern with their own attribute number.
    if (_g->separate_vertex_arrays) return set_vertex_attrib_element(0, i, v);
    return _set_interleaved(i, kVertexField[0], v);
}
int GeometryCore::set_position(uint32_t i, float x, float y, float z, float w) {
    return set_position(i, vec4(x, y, z, w));
}
vec3 GeometryCore::get_position(uint32_t i) {
    return get_position_4f(i).get_vec3();
}
vec4 GeometryCore::get_position_4f(uint32_t i) {
    return _get_attrib(0, i);
}

// Colour
int GeometryCore::update_color_buffer(vec4* src) {
    return update_color_subbuffer(src, 0, _g->num_vertices);
}
int GeometryCore::update_color_subbuffer(vec4* src, uint32_t first, uint32_t count) {
    return update_vertex_attrib_subbuffer(3, src, first, count);
}
void GeometryCore::set_vertex_color_fast(uint32_t i, const vec4& v) {
    _set_interleaved(i, kVertexField[3], v);
}
int GeometryCore::set_color(uint32_t i, const vec4& v) {
    if (_g->separate_vertex_arrays) return set_vertex_attrib_element(3, i, v);
    return _set_interleaved(i, kVertexField[3], v);
}
int GeometryCore::set_color(uint32_t i, float r, float g, float b, float a) {
    return set_color(i, vec4(r, g, b, a));
}
vec4 GeometryCore::get_color(uint32_t i) {
    return _get_attrib(3, i);
}

// Normal
int GeometryCore::update_normal_buffer(vec4* src) {
    return update_normal_subbuffer(src, 0, _g->num_vertices);
}
int GeometryCore::update_normal_subbuffer(vec4* src, uint32_t first, uint32_t count) {
    return update_vertex_attrib_subbuffer(2, src, first, count);
}
int GeometryCore::set_normal(uint32_t i, const vec3& v) {
    // A direction gets w = 0, so translation leaves it alone: (0, 1, 0) is stored as (0, 1, 0, 0).
    return set_normal(i, vec4(v.x, v.y, v.z, 0.0f));
}
int GeometryCore::set_normal(uint32_t i, const vec4& v) {
    if (_g->separate_vertex_arrays) return set_vertex_attrib_element(2, i, v);
    return _set_interleaved(i, kVertexField[2], v);
}
vec4 GeometryCore::get_normal(uint32_t i) {
    return _get_attrib(2, i);
}
vec3 GeometryCore::get_normal_vec3(uint32_t i) {
    return get_normal(i).get_vec3();
}

// Texture coordinate 0
int GeometryCore::update_uv0_buffer(vec4* src) {
    return update_uv0_subbuffer(src, 0, _g->num_vertices);
}
int GeometryCore::update_uv0_subbuffer(vec4* src, uint32_t first, uint32_t count) {
    return update_vertex_attrib_subbuffer(1, src, first, count);
}
int GeometryCore::set_uv0(uint32_t i, const vec4& v) {
    if (_g->separate_vertex_arrays) return set_vertex_attrib_element(1, i, v);
    return _set_interleaved(i, kVertexField[1], v);
}
vec4 GeometryCore::get_uv0(uint32_t i) {
    return _get_attrib(1, i);
}

// Texture coordinate 1 and tangent: nothing is stored for them.
int GeometryCore::update_uv1_buffer(vec4* src) {
    return update_uv1_subbuffer(src, 0, _g->num_vertices);
}
int GeometryCore::update_uv1_subbuffer(vec4*, uint32_t, uint32_t) {
    return 0;
}
int GeometryCore::set_uv1(uint32_t, const vec4&) {
    return 0;
}
vec4 GeometryCore::get_uv1(uint32_t) {
    return vec4();
}
int GeometryCore::update_tangent_subbuffer(vec4*, uint32_t, uint32_t) {
    return 0;
}
int GeometryCore::update_tangent_buffer(vec4* src) {
    return update_tangent_subbuffer(src, 0, _g->num_vertices);
}
int GeometryCore::set_tangent(uint32_t, const vec4&) {
    return 0;
}
vec4 GeometryCore::get_tangent(uint32_t) {
    return vec4();
}

// ---------------------------------------------------------------------------------------------
// Attribute arrays

VertexAttribArray* GeometryCore::alloc_new_vertex_attrib_array(uint32_t n) {
    // Appends one array of n elements at the next free number and gives it a generic name, with
    // its number as location. The table and count change only after success, so a failure leaves
    // the existing arrays as they were.
    GeometryCoreData& g = *_g;
    const uint32_t k = g.num_vertex_attrib_arrays;
    if (k >= MAX_VERTEX_ATTRIB_ARRAYS) {
        LogMgr::get()->tracef_warning("Geometry core allocation failed for vertex attrib array %lu - max "
                                      "number of vertex attribs reached (%d)",
                                      static_cast<unsigned long>(k + 1), int(MAX_VERTEX_ATTRIB_ARRAYS));
        return nullptr;
    }
    VertexAttribArray* a = new (std::nothrow) VertexAttribArray;
    // The dimension is looked up by array number, so separate standard attributes use entries 0 to
    // 3 and user arrays the entries after them.
    const int dim = g.alloc_params.vertex_attrib_dim[k];
    // A dimension outside 1 to 4 leaves the array empty, as does a count of 0; only a failed
    // allocation of a valid request is out of memory.
    if (!a || (!a->alloc_data_v2(dim, n, g.alloc_params.alignment) && n > 0 && dim >= 1 && dim <= 4)) {
        // The object may itself be what could not be allocated; deleting null does nothing.
        delete a;
        LogMgr::get()->tracef_error(
            "Geometry core allocation failed for vertex attrib array %lu - %lu vertices required - error: %s",
            static_cast<unsigned long>(k + 1), static_cast<unsigned long>(n),
            failure_text(g.alloc_params.alignment));
        return nullptr;
    }
    char name[64];
    snprintf(name, sizeof(name), "%s%u", kGenericAttribPrefix, k);
    a->set_name_and_loc(name, static_cast<int>(k));
    g.vertex_attrib_arrays[k] = a;
    g.num_vertex_attrib_arrays = k + 1;
    return a;
}

// Frees the existing arrays first and caps the count at the table size. It returns 1 even if it
// had to stop early, so a caller that needs a certain number must check, as
// init_standard_vertex_attrib_arrays does.
int GeometryCore::alloc_vertex_attrib_arrays(uint32_t count, uint32_t n) {
    free_vertex_attrib_arrays();
    const uint32_t c = count < MAX_VERTEX_ATTRIB_ARRAYS ? count : MAX_VERTEX_ATTRIB_ARRAYS;
    for (uint32_t i = 0; i < c; ++i)
        if (!alloc_new_vertex_attrib_array(n)) break;
    return 1;
}

void GeometryCore::free_vertex_attrib_arrays() {
    GeometryCoreData& g = *_g;
    g.num_vertex_attrib_arrays = 0;
    // Walks the whole table and not just the counted part, then nulls each entry so that a
    // repeated call finds nothing to delete.
    for (VertexAttribArray*& a : g.vertex_attrib_arrays) {
        if (!a) continue;
        a->free_data();
        delete a;
        a = nullptr;
    }
}

// The bounds check for the attribute methods: an unused or excessive number gives null, so callers
// can pass k through unchecked.
VertexAttribArray* GeometryCore::get_vertex_attrib_array(uint32_t k) const {
    return k < _g->num_vertex_attrib_arrays ? _g->vertex_attrib_arrays[k] : nullptr;
}

uint32_t GeometryCore::get_num_vertex_attrib_arrays() const {
    return _g->num_vertex_attrib_arrays;
}

int GeometryCore::init_standard_vertex_attrib_arrays(uint32_t n) {
    if (!_g->alloc_params.use_std_attribs) return 0;
    // This clears the table, so user arrays must be added after the standard ones and not before.
    alloc_vertex_attrib_arrays(4, n);
    for (uint32_t k = 0; k < 4; ++k) {
        VertexAttribArray* a = get_vertex_attrib_array(k);
        // Fewer than four arrays means memory ran out: the store cannot hold its attributes.
        if (!a) return 0;
        // Replaces the generic name given on allocation with the standard one.
        a->set_name_and_loc(kStdAttribNames[k], static_cast<int>(k));
    }
    return 1;
}

int GeometryCore::init_user_vertex_attribs_arrays(uint32_t n) {
    // Stops at the first array that cannot be made and still reports success;
    // get_num_vertex_attrib_arrays shows how many there really are.
    for (uint32_t i = 0; i < _g->alloc_params.num_user_attribs; ++i)
        if (!alloc_new_vertex_attrib_array(n)) break;
    return 1;
}

int GeometryCore::copy_vertex_attrib_arrays(GeometryCore* src) {
    if (!src || src->_g->num_vertices == 0) return 0;
    for (uint32_t j = 0; j < src->_g->num_vertex_attrib_arrays; ++j) {
        VertexAttribArray* a = alloc_new_vertex_attrib_array(src->_g->num_vertices);
        if (!a) break;
        a->copy(src->_g->vertex_attrib_arrays[j]);
    }
    return 1;
}

// Stricter than a null check on the array: one made with 0 elements or an unusable dimension
// exists but holds no data, and element access must refuse it.
int GeometryCore::_attrib_array_index_valid(uint32_t k) const {
    VertexAttribArray* a = get_vertex_attrib_array(k);
    return a && a->get_data_ptr() ? 1 : 0;
}

int GeometryCore::set_vertex_attrib_element(uint32_t k, uint32_t e, const vec4& v) {
    if (!_attrib_array_index_valid(k)) return 0;
    VertexAttribArray* a = _g->vertex_attrib_arrays[k];
    if (e >= a->get_num_elements()) return 0;
    a->set_element_vec4(e, v);
    return 1;
}

int GeometryCore::set_vertex_attrib_element(uint32_t k, uint32_t e, const vec3& v) {
    // The missing component is filled with 1 for whatever attribute k is. For a direction use
    // set_normal, which fills it with 0.
    return set_vertex_attrib_element(k, e, vec4(v.x, v.y, v.z, 1.0f));
}

int GeometryCore::set_vertex_attrib_element(uint32_t k, uint32_t e, float x, float y, float z, float w) {
    return set_vertex_attrib_element(k, e, vec4(x, y, z, w));
}

vec4 GeometryCore::get_vertex_attrib_element(uint32_t k, uint32_t e) const {
    if (!_attrib_array_index_valid(k)) return vec4();
    return _g->vertex_attrib_arrays[k]->get_element_vec4(e);
}

vec3 GeometryCore::get_vertex_attrib_element_vec3(uint32_t k, uint32_t e) const {
    return get_vertex_attrib_element(k, e).get_vec3();
}

// Bulk write into array k. The range must fit completely; nothing is clipped, and a refused call
// changes nothing.
int GeometryCore::update_vertex_attrib_subbuffer(uint32_t k, vec4* src, uint32_t first, uint32_t count) {
    if (!src || !_attrib_array_index_valid(k)) return 0;
    VertexAttribArray* a = _g->vertex_attrib_arrays[k];
    // The sum is made in 64 bits so that it cannot wrap: first 0xFFFFFFFF with count 2 gives
    // 0x100000001 and is refused, where 32 bits would give 1 and pass.
    if (uint64_t(first) + count > a->get_num_elements()) return 0;
    // A four-component array has the same memory layout as src, so it can be copied in one go.
    if (a->get_element_dim() == 4) {
        memcpy(static_cast<void*>(a->get_data_vec4_ptr() + first), src, size_t(count) * sizeof(vec4));
    } else {
        // Narrower arrays take the leading components of each source vector.
        for (uint32_t i = 0; i < count; ++i)
            a->set_element_vec4(first + i, src[i]);
    }
    a->update_needed(true);
    return 1;
}

int GeometryCore::update_vertex_attrib_buffer(uint32_t k, vec4* src) {
    return update_vertex_attrib_subbuffer(k, src, 0, _g->num_vertices);
}

vec4* GeometryCore::get_vertex_attrib_buffer(uint32_t k) const {
    VertexAttribArray* a = get_vertex_attrib_array(k);
    return a ? a->get_data_vec4_ptr() : nullptr;
}

float* GeometryCore::get_vertex_attrib_buffer_float_ptr(uint32_t k) const {
    VertexAttribArray* a = get_vertex_attrib_array(k);
    return a ? a->get_data_f32_ptr() : nullptr;
}

int GeometryCore::set_vertex_attrib_update_range(uint32_t k, uint32_t first, uint32_t count) {
    VertexAttribArray* a = get_vertex_attrib_array(k);
    if (!a) return 0;
    // The end is exclusive: with 100 elements, first 90 and count 10 reach exactly 100 and are
    // accepted, while count 11 is refused.
    if (uint64_t(first) + count > a->get_num_elements()) {
        LogMgr::get()->tracef_error("Geometry core - update range of vertex attrib array %u refused: "
                                    "elements %u to %llu, the array has %u.",
                                    k, first, static_cast<unsigned long long>(uint64_t(first) + count),
                                    a->get_num_elements());
        return 0;
    }
    a->set_update_range(first, count);
    return 1;
}

int GeometryCore::assign_vertex_attrib_name_and_location(uint32_t k, const char* name, int location) {
    GeometryCoreData& g = *_g;
    // With an interleaved block, k means one of the four standard fields and not an attribute
    // array. A null or empty name keeps the old name and changes just the location; a name that is
    // too long is cut to fit.
    if (g.vertices) {
        if (k >= 4) return 0;
        g.interleaved_attribs[k].location = location;
        if (name && name[0])
            snprintf(g.interleaved_attribs[k].name, sizeof(g.interleaved_attribs[k].name), "%s", name);
        return 1;
    }
    VertexAttribArray* a = get_vertex_attrib_array(k);
    if (!a) return 0;
    a->set_name_and_loc(name, location);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Faces

int GeometryCore::set_face_indices(uint32_t f, uint32_t a, uint32_t b, uint32_t c) {
    // Writes to whichever face array exists. A store with a flat index list has neither and gets
    // 0, so its indices must be written through get_index_list_ptr.
    GeometryCoreData& g = *_g;
    if (f >= g.num_faces) return 0;
    if (g.index_type_bits == 16 && g.faces_u16) {
        // The casts keep the low 16 bits, so indices for narrow faces must not exceed 65535: 65537
        // would be stored as 1.
        g.faces_u16[f].a = static_cast<uint16_t>(a);
        g.faces_u16[f].b = static_cast<uint16_t>(b);
        g.faces_u16[f].c = static_cast<uint16_t>(c);
        return 1;
    }
    if (g.index_type_bits == 32 && g.faces_u32) {
        g.faces_u32[f].a = a;
        g.faces_u32[f].b = b;
        g.faces_u32[f].c = c;
        return 1;
    }
    return 0;
}

uint32_t GeometryCore::get_index_type_bits() const {
    return _g->index_type_bits;
}
FaceU16* GeometryCore::get_faces_u16_ptr() const {
    return _g->faces_u16;
}
FaceU32* GeometryCore::get_faces_u32_ptr() const {
    return _g->faces_u32;
}
uint32_t* GeometryCore::get_index_list_ptr() const {
    return _g->index_list;
}
vec4* GeometryCore::get_face_normals_ptr() const {
    return _g->face_normals;
}
int32_t* GeometryCore::get_face_materials_ptr() const {
    return _g->face_materials;
}

void* GeometryCore::get_index_buffer_data_ptr() const {
    const GeometryCoreData& g = *_g;
    // The flat list is tested before the index width, in the same order as
    // get_total_index_buffer_size, so pointer and size describe the same data.
    if (g.index_list) return g.index_list;
    if (g.index_type_bits == 16) return g.faces_u16;
    return g.faces_u32;
}

uint32_t GeometryCore::get_total_index_buffer_size() const {
    const GeometryCoreData& g = *_g;
    // For a flat list num_faces already counts indices, so each takes 4 bytes; below, each count
    // is a whole triangle.
    if (g.index_list) return clamp_u32(uint64_t(g.num_faces) * 4);
    if (g.faces_u16) return clamp_u32(uint64_t(g.num_faces) * sizeof(FaceU16));
    if (g.faces_u32) return clamp_u32(uint64_t(g.num_faces) * sizeof(FaceU32));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Per-vertex extras

vec4* GeometryCore::get_vertex_particles_ptr() const {
    return _g->vertex_particles;
}
int32_t* GeometryCore::get_quad_edge_data_ptr() const {
    return _g->quad_edge_data;
}
uint32_t GeometryCore::get_quad_edge_data_size() const {
    return _g->quad_edge_data_size;
}
void GeometryCore::set_render_wireframe_quad_state(bool state) {
    _g->render_wireframe_quad = state;
}
bool GeometryCore::get_render_wireframe_quad_state() const {
    return _g->render_wireframe_quad;
}

// ---------------------------------------------------------------------------------------------
// The vertex buffer image

uint32_t GeometryCore::get_interleaved_vertex_array_size() const {
    // Gives 0 without a block, which lets the offset and image functions add it without testing
    // the layout.
    return _g->vertices ? clamp_u32(uint64_t(_g->num_vertices) * sizeof(Vertex)) : 0;
}

uint32_t GeometryCore::get_separate_vertex_arrays_size() const {
    uint64_t total = 0;
    for (uint32_t k = 0; k < _g->num_vertex_attrib_arrays; ++k)
        if (_g->vertex_attrib_arrays[k]) total += uint32_t(_g->vertex_attrib_arrays[k]->get_size());
    return clamp_u32(total);
}

uint32_t GeometryCore::get_total_vertex_buffer_size() const {
    return clamp_u32(uint64_t(get_interleaved_vertex_array_size()) + get_separate_vertex_arrays_size());
}

// The image holds the block first and then the arrays in number order. With a block of 6400 bytes
// and arrays of 1600 and 800, array 1 starts at 6400 + 1600 = 8000 and the image ends at 8800. A k
// past the last array gives that end.
uint32_t GeometryCore::get_vertex_attrib_array_offset(uint32_t k) const {
    uint64_t offset = get_interleaved_vertex_array_size();
    for (uint32_t j = 0; j < k && j < _g->num_vertex_attrib_arrays; ++j)
        if (_g->vertex_attrib_arrays[j]) offset += uint32_t(_g->vertex_attrib_arrays[j]->get_size());
    return clamp_u32(offset);
}

int GeometryCore::interleaved_vertex_array_to_memory(void* dst) {
    if (!_g->vertices || !dst) return 0;
    memcpy(dst, _g->vertices, get_interleaved_vertex_array_size());
    return 1;
}

// Packs the arrays back to back without padding. The destination needs room for
// get_separate_vertex_arrays_size bytes, which is not checked here.
int GeometryCore::separate_vertex_arrays_to_memory(void* dst) {
    if (!dst) return 0;
    unsigned char* p = static_cast<unsigned char*>(dst);
    for (uint32_t k = 0; k < _g->num_vertex_attrib_arrays; ++k) {
        VertexAttribArray* a = _g->vertex_attrib_arrays[k];
        if (!a || !a->get_data_ptr()) continue;
        memcpy(p, a->get_data_ptr(), size_t(uint32_t(a->get_size())));
        p += uint32_t(a->get_size());
    }
    return 1;
}

int GeometryCore::vertex_arrays_to_memory(void* dst) {
    if (!dst) return 0;
    // Returns 0 without a block, which is fine to ignore: the block size is then 0 too and the
    // arrays start at dst itself.
    interleaved_vertex_array_to_memory(dst);
    separate_vertex_arrays_to_memory(static_cast<unsigned char*>(dst) + get_interleaved_vertex_array_size());
    return 1;
}

int GeometryCore::interleaved_vertex_array_from_memory(void* src) {
    if (!_g->vertices || !src) return 0;
    memcpy(static_cast<void*>(_g->vertices), src, get_interleaved_vertex_array_size());
    // Data arriving through memory counts as a change like any other and has to be uploaded.
    _g->update_interleaved_vertex_array = true;
    return 1;
}

// The reverse of separate_vertex_arrays_to_memory, walking and skipping in the same order. The
// source carries no description of itself, so it must come from a store with the same arrays and
// sizes.
int GeometryCore::separate_vertex_arrays_from_memory(void* src) {
    if (!src) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(src);
    for (uint32_t k = 0; k < _g->num_vertex_attrib_arrays; ++k) {
        VertexAttribArray* a = _g->vertex_attrib_arrays[k];
        if (!a || !a->get_data_ptr()) continue;
        memcpy(a->get_data_ptr(), p, size_t(uint32_t(a->get_size())));
        p += uint32_t(a->get_size());
        a->update_needed(true);
    }
    return 1;
}

int GeometryCore::vertex_arrays_from_memory(void* src) {
    if (!src) return 0;
    interleaved_vertex_array_from_memory(src);
    // The block size is taken from this store, so the source must have the same vertex count for
    // the arrays to be found at the right place.
    separate_vertex_arrays_from_memory(static_cast<unsigned char*>(src) +
                                       get_interleaved_vertex_array_size());
    return 1;
}

// ---------------------------------------------------------------------------------------------
// GPU bookkeeping

GpuBufferData* GeometryCore::vb() {
    // The record is embedded, so this pointer stays the same through reallocations and is valid
    // until the store is destroyed.
    return &_g->vb;
}
GpuBufferData* GeometryCore::getvb() {
    return &_g->vb;
}
GpuBufferData* GeometryCore::get_vb_source() {
    return _g->vb_source;
}
void GeometryCore::set_vb_source(GpuBufferData* source) {
    // Null means going back to the store's own record. A lent record is only pointed at, so its
    // owner must keep it alive while it is set here.
    _g->vb_source = source ? source : &_g->vb;
}
bool GeometryCore::is_external_vb_source() const {
    return _g->vb_source != &_g->vb;
}
bool GeometryCore::is_vb_uploaded() const {
    return _g->vb_uploaded;
}
// Only this call changes the flag; freeing or allocating vertices does not touch it, so the code
// that manages the buffer must keep it right.
void GeometryCore::vb_uploaded_set_state(bool state) {
    _g->vb_uploaded = state;
}
GPU_BUFFER_TYPE GeometryCore::get_vertex_buffer_type() const {
    return _g->vertex_buffer_type;
}
void GeometryCore::set_vertex_buffer_type(GPU_BUFFER_TYPE type) {
    _g->vertex_buffer_type = type;
}
BUFFER_OBJECT_USAGE GeometryCore::get_vertex_buffer_usage() const {
    return _g->vertex_buffer_usage;
}
void GeometryCore::set_vertex_buffer_usage(BUFFER_OBJECT_USAGE usage) {
    _g->vertex_buffer_usage = usage;
}
BUFFER_OBJECT_USAGE GeometryCore::get_index_buffer_usage() const {
    return _g->index_buffer_usage;
}
void GeometryCore::set_index_buffer_usage(BUFFER_OBJECT_USAGE usage) {
    _g->index_buffer_usage = usage;
}
bool GeometryCore::is_ib_uploaded() const {
    return _g->ib_uploaded;
}
void GeometryCore::ib_uploaded_set_state(bool state) {
    _g->ib_uploaded = state;
}
uint32_t GeometryCore::get_ibo() const {
    return _g->ibo;
}
void GeometryCore::set_ibo(uint32_t name) {
    _g->ibo = name;
}
uint32_t GeometryCore::get_ibo_size() const {
    return _g->ibo_size;
}
void GeometryCore::set_ibo_size(uint32_t bytes) {
    _g->ibo_size = bytes;
}
uint32_t GeometryCore::get_ibo_max_index() const {
    return _g->ibo_max_index;
}
void GeometryCore::set_ibo_max_index(uint32_t index) {
    _g->ibo_max_index = index;
}

// Finds the highest vertex number used by scanning whichever index form exists. For triangles (0,
// 1, 2) and (2, 1, 3) the maximum goes from 2 to 3. The result 0 also stands for no indices at
// all. The scan covers all of them on every call, and storing the result is left to the caller
// through set_ibo_max_index.
uint32_t GeometryCore::compute_max_index() const {
    const GeometryCoreData& g = *_g;
    uint32_t m = 0;
    if (g.index_list) {
        for (uint32_t i = 0; i < g.num_faces; ++i)
            if (g.index_list[i] > m) m = g.index_list[i];
    } else if (g.index_type_bits == 16 && g.faces_u16) {
        for (uint32_t i = 0; i < g.num_faces; ++i) {
            const FaceU16& f = g.faces_u16[i];
            uint32_t v = f.a > f.b ? f.a : f.b;
            if (f.c > v) v = f.c;
            if (v > m) m = v;
        }
    } else if (g.faces_u32) {
        for (uint32_t i = 0; i < g.num_faces; ++i) {
            const FaceU32& f = g.faces_u32[i];
            uint32_t v = f.a > f.b ? f.a : f.b;
            if (f.c > v) v = f.c;
            if (v > m) m = v;
        }
    }
    return m;
}
bool GeometryCore::is_ib_update_faces_list_needed() const {
    return _g->faces_list_update_needed;
}
void GeometryCore::ib_update_faces_list_set_state(bool state) {
    _g->faces_list_update_needed = state;
}

bool GeometryCore::is_update_interleaved_vertex_array_needed() const {
    // The flag starts true even for stores that never have a block, so it counts only together
    // with one.
    return _g->vertices && _g->update_interleaved_vertex_array;
}

void GeometryCore::update_interleaved_vertex_array_set_state(bool state) {
    _g->update_interleaved_vertex_array = state;
}

bool GeometryCore::is_update_separate_vertex_arrays_needed() const {
    // One changed array is enough, so the search ends at the first one found.
    for (uint32_t k = 0; k < _g->num_vertex_attrib_arrays; ++k)
        if (_g->vertex_attrib_arrays[k] && _g->vertex_attrib_arrays[k]->is_update_needed()) return true;
    return false;
}

bool GeometryCore::is_update_vertex_buffer_needed() const {
    return is_update_interleaved_vertex_array_needed() || is_update_separate_vertex_arrays_needed();
}

// The store's arrays are those of its own vertex buffer record: made to draw from it.
uint32_t GeometryCore::get_vertex_array_object(uint64_t context) const {
    return _g->vb.vertex_arrays.get(context);
}
void GeometryCore::set_vertex_array_object(uint64_t context, uint32_t name) {
    _g->vb.vertex_arrays.set(context, name);
}
std::vector<ContextVertexArray> GeometryCore::take_vertex_array_objects() {
    return _g->vb.vertex_arrays.take_all();
}
uint32_t GeometryCore::get_num_vertex_array_objects() const {
    return _g->vb.vertex_arrays.count();
}
void GeometryCore::lock_draw() {
    // Locking and unlocking are separate calls, so a caller must pair them on every way out, early
    // returns included.
    _g->draw_lock.lock();
}
void GeometryCore::unlock_draw() {
    _g->draw_lock.unlock();
}
uint32_t GeometryCore::get_gl_vertex_buffer_name() const {
    return _g->gl_vertex_buffer_name;
}
void* GeometryCore::get_mapped_vertex_buffer() const {
    return _g->mapped_vertex_buffer;
}
void GeometryCore::set_mapped_vertex_buffer(void* address) {
    _g->mapped_vertex_buffer = address;
}

// ---------------------------------------------------------------------------------------------
// Drawing state

void GeometryCore::set_primitive_type(PRIMITIVE_TYPE type) {
    _g->primitive_type = type;
}
PRIMITIVE_TYPE GeometryCore::get_primitive_type() const {
    return _g->primitive_type;
}

// Stored as given, without comparing it with the vertex count. Call it after allocating, since
// alloc_vertex_data resets the range to all vertices.
void GeometryCore::set_vertex_draw_range(int start, int count) {
    _g->draw_start = start;
    _g->draw_count = count;
}

int GeometryCore::get_draw_start() const {
    return _g->draw_start;
}
int GeometryCore::get_draw_count() const {
    return _g->draw_count;
}
void GeometryCore::set_point_sprite_state(bool state) {
    _g->point_sprite_state = state;
}
bool GeometryCore::get_point_sprite_state() const {
    return _g->point_sprite_state;
}
void GeometryCore::set_tessellation_state(bool state) {
    _g->tessellation = state;
}
bool GeometryCore::get_tessellation_state() const {
    return _g->tessellation;
}
void GeometryCore::use_gl2_built_in_vertex_attribs_set_state(bool state) {
    _g->use_gl2_built_in_vertex_attribs = state;
}
bool GeometryCore::use_gl2_built_in_vertex_attribs_get_state() const {
    return _g->use_gl2_built_in_vertex_attribs;
}

void GeometryCore::set_use_generic_vertex_attribs_state(bool generic) {
    // Keeps the two flags opposite. Calling use_gl2_built_in_vertex_attribs_set_state changes only
    // its own flag and can leave both on or both off.
    _g->use_generic_vertex_attribs = generic;
    _g->use_gl2_built_in_vertex_attribs = !generic;
}

bool GeometryCore::get_use_generic_vertex_attribs_state() const {
    return _g->use_generic_vertex_attribs;
}
void GeometryCore::set_vertex_format(VERTEX_FORMAT format) {
    _g->vertex_format = format;
}
VERTEX_FORMAT GeometryCore::get_vertex_format() const {
    return _g->vertex_format;
}

// ---------------------------------------------------------------------------------------------
// Sharing and the owner thread

int GeometryCore::inc_ref() {
    return ++_g->ref_count;
}

// Stops at 0, so an extra call returns 0 again instead of going negative. Reaching 0 deletes
// nothing; the caller decides what to do with the store.
int GeometryCore::dec_ref() {
    if (_g->ref_count > 0) --_g->ref_count;
    return _g->ref_count;
}

int GeometryCore::get_ref() const {
    return _g->ref_count;
}
Thread GeometryCore::get_thread() const {
    return _g->thread;
}
Thread* GeometryCore::get_thread_ptr() {
    return &_g->thread;
}
void GeometryCore::update_thread() {
    _g->thread.update();
}
uint64_t GeometryCore::get_owner_context() const {
    return _g->owner_context;
}
void GeometryCore::set_owner_context(uint64_t context) {
    _g->owner_context = context;
}
uint64_t GeometryCore::get_index_buffer_owner_context() const {
    return _g->index_buffer_owner_context;
}
void GeometryCore::set_index_buffer_owner_context(uint64_t context) {
    _g->index_buffer_owner_context = context;
}
bool GeometryCore::check_thread() const {
    return _g->thread.is_equal(Thread());
}
// The link is built on the shared cell and not on the bare address, which is how it can tell that
// the store has been destroyed.
GeometryLink GeometryCore::get_link() const {
    return GeometryLink(_g->self);
}
void GeometryCore::set_owner_node_id(int id) {
    _g->owner_node_id = id;
}
int GeometryCore::get_owner_node_id() const {
    return _g->owner_node_id;
}
int GeometryCore::get_renderer_id() const {
    return _g->renderer_id;
}

// ---------------------------------------------------------------------------------------------
// Held for the meshes

MaterialSubset* GeometryCore::alloc_material_subsets(int n) {
    // Runs even when n is 0 or negative, so such a call just drops the subsets. Pointers obtained
    // from an earlier allocation are no longer valid after this.
    free_material_subsets();
    if (n <= 0) return nullptr;
    _g->material_subsets = new (std::nothrow) MaterialSubset[size_t(n)];
    if (!_g->material_subsets) {
        LogMgr::get()->tracef_error("Geometry core - material subsets memory allocation failed: %s",
                                    oom_text());
        return nullptr;
    }
    // Set only after success, so the range check in set_active_subset never covers memory that was
    // not obtained.
    _g->num_subsets = n;
    return _g->material_subsets;
}

void GeometryCore::free_material_subsets() {
    delete[] _g->material_subsets;
    _g->material_subsets = nullptr;
    _g->num_subsets = 0;
    // The active subset points into the array just deleted and must go with it.
    _g->active_subset = nullptr;
}

MaterialSubset* GeometryCore::get_material_subsets() const {
    return _g->material_subsets;
}
int GeometryCore::get_num_subsets() const {
    return _g->num_subsets;
}

void GeometryCore::set_active_subset(MaterialSubset* subset) {
    // Null clears the selection. Any other pointer must lie inside the array: with three subsets,
    // the addresses of elements 0 to 2 are accepted and the one just past them is not. A refused
    // pointer leaves the present selection unchanged without a message.
    const GeometryCoreData& g = *_g;
    // Only a subset of this store may be active: the renderer reads its face range.
    if (subset &&
        !(g.material_subsets && subset >= g.material_subsets && subset < g.material_subsets + g.num_subsets))
        return;
    _g->active_subset = subset;
}

MaterialSubset* GeometryCore::get_active_subset() const {
    return _g->active_subset;
}
void GeometryCore::set_instance_count(uint32_t n) {
    _g->instance_count = n;
}
uint32_t GeometryCore::get_instance_count() const {
    return _g->instance_count;
}
void GeometryCore::set_instances_to_render(uint32_t n) {
    _g->instances_to_render = n;
}
uint32_t GeometryCore::get_instances_to_render() const {
    return _g->instances_to_render;
}
void GeometryCore::set_first_instance_attrib(int k) {
    _g->first_instance_attrib = k;
}
int GeometryCore::get_first_instance_attrib() const {
    return _g->first_instance_attrib;
}

// Stores the pointer and both counts without copying or checking them. The previous pointer is
// overwritten, not released, so its owner must still have it.
void GeometryCore::set_meshlets(Meshlet* meshlets, uint32_t count, uint32_t capacity) {
    _g->meshlets = meshlets;
    _g->num_meshlets = count;
    _g->meshlet_capacity = capacity;
}

Meshlet* GeometryCore::get_meshlets() const {
    return _g->meshlets;
}
uint32_t GeometryCore::get_num_meshlets() const {
    return _g->num_meshlets;
}
uint32_t GeometryCore::get_meshlet_capacity() const {
    return _g->meshlet_capacity;
}

} // namespace ksc
