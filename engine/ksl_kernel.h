// The engine library's process-wide entry object: the application identity the host gives the
// engine, the single engine core, the forced buffer usages and the three global script arrays.
#pragma once

#include <atomic>

namespace ksc {
class Plugin;
class Renderer;
class RendererGpu;
class RenderWindow;
}

namespace ksl {

class Core3D;
class Window3D;

class Kernel {
public:
    static constexpr int NUM_PLUGIN_SLOTS = 24;

    // Created once, also when several threads ask at the same time.
    static Kernel* get();
    static void kill();
    static std::atomic<Kernel*> m_ptr_instance;

    int init();
    int cleanup();
    int start_core3d();
    int stop_core3d();
    Core3D* get_core3d();

    // ---- Identity: setters ignore null ----
    void set_kmod_scripting_module_lib_prefix(const char* prefix);
    const char* get_scripting_library_prefix() const;
    void set_xml_root_node_name(const char* name);
    const char* get_xml_root_node_name() const;
    void set_app_name(const char* name);
    const char* get_app_name() const;
    void set_platform_name(const char* name);
    const char* get_platform_name() const;
    void set_app_version(int major, int minor, int patch, int build);
    void get_app_version(int* major, int* minor, int* patch, int* build) const;
    void set_app_buld_date(const char* date);
    const char* get_app_buld_date() const;
    void set_command_line(const char* text);
    const char* get_command_line() const;
    int set_app_directory(const char* dir);
    const char* get_app_directory() const;
    int set_scripting_libs_directory(const char* dir);
    const char* get_scripting_libs_directory() const;
    void set_hw_platform(const char* name);
    const char* get_hw_platform() const;
    bool is_kestrun() const;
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
    bool core3d_kill_window3d(Window3D* window);
    Window3D* core3d_get_window3d(int id);
    Window3D* core3d_get_window3d_from_handle(void* display, void* window);
    int core3d_get_scene3d_id();
    int core3d_init_scene3d(int window_id);
    int core3d_cleanup_scene3d(int window_id);
    int core3d_cleanup_scene3d(Window3D* window);
    ksc::RenderWindow* core3d_get_render_window(int window_id);
    ksc::Renderer* core3d_get_renderer(int window_id);
    ksc::RendererGpu* core3d_get_renderer_gpu(int window_id);

private:
    Kernel();
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    // Mirrors of the engine core's optional plug-in slots.
    ksc::Plugin* _plugins[NUM_PLUGIN_SLOTS] = {};
    struct KernelData;
    KernelData* _data;
    Core3D* _core3d = nullptr;
    bool _started = false;
    bool _lua_share_state = false;
};

} // namespace ksl
