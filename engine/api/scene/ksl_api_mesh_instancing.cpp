// Meshes drawn other than once from their own arrays: instancing, material subsets, meshlets, mega
// geometries (many meshes in one shared buffer), shared geometry stores and the wireframe-quad flag.
#include "api/scene/ksl_api_mesh.h"
#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "geometry/ksc_mega_geometry.h"
#include "gpu/ksc_gpu_program_data.h"
#include "meshes/ksc_mesh.h"
#include "gpu/ksc_renderer.h"
#include "geometry/ksc_vertex_attrib_array.h"

using namespace ksl;

namespace {

// Carries the C calls for instancing, subsets, meshlets, mega geometries and shared geometry to
// the core meshes. A call finds its mesh by window and id here, or by raw handle through live,
// answers 0 when the lookup gives null, and otherwise forwards to the mesh; with_mesh holds that
// pattern for many of them. The file keeps no state of its own: what lasts between calls sits in
// the mesh, the mega geometry or the core. One order matters across calls: a mesh is uploaded into
// a mega geometry before it can be drawn from it, because the upload stores the slab id that the
// draw looks up.
ksc::Mesh* find(int window, int mesh_id) {
    return static_cast<ksc::Mesh*>(api::find_mesh(window, mesh_id));
}
// The cast relies on live_node having been asked for NODE_TYPE_MESH. A null result is passed on,
// so whoever calls this tests it.
ksc::Mesh* live(void* handle) {
    return static_cast<ksc::Mesh*>(api::live_node(handle, ksc::NODE_TYPE_MESH, true));
}

// The 1 says only that the mesh was found and op ran; anything op returns is dropped. Calls that
// must report the mesh method's own answer, such as ksl_mesh_meshlet_generate, do the lookup
// themselves.
template <typename Op> int with_mesh(int window, int mesh_id, Op&& op) {
    ksc::Mesh* mesh = find(window, mesh_id);
    if (!mesh) return 0;
    op(mesh);
    return 1;
}

// A null output is skipped quietly, so an instance getter given a null pointer still returns 1
// when its mesh exists. Otherwise out needs room for four floats.
void write4(const ksc::vec4& v, float* out) {
    if (!out) return;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

} // namespace

// ---- Instancing ----

namespace {

// The window's context must draw instances: else the mesh's per-instance arrays would be read per
// vertex. A refusal is said in one line naming the feature.
int init_instancing(ksc::Mesh* mesh, uint32_t instances, Window3D* window) {
    // The mesh is tested here, ahead of the feature check, so a caller can pass the result of live
    // straight in.
    if (!mesh || !api::gpu_offers(window, ksc::RENDERER_FEATURE_INSTANCING)) return 0;
    ksc::InstancingInitParams params;
    return mesh->instancing_init(instances, params);
}

} // namespace

// A raw handle comes without a window id, so window 0 is the one asked whether it can draw
// instances.
int KSL_C_Mesh_InitInstancing_ptr(void* mesh, uint32_t instances) {
    return init_instancing(live(mesh), instances, api::window(0));
}

int KSL_C_Mesh_InitInstancing(int window, int mesh_id, uint32_t instances) {
    // Zero instances are refused before the lookup, so this case prints no message.
    if (instances == 0) return 0;
    ksc::Mesh* mesh = find(window, mesh_id);
    if (!mesh) return 0;
    ksc::GeometryCore* data = mesh->get_mesh_data();
    // The array layout is chosen before the mesh is created, as the hint below says, so a mesh
    // without separate arrays is refused here and not converted.
    if (!data || !data->has_separate_vertex_arrays()) {
        Utils::tracef_error(
            "Mesh %s(%d) - instancing requires separate vertex arrays. Instancing init failed.",
            mesh->get_name(), mesh->getid());
        Utils::trace("Call kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1) before mesh creation.");
        return 0;
    }
    // With an id the mesh's own window is known, and its context is the one checked, not window
    // 0's.
    return init_instancing(mesh, instances, api::window(window));
}

int ksl_mesh_set_num_instances_to_render(int window, int mesh, uint32_t count) {
    return with_mesh(window, mesh, [&](ksc::Mesh* m) { m->instancing_set_num_instances_to_render(count); });
}

namespace {

// Serves both the id and the pointer form, which differ only in how they find the mesh; a null
// from either lookup ends here as 0. with_mesh could not serve both, since it takes an id.
int set_position(ksc::Mesh* mesh, uint32_t i, const ksc::vec4& v) {
    if (!mesh) return 0;
    mesh->set_instance_position(i, v);
    return 1;
}

int set_rotation(ksc::Mesh* mesh, uint32_t i, const ksc::vec4& v) {
    if (!mesh) return 0;
    mesh->set_instance_rotation(i, v);
    return 1;
}

} // namespace

// The three-number form fills w with 1: (2, 3, 4) is passed on as (2, 3, 4, 1). The v2 form leaves
// w to the caller.
int KSL_C_Mesh_SetInstancePosition(int window, int mesh, uint32_t i, float x, float y, float z) {
    return set_position(find(window, mesh), i, ksc::vec4(x, y, z, 1.0f));
}
int ksl_mesh_set_instance_position_v2(int window, int mesh, uint32_t i, float x, float y, float z, float w) {
    return set_position(find(window, mesh), i, ksc::vec4(x, y, z, w));
}
int KSL_C_Mesh_SetInstancePosition_ptr(void* mesh, uint32_t i, float x, float y, float z) {
    return set_position(live(mesh), i, ksc::vec4(x, y, z, 1.0f));
}
int ksl_mesh_set_instance_position_rotation(int window, int mesh, uint32_t i, const float* position,
                                            const float* rotation) {
    // Both arrays are needed: if one is null the call is refused and neither value is changed.
    // Each is read as four floats, so the caller must supply index 3 as well.
    if (!position || !rotation) return 0;
    return with_mesh(window, mesh, [&](ksc::Mesh* m) {
        m->set_instance_position_rotation(i, ksc::vec4(position[0], position[1], position[2], position[3]),
                                          ksc::vec4(rotation[0], rotation[1], rotation[2], rotation[3]));
    });
}
int KSL_C_Mesh_SetInstanceOrientation(int window, int mesh, uint32_t i, float x, float y, float z) {
    return set_rotation(find(window, mesh), i, ksc::vec4(x, y, z, 0.0f));
}
int ksl_mesh_set_instance_orientation_v2(int window, int mesh, uint32_t i, float x, float y, float z,
                                         float w) {
    return set_rotation(find(window, mesh), i, ksc::vec4(x, y, z, w));
}
int KSL_C_Mesh_SetInstanceOrientation_ptr(void* mesh, uint32_t i, float x, float y, float z) {
    return set_rotation(live(mesh), i, ksc::vec4(x, y, z, 1.0f));
}
int KSL_C_Mesh_SetInstanceAxisAngle(int window, int mesh, uint32_t i, float a, float b, float c, float d) {
    return set_rotation(find(window, mesh), i, ksc::vec4(a, b, c, d));
}
int KSL_C_Mesh_SetInstanceColor(int window, int mesh, uint32_t i, float r, float g, float b, float a) {
    return with_mesh(window, mesh, [&](ksc::Mesh* m) { m->set_instance_color(i, ksc::vec4(r, g, b, a)); });
}
int KSL_C_Mesh_SetInstanceScale(int window, int mesh, uint32_t i, float x, float y, float z) {
    return with_mesh(window, mesh, [&](ksc::Mesh* m) { m->set_instance_scale(i, ksc::vec4(x, y, z, 1.0f)); });
}

// The getters and update ranges of the four streams, from one list.
#define KSL_INSTANCE_STREAM(name, one)                                                                       \
    int ksl_mesh_get_instance_##name(int window, int mesh, uint32_t i, float* value) {                       \
        return with_mesh(window, mesh, [&](ksc::Mesh* m) { write4(m->get_instance_##one(i), value); });      \
    }                                                                                                        \
    int ksl_mesh_set_instance_##one##_update_range(int window, int mesh, uint32_t first, uint32_t count) {   \
        return with_mesh(window, mesh,                                                                       \
                         [&](ksc::Mesh* m) { m->set_instance_##one##_update_range(first, count); });         \
    }
// Two names are given because the getter and the mesh method can differ. The orientation row makes
// ksl_mesh_get_instance_orientation, which reads get_instance_rotation, while its range setter is
// named ksl_mesh_set_instance_rotation_update_range.
KSL_INSTANCE_STREAM(position, position)
KSL_INSTANCE_STREAM(orientation, rotation)
KSL_INSTANCE_STREAM(scale, scale)
KSL_INSTANCE_STREAM(color, color)
#undef KSL_INSTANCE_STREAM

namespace {

// Gives null for a missing mesh, missing mesh data or an index past the end, so the two callers
// need one test. With 3 arrays, indexes 0 to 2 pass and 3 is stopped before
// get_vertex_attrib_array is called.
ksc::VertexAttribArray* attrib_array(int window, int mesh_id, uint32_t array) {
    ksc::Mesh* mesh = find(window, mesh_id);
    ksc::GeometryCore* data = mesh ? mesh->get_mesh_data() : nullptr;
    return data && array < data->get_num_vertex_attrib_arrays() ? data->get_vertex_attrib_array(array)
                                                                : nullptr;
}

} // namespace

// The pointer is handed over as the array gives it, with no copy made here. When the array does
// not exist, size is left unwritten; its value is narrowed to 32 bits.
void* ksl_mesh_instancing_attrib_buffer_get(int window, int mesh, uint32_t array, uint32_t* size) {
    ksc::VertexAttribArray* a = attrib_array(window, mesh, array);
    if (!a) return nullptr;
    if (size) *size = static_cast<uint32_t>(a->get_size());
    return a->get_data_ptr();
}

int ksl_mesh_instancing_attrib_buffer_update_needed(int window, int mesh, uint32_t array) {
    ksc::VertexAttribArray* a = attrib_array(window, mesh, array);
    if (!a) return 0;
    // Writes made through the raw pointer give the array no notice, so a caller that has changed
    // the buffer raises the flag with this call.
    a->update_needed(true);
    return 1;
}

// ---- Subsets (window 0 and its renderer) ----

int ksl_mesh_init_subsets(int mesh, uint32_t* count) {
    return with_mesh(0, mesh, [&](ksc::Mesh* m) {
        // The subsets are built before they are counted, so count describes the new split. A null
        // count still runs the split.
        m->init_subsets();
        if (count) *count = m->get_num_subsets();
    });
}

int ksl_mesh_get_num_subsets(int mesh, uint32_t* count) {
    // Reading the count is all this call does, so a null output is refused, unlike in
    // ksl_mesh_init_subsets.
    if (!count) return 0;
    return with_mesh(0, mesh, [&](ksc::Mesh* m) { *count = m->get_num_subsets(); });
}

// The name is used twice, as the end of the C function's name and as the mesh method it calls. A
// result of 1 means the mesh was found, not that anything was drawn.
#define KSL_SUBSET_DRAW(name)                                                                                \
    int ksl_mesh_##name(int mesh, uint32_t subset) {                                                         \
        ksc::Renderer* renderer = api::renderer(0);                                                          \
        return with_mesh(0, mesh, [&](ksc::Mesh* m) { m->name(renderer, subset); });                         \
    }
KSL_SUBSET_DRAW(render_subset)
KSL_SUBSET_DRAW(render_subset_geometry)
KSL_SUBSET_DRAW(render_subset_geometry_draw)
#undef KSL_SUBSET_DRAW

// ---- Meshlets (window 0) ----

int ksl_mesh_meshlet_generate(int mesh_id, uint32_t max_vertices, uint32_t max_indices) {
    ksc::Mesh* mesh = find(0, mesh_id);
    // The mesh's own answer is returned, so 0 can come from a missing mesh or from the generation
    // itself.
    return mesh ? mesh->generate_meshlets(max_vertices, max_indices) : 0;
}

int ksl_mesh_meshlet_get_count(int mesh, uint32_t* count) {
    if (!count) return 0;
    return with_mesh(0, mesh, [&](ksc::Mesh* m) { *count = m->meshlet_get_count(); });
}

namespace {

// A meshlet value by (meshlet, position): 0 and nothing written for what does not exist.
template <typename Count, typename Get>
int meshlet_value(int mesh_id, uint32_t meshlet, uint32_t position, uint32_t* out, Count&& count, Get&& get) {
    ksc::Mesh* mesh = find(0, mesh_id);
    // The order of the tests matters: the meshlet index is checked before count asks about that
    // meshlet. With 4 meshlets, index 4 stops before count runs; in a meshlet of 64 vertices,
    // positions 0 to 63 pass and 64 is refused.
    if (!mesh || !out || meshlet >= mesh->meshlet_get_count() || position >= count(mesh, meshlet)) return 0;
    *out = get(mesh, meshlet, position);
    return 1;
}

unsigned vertex_count(ksc::Mesh* m, uint32_t k) {
    return m->meshlet_get_vertex_count(k);
}
unsigned index_count(ksc::Mesh* m, uint32_t k) {
    return m->meshlet_get_index_count(k);
}
// Lets the two count queries share meshlet_value. They pass position 0, and 0 is below 1, so the
// position test cannot fail and only the mesh, the output and the meshlet index decide.
unsigned any_count(ksc::Mesh*, uint32_t) {
    return 1;
}

} // namespace

int ksl_mesh_meshlet_get_vertex_count(int mesh, uint32_t meshlet, uint32_t* count) {
    return meshlet_value(mesh, meshlet, 0, count, any_count,
                         [](ksc::Mesh* m, uint32_t k, uint32_t) { return vertex_count(m, k); });
}
int ksl_mesh_meshlet_get_index_count(int mesh, uint32_t meshlet, uint32_t* count) {
    return meshlet_value(mesh, meshlet, 0, count, any_count,
                         [](ksc::Mesh* m, uint32_t k, uint32_t) { return index_count(m, k); });
}
int ksl_mesh_meshlet_get_vertex(int mesh, uint32_t meshlet, uint32_t position, uint32_t* vertex) {
    return meshlet_value(mesh, meshlet, position, vertex, vertex_count,
                         [](ksc::Mesh* m, uint32_t k, uint32_t p) { return m->meshlet_get_vertex(k, p); });
}
int ksl_mesh_meshlet_get_index(int mesh, uint32_t meshlet, uint32_t position, uint32_t* index) {
    // The position is bounded by the index count here and by the vertex count in
    // ksl_mesh_meshlet_get_vertex; swapping the two would let a position run past its list or
    // refuse a valid one.
    return meshlet_value(mesh, meshlet, position, index, index_count,
                         [](ksc::Mesh* m, uint32_t k, uint32_t p) { return m->meshlet_get_index(k, p); });
}

// ---- Mega geometries (window 0 whatever the window id) ----

int ksl_mesh_mega_geometry_alloc(int, int* id, uint32_t vertex_capacity, uint32_t triangle_capacity) {
    CoreServices* core = api::core();
    Window3D* window = core ? core->get_window3d(0) : nullptr;
    // Both buffers are allocated through the window's renderer, so the window is checked before
    // anything is created, and a refusal leaves nothing behind.
    if (!window) return 0;
    ksc::MegaGeometry* mega = new ksc::MegaGeometry;
    // From here on the core can find the object by id for the calls below, and
    // ksl_mesh_mega_geometry_free removes it through the core; nothing in this file deletes it.
    core->mega_geometry_add(mega);
    if (id) *id = static_cast<int>(mega->getid());
    mega->alloc_vb(window->get_renderer(), vertex_capacity, false);
    mega->alloc_ib(window->get_renderer(), triangle_capacity);
    return 1;
}

int ksl_mesh_mega_geometry_free(int, int mega) {
    CoreServices* core = api::core();
    // Freeing needs only the core, so unlike the with_mega calls it works without window 0.
    return core ? core->mega_geometry_kill(mega) : 0;
}

namespace {

// The mega geometry and window 0's renderer; 0 when either is missing.
template <typename Op> int with_mega(int mega_id, Op&& op) {
    CoreServices* core = api::core();
    Window3D* window = core ? core->get_window3d(0) : nullptr;
    ksc::MegaGeometry* mega = window ? core->mega_geometry_get(mega_id) : nullptr;
    if (!mega) return 0;
    // The answer of op is returned, unlike in with_mesh, so a lambda can still refuse with 0 after
    // the mega geometry is found.
    return op(mega, window->get_renderer());
}

} // namespace

int ksl_mesh_mega_geometry_bind(int, int mega) {
    // The comma drops whatever bind gives and makes the lambda yield 1, which with_mega returns.
    return with_mega(mega, [](ksc::MegaGeometry* g, ksc::Renderer* r) { return g->bind(r), 1; });
}
int ksl_mesh_mega_geometry_unbind(int, int mega) {
    return with_mega(mega, [](ksc::MegaGeometry* g, ksc::Renderer* r) { return g->unbind(r), 1; });
}
int ksl_mesh_mega_geometry_upload(int, int mega) {
    return with_mega(mega, [](ksc::MegaGeometry* g, ksc::Renderer* r) { return g->upload(r), 1; });
}

int ksl_mesh_mega_geometry_upload_mesh(int, int mega, int mesh_id) {
    return with_mega(mega, [&](ksc::MegaGeometry* g, ksc::Renderer*) {
        ksc::Mesh* mesh = find(0, mesh_id);
        if (!mesh || !mesh->get_mesh_data()) return 0;
        // The slab refuses stores without an interleaved array, with 16-bit faces, or too large.
        ksc::GeometrySlab* slab = g->alloc_slab(mesh->get_mesh_data());
        if (!slab) return 0;
        // The mesh carries the slab id but not the id of the mega geometry, so a later draw must
        // name the same mega geometry that was used here.
        mesh->set_mega_geometry_slab_id(static_cast<int>(slab->id));
        g->upload_slab(slab);
        return 1;
    });
}

int ksl_mesh_mega_geometry_draw_mesh(int, int mega, int mesh_id, bool bind_uniforms) {
    return with_mega(mega, [&](ksc::MegaGeometry* g, ksc::Renderer* r) {
        ksc::Mesh* mesh = find(0, mesh_id);
        ksc::GeometrySlab* slab = mesh ? g->get_slab(mesh->get_mega_geometry_slab_id()) : nullptr;
        // A missing mesh, or one whose slab id is unknown to this mega geometry, stops here before
        // any uniform is bound.
        if (!slab) return 0;
        // The automatic uniforms recorded here are the ones this draw sends.
        ksc::GpuProgramHold program_hold(r ? r->gpu_program_get_active_program() : nullptr);
        // Binding comes before the draw so that the active program has this mesh's uniforms when
        // the slab is drawn. With bind_uniforms false this step is left out and the caller is in
        // charge of them.
        if (bind_uniforms && r)
            mesh->bind_gpu_program_uniforms(r, r->gpu_program_get_active_program(),
                                            mesh->get_use_fixed_mvp_matrices_state());
        g->draw_slab(r, slab);
        return 1;
    });
}

// ---- Shared geometry and the wireframe-quad flag ----

int ksl_mesh_share_mesh_data_ptr(void* renderer, void* mesh, void* source) {
    ksc::Mesh* m = live(mesh);
    ksc::Mesh* s = live(source);
    // Both meshes must resolve before sharing starts; after that the result is the mesh's own
    // answer.
    if (!m || !s) return 0;
    return m->share_mesh_data(api::live_renderer(renderer), s);
}

int ksl_mesh_share_mesh_data(int window, int mesh, int source) {
    ksc::Mesh* m = find(window, mesh);
    // The source is looked up in the same window as the mesh, so sharing by id cannot reach across
    // windows.
    ksc::Mesh* s = find(window, source);
    if (!m || !s) return 0;
    return m->share_mesh_data(api::renderer(window), s);
}

int ksl_mesh_set_render_wireframe_quad_state(int mesh, int state) {
    // Any nonzero state turns the flag on, and the getter writes 1 or 0, so a state set as 5 reads
    // back as 1.
    return with_mesh(0, mesh, [&](ksc::Mesh* m) { m->set_render_wireframe_quad_state(state != 0); });
}

int ksl_mesh_get_render_wireframe_quad_state(int mesh, int* state) {
    return with_mesh(0, mesh, [&](ksc::Mesh* m) {
        // A null output is allowed; the call then only tells whether the mesh exists.
        if (state) *state = m->get_render_wireframe_quad_state() ? 1 : 0;
    });
}
