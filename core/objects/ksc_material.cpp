/*
 * Gathers what a surface needs for drawing (program, textures, colours) and hands it to a
 * renderer, on OpenGL by binding program and texture units, on Vulkan by binding one descriptor
 * set. Program and texture pointers are counted references, taken when they are stored and given
 * back when they are replaced or removed. Texture file names are queued first and turned into
 * textures later, one per call with a countdown or in one go from a directory or a zip. A
 * texture's position in the list decides its texture unit and its slot in the descriptor lists, so
 * textures go in before the descriptor set is filled. A single process-wide manager creates
 * materials and registers them as resources.
 */
#include "objects/ksc_material.h"

#include "gpu/ksc_gpu_program.h"
#include "base/ksc_log.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include <mutex>
#include <string>
#include <vector>

namespace ksc {

// vk_resource_indices and vk_binding_points run parallel to textures: entry i of each describes
// texture i. The descriptor methods compare the sizes before indexing, because textures can be
// added after those lists were sized.
struct Material::MaterialData {
    GpuProgram* gpu_program = nullptr;
    std::vector<Texture*> textures;
    std::vector<std::string> texture_filenames;
    // Set from the number of names by async_loading_texture_reset_counter and lowered by each
    // successful async_loading_process_next_texture. Adding or clearing names leaves it alone.
    int texture_filenames_left = 0;
    bool apply_colors_to_gpu_program = false;
    vec4 ambient{0.5f, 0.5f, 0.6f, 1.0f};
    vec4 diffuse{0.9f, 0.9f, 0.9f, 1.0f};
    vec4 specular{0.9f, 0.9f, 0.9f, 1.0f};
    float shininess = 16.0f;
    float opacity = 1.0f;
    bool use_fixed_material_colors = false;
    unsigned int texture_unit_offset = 0;
    // 0 stands for no set yet: vk_descriptor_set_add_all_textures runs only while it is 0, and
    // binding or updating needs a value above 0.
    int vk_descriptor_set_id = 0;
    unsigned int vk_first_binding = 0;
    std::vector<unsigned int> vk_resource_indices;
    std::vector<unsigned int> vk_binding_points;
};

Material::Material() : _material_data(new MaterialData) {
    set_type(NODE_TYPE_MATERIAL);
}

// Frees only the data block. The references on the program and the textures are given back by
// _cleanup, so that has to run before the material is deleted.
Material::~Material() {
    delete _material_data;
}

// Gives up the material's own holdings before the base class cleans up. The three release steps
// leave null or empty members behind, so running them again releases nothing twice.
int Material::_cleanup(Renderer* renderer) {
    set_gpu_program(nullptr);
    remove_all_textures();
    async_loading_clear_texture_filenames_list();
    LogMgr::get()->tracef_debug("material: %s[%d] cleaned up.", get_name(), get_id());
    return Resource::_cleanup(renderer);
}

// ---- Program ----

void Material::set_gpu_program(GpuProgram* program) {
    MaterialData& d = *_material_data;
    // Setting the program already held must leave the reference count as it is, otherwise repeated
    // calls would pile up references.
    if (program == d.gpu_program) return;
    GpuProgram* previous = d.gpu_program;
    d.gpu_program = program;
    if (program) program->add_ref();
    // Released last: if this was the final reference, the member already points to the new program
    // and not to a destroyed one.
    if (previous) previous->release(nullptr, nullptr);
}

GpuProgram* Material::get_gpu_program() const {
    return _material_data->gpu_program;
}

// ---- Textures ----

void Material::add_texture(Texture* texture) {
    // Null is dropped here, at the one place that fills the list, which is why the loops over the
    // textures call their entries without a check.
    if (!texture) return;
    _material_data->textures.push_back(texture);
    texture->add_ref();
}

// Removes the first entry with this id; a texture added twice needs two calls. Later entries move
// down one place and so change unit: with offset 2 and three textures on units 2, 3 and 4,
// removing the first leaves the others on 2 and 3.
bool Material::remove_texture(int id) {
    std::vector<Texture*>& list = _material_data->textures;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->get_id() == id) {
            // Saved before the erase, which overwrites this slot with the next entry.
            Texture* t = list[i];
            list.erase(list.begin() + i);
            t->release(nullptr, nullptr);
            return true;
        }
    }
    return false;
}

