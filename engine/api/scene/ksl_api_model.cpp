// Models of the scripting API: loads through the engine core's loader entries, the model wrapped in a
// model node of the window, and the textures its materials name.
#include "api/scene/ksl_api_model.h"
#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_node.h"
#include "meshes/ksc_model.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_object.h"
#include "scene/ksc_scene.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Turns model and scene files into scene nodes of a window, then loads the textures of those
// models. A create call gets a core node from a loader chosen by kind or from a zip entry, drops
// it if it holds no mesh, and passes it to wrap, which registers the scene node and writes its id.
// The texture and subset calls start from that id, which find_model turns back into the core
// object. Whole scenes take another path: a temporary scene is filled, and its first model and
// first camera are moved out into nodes.
ksc::Node* load(ksl::CoreServices* core, const char* file, const char* dir, const char* res, int kind,
                const char* opt) {
    switch (kind) {
    case 1:
        return core->load_model3d_3ds(file, dir, res);
    case 2:
        return core->load_model3d_obj(file, dir, res);
    case 3:
        return core->load_model3d_fbx_v2(file, dir, res, opt);
    case 4:
        return core->load_model3d_stl(file, dir, res);
    case 5:
        return core->load_model3d_assimp_v2(file, dir, res, opt);
    case 6:
        return core->load_model3d_gltf(file, dir, res, opt);
    default:
        // Kind 0 and any number outside 1 to 6 land here. The options string reaches kinds 3, 5
        // and 6 and is ignored by the rest.
        return core->load_model3d(file, dir, res);
    }
}

// Counts the node itself and everything below it. A plain group with two mesh children, one of
// which has a mesh child of its own, gives 0 + 1 + (1 + 1) = 3. Null children are skipped.
unsigned count_meshes(const ksc::Node* node) {
    unsigned n = node->is_type_of(ksc::NODE_TYPE_MESH) ? 1 : 0;
    for (unsigned i = 0; i < node->get_num_children(); ++i)
        if (const ksc::Node* child = node->get_child(i)) n += count_meshes(child);
    return n;
}

// A model that holds nothing to draw (an empty file, lines or points only, meshes refused for their
// size) is no model: it goes, with a line that says so.
bool drop_when_meshless(ksc::Node* model, const char* file) {
    // A return of true means the model has been released, so the caller must not touch the pointer
    // again; both callers return 0 at once.
    if (count_meshes(model) > 0) return false;
    ksl::Utils::tracef_error("*** model (%s): the file gives no mesh (no triangles could be made from it) - "
                             "nothing loaded",
                             file);
    model->release(nullptr);
    return true;
}

// Wraps the loaded model in a model node of the window, which holds its reference.
int wrap(ksl::CoreServices* core, ksl::Window3D* window, ksc::Node* model, int* id) {
    auto* node = new ksl::SceneNodeModel;
    // The model goes in before the node is added to the scene data and the window, so neither is
    // given an empty node.
    node->set_KSC_node(window->get_renderer(), model);
    core->_get_scene_data(nullptr)->add_node(node);
    window->add_scene_node(node);
    // Runs once the node is in place; the calls that load textures repeat it after their work, so
    // the texture nodes follow the materials.
    core->update_scenegraph_material_texture_nodes();
    // A null id still creates the node; the caller just does not learn its number.
    if (id) *id = node->getid();
    return 1;
}

// The model's core object, when the id names a model node of the window.
ksc::Object* find_model(int window_id, int id, ksl::Window3D** window_out = nullptr) {
    ksl::Window3D* window = ksl::api::window(window_id);
    ksl::SceneNode* node = window ? window->fetch_scene_node_from_cache(id) : nullptr;
    // The node's type is checked before the cast to ksc::Object below, which has no check of its
    // own. On failure window_out is not written, so callers test the returned object before they
    // use their window.
    if (!node || node->get_type() != ksl::SCENE_NODE_TYPE_MODEL || !node->get_KSC_node()) {
        ksl::api::say_other_kind(window, id, "model");
        return nullptr;
    }
    if (window_out) *window_out = window;
    return static_cast<ksc::Object*>(node->get_KSC_node());
}

const char* directory_or_demo(const char* directory) {
    ksl::CoreServices* core = ksl::api::core();
    // A null or empty directory falls back to the demo's own, and to an empty string when there is
    // no core.
    return directory && *directory ? directory : (core ? core->get_scenegraph_directory() : "");
}

} // namespace

KSL_API_C int ksl_model_create_from_file(int window_id, int* id, const char* file, const char* model_dir,
                                         const char* resource_dir, int kind) {
    return ksl_model_create_from_file_v2(window_id, id, file, model_dir, resource_dir, kind, nullptr);
}

KSL_API_C int ksl_model_create_from_file_v2(int window_id, int* id, const char* file, const char* model_dir,
                                            const char* resource_dir, int kind, const char* options) {
    ksl::CoreServices* core = ksl::api::core();
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!core || !window || !file) return 0;
    ksc::Node* model = load(core, file, model_dir, resource_dir, kind, options);
    // The null test must stay first, since drop_when_meshless walks the model's nodes.
    if (!model || drop_when_meshless(model, file)) return 0;
    return wrap(core, window, model, id);
}

