// The drawing side of ksc::Mesh: material and program binding, the geometry steps handed to the
// renderer, material subsets and mapping of the vertex buffer.
#include "meshes/ksc_mesh.h"

#include "gpu/ksc_gpu_program_data.h"
#include "meshes/ksc_mesh_record.h"
#include "objects/ksc_material.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_thread.h"

#include <cstdint>

namespace ksc {

namespace {

bool is_opengl(Renderer* renderer) {
    return renderer && renderer->get_api_type() == KSC_API3D_OPENGL;
}

// Where the records of this thread's last drawn mesh lay. Records made one after another lie a
// fixed step apart in the record pool, so a loop over meshes finds the next mesh's records one
// step further on: fetching them now overlaps their misses with this draw instead of stalling the
// next one in turn. Addresses only, never read: a wrong guess costs a wasted fetch.
struct DrawTrail {
    uintptr_t last[6] = {};
};
KSC_TLS_FAST thread_local DrawTrail t_trail;

void fetch_next(unsigned slot, const void* record, unsigned lines) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(record);
    const uintptr_t last = t_trail.last[slot];
    t_trail.last[slot] = at;
    if (!at || !last) return;
    // Steps beyond a few records either way are not a run of records made in turn.
    const uintptr_t step = at - last;
    if (step == 0 || step + 4096 > 8192) return;
    for (unsigned i = 0; i < lines; ++i)
        __builtin_prefetch(reinterpret_cast<const void*>(at + step + 64 * i));
}

} // namespace

int Mesh::render(Renderer* renderer, Node* node) {
    // The node's line, the object's first line (the frame sits there), the mesh's record, the
    // store and its lines that the bind, the checks and the draw read, and the frame's transform
    // with its sequence number.
    Tripod* frame = get_tripod();
    fetch_next(0, record(), 1);
    fetch_next(1, frame, 1);
    fetch_next(2, _mesh, 1);
    GeometryCore* store = get_mesh_data();
    fetch_next(3, store, 1);
    fetch_next(4, store ? store->record() : nullptr, 4);
    fetch_next(5, frame->record(), 2);
    if (get_render_state()) {
        const unsigned int n = get_num_subsets();
        if (n > 0) {
            for (unsigned int i = 0; i < n; ++i)
                render_subset(renderer, i);
        } else {
            _render(renderer);
        }
    }
    if (!get_children_render_state()) return 0;
    Node* visited = node ? node : this;
    // Index loop: a child's render may change the list.
    for (unsigned int i = 0; i < visited->get_num_children(); ++i) {
        Node* child = visited->get_child(i);
        if (child) child->render(renderer, nullptr);
    }
    return 1;
}

int Mesh::_render(Renderer* renderer) {
    GeometryCore* store = get_mesh_data();
    MaterialSubset* subset = store ? store->get_active_subset() : nullptr;
    Material* material = subset ? get_material(subset->material_id) : get_material_by_index(0);
    if (material) material->bind(renderer);

    GpuProgramData* program = renderer ? renderer->gpu_program_get_active_program() : nullptr;
    // Windows drawing with this program from their own threads take turns: the automatic uniforms
    // recorded here are the ones this draw sends.
    GpuProgramHold program_hold(program);
    bool builtin = true;
    // Without a program the fixed-function pipeline samples the material's textures only while 2D
    // texturing is on.
    const bool fixed_texturing =
        is_opengl(renderer) && !program && material && material->get_num_textures() > 0;
    if (is_opengl(renderer)) {
        if (fixed_texturing) {
            renderer->set_texture2d_state(true);
        } else if (program) {
            const bool generic = program->get_use_generic_vertex_attribs_state();
            set_opengl_2_3_rendering_states(!generic, nullptr);
            builtin = !generic;
        }
    }

    bind_gpu_program_uniforms(renderer, program, builtin);
    render_geometry(renderer);

    if (material) material->unbind(renderer);
    if (fixed_texturing) renderer->set_texture2d_state(false);
    return 1;
}

void Mesh::render_prepare_vertex_attribs(Renderer* renderer) {
    GeometryCore* store = get_mesh_data();
    if (!store || !is_opengl(renderer)) return;
    GpuProgramData* program = renderer->gpu_program_get_active_program();
    if (program) {
        store->set_use_generic_vertex_attribs_state(program->get_use_generic_vertex_attribs_state());
    } else {
        store->set_use_generic_vertex_attribs_state(false);
        store->use_gl2_built_in_vertex_attribs_set_state(true);
    }
}

void Mesh::render_geometry(Renderer* renderer) {
    if (!get_render_state()) return;
    // Arrays freed on request and not filled again: no draw is tried, and so none is refused frame
    // after frame.
    if (_mesh->arrays_freed && _mesh->mesh_data && _mesh->mesh_data->get_num_vertices() == 0) return;
    // Windows drawing this mesh from their own threads take turns, each draw whole; the program
    // first, as every draw takes them.
    GpuProgramHold program_hold(renderer ? renderer->gpu_program_get_active_program() : nullptr);
    GeometryDrawHold hold(get_mesh_data());
    render_geometry_prepare(renderer);
    render_geometry_draw(renderer);
    render_geometry_finish(renderer);
}

