// The engine as the scripting API reaches it: the services of the engine core and of the engine
// kernel that the families call, and the few records their calls carry. engine/api includes this
// header, never the engine's own classes (ksl_core3d.h, ksl_kernel.h) or their private records:
// the engine core and kernel implement these interfaces, so their other members can change without
// touching the families.
#pragma once

#include "ksl_script.h"

#include "geometry/ksc_mesh_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ksc {
class MegaGeometry;
class Node;
class Plugin;
class Renderer;
class RenderWindow;
class Scene;
class VertexBuffer;
struct joystick_data;
} // namespace ksc

namespace ksl {

class Core3D_ScriptSharedVariable;
class KmodScript;
class Scene3D;
class SceneData;
class SceneNode;
class SceneNodeCamera;
class SceneNodeFont;
class SceneNodeGpuBuffer;
class SceneNodeGpuProgram;
class SceneNodeGrid;
class SceneNodeLight;
class SceneNodeMaterial;
class SceneNodeMesh;
class SceneNodeObject;
class SceneNodeParticleSystem;
class SceneNodePolyline;
class SceneNodeScript;
class SceneNodeSkybox;
class SceneNodeSpline;
class SceneNodeTexture;
class SceneNodeVertexPool;
class Window3D;
struct sPhysX_GRB_Actor_Array;

// A file a scene names (texture, GPU-program stage or program, script ...), as read for it.
struct Core3D_DemoFile {
    std::string data;          // the bytes; c_str() ends them with a zero
    std::string path;          // the archive entry or the disk path they came from
    bool from_archive = false; // read from a zip rather than from the disk
    std::string error;         // when not found: the path tried and why it failed
};

enum INPUT_MOUSE_BUTTON : int {
    INPUT_MOUSE_BUTTON_LEFT = 1,
    INPUT_MOUSE_BUTTON_RIGHT = 2,
};

// The window's host of a script language; null for a language without one.
KmodScript* window_script_host(Window3D* window, SCRIPT_LANGUAGE language);

// The engine core (ksl_core3d.h): one per process, reached through KernelServices::get_core3d().
class CoreServices {
public:
    // ---- Settings ----
    virtual const char* get_scenegraph_directory() const = 0;
    virtual uint64_t get_script_gpu_buffer_max_size() const = 0;

    // ---- Windows ----
    // The window's view refreshed from the current scene's registry; 0 for null.
    virtual int update_window3d_scene_data(Window3D* window) = 0;
    virtual Window3D* get_win3d_by_index(unsigned index) = 0;
    virtual Window3D* get_window3d(int id) = 0;
    virtual Window3D* get_window3d_in_current_thread() = 0;
    // Runs `op` on the window of the id (window 0 as in get_window3d) while it lives: on another
    // thread's window under the lock its end takes, so that the window is not cleaned up meanwhile.
    // 0 when there is no such window, else what `op` answers.
    virtual int on_window3d(int id, int (*op)(Window3D* window, void* context), void* context) = 0;

    // ---- Current scene ----
    // A null scene means the current scene.
    virtual SceneData* _get_scene_data(Scene3D* scene) = 0;

    // ---- Frames ----
    // Seconds since the engine started, on the monotonic clock (not a sum of frame times).
    virtual double get_uptime() const = 0;
    // The wheel delta scripts read during the current frame.
    virtual int get_mouse_wheel_delta() const = 0;
    virtual int lua_scripts_init_master_state(Window3D* window) = 0;

