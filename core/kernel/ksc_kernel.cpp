/*
 * Starts and stops the engine's managers and built-in plug-ins, and builds model loading, plug-in
 * handling and CPU vertex lighting on them. One Kernel object keeps the shared state in a private
 * struct: the started flag, two image codecs, a slot per built-in 3D loader, the search path and
 * the application directory. start() fills the slots, without which a load by slot returns null;
 * stop() empties them again once their users have ended. A model load finds a loader by slot or
 * name, hands it the directories and a fresh Model, and returns that model or releases it. The
 * core functions wrap this with the log's own start and stop.
 */
#include "kernel/ksc_kernel.h"

#include "gpu/ksc_gpu_program_mgr.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_image_codec_tinyexr.h"
#include "objects/ksc_light.h"
#include "loaders/ksc_loader3d_gltf.h"
#include "loaders/ksc_loader3d_lib3ds.h"
#include "loaders/ksc_loader3d_obj.h"
#include "loaders/ksc_loader3d_obj_v2.h"
#include "loaders/ksc_loader3d_stl.h"
#include "base/ksc_log.h"
#include "objects/ksc_material.h"
#include "geometry/ksc_mesh_data.h"
#include "meshes/ksc_model.h"
#include "objects/ksc_object.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "base/ksc_plugin_mgr.h"
#include "renderer_opengl/ksc_renderer_opengl.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_utils.h"
#include "periphery/ksc_utils_sqlite.h"
#include "base/ksc_utils_zip.h"
#include "geometry/ksc_vertex.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ksc {

