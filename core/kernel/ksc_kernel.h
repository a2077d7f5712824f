// The core kernel: brings the core library up and down, keeps the plug-in search path, owns the
// built-in plug-ins (image codecs and 3D loaders) and makes the built-in OpenGL renderer on request.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_vec.h"

#include <string>

namespace ksc {

class GpuRenderTarget;
class Light;
class Log;
class Material;
class MeshDataVertexAttribsAllocParams;
class Model;
class Object;
class Plugin;
class Renderer;
class Scene;
class Texture;

// Int results are 1 for success and 0 for failure unless a comment says otherwise. Everything but
// get runs on the thread that starts and stops the core, and takes no lock.
class Kernel {
public:
    // Created on the first call, once even when several threads make the first call together.
    static Kernel* get();

    // Platform information, application directory, built-in plug-ins, the GPU-program, material and
    // texture managers, the codecs registered with the texture manager, the SQLite layer. 1 at once
    // when already started.
    int start();
    // Takes the same down in its own order and clears the plug-in search path. 1 at once when not
    // started.
    int stop();
    bool is_started() const;

    int get_version_major() const;
    int get_version_minor() const;
    int get_version_patch() const;
    int get_version_build() const;
    const char* get_codename() const;

    // Stored only: start-up loads both built-in codecs whatever its value.
    void core_plugin_set_loading_state_stb(bool state);
    Renderer* get_null_renderer(); // always null

    // ---- Platform information (forwarded to the utilities) ----
    int init_platform_information();
    const char* get_os_name();
    int get_os_version_major();
    int get_os_version_minor();
    int get_os_version_build();
    int get_platform_bitness();
    const char* get_platform_name();
    const char* get_osx_codename();
    const char* get_osx_kern_osrelease();
    const char* get_linux_sysname();
    const char* get_linux_release();
    const char* get_linux_version();
    const char* get_linux_machine();
    // Writes into each non-null pointer.
    void get_osx_version(int* major, int* minor, int* build);

    // ---- Application directory ----
    // Keeps a directory already set; otherwise takes the utilities' one. 0 when there is none.
    int app_directory_init();
    int app_directory_set(const char* dir); // a copy; 0 for null
    const char* app_directory_get() const;  // "" when unset

    // ---- Plug-in search path: directory prefixes, tried in insertion order ----
    // Entries are used verbatim, so they end with "/". No check for duplicates; 0 for null.
    int plugin_search_path_add_dir(const char* dir);
    // Removes the first equal entry; 0 when none or for null.
    int plugin_search_path_remove_dir(const char* dir);
    int plugin_search_path_clear();
    // Every entry followed by ";", whole.
    std::string plugin_search_path() const;
    // The same, at most size - 1 characters, always terminated. 0 for a null buffer or size 0.
    int plugin_search_path_get(char* buffer, unsigned int size);

    // ---- Plug-ins ----
    // A whole file name (no ending is added). With the search path, each entry + file name is tried
    // until one loads (silently null when none does); without it the dynamic loader's own search
    // applies. The plug-in returned has its core flag cleared.
    Plugin* load_plugin(const char* filename, bool force_reload, bool use_search_path);
    // The plug-in manager's result (the references left; -1 for an unknown id). A built-in plug-in
    // unloaded this way is forgotten by the kernel first (a codec also by the texture manager).
    int unload_plugin(int id);
    int unload_plugin(Plugin* plugin); // 0 for null
    int unload_all_plugins();
    int start_all_plugins();
    int stop_all_plugins();
    int initialize_all_plugins();
    int terminate_all_plugins();
    Plugin* get_plugin(int id);

    // Inserted into and removed from the plug-in manager with a debug line; 0 for null.
    int insert_core_plugin(Plugin* plugin);
    int remove_core_plugin(Plugin* plugin);
    int load_core_plugins();
    int unload_core_plugins();
    // Each built-in is created, inserted, initialised and started once; unloading stops, terminates
    // and deletes it.
    int load_core_image_codec_plugins();
    int unload_core_image_codec_plugins();
    int load_core_loader3d_plugins();
    int unload_core_loader3d_plugins();
    int init_texture_mgr_core_image_plugins();
    int finalize_texture_mgr_core_image_plugins();
    // create true: a new OpenGL renderer, inserted into the plug-in manager but neither initialised
    // nor started; whoever asked owns it. create false: the first listed renderer whose core flag is
    // set, or null.
    Plugin* load_core_opengl_renderer_plugin(bool create);

    // ---- Textures from render targets (null for a null target) ----
    Texture* create_color_texture_from_render_target(GpuRenderTarget* target, unsigned int color_index);
    Texture* create_depth_texture_from_render_target(GpuRenderTarget* target);

