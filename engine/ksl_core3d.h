// The engine core: one per process, owned by the engine kernel. It holds the registered engine
// windows, the current scene, the script hosts, the demo's settings and the queues that cross
// between the host, the scripts and the frames.
#pragma once

#include "ksl_engine_services.h"
#include "ksl_plugin_table.h"
#include "ksl_script.h"

#include "base/ksc_joystick_data.h"
#include "geometry/ksc_mesh_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ksc {
class MegaGeometry;
class Node;
class Scene;
class VertexBuffer;
class Plugin;
class Renderer;
class Thread;
} // namespace ksc

namespace tinyxml2 {
class XMLElement;
}

namespace ksl {

class KmodScript;
struct sPhysX_GRB_Actor_Array;
class Scene3D;
class SceneNodeGpuProgram;
class SceneNodeCamera;
class SceneNodeGpuBuffer;
class SceneNodeFont;
class SceneNodeGrid;
class SceneNodeLedBar;
class SceneNodeLight;
class SceneNodeMaterial;
class SceneNodeMesh;
class SceneNodeModel;
class SceneNodeObject;
class SceneNodeParticleSystem;
class SceneNodePolyline;
class SceneNodeSkybox;
class SceneNodeSpline;
class SceneNodeVertexPool;
class SceneNodeScript;
class SceneNodeTexture;
class SceneData;
class SceneNode;
class SceneNodeWindow;
class Window3D;
struct create_window3d_params;
struct Core3DData;
class Core3D_ScriptSharedVariable;
struct Core3D_Message_GpuProgram;
struct Core3D_Thread_Data;
struct Core3D_ScriptLock;

// The process-wide Python 3 host: it outlives engine cores and is released by the facade.
extern KmodScript* g_python37_mod;

struct Core3D_Message {
    char name[128]; // zero-filled, at most 127 used
    float value;
};

struct Core3D_ScriptCommand {
    char* text;      // heap copy, zero-terminated
    unsigned length; // without the terminator
    SCRIPT_LANGUAGE language;
};

// A buffer handed to scripts; the kind says how its data is freed: 1 an engine array, 2 a file read
// by the core's file reader, 3 an entry extracted from a zip archive, 4 zeroed memory of calloc
// (large sizes cost nothing until used), 0 memory that is not ours to free (a shared-memory mapping).
struct ksl_Memory_Buffer {
    unsigned char* data = nullptr;
    unsigned size = 0;
    int kind = 0;
};

// Bodies of script threads, with and without a worker window; each takes a
// _KSL_Core3D_Script_Exe_Params it deletes.
void* execute_script_thread(void* params);
void* execute_script_thread_v2(void* params);

class Core3D final : public CoreServices {
public:
    // Windows held at most: a further registration is refused.
    static constexpr unsigned MAX_WINDOWS = 16;
    static constexpr int MAX_JOYSTICKS = 16;
    // How long drop_win3d_ctx waits for the rendering thread before it gives up.
    static constexpr unsigned DROP_CTX_TIMEOUT_MS = 3000;

    Core3D();
    ~Core3D();
    Core3D(const Core3D&) = delete;
    Core3D& operator=(const Core3D&) = delete;

    int start();
    int stop();
    bool is_started() const;

    // ---- Settings ----
    void set_engine_version_required(int major, int minor, int patch, int build);
    int get_engine_version_required_major() const;
    int get_engine_version_required_minor() const;
    int get_engine_version_required_patch() const;
    int get_engine_version_required_build() const;
    void set_state_quit_demo_at_first_error(bool state);
    bool get_state_quit_demo_at_first_error() const;
    void abort_scene_compile_at_first_error(bool state);
    void set_xml_scene_root_name(const char* name);
    const char* _get_xml_scene_root_name() const;
    void _set_scenegraph_filename(const char* name);
    const char* _get_scenegraph_filename() const;
    int _set_scenegraph_directory(const char* dir);
    const char* get_scenegraph_directory() const override;
    const char* get_demo_dir() const;
    // Kept as given, plus a lower-case copy of at most 127 characters.
    void set_app_name(const char* name);
    const char* get_app_name(bool lower_case) const;
    // The largest GPU buffer a script may create, in bytes (default GPU_BUFFER_SCRIPT_MAX_SIZE).
    void set_script_gpu_buffer_max_size(uint64_t bytes);
    uint64_t get_script_gpu_buffer_max_size() const override;
    void set_check_opengl_errors_state(int window_id, bool state);
    bool get_check_opengl_errors_state() const;
    int getid() const;
    // At most 31 characters are kept; null is ignored.
    void set_scripting_lib_prefix(const char* prefix);
    const char* get_scripting_lib_prefix() const;
    void set_lua_scripts_share_state(bool state);
    bool get_lua_scripts_share_state() const;
    // Kept for the host; nothing in the engine reads it. Null is ignored.
    void set_renderer_options(const char* options);
    const char* get_renderer_options() const;