namespace {

const int kVersionMajor = 0;
const int kVersionMinor = 45;
const int kVersionPatch = 0;
const int kVersionBuild = 0;
const char kCodename[] = "Halvor";
const char kBanner[] = "Tarvix Core";
// Handed unchanged to the lib3ds and the FBX scene loads, so both ask for the same parts of a
// scene.
const char kSceneParts[] = "material + mesh + camera";
// Loader names are compared on at most this many characters, the size of a plug-in name.
const size_t kLoaderNameCompare = 127;

// The built-in 3D loaders, in load order. A loader whose factory is still null is not part of this
// build yet: start-up names it in the log and goes on without it.
enum { LOADER_LIB3DS, LOADER_OBJ_V1, LOADER_OBJ_V2, LOADER_STL, LOADER_GLTF, LOADER_COUNT };

// The name here serves only the log line for a null factory. Lookups compare against what the
// created plug-in's own get_name() returns, so changing it here does not rename a loader.
struct BuiltinLoader {
    const char* name;
    Plugin* (*create)();
};

// Gives every loader class the same function signature, so that the table below can hold plain
// function pointers. The caller owns the new object.
template <class T> Plugin* make_loader() {
    return new T;
}

// The rows must stay in the order of the LOADER_ enum: row i is created into slot i, and the load
// functions read a slot by its enum value. Swapping two rows would send STL files, say, to the
// glTF loader.
const BuiltinLoader kBuiltinLoaders[LOADER_COUNT] = {
    {"lib3ds", make_loader<Loader3D_Lib3ds>},      {"ObjLoaderV1", make_loader<Loader3D_OBJ>},
    {"ObjLoaderV2", make_loader<Loader3D_OBJ_V2>}, {"STL", make_loader<Loader3D_STL>},
    {"glTF", make_loader<Loader3D_CCGLTF>},
};

// The first 3D loader listed under exactly that name, or null.
Loader3D* find_loader3d(const char* name) {
    // The name must not be null, since strncmp reads it; callers check it first or pass a literal.
    // Built-in and outside loaders are searched alike, and the manager's order decides between two
    // of the same name.
    PluginMgr* mgr = PluginMgr::get();
    const unsigned int count = mgr->get_num_plugins_by_type(PLUGIN_TYPE_LOADER_3D);
    for (unsigned int i = 0; i < count; ++i) {
        Plugin* p = mgr->get_plugin_by_type(PLUGIN_TYPE_LOADER_3D, i);
        // The downcast rests on the type filter above: only plug-ins listed as 3D loaders get
        // here.
        if (p && strncmp(p->get_name(), name, kLoaderNameCompare) == 0) return static_cast<Loader3D*>(p);
    }
    return nullptr;
}

// A null directory keeps what the loader had.
void set_loader_dirs(Loader3D* loader, const char* model_dir, const char* resource_dir) {
    // The loader object is shared by all loads, so a directory given for one load still applies to
    // a later one that passes null.
    if (model_dir) loader->set_model_dir(model_dir);
    if (resource_dir) loader->set_resource_dir(resource_dir);
}

// The model a load fills, with the caller's vertex layout.
Model* new_model(const MeshDataVertexAttribsAllocParams& params) {
    // The layout has to be set before a loader runs, because the loader builds its meshes under
    // this model. The caller owns the model and passes it through keep_if when the load is over.
    Model* model = new Model;
    model->set_mesh_vertex_alloc_params(params);
    return model;
}

// The model when the loader filled it; otherwise it goes, with whatever meshes a failing loader
// already hung under it (a plain delete would leave those behind).
Model* keep_if(Model* model, int loaded) {
    // Takes the loader's result as a plain yes or no and ends the ownership question in one place:
    // the model goes on to the caller, or it is released here and the pointer must not be used
    // again.
    if (loaded) return model;
    model->release(nullptr);
    return nullptr;
}

bool empty(const char* s) {
    return !s || !*s;
}

// A named loader that is missing is said so: FBX and Assimp are outside plug-ins that may not be
// there at all, and a silent null would leave a script guessing.
Loader3D* named_loader(const char* name, const char* model_dir, const char* resource_dir) {
    // Looks the loader up before any Model exists, so callers can return on null with nothing to
    // release. The directories are set here, which means callers go straight on to the load.
    Loader3D* loader = find_loader3d(name);
    if (!loader) {
        LogMgr::get()->tracef_error("*** no 3D loader named %s is loaded", name);
        return nullptr;
    }
    set_loader_dirs(loader, model_dir, resource_dir);
    return loader;
}

// A model file taken out of a zip archive, or null (said in the log); freed with zip_free.
unsigned char* extract_model(const char* zip_file, const char* file_in_zip, unsigned int* size) {
    unsigned char* buffer = utils::zip_extract_file(zip_file, file_in_zip, size);
    // An entry of zero bytes counts as a failure as well. Its buffer is given back here, because
    // the caller sees only null and could not free it.
    if (!buffer || *size == 0) {
        LogMgr::get()->tracef_error("*** unable to extract model (%s) from zip file (%s)", file_in_zip,
                                    zip_file);
        utils::zip_free(buffer);
        return nullptr;
    }
    return buffer;
}

// NaN fails both comparisons and comes back unchanged, so callers have to rule it out beforehand,
// as light_vertex does with its radius test.
float clamp01(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// Shared by both vertex-colour forms: `transform` places the vertex, `light_position` the light.
void light_vertex(const Vertex& vertex, const mat4& transform, Material* material, Light* light,
                  const vec4& light_position, bool clamp, vec4& out) {
    float attenuation = 1.0f;
    // Without a light there is nothing to reflect diffusely: the vertex keeps its own colour.
    float lambert = 0.0f;
    // White is the neutral factor in the products below, so a missing light or material changes
    // nothing. With neither, attenuation is 1 and lambert is 0, and the result is exactly the
    // vertex colour.
    vec4 light_ambient(1.0f, 1.0f, 1.0f, 1.0f);
    vec4 light_diffuse(1.0f, 1.0f, 1.0f, 1.0f);
    if (light) {
        light_ambient = light->get_ambient();
        light_diffuse = light->get_diffuse();
        // The transform and light_position must be in the same space, or the distance and the
        // angle below mean nothing.
        const vec4 p = transform * vertex.position;
        const vec4 l(p.x - light_position.x, p.y - light_position.y, p.z - light_position.z,
                     p.w - light_position.w);
        const float d = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z + l.w * l.w);
        // A light without reach lights nothing; dividing by its radius would give NaN at d = 0.
        const float radius = light->get_radius();
        // Falls off linearly and reaches zero at the radius. With radius 10, a distance of 2.5
        // gives 1 - 0.25 = 0.75, while a distance of 12 gives -0.2, which is cut to 0.
        attenuation = radius > 0.0f ? clamp01(1.0f - d / radius) : 0.0f;
        // This vector runs from the light to the vertex, hence the minus sign in the dot product:
        // the normal is compared with the direction back to the light. A surface facing the light
        // squarely gives 1, one seen edge-on gives 0.
        const vec4 to_vertex = normalize(l);
        const vec4 n = normalize(transform * vertex.normal);
        lambert = n.dot(-to_vertex);
    }
    vec4 material_ambient(1.0f, 1.0f, 1.0f, 1.0f);
    vec4 material_diffuse(1.0f, 1.0f, 1.0f, 1.0f);
    if (material) {
        material_ambient = material->get_ambient();
        material_diffuse = material->get_diffuse();
    }
    // The vertex colour tints the ambient part only; the diffuse part comes from the material and
    // the light alone.
    const vec4 ambient = vertex.color * material_ambient * light_ambient;
    const vec4 diffuse = material_diffuse * light_diffuse;
    // Alpha goes through the same sum as the colour channels. With ambient 0.2, diffuse 0.8 and
    // lambert 0.5 a channel becomes 0.2 + 0.4 = 0.6, and an attenuation of 0.75 then brings it to
    // 0.45.
    vec4 color(ambient.x + diffuse.x * lambert, ambient.y + diffuse.y * lambert,
               ambient.z + diffuse.z * lambert, ambient.w + diffuse.w * lambert);
    color *= attenuation;
    // Without the clamp a channel can leave the range 0 to 1, for instance when ambient and
    // diffuse add up to more than 1. Callers that want to sum several lights can do so first and
    // clamp later.
    if (clamp) color.clamp(0.0f, 1.0f);
    // Written once, after the last read of the inputs, so the caller may pass the same vec4 as
    // light_position and as out.
    out = color;
}

} // namespace

// A null codec or loader pointer means "not loaded"; the load functions fill only null ones and
// the unload functions skip them, which is what makes both repeatable.
struct Kernel::cKernelData {
    // Set as the last step of start() and cleared as the last step of stop(), so a second call of
    // either returns at once.
    bool started = false;
    bool stb_loading_state = true;
    ImageCodecStb* stb = nullptr;
    ImageCodecTinyEXR* exr = nullptr;
    // Indexed by the LOADER_ enum. An entry stays null when its factory is null or when the
    // plug-in was unloaded by id.
    Plugin* loaders[LOADER_COUNT] = {};
    // Kept in the order of adding, which is also the order in which load_plugin tries them.
    // Duplicates are allowed.
    std::vector<std::string> search_path;
    std::string app_dir;
    // Compared with the names the two OBJ loaders report; it decides which of them
    // load_model_from_file_obj uses.
    std::string obj_loader_name = "ObjLoaderV1";
};

Kernel::Kernel() : _data(new cKernelData()) {}

Kernel::~Kernel() {
    // The object handed out by get() does not come here, as it is never destroyed; its shutdown
    // work belongs in stop().
    delete _data;
}

