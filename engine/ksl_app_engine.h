// The engine library's one door for the player and other host programs. The facade has no state:
// every operation reaches the engine kernel, its engine core and windows, the engine globals, the
// core kernel or the logging manager, so any number of facade objects act on the same engine.
// Operations that need the engine core answer their failure value (0, null, or the value named)
// when there is none. The operation names are what callers link against: keep them as they are.
#pragma once

#include "ksl_core3d.h"
#include "ksl_script.h"
#include "ksl_window3d_params.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace ksc {
class Renderer;
class RendererGpu;
class RenderWindow;
struct joystick_data;
} // namespace ksc

namespace ksl {

class AppEngine {
public:
    typedef void (*TraceCallback)(const char* text, void* user);

    // Bytes a formatted trace is formatted into, as many as the log takes: room for a line that
    // names two paths as long as the system allows. Longer output is cut.
    static constexpr unsigned TRACE_FORMAT_BUFFER_SIZE = 8192;

    AppEngine() = default;
    ~AppEngine() = default;

    // ---- Life cycle of both kernels: core kernel, then engine kernel; cleanup in reverse ----
    int init();
    int cleanup();

    // ---- Logs ----
    // Levels 1, 2 and 4 become the default log's threshold; any other gives 3.
    int init_traces(const char* file, int level, bool enabled);
    int open_tracefile(const char* file, bool append);
    int close_tracefile();
    int traces_set_header_type(int mode);
    void write_traces_to_file(bool on);
    void send_traces_to_terminal(bool on);
    // Error and warning lines of the log also go to standard error.
    void send_errors_to_stderr(bool on);
    void trace(const char* text);
    void simple_tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A null callback installs the engine's own collector of log lines.
    void trace_install_callback(TraceCallback callback, void* user_data);
    void trace_uninstall_callback();
    const char* get_traces();
    int clear_traces();
    int cleanup_traces();

    // ---- Scripting traces: an optional second log for script output ----
    int init_scripting_traces(const char* file, bool enabled);
    int free_scripting_traces();
    void scripting_trace(const char* text);
    void scripting_tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int add_scripting_trace(const char* text, bool crlf);
    int clear_scripting_traces();
    // Valid on the calling thread until its next call.
    const char* get_scripting_traces();

    // ---- Identity, versions and directories: a null text keeps the stored value ----
    void setVersion(int major, int minor, int patch, int build);
    int getVersionMajor();
    int getVersionMinor();
    int getVersionPatch();
    int getVersionBuild();
    void setBuildDate(const char* text);
    const char* getBuildDate();
    void app_is_kestrun(bool flag);
    void set_hw_platform(const char* text);
    const char* get_hw_platform();
    void set_platform_name(const char* text);
    const char* get_platform_name();
    void set_command_line(const char* text);
    void set_app_directory(const char* path);
    const char* get_app_directory();
    void set_scripting_libs_directory(const char* path);
    const char* get_scripting_libs_directory();
    void set_xml_root_node_name(const char* text);
    const char* get_xml_root_node_name();
    void set_app_name(const char* text);
    const char* get_app_name();
    int set_scripting_module_lib_prefix(const char* text);
    int set_demo_dir(const char* path);
    const char* get_copyright_info();

    // ---- Engine core, settings and plug-ins ----
    int core3d_start();
    int core3d_stop();
    void core3d_set_renderer_options(const char* text);
    void set_lua_scripts_share_state(bool on);
    void set_state_quit_demo_at_first_error(bool on);
    bool get_state_quit_demo_at_first_error();
    void core3d_abort_compile_at_first_error(bool on);
    int set_check_opengl_errors_state(int id, bool on);
    int core3d_set_render_black_screen_state(bool on);
    // Usages other than 1, 2, 4, 5, 7 and 8 become 0 (as the creator asks).
    int set_forced_buffer_object_usage(unsigned vbo_usage, unsigned ibo_usage);
    int load_plugins_image_codec();
    int unload_plugins_image_codec();
    int load_plugins_3d_loader();
    int unload_plugins_3d_loader();
    int load_core_image_plugins();
    int plugins_unload_all();
    int unload_all_plugins();
    int load_plugin(const char* file); // the plug-in id, 0 when none
    int unload_plugin(int id);
    int add_dir_to_plugin_search_path(const char* dir);
    int initialize_all_plugins();
    int terminate_all_plugins();
    int start_all_plugins();
    int stop_all_plugins();
    void set_load_plugin_use_seach_path_state(bool on);
    bool get_load_plugin_use_seach_path_state();
    // The file name of an optional plug-in under its engine name (the engine name first, as the
    // engine core and the player have it).
    int register_plugin_filename(const char* name, const char* file);
    int load_lua_core_plugin();
    int unload_lua_core_plugin();
    int load_python_27_plugin(const char* file);
    int unload_python_27_plugin();
    int load_python_37_plugin(const char* file);
    int unload_python_37_plugin();
    int core3d_set_python_27_plugin_filename(const char* file);
    int core3d_set_python_37_plugin_filename(const char* file);
    int core3d_python_27_init(const char* text);
    int core3d_python_27_cleanup();
    int core3d_python_37_init(const char* text);
    int core3d_python_37_cleanup();
    int python27_set_home_dir(const char* dir);
    int python37_set_home_dir(const char* dir);
    int python3_set_path(const char* path);
    // -1 when there was no Python 3 host.
    int python_plugins_unload();

