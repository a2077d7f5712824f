// The engine library's process-wide entry object: the application identity the host gives the
// engine, the single engine core, the forced buffer usages and the three global script arrays.
#pragma once

#include "ksl_core3d.h"

#include <atomic>

namespace ksc {
class Plugin;
class Renderer;
class RendererGpu;
class RenderWindow;
class Thread;
} // namespace ksc

namespace ksl {

class SceneNodeFont;
class Window3D;
struct create_window3d_params;

class Kernel final : public KernelServices {
public:
    static constexpr int NUM_PLUGIN_SLOTS = PLUGIN_SLOT_COUNT;

    // Created once, also when several threads ask at the same time.
    static Kernel* get();
    static void kill();
    static std::atomic<Kernel*> m_ptr_instance;

    int init();
    int cleanup();
    int start_core3d();
    int stop_core3d();
    Core3D* get_core3d() override;

    // ---- Identity: setters ignore null ----
    void set_kmod_scripting_module_lib_prefix(const char* prefix);
    const char* get_scripting_library_prefix() const;
    void set_xml_root_node_name(const char* name);
    const char* get_xml_root_node_name() const;
    void set_app_name(const char* name);
    const char* get_app_name() const override;
    void set_platform_name(const char* name);
    const char* get_platform_name() const;
    void set_app_version(int major, int minor, int patch, int build);
    void get_app_version(int* major, int* minor, int* patch, int* build) const override;
    void set_app_buld_date(const char* date);
    const char* get_app_buld_date() const override;
    void set_command_line(const char* text);
    const char* get_command_line() const override;
    int set_app_directory(const char* dir);
    const char* get_app_directory() const override;
    int set_scripting_libs_directory(const char* dir);
    const char* get_scripting_libs_directory() const override;
    void set_hw_platform(const char* name);
    const char* get_hw_platform() const override;
    bool is_kestrun() const override;
    void set_lua_scripts_share_state(bool state);

    // ---- Buffer usage every new window renderer is given; 0 = as its creator asks ----
    int force_buffer_object_usage(int vbo_usage, int ibo_usage);
    int get_forced_vbo_usage() const;
    int get_forced_ibo_usage() const;
    // 1, 2, 4, 5, 7 and 8 pass; every other usage, the copy usages included, gives 0.
    static int convert_buffer_object_usage(unsigned usage);

    // ---- Global script arrays shared by every script and script thread ----
    int global_array_int_alloc(unsigned count);
    int global_array_int_set(unsigned index, int value);
    int global_array_int_get(unsigned index, int* value);
    int global_array_float_alloc(unsigned count);
    int global_array_float_set(unsigned index, float value);
    int global_array_float_get(unsigned index, float* value);
    int global_array_char_alloc(unsigned count, unsigned length);
    // At most length - 1 characters of the text, the rest of the entry zeroed.
    int global_array_char_set(unsigned index, const char* text);
    // Copies at most length - 1 characters and always a terminating 0, so `dest` must hold the
    // entry length (the length given to global_array_char_alloc) bytes.
    int global_array_char_get(unsigned index, char* dest);

    // ---- Forwarding to the engine core: null, 0 or false without one ----
    // New windows' renderers get the forced buffer usages.
    Window3D* core3d_create_window3d_v3(const char* renderer_name, const ksc::Thread& thread, void* display,
                                        void* window, bool worker, int width, int height, int color_bits,
                                        int depth_bits, const char* msaa, Window3D* shared, int gl_major,
                                        int gl_minor, bool core_profile, bool debug_profile,
                                        bool forward_compatible, bool software_renderer, bool vsync,
                                        unsigned gpu_index, create_window3d_params* params);
    Window3D* core3d_create_window3d_osx(const ksc::Thread& thread, void* view);
    Window3D* core3d_create_worker_window3d(int window_id, const ksc::Thread& thread);
    int core3d_apply_window3d_ctx(int window_id, bool make_current);
    int core3d_display_window3d_framebuffer(int window_id);
    bool core3d_render_frame(int window_id, float dt);
    bool core3d_render_frame(Window3D* window, float dt);
    // The current scene receives what is read; 0 without one.
    int core3d_import_binary_scene_file(const char* path, const unsigned char* key1, unsigned key1_len,
                                        const unsigned char* key2, unsigned key2_len);
    int core3d_import_binary_scene_buffer(unsigned char* bytes, unsigned size, const unsigned char* key1,
                                          unsigned key1_len, const unsigned char* key2, unsigned key2_len);
    int core3d_export_binary_scene_file(const char* path, const unsigned char* key1, unsigned key1_len,
                                        const unsigned char* key2, unsigned key2_len);
    int core3d_load_xml_scene_graph(const char* path, int width, int height);
    int core3d_load_error_xml_scene_graph();
    int core3d_load_xml_scene_graph_from_memory(const char* text, unsigned length, int width, int height);
    bool core3d_kill_window3d(Window3D* window);
    Window3D* core3d_get_window3d(int id) override;
    Window3D* core3d_get_window3d_from_handle(void* display, void* window);
    int core3d_get_scene3d_id();
    int core3d_init_scene3d(int window_id);
    int core3d_cleanup_scene3d(int window_id);
    int core3d_cleanup_scene3d(Window3D* window);
    ksc::RenderWindow* core3d_get_render_window(int window_id) override;
    ksc::Renderer* core3d_get_renderer(int window_id) override;
    ksc::RendererGpu* core3d_get_renderer_gpu(int window_id);