    // ---- Live update of GPU programs and scripts: queued from any thread, applied by the window's
    // rendering thread at the live-coding step of its next frame ----
    virtual int update_gpu_program_shader_from_memory(SceneNodeGpuProgram* node, int stage,
                                                      const char* source) = 0;
    virtual int update_gpu_program_from_file(SceneNodeGpuProgram* node, int stage, float now, bool force) = 0;
    virtual bool is_script_valid(SCRIPT_LANGUAGE language, const char* source, const char* chunk_name) = 0;
    virtual bool script_check_file_compilation(SCRIPT_LANGUAGE language, const char* file_name,
                                               const char* chunk_name) = 0;
    virtual int update_script(int script_id, const char* source, SCRIPT_LANGUAGE language,
                              SCRIPT_RUN_MODE mode) = 0;
    virtual int load_script_file_live_coding(SceneNodeScript* node, const char* path) = 0;

    // ---- Resource services ----
    // Model loading goes through the core kernel's model loaders; where a loader is not part of
    // this build the call logs that and answers null.
    virtual ksc::Node* load_model3d(const char* file, const char* model_dir, const char* resource_dir) = 0;
    virtual ksc::Node* load_model3d_3ds(const char* file, const char* model_dir,
                                        const char* resource_dir) = 0;
    virtual ksc::Node* load_model3d_obj(const char* file, const char* model_dir,
                                        const char* resource_dir) = 0;
    virtual ksc::Node* load_model3d_fbx_v2(const char* file, const char* model_dir, const char* resource_dir,
                                           const char* options) = 0;
    virtual ksc::Node* load_model3d_stl(const char* file, const char* model_dir,
                                        const char* resource_dir) = 0;
    virtual ksc::Node* load_model3d_gltf(const char* file, const char* model_dir, const char* resource_dir,
                                         const char* options) = 0;
    // glTF or GLB bytes whose buffer file is an entry of the zip file `zip_name`, else of the archive
    // held at `zip_data`.
    virtual ksc::Node* load_model3d_gltf_v3(void* data, unsigned size, const char* model_dir,
                                            const char* resource_dir, const char* zip_name,
                                            unsigned char* zip_data, unsigned zip_size,
                                            const char* options) = 0;
    virtual ksc::Node* load_model3d_assimp_v2(const char* file, const char* model_dir,
                                              const char* resource_dir, const char* options) = 0;
    virtual ksc::Node* load_model3d_assimp_v4(void* data, unsigned size, const char* model_dir,
                                              const char* resource_dir, const char* options) = 0;
    virtual int load_scene_3ds(ksc::Scene* scene, const char* file, const char* model_dir,
                               const char* resource_dir) = 0;
    virtual int load_scene_fbx(ksc::Scene* scene, const char* file, const char* model_dir,
                               const char* resource_dir) = 0;
    virtual ksc::MeshDataVertexAttribsAllocParams get_mesh_vertex_alloc_params() const = 0;
    virtual void set_mesh_vertex_alloc_params_alignment(int alignment) = 0;
    virtual void set_mesh_vertex_alloc_params_num_user_attribs(unsigned n) = 0;
    virtual void set_mesh_vertex_alloc_params_use_separate_arrays(bool state) = 0;
    virtual void set_mesh_vertex_alloc_params_use_std_attribs(bool state) = 0;
    virtual void set_mesh_vertex_alloc_params_use_vertex_particles(bool state) = 0;
    virtual void set_mesh_vertex_alloc_params_force_face_u32(bool state) = 0;
    virtual void set_mesh_vertex_alloc_params_set_vertex_attrib_dim(unsigned index, int dimension) = 0;
    // Mega geometries and vertex buffers made by scripts, looked up by any thread. A kill frees them
    // (GPU buffers through the renderer of the killing thread's window) once no thread holds them.
    virtual int mega_geometry_add(ksc::MegaGeometry* geometry) = 0;
    virtual ksc::MegaGeometry* mega_geometry_get(int id) = 0;
    virtual int mega_geometry_kill(int id) = 0;
    virtual void vertex_buffer_add(ksc::VertexBuffer* buffer) = 0;
    virtual int vertex_buffer_kill(int id, int window_id) = 0;
    virtual ksc::VertexBuffer* vertex_buffer_get(int id) = 0;
    // The request to load another demo, polled by the player.
    virtual void load_new_scene_set_data(const char* file, int width, int height, int fullscreen,
                                         const char* msaa) = 0;
    // Files the core library's textures and materials in window 0's and the scene's node caches.
    virtual int update_scenegraph_material_texture_nodes() = 0;