    // ---- Engine windows: created windows are rendered by the calling thread; the id, 0 when
    // nothing was made. `window` points at the host's native window id. ----
    int core3d_create_window3d_v3(const char* renderer_file, void* display, void* window, bool worker,
                                  int shared_id, int width, int height, int color_bits, int depth_bits,
                                  const char* msaa, int gl_major, int gl_minor, bool core_profile,
                                  bool debug_profile, bool forward_compatible, bool software_renderer,
                                  bool vsync, unsigned gpu_index, create_window3d_params* params);
    int core3d_create_window3d_v2(const char* renderer_file, void* display, void* window, bool worker,
                                  int shared_id, int width, int height, int color_bits, int depth_bits,
                                  const char* msaa, int gl_major, int gl_minor, bool core_profile,
                                  bool debug_profile, bool software_renderer, bool unused_flag,
                                  unsigned unused_value, create_window3d_params* unused_params);
    int core3d_create_window3d(void* display, void* window, bool worker, int shared_id, int width, int height,
                               int color_bits, int depth_bits, const char* msaa, int gl_major, int gl_minor,
                               bool core_profile, bool debug_profile, bool software_renderer);
    int core3d_create_window3d_osx(void* handle);
    int core3d_create_worker_window3d(int id);
    int core3d_kill_window3d(int id);
    int core3d_connect_window3d_with_scene3d(int id, int index);
    int core3d_set_server_window3d(int id);
    int core3d_cleanup_server_scene_graph();
    int core3d_get_window3d_from_handle(void* display, void* window);
    int core3d_apply_window3d_ctx(int id, bool on);
    int core3d_display_window3d_framebuffer(int id);
    // With drop: blocks until the window's render thread has let its context go; never call it
    // from that thread.
    int core3d_drop_window3d_render_contex(int id, bool drop);
    ksc::Renderer* core3d_get_renderer(int id);
    ksc::RenderWindow* core3d_get_render_window(int id);
    ksc::RendererGpu* core3d_get_renderer_gpu(int id);
    int core3d_init_scene3d(int id);
    int core3d_cleanup_scene3d(int id);
    int core3d_update_window3d_scene_data(int id);
    int core3d_update_window_size(int id, int width, int height);
    int core3d_render_wait_screen(int id);
    int lua_scripts_init_master_state(int id);
    int core3d_run_scripts_init(int id);
    int core3d_compile_scene_window(int id);
    // The same; `failed_steps` (optional) receives what failed: 1 GPU programs, 2 textures,
    // 4 scripts, 8 no script in the scene, summed.
    int core3d_compile_scene_window_v2(int id, int* failed_steps);
    int core3d_window3d_get_mouse_cursor_mode(int id, int* out);
    int core3d_window3d_enable_mouse_control(int id, bool on);
    int core3d_window3d_set_focus_state(int id, bool on);
    unsigned core3d_syphon_get_gl_texture_name(int id);
    int core3d_syphon_get_gl_texture_width(int id);
    int core3d_syphon_get_gl_texture_height(int id);
    int core3d_syphon_blit_render_target_color_buffer(int id);

    // ---- Frames: on the thread that holds the window's GL context ----
    int core3d_render_frame_v3(int id, float dt, bool swap, bool begin_end, bool openvr);
    int core3d_render_frame_v2(int id, float dt, bool swap);
    int core3d_render_frame(int id, float dt);
    int core3d_render_frame_begin_v2(int id, float dt, bool apply_ctx, bool begin_end, bool openvr);
    int core3d_render_frame_begin(int id, float dt, bool apply_ctx);
    int core3d_render_frame_end_v3(int id, float dt, bool begin_end, bool swap, bool openvr);
    int core3d_render_frame_end(int id, float dt);
    int core3d_render_frame_run_scripts_init(int id, float dt);
    int core3d_render_frame_live_coding_update(int id);
    int core3d_render_frame_run_im_scripts(int id);
    int core3d_render_frame_run_scripts_size(int id, float dt);
    int core3d_render_frame_run_scripts_timer(int id);
    int core3d_render_frame_run_scripts_frame(int id, float dt);
    int core3d_render_frame_run_scripts_frame2(int id, float dt);
    int core3d_render_frame_can_run_scripts_timer(int id);