    // ---- Window array: every access takes the window-array lock ----
    // ---- Window creation: the GL context is current on the calling thread afterwards ----
    // Null when the window's initialisation fails (the window is destroyed).
    Window3D* create_window3d_v3(const char* renderer_name, const ksc::Thread& thread, void* display,
                                 void* window, bool worker, int width, int height, int color_bits,
                                 int depth_bits, const char* msaa, Window3D* shared, int gl_major,
                                 int gl_minor, bool core_profile, bool debug_profile, bool forward_compatible,
                                 bool software_renderer, bool vsync, unsigned gpu_index,
                                 create_window3d_params* params);
    Window3D* create_window3d_v2(const char* renderer_name, const ksc::Thread& thread, void* display,
                                 void* window, bool worker, int width, int height, int color_bits,
                                 int depth_bits, const char* msaa, Window3D* shared, int gl_major,
                                 int gl_minor, bool core_profile, bool debug_profile, bool software_renderer,
                                 bool vsync, unsigned gpu_index, create_window3d_params* params);
    Window3D* create_window3d(const ksc::Thread& thread, void* display, void* window, bool worker, int width,
                              int height, int color_bits, int depth_bits, const char* msaa, Window3D* shared,
                              int gl_major, int gl_minor, bool core_profile, bool debug_profile,
                              bool forward_compatible);
    Window3D* create_window3d_osx(const ksc::Thread& thread, void* view);
    // A 4 x 4 window sharing the parent's context; never the main window.
    Window3D* create_worker_window3d(Window3D* parent, const ksc::Thread& thread);
    int update_window3d_scene_data(Window3D* window) override;

    int add_win3d(Window3D* window);
    int remove_win3d(Window3D* window);
    int _optimize_window3d_array();
    // Registers a window made by the window creators and makes it the main window when none is set
    // and `may_be_main` (worker windows never are).
    int _file_new_window3d(Window3D* window, bool may_be_main);
    unsigned get_num_win3d();
    Window3D* get_win3d_by_index(unsigned index) override;
    // Id 0: the only window when exactly one is registered, else the calling thread's window.
    Window3D* get_win3d(int id);
    int on_window3d(int id, int (*op)(Window3D* window, void* context), void* context) override;
    Window3D* get_window3d(int id) override;
    // Compares the native window handle only.
    Window3D* get_win3d_from_handle(void* display, void* window);
    Window3D* get_window3d_from_handle(void* display, void* window);
    Window3D* get_win3d_from_cur_thread();
    Window3D* get_window3d_in_current_thread() override;
    // The window's id while it is registered, read under the window-array lock; else 0. The address
    // alone is compared until then, so an ended window's address is safe to ask about.
    int get_registered_win3d_id(const Window3D* window);
    Window3D* get_first_win3d(bool worker);
    Window3D* get_first_window3d(bool worker);
    Window3D* get_main_window3d();

    int cleanup_window3d(Window3D* window);
    int cleanup_window3d(int id);
    // Before the window's clean-up, while another window is registered: the window's nodes pass to
    // the scene and its view keeps the managers' resources (SceneData::hand_over_nodes).
    void _hand_over_window_nodes(Window3D* window);
    int kill_window3d(Window3D* window);
    int kill_window3d(int id);
    int kill_all_window3d();

    // With drop: asks the rendering thread to release the window's context and waits for its
    // acknowledgement, at most DROP_CTX_TIMEOUT_MS; 0 (logged, request withdrawn) when none came.
    // Without drop: clears request and acknowledgement.
    int drop_win3d_ctx(Window3D* window, bool drop);
    // 0 when no window has the id.
    int window3d_apply_ctx(int id, bool make_current);
    int window3d_display_framebuffer(int id);

    int set_server_window3d(int id);
    Window3D* get_server_window3d();
    int cleanup_server_scene_graph();

    // ---- Current scene ----
    int create_scene3d();
    int kill_scene3d();
    Scene3D* get_scene3d();
    int init_scene3d(Window3D* window);
    int cleanup_scene3d(Window3D* window);

    // ---- Scene compilation for a window (GPU programs, textures, then scripts) ----
    // A null scene means the current scene.
    SceneData* _get_scene_data(Scene3D* scene) override;
    int compile_scene_graph_window(Scene3D* scene, Window3D* window);
    // The same; `failed_steps` (optional) receives the steps that failed, a sum of the
    // COMPILE_FAILED_* values, so a caller can say what did not build.
    enum {
        COMPILE_FAILED_GPU_PROGRAMS = 1,
        COMPILE_FAILED_TEXTURES = 2,
        COMPILE_FAILED_SCRIPTS = 4,
        COMPILE_FAILED_NO_SCRIPT = 8 // the scene has no script at all: the script step fails
    };
    int compile_scene_graph_window_v2(Scene3D* scene, Window3D* window, int* failed_steps);
    int compile_gpu_program_nodes(Scene3D* scene, Window3D* window);
    int compile_gpu_program_node(SceneNodeGpuProgram* node, Window3D* window);
    int gpu_program_node_load_shader(SceneNodeGpuProgram* node, int stage);
    int compile_texture_nodes(Scene3D* scene, Window3D* window);
    int compile_texture_node(SceneNodeTexture* node, Window3D* window);
    int compile_script_nodes(Scene3D* scene, Window3D* window);
    int compile_script_node(SceneNodeScript* node, KmodScript* host);
    // The older script step: stops at the first language whose INIT script fails to compile.
    int compile_script_nodes_v1(Scene3D* scene, Window3D* window);
    int compile_window_nodes(Scene3D* scene);
    int compile_window_node(SceneNodeWindow* node);
    int scene3d_cleanup_nodes(ksc::Renderer* renderer, Scene3D* scene);