bool Material::remove_all_textures() {
    std::vector<Texture*> list;
    // The swap empties the member before the first release, so the material never lists a texture
    // that has already been let go. The result is true for an empty list too.
    list.swap(_material_data->textures);
    for (Texture* t : list)
        t->release(nullptr, nullptr);
    return true;
}

// Returns the first match without adding a reference; a caller that keeps the pointer beyond the
// material's hold on it needs its own.
Texture* Material::get_texture(int id) const {
    for (Texture* t : _material_data->textures)
        if (t->get_id() == id) return t;
    return nullptr;
}

// Units follow list order: with offset 3 and two textures, they go to units 3 and 4 and the result
// is 2.
unsigned int Material::bind_textures(Renderer* renderer) {
    const std::vector<Texture*>& list = _material_data->textures;
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->bind(renderer, _material_data->texture_unit_offset + static_cast<unsigned int>(i));
    return static_cast<unsigned int>(list.size());
}

// Works out the units again from the current list and offset, so neither may change between
// bind_textures and this call, or other units than the bound ones are unbound.
unsigned int Material::unbind_textures(Renderer* renderer) {
    const std::vector<Texture*>& list = _material_data->textures;
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->unbind(renderer, _material_data->texture_unit_offset + static_cast<unsigned int>(i));
    return static_cast<unsigned int>(list.size());
}

// The texture manager's reference stays: the texture lives on the manager's list as well.
static Texture* finish_loaded_texture(Material* m, Renderer* renderer, Texture* t, PIXEL_FORMAT format) {
    // This takes the material's own reference, separate from the manager's, so remove_texture
    // gives back only this one.
    m->add_texture(t);
    t->update_pixel_format(format);
    // Without a renderer the texture is listed but not uploaded, and the upload is left to the
    // caller.
    if (renderer) t->upload(renderer, 0, false);
    return t;
}

Texture* Material::load_texture(Renderer* renderer, const char* filename, PIXEL_FORMAT format, bool) {
    Texture* t = TextureMgr::get()->create_texture_2d_from_file(filename, false, format);
    if (!t) return nullptr;
    return finish_loaded_texture(this, renderer, t, format);
}

Texture* Material::load_texture_from_memory(Renderer* renderer, void* data, unsigned int size,
                                            PIXEL_FORMAT format, bool) {
    TextureMgr* mgr = TextureMgr::get();
    Texture* t = mgr->create_texture();
    if (!t) return nullptr;
    if (!mgr->load_texture_2d_from_memory(t, static_cast<unsigned char*>(data), size, false, format)) {
        // The texture was created before its image was decoded and is not in the material's list
        // yet, so a failed load hands it back to the manager that made it.
        mgr->release_resource(nullptr, t, nullptr);
        return nullptr;
    }
    return finish_loaded_texture(this, renderer, t, format);
}

static void set_texture_filename(Texture* t, const char* name) {
    t->set_filename(name);
}
static TextureData* texture_data(Texture* t) {
    return t->get_data_ptr();
}

unsigned int Material::get_num_textures() const {
    return static_cast<unsigned int>(_material_data->textures.size());
}

// The pointer is borrowed: no reference is added. An index at or past the count gives null.
Texture* Material::get_texture_by_index(unsigned int index) const {
    const std::vector<Texture*>& list = _material_data->textures;
    return index < list.size() ? list[index] : nullptr;
}

// ---- Colours and switches ----