    // ---- Scenes: loading, saving and probes ----
    int core3d_load_xml_scene_graph(const char* path, int width, int height);
    int core3d_load_xml_scene_graph_from_memory(const char* text, unsigned length, int width, int height);
    int core3d_load_error_xml_scene_graph();
    int core3d_import_binary_scene_file(const char* path, const unsigned char* key1, unsigned key1_length,
                                        const unsigned char* key2, unsigned key2_length);
    int core3d_import_binary_scene_buffer(unsigned char* data, unsigned size, const unsigned char* key1,
                                          unsigned key1_length, const unsigned char* key2,
                                          unsigned key2_length);
    int core3d_export_binary_scene_file(const char* path, const unsigned char* key1, unsigned key1_length,
                                        const unsigned char* key2, unsigned key2_length);
    // Reads into the current scene's nodes the files they name, as the compile would (see
    // Core3D::read_scene_node_files), so that an exported binary scene holds them. 0 with the
    // reason in `error` (cut to `error_size`) at the first file that cannot be read.
    int core3d_read_scene_files(char* error, unsigned error_size);
    int readXmlSceneVersionRequired(const char* path);
    int readXmlSceneVersionRequiredFromMemory(const char* text);
    int isRequiredVersionSupported();
    // -1 without an engine core or when the scene sets no requirement.
    int getRequiredVersionMajor();
    int getRequiredVersionMinor();
    int getRequiredVersionPatch();
    int getRequiredVersionBuild();
    int core3d_is_binary_scene_file(const char* path);
    int core3d_is_binary_scene_buffer(const unsigned char* data, unsigned size);
    int core3d_is_xml_scene_graph(const char* path);
    int core3d_is_xml_scene_graph_from_memory(const char* text, unsigned length);
    int core3d_is_kestrun_xml(const char* path);
    int core3d_is_kestrun_xml_from_memory(const char* text, unsigned length);
    int core3d_is_xml_valid(const char* path);
    int core3d_is_xml_valid_from_memory(const char* text, unsigned length);
    // 1 for a scene text the XML reader reads; else 0 and why (the parser's message and line) in
    // `message`, cut to `message_size`.
    int core3d_check_xml_scene_from_memory(const char* text, unsigned length, char* message,
                                           unsigned message_size);
    // 1 for bytes the binary scene reader reads whole with these keys; else 0 and where they do not
    // in `message`, cut to `message_size`. The bytes are not changed.
    int core3d_check_binary_scene_from_memory(const unsigned char* data, unsigned size,
                                              const unsigned char* key1, unsigned key1_length,
                                              const unsigned char* key2, unsigned key2_length, char* message,
                                              unsigned message_size);
    // The same for a binary scene file.
    int core3d_check_binary_scene_file(const char* path, const unsigned char* key1, unsigned key1_length,
                                       const unsigned char* key2, unsigned key2_length, char* message,
                                       unsigned message_size);
    // Core3D::collect_xml_scene_warnings into the core's scene; 0 without a core.
    int core3d_collect_xml_scene_warnings(const char* text, unsigned length,
                                          std::vector<std::string>& warnings);
    // `xml` set: asks for an XML scene, else for a binary one.
    int core3d_is_scene_file_from_memory(const unsigned char* data, unsigned size, bool xml);
    int core3d_is_ciphered_scene_file(const char* path);
    int core3d_is_zip_scene_file(const char* path, const char* member, bool xml);
    int core3d_is_zip_scene_file_from_memory(unsigned char* data, unsigned size, const char* member,
                                             bool xml);
    void core3d_set_main_scene_zip_filename(const char* path);
    const char* core3d_get_main_scene_zip_filename();
    void core3d_set_main_scene_zip_buffer(unsigned char* data, unsigned size);
    unsigned char* core3d_get_main_scene_zip_buffer(unsigned* size_out);
    void load_new_scene_reset_data();
    // file holds 1024 bytes, msaa 64; null outputs are skipped.
    void load_new_scene_get_data(char* file, int* width, int* height, int* fullscreen, char* msaa);
    int load_new_scene_get_filename_len();
    // The requested scene file, whole.
    std::string load_new_scene_get_filename();

    // ---- Window settings of the current scene's window nodes, by index ----
    int core3d_get_num_window3d();
#define KSL_WINDOW_SETTING(type, operation, otherwise, value) type operation(int index);
#include "ksl_app_engine_window_settings.inc"
#undef KSL_WINDOW_SETTING
    // The id of the engine window bound to the first window node of that name; 0 when none.
    int core3d_get_window3d_id(const char* name);