KSL_API_C int ksl_model_create_from_zip_file(int window_id, int* id, const char* zip, const char* file,
                                             const char* model_dir, const char* resource_dir, int kind,
                                             const char* options) {
    ksl::CoreServices* core = ksl::api::core();
    ksl::Window3D* window = ksl::api::window(window_id);
    // Only kinds 5 and 6 have a loader below that reads from memory, so the others are refused
    // before the archive is opened.
    if (!core || !window || !file || (kind != 5 && kind != 6)) return 0;
    // The two parts are joined with no separator: "models/" and "ship.glb" give "models/ship.glb",
    // but "models" would give "modelsship.glb". The directory must bring its own slash.
    const std::string entry = std::string(model_dir ? model_dir : "") + file;
    unsigned size = 0;
    unsigned char* data = core->get_buffer_from_main_scene_zip_data(zip, entry.c_str(), &size);
    if (!data || size == 0) {
        // An entry of size 0 can still come with a buffer, so the buffer is handed back on this
        // way out too.
        core->free_zip_buffer(data);
        ksl::Utils::tracef_error("*** model (%s): no entry of that name (or an empty one) in %s",
                                 entry.c_str(),
                                 zip && *zip && strcmp(zip, "::zip::") != 0 ? zip : "the demo's archive");
        return 0;
    }
    unsigned archive_size = 0;
    unsigned char* archive = core->get_main_scene_zip_buffer(&archive_size);
    // The glTF buffer file is looked for in the named zip file, then in the demo's archive held in
    // memory; a demo whose archive stays on disk names its file instead.
    std::string buffer_zip = zip && *zip && strcmp(zip, "::zip::") != 0 ? zip : "";
    const char* demo_zip = core->get_main_scene_zip_filename();
    // With no zip named and the archive in memory, the name stays empty and the loader gets the
    // archive's bytes instead. The Assimp branch uses neither.
    if (buffer_zip.empty() && !archive && demo_zip) buffer_zip = demo_zip;
    ksc::Node* model = kind == 5
                           ? core->load_model3d_assimp_v4(data, size, model_dir, resource_dir, options)
                           : core->load_model3d_gltf_v3(data, size, model_dir, resource_dir,
                                                        buffer_zip.c_str(), archive, archive_size, options);
    // The entry's bytes are given back as soon as the loader returns and before its result is
    // tested, so success and failure both release them.
    core->free_zip_buffer(data);
    if (!model || drop_when_meshless(model, entry.c_str())) return 0;
    return wrap(core, window, model, id);
}

KSL_API_C int ksl_model_load_textures_reset_counters(int window_id, int id, unsigned* count) {
    ksc::Object* object = find_model(window_id, id);
    if (!object) return 0;
    const int pending = object->async_texture_loading_reset_counters();
    // A negative count is reported as 0; cast directly, -1 would turn into 4294967295.
    if (count) *count = pending > 0 ? static_cast<unsigned>(pending) : 0;
    return 1;
}

// Handles one texture per call, so a script can spread the loading over several frames and follow
// the progress in remaining. The unnamed bool has no effect here.
KSL_API_C int ksl_model_load_texture_next(int window_id, int id, const char* directory, bool,
                                          unsigned* remaining) {
    ksl::Window3D* window = nullptr;
    ksc::Object* object = find_model(window_id, id, &window);
    // The window is set only when the object is found, so this one test also covers the use of
    // window below.
    if (!object) return 0;
    const int left = object->async_texture_loading_process_next_texture(
        window->get_renderer(), directory_or_demo(directory), static_cast<ksc::PIXEL_FORMAT>(0));
    if (remaining) *remaining = left > 0 ? static_cast<unsigned>(left) : 0;
    ksl::api::core()->update_scenegraph_material_texture_nodes();
    return 1;
}

KSL_API_C int ksl_model_load_textures(int window_id, int id, const char* directory, bool flag,
                                      unsigned* loaded) {
    ksl::Window3D* window = nullptr;
    ksc::Object* object = find_model(window_id, id, &window);
    if (!object) return 0;
    // Goes through all the materials in one call. Unlike in ksl_model_load_texture_next, the flag
    // is passed on, and the number written out counts what was loaded, not what is left.
    const int count = object->async_texture_loading_process_all_materials(
        window->get_renderer(), directory_or_demo(directory), static_cast<ksc::PIXEL_FORMAT>(3), flag,
        object);
    if (loaded) *loaded = count > 0 ? static_cast<unsigned>(count) : 0;
    ksl::api::core()->update_scenegraph_material_texture_nodes();
    return 1;
}