    // ---- Frame driver: run on the thread that renders the window ----
    int render_frame(Window3D* window, float dt);
    int render_frame_v2(Window3D* window, float dt, bool swap);
    int render_frame_v3(Window3D* window, float dt, bool swap, bool begin_end, bool vr_hooks);
    // A reduced frame: scripts and live updates only, every step's result ignored.
    int render_frame_test(Window3D* window, float dt);
    int render_frame_begin(Window3D* window, float dt, bool make_current);
    int render_frame_begin_v2(Window3D* window, float dt, bool make_current, bool begin_end, bool vr_hooks);
    int render_frame_end(Window3D* window, float dt);
    int render_frame_end_v2(Window3D* window, float dt, bool swap);
    int render_frame_end_v3(Window3D* window, float dt, bool begin_end, bool swap, bool vr_hooks);
    int render_frame_run_scripts_init(Window3D* window, float dt);
    int render_frame_live_coding_update(Window3D* window);
    int render_frame_run_scripts_size(Window3D* window, float dt);
    int render_frame_run_scripts_drag_n_drop(Window3D* window, float dt);
    // Any thread: the TIMER scripts run once at the window's next frame.
    int render_frame_can_run_scripts_timer(Window3D* window);
    int render_frame_run_scripts_timer(Window3D* window);
    int render_frame_run_scripts_frame(Window3D* window, float dt);
    int render_frame_run_scripts_frame2(Window3D* window, float dt);
    int run_scripts_init(Window3D* window);
    int run_scripts_frame(Window3D* window);
    int run_scripts_frame2(Window3D* window);
    int run_scripts_size(Window3D* window);
    int run_scripts_timer(Window3D* window);
    int run_scripts_drag_n_drop(Window3D* window);
    int run_scripts_terminate(Window3D* window);
    double get_uptime() const override;
    int get_mouse_wheel_delta() const override;
    int lua_scripts_init_master_state(Window3D* window) override;
    int lua_call_func(Window3D* window, const char* name, bool flag);
    int render_loading_data_draw_scene(Window3D* window);
    int render_loading_data_begin(Window3D* window, bool make_current);
    int render_loading_data_draw_progress_bar(Window3D* window);
    int render_loading_data_end(Window3D* window);
    int render_loading_data_run_scripts_init(Window3D* window);

    // ---- Live update of GPU programs and scripts: queued from any thread, applied by the window's
    // rendering thread at the live-coding step of its next frame ----
    bool is_gpu_program_shader_valid_v2(int window_id, bool make_context_current, int stage,
                                        const char* source, char* log, unsigned log_size);
    bool is_gpu_program_shader_valid(int window_id, int stage, const char* source, char* log,
                                     unsigned log_size);
    int update_gpu_program_shader(int node_id, const char* name, int stage, const char* source,
                                  unsigned length);
    // An update from outside (the command server), by the rule of a file edit: refused, with the
    // reason in `message`, for an unknown program, a text that does not compile on the given
    // window or a program that does not link when a frame applies it. Waits for that frame (a
    // frame that does not come within the wait leaves the update withdrawn and refused).
    int update_gpu_program_shader_checked(int node_id, int stage, const char* source, unsigned length,
                                          int check_window_id, std::string* message,
                                          double wait_seconds = LiveEditTicket::WAIT_SECONDS);
    int update_gpu_program_shader_from_memory(SceneNodeGpuProgram* node, int stage,
                                              const char* source) override;
    // The rule of every road for a stage's new text: compiled on the side on the window (its
    // context made current when asked); one that does not compile is refused, the stage's info
    // log, the node's error text, the error log and `message` saying why; one that does is queued
    // with the ticket, for the rendering thread to link.
    int _offer_gpu_program_stage(SceneNodeGpuProgram* node, int stage, const char* source,
                                 int check_window_id, bool make_current, LiveEditTicketPtr ticket,
                                 std::string* message);
    // `mends_error`: the stage's last text failed, so the frame that applies this one says it runs.
    int _queue_gpu_program_shader(int node_id, const char* name, int stage, const char* source,
                                  unsigned length, LiveEditTicketPtr ticket, bool mends_error = false);
    int update_gpu_program_shader_from_file(SceneNodeGpuProgram* node, int stage);
    int update_gpu_program_from_file(SceneNodeGpuProgram* node, int stage, float now, bool force) override;
    int update_all_gpu_programs_from_file(float now);
    int render_scene_update_gpu_programs(Window3D* window, Scene3D* scene);
    int cleanup_gpu_program_messages_list();
    bool is_script_valid(SCRIPT_LANGUAGE language, const char* source, const char* chunk_name) override;
    bool script_check_file_compilation(SCRIPT_LANGUAGE language, const char* file_name,
                                       const char* chunk_name) override;
    int update_script(int script_id, const char* source, SCRIPT_LANGUAGE language,
                      SCRIPT_RUN_MODE mode) override;
    // Queues as update_script; with a ticket the text is offered to the script, whose next run
    // tries it (Script::offer_edit), instead of replacing its text.
    int _queue_script_update(int script_id, const char* source, SCRIPT_LANGUAGE language,
                             SCRIPT_RUN_MODE mode, LiveEditTicketPtr ticket);
    // A check that writes nothing to the log; a failure's message goes to `message`.
    bool check_script_quiet(SCRIPT_LANGUAGE language, const char* source, std::string* message);
    // An update from outside, by the rule of a file edit: refused, with the reason in `message`,
    // for an unknown script, a text that does not compile or holds a zero byte (the checks read a
    // text up to its first), or one that fails in its first run, the script's next run. Waits for
    // that run (a run that does not come within the wait leaves the update withdrawn and refused).
    int update_script_checked(int script_id, const std::string& source, std::string* message,
                              double wait_seconds = LiveEditTicket::WAIT_SECONDS);
    // Applies the queued texts of the scripts `window` runs (every queued text without a window):
    // a script is only ever changed by the thread that runs it.
    int render_scene_update_scripts(Scene3D* scene, Window3D* window = nullptr);
    int cleanup_script_messages_list();
    // No frame runs from now on: every update from outside that waits is answered no, and those
    // that come later are refused at once.
    int close_live_edits();
    int load_script_file_live_coding(SceneNodeScript* node, const char* path) override;