    // ---- Input events, signals and dropped files ----
    int core3d_event_mouse_down(int id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags);
    int core3d_event_mouse_up(int id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags);
    int core3d_event_mouse_move(int id, int x, int y, unsigned flags);
    int core3d_event_mouse_move_with_delta(int id, int x, int y, unsigned flags, int dx, int dy);
    int core3d_event_mouse_wheel(int id, int x, int y, int delta, unsigned flags);
    void core3d_joystick_set_initialized_state(int joystick, int state);
    void core3d_set_num_joysticks(int count);
    int core3d_get_num_joysticks();
    const ksc::joystick_data* core3d_get_joystick_data(int joystick);
    int core3d_event_joystick_button_state(int id, int joystick, int button, int state);
    int core3d_event_joystick_move(int id, int joystick, float x, float y);
    int core3d_event_joystick_zmove(int id, int joystick, float z);
    int core3d_get_signal();
    // Core3D::get_num_script_failures; 0 without a core.
    uint64_t core3d_get_num_script_failures();
    // The clock script runs are stamped with, in microseconds.
    static uint64_t scripts_clock_us();
    // Interrupts the script runs that began before the moment and still run ("script interrupted"
    // at their line); how many there were.
    int scripts_interrupt_runs_started_before(uint64_t clock_us);
    int core3d_post_signal(int signal);
    int core3d_peek_signal_win3d(int id);
    int core3d_get_signal_win3d(int id);
    int core3d_drop_files_add(const char* path);
    int core3d_drop_files_add_w(const wchar_t* path);
    int core3d_drop_files_notify();
    int keyboard_set_virtual_key_state_current_wind3d(int key, char state);
    int keyboard_clear_key_buffer_current_wind3d();
    int app_is_key_enabled(int key);

    // ---- Scripts and GPU programs ----
    int core3d_execute_script_command(const char* text, SCRIPT_LANGUAGE language);
    // 1 when the text compiles in the first (non-worker) window's host of that language.
    int core3d_check_script_command(const char* text, SCRIPT_LANGUAGE language);
    int core3d_is_gpu_program_shader_valid(int id, int stage, const char* source, char* log,
                                           unsigned log_size);
    int core3d_update_gpu_program_shader(int id, const char* name, int stage, const char* source,
                                         unsigned length);
    // By the rule of a file edit: compiled on the window `check_window_id`, linked by the next frame,
    // which this waits for; 0 and the reason in `message` for an unknown program, a text that does
    // not compile or does not link, or no frame within the wait.
    int core3d_update_gpu_program_shader_checked(int id, int stage, const char* source, unsigned length,
                                                 int check_window_id, std::string* message);
    int core3d_get_num_active_frame_scripts();
    // The current scene's scripts and GPU programs, for live-editing tools. Names are copied into
    // `name` (at most name_size - 1 characters); the source getters return the source's full
    // length and copy at most size - 1 characters when given a buffer. 0 when there is none.
    int core3d_get_num_scripts();
    int core3d_get_script_info_by_index(int index, int* id, SCRIPT_LANGUAGE* language, char* name,
                                        unsigned name_size);
    int core3d_get_script_source_code(int id, char* buf, unsigned size);
    // 1 when the source compiles in the engine core's host of that language.
    int core3d_is_script_valid(SCRIPT_LANGUAGE language, const char* source);
    // Queued for the render thread; applied at the live-coding step of the next frame.
    int core3d_update_script(int id, const char* source, SCRIPT_LANGUAGE language, SCRIPT_RUN_MODE mode);
    // By the rule of a file edit: tried by the script's next run, which this waits for; 0 and the
    // reason in `message` for an unknown script, a text that does not compile or holds a zero byte,
    // fails in that run, or no run within the wait. The script keeps its last good text.
    int core3d_update_script_checked(int id, const std::string& source, std::string* message);
    // No frame runs from now on: updates from outside that wait are answered no, later ones refused.
    int core3d_close_live_edits();
    // A check that writes nothing to the log; 0 and Lua's message in `message` on failure.
    int core3d_check_script_quiet(SCRIPT_LANGUAGE language, const char* source, std::string* message);
    int core3d_get_num_gpu_programs();
    int core3d_get_gpu_program_info_by_index(int index, int* id, char* name, unsigned name_size);
    int core3d_get_gpu_program_source_code(int id, int stage, char* buf, unsigned size);
    int lua_call_func(const char* name, bool flag);

    // ---- Scene-initialisation log ----
    int log_messages_init(const char* file, bool enabled);
    int log_messages_free();
    int log_messages_open_file();
    int log_messages_close_file();
    void log_messages_write_to_file();
    int log_messages_clear_all();
    unsigned log_messages_gpu_program_get_num();
    const char* log_messages_gpu_program_get(unsigned index);
    unsigned log_messages_script_lua_get_num();
    const char* log_messages_script_lua_get(unsigned index);
    unsigned log_messages_script_python_get_num();
    const char* log_messages_script_python_get(unsigned index);
};

} // namespace ksl