Kernel* Kernel::get() {
    // Function-local static: made exactly once even when the first calls race; never destroyed.
    static Kernel* instance = new Kernel();
    return instance;
}

// Returns 1 in every case. An application directory that cannot be found does not hold up the
// start; app_directory_get() then gives an empty string.
int Kernel::start() {
    if (_data->started) return 1;
    init_platform_information();
    app_directory_init();
    // Creates the codecs and the loaders. The codecs exist from here on, but the texture manager
    // learns of them only after its own start.
    load_core_plugins();
    GpuProgramMgr::get()->start(nullptr);
    MaterialMgr::get()->start(nullptr);
    TextureMgr::get()->start(nullptr);
    // Has to follow the texture manager's start, since it registers the codecs there. It also asks
    // for the codecs to be loaded, which does nothing here because their fields are already
    // filled.
    init_texture_mgr_core_image_plugins();
    sqlite3db::initialize();
    LogMgr::get()->tracef("%s %d.%d.%d.%d (codename: %s) initialization ok.", kBanner, kVersionMajor,
                          kVersionMinor, kVersionPatch, kVersionBuild, kCodename);
    _data->started = true;
    return 1;
}

int Kernel::stop() {
    if (!_data->started) return 1;
    // The image-saving thread saves with a codec: it saves what is queued and ends before the codecs
    // are unloaded.
    TextureMgr::get()->stop_save_image_thread(true);
    // Takes the codecs out of the texture manager and deletes them, so unload_core_plugins further
    // down finds their fields null and only has loaders left to remove.
    finalize_texture_mgr_core_image_plugins();
    MaterialMgr::get()->stop(nullptr);
    TextureMgr::get()->stop(nullptr);
    GpuProgramMgr::get()->stop(nullptr);
    sqlite3db::terminate();
    unload_core_plugins();
    // Directories added by the caller are gone after a stop and must be added again after the next
    // start. The application directory and the chosen OBJ loader name are kept.
    plugin_search_path_clear();
    LogMgr::get()->tracef("%s stopped ok.", kBanner);
    _data->started = false;
    return 1;
}

bool Kernel::is_started() const {
    return _data->started;
}

int Kernel::get_version_major() const {
    return kVersionMajor;
}
int Kernel::get_version_minor() const {
    return kVersionMinor;
}
int Kernel::get_version_patch() const {
    return kVersionPatch;
}
int Kernel::get_version_build() const {
    return kVersionBuild;
}
const char* Kernel::get_codename() const {
    return kCodename;
}

void Kernel::core_plugin_set_loading_state_stb(bool state) {
    _data->stb_loading_state = state;
}

Renderer* Kernel::get_null_renderer() {
    return nullptr;
}

// ---- Platform information ----

int Kernel::init_platform_information() {
    return utils::init_platform_information();
}
const char* Kernel::get_os_name() {
    return utils::get_os_name();
}
int Kernel::get_os_version_major() {
    return utils::get_os_version_major();
}
int Kernel::get_os_version_minor() {
    return utils::get_os_version_minor();
}
int Kernel::get_os_version_build() {
    return utils::get_os_version_build();
}
int Kernel::get_platform_bitness() {
    return utils::get_platform_bitness();
}
const char* Kernel::get_platform_name() {
    return utils::get_platform_name();
}
const char* Kernel::get_osx_codename() {
    return utils::get_osx_codename();
}
const char* Kernel::get_osx_kern_osrelease() {
    return utils::get_osx_kern_osrelease();
}
const char* Kernel::get_linux_sysname() {
    return utils::get_linux_sysname();
}
const char* Kernel::get_linux_release() {
    return utils::get_linux_release();
}
const char* Kernel::get_linux_version() {
    return utils::get_linux_version();
}
const char* Kernel::get_linux_machine() {
    return utils::get_linux_machine();
}

// Each pointer may be null on its own, for a caller that wants only some of the numbers. The
// values are the same ones the general OS version getters return.
void Kernel::get_osx_version(int* major, int* minor, int* build) {
    if (major) *major = utils::get_os_version_major();
    if (minor) *minor = utils::get_os_version_minor();
    if (build) *build = utils::get_os_version_build();
}

// ---- Application directory ----

int Kernel::app_directory_init() {
    // A directory given through app_directory_set before start() wins over the detected one.
    // Setting an empty string undoes that choice, as the next call here then detects the directory
    // again.
    if (!_data->app_dir.empty()) return 1;
    const char* dir = utils::get_app_directory();
    if (!dir || !dir[0]) return 0;
    _data->app_dir = dir;
    return 1;
}

int Kernel::app_directory_set(const char* dir) {
    if (!dir) return 0;
    _data->app_dir = dir;
    return 1;
}

const char* Kernel::app_directory_get() const {
    // The pointer belongs to the kernel's string and holds only until the directory is next set or
    // detected.
    return _data->app_dir.c_str();
}

// ---- Plug-in search path ----

int Kernel::plugin_search_path_add_dir(const char* dir) {
    if (!dir) return 0;
    // The entry is later joined to the file name with nothing in between, so it has to end with
    // its own separator: "plugins/" and "a.so" give "plugins/a.so", but "plugins" would give
    // "pluginsa.so".
    _data->search_path.push_back(dir);
    return 1;
}

int Kernel::plugin_search_path_remove_dir(const char* dir) {
    if (!dir) return 0;
    std::vector<std::string>& path = _data->search_path;
    for (auto it = path.begin(); it != path.end(); ++it) {
        // Compares the text exactly, so "plugins" does not remove "plugins/". Only the first match
        // goes: a directory added twice needs two removals.
        if (*it == dir) {
            path.erase(it);
            // Leaves right after the erase, which has invalidated the iterator the loop would go
            // on with.
            return 1;
        }
    }
    return 0;
}