    // ---- Resource services ----
    // Model loading goes through the core kernel's model loaders; where a loader is not part of
    // this build the call logs that and answers null.
    ksc::Node* load_model3d(const char* file, const char* model_dir, const char* resource_dir) override;
    ksc::Node* load_model3d_3ds(const char* file, const char* model_dir, const char* resource_dir) override;
    ksc::Node* load_model3d_obj(const char* file, const char* model_dir, const char* resource_dir) override;
    ksc::Node* load_model3d_fbx(const char* file, const char* model_dir, const char* resource_dir);
    ksc::Node* load_model3d_fbx_v2(const char* file, const char* model_dir, const char* resource_dir,
                                   const char* options) override;
    ksc::Node* load_model3d_stl(const char* file, const char* model_dir, const char* resource_dir) override;
    ksc::Node* load_model3d_gltf(const char* file, const char* model_dir, const char* resource_dir,
                                 const char* options) override;
    ksc::Node* load_model3d_gltf_v2(const char* zip_file, const char* entry, const char* model_dir,
                                    const char* resource_dir, const char* options);
    ksc::Node* load_model3d_gltf_v3(void* data, unsigned size, const char* model_dir,
                                    const char* resource_dir, const char* zip_name, unsigned char* zip_data,
                                    unsigned zip_size, const char* options) override;
    ksc::Node* load_model3d_assimp(const char* file, const char* model_dir, const char* resource_dir);
    ksc::Node* load_model3d_assimp_v2(const char* file, const char* model_dir, const char* resource_dir,
                                      const char* options) override;
    ksc::Node* load_model3d_assimp_v3(const char* zip_file, const char* entry, const char* model_dir,
                                      const char* resource_dir, const char* options);
    ksc::Node* load_model3d_assimp_v4(void* data, unsigned size, const char* model_dir,
                                      const char* resource_dir, const char* options) override;
    int load_scene_3ds(ksc::Scene* scene, const char* file, const char* model_dir,
                       const char* resource_dir) override;
    int load_scene_fbx(ksc::Scene* scene, const char* file, const char* model_dir,
                       const char* resource_dir) override;

    void reset_mesh_vertex_alloc_params();
    ksc::MeshDataVertexAttribsAllocParams get_mesh_vertex_alloc_params() const override;
    void set_mesh_vertex_alloc_params_alignment(int alignment) override;
    void set_mesh_vertex_alloc_params_num_vertices(unsigned n);
    void set_mesh_vertex_alloc_params_num_user_attribs(unsigned n) override;
    void set_mesh_vertex_alloc_params_use_separate_arrays(bool state) override;
    void set_mesh_vertex_alloc_params_use_std_attribs(bool state) override;
    void set_mesh_vertex_alloc_params_use_vertex_particles(bool state) override;
    void set_mesh_vertex_alloc_params_force_face_u32(bool state) override;
    void set_mesh_vertex_alloc_params_set_vertex_attrib_dim(unsigned index, int dimension) override;

    // Mega geometries and vertex buffers made by scripts, looked up by any thread. A kill frees them
    // (GPU buffers through the renderer of the killing thread's window) once no thread holds them.
    int mega_geometry_add(ksc::MegaGeometry* geometry) override;
    ksc::MegaGeometry* mega_geometry_get(int id) override;
    int mega_geometry_kill(int id) override;
    void mega_geometry_killall();
    void vertex_buffer_add(ksc::VertexBuffer* buffer) override;
    int vertex_buffer_kill(int id, int window_id) override;
    ksc::VertexBuffer* vertex_buffer_get(int id) override;
    void vertex_buffer_cleanup_all();

    void load_new_scene_set_data(const char* file, int width, int height, int fullscreen,
                                 const char* msaa) override;
    // file_out holds 1024 bytes, msaa_out 64; null outputs are skipped.
    void load_new_scene_get_data(char* file_out, int* width_out, int* height_out, int* fullscreen_out,
                                 char* msaa_out);
    int load_new_scene_get_filename_len();
    std::string load_new_scene_get_filename() const;

    SceneNode* get_node(int id);
    int KSC_add_node_to_scene_graph(ksc::Node* node);
    int add_ksc_node_to_scene_data_cache(ksc::Node* node);
    int remove_ksc_node_from_scene_data_cache(ksc::Node* node);
    ksc::Node* fetch_ksc_node_from_scene_data_cache(int id);
    int update_scenegraph_material_texture_nodes() override;

