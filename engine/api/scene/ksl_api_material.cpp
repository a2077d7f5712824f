// Materials of the scripting API: thin calls over the core material of the window's node.
#include "api/scene/ksl_api_material.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_window3d.h"

#include "base/ksc_node.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "objects/ksc_material.h"

namespace {

// Finds a material by id; the unchecked cast relies on find_material answering only materials.
// Null means missing.
ksc::Material* find(int window_id, int id) {
    return static_cast<ksc::Material*>(ksl::api::find_material(window_id, id));
}

// Turns an untyped handle into a material only after live_node has accepted it as a live node of
// the material type. Every `_ptr` call goes through here before it touches the object, since a
// script may still hold a handle whose material is gone.
ksc::Material* live(const void* handle) {
    return static_cast<ksc::Material*>(ksl::api::live_node(handle, ksc::NODE_TYPE_MATERIAL, false));
}

} // namespace

KSL_API_C int ksl_material_create(int window_id, int* id) {
    ksl::SceneNode* node = ksl::api::create_node(window_id, false, [](ksl::CoreServices* c) {
        return c->_scene_graph_create_default_node_material(nullptr);
    });
    return node ? ksl::api::created(node, id) : 0;
}

KSL_API_C int ksl_material_bind(int window_id, int id) {
    ksc::Material* material = find(window_id, id);
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    if (!material || !renderer) return 0;
    material->bind(renderer);
    return 1;
}

// The renderer and the material are checked separately, each by its own live lookup, and both must
// pass before the bind. No window id is involved, so nothing here ties the two to the same window.
KSL_API_C int ksl_material_bind_ptr(void* renderer, void* material) {
    ksc::Renderer* r = ksl::api::live_renderer(renderer);
    ksc::Material* m = live(material);
    if (!r || !m) return 0;
    m->bind(r);
    return 1;
}

KSL_API_C int ksl_material_set_gpu_program(int id, int program_id) {
    ksc::Material* material = find(0, id);
    if (!material) return 0;
    // The lookup result is passed on without a null test on purpose: null is how the material's
    // program is taken away. Only a missing material answers 0.
    material->set_gpu_program(static_cast<ksc::GpuProgram*>(ksl::api::find_gpu_program(0, program_id)));
    return 1;
}

KSL_API_C int ksl_material_get_gpu_program(int id, int* program_id) {
    ksc::Material* material = find(0, id);
    if (!material) return 0;
    ksc::GpuProgram* program = material->get_gpu_program();
    // The output pointer is optional; the answer stays 1 without it, so the result tells whether
    // the material exists, not whether it has a program.
    if (program_id) *program_id = program ? program->get_id() : 0;
    return 1;
}

KSL_API_C int ksl_material_get_num_textures(int id, unsigned* count) {
    ksc::Material* material = find(0, id);
    if (!material) return 0;
    if (count) *count = material->get_num_textures();
    return 1;
}

KSL_API_C int ksl_material_get_texture(int id, unsigned index, int* texture_id) {
    ksc::Material* material = find(0, id);
    // The bound is tested before the texture is fetched. With 2 textures, indices 0 and 1 pass and
    // 2 answers 0; a negative number converted to unsigned becomes huge and fails too.
    if (!material || index >= material->get_num_textures()) return 0;
    ksc::Texture* texture = material->get_texture_by_index(index);
    if (!texture) return 0;
    if (texture_id) *texture_id = texture->get_id();
    return 1;
}

KSL_API_C int ksl_material_add_texture(int id, int texture_id) {
    ksc::Material* material = find(0, id);
    auto* texture = static_cast<ksc::Texture*>(ksl::api::find_texture(0, texture_id));
    if (!material || !texture) return 0;
    material->add_texture(texture);
    return 1;
}

KSL_API_C int ksl_material_remove_texture(int id, int texture_id) {
    ksc::Material* material = find(0, id);
    // The lookup only proves that the id names a texture of window 0; the removal itself goes by
    // id. An id that names no texture there answers 0 and leaves the material's list alone.
    if (!material || !ksl::api::find_texture(0, texture_id)) return 0;
    material->remove_texture(texture_id);
    return 1;
}