    // ---- Script threads: a scene script run by name, at once or in a thread of its own ----
    // 1 when the script ran or its thread was started (or there is no window to run it on); 0 for a
    // null name or no script of that name. Each thread run uses a private copy of the script with
    // a fresh Lua state, so runs of one script never share state.
    virtual int execute_script(const char* name, Window3D* window, bool in_thread, bool own_worker_window,
                               unsigned value) = 0;

    // ---- Dropped files: added by the event thread, read by the DRAG_N_DROP scripts; the lists
    // take a lock ----
    virtual unsigned drop_files_get_num_files() = 0;
    virtual unsigned drop_files_get_num_files_w() = 0;
    // The copy stops at length - 1 characters and is always terminated inside the buffer.
    virtual int drop_files_get_file_by_index(unsigned index, char* buffer, unsigned length) = 0;
    virtual int drop_files_get_file_by_index_w(unsigned index, wchar_t* buffer, unsigned length) = 0;

    // ---- Shared script variables, under the shared-variable lock ----
    virtual void shared_variable_lock() = 0;
    virtual void shared_variable_unlock() = 0;
    // The caller holds the lock for the three below.
    virtual Core3D_ScriptSharedVariable* shared_variable_add(const char* name) = 0;
    virtual Core3D_ScriptSharedVariable* shared_variable_get(const char* name) = 0;
    virtual Core3D_ScriptSharedVariable* shared_variable_get_by_id(int id) = 0;
    virtual int shared_variable_kill(const char* name) = 0;
    virtual int shared_variable_killall() = 0;

    // ---- Memory buffers handed to scripts ----
    virtual void memory_buffer_del(unsigned char* data) = 0;
    // Files a filled record under the buffer lock; false, nothing filed, for null data.
    virtual bool memory_buffer_add(unsigned char* data, unsigned size, int kind) = 0;
    // Whether `address` lies inside a recorded buffer (or at its end); `room` receives the bytes
    // from there to the buffer's end.
    virtual bool memory_buffer_room(const void* address, unsigned long long* room) = 0;

    // ---- GPU rigid-body actor arrays (ksl_physx_grb.h), shared by the PhysX 3 and 4 families ----
    // A new array of `count` zeroed entries filed at the list's end: its id, from the process-wide
    // id generator; 0 when the entries cannot be had.
    virtual int grb_alloc_actors(unsigned count) = 0;
    // The first array with that id, or null.
    virtual sPhysX_GRB_Actor_Array* grb_get_actors_array(int id) = 0;
    // 1 when an array with that id was removed and freed; the others keep their order.
    virtual int grb_free_actors(int id) = 0;
    // The solver type of every PhysX 4 scene created from now on.
    virtual int physx4_solver_type() const = 0;
    virtual void set_physx4_solver_type(int type) = 0;

    // ---- The node editor's selection as scripts last read it: node ids, or link ids ----
    virtual std::vector<int>& imnodes_selection(bool links) = 0;

    // ---- Locks made by scripts; a lock's id is its index ----
    virtual int thread_lock_create(unsigned* index) = 0;
    virtual int thread_lock_acquire(unsigned index) = 0;
    virtual int thread_lock_release(unsigned index) = 0;
    // Destroys every lock; only locks the calling thread holds are unlocked first.
    virtual int thread_lock_kill_all() = 0;

    // ---- Signals and messages: first in, first out, each queue under its own lock ----
    virtual int post_signal(int signal) = 0; // 0 is refused
    virtual int get_signal() = 0;            // 0 when empty
    virtual int post_message(const char* name, float value) = 0;
    // name_out holds 128 bytes.
    virtual int get_message(char* name_out, float* value_out) = 0;