int Kernel::plugin_search_path_clear() {
    _data->search_path.clear();
    return 1;
}

// Every entry is followed by a semicolon, the last one too: "a/" and "b/" give "a/;b/;". An empty
// list gives an empty string.
std::string Kernel::plugin_search_path() const {
    std::string all;
    for (const std::string& entry : _data->search_path) {
        all += entry;
        all += ';';
    }
    return all;
}

int Kernel::plugin_search_path_get(char* buffer, unsigned int size) {
    if (!buffer || size == 0) return 0;
    // The size counts the closing zero, and a longer path is cut to fit while the call still
    // returns 1. With "a/;b/;" and a size of 4, the buffer holds "a/;".
    snprintf(buffer, size, "%s", plugin_search_path().c_str());
    return 1;
}

// ---- Plug-ins ----

Plugin* Kernel::load_plugin(const char* filename, bool force_reload, bool use_search_path) {
    // Tries the search directories in order and stops at the first id above 0. With
    // use_search_path and an empty list nothing is tried and the result is null.
    if (!filename) return nullptr;
    PluginMgr* mgr = PluginMgr::get();
    int id = -1;
    if (use_search_path) {
        for (const std::string& entry : _data->search_path) {
            // Set before each attempt, so the manager knows the directory of the plug-in it is
            // about to load. After a success it stays on the directory that worked.
            mgr->set_current_plugin_dir(entry.c_str());
            const std::string path = entry + filename;
            id = mgr->load_plugin(path.c_str(), force_reload);
            if (id > 0) break;
        }
        if (id <= 0) return nullptr;
    } else {
        id = mgr->load_plugin(filename, force_reload);
    }
    Plugin* plugin = mgr->get_plugin(id);
    if (!plugin) {
        LogMgr::get()->tracef_debug("ksc::Kernel - Plugin (%s) not loaded.", filename);
        return nullptr;
    }
    // Marks the plug-in as an outside one. load_core_opengl_renderer_plugin relies on this flag to
    // pass over renderers loaded from files.
    plugin->set_core_plugin_state(false);
    return plugin;
}

int Kernel::unload_plugin(int id) {
    // The slot is cleared while the plug-in can still be asked for its id; after the manager has
    // unloaded it, the pointer is no good. Loads through that slot return null until
    // load_core_loader3d_plugins fills it again.
    for (Plugin*& loader : _data->loaders) {
        if (loader && loader->get_id() == id) loader = nullptr;
    }
    // A registered codec is held by the texture manager too: unloading it by id alone would leave
    // the manager and this kernel with a stopped codec that stop() would tear down a second time.
    if (_data->stb && _data->stb->get_id() == id) {
        TextureMgr::get()->unregister_image_codec_plugin(_data->stb);
        _data->stb = nullptr;
    }
    if (_data->exr && _data->exr->get_id() == id) {
        TextureMgr::get()->unregister_image_codec_plugin(_data->exr);
        _data->exr = nullptr;
    }
    return PluginMgr::get()->unload_plugin(id);
}

int Kernel::unload_plugin(Plugin* plugin) {
    if (!plugin) return 0;
    // Goes through the id form so that the slots and codec fields are cleared here too, rather
    // than left pointing at an unloaded plug-in.
    return unload_plugin(plugin->get_id());
}

int Kernel::unload_all_plugins() {
    // The texture manager's references on the built-in codecs go first, so the manager's own release
    // is the last one and destroys them.
    TextureMgr* textures = TextureMgr::get();
    if (_data->stb) textures->unregister_image_codec_plugin(_data->stb);
    if (_data->exr) textures->unregister_image_codec_plugin(_data->exr);
    _data->stb = nullptr;
    _data->exr = nullptr;
    // Cleared before the manager unloads everything, so a later stop() finds no loaders to take
    // down a second time.
    for (Plugin*& loader : _data->loaders)
        loader = nullptr;
    PluginMgr::get()->unload_all_plugins();
    return 1;
}

namespace {

// Calls f on each plug-in by index and ignores what the plug-in's own call returned, so the result
// is 1 even if one of them failed. The count is read anew on every pass, and f should not add or
// remove plug-ins while the indices are in use.
template <typename F> int for_all_plugins(F f) {
    PluginMgr* mgr = PluginMgr::get();
    for (unsigned int i = 0; i < mgr->get_num_plugins(); ++i) {
        Plugin* p = mgr->get_plugin_by_index(i);
        if (p) f(p);
    }
    return 1;
}

} // namespace

int Kernel::start_all_plugins() {
    return for_all_plugins([](Plugin* p) { p->start(); });
}
int Kernel::stop_all_plugins() {
    return for_all_plugins([](Plugin* p) { p->stop(); });
}
int Kernel::initialize_all_plugins() {
    return for_all_plugins([](Plugin* p) { p->initialize(); });
}
int Kernel::terminate_all_plugins() {
    return for_all_plugins([](Plugin* p) { p->terminate(); });
}

Plugin* Kernel::get_plugin(int id) {
    return PluginMgr::get()->get_plugin(id);
}

int Kernel::insert_core_plugin(Plugin* plugin) {
    if (!plugin) return 0;
    // Inserted first and logged afterwards, so the line shows the id the plug-in has once it is in
    // the manager.
    PluginMgr::get()->insert_plugin(plugin);
    LogMgr::get()->tracef_debug("Core plugin (%s::%d) inserted ok.", plugin->get_name(), plugin->get_id());
    return 1;
}

