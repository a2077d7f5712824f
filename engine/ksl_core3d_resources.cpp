// Resource services of the engine core: model loading with the current vertex-allocation
// parameters, the script-made mega geometries and vertex buffers, the next-scene request, and
// access to the current scene's nodes and caches.
#include "ksl_core3d_data.h"

#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "kernel/ksc_kernel.h"
#include "objects/ksc_material.h"
#include "geometry/ksc_mega_geometry.h"
#include "meshes/ksc_model.h"
#include "scene/ksc_scene.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "objects/ksc_vertex_buffer.h"

#include <cstdio>

namespace ksl {

// Each loader gets its own copy of the vertex-allocation parameters in force now.
ksc::Node* Core3D::load_model3d(const char* file, const char* model_dir, const char* resource_dir) {
    // A missing file name ends the call with a null node before the kernel is reached. Any other
    // failure is whatever the kernel's loader returns, passed back unchanged.
    if (!file) return nullptr;
    // Taken once per call, so a setter called after this line changes the next load and not this
    // one.
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file(params, file, model_dir, resource_dir);
}
ksc::Node* Core3D::load_model3d_3ds(const char* file, const char* model_dir, const char* resource_dir) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_lib3ds(params, file, model_dir, resource_dir);
}
ksc::Node* Core3D::load_model3d_obj(const char* file, const char* model_dir, const char* resource_dir) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_obj(params, file, model_dir, resource_dir);
}
ksc::Node* Core3D::load_model3d_fbx(const char* file, const char* model_dir, const char* resource_dir) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_fbx(params, file, model_dir, resource_dir);
}
// Differs from load_model3d_fbx in the options string, which goes to the kernel's v2 loader as
// given; nothing here parses it or supplies a default.
ksc::Node* Core3D::load_model3d_fbx_v2(const char* file, const char* model_dir, const char* resource_dir,
                                       const char* options) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_fbx_v2(params, file, model_dir, resource_dir, options);
}
ksc::Node* Core3D::load_model3d_stl(const char* file, const char* model_dir, const char* resource_dir) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_stl(params, file, model_dir, resource_dir);
}
ksc::Node* Core3D::load_model3d_gltf(const char* file, const char* model_dir, const char* resource_dir,
                                     const char* options) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_gltf(params, file, model_dir, resource_dir, options);
}
// Loads one entry of a zip archive. The entry name is the argument that must be present here;
// zip_file is handed on as it came.
ksc::Node* Core3D::load_model3d_gltf_v2(const char* zip_file, const char* entry, const char* model_dir,
                                        const char* resource_dir, const char* options) {
    if (!entry) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_gltf_v2(params, zip_file, entry, model_dir, resource_dir,
                                                            options);
}
// Reads the model from memory, so there is no file name to test. The caller gives the size of each
// buffer, and both pairs go to the kernel unchanged.
ksc::Node* Core3D::load_model3d_gltf_v3(void* data, unsigned size, const char* model_dir,
                                        const char* resource_dir, const char* zip_name,
                                        unsigned char* zip_data, unsigned zip_size, const char* options) {
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    // The kernel takes these arguments in another order than this method: options comes before the
    // zip data, and zip_name moves to the end. Keep that in mind when adding a parameter, since
    // several of them are plain character pointers that the compiler would let you swap.
    return ksc::Kernel::get()->load_model_from_memory_gltf_v1(params, data, size, model_dir, resource_dir,
                                                              options, zip_data, zip_size, zip_name);
}
ksc::Node* Core3D::load_model3d_assimp(const char* file, const char* model_dir, const char* resource_dir) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_assimp(params, file, model_dir, resource_dir);
}
ksc::Node* Core3D::load_model3d_assimp_v2(const char* file, const char* model_dir, const char* resource_dir,
                                          const char* options) {
    if (!file) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_assimp_v2(params, file, model_dir, resource_dir, options);
}
// As with the glTF archive loader, entry is what decides whether the load is tried, and zip_file
// is passed on as given.
ksc::Node* Core3D::load_model3d_assimp_v3(const char* zip_file, const char* entry, const char* model_dir,
                                          const char* resource_dir, const char* options) {
    if (!entry) return nullptr;
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_file_assimp_v3(params, zip_file, entry, model_dir,
                                                              resource_dir, options);
}

