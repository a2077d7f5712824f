// The player's single settings record: every start-up setting with its default, the paths built at
// start-up, plug-in flags and benchmark results. What only the run makes (the demo, the X display,
// threads, requests) is in the running state, kestrun_run_state.h.
#pragma once

#include "ksl_plugin_table.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Id slots of the optional plug-ins that can be loaded eagerly at start-up, in load order.
constexpr int KSLAPP_EAGER_PLUGIN_COUNT = ksl::plugin_positioned(&ksl::PluginRow::player_load);

// Identity of the player, shown in the usage text, the banner and handed to the engine.
constexpr const char* KSLAPP_PLAYER_NAME = "Kestrun Player";
constexpr int KSLAPP_VERSION_MAJOR = 0;
constexpr int KSLAPP_VERSION_MINOR = 46;
constexpr int KSLAPP_VERSION_PATCH = 0;
constexpr int KSLAPP_VERSION_BUILD = 0;
constexpr const char* KSLAPP_BUILD_DAY = "Jun  1 2022";
constexpr const char* KSLAPP_BUILD_TIME = "09:04:12";
// One line on what the player serves, for the usage text and the log banner.
constexpr const char* KSLAPP_DESCRIPTION =
    "Real-time 3D demos scripted in Lua, shaded in GLSL, drawn with OpenGL on Linux/X11";

// Result of the online version check.
struct KSLAPP_OnlineVersion {
    int32_t status = 0;
    int32_t version[4] = {0, 0, 0, 0};
};

// Fields keep the order and defaults of the player's settings table, but for the eager-load flags,
// which come in the order of the plug-in rows. The record owns its strings, lists and the archive
// payload.
class KSLAPP_Settings {
public:
    KSLAPP_Settings();
    ~KSLAPP_Settings();
    KSLAPP_Settings(const KSLAPP_Settings&) = delete;
    KSLAPP_Settings& operator=(const KSLAPP_Settings&) = delete;