int Kernel::remove_core_plugin(Plugin* plugin) {
    if (!plugin) return 0;
    // Only takes the plug-in off the manager's list. The caller still owns it: the log line below
    // reads its name and id, and take_down goes on to stop and delete it.
    PluginMgr::get()->remove_plugin(plugin);
    LogMgr::get()->tracef_debug("Core plugin (%s::%d) removed ok.", plugin->get_name(), plugin->get_id());
    return 1;
}

int Kernel::load_core_plugins() {
    load_core_image_codec_plugins();
    load_core_loader3d_plugins();
    return 1;
}

// Runs the other way round from load_core_plugins. Either half does nothing for plug-ins that are
// already gone.
int Kernel::unload_core_plugins() {
    unload_core_loader3d_plugins();
    unload_core_image_codec_plugins();
    return 1;
}

namespace {

// The field is filled only after the plug-in has been inserted, initialised and started, so a
// non-null field means all three calls were made. A filled field returns at once, which lets
// start() reach the codecs twice.
template <typename T> void bring_up(Kernel* kernel, T*& field) {
    if (field) return;
    T* plugin = new T();
    kernel->insert_core_plugin(plugin);
    plugin->initialize();
    plugin->start();
    field = plugin;
}

// Built-ins have no library handle and are never released through their count: deleted here.
template <typename T> void take_down(Kernel* kernel, T*& field) {
    if (!field) return;
    T* plugin = field;
    // Off the manager's list first, so a lookup cannot find a plug-in that is being stopped. Then
    // stop and terminate mirror start and initialize in reverse.
    kernel->remove_core_plugin(plugin);
    plugin->stop();
    plugin->terminate();
    // For the loader slots T is Plugin itself, so this delete goes through the base class and
    // depends on a virtual destructor there.
    delete plugin;
    field = nullptr;
}

} // namespace

int Kernel::load_core_image_codec_plugins() {
    bring_up(this, _data->stb);
    bring_up(this, _data->exr);
    return 1;
}

int Kernel::unload_core_image_codec_plugins() {
    take_down(this, _data->stb);
    take_down(this, _data->exr);
    return 1;
}

int Kernel::load_core_loader3d_plugins() {
    for (int i = 0; i < LOADER_COUNT; ++i) {
        // Lets the function be called again to fill only the slots that are empty, for instance
        // after one loader was unloaded by id.
        if (_data->loaders[i]) continue;
        const BuiltinLoader& b = kBuiltinLoaders[i];
        if (!b.create) {
            LogMgr::get()->tracef_debug("Core plugin (%s) not available.", b.name);
            continue;
        }
        Plugin* plugin = b.create();
        if (!plugin) continue;
        insert_core_plugin(plugin);
        plugin->initialize();
        plugin->start();
        _data->loaders[i] = plugin;
    }
    return 1;
}

int Kernel::unload_core_loader3d_plugins() {
    for (Plugin*& loader : _data->loaders)
        take_down(this, loader);
    return 1;
}

int Kernel::init_texture_mgr_core_image_plugins() {
    // The codecs have to exist before they can be registered, so this function makes sure of them
    // itself and can also be called outside start().
    load_core_image_codec_plugins();
    TextureMgr::get()->register_all_image_codec_plugins();
    return 1;
}

int Kernel::finalize_texture_mgr_core_image_plugins() {
    // Unregistering comes before the delete; the other way round the texture manager would hold
    // pointers to deleted codecs.
    TextureMgr::get()->unregister_all_image_codec_plugins();
    unload_core_image_codec_plugins();
    return 1;
}

Plugin* Kernel::load_core_opengl_renderer_plugin(bool create) {
    // With create set, each call makes and inserts another renderer, which is handed over without
    // being initialised or started, unlike the codecs and loaders. Without it, the call only
    // searches for one that is already there.
    if (create) {
        RendererOpenGL* renderer = new RendererOpenGL();
        insert_core_plugin(renderer);
        return renderer;
    }
    PluginMgr* mgr = PluginMgr::get();
    for (unsigned int i = 0; i < mgr->get_num_plugins_by_type(PLUGIN_TYPE_RENDERER); ++i) {
        Plugin* p = mgr->get_plugin_by_type(PLUGIN_TYPE_RENDERER, i);
        // Outside renderers have this flag cleared by load_plugin and are passed over, so the
        // first one that carries it is returned.
        if (p && p->get_core_plugin_state()) return p;
    }
    return nullptr;
}

// ---- Textures from render targets ----

Texture* Kernel::create_color_texture_from_render_target(GpuRenderTarget* target, unsigned int color_index) {
    if (!target) return nullptr;
    return TextureMgr::get()->create_color_texture_from_render_target(target, color_index);
}

Texture* Kernel::create_depth_texture_from_render_target(GpuRenderTarget* target) {
    if (!target) return nullptr;
    return TextureMgr::get()->create_depth_texture_from_render_target(target);
}

// ---- 3D loaders ----

void Kernel::set_current_3d_obj_loader_name(const char* name) {
    // The name is not checked here. One that matches neither OBJ loader shows only later, when
    // load_model_from_file_obj returns null. A null name leaves the current choice in place.
    if (name) _data->obj_loader_name = name;
}

const char* Kernel::get_current_3d_obj_loader_name() const {
    return _data->obj_loader_name.c_str();
}

int Kernel::load_scene_from_file_lib3ds_v1(Scene* scene, const char* file, const char* model_dir,
                                           const char* resource_dir) {
    // Taken from the slot and not by name, so an outside plug-in that calls itself lib3ds is not
    // used here.
    Plugin* plugin = _data->loaders[LOADER_LIB3DS];
    if (!scene || !file || !plugin) return 0;
    Loader3D* loader = static_cast<Loader3D*>(plugin);
    set_loader_dirs(loader, model_dir, resource_dir);
    return loader->load_scene_from_file(scene, file, kSceneParts);
}