// The in-memory counterpart of the Assimp loaders: data and size describe the whole model, and the
// kernel's result is returned as it is.
ksc::Node* Core3D::load_model3d_assimp_v4(void* data, unsigned size, const char* model_dir,
                                          const char* resource_dir, const char* options) {
    const ksc::MeshDataVertexAttribsAllocParams params = _data->mesh_alloc_params;
    return ksc::Kernel::get()->load_model_from_memory_assimp_v1(params, data, size, model_dir, resource_dir,
                                                                options);
}

// Fills a scene the caller already has instead of returning a node. It gives 0 without a scene or
// a file name, otherwise the kernel's own result.
int Core3D::load_scene_3ds(ksc::Scene* scene, const char* file, const char* model_dir,
                           const char* resource_dir) {
    if (!scene || !file) return 0;
    // The scene loader has no argument for the allocation parameters, so they travel on the scene.
    // They must be set before the load call, or the meshes would be built without the values now
    // in force.
    scene->set_mesh_vertex_alloc_params(_data->mesh_alloc_params);
    return ksc::Kernel::get()->load_scene_from_file_lib3ds_v1(scene, file, model_dir, resource_dir);
}

int Core3D::load_scene_fbx(ksc::Scene* scene, const char* file, const char* model_dir,
                           const char* resource_dir) {
    if (!scene || !file) return 0;
    // Same order as in the 3DS variant: parameters onto the scene first, then the load that relies
    // on them.
    scene->set_mesh_vertex_alloc_params(_data->mesh_alloc_params);
    return ksc::Kernel::get()->load_scene_from_file_fbx_v1(scene, file, model_dir, resource_dir);
}

// ---- Mesh vertex-allocation parameters ----

void Core3D::reset_mesh_vertex_alloc_params() {
    // The parameters are shared by every loader above, so a reset reaches all later loads,
    // whichever script or caller asked for the earlier values.
    _data->mesh_alloc_params.reset();
}

// Returned by value: changing the result does not affect later loads, only the setters below do.
ksc::MeshDataVertexAttribsAllocParams Core3D::get_mesh_vertex_alloc_params() const {
    return _data->mesh_alloc_params;
}

// This setter and those after it change one field each and leave the others, so calls add up until
// a reset. Meshes that are already loaded are not touched. Values are stored without a range
// check.
void Core3D::set_mesh_vertex_alloc_params_alignment(int alignment) {
    _data->mesh_alloc_params.alloc_params.alignment = alignment;
}
void Core3D::set_mesh_vertex_alloc_params_num_vertices(unsigned n) {
    _data->mesh_alloc_params.set_num_vertices(n);
}
void Core3D::set_mesh_vertex_alloc_params_num_user_attribs(unsigned n) {
    _data->mesh_alloc_params.set_num_user_attribs(n);
}
void Core3D::set_mesh_vertex_alloc_params_use_separate_arrays(bool state) {
    _data->mesh_alloc_params.alloc_params.use_separate_arrays = state;
}
void Core3D::set_mesh_vertex_alloc_params_use_std_attribs(bool state) {
    _data->mesh_alloc_params.alloc_params.use_std_attribs = state;
}
void Core3D::set_mesh_vertex_alloc_params_use_vertex_particles(bool state) {
    _data->mesh_alloc_params.alloc_params.use_vertex_particles = state;
}
void Core3D::set_mesh_vertex_alloc_params_force_face_u32(bool state) {
    _data->mesh_alloc_params.alloc_params.force_face_u32 = state;
}
void Core3D::set_mesh_vertex_alloc_params_set_vertex_attrib_dim(unsigned index, int dimension) {
    _data->mesh_alloc_params.set_vertex_attrib_dim(index, dimension);
}