    // ---- Optional plug-ins through the engine core, with one cached pointer per slot ----
    int load_plugin(const char* filename); // the plug-in id, 0 on failure
    int unload_plugin(int plugin_id);
    int unload_all_plugins();
    void set_load_plugin_use_seach_path_state(bool state);
    bool get_load_plugin_use_seach_path_state();
    int add_dir_to_plugin_search_path(const char* dir);
    int initialize_all_plugins();
    int terminate_all_plugins();
    int start_all_plugins();
    int stop_all_plugins();
    // Per slot (ksl_plugins.inc): load_plugin_<loader> loads its plug-in from the file name registered
    // for the slot, once: 1 when the slot's pointer is set afterwards; a plug-in that loads but lands
    // in no slot gives 0 and is unloaded. get_plugin_<loader> is the slot's cached pointer, read
    // without a lock (the slots are atomic: loads and unloads on one thread rewrite them while other
    // threads read them).
#define KSL_PLUGIN(name, type, getter, loader, ...)                                                          \
    int load_plugin_##loader() override;                                                                     \
    ksc::Plugin* get_plugin_##loader() const override {                                                      \
        return _plugins[PLUGIN_SLOT_##name].load(std::memory_order_acquire);                                 \
    }
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
    // ---- Nodes of the engine core's current scene: null without a core or a current scene ----
    SceneNode* find_scene_node(int id);
    SceneNode* find_scene_node(const char* name);
    SceneNode* get_scene_node(int id);
    // Objects, meshes, models and cameras, in that order.
    SceneNode* get_node_object(int id);
    SceneNodeGpuProgram* get_node_gpu_program(int id);
    SceneNodeTexture* get_node_texture(int id);
    SceneNodeCamera* get_node_camera(int id);
    SceneNodeMesh* get_node_mesh(int id);
    SceneNodeFont* get_node_font(int id);

    // ---- Node caches of the current scene (or of one window's view): null without a core ----
    int add_KSC_node_to_cache(ksc::Node* node) override;
    int remove_KSC_node_from_cache(ksc::Node* node);
    ksc::Node* fetch_KSC_node_from_cache(int id) override;
    ksc::Node* fetch_win3d_KSC_node_from_cache(int window_id, int id) override;
    SceneNode* fetch_scene_node_from_cache(int id) override;
    SceneNode* fetch_win3d_scene_node_from_cache(int window_id, int id) override;
    SceneNode* fetch_scene_node_from_cache(const char* name);
    SceneNode* fetch_win3d_scene_node_from_cache(int window_id, const char* name) override;
#define KSL_KERNEL_FETCH(name, type, derived, per_window) ksc::Node* fetch_KSC_##name(int id) override;
#include "ksl_kernel_node_caches.inc"
#undef KSL_KERNEL_FETCH
    ksc::Node* fetch_win3d_KSC_object(int window_id, int id) override;
    ksc::Node* fetch_win3d_KSC_texture(int window_id, int id);
    ksc::Node* fetch_win3d_KSC_vertex_pool(int window_id, int id);
    ksc::Node* fetch_win3d_KSC_font(int window_id, int id);

    int load_plugins_3d_loader();
    int unload_plugins_3d_loader();
    int load_plugins_image_codec();
    int unload_plugins_image_codec();
    // A use of the slot's plug-in for the length of a call: the plug-in, or null (and no use) while
    // the slot is empty. An unload empties the slots that hold the plug-in first, then waits until
    // no use of them is left before the plug-in is stopped and its file let go.
    ksc::Plugin* plugin_use_begin(unsigned slot) override;
    void plugin_use_end(unsigned slot) override;
    // Re-reads every cached pointer from the engine core's slots; all null without a core.
    int _sync_plugins_pointers();
    int _reset_plugins_pointers();

private:
    Kernel();
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    // Loads the slot's registered file on first use; a loaded plug-in that fills no slot is unloaded.
    // Lazy loads are serialised.
    int _load_plugin_slot(PLUGIN_SLOT slot);
    bool _is_filed(const ksc::Plugin* plugin) const;
    // Empties the cached slots that hold the plug-in (every slot for null) and waits until the calls
    // that use them are done. The caller holds the table's lock, so that no sync fills them again.
    void _withdraw_plugin(const ksc::Plugin* plugin);

    // Mirrors of the engine core's optional plug-in slots, in slot order, and the calls using each.
    std::atomic<ksc::Plugin*> _plugins[NUM_PLUGIN_SLOTS] = {};
    std::atomic<int> _plugin_uses[NUM_PLUGIN_SLOTS] = {};
    struct KernelData;
    KernelData* _data;
    Core3D* _core3d = nullptr;
    bool _started = false;
    bool _lua_share_state = false;
};

} // namespace ksl