// While the geometry sits in a slab of a shared buffer, that buffer draws it.
void Mesh::render_geometry_prepare(Renderer* renderer) {
    render_prepare_vertex_attribs(renderer);
    GeometryCore* store = get_mesh_data();
    if (!renderer || !store || get_mega_geometry_slab_id() != -1) return;
    renderer->vertex_buffer_gcore_upload(nullptr, store);
    renderer->vertex_buffer_gcore_update(store);
    renderer->vertex_buffer_gcore_bind(store);
}

void Mesh::render_geometry_draw(Renderer* renderer) {
    GeometryCore* store = get_mesh_data();
    if (!renderer || !store || get_mega_geometry_slab_id() != -1) return;
    renderer->vertex_buffer_gcore_draw(store);
}

void Mesh::render_geometry_finish(Renderer* renderer) {
    GeometryCore* store = get_mesh_data();
    if (!renderer || !store || get_mega_geometry_slab_id() != -1) return;
    renderer->vertex_buffer_gcore_unbind(store);
}

// ---- Material subsets ----

void Mesh::init_subsets() {
    GeometryCore* store = get_mesh_data();
    if (!store) return;
    const unsigned int n = get_num_materials();
    MaterialSubset* subsets = store->alloc_material_subsets(static_cast<int>(n));
    if (!subsets) return;
    for (unsigned int j = 0; j < n; ++j)
        _init_material_subset(j, &subsets[j]);
}

unsigned int Mesh::get_num_subsets() const {
    GeometryCore* store = get_mesh_data();
    return store ? static_cast<unsigned int>(store->get_num_subsets()) : 0;
}

int Mesh::_init_material_subset(unsigned int material_index, MaterialSubset* subset) {
    if (!subset) return 0;
    Material* material = get_material_by_index(material_index);
    if (!material) return 0;
    subset->material_id = material->getid();
    GeometryCore* store = get_mesh_data();
    const int32_t* face_materials = store ? store->get_face_materials_ptr() : nullptr;
    if (!face_materials) return 0;
    const uint32_t num_faces = store->get_num_faces();
    bool found = false;
    uint32_t first = 0, last = 0;
    for (uint32_t f = 0; f < num_faces; ++f) {
        if (face_materials[f] != subset->material_id) continue;
        if (!found) first = f;
        last = f;
        found = true;
    }
    if (!found) return 0;
    subset->first_face = first;
    subset->last_face = last;
    return 1;
}

namespace {

// The subset is active only for the one call, so a draw outside it covers every face again.
template <typename Call> void with_active_subset(Mesh* mesh, unsigned int index, Call call) {
    GeometryCore* store = mesh->get_mesh_data();
    if (!store || !store->get_material_subsets()) return;
    if (index >= static_cast<unsigned int>(store->get_num_subsets())) return;
    store->set_active_subset(store->get_material_subsets() + index);
    call();
    store->set_active_subset(nullptr);
}

} // namespace

void Mesh::render_subset(Renderer* renderer, unsigned int index) {
    with_active_subset(this, index, [&] { _render(renderer); });
}

void Mesh::render_subset_geometry(Renderer* renderer, unsigned int index) {
    with_active_subset(this, index, [&] { render_geometry(renderer); });
}

void Mesh::render_subset_geometry_draw(Renderer* renderer, unsigned int index) {
    with_active_subset(this, index, [&] { render_geometry_draw(renderer); });
}

// ---- Mapping the vertex buffer ----

void* Mesh::map_vertex_buffer(Renderer* renderer) {
    GeometryCore* store = get_mesh_data();
    if (!renderer || !store) return nullptr;
    void* address = renderer->gpu_buffer_map(store->vb(), "GL_WRITE_ONLY");
    store->set_mapped_vertex_buffer(address);
    return address;
}

void* Mesh::map_vertex_buffer_vec4(Renderer* renderer) {
    GeometryCore* store = get_mesh_data();
    if (!store || !store->has_separate_vertex_arrays()) return nullptr;
    return map_vertex_buffer(renderer);
}

int Mesh::unmap_vertex_buffer(Renderer* renderer) {
    GeometryCore* store = get_mesh_data();
    if (!renderer) return 0;
    if (!store) return 1;
    renderer->gpu_buffer_unmap(store->vb());
    store->set_mapped_vertex_buffer(nullptr);
    return 1;
}

void* Mesh::get_map_vertex_buffer() const {
    GeometryCore* store = get_mesh_data();
    return store ? store->get_mapped_vertex_buffer() : nullptr;
}

void* Mesh::get_mapped_vertex_buffer_vec4() const {
    return get_map_vertex_buffer();
}

} // namespace ksc