int Kernel::load_scene_from_file_fbx_v1(Scene* scene, const char* file, const char* model_dir,
                                        const char* resource_dir) {
    if (!scene || !file) return 0;
    // FBX has no slot, as it comes from an outside plug-in, so it is looked up by name at every
    // call.
    Loader3D* loader = find_loader3d("FBX");
    if (!loader) return 0;
    set_loader_dirs(loader, model_dir, resource_dir);
    return loader->load_scene_from_file(scene, file, kSceneParts) ? 1 : 0;
}

int Kernel::loader3d_is_extension_supported(const char* loader_name, const char* extension) {
    if (!loader_name || !extension) return 0;
    Loader3D* loader = find_loader3d(loader_name);
    // The conditional applies to the whole "loader and extension" test, so an unknown loader name
    // gives 0 and the null pointer is not followed.
    return loader && loader->is_extension_supported(extension) ? 1 : 0;
}

// ---- Models ----

// The built-in loader that reads files of this name's ending: its reason is the one that matters
// when a generic load fails.
static bool loader_takes_name(Loader3D* loader, const char* file) {
    static const struct {
        const char* ending;
        const char* loader;
    } kEndings[] = {{"3ds", "lib3ds"}, {"obj", "ObjLoaderV1"}, {"obj", "ObjLoaderV2"},
                    {"stl", "STL"},    {"gltf", "glTF"},       {"glb", "glTF"}};
    for (const auto& e : kEndings)
        if (loader3d::file_name_ends_with(file, e.ending) && strcmp(loader->get_name(), e.loader) == 0)
            return true;
    // The fallback for loaders and endings outside the table. The extension is passed with its
    // dot, as in ".ply", and a name without a dot matches nothing.
    const char* dot = strrchr(file, '.');
    return dot && loader->is_extension_supported(dot);
}

Model* Kernel::load_model_from_file(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                    const char* model_dir, const char* resource_dir) {
    // Offers the file to every 3D loader in the manager's order and returns with the first that
    // reads it. The reasons of those that fail are gathered and logged as one line only when none
    // succeeds.
    if (!file) return nullptr;
    Model* model = new_model(params);
    PluginMgr* mgr = PluginMgr::get();
    const unsigned int count = mgr->get_num_plugins_by_type(PLUGIN_TYPE_LOADER_3D);
    // Each built-in loader's error is held while it tries, so that one line says why none read it.
    std::string all, own;
    for (unsigned int i = 0; i < count; ++i) {
        Loader3D* loader = static_cast<Loader3D*>(mgr->get_plugin_by_type(PLUGIN_TYPE_LOADER_3D, i));
        if (!loader) continue;
        set_loader_dirs(loader, model_dir, resource_dir);
        // The plug-in type does not tell built-in loaders from outside ones, so this is a run-time
        // test. Only built-in loaders can hold back an error and report it afterwards.
        Loader3DBuiltin* builtin = dynamic_cast<Loader3DBuiltin*>(loader);
        if (builtin) {
            // Clears what an earlier load left behind, or an old message could be given as the
            // reason for this file.
            builtin->clear_last_error();
            builtin->hold_errors(true);
        }
        const int loaded = loader->load_from_file(model, file);
        // Switched off before the success return below; otherwise a loader that has just read a
        // file would keep its later errors to itself.
        if (builtin) builtin->hold_errors(false);
        if (loaded) return model;
        // What a failing loader hung under the model is not the next loader's start.
        if (model->get_num_children() || model->get_num_materials()) {
            // A model that is still empty is passed on to the next loader as it is; only one that
            // gained children or materials is replaced.
            model->release(nullptr);
            model = new_model(params);
        }
        const char* why =
            builtin && *builtin->get_last_error() ? builtin->get_last_error() : "it cannot read the file";
        const std::string reason = std::string("[") + loader->get_name() + "] " + why;
        // Sorts the reason by whether this loader is meant for the file's ending. For "a.obj" the
        // two OBJ loaders' reasons go into own, while the STL loader's "cannot read" goes into
        // all, unless that loader claims the extension itself.
        std::string& list = loader_takes_name(loader, file) ? own : all;
        list += (list.empty() ? "" : "; ") + reason;
    }
    const std::string path = std::string(model_dir ? model_dir : "") + file;
    // If any loader meant for this ending gave a reason, only those reasons are shown. Otherwise
    // all reasons are shown, and an empty list means no loader was there to try.
    LogMgr::get()->tracef_error("*** no 3D loader could read file %s: %s", path.c_str(),
                                own.empty() ? (all.empty() ? "no 3D loader is loaded" : all.c_str())
                                            : own.c_str());
    return keep_if(model, 0);
}

Model* Kernel::load_model_from_file_obj(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                        const char* model_dir, const char* resource_dir) {
    if (!file) return nullptr;
    Model* model = new_model(params);
    Loader3D* loader = nullptr;
    for (int which : {LOADER_OBJ_V1, LOADER_OBJ_V2}) {
        Plugin* p = _data->loaders[which];
        // Only the two OBJ slots are candidates, so the chosen name cannot select a loader for
        // another format. V1 is tested first, but the name decides.
        if (p && strncmp(p->get_name(), _data->obj_loader_name.c_str(), kLoaderNameCompare) == 0) {
            loader = static_cast<Loader3D*>(p);
            break;
        }
    }
    // The model was made before the search, so even a missing loader has to go through keep_if to
    // release it.
    if (!loader) return keep_if(model, 0);
    set_loader_dirs(loader, model_dir, resource_dir);
    return keep_if(model, loader->load_from_file(model, file));
}