void Material::set_ambient(float r, float g, float b, float a) {
    // Stored as given, with no clamping. The renderer sees the new value at the next
    // bind_gpu_program with colours switched on, or at the next fixed_pipeline_bind_colors.
    _material_data->ambient.set(r, g, b, a);
}
void Material::set_ambient(const vec4& c) {
    _material_data->ambient = c;
}
void Material::set_diffuse(float r, float g, float b, float a) {
    _material_data->diffuse.set(r, g, b, a);
}
void Material::set_diffuse(const vec4& c) {
    _material_data->diffuse = c;
}
void Material::set_specular(float r, float g, float b, float a) {
    _material_data->specular.set(r, g, b, a);
}
void Material::set_specular(const vec4& c) {
    _material_data->specular = c;
}
// Refers to the stored colour itself, so a later set_ambient shows through it and it is valid only
// as long as the material.
const vec4& Material::get_ambient() const {
    return _material_data->ambient;
}
const vec4& Material::get_diffuse() const {
    return _material_data->diffuse;
}
const vec4& Material::get_specular() const {
    return _material_data->specular;
}
void Material::set_shininess(float s) {
    _material_data->shininess = s;
}
float Material::get_shininess() const {
    return _material_data->shininess;
}
void Material::set_opacity(float o) {
    _material_data->opacity = o;
}
float Material::get_opacity() const {
    return _material_data->opacity;
}

// Read by bind_gpu_program, so a change takes effect at the next bind.
void Material::gpu_program_apply_material_colors(bool state) {
    _material_data->apply_colors_to_gpu_program = state;
}
bool Material::get_gpu_program_apply_material_colors() const {
    return _material_data->apply_colors_to_gpu_program;
}
// Only the OpenGL branch of bind looks at this switch.
void Material::set_use_fixed_material_colors_state(bool state) {
    _material_data->use_fixed_material_colors = state;
}
bool Material::get_use_fixed_material_colors_state() const {
    return _material_data->use_fixed_material_colors;
}
// Change it only while the textures are unbound: unbind_textures computes the units from the
// offset it finds at that moment.
void Material::set_texture_unit_offset(unsigned int offset) {
    _material_data->texture_unit_offset = offset;
}
unsigned int Material::get_texture_unit_offset() const {
    return _material_data->texture_unit_offset;
}

// ---- Binding ----

void Material::bind(Renderer* renderer) {
    // Tolerates a missing renderer. For an API type other than the two tested below, nothing is
    // bound.
    if (!renderer) return;
    int api = renderer->get_api_type();
    if (api == KSC_API3D_OPENGL) {
        bind_gpu_program(renderer);
        bind_textures(renderer);
        if (_material_data->use_fixed_material_colors) fixed_pipeline_bind_colors(renderer);
    } else if (api == KSC_API3D_VULKAN) {
        // On Vulkan only the descriptor set is bound here; the program and the colours are not
        // touched by this path.
        vk_descriptor_set_bind(renderer);
    }
}

// Takes back the program and the texture bindings in the order bind made them. Fixed-function
// colours are not restored and stay until something else sets them.
void Material::unbind(Renderer* renderer) {
    unbind_gpu_program(renderer);
    unbind_textures(renderer);
}

void Material::bind_gpu_program(Renderer* renderer) {
    MaterialData& d = *_material_data;
    // Without a program the colours are not sent either, whatever the switch says.
    if (!d.gpu_program) return;
    // Bound before the uniforms are set, since OpenGL's glUniform calls write to the program in
    // use.
    d.gpu_program->bind(renderer);
    // With the switch off the program keeps whatever values its uniforms already have.
    if (!d.apply_colors_to_gpu_program) return;
    d.gpu_program->set_uniform_4f_v2(renderer, "material_diffuse", d.diffuse);
    d.gpu_program->set_uniform_4f_v2(renderer, "material_ambient", d.ambient);
    d.gpu_program->set_uniform_4f_v2(renderer, "material_specular", d.specular);
    d.gpu_program->set_uniform_1f(renderer, "material_shininess", d.shininess);
}