    // ---- The scripts' virtual trackball (ksc::Trackball), under its own lock ----
    virtual void trackball_set(float radius, int width, int height) = 0;
    // The rotation between two window points as x, y, z, w into `quat`.
    virtual void trackball_get_rotation(int x0, int y0, int x1, int y1, float* quat) = 0;

    // ---- Network messages: texts of the host's network clients, first in, first out ----
    virtual int network_message_push(const char* text) = 0; // 0 for null
    // Copies min(size, length) bytes of message `index` (0 the oldest), zero-fills the rest of the
    // `size` bytes, stores that count through a non-null `length` and removes the whole message.
    // 0 when the index is not below the count.
    virtual int network_message_take(unsigned index, char* buffer, unsigned size, unsigned* length) = 0;
    virtual unsigned network_message_count() = 0;
    virtual void network_message_clear() = 0;
    virtual unsigned long long network_messages_dropped() = 0;

    // ---- Joysticks fed by the host ----
    // Slot 0 or 1 for those numbers, slot 0 for any other.
    virtual const ksc::joystick_data* get_joystick_data(int joystick) const = 0;

    // ---- Keys and the frame's black screen ----
    virtual void keyboard_set_key_enabled_state(int key, int state) = 0;

    // ---- The archive the current demo came from; the memory is the caller's ----
    virtual const char* get_main_scene_zip_filename() const = 0; // null when empty
    virtual unsigned char* get_main_scene_zip_buffer(unsigned* size) const = 0;

    // ---- Demo directory and script sources ----
    // An entry of a named archive (in memory, then on disk), else of the demo's archive (in memory,
    // then its file); "::zip::", "" and null name the demo's archive. Freed with free_zip_buffer.
    virtual unsigned char* get_buffer_from_main_scene_zip_data(const char* zip_name, const char* entry,
                                                               unsigned* size) = 0;
    // Whether a named archive can be read: one held in memory under that name or a zip file that
    // opens. The demo's archive ("::zip::", "" and null) counts as readable.
    virtual bool zip_archive_opens(const char* zip_name) = 0;
    virtual void free_zip_buffer(unsigned char* bytes) = 0;
    // The one road of every file a scene names: the entry `name` of the archive that
    // get_buffer_from_main_scene_zip_data finds it in, else the file at `disk_path`. 1 when found
    // (an empty file counts); else 0 with `file.error` saying which path failed and why.
    virtual int read_demo_file(const char* zip_name, const char* name, const std::string& disk_path,
                               Core3D_DemoFile& file) = 0;

    // ---- Default node creators: the node is added to the scene's data ----
    virtual SceneNodeGpuProgram* _scene_graph_create_default_node_gpu_program(Scene3D* scene) = 0;
    virtual SceneNodeTexture* _scene_graph_create_default_node_texture(Scene3D* scene) = 0;
    // The kind argument of the mesh creator is ignored: always a plain mesh. A null scene is the
    // current scene for every creator.
    virtual SceneNodeObject* _scene_graph_create_default_node_object(Scene3D* scene) = 0;
    virtual SceneNodeCamera* _scene_graph_create_default_node_camera(Scene3D* scene) = 0;
    virtual SceneNodeGpuBuffer* _scene_graph_create_default_node_gpu_buffer(Scene3D* scene) = 0;
    virtual SceneNodeMaterial* _scene_graph_create_default_node_material(Scene3D* scene) = 0;
    virtual SceneNodeMesh* _scene_graph_create_default_node_mesh(int kind, Scene3D* scene) = 0;
    virtual SceneNodePolyline* _scene_graph_create_default_node_polyline(Scene3D* scene) = 0;
    virtual SceneNodeSpline* _scene_graph_create_default_node_spline(Scene3D* scene) = 0;
    virtual SceneNodeSkybox* _scene_graph_create_default_node_skybox(Scene3D* scene) = 0;
    virtual SceneNodeVertexPool* _scene_graph_create_default_node_vertex_pool(Scene3D* scene) = 0;
    virtual SceneNodeParticleSystem* _scene_graph_create_default_node_particle_system(Scene3D* scene) = 0;
    virtual SceneNodeLight* _scene_graph_create_default_node_light(Scene3D* scene) = 0;
    virtual SceneNodeGrid* _scene_graph_create_default_node_grid(Scene3D* scene) = 0;
    virtual SceneNodeFont* _scene_graph_create_default_node_font(Scene3D* scene) = 0;