    // ---- Script threads: a scene script run by name, at once or in a thread of its own ----
    int execute_script(const char* name, Window3D* window, bool in_thread, bool own_worker_window,
                       unsigned value) override;
    // A thread for the node's script, filed for `window`; 0 (with a line) when the window ends.
    int _start_script_thread(SceneNodeScript* node, Window3D* window, bool own_worker_window);
    // Joins every script thread started so far, asking them to stop first when `stop`.
    int cleanup_aux_threads(bool stop = false);
    // The script threads recorded and not joined yet, once those that have ended are joined.
    unsigned get_num_script_threads();
    // The window's end begins: its script threads are asked to stop and joined, and no other is
    // started for it. Called before the window's clean-up, without the window-life lock (a thread's
    // worker window takes it as it ends). The number of threads joined.
    int stop_window_script_threads(Window3D* window);
    // The window is unregistered and about to be deleted: it leaves the list of ending windows.
    void _forget_ending_window(const Window3D* window);
    // Whether the window's end has begun (its script threads are being stopped).
    bool _window_ends(const Window3D* window);
    // The script locks the calling thread holds are released: the thread ends.
    void _release_script_locks_of_caller();

    // ---- Dropped files: added by the event thread, read by the DRAG_N_DROP scripts; the lists
    // take a lock ----
    int drop_files_add(const char* name);
    int drop_files_add_w(const wchar_t* name);
    unsigned drop_files_get_num_files() override;
    unsigned drop_files_get_num_files_w() override;
    int drop_files_get_file_by_index(unsigned index, char* buffer, unsigned length) override;
    int drop_files_get_file_by_index_w(unsigned index, wchar_t* buffer, unsigned length) override;
    Core3D* notify_drop_files();
    int drop_files_cleanup();

    // ---- Shared script variables, under the shared-variable lock ----
    void shared_variable_lock() override;
    void shared_variable_unlock() override;
    Core3D_ScriptSharedVariable* shared_variable_add(const char* name) override;
    Core3D_ScriptSharedVariable* shared_variable_get(const char* name) override;
    Core3D_ScriptSharedVariable* shared_variable_get_by_id(int id) override;
    int shared_variable_kill(const char* name) override;
    int shared_variable_killall() override;

    // ---- Script hosts: stored and returned only ----
    void set_lua_module(KmodScript* host);
    void set_wren_module(KmodScript* host);
    void set_python27_module(KmodScript* host);
    void set_python37_module(KmodScript* host);
    KmodScript* get_lua_module() const;
    KmodScript* get_wren_module() const;
    KmodScript* get_python27_module() const;
    KmodScript* get_python37_module() const;

    // ---- Script-language hosts (plug-ins of type 9) ----
    KmodScript* create_lua_scripting_core_plugin(const char* prefix);
    KmodScript* create_wren_scripting_core_plugin(const char* prefix); // no Wren host here: null
    // Stops, terminates and unloads the host through the plug-in manager; the references left, -1 for
    // no host.
    int release_scripting_plugin(KmodScript* host);
    int release_scripting_plugin(int plugin_id);
    // A plug-in of another type is unloaded again (warning) and null returned.
    KmodScript* load_scripting_plugin(const char* filename);
    void init_scripting_plugins_lib_prefix();
    int load_lua_core_plugin();
    int unload_lua_core_plugin();
    int load_lua_core_plugin_win3d(Window3D* window);
    int unload_lua_core_plugin_win3d(Window3D* window);
    int load_wren_core_plugin();
    int unload_wren_core_plugin();
    int load_wren_core_plugin_win3d(Window3D* window);
    int unload_wren_core_plugin_win3d(Window3D* window);
    int set_python_27_plugin_filename(const char* filename);
    int set_python_37_plugin_filename(const char* filename);
    const char* get_python_37_plugin_filename() const;
    int python27_set_home_dir(const char* dir);
    int python37_set_home_dir(const char* dir);
    const char* python37_get_home_dir() const;
    int python3_set_path(const char* path);
    int check_python27_install();
    int check_python37_install();
    KmodScript* load_python27_plugin(const char* filename);
    KmodScript* load_python37_plugin(const char* filename);
    int load_python_27_plugin(const char* filename);
    int load_python_37_plugin(const char* filename);
    int unload_python_27_plugin();
    int unload_python_37_plugin();
    int python_27_init(const char* filename);
    int python_37_init(const char* filename);
    int python_27_cleanup();
    int python_37_cleanup();
    // Gives the window the engine-wide hosts, making the Lua host when there is none yet.
    int init_window3d_scripting_plugins(Window3D* window);
    // Clears the window's host pointers; releases nothing.
    int cleanup_window3d_scripting_plugins(Window3D* window);
    int cleanup_window3d_lua_plugin(Window3D* window);
    int cleanup_window3d_wren_plugin(Window3D* window);
    int cleanup_window3d_python_plugin(Window3D* window);

    // ---- Optional plug-ins in their named slots ----
    // 1 when the engine name is a slot's (exact match) and the file name was stored.
    int register_plugin_filename(const char* engine_name, const char* filename);
    // Loads the file (a new instance even when already loaded), files it in the empty slot whose type
    // and engine name it has, and with `start` initialises and starts it.
    ksc::Plugin* load_plugin_v2(const char* filename, bool start);
    int load_plugin(const char* filename); // the plug-in id, 0 when nothing was loaded
    int unload_plugin(int plugin_id);      // -1 when no plug-in has the id
    int start_plugins();
    int stop_plugins();
    // Unloads every filled slot and the script hosts; the registered file names stay.
    int unload_all_plugins();
    int plugins_unload_all();
    void set_load_plugin_use_seach_path_state(bool state);
    bool get_load_plugin_use_seach_path_state() const;
#define KSL_PLUGIN(name, type, getter, ...) ksc::Plugin* getter() const;
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
    // By slot index, for the engine kernel's mirrors and lazy loaders and the families; null and ""
    // out of range.
    ksc::Plugin* _get_plugin_slot(unsigned slot) const override;
    const char* _get_plugin_slot_filename(unsigned slot) const;