// One of the built-in loaders by its slot.
static Model* load_with_builtin(Plugin* plugin, const MeshDataVertexAttribsAllocParams& params,
                                const char* file, const char* model_dir, const char* resource_dir,
                                const char* options, bool v2) {
    // Both tests come before the Model is made, so an empty slot returns null with nothing to
    // release. The options reach the loader only in the v2 form.
    if (!file || !plugin) return nullptr;
    Loader3D* loader = static_cast<Loader3D*>(plugin);
    Model* model = new_model(params);
    set_loader_dirs(loader, model_dir, resource_dir);
    return keep_if(model, v2 ? loader->load_from_file_v2(model, file, options)
                             : loader->load_from_file(model, file));
}

Model* Kernel::load_model_from_file_lib3ds(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                           const char* model_dir, const char* resource_dir) {
    return load_with_builtin(_data->loaders[LOADER_LIB3DS], params, file, model_dir, resource_dir, nullptr,
                             false);
}

Model* Kernel::load_model_from_file_stl(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                        const char* model_dir, const char* resource_dir) {
    return load_with_builtin(_data->loaders[LOADER_STL], params, file, model_dir, resource_dir, nullptr,
                             false);
}

Model* Kernel::load_model_from_file_gltf(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                         const char* model_dir, const char* resource_dir,
                                         const char* options) {
    // The only slot load that uses the loader's v2 entry, since that is the one that takes
    // options.
    return load_with_builtin(_data->loaders[LOADER_GLTF], params, file, model_dir, resource_dir, options,
                             true);
}

// A glTF JSON inside an archive names its buffer file, which sits in the same archive: the loader
// gets the archive's name too, or it would look for the buffer on disk and never find it.
Model* Kernel::load_model_from_file_gltf_v2(const MeshDataVertexAttribsAllocParams& params,
                                            const char* zip_file, const char* file_in_zip,
                                            const char* model_dir, const char* resource_dir,
                                            const char* options) {
    if (empty(file_in_zip) || empty(zip_file)) return nullptr;
    unsigned int size = 0;
    unsigned char* buffer = extract_model(zip_file, file_in_zip, &size);
    if (!buffer) return nullptr;
    // The archive name travels in the last argument, with no second buffer beside it. The call
    // reports a missing glTF loader itself.
    Model* model = load_model_from_memory_v2("glTF", params, buffer, size, model_dir, resource_dir, options,
                                             nullptr, 0, zip_file);
    // Freed whether or not the load worked, so the returned model must not point into this buffer.
    utils::zip_free(buffer);
    return model;
}

Model* Kernel::load_model_from_memory_gltf_v1(const MeshDataVertexAttribsAllocParams& params, void* data,
                                              unsigned int size, const char* model_dir,
                                              const char* resource_dir, const char* options,
                                              unsigned char* data2, unsigned int size2, const char* name2) {
    return load_model_from_memory_v2("glTF", params, data, size, model_dir, resource_dir, options, data2,
                                     size2, name2);
}

Model* Kernel::load_model_from_file_fbx(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                        const char* model_dir, const char* resource_dir) {
    // Loads by name, so an FBX plug-in that is not there is reported in the log, unlike in the
    // scene form above, which returns 0 without a message.
    return load_model_from_file_v2("FBX", params, file, model_dir, resource_dir, nullptr);
}

Model* Kernel::load_model_from_file_fbx_v2(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                           const char* model_dir, const char* resource_dir,
                                           const char* options) {
    return load_model_from_file_v2("FBX", params, file, model_dir, resource_dir, options);
}

Model* Kernel::load_model_from_file_assimp(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                           const char* model_dir, const char* resource_dir) {
    return load_model_from_file_v2("Assimp", params, file, model_dir, resource_dir, nullptr);
}

Model* Kernel::load_model_from_file_assimp_v2(const MeshDataVertexAttribsAllocParams& params,
                                              const char* file, const char* model_dir,
                                              const char* resource_dir, const char* options) {
    return load_model_from_file_v2("Assimp", params, file, model_dir, resource_dir, options);
}

Model* Kernel::load_model_from_file_assimp_v3(const MeshDataVertexAttribsAllocParams& params,
                                              const char* zip_file, const char* file_in_zip,
                                              const char* model_dir, const char* resource_dir,
                                              const char* options) {
    return load_model_from_file_v3("Assimp", params, zip_file, file_in_zip, model_dir, resource_dir, options);
}

Model* Kernel::load_model_from_memory_assimp_v1(const MeshDataVertexAttribsAllocParams& params, void* data,
                                                unsigned int size, const char* model_dir,
                                                const char* resource_dir, const char* options) {
    return load_model_from_memory_v1("Assimp", params, data, size, model_dir, resource_dir, options);
}

Model* Kernel::load_model_from_file_v2(const char* loader_name,
                                       const MeshDataVertexAttribsAllocParams& params, const char* file,
                                       const char* model_dir, const char* resource_dir, const char* options) {
    if (empty(file) || empty(loader_name)) return nullptr;
    // The loader is found before the Model is made, so the return below has nothing to release.
    Loader3D* loader = named_loader(loader_name, model_dir, resource_dir);
    if (!loader) return nullptr;
    Model* model = new_model(params);
    return keep_if(model, loader->load_from_file_v2(model, file, options));
}