    // ---- Optional plug-ins in their named slots ----
    // By slot index (ksl_plugin_table.h); null out of range.
    virtual ksc::Plugin* _get_plugin_slot(unsigned slot) const = 0;

protected:
    ~CoreServices() = default;
};

// The engine kernel (ksl_kernel.h): the process-wide entry object.
class KernelServices {
public:
    // The kernel, created on first use.
    static KernelServices* get();

    // Null before the kernel made it (init or start_core3d) and after its cleanup.
    virtual CoreServices* get_core3d() = 0;

    // ---- Identity ----
    virtual const char* get_app_name() const = 0;
    virtual void get_app_version(int* major, int* minor, int* patch, int* build) const = 0;
    virtual const char* get_app_buld_date() const = 0;
    virtual const char* get_command_line() const = 0;
    virtual const char* get_app_directory() const = 0;
    virtual const char* get_scripting_libs_directory() const = 0;
    virtual const char* get_hw_platform() const = 0;
    virtual bool is_kestrun() const = 0;

    // ---- Windows of the engine core: null without one ----
    virtual Window3D* core3d_get_window3d(int id) = 0;
    virtual ksc::RenderWindow* core3d_get_render_window(int window_id) = 0;
    virtual ksc::Renderer* core3d_get_renderer(int window_id) = 0;

    // ---- Node caches of the current scene (or of one window's view): null without a core ----
    virtual int add_KSC_node_to_cache(ksc::Node* node) = 0;
    virtual ksc::Node* fetch_KSC_node_from_cache(int id) = 0;
    virtual ksc::Node* fetch_win3d_KSC_node_from_cache(int window_id, int id) = 0;
    virtual SceneNode* fetch_scene_node_from_cache(int id) = 0;
    virtual SceneNode* fetch_win3d_scene_node_from_cache(int window_id, int id) = 0;
    virtual SceneNode* fetch_win3d_scene_node_from_cache(int window_id, const char* name) = 0;
    virtual ksc::Node* fetch_win3d_KSC_object(int window_id, int id) = 0;
#define KSL_KERNEL_FETCH(name, type, derived, per_window) virtual ksc::Node* fetch_KSC_##name(int id) = 0;
#include "ksl_kernel_node_caches.inc"
#undef KSL_KERNEL_FETCH

    // ---- Optional plug-ins, per row of ksl_plugins.inc: load_plugin_<loader> loads the slot's
    // registered file once (1 when the slot is filled afterwards), get_plugin_<loader> is the slot's
    // cached pointer, read without a lock ----
#define KSL_PLUGIN(name, type, getter, loader, ...)                                                          \
    virtual int load_plugin_##loader() = 0;                                                                  \
    virtual ksc::Plugin* get_plugin_##loader() const = 0;
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
    // A use of a slot's plug-in (slot index of ksl_plugin_table.h) for the length of one call into it:
    // null, and no use, while the slot is empty; otherwise the plug-in is not unloaded until the use
    // ends. A use is short and takes no other use or plug-in load while it lasts.
    virtual ksc::Plugin* plugin_use_begin(unsigned slot) = 0;
    virtual void plugin_use_end(unsigned slot) = 0;

protected:
    ~KernelServices() = default;
};

} // namespace ksl