    // ---- Memory buffers handed to scripts ----
    ksl_Memory_Buffer* memory_buffer_new();
    void memory_buffer_del(unsigned char* data) override;
    void memory_buffer_kill(ksl_Memory_Buffer* buffer);
    bool memory_buffer_add(unsigned char* data, unsigned size, int kind) override;
    bool memory_buffer_room(const void* address, unsigned long long* room) override;

    // ---- GPU rigid-body actor arrays (ksl_physx_grb.h), shared by the PhysX 3 and 4 families ----
    int grb_alloc_actors(unsigned count) override;
    sPhysX_GRB_Actor_Array* grb_get_actors_array(int id) override;
    int grb_free_actors(int id) override;
    void grb_free_all();
    int physx4_solver_type() const override;
    void set_physx4_solver_type(int type) override;

    // ---- The node editor's selection as scripts last read it: node ids, or link ids ----
    std::vector<int>& imnodes_selection(bool links) override;

    // ---- Locks made by scripts; a lock's id is its index ----
    int thread_lock_create(unsigned* index) override;
    int thread_lock_acquire(unsigned index) override;
    int thread_lock_release(unsigned index) override;
    unsigned thread_lock_get_num();
    int thread_lock_kill_all() override;

    // ---- Signals and messages: first in, first out, each queue under its own lock ----
    int post_signal(int signal) override; // 0 is refused
    int get_signal() override;            // 0 when empty
    // Runs of scripts that failed after INIT, in every window and script thread, since the core was
    // made; the windows' render threads and the script threads add to it while another thread reads.
    uint64_t get_num_script_failures() const;
    void _count_script_failure();
    int post_message(const char* name, float value) override;
    int _post_message(Core3D_Message* message);
    int get_message(char* name_out, float* value_out) override;

    // ---- The scripts' virtual trackball (ksc::Trackball), under its own lock ----
    void trackball_set(float radius, int width, int height) override;
    void trackball_get_rotation(int x0, int y0, int x1, int y1, float* quat) override;

    // ---- Network messages: texts of the host's network clients, first in, first out ----
    // At most this many are held: a push onto a full queue drops the oldest (and counts it).
    static constexpr unsigned NETWORK_MESSAGES_MAX = 1024;
    // A longer text is queued cut to this many bytes.
    static constexpr unsigned NETWORK_MESSAGE_MAX_BYTES = 64 * 1024;
    int network_message_push(const char* text) override; // 0 for null
    int network_message_take(unsigned index, char* buffer, unsigned size, unsigned* length) override;
    unsigned network_message_count() override;
    void network_message_clear() override;
    unsigned long long network_messages_dropped() override;

    // ---- Immediate script commands: run in a window's script hosts at its next frame ----
    int script_send_im_command(const char* text, SCRIPT_LANGUAGE language);
    int render_frame_execute_im_scripts(Window3D* window);
    int cleanup_script_im_commands();

    // ---- Window and mouse events: 0 when no window has the id ----
    int update_window3d_size(int window_id, int width, int height);
    int event_mouse_down(int window_id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags);
    int event_mouse_up(int window_id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags);
    int event_mouse_move(int window_id, int x, int y, unsigned flags);
    int event_mouse_move_with_delta(int window_id, int x, int y, unsigned flags, int dx, int dy);
    int event_mouse_wheel(int window_id, int x, int y, int delta, unsigned flags);

    // ---- Joysticks fed by the host: the window id is not used; a joystick number out of range
    // changes nothing ----
    int event_joystick_button_state(int window_id, int joystick, int button, int state);
    int event_joystick_move(int window_id, int joystick, float x, float y);
    int event_joystick_zmove(int window_id, int joystick, float z);
    void joystick_set_initialized_state(int joystick, int state);
    void joystick_set_num_devices(int count);
    int joystick_get_num_devices() const;
    // Slot 0 or 1 for those numbers, slot 0 for any other.
    const ksc::joystick_data* get_joystick_data(int joystick) const override;
    int joystick_initialize(); // 0: no device is opened by the engine
    int joystick_terminate();

    // Active script nodes of the current scene with that run mode.
    int get_num_active_scripts(SCRIPT_RUN_MODE mode);

    // ---- Keys and the frame's black screen ----
    // Key codes outside 0 to 255 read as not enabled and are not stored.
    int keyboard_is_key_enabled(int key);
    void keyboard_set_key_enabled_state(int key, int state) override;
    void set_render_black_screen_state(bool state);
    bool get_render_black_screen_state() const;