void Material::unbind_gpu_program(Renderer* renderer) {
    if (_material_data->gpu_program) _material_data->gpu_program->unbind(renderer);
}

void Material::fixed_pipeline_bind_colors(Renderer* renderer) {
    // Checked here as well as in bind, because this method can be called directly.
    if (!renderer) return;
    MaterialData& d = *_material_data;
    renderer->material_set_colors(d.ambient, d.diffuse, d.specular, d.shininess);
}

// ---- Texture file names ----

bool Material::async_loading_add_texture_filename(const char* filename) {
    // An empty name would address the directory itself, so it is refused like null. Duplicates are
    // accepted and are loaded once per entry.
    if (!filename || !filename[0]) return false;
    _material_data->texture_filenames.push_back(filename);
    return true;
}

// The countdown keeps its value, so call async_loading_texture_reset_counter again once new names
// are in the list.
bool Material::async_loading_clear_texture_filenames_list() {
    _material_data->texture_filenames.clear();
    return true;
}

unsigned int Material::async_loading_get_num_texture_filenames() const {
    return static_cast<unsigned int>(_material_data->texture_filenames.size());
}

// The pointer leads into the stored string and stops being valid when names are added or cleared;
// copy the text to keep it.
const char* Material::async_loading_get_texture_filename(unsigned int index) const {
    const std::vector<std::string>& names = _material_data->texture_filenames;
    return index < names.size() ? names[index].c_str() : nullptr;
}

// Call this after the last name is added and before the first async_loading_process_next_texture,
// which derives its position from the list size and this counter.
int Material::async_loading_texture_reset_counter() {
    _material_data->texture_filenames_left = static_cast<int>(_material_data->texture_filenames.size());
    return _material_data->texture_filenames_left;
}

int Material::async_loading_get_texture_counter() const {
    return _material_data->texture_filenames_left;
}