// ---- Mega geometries and vertex buffers ----

namespace {

// Order matters: the slabs go first, then the renderer's side, and the object last because both
// earlier steps are calls on it. With no renderer the cleanup is skipped but the object is still
// deleted.
void free_mega_geometry(ksc::MegaGeometry* g, ksc::Renderer* renderer) {
    g->killall_slabs();
    if (renderer) g->cleanup(renderer);
    delete g;
}

// Also handed to the table as the callback of vertex_buffer_kill, so a single kill and the full
// cleanup release a buffer in the same way.
void free_vertex_buffer(ksc::VertexBuffer* b, ksc::Renderer* renderer) {
    if (renderer) b->free(renderer);
    delete b;
}

} // namespace

// Files the geometry under its own id. From here on the engine deletes it, through
// mega_geometry_kill or mega_geometry_killall, so the caller must not delete it too.
int Core3D::mega_geometry_add(ksc::MegaGeometry* geometry) {
    if (!geometry) return 0;
    _data->mega_geometries.add(static_cast<int>(geometry->getid()), geometry);
    return 1;
}

// The pointer is only lent: it dangles once the geometry has been killed.
ksc::MegaGeometry* Core3D::mega_geometry_get(int id) {
    return _data->mega_geometries.find(id);
}

int Core3D::mega_geometry_kill(int id) {
    Window3D* window = get_window3d(0);
    // A missing window does not stop the kill: the table then gets window id 0 and a null
    // renderer, with free_mega_geometry as the function that does the freeing.
    return _data->mega_geometries.kill(id, window ? window->getid() : 0,
                                       window ? window->get_renderer() : nullptr, free_mega_geometry)
               ? 1
               : 0;
}

void Core3D::mega_geometry_killall() {
    Window3D* window = get_window3d(0);
    for (ksc::MegaGeometry* g : _data->mega_geometries.take_all())
        free_mega_geometry(g, window ? window->get_renderer() : nullptr);
}

// A null buffer is ignored without any report. A filed one belongs to the engine, which deletes it
// when it is killed or cleaned up.
void Core3D::vertex_buffer_add(ksc::VertexBuffer* buffer) {
    if (buffer) _data->vertex_buffers.add(buffer->getid(), buffer);
}

int Core3D::vertex_buffer_kill(int id, int window_id) {
    Window3D* window = get_window3d(window_id);
    // Unlike mega_geometry_kill, this needs a window with a renderer and otherwise leaves the
    // buffer filed. A result of 0 can therefore mean no renderer as well as a kill that the table
    // turned down.
    if (!window || !window->get_renderer()) return 0;
    return _data->vertex_buffers.kill(id, window->getid(), window->get_renderer(), free_vertex_buffer) ? 1
                                                                                                       : 0;
}

ksc::VertexBuffer* Core3D::vertex_buffer_get(int id) {
    return _data->vertex_buffers.find(id);
}

void Core3D::vertex_buffer_cleanup_all() {
    // Without a window their GPU side goes with the contexts; the records are freed all the same.
    Window3D* window = get_window3d(0);
    for (ksc::VertexBuffer* b : _data->vertex_buffers.take_all())
        free_vertex_buffer(b, window ? window->get_renderer() : nullptr);
}

// ---- Next-scene request ----

void Core3D::load_new_scene_set_data(const char* file, int width, int height, int fullscreen,
                                     const char* msaa) {
    // A null name is stored as an empty string, so the getters below never meet a null pointer.
    _data->next_scene_file = file ? file : "";
    _data->next_scene_width = width;
    _data->next_scene_height = height;
    // Any non-zero value is kept as 1; passing -1, for example, reads back as 1.
    _data->next_scene_fullscreen = fullscreen ? 1 : 0;
    _data->next_scene_msaa = msaa ? msaa : "";
}