    // ---- XML scene files: nodes are added to the scene given; 1 when the scene was read ----
    // An empty path, a null text or an empty file reads the built-in default scene instead, made
    // for width x height.
    int load_xml_scene_graph(const char* path, Scene3D* scene, int width, int height);
    int load_xml_scene_graph_from_memory(const char* text, Scene3D* scene, int width, int height);
    // Exactly `length` bytes, or up to the terminating zero when `length` is 0.
    int load_xml_scene_graph_from_memory_v2(const char* text, unsigned length, Scene3D* scene, int width,
                                            int height);
    int load_default_xml_scene_graph(Scene3D* scene, int width, int height);
    int load_default_error_xml_scene_graph(Scene3D* scene);
    int _parse_xml_root_node_attributes(tinyxml2::XMLElement* root);
    int _parse_xml_node_window(tinyxml2::XMLElement* element, Scene3D* scene);
    int _parse_xml_node_window_attributes(tinyxml2::XMLElement* element, SceneNodeWindow* node);
    int _parse_xml_node_gpu_program(tinyxml2::XMLElement* element, Scene3D* scene);
    int _parse_xml_node_gpu_program_check_platform(tinyxml2::XMLElement* element);
    int _parse_xml_node_gpu_program_attributes(tinyxml2::XMLElement* element, SceneNodeGpuProgram* node);
    // Source index 0 is the whole program, 1 to 8 the stages vs, ps, gs, tcs, tes, cs, ms, ts.
    int _parse_xml_node_gpu_program_raw_data(tinyxml2::XMLElement* element, SceneNodeGpuProgram* node,
                                             int index);
    int _parse_xml_node_texture(tinyxml2::XMLElement* element, Scene3D* scene);
    int _parse_xml_node_texture_attributes(tinyxml2::XMLElement* element, SceneNodeTexture* node);
    int _parse_xml_node_texture_raw_data(tinyxml2::XMLElement* element, SceneNodeTexture* node);
    int _parse_xml_node_script(tinyxml2::XMLElement* element, Scene3D* scene);
    int _parse_xml_node_script_attributes(tinyxml2::XMLElement* element, SceneNodeScript* node);
    int _parse_xml_node_script_raw_data(tinyxml2::XMLElement* element, SceneNodeScript* node);

    // The stored requirement against the engine's version; -1 parts are not set.
    int is_required_version_supported();
    int read_xml_scene_version_required(const char* path);
    int read_xml_scene_version_required_from_memory(const char* text);

    // ---- Probes: what a file or buffer holds, without creating nodes ----
    int is_scene_file_from_memory(const unsigned char* bytes, unsigned size, bool xml);
    int is_kestrun_xml(const char* path);
    int is_kestrun_xml_from_memory(const char* text, unsigned length);
    // 1 when the text is a scene the XML reader reads (it parses and its root is a scene root);
    // else 0 with the reason in `message`, the parser's with its line for a text that does not parse.
    int check_xml_scene_from_memory(const char* text, unsigned length, std::string& message);
    // The warnings reading the text into the core's scene gives (unknown elements and attributes,
    // malformed values, nameless run modes, twin names, bytes that are not UTF-8), collected in
    // `warnings` instead of logged; what load_xml_scene_graph_from_memory_v2 answers.
    int collect_xml_scene_warnings(const char* text, unsigned length, std::vector<std::string>& warnings);
    int is_xml_scene_graph(const char* path);
    int is_xml_scene_graph_from_memory(const char* text, unsigned length);
    int is_xml_valid(const char* path);
    int is_xml_valid_from_memory(const char* text, unsigned length);
    int is_ciphered_scene_file(const char* path);
    int is_zip_scene_file(const char* zip_path, const char* entry, bool xml);
    int is_zip_scene_file_from_memory(unsigned char* zip, unsigned size, const char* entry, bool xml);

    // ---- The archive the current demo came from; the memory is the caller's ----
    void set_main_scene_zip_filename(const char* path);
    const char* get_main_scene_zip_filename() const override; // null when empty
    void set_main_scene_zip_buffer(unsigned char* data, unsigned size);
    unsigned char* get_main_scene_zip_buffer(unsigned* size) const override;

    // ---- Demo directory and script sources ----
    // The directory part of the scene file's path followed by "/"; 0 for null.
    int init_script_directory(const char* scene_file_path);
    // 1 when the script has source text afterwards: its own zip, the demo's archive in memory, the
    // demo's archive file, then the plain file in the demo directory.
    int load_script_file(SceneNodeScript* node);
    // The same; a failure is logged only with `log_failure`, so that a file read again later is
    // reported once.
    int load_script_file_v2(SceneNodeScript* node, bool log_failure);
    unsigned char* get_buffer_from_main_scene_zip_data(const char* zip_name, const char* entry,
                                                       unsigned* size) override;
    bool zip_archive_opens(const char* zip_name) override;
    void free_zip_buffer(unsigned char* bytes) override;
    int read_demo_file(const char* zip_name, const char* name, const std::string& disk_path,
                       Core3D_DemoFile& file) override;