namespace {

// Relative, with no ".." component (either separator).
bool texture_name_stays_inside(const std::string& name) {
    // Refuses a leading separator of either kind and a drive prefix such as "C:". The length is
    // tested first so that a one-character name does not reach for a second character.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    size_t start = 0;
    // Visits the name one component at a time. The equal case covers a trailing separator: for
    // "a/" the last start is 2, the size, giving an empty component that passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // Compares the whole component, so "a/../b" is refused at its second part while "a..b/c"
        // passes.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool Material::async_loading_process_texture_filename(Renderer* renderer, unsigned int index,
                                                      const char* directory, PIXEL_FORMAT format, bool flag) {
    // Checked before the name is read, so an index past the end, or an emptied list, just gives
    // false.
    if (index >= _material_data->texture_filenames.size()) return false;
    // A copy: loading may not touch the list, but the name must outlive any change to it.
    const std::string name = _material_data->texture_filenames[index];
    LogMgr* log = LogMgr::get();
    // The name comes from a model file: it stays inside the directory it is read from.
    if (directory && !texture_name_stays_inside(name)) {
        log->tracef_error("Material %s: texture name %s leaves the model's folder: refused.", get_name(),
                          name.c_str());
        return false;
    }
    // Plain joining, so the directory must bring its own separator: "models/" and "oak.png" give
    // "models/oak.png", while "models" would give "modelsoak.png".
    std::string path = directory ? std::string(directory) + name : name;
    Texture* t = load_texture(renderer, path.c_str(), format, flag);
    if (!t) {
        log->tracef_error("Material %s: texture %ld (%s) loading FAILED.", get_name(),
                          static_cast<long>(index), path.c_str());
        log->tracef_error("Material %s: let's do a second attempt...", get_name());
        char bare[256] = {0};
        // One byte less than the buffer is offered, so the last of the zeroed bytes remains as
        // terminator.
        ExtractFilenameFromPath(path.c_str(), nullptr, 0, bare, sizeof(bare) - 1);
        // A path without a separator is its own bare name.
        std::string bare_name = bare[0] ? std::string(bare) : path;
        // Covers names that carry folders which do not exist here: "models/" with "maps/oak.png"
        // is tried as "models/maps/oak.png" first and then as "models/oak.png".
        path = directory ? std::string(directory) + bare_name : bare_name;
        t = load_texture(renderer, path.c_str(), format, flag);
        if (!t) {
            log->tracef_error("Material %s: texture %ld (%s) loading FAILED, no hope!", get_name(),
                              static_cast<long>(index), path.c_str());
            // Nothing needs undoing: load_texture adds to the material's list only when it
            // succeeds.
            return false;
        }
    }
    // Records the path that actually worked, which after a second attempt is the shortened one.
    set_texture_filename(t, path.c_str());
    log->tracef("Material %s: texture %ld (%s) loaded ok.", get_name(), static_cast<long>(index),
                path.c_str());
    return true;
}

// False means either that the load failed or that nothing was pending; the count in left tells
// them apart, being 0 only in the second case.
bool Material::async_loading_process_next_texture(Renderer* renderer, const char* directory,
                                                  PIXEL_FORMAT format, bool flag, unsigned int* left) {
    MaterialData& d = *_material_data;
    bool ok = false;
    if (d.texture_filenames_left > 0) {
        // Counts forward while the counter runs down: with 4 names and 4 left the index is 0, with
        // 3 left it is 1. Names cleared since the last reset make it negative, which the next test
        // catches.
        int index = static_cast<int>(d.texture_filenames.size()) - d.texture_filenames_left;
        if (index >= 0 && async_loading_process_texture_filename(renderer, static_cast<unsigned int>(index),
                                                                 directory, format, flag)) {
            // Lowered only on success, so after a failure the next call computes the same index
            // and tries that name again.
            d.texture_filenames_left--;
            ok = true;
        }
    }
    if (left) *left = d.texture_filenames_left > 0 ? static_cast<unsigned int>(d.texture_filenames_left) : 0;
    return ok;
}

int Material::async_loading_process_all_texture_filenames(Renderer* renderer, const char* directory,
                                                          PIXEL_FORMAT format, bool flag) {
    int loaded = 0;
    for (unsigned int i = 0; i < _material_data->texture_filenames.size(); ++i)
        if (async_loading_process_texture_filename(renderer, i, directory, format, flag)) ++loaded;
    // Names that failed are dropped too: with five names and one bad file the result is 4 and the
    // list is empty. Read the number of names beforehand to notice a failure.
    async_loading_clear_texture_filenames_list();
    return loaded;
}

// Loads every name from the zip that `extract` reads, as the entry `prefix` followed by the name;
// `source` names the archive in error lines (null: an archive in memory).
template <typename Extract>
static int load_all_from_zip(Material* m, Renderer* renderer, const std::vector<std::string>& names,
                             const char* prefix, const char* source, PIXEL_FORMAT format, bool flag,
                             Extract extract) {
    int loaded = 0;
    LogMgr* log = LogMgr::get();
    for (size_t i = 0; i < names.size(); ++i) {
        // The parts are joined as they are, so a prefix for a folder needs its own separator:
        // "tex/" and "oak.png" look up "tex/oak.png". A null prefix is accepted.
        const std::string entry = std::string(prefix ? prefix : "") + names[i];
        const char* name = entry.c_str();
        unsigned int size = 0;
        // The extractor returns a buffer this loop must free, or null, and writes the byte count
        // to size. Unlike loading from a directory, each name is tried once.
        unsigned char* bytes = extract(name, &size);
        if (!bytes || size == 0) {
            if (source)
                log->tracef_error("*** unable to extract texture (%s) from zip file (%s)", name, source);
            else
                log->tracef_error("*** unable to extract texture (%s) from memoryy zip buffer", name);
        } else {
            Texture* t = m->load_texture_from_memory(renderer, bytes, size, format, flag);
            if (t) {
                set_texture_filename(t, name);
                log->tracef("Material %s: texture %ld (%s) loaded ok.", m->get_name(), static_cast<long>(i),
                            name);
                ++loaded;
            }
        }
        // Also reached after a failed load and for a buffer of size 0, so an extracted buffer is
        // freed in each case. The load above has to be finished with the bytes by now.
        if (bytes) utils::zip_free(bytes);
    }
    return loaded;
}

int Material::async_loading_process_all_texture_filenames_v2(Renderer* renderer, const char* zip_filename,
                                                             const char*, PIXEL_FORMAT format, bool flag) {
    return async_loading_process_all_texture_filenames_in_zip(renderer, zip_filename, "", format, flag);
}

int Material::async_loading_process_all_texture_filenames_v3(Renderer* renderer, unsigned char* zip_buffer,
                                                             unsigned int size, const char*,
                                                             PIXEL_FORMAT format, bool flag) {
    return async_loading_process_all_texture_filenames_in_zip(renderer, zip_buffer, size, "", format, flag);
}

int Material::async_loading_process_all_texture_filenames_in_zip(Renderer* renderer, const char* zip_filename,
                                                                 const char* prefix, PIXEL_FORMAT format,
                                                                 bool flag) {
    // The loop runs over a copy, so it does not depend on the member list staying unchanged while
    // textures load.
    const std::vector<std::string> names = _material_data->texture_filenames;
    // A null file name is replaced for the error lines, where a null source would select the
    // wording for an archive in memory. The lambda still sees the null and extracts nothing, so
    // each name is logged as failed and the result is 0.
    int loaded = load_all_from_zip(this, renderer, names, prefix, zip_filename ? zip_filename : "", format,
                                   flag, [zip_filename](const char* entry, unsigned int* size) {
                                       return zip_filename
                                                  ? utils::zip_extract_file(zip_filename, entry, size)
                                                  : nullptr;
                                   });
    async_loading_clear_texture_filenames_list();
    return loaded;
}

int Material::async_loading_process_all_texture_filenames_in_zip(Renderer* renderer,
                                                                 unsigned char* zip_buffer, unsigned int size,
                                                                 const char* prefix, PIXEL_FORMAT format,
                                                                 bool flag) {
    const std::vector<std::string> names = _material_data->texture_filenames;
    // The null source marks an archive in memory. With no buffer or a size of 0 the lambda returns
    // null for each entry, so the names are logged, the result is 0 and the list is still emptied.
    int loaded =
        load_all_from_zip(this, renderer, names, prefix, nullptr, format, flag,
                          [zip_buffer, size](const char* entry, unsigned int* out) {
                              return (zip_buffer && size)
                                         ? utils::zip_extract_file_from_memory(zip_buffer, size, entry, out)
                                         : nullptr;
                          });
    async_loading_clear_texture_filenames_list();
    return loaded;
}

// ---- Descriptor sets ----

void Material::vk_descriptor_set_add_all_textures(Renderer* renderer, int set, unsigned int first_binding,
                                                  int stage, int sampler_index) {
    MaterialData& d = *_material_data;
    if (!renderer || renderer->get_api_type() != KSC_API3D_VULKAN) return;
    // Works once per material: a set id other than 0 makes later calls return. Add the textures
    // first, since an empty list also ends the call with nothing recorded.
    if (d.textures.empty() || d.vk_descriptor_set_id != 0) return;
    d.vk_descriptor_set_id = set;
    d.vk_first_binding = first_binding;
    // One sampler is fetched and shared by the textures of this call; use
    // vk_descriptor_set_add_texture for a different sampler per texture.
    TextureSampler* sampler = renderer->sampler_get(sampler_index);
    // Replaces whatever the lists held, so entries pushed earlier by hand are lost and both lists
    // match the texture count exactly.
    d.vk_resource_indices.assign(d.textures.size(), 0);
    d.vk_binding_points.assign(d.textures.size(), 0);
    for (size_t i = 0; i < d.textures.size(); ++i) {
        // Bindings are consecutive in list order: first_binding 4 with three textures gives 4, 5
        // and 6.
        unsigned int binding = first_binding + static_cast<unsigned int>(i);
        int index = renderer->descriptorset_add_resource_texture(set, texture_data(d.textures[i]), binding,
                                                                 stage, sampler);
        d.vk_resource_indices[i] = static_cast<unsigned int>(index);
        d.vk_binding_points[i] = binding;
    }
}

bool Material::vk_descriptor_set_add_texture(Renderer* renderer, int set, unsigned int texture_index,
                                             unsigned int binding, int stage, int sampler_index,
                                             unsigned int* resource_index) {
    MaterialData& d = *_material_data;
    if (!renderer || renderer->get_api_type() != KSC_API3D_VULKAN) return false;
    // The lists are sized to the texture count: an index at the count would write past them.
    if (texture_index >= d.textures.size() || !d.textures[texture_index]) return false;
    // The material remembers one set only, so each call for its textures should name the same set;
    // the last one given is what gets bound.
    d.vk_descriptor_set_id = set;
    unsigned int index;
    if (resource_index) {
        // The pointer is an input: a resource already in the set is only recorded here, nothing is
        // added to the renderer, and stage and sampler_index are not used.
        index = *resource_index;
    } else {
        index = static_cast<unsigned int>(renderer->descriptorset_add_resource_texture(
            set, texture_data(d.textures[texture_index]), binding, stage,
            renderer->sampler_get(sampler_index)));
    }
    // The first call sizes the lists and leaves 0 in the slots not described yet: with three
    // textures, describing index 1 at binding 5 gives bindings 0, 5, 0. Describe the others before
    // vk_descriptor_set_update_all_textures, which passes on each slot.
    if (d.vk_resource_indices.empty()) d.vk_resource_indices.assign(d.textures.size(), 0);
    if (d.vk_binding_points.empty()) d.vk_binding_points.assign(d.textures.size(), 0);
    // Lists sized earlier do not grow: sized for two textures, they refuse index 2 after a third
    // was added. The set id has already been stored by then.
    if (texture_index >= d.vk_resource_indices.size() || texture_index >= d.vk_binding_points.size())
        return false;
    d.vk_resource_indices[texture_index] = index;
    d.vk_binding_points[texture_index] = binding;
    return true;
}

// Points the existing bindings at the textures now in the list, for use after textures were
// exchanged. It adds no resources and does not need the stored resource indices.
void Material::vk_descriptor_set_update_all_textures(Renderer* renderer) {
    MaterialData& d = *_material_data;
    if (!renderer || renderer->get_api_type() != KSC_API3D_VULKAN) return;
    if (d.textures.empty() || d.vk_descriptor_set_id <= 0) return;
    for (size_t i = 0; i < d.textures.size(); ++i) {
        // Stops at the first texture without a recorded binding, such as one added after the lists
        // were filled; the set is still updated for those before it.
        if (i >= d.vk_resource_indices.size() || i >= d.vk_binding_points.size()) break;
        renderer->descriptorset_update_resource_texture(d.vk_descriptor_set_id, texture_data(d.textures[i]),
                                                        d.vk_binding_points[i]);
    }
    renderer->descriptorset_update(d.vk_descriptor_set_id);
}

// Does not test the API type itself; bind gets here only on Vulkan, and a direct caller has to see
// to that. With no textures or no set it does nothing.
void Material::vk_descriptor_set_bind(Renderer* renderer) {
    MaterialData& d = *_material_data;
    if (!renderer) return;
    if (!d.textures.empty() && d.vk_descriptor_set_id > 0)
        renderer->descriptorset_bind(d.vk_descriptor_set_id, nullptr, nullptr);
}

void Material::vk_descriptor_set_copy_to(Material* other) {
    // Copying onto itself is excluded because inserting a vector's own range into that vector is
    // undefined behaviour.
    if (!other || other == this) return;
    MaterialData& d = *_material_data;
    MaterialData& o = *other->_material_data;
    // Both materials now refer to the same set; no new one is made. Textures are not copied, and
    // the target needs some of its own before vk_descriptor_set_bind does anything.
    o.vk_descriptor_set_id = d.vk_descriptor_set_id;
    // Appended after what the target already holds: two entries plus three copied make five. The
    // slots match the source's only when the target's lists start empty.
    o.vk_resource_indices.insert(o.vk_resource_indices.end(), d.vk_resource_indices.begin(),
                                 d.vk_resource_indices.end());
    o.vk_binding_points.insert(o.vk_binding_points.end(), d.vk_binding_points.begin(),
                               d.vk_binding_points.end());
}

// A value other than 0 keeps vk_descriptor_set_add_all_textures from running; 0 allows it again
// and turns binding and updating off.
void Material::vk_descriptorset_set_id(int id) {
    _material_data->vk_descriptor_set_id = id;
}
// The nth call describes the nth texture. Pair it with vk_descriptorset_add_binding_point, since
// updating stops at the end of the shorter list.
void Material::vk_descriptorset_add_resource_index(unsigned int index) {
    _material_data->vk_resource_indices.push_back(index);
}
void Material::vk_descriptorset_add_binding_point(unsigned int binding) {
    _material_data->vk_binding_points.push_back(binding);
}
int Material::vk_descriptorset_get_id() const {
    return _material_data->vk_descriptor_set_id;
}
unsigned int Material::vk_descriptorset_get_num_resource_indices() const {
    return static_cast<unsigned int>(_material_data->vk_resource_indices.size());
}
// 0 can also be a stored index, so compare i with vk_descriptorset_get_num_resource_indices to
// tell it from a miss.
unsigned int Material::vk_descriptorset_get_resource_index(unsigned int i) const {
    const std::vector<unsigned int>& v = _material_data->vk_resource_indices;
    return i < v.size() ? v[i] : 0;
}
unsigned int Material::vk_descriptorset_get_binding_point(unsigned int i) const {
    const std::vector<unsigned int>& v = _material_data->vk_binding_points;
    return i < v.size() ? v[i] : 0;
}

// ---- Manager ----

struct MaterialMgr::MaterialMgrData {};

// Null until the first get(), so go through get() and do not read the pointer directly.
MaterialMgr* MaterialMgr::m_ptr_instance = nullptr;

MaterialMgr* MaterialMgr::get() {
    static std::once_flag once;
    // call_once lets threads racing for the first call share one instance: one builds it and the
    // others wait. Nothing here deletes it, so it lasts until the process ends or someone deletes
    // it explicitly.
    std::call_once(once, [] { m_ptr_instance = new MaterialMgr; });
    return m_ptr_instance;
}

MaterialMgr::MaterialMgr() : _mgr_data(new MaterialMgrData) {}

MaterialMgr::~MaterialMgr() {
    delete _mgr_data;
}

int MaterialMgr::start(Renderer* renderer) {
    return ResourceMgr::start(renderer);
}
int MaterialMgr::stop(Renderer* renderer) {
    return ResourceMgr::stop(renderer);
}

// The caller gets a borrowed pointer, as the only reference is the manager's; add one to keep the
// material beyond its release there.
Material* MaterialMgr::create_material(const char* name) {
    Material* m = new Material;
    m->set_name(name);
    add_resource(m);
    return m;
}

// Registers a material built elsewhere; the manager takes its own reference, and the caller's
// references stay the caller's to release.
bool MaterialMgr::add_material(Material* material) {
    if (!material) return false;
    add_resource(material);
    return true;
}

} // namespace ksc