    std::string x_display_name;
    std::string app_name = KSLAPP_PLAYER_NAME;
    char build_date[128] = {};
    std::string sw_platform;
    std::string hw_platform;
    std::string app_dir;
    // Deciphered payload of the last scrambled archive; its size is the vector's.
    std::vector<unsigned char> archive_buffer;
    std::string app_icon_filename;
    bool joystick_enabled = true;
    bool dpi_awareness = true;
    bool allow_screen_saver = false;
    bool disable_quit_button = false;
    bool append_date_to_log_file = false;
    bool log_file_in_temp_dir = false;
    int32_t sw_renderer = -1;
    bool log_temperature = false;
    bool benchmark_log_score = false;
    bool log_framerate = false;
    bool console_output = false;
    int32_t trace_level = 3;
    bool traces_enabled = true;
    bool single_instance = false;
    bool threaded_rendering = true;
    bool osx_hdpi = false;
    bool render_thread_per_window = true;
    bool free_running_frames = true;
    bool check_opengl_support = true;
    // The script hosts' flags (kestrun_plugins.cpp) and the model loader's, which nothing reads.
    bool load_python2 = true;
    bool load_python3 = true;
    bool load_fbx = true;
    // The eager-load flags, load_<plug-in>, of the plug-in rows (ksl_plugins.inc).
#define KSLAPP_EAGER_FLAG_none
#define KSLAPP_EAGER_FLAG_on(flag) bool flag = true;
#define KSLAPP_EAGER_FLAG_off(flag) bool flag = false;
#define KSL_PLUGIN(name, type, getter, loader, prefix, file, setting, ...) KSLAPP_EAGER_FLAG_##setting
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
#undef KSLAPP_EAGER_FLAG_off
#undef KSLAPP_EAGER_FLAG_on
#undef KSLAPP_EAGER_FLAG_none
    std::array<int32_t, KSLAPP_EAGER_PLUGIN_COUNT> plugin_ids{};
    std::string python2_home;
    std::string python3_home;
    std::string python3_path;
    std::string vulkan_instance_layers;
    std::string vulkan_instance_extensions;
    std::string vulkan_device_layers;
    std::string vulkan_device_extensions;
    int32_t gpu_index = -1;
    std::string benchmark_screenshots_folder;
    bool screenshot_at_demo_end = false;
    int32_t benchmark_max_frames = 0;
    bool benchmark = false;
    int32_t benchmark_duration_ms = 0;
    int32_t benchmark_duration_s = 0;
    int64_t benchmark_score = 0; // frames: more than 2^31 on a long uncapped run
    std::string benchmark_module;
    std::string benchmark_renderer;
    std::string benchmark_gl_version;
    std::string antialiasing;
    std::string scene_init_log_path;
    std::string log_path;
    std::string conf_path;
    std::string init0_path;
    std::string logfile_suffix;
    int32_t demo_load_count = 0;
    bool clear_tracefile_at_demo_loading = true;
    std::string python2_plugin_filename;
    std::string python3_plugin_filename;
    std::string demo_dylib_name;
    std::string demo_dylib_filename;
    std::string demofile;
    bool demofile_abs_path = false;
    std::string reload_demo_file;
    std::string reload_demo_zip;
    bool menu_bar = true;
    std::string default_scene;
    std::string error_scene;
    std::vector<std::string> drop_list;
    std::string renderer_options;
    int32_t traces_header_type = 2;
    bool benchmark_display_score_box = false;
    int32_t window_width = 640;
    int32_t window_height = 480;
    int32_t window_offset_x = -1;
    int32_t window_offset_y = -1;
    bool window_offsets_enabled = false;
    bool fullscreen = false;
    bool fullscreen_set = false;
    int32_t last_window_width = 0;
    int32_t last_window_height = 0;
    float benchmark_avg_fps = 0.0f;
    float benchmark_max_fps = 0.0f;
    float benchmark_min_fps = 0.0f;
    uint32_t polling_interval_us = 1000000;
    bool update_gpu_data = false;
    int32_t tess_level_outer = 0;
    int32_t tess_level_inner = 0;
    uint32_t vbo_usage = 0;
    uint32_t ibo_usage = 0;
    bool nvidia_settings_first = true;
    bool print_num_frames_console = false;
    bool glinfo = false;
    int32_t gl_major = 4;
    int32_t gl_minor = 3;
    int32_t gl_core_profile = -1;
    int32_t gl_debug_profile = -1;
    int32_t gl_forward_compatible = -1;
    int32_t gl_color_bits = -1;
    int32_t gl_depth_bits = -1;
    int32_t boxes_transparency[3] = {255, 255, 255};
    std::string console_text;
    std::vector<std::string> console_lines;
    std::string console_text2;
    std::vector<std::string> console_lines2;
    int32_t scripting_error_level = 0;
    bool tcpip_server = false;
    // The command server's address (loopback unless set) and the file holding its shared token;
    // an empty token file name means "tcp_server_token.txt" in the application directory.
    std::string tcpip_server_address = "127.0.0.1";
    std::string tcpip_server_token_file;
    // A connection that has not sent its token within this many milliseconds is closed.
    unsigned tcpip_server_token_timeout_ms = 5000;
    // Where the online version check asks; empty: no check.
    std::string version_check_url;
    bool rpi_keyboard_exclusive_ctrl = true;
    bool rpi_mouse_exclusive_ctrl = true;
    std::string rpi_ts_ev_name = "event3";
    bool amd_discrete_gpu = true;
    bool check_version = true;
    int64_t lts = 0;
    KSLAPP_OnlineVersion online_version;
    bool gui = true;
    int32_t requested_width = -1;
    int32_t requested_height = -1;
};

// The player's one record, built with every default before main runs and destroyed at exit.
extern KSLAPP_Settings g_settings;