    // ---- Default node creators: the node is added to the scene's data ----
    SceneNodeWindow* _scene_graph_create_default_node_window(Scene3D* scene);
    SceneNodeScript* _scene_graph_create_default_node_script(Scene3D* scene);
    SceneNodeGpuProgram* _scene_graph_create_default_node_gpu_program(Scene3D* scene) override;
    SceneNodeTexture* _scene_graph_create_default_node_texture(Scene3D* scene) override;
    // The kind argument of the mesh creator is ignored: always a plain mesh. A null scene is the
    // current scene for every creator.
    SceneNodeObject* _scene_graph_create_default_node_object(Scene3D* scene) override;
    SceneNodeCamera* _scene_graph_create_default_node_camera(Scene3D* scene) override;
    SceneNodeGpuBuffer* _scene_graph_create_default_node_gpu_buffer(Scene3D* scene) override;
    SceneNodeMaterial* _scene_graph_create_default_node_material(Scene3D* scene) override;
    SceneNodeMesh* _scene_graph_create_default_node_mesh(int kind, Scene3D* scene) override;
    SceneNodePolyline* _scene_graph_create_default_node_polyline(Scene3D* scene) override;
    SceneNodeSpline* _scene_graph_create_default_node_spline(Scene3D* scene) override;
    SceneNodeSkybox* _scene_graph_create_default_node_skybox(Scene3D* scene) override;
    SceneNodeModel* _scene_graph_create_default_node_model(Scene3D* scene);
    SceneNodeVertexPool* _scene_graph_create_default_node_vertex_pool(Scene3D* scene) override;
    SceneNodeParticleSystem* _scene_graph_create_default_node_particle_system(Scene3D* scene) override;
    SceneNodeLight* _scene_graph_create_default_node_light(Scene3D* scene) override;
    SceneNodeLedBar* _scene_graph_create_default_node_led_bar(Scene3D* scene);
    SceneNodeGrid* _scene_graph_create_default_node_grid(Scene3D* scene) override;
    SceneNodeFont* _scene_graph_create_default_node_font(Scene3D* scene) override;

    // ---- Binary scene files ("K35T"); everything after the magic is XORed with two keys ----
    int export_scene_file(const char* path, Scene3D* scene, const unsigned char* key1, unsigned key1_len,
                          const unsigned char* key2, unsigned key2_len);
    // A binary scene carries texts and image bytes but no file names: this reads into the nodes
    // the files they name (GPU-program stages and whole-program files, texture images, scripts),
    // through read_demo_file, as the compile of the XML scene would. 0 at the first file that
    // cannot be read, with the node, the file and the reason in `error`.
    int read_scene_node_files(Scene3D* scene, std::string& error);
    // 1 when every node was read and the nodes end exactly at the end of the data; the nodes read
    // before a failure stay in the scene.
    int import_scene_file(const char* path, Scene3D* scene, const unsigned char* key1, unsigned key1_len,
                          const unsigned char* key2, unsigned key2_len);
    // The bytes are unscrambled in place and left so.
    int import_scene_buffer(unsigned char* bytes, unsigned size, Scene3D* scene, const unsigned char* key1,
                            unsigned key1_len, const unsigned char* key2, unsigned key2_len);
    // 1 when the bytes read whole as a binary scene with these keys, as import_scene_buffer would
    // read them, without making nodes or changing the bytes; else 0 with where they do not in
    // `message`.
    int check_scene_buffer(const unsigned char* bytes, unsigned size, const unsigned char* key1,
                           unsigned key1_len, const unsigned char* key2, unsigned key2_len,
                           std::string& message);
    // check_scene_buffer on the whole file, read as import_scene_file reads it.
    int check_scene_file(const char* path, const unsigned char* key1, unsigned key1_len,
                         const unsigned char* key2, unsigned key2_len, std::string& message);
    int check_binary_scene_file(const char* path);
    int check_binary_scene_buffer(const unsigned char* bytes, unsigned size);
    int _crypt_scene_buffer(unsigned char* bytes, unsigned size, unsigned first, const unsigned char* key,
                            unsigned key_len);
    unsigned _get_file_header_size() const;
    unsigned _get_scene_buffer_size(Scene3D* scene);
    unsigned _get_total_size_window_nodes(Scene3D* scene);
    unsigned _get_total_size_script_nodes(Scene3D* scene);
    unsigned _get_total_size_gpu_program_nodes(Scene3D* scene);
    unsigned _get_total_size_texture_nodes(Scene3D* scene);
    int _read_all_nodes_from_scene_buffer(Scene3D* scene, const unsigned char* bytes, unsigned size);

    // ---- Scene-initialisation messages and their log ----
    // Formats of 64000 characters or more record nothing; texts are cut at 65535 characters.
    void log_message_gpu_program(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same, written to the log at error level: a failure the user must see (a file that
    // cannot be read).
    void log_message_gpu_program_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void log_message_script_lua(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void log_message_script_wren(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void log_message_script_python(const char* format, ...) __attribute__((format(printf, 2, 3)));
    unsigned log_message_gpu_program_get_num() const;
    const char* log_message_gpu_program_get(unsigned index) const;
    unsigned log_message_script_lua_get_num() const;
    const char* log_message_script_lua_get(unsigned index) const;
    unsigned log_message_script_python_get_num() const;
    const char* log_message_script_python_get(unsigned index) const;
    // Empties the GPU-program, Lua and Python lists.
    void log_message_clear_all();
    // The log is made once; a second call keeps the first file name.
    int log_messages_init(const char* filename, bool enabled);
    int log_messages_free();
    int log_messages_open_file();
    int log_messages_close_file();
    // Each non-empty list as a section framed by lines of 61 minus signs.
    void log_messages_write_to_file();

private:
    Window3D* _find_win3d_locked(int id);
    int _compile_nodes_of_kind(Scene3D* scene, Window3D* window, int kind);
    // The frame-begin context hand-over: 1 when the context was released for another thread.
    bool _release_ctx_on_request(Window3D* window);
    void _clear_black_screen(Window3D* window);
    void _forget_killed_program(Window3D* window);
    std::shared_ptr<Core3D_ScriptLock> _script_lock(unsigned index);
    // Every waiter for a script lock looks again whether it is asked to stop.
    void _wake_script_lock_waiters();
    int _mouse_button_event(int window_id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags,
                            bool down);
    void _free_signals_and_messages();

    Core3DData* _data;
};

} // namespace ksl