// The id form hands its lookup result to the handle form, where `live` also deals with the null of
// an unknown id. The getter below is paired the same way, so a change to the checks belongs in the
// `_ptr` functions.
KSL_API_C int ksl_material_use_fixed_colors(int id, bool state) {
    return ksl_material_use_fixed_colors_ptr(find(0, id), state);
}

KSL_API_C int ksl_material_use_fixed_colors_ptr(void* material, bool state) {
    ksc::Material* m = live(material);
    if (!m) return 0;
    m->set_use_fixed_material_colors_state(state);
    return 1;
}

KSL_API_C int ksl_material_get_use_fixed_colors_state(int id, bool* state) {
    return ksl_material_get_use_fixed_colors_state_ptr(find(0, id), state);
}

KSL_API_C int ksl_material_get_use_fixed_colors_state_ptr(void* material, bool* state) {
    ksc::Material* m = live(material);
    if (!m || !state) return 0;
    *state = m->get_use_fixed_material_colors_state();
    return 1;
}

KSL_API_C int ksl_material_set_ambient_ptr(void* material, float r, float g, float b, float a) {
    ksc::Material* m = live(material);
    if (!m) return 0;
    m->set_ambient(r, g, b, a);
    return 1;
}

KSL_API_C int ksl_material_set_diffuse_ptr(void* material, float r, float g, float b, float a) {
    ksc::Material* m = live(material);
    if (!m) return 0;
    m->set_diffuse(r, g, b, a);
    return 1;
}

// Shininess travels with the specular colour: each call overwrites both, so a caller changing only
// the colour must pass the current shininess again.
KSL_API_C int ksl_material_set_specular_ptr(void* material, float r, float g, float b, float a,
                                            float shininess) {
    ksc::Material* m = live(material);
    if (!m) return 0;
    m->set_specular(r, g, b, a);
    m->set_shininess(shininess);
    return 1;
}

KSL_API_C int ksl_material_set_opacity_ptr(void* material, float opacity) {
    ksc::Material* m = live(material);
    if (!m) return 0;
    m->set_opacity(opacity);
    return 1;
}

KSL_API_C int ksl_material_vk_descriptor_set_add_all_textures(int id, int set, int first_binding, int stages,
                                                              int sampler) {
    ksc::Material* material = find(0, id);
    if (!material) return 0;
    // Window 0's renderer is handed over untested, so 1 reports that the material was found, not
    // that descriptors were added. With first_binding 2 and three textures, the bindings are 2, 3
    // and 4.
    material->vk_descriptor_set_add_all_textures(ksl::api::renderer(0), set,
                                                 static_cast<unsigned>(first_binding), stages, sampler);
    return 1;
}

KSL_API_C int ksl_material_vk_descriptor_set_add_texture(int id, int set, unsigned texture_index, int binding,
                                                         int stages, int sampler, unsigned* resource_index) {
    ksc::Material* material = find(0, id);
    if (!material) return 0;
    // The binding is cast to unsigned without a range check, so -1 would arrive as 4294967295.
    // `resource_index` is passed straight through, and is not touched here when the material is
    // missing.
    material->vk_descriptor_set_add_texture(ksl::api::renderer(0), set, texture_index,
                                            static_cast<unsigned>(binding), stages, sampler, resource_index);
    return 1;
}

KSL_API_C int ksl_material_vk_descriptor_set_update_all_textures(int id) {
    ksc::Material* material = find(0, id);
    if (!material) return 0;
    material->vk_descriptor_set_update_all_textures(ksl::api::renderer(0));
    return 1;
}

// The first id is read from and the second is changed. Both must name materials of window 0, and
// no renderer is involved because only the materials' own records are handled.
KSL_API_C int ksl_material_vk_descriptor_set_copy(int source_id, int target_id) {
    ksc::Material* source = find(0, source_id);
    ksc::Material* target = find(0, target_id);
    if (!source || !target) return 0;
    source->vk_descriptor_set_copy_to(target);
    return 1;
}

KSL_API_C int ksl_material_vk_descriptor_set_bind(int id) {
    ksc::Material* material = find(0, id);
    if (!material) return 0;
    material->vk_descriptor_set_bind(ksl::api::renderer(0));
    return 1;
}
