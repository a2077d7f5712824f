// Material calls of the scripting API. Only create and bind take a window id; every other call works
// in window 0. A material id must name a material of the window, a texture id a texture, a program
// id a GPU program (a node of another kind counts as missing); each call returns 1, or 0 with
// nothing changed or written when one is missing. The `_ptr` forms act only on live core materials
// (and renderers) of the engine: 0 for a null, stale or foreign handle.
#pragma once

#include "api/ksl_api_frame.h"

// 0 only without an engine core; a missing window leaves the material in the scene but in no window.
KSL_API_C int ksl_material_create(int window_id, int* id);
// Makes the material current in that window's renderer: its GPU program, its textures and, when it
// uses fixed colours, those colours (with an explicit-API renderer, its descriptor set).
KSL_API_C int ksl_material_bind(int window_id, int id);
KSL_API_C int ksl_material_bind_ptr(void* renderer, void* material);
// A program id that names no program leaves the material without one.
KSL_API_C int ksl_material_set_gpu_program(int id, int program_id);
// 0 is written when the material has no program.
KSL_API_C int ksl_material_get_gpu_program(int id, int* program_id);
// The number of textures the material holds.
KSL_API_C int ksl_material_get_num_textures(int id, unsigned* count);
// The id of the material's texture of that index; 0 when the index is not below the count.
KSL_API_C int ksl_material_get_texture(int id, unsigned index, int* texture_id);
// Duplicates are kept; the material holds a reference on each entry.
KSL_API_C int ksl_material_add_texture(int id, int texture_id);
// Removes the first entry of the texture; the C call answers 1, also when the material did not hold
// it, and a script gets no answer.
KSL_API_C int ksl_material_remove_texture(int id, int texture_id);
KSL_API_C int ksl_material_use_fixed_colors(int id, bool state);
KSL_API_C int ksl_material_use_fixed_colors_ptr(void* material, bool state);
KSL_API_C int ksl_material_get_use_fixed_colors_state(int id, bool* state);
KSL_API_C int ksl_material_get_use_fixed_colors_state_ptr(void* material, bool* state);
KSL_API_C int ksl_material_set_ambient_ptr(void* material, float r, float g, float b, float a);
KSL_API_C int ksl_material_set_diffuse_ptr(void* material, float r, float g, float b, float a);
KSL_API_C int ksl_material_set_specular_ptr(void* material, float r, float g, float b, float a,
                                            float shininess);
KSL_API_C int ksl_material_set_opacity_ptr(void* material, float opacity);

// ---- Descriptor sets: they act only with an explicit-API renderer; 1 once the material is found ----
// Adds the material's textures to that descriptor set, at bindings first_binding, first_binding + 1, and
// so on; nothing when the material has no texture or already has a set.
KSL_API_C int ksl_material_vk_descriptor_set_add_all_textures(int id, int set, int first_binding, int stages,
                                                              int sampler);
// Adds the material's texture of that index to the set at the binding and answers its resource index;
// 4294967295 when nothing was added (no such texture or no explicit-API renderer).
KSL_API_C int ksl_material_vk_descriptor_set_add_texture(int id, int set, unsigned texture_index, int binding,
                                                         int stages, int sampler, unsigned* resource_index);
// Writes the material's current textures into the bindings its descriptor set was given.
KSL_API_C int ksl_material_vk_descriptor_set_update_all_textures(int id);
// Appends the source's resource indices and binding points to the target's.
KSL_API_C int ksl_material_vk_descriptor_set_copy(int source_id, int target_id);
// Binds the material's descriptor set when it has textures and a set.
KSL_API_C int ksl_material_vk_descriptor_set_bind(int id);