KSL_API_C int ksl_model_load_textures_from_zip_file(int window_id, int id, const char* zip,
                                                    const char* directory, bool flag, unsigned* loaded) {
    ksl::Window3D* window = nullptr;
    ksc::Object* object = find_model(window_id, id, &window);
    if (!object) return 0;
    ksl::CoreServices* core = ksl::api::core();
    ksc::Renderer* renderer = window->get_renderer();
    const auto format = static_cast<ksc::PIXEL_FORMAT>(0);
    // Stays 0 when no archive can be found. The call still returns 1 because the model exists, so
    // loaded is what tells the two cases apart.
    int count = 0;
    unsigned archive_size = 0;
    unsigned char* archive = core->get_main_scene_zip_buffer(&archive_size);
    // The demo's archive is held in memory, or stays on disk under its file name.
    const char* demo_zip = core->get_main_scene_zip_filename();
    // Sources are tried in order: the named zip, the demo's archive in memory, then its file on
    // disk. The null test has to come before the std::string is built, which may not be made from
    // null. The directory is passed as given, without the fallback to the demo's.
    if (zip && *zip && std::string(zip) != "::zip::")
        count = object->async_texture_loading_process_all_materials_v2(renderer, zip, directory, format, flag,
                                                                       object);
    else if (archive && archive_size)
        count = object->async_texture_loading_process_all_materials_v3(renderer, archive, archive_size,
                                                                       directory, format, flag, object);
    else if (demo_zip && *demo_zip)
        count = object->async_texture_loading_process_all_materials_v2(renderer, demo_zip, directory, format,
                                                                       flag, object);
    if (loaded) *loaded = count > 0 ? static_cast<unsigned>(count) : 0;
    core->update_scenegraph_material_texture_nodes();
    return 1;
}

KSL_API_C int ksl_model_init_subsets(int window_id, int id) {
    ksc::Object* object = find_model(window_id, id);
    // find_model checks the type of the scene node; the core object inside it is checked here as
    // well, because the cast to ksc::Model needs that exact kind.
    if (!object || !object->is_type_of(ksc::NODE_TYPE_MODEL)) return 0;
    static_cast<ksc::Model*>(object)->init_meshes_subsets();
    return 1;
}

KSL_API_C int ksl_model_set_current_3d_obj_loader(int, const char* name) {
    // The name is kept by the kernel, not by a window, which is why the window id is ignored: it
    // applies to later OBJ loads in every window.
    if (name) ksc::Kernel::get()->set_current_3d_obj_loader_name(name);
    return 1;
}

KSL_API_C int ksl_model_is_extension_supported(const char* loader, const char* extension) {
    // A null argument gives 0, the same answer as an extension the loader does not support.
    if (!loader || !extension) return 0;
    return ksc::Kernel::get()->loader3d_is_extension_supported(loader, extension) ? 1 : 0;
}

int ksl::api::model_create(const char* file, const char* model_dir, const char* resource_dir, int kind,
                           const char* options) {
    int id = 0;
    // The result can be ignored because id is written only at the end of wrap: after any failure
    // it is still 0, which is what the Lua side gets.
    ksl_model_create_from_file_v2(0, &id, file, model_dir, resource_dir, kind, options);
    return id;
}

int ksl::api::model_create_from_zip(const char* zip, const char* file, const char* model_dir,
                                    const char* resource_dir, int kind, const char* options) {
    // Works as in model_create: 0 stays in place unless the zip entry was loaded and wrapped.
    int id = 0;
    ksl_model_create_from_zip_file(0, &id, zip, file, model_dir, resource_dir, kind, options);
    return id;
}

KSL_API_C int ksl_scene_load_from_file_v1(int window_id, int* model_id, int* camera_id, const char* file,
                                          const char* model_dir, const char* resource_dir, int kind) {
    ksl::CoreServices* core = ksl::api::core();
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!core || !window) return 0;
    // From here on the call returns 1 even when there is nothing to load, so a caller sets its ids
    // beforehand, for example to 0, and looks at them afterwards to see what arrived.
    if (!file || (kind != 1 && kind != 3)) return 1;
    // The loader fills a scene of its own; what is taken out of it outlives it.
    auto scene = std::make_unique<ksc::Scene>();
    const int loaded = kind == 1 ? core->load_scene_3ds(scene.get(), file, model_dir, resource_dir)
                                 : core->load_scene_fbx(scene.get(), file, model_dir, resource_dir);
    if (!loaded) return 1;
    ksc::Model* model = scene->model_get_by_index(0);
    ksc::Camera* camera = scene->camera_get_by_index(0);
    // Both objects must leave the scene before the reset below, which destroys the scene with what
    // it still holds; otherwise the nodes made afterwards would keep dangling pointers.
    if (model) scene->model_remove(model);
    if (camera) scene->camera_remove(camera);
    scene.reset();
    // The model and the camera are handled apart, so a file with only one of them still yields
    // that one, and the other id keeps its value.
    if (model) wrap(core, window, model, model_id);
    if (camera) {
        // Follows the order used in wrap: the core object goes in first, then the node joins the
        // scene data and the window.
        auto* node = new ksl::SceneNodeCamera;
        node->set_KSC_node(window->get_renderer(), camera);
        core->_get_scene_data(nullptr)->add_node(node);
        window->add_scene_node(node);
        if (camera_id) *camera_id = node->getid();
    }
    return 1;
}