Model* Kernel::load_model_from_file_v3(const char* loader_name,
                                       const MeshDataVertexAttribsAllocParams& params, const char* zip_file,
                                       const char* file_in_zip, const char* model_dir,
                                       const char* resource_dir, const char* options) {
    if (empty(file_in_zip) || empty(loader_name) || empty(zip_file)) return nullptr;
    unsigned int size = 0;
    unsigned char* buffer = extract_model(zip_file, file_in_zip, &size);
    if (!buffer) return nullptr;
    Model* model = nullptr;
    // The archive entry is already unpacked at this point, so a missing loader must not return
    // early: model stays null and the code runs on to the zip_free below.
    if (Loader3D* loader = named_loader(loader_name, model_dir, resource_dir)) {
        model = new_model(params);
        model = keep_if(model, loader->load_from_memory_v2(model, buffer, size, options));
    }
    utils::zip_free(buffer);
    return model;
}

Model* Kernel::load_model_from_memory_v1(const char* loader_name,
                                         const MeshDataVertexAttribsAllocParams& params, void* data,
                                         unsigned int size, const char* model_dir, const char* resource_dir,
                                         const char* options) {
    // Rejects a null or empty buffer before any lookup. The data stays the caller's and is not
    // freed here.
    if (!data || size == 0 || empty(loader_name)) return nullptr;
    Loader3D* loader = named_loader(loader_name, model_dir, resource_dir);
    if (!loader) return nullptr;
    Model* model = new_model(params);
    // The version numbers of the two layers differ by one: this v1 calls the loader's
    // load_from_memory_v2, and the v2 form below calls load_from_memory_v3, which takes the second
    // buffer and its name as well.
    return keep_if(model, loader->load_from_memory_v2(model, data, size, options));
}

Model* Kernel::load_model_from_memory_v2(const char* loader_name,
                                         const MeshDataVertexAttribsAllocParams& params, void* data,
                                         unsigned int size, const char* model_dir, const char* resource_dir,
                                         const char* options, unsigned char* data2, unsigned int size2,
                                         const char* name2) {
    if (!data || size == 0 || empty(loader_name)) return nullptr;
    Loader3D* loader = named_loader(loader_name, model_dir, resource_dir);
    if (!loader) return nullptr;
    Model* model = new_model(params);
    return keep_if(model, loader->load_from_memory_v3(model, data, size, options, data2, size2, name2));
}

// ---- Per-vertex lighting ----

bool Kernel::compute_object_vertex_color(Object* object, unsigned int vertex_index, vec4& out,
                                         Material* material, Light* light, bool clamp) {
    // A missing object or vertex returns false and leaves out untouched. The light and the
    // material may both be null.
    if (!object) return false;
    Vertex* vertex = object->get_vertex(vertex_index);
    if (!vertex) return false;
    // The object's absolute transform and the light's absolute position put both in world space,
    // as light_vertex needs.
    const mat4 transform = object->get_absolute_transform();
    vec4 light_position;
    // Without a light the position is not read, so it can stay as constructed.
    if (light) light_position = light->get_absolute_position();
    light_vertex(*vertex, transform, material, light, light_position, clamp, out);
    return true;
}

bool Kernel::compute_object_vertex_color_v2(Object* object, const mat4& transform, unsigned int vertex_index,
                                            vec4& out, Material* material, Light* light,
                                            const vec4& light_position, bool clamp) {
    if (!object) return false;
    Vertex* vertex = object->get_vertex(vertex_index);
    if (!vertex) return false;
    // The caller's light_position replaces the light's own, so a light can be tried elsewhere
    // without moving it; its colours and radius still come from the light. It must be in the space
    // that the given transform leads to.
    light_vertex(*vertex, transform, material, light, light_position, clamp, out);
    return true;
}

// ---- ksc::core ----

namespace core {

int start(const char* log_filename, bool log_enabled, LogCallback callback, void* user) {
    // The log is opened, given its callback and switched on or off before the kernel starts, so
    // that the messages of the start itself already follow these settings.
    log_start(log_filename);
    log_set_callback(callback, user);
    log_enable(log_enabled);
    return Kernel::get()->start();
}

int stop(const char* message) {
    // The kernel stops first because it still writes to the log while doing so. The caller's
    // message comes after that, and the log closes last; a null message is skipped.
    int result = Kernel::get()->stop();
    log_trace(message);
    log_stop();
    return result;
}

const char* get_engine_codename() {
    return Kernel::get()->get_codename();
}

const char* get_platform_name() {
    return Kernel::get()->get_platform_name();
}

int get_platform_bitness() {
    return Kernel::get()->get_platform_bitness();
}

int log_start(const char* filename) {
    return LogMgr::get()->start(filename, false) ? 1 : 0;
}

int log_stop() {
    return LogMgr::get()->stop() ? 1 : 0;
}

Log* log_get_default() {
    return LogMgr::get()->get_default_log();
}

void log_enable(bool enable) {
    Log* log = log_get_default();
    // Does nothing when there is no default log, so start() can run through without one.
    if (!log) return;
    if (enable) {
        log->enable();
    } else {
        log->disable();
    }
}

void log_set_callback(LogCallback callback, void* user) {
    Log* log = log_get_default();
    if (log) log->set_trace_callback(callback, user);
}

void log_trace(const char* text) {
    // Text may be null here and in the three variants below, and is then dropped without a line in
    // the log.
    if (text) LogMgr::get()->trace(text);
}
void log_trace_warning(const char* text) {
    if (text) LogMgr::get()->trace_warning(text);
}
void log_trace_error(const char* text) {
    if (text) LogMgr::get()->trace_error(text);
}
void log_trace_debug(const char* text) {
    if (text) LogMgr::get()->trace_debug(text);
}

} // namespace core

} // namespace ksc