    // ---- 3D loaders ----
    // Each model operation makes a model with `params`, hands it to a loader after setting the
    // loader's model and resource directories (null keeps the loader's), and returns it filled, or
    // null (the model deleted) when the loader fails or is missing. The loaders log their errors.
    // Every 3D loader in turn, the first that reads the file wins.
    Model* load_model_from_file(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                const char* model_dir, const char* resource_dir);
    // The built-in OBJ loader named by the current OBJ loader name.
    Model* load_model_from_file_obj(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                    const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_lib3ds(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                       const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_stl(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                    const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_gltf(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                     const char* model_dir, const char* resource_dir, const char* options);
    // A glTF file inside a zip archive.
    Model* load_model_from_file_gltf_v2(const MeshDataVertexAttribsAllocParams& params, const char* zip_file,
                                        const char* file_in_zip, const char* model_dir,
                                        const char* resource_dir, const char* options);
    // glTF or GLB bytes; the second block is a zip archive that holds the buffer file.
    Model* load_model_from_memory_gltf_v1(const MeshDataVertexAttribsAllocParams& params, void* data,
                                          unsigned int size, const char* model_dir, const char* resource_dir,
                                          const char* options, unsigned char* data2, unsigned int size2,
                                          const char* name2);
    // The FBX and Assimp loaders are outside plug-ins: without one loaded these log and give null.
    Model* load_model_from_file_fbx(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                    const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_fbx_v2(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                       const char* model_dir, const char* resource_dir, const char* options);
    Model* load_model_from_file_assimp(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                       const char* model_dir, const char* resource_dir);
    Model* load_model_from_file_assimp_v2(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                          const char* model_dir, const char* resource_dir,
                                          const char* options);
    Model* load_model_from_file_assimp_v3(const MeshDataVertexAttribsAllocParams& params,
                                          const char* zip_file, const char* file_in_zip,
                                          const char* model_dir, const char* resource_dir,
                                          const char* options);
    Model* load_model_from_memory_assimp_v1(const MeshDataVertexAttribsAllocParams& params, void* data,
                                            unsigned int size, const char* model_dir,
                                            const char* resource_dir, const char* options);
    // Named-loader forms: only the first 3D loader of that name is tried.
    Model* load_model_from_file_v2(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                   const char* file, const char* model_dir, const char* resource_dir,
                                   const char* options);
    Model* load_model_from_file_v3(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                   const char* zip_file, const char* file_in_zip, const char* model_dir,
                                   const char* resource_dir, const char* options);
    Model* load_model_from_memory_v1(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                     void* data, unsigned int size, const char* model_dir,
                                     const char* resource_dir, const char* options);
    Model* load_model_from_memory_v2(const char* loader_name, const MeshDataVertexAttribsAllocParams& params,
                                     void* data, unsigned int size, const char* model_dir,
                                     const char* resource_dir, const char* options, unsigned char* data2,
                                     unsigned int size2, const char* name2);
    void set_current_3d_obj_loader_name(const char* name); // a copy; null is ignored
    const char* get_current_3d_obj_loader_name() const;
    // 0 when the scene, the file or the loader is missing.
    int load_scene_from_file_lib3ds_v1(Scene* scene, const char* file, const char* model_dir,
                                       const char* resource_dir);
    int load_scene_from_file_fbx_v1(Scene* scene, const char* file, const char* model_dir,
                                    const char* resource_dir);
    // 1 when the 3D loader of exactly that name supports the extension.
    int loader3d_is_extension_supported(const char* loader_name, const char* extension);

    // ---- Per-vertex lighting on the CPU ----
    // Vertex colour lit by an optional light and material, attenuated by the light's radius; the
    // lambert term is not clamped, so a light behind the surface can give negative components
    // unless clamp is set. False, `out` untouched, for a null object or vertex.
    bool compute_object_vertex_color(Object* object, unsigned int vertex_index, vec4& out, Material* material,
                                     Light* light, bool clamp);
    // The same with the given transform and light position in place of the object's absolute
    // transform and the light's absolute position.
    bool compute_object_vertex_color_v2(Object* object, const mat4& transform, unsigned int vertex_index,
                                        vec4& out, Material* material, Light* light,
                                        const vec4& light_position, bool clamp);

    struct cKernelData;

private:
    Kernel();
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    cKernelData* _data;
};

// Start, stop and logging for programs that use the core library alone.
namespace core {

typedef void (*LogCallback)(const char* text, void* user);

// Starts the log manager with the file (the default log enabled as asked, the callback set), then
// the kernel; the kernel's result.
int start(const char* log_filename, bool log_enabled, LogCallback callback, void* user);
// Stops the kernel, logs the message (when given) and stops the log manager; the kernel's result.
int stop(const char* message);
const char* get_engine_codename();
const char* get_platform_name();
int get_platform_bitness();

int log_start(const char* filename); // the default log made disabled
int log_stop();
Log* log_get_default();
void log_enable(bool enable); // nothing before log_start
void log_set_callback(LogCallback callback, void* user);
// The text as it stands, never a format.
void log_trace(const char* text);
void log_trace_warning(const char* text);
void log_trace_error(const char* text);
void log_trace_debug(const char* text);

} // namespace core

} // namespace ksc