// Each output is optional and a null pointer skips it. The caller must provide at least 1024 bytes
// for file_out and 64 for msaa_out, as those sizes are fixed here and not passed in.
void Core3D::load_new_scene_get_data(char* file_out, int* width_out, int* height_out, int* fullscreen_out,
                                     char* msaa_out) {
    // Longer names are cut but still terminated: of a 1500-character path, the first 1023
    // characters arrive.
    if (file_out) snprintf(file_out, 1024, "%s", _data->next_scene_file.c_str());
    if (width_out) *width_out = _data->next_scene_width;
    if (height_out) *height_out = _data->next_scene_height;
    if (fullscreen_out) *fullscreen_out = _data->next_scene_fullscreen;
    if (msaa_out) snprintf(msaa_out, 64, "%s", _data->next_scene_msaa.c_str());
}

// Counts the full stored name without the terminator, so it can exceed what
// load_new_scene_get_data delivers. A result above 1023 tells the caller that the copy there was
// cut.
int Core3D::load_new_scene_get_filename_len() {
    return static_cast<int>(_data->next_scene_file.size());
}

// Gives the whole name, with no length limit.
std::string Core3D::load_new_scene_get_filename() const {
    return _data->next_scene_file;
}

// ---- Nodes and caches of the current scene ----

SceneNode* Core3D::get_node(int id) {
    SceneData* data = _get_scene_data(nullptr);
    return data ? data->get_node(id) : nullptr;
}

// Adds to the scene graph only; the node cache is filled separately by
// add_ksc_node_to_scene_data_cache. Returns 0 when there is no current scene or no node.
int Core3D::KSC_add_node_to_scene_graph(ksc::Node* node) {
    ksc::Scene* scene = _data->scene ? _data->scene->get_KSC_scene() : nullptr;
    if (!scene || !node) return 0;
    scene->add_node(node);
    return 1;
}

int Core3D::add_ksc_node_to_scene_data_cache(ksc::Node* node) {
    SceneData* data = _get_scene_data(nullptr);
    // The condition covers both pointers: 0 comes back if either is null, otherwise the answer of
    // the scene data.
    return data && node ? data->add_KSC_node(node) : 0;
}

int Core3D::remove_ksc_node_from_scene_data_cache(ksc::Node* node) {
    SceneData* data = _get_scene_data(nullptr);
    return data && node ? data->remove_KSC_node(node) : 0;
}

ksc::Node* Core3D::fetch_ksc_node_from_scene_data_cache(int id) {
    SceneData* data = _get_scene_data(nullptr);
    return data ? data->get_KSC_node(id) : nullptr;
}

// Walks all textures and then all materials known to the two global managers, and files those the
// window does not have yet. Calling it again is cheap in effect, since nodes found in the window's
// cache are skipped.
int Core3D::update_scenegraph_material_texture_nodes() {
    Window3D* window = get_window3d(0);
    if (!window) return 1; // no node cache to fill
    ksc::ResourceMgr* managers[] = {ksc::TextureMgr::get(), ksc::MaterialMgr::get()};
    for (ksc::ResourceMgr* mgr : managers) {
        // Tells the two passes apart by position, so the texture manager must stay first in the
        // array.
        const bool textures = mgr == managers[0];
        for (unsigned i = 0; i < mgr->get_num_resources(); ++i) {
            ksc::Node* node = mgr->get_resource_by_index(i);
            if (!node) continue;
            // Textures and materials are looked up by id through separate calls, so the lookup has
            // to match the manager being walked.
            ksc::Node* cached = textures ? window->fetch_KSC_texture(node->getid())
                                         : window->fetch_KSC_material(node->getid());
            // The window's cache alone decides: a node found there is not offered to the scene
            // data either.
            if (cached) continue;
            window->add_KSC_node(node);
            // The result is not used, so a missing scene data does not stop the walk and the
            // window's cache is still filled.
            add_ksc_node_to_scene_data_cache(node);
        }
    }
    return 1;
}

} // namespace ksl
