// Materials: the surface description objects share (program, textures, colours, texture file names
// loaded on demand) and the process-wide manager that creates and keeps them.
#pragma once

#include "gpu/ksc_pixel_format.h"
#include "gpu/ksc_resource.h"
#include "base/ksc_vec.h"

namespace ksc {

class Renderer;
class GpuProgram;
class Texture;

class Material : public Resource {
public:
    Material();
    ~Material() override;

    // Gives up the program, the textures and the pending file names.
    int _cleanup(Renderer* renderer) override;

    // Holds one reference on the program; a different program releases the previous one.
    void set_gpu_program(GpuProgram* program);
    GpuProgram* get_gpu_program() const;

    // Texture i is bound to unit texture_unit_offset + i. Each entry holds one reference.
    void add_texture(Texture* texture);
    bool remove_texture(int id);
    bool remove_all_textures();
    unsigned int get_num_textures() const;
    Texture* get_texture_by_index(unsigned int index) const;
    Texture* get_texture(int id) const;

    void set_ambient(float r, float g, float b, float a);
    void set_ambient(const vec4& c);
    void set_diffuse(float r, float g, float b, float a);
    void set_diffuse(const vec4& c);
    void set_specular(float r, float g, float b, float a);
    void set_specular(const vec4& c);
    const vec4& get_ambient() const;
    const vec4& get_diffuse() const;
    const vec4& get_specular() const;
    void set_shininess(float s);
    float get_shininess() const;
    void set_opacity(float o);
    float get_opacity() const;

    // bind_gpu_program also sets "material_diffuse", "material_ambient", "material_specular" and
    // "material_shininess" on the program.
    void gpu_program_apply_material_colors(bool state);
    bool get_gpu_program_apply_material_colors() const;
    // bind also loads the colours into the fixed-function pipeline.
    void set_use_fixed_material_colors_state(bool state);
    bool get_use_fixed_material_colors_state() const;
    void set_texture_unit_offset(unsigned int offset);
    unsigned int get_texture_unit_offset() const;

    void bind(Renderer* renderer);
    void unbind(Renderer* renderer);
    void bind_gpu_program(Renderer* renderer);
    void unbind_gpu_program(Renderer* renderer);
    unsigned int bind_textures(Renderer* renderer);
    unsigned int unbind_textures(Renderer* renderer);
    void fixed_pipeline_bind_colors(Renderer* renderer);

    // ---- Texture file names loaded on demand ----
    bool async_loading_add_texture_filename(const char* filename);
    bool async_loading_clear_texture_filenames_list();
    unsigned int async_loading_get_num_texture_filenames() const;
    const char* async_loading_get_texture_filename(unsigned int index) const;
    // Names still to load by async_loading_process_next_texture = the number of names; returns it.
    int async_loading_texture_reset_counter();
    int async_loading_get_texture_counter() const;
    // Loads name `index` from `directory` (null: the name as it is); on failure tries once more with
    // the bare file name in that directory.
    bool async_loading_process_texture_filename(Renderer* renderer, unsigned int index, const char* directory,
                                                PIXEL_FORMAT format, bool flag);
    // Loads the next pending name; a name that fails stays current. `left` (may be null) gets the count
    // still pending.
    bool async_loading_process_next_texture(Renderer* renderer, const char* directory, PIXEL_FORMAT format,
                                            bool flag, unsigned int* left);
    // The three forms load every name (from a directory, a zip file, a zip in memory), empty the name
    // list whatever happened and return the number of textures loaded.
    int async_loading_process_all_texture_filenames(Renderer* renderer, const char* directory,
                                                    PIXEL_FORMAT format, bool flag);
    int async_loading_process_all_texture_filenames_v2(Renderer* renderer, const char* zip_filename,
                                                       const char* unused, PIXEL_FORMAT format, bool flag);
    int async_loading_process_all_texture_filenames_v3(Renderer* renderer, unsigned char* zip_buffer,
                                                       unsigned int size, const char* unused,
                                                       PIXEL_FORMAT format, bool flag);
    // The zip forms with each entry named `prefix` followed by the texture name.
    int async_loading_process_all_texture_filenames_in_zip(Renderer* renderer, const char* zip_filename,
                                                           const char* prefix, PIXEL_FORMAT format,
                                                           bool flag);
    int async_loading_process_all_texture_filenames_in_zip(Renderer* renderer, unsigned char* zip_buffer,
                                                           unsigned int size, const char* prefix,
                                                           PIXEL_FORMAT format, bool flag);
    // Null when the image cannot be loaded; otherwise the texture, added to this material and uploaded
    // when a renderer is given.
    Texture* load_texture(Renderer* renderer, const char* filename, PIXEL_FORMAT format, bool flag);
    Texture* load_texture_from_memory(Renderer* renderer, void* data, unsigned int size, PIXEL_FORMAT format,
                                      bool flag);

    // ---- Descriptor sets of explicit-API renderers (API type 5 only) ----
    void vk_descriptor_set_add_all_textures(Renderer* renderer, int set, unsigned int first_binding,
                                            int stage, int sampler_index);
    bool vk_descriptor_set_add_texture(Renderer* renderer, int set, unsigned int texture_index,
                                       unsigned int binding, int stage, int sampler_index,
                                       unsigned int* resource_index);
    void vk_descriptor_set_update_all_textures(Renderer* renderer);
    void vk_descriptor_set_bind(Renderer* renderer);
    void vk_descriptor_set_copy_to(Material* other);
    void vk_descriptorset_set_id(int id);
    void vk_descriptorset_add_resource_index(unsigned int index);
    void vk_descriptorset_add_binding_point(unsigned int binding);
    int vk_descriptorset_get_id() const;
    unsigned int vk_descriptorset_get_num_resource_indices() const;
    unsigned int vk_descriptorset_get_resource_index(unsigned int i) const; // 0 when out of range
    unsigned int vk_descriptorset_get_binding_point(unsigned int i) const;  // 0 when out of range

private:
    struct MaterialData;
    MaterialData* _material_data;
};

// Holds one reference on each material it lists (see ResourceMgr).
class MaterialMgr : public ResourceMgr {
public:
    static MaterialMgr* get();
    static MaterialMgr* m_ptr_instance;

    ~MaterialMgr() override;
    int start(Renderer* renderer) override;
    int stop(Renderer* renderer) override;

    // A new material named `name` (null keeps the default name) with the manager's reference only.
    Material* create_material(const char* name);
    bool add_material(Material* material);

private:
    MaterialMgr();
    struct MaterialMgrData;
    MaterialMgrData* _mgr_data;
};

} // namespace ksc
