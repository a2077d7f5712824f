/*
 * Runs one demo: starts the engine core, loads a scene (a file, memory or one of two built-in
 * texts), turns its window nodes into window records and gives each an engine window with its own
 * display connection. build_windows() reads a node, lays the player's settings over it and fills a
 * record; the window is then set up on the main thread or on a render thread of its own. Other
 * threads talk to a window through flags in its record and through its engine window id, which a
 * lock guards. The calls go start(), load a scene, build_windows(), frames and events, then
 * stop().
 */
#include "kestrun_demo.h"

#include "kestrun_glinfo.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"
#include "kestrun_x11.h"

#include "api/utils/ksl_api_twbar.h"
#include "ksl_app_engine.h"

#include "base/ksc_global_id.h"
#include "base/ksc_thread.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_utils.h"
#include "base/ksc_x_connection.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <utility>

const char KSLAPP_SCENE_KEY_1[] =
    "Kestrun binary scene key 1: a fixed text of the player, a scrambling of the scene data and no secret.";
const char KSLAPP_SCENE_KEY_2[] =
    "Kestrun binary scene key 2: the second fixed text of the player; with the first one it undoes the scene "
    "scrambling.";
// sizeof counts the closing null of the literal, hence the + 1. The import calls pass the bare
// LENGTH, so the null is no part of the key; a change to a text that alters its length stops the
// build here until the constant follows.
static_assert(sizeof(KSLAPP_SCENE_KEY_1) == KSLAPP_SCENE_KEY_1_LENGTH + 1, "scene key 1 length");
static_assert(sizeof(KSLAPP_SCENE_KEY_2) == KSLAPP_SCENE_KEY_2_LENGTH + 1, "scene key 2 length");

namespace {

using S = KSLAPP_Settings;

// Counts the closing null too: a built-in text may have 1023 characters at most.
constexpr unsigned BUILT_IN_SCENE_SIZE = 1024;

// The built-in scenes differ only in title and clear colour.
#define KSLAPP_BUILT_IN_SCENE(title, clear)                                                                  \
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"                                   \
    "<norrand>\n"                                                                                            \
    "<window name=\"win3d01\" title=\"" title "\" width=\"400\" height=\"300\" "                             \
    "gl_version_major=\"2\" gl_version_minor=\"1\" />\n"                                                     \
    "<script name=\"init_scene\" run_mode=\"INIT\"><raw_data><![CDATA[\n"                                    \
    "winW, winH = kz_window.getsize(0)\n"                                                                    \
    "kz_renderer.set_vsync(1)\n"                                                                             \
    "kz_renderer.set_scissor_state(1)\n"                                                                     \
    "kz_renderer.set_depth_test_state(0)\n"                                                                  \
    "]]></raw_data></script>\n"                                                                              \
    "<script name=\"update_scene\" run_mode=\"FRAME\"><raw_data><![CDATA[\n"                                 \
    "local elapsed_time = kz_utils.get_elapsed_time()\n"                                                     \
    "kz_renderer.set_viewport_scissor(0, 0, winW, winH)\n"                                                   \
    "kz_renderer.clear_color_depth_buffers(" clear ", 1.0, 1.0)\n"                                           \
    "]]></raw_data></script>\n"                                                                              \
    "<script name=\"resize_scene\" run_mode=\"SIZE\"><raw_data><![CDATA[\n"                                  \
    "winW, winH = kz_window.getsize(0)\n"                                                                    \
    "]]></raw_data></script>\n"                                                                              \
    "</norrand>\n"

// Both arguments are pasted between string literals, so they must be literals themselves; the
// clear colour lands as three numbers in the argument list of the frame script's clear call. The
// scripts share winW and winH as globals: INIT sets them, SIZE renews them and FRAME reads them
// for its viewport.
constexpr char NULL_SCENE[] = KSLAPP_BUILT_IN_SCENE("##null_scene", "0.4, 0.4, 0.4");
constexpr char ERROR_SCENE[] = KSLAPP_BUILT_IN_SCENE("ERROR detected", "1.0, 0.1, 0.1");
static_assert(sizeof(NULL_SCENE) <= BUILT_IN_SCENE_SIZE, "null scene fits its buffer");
static_assert(sizeof(ERROR_SCENE) <= BUILT_IN_SCENE_SIZE, "error scene fits its buffer");

// Built-in scenes go through a zero-filled buffer of their fixed size.
bool load_built_in_scene(const char* text) {
    // The asserts above guarantee that snprintf cuts nothing here. The length handed over is that
    // of the text alone, without the closing null or the zero filling, and 400 by 300 repeats the
    // size written in the window node.
    char buffer[BUILT_IN_SCENE_SIZE] = {0};
    snprintf(buffer, sizeof(buffer), "%s", text);
    return g_app->core3d_load_xml_scene_graph_from_memory(buffer, static_cast<unsigned>(strlen(buffer)), 400,
                                                          300) == 1;
}

// A copy the window-creation options own, null for an empty text.
char* owned_or_null(const std::string& text) {
    // strdup allocates with malloc, so the result has to go back through free(), which
    // free_params() does.
    return text.empty() ? nullptr : strdup(text.c_str());
}

// Releases what owned_or_null() made. Null entries are fine, as free() ignores them. The pointers
// keep their old values afterwards, so the options must not be used again once this has run.
void free_params(ksl::create_window3d_params& p) {
    for (char* text : {p.vk_instance_layers, p.vk_instance_extensions, p.vk_device_layers,
                       p.vk_device_extensions, p.renderer_options})
        free(text);
}

// Joins two lists separated by spaces: "a" and "b c" give "a b c". An empty side adds no space, so
// a list that exists on one side only comes out unchanged.
void append_list(std::string& list, const std::string& more) {
    if (more.empty()) return;
    if (!list.empty()) list += " ";
    list += more;
}

// The node's settings after the player's overrides; the values a window record is filled from.
struct WindowNode {
    std::string name, title, shared_window_name, msaa, renderer_type, renderer_options;
    // In the order instance layers, instance extensions, device layers, device extensions.
    // read_window_node() and fill_record() both go by this index, so a change of order has to be
    // made in both.
    std::string vk_lists[4];
    int width = 0, height = 0, x = 0, y = 0, color_bits = 32, depth_bits = 24;
    bool fullscreen = false;
    int gl_major = 2, gl_minor = 1;
    bool core_profile = false, debug_profile = false, forward_compatible = false, double_buffer = true;
    bool sw_renderer = false, display_wait_screen = false, resizable = false, rpi_alpha = false;
    bool separate_render_thread = false, update_title_bar = true, vsync = true;
    // These tell a text that the node lacks from one that is present but empty. fill_record()
    // leaves the record's own value in place when the flag is false.
    bool has_name = false, has_title = false, has_shared_name = false, has_renderer_options = false;
    float alpha = 1.0f;
    int render_timer_interval = -1, style = 1, vk_present_mode = 0;
    unsigned gpu_index = 0;
};

// A null text leaves the field as it was and only clears the flag, so a default in the field
// survives.
void set_text(std::string& field, bool& has, const char* text) {
    has = text != nullptr;
    if (text) field = text;
}

// Copies the node of scene index i into a value of its own. The texts are copied as well, so the
// overrides applied later change this copy and not the scene, and nothing here depends on how long
// the engine keeps its strings. A text the engine returns as null stays empty.
WindowNode read_window_node(ksl::AppEngine& app, int i) {
    WindowNode n;
    set_text(n.name, n.has_name, app.core3d_get_window3d_name_by_index(i));
    n.width = app.core3d_get_window3d_width_by_index(i);
    n.height = app.core3d_get_window3d_height_by_index(i);
    n.x = app.core3d_get_window3d_x_offset_by_index(i);
    n.y = app.core3d_get_window3d_y_offset_by_index(i);
    n.color_bits = app.core3d_get_window3d_color_bits(i);
    n.depth_bits = app.core3d_get_window3d_depth_bits(i);
    n.fullscreen = app.core3d_get_window3d_fullscreen_by_index(i);
    n.gl_major = app.core3d_get_window3d_gl_version_major_by_index(i);
    n.gl_minor = app.core3d_get_window3d_gl_version_minor_by_index(i);
    n.core_profile = app.core3d_get_window3d_gl_core_profile_by_index(i);
    n.debug_profile = app.core3d_get_window3d_gl_debug_profile_by_index(i);
    n.forward_compatible = app.core3d_get_window3d_gl_forward_compatible_by_index(i);
    n.double_buffer = app.core3d_get_window3d_double_buffer_by_index(i);
    n.sw_renderer = app.core3d_get_window3d_sw_renderer_by_index(i);
    if (const char* msaa = app.core3d_get_window3d_msaa_by_index(i)) n.msaa = msaa;
    set_text(n.title, n.has_title, app.core3d_get_window3d_title_by_index(i));
    n.display_wait_screen = app.core3d_get_window3d_display_waitscreen_by_index(i);
    set_text(n.shared_window_name, n.has_shared_name, app.core3d_get_window3d_shared_win3d_name_by_index(i));
    n.resizable = app.core3d_get_window3d_resizable_by_index(i);
    n.alpha = app.core3d_get_window3d_alpha_by_index(i);
    n.rpi_alpha = app.core3d_get_window3d_rpi_alpha_flag_by_index(i) != 0;
    n.render_timer_interval = app.core3d_get_window3d_render_timer_interval(i);
    n.separate_render_thread = app.core3d_get_window3d_separate_render_thread(i);
    n.update_title_bar = app.core3d_get_window3d_update_title_bar_by_index(i);
    n.vsync = app.core3d_get_window3d_vsync_by_index(i);
    n.gpu_index = app.core3d_get_window3d_gpu_index_by_index(i);
    if (const char* type = app.core3d_get_window3d_renderer_type(i)) n.renderer_type = type;
    n.style = app.core3d_get_window3d_style_by_index(i);
    const char* lists[4] = {app.core3d_get_window3d_vulkan_instance_layers_by_index(i),
                            app.core3d_get_window3d_vulkan_instance_extensions_by_index(i),
                            app.core3d_get_window3d_vulkan_device_layers_by_index(i),
                            app.core3d_get_window3d_vulkan_device_extensions_by_index(i)};
    for (int k = 0; k < 4; ++k)
        if (lists[k]) n.vk_lists[k] = lists[k];
    n.vk_present_mode = app.core3d_get_window3d_vk_present_mode(i);
    set_text(n.renderer_options, n.has_renderer_options, app.core3d_get_window3d_renderer_options(i));
    return n;
}

// A window on a render thread of its own is never driven by the frame timer.
void apply_frame_driving_mode(WindowNode& n) {
    if (n.separate_render_thread) n.render_timer_interval = -1;
}

// Each window renders the way its node asks: the settings record says whether every window has a
// thread of its own and how the main loop drives the windows it renders.
void set_frame_driving_mode(S& s, const std::vector<KSLAPP_Window*>& windows) {
    // Only the first main-thread window decides how the main loop runs. With window 0 on its own
    // thread and window 1 on the main thread at interval 16, both flags end up false; with
    // interval 0 or -1 instead, free_running_frames is true. With no main-thread window at all,
    // render_thread_per_window is true and free_running_frames false.
    const KSLAPP_Window* first_main_thread = nullptr;
    for (const KSLAPP_Window* w : windows)
        if (w->main_thread && !first_main_thread) first_main_thread = w;
    s.render_thread_per_window = first_main_thread == nullptr;
    s.free_running_frames = first_main_thread && first_main_thread->render_timer_interval <= 0;
}

// Later steps win: the scene's node first, then the player's settings, then the pending new_scene
// values. With a node width of 400, a requested width of 1280 and a new_scene width of 1920, the
// first window gets 1920. Since new_scene is cleared on the way out, a second window gets 1280.
void apply_overrides(S& s, WindowNode& n, int index) {
    if (s.gpu_index >= 0) n.gpu_index = static_cast<unsigned>(s.gpu_index);
    apply_frame_driving_mode(n);
    if (s.sw_renderer >= 0) n.sw_renderer = s.sw_renderer != 0;
    // For the three profile switches -1 means that the player set nothing and the node's value
    // stands. Of the other values, 1 turns the switch on and the rest turn it off.
    if (s.gl_core_profile != -1) n.core_profile = s.gl_core_profile == 1;
    if (s.gl_debug_profile != -1) n.debug_profile = s.gl_debug_profile == 1;
    if (s.gl_forward_compatible != -1) n.forward_compatible = s.gl_forward_compatible == 1;
    if (s.gl_color_bits != -1) n.color_bits = s.gl_color_bits;
    if (s.gl_depth_bits != -1) n.depth_bits = s.gl_depth_bits;
    // The offsets move the first window only, so that several windows are not stacked on one spot.
    // A negative offset counts as not given, separately for x and y.
    if (index == 0 && s.window_offsets_enabled) {
        if (s.window_offset_x >= 0) n.x = s.window_offset_x;
        if (s.window_offset_y >= 0) n.y = s.window_offset_y;
    }
    if (s.requested_width > 0) n.width = s.requested_width;
    if (s.requested_height > 0) n.height = s.requested_height;
    if (!s.antialiasing.empty()) n.msaa = s.antialiasing;
    if (s.fullscreen_set) n.fullscreen = s.fullscreen;
    // A width or a height above zero is what makes new_scene count. Its antialiasing and
    // fullscreen values are taken only together with a size; fullscreen then replaces the player's
    // choice even when it is false.
    if (g_run.new_scene.width > 0 || g_run.new_scene.height > 0) {
        if (g_run.new_scene.width > 0) n.width = g_run.new_scene.width;
        if (g_run.new_scene.height > 0) n.height = g_run.new_scene.height;
        if (!g_run.new_scene.msaa.empty()) n.msaa = g_run.new_scene.msaa;
        n.fullscreen = g_run.new_scene.fullscreen;
    }
    // The values are used up by one window, whether they applied or not. Without this reset each
    // further window of the scene, and the next scene, would take them again.
    g_run.new_scene.width = g_run.new_scene.height = -1;
    g_run.new_scene.msaa.clear();
    g_run.new_scene.fullscreen = false;
    if (s.benchmark) n.resizable = false;
}

// Moves the finished node values into the record that the render side reads. It has to run before
// init_window3d(), which builds the engine window from these fields, and before the title bar text
// is composed, which reads the title set here.
void fill_record(S& s, KSLAPP_Window& w, const WindowNode& n, int index) {
    w.style = n.style;
    w.update_title_bar = n.update_title_bar;
    w.render_timer_interval = n.render_timer_interval;
    w.vsync = n.vsync;
    w.vk_present_mode = n.vk_present_mode;
    // Empty means that no plugin is asked for: init_window3d() then passes null. Cleared first, so
    // that a name is left only when the Vulkan case below sets one.
    w.renderer_plugin_file.clear();
    w.renderer_type = n.renderer_type;
    w.gpu_index = n.gpu_index;
    if (n.has_renderer_options) w.renderer_options = n.renderer_options;
    std::string* lists[4] = {&w.vulkan_instance_layers, &w.vulkan_instance_extensions,
                             &w.vulkan_device_layers, &w.vulkan_device_extensions};
    const std::string* more[4] = {&s.vulkan_instance_layers, &s.vulkan_instance_extensions,
                                  &s.vulkan_device_layers, &s.vulkan_device_extensions};
    // The node's list replaces what the record held and the player's list follows it, so filling a
    // record twice does not pile up entries.
    for (int k = 0; k < 4; ++k) {
        *lists[k] = n.vk_lists[k];
        append_list(*lists[k], *more[k]);
    }
    const int platform = ksc::utils::get_platform_type();
    // On the platforms named here a Vulkan type picks its plugin by file name: "Vulkan2" gives
    // "plugin_ksc_vulkan2_x32.so". The other renderer types leave the name empty.
    if ((n.renderer_type == "Vulkan" || n.renderer_type == "Vulkan2") &&
        (platform == 1 || platform == 3 || platform == 4))
        w.renderer_plugin_file = (n.renderer_type == "Vulkan" ? std::string("plugin_ksc_vulkan")
                                                              : std::string("plugin_ksc_vulkan2")) +
                                 "_x32" + ".so";
    w.color_bits = n.color_bits;
    w.depth_bits = n.depth_bits;
    // Requested, rendered and pending size start out equal. request_window_resize() compares with
    // the pending size, so a first event that merely reports the size the window already has asks
    // for no resize.
    w.width = w.render_width = w.pending_width = n.width;
    w.height = w.render_height = w.pending_height = n.height;
    w.resize_pending = 0;
    w.fullscreen = n.fullscreen;
    w.scene_window_index = static_cast<uint32_t>(index);
    w.gl_version_major = n.gl_major;
    w.gl_version_minor = n.gl_minor;
    w.gl_core_profile = n.core_profile;
    w.gl_debug_profile = n.debug_profile;
    w.gl_forward_compatible = n.forward_compatible;
    w.double_buffer = n.double_buffer;
    w.sw_renderer = n.sw_renderer;
    // msaa is a fixed array in the record: a text too long for it is cut, and it is closed with a
    // null in either case.
    snprintf(w.msaa, sizeof(w.msaa), "%s", n.msaa.c_str());
    if (n.has_name) w.set_name(n.name.c_str());
    if (n.has_shared_name) w.set_shared_window_name(n.shared_window_name.c_str());
    if (n.has_title) w.set_title(n.title.c_str());
    w.display_wait_screen = n.display_wait_screen;
}

// Polls a flag the render thread sets, every 20 ms.
void wait_for(const std::atomic<bool>& flag) {
    // There is no time limit: the caller must know that a running thread will set the flag, as
    // build_windows() does by checking the thread's start first.
    while (!flag)
        ksc::utils::thread_sleep(20);
}

#if defined(__SANITIZE_ADDRESS__)
#define KSLAPP_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for the feature sits in an #if of its own, because a compiler without __has_feature
// could not parse the call even behind a defined() check on the same line.
#define KSLAPP_LEAK_CHECK 1
#endif
#endif

// Sanitizer builds only: Mesa unloads its driver with the last display connection that used it, and
// the blocks the driver still holds would then end the run as leaks of an unknown module. Kept
// mapped until the process ends, they stay reachable for the leak check at exit.
void keep_gl_driver_loaded() {
#if defined(KSLAPP_LEAK_CHECK)
    std::vector<std::string> drivers;
    // The callback is handed to a C function and so can capture nothing; the vector travels
    // through the void pointer. Returning 0 carries the walk on to the next loaded module.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            const std::string suffix = "_dri.so";
            // The size test comes first so that the subtraction below cannot wrap around for a
            // name shorter than the suffix.
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                static_cast<std::vector<std::string>*>(found)->push_back(name);
            return 0;
        },
        &drivers);
    // Done after the walk, so that the list of modules is not touched while it is being walked.
    // RTLD_NOLOAD finds a driver only if it is loaded already, and RTLD_NODELETE marks it to stay
    // mapped.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE); // never closed on purpose
#endif
}

// Writes either the full report, when glinfo is set, or the short one. The window needs a live
// renderer and render window, as both are used without a check; init_window3d() calls this once
// they are in the record.
void log_opengl_information(KSLAPP_Demo& demo, KSLAPP_Window* w) {
    ksl::AppEngine& app = *g_app;
    ksc::Renderer* r = w->renderer;
    const std::string stars(41, '*'), equals(57, '=');
    if (g_settings.glinfo) {
        app.simple_tracef("%s", stars.c_str());
        app.simple_tracef("%s - GLinfo", KSLAPP_PLAYER_NAME);
        app.simple_tracef("%s", "OpenGL information of the demo's first window");
        app.simple_tracef("%s", stars.c_str());
        dump_glx_information(w->x_display);
        app.simple_tracef("%s", equals.c_str());
        app.simple_tracef("%s", "OpenGL information:");
        app.simple_tracef("%s", equals.c_str());
        // The summary returns the number of extensions, which bounds the loop below. An extension
        // the renderer gives no name for is passed over.
        const int count = write_opengl_summary(r, w->render_window,
                                               [&app](const char* line) { app.simple_tracef("%s", line); });
        for (int i = 0; i < count; ++i)
            if (const char* ext = r->get_opengl_extension(w->render_window, static_cast<unsigned>(i)))
                app.simple_tracef("%s", ext);
        app.tracef("%s", "OpenGL hardware limits:");
        const int caps = r->capability_get_num();
        for (int i = 0; i < caps; ++i)
            demo.log_gl_limit(w, r->capability_get_name(static_cast<unsigned>(i)));
        return;
    }
    app.tracef("%s", "Quick OpenGL information (use /glinfo for more limits):");
    write_opengl_summary(r, w->render_window, [&app](const char* line) { app.tracef("%s", line); });
    app.tracef("%s", "OpenGL hardware limits:");
    for (const char* cap : QUICK_GL_LIMITS)
        demo.log_gl_limit(w, cap);
}

} // namespace

// The text is a constant that lives as long as the program: the caller must not free it.
const char* kslapp_null_scene_text() {
    return NULL_SCENE;
}
const char* kslapp_error_scene_text() {
    return ERROR_SCENE;
}

KSLAPP_Demo::KSLAPP_Demo() : id(static_cast<uint32_t>(ksc::GenId())) {}

KSLAPP_Demo::~KSLAPP_Demo() = default;

// Does no more than keep a flag and log, so a second call is harmless. The engine core is brought
// up in start().
bool KSLAPP_Demo::initialize() {
    if (initialized) return true;
    g_app->tracef_debug("demo %s - initialize()", name.c_str());
    initialized = true;
    return true;
}

bool KSLAPP_Demo::terminate() {
    if (initialized) {
        g_app->tracef_debug("demo %s - terminate()", name.c_str());
        initialized = false;
    }
    return true;
}

// Calling it again while the demo is started changes nothing. On failure the core is stopped at
// once and the flag stays false, so stop() has nothing to undo and start() may be tried again.
bool KSLAPP_Demo::start() {
    if (started) return true;
    ksl::AppEngine& app = *g_app;
    // The options go in before the core starts, and the plugins are loaded only once it runs.
    app.core3d_set_renderer_options(g_settings.renderer_options.c_str());
    if (app.core3d_start() != 1) {
        app.tracef_error("%s - Unable to start the demo.", name.c_str());
        app.core3d_stop();
        return false;
    }
    app.load_plugins_image_codec();
    app.load_plugins_3d_loader();
    started = true;
    app.tracef_debug("%s - KSLAPP_Demo::start() ok.", name.c_str());
    return true;
}

// Takes things down in the reverse of their making: engine windows, then records, then the core,
// then the plugins. Render threads have to be finished before this, as the records they work on
// are freed here and nothing in this method waits for them.
bool KSLAPP_Demo::stop() {
    if (!started) return true;
    ksl::AppEngine& app = *g_app;
    app.tracef_debug("demo %s - stop()", name.c_str());
    for (KSLAPP_Window* w : windows) {
        // A window rendered on this thread whose end of rendering never ran still holds its engine
        // window and display connection.
        if (!w->render_thread_started && (w->window3d_id || w->x_display)) kill_window3d(w);
        // The record is gone after this call, so the list is emptied right after the loop and
        // before anything else can walk it.
        free_window_record(w);
    }
    windows.clear();
    // The player never holds a server window, and the engine's clean-up of the server scene graph
    // empties the scene's node lists without freeing the nodes: stopping the core frees the scene.
    app.core3d_stop();
    app.unload_plugins_image_codec();
    app.unload_plugins_3d_loader();
    app.plugins_unload_all();
    started = false;
    return true;
}

bool KSLAPP_Demo::load_reserved(void*) {
    return false;
}

// Both imports hand the engine the same two key texts, each with its length without the closing
// null. They report success only when the engine answers exactly 1.
bool KSLAPP_Demo::import_binary_scene_file(const char* path) {
    return g_app->core3d_import_binary_scene_file(
               path, reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_1), KSLAPP_SCENE_KEY_1_LENGTH,
               reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_2), KSLAPP_SCENE_KEY_2_LENGTH) == 1;
}

bool KSLAPP_Demo::import_binary_scene_buffer(unsigned char* data, unsigned size) {
    return g_app->core3d_import_binary_scene_buffer(
               data, size, reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_1),
               KSLAPP_SCENE_KEY_1_LENGTH, reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_2),
               KSLAPP_SCENE_KEY_2_LENGTH) == 1;
}

// A null or empty path is no error: it loads the grey built-in scene, so the player has something
// to show without a file.
bool KSLAPP_Demo::load_xml_scene_file(const char* path) {
    if (path && *path) return g_app->core3d_load_xml_scene_graph(path, 750, 220) == 1;
    return load_built_in_scene(NULL_SCENE);
}

// The flag and version are the caller's reason; the same red scene answers every one.
bool KSLAPP_Demo::load_error_scene(int, int, int, int, int) {
    return load_built_in_scene(ERROR_SCENE);
}

bool KSLAPP_Demo::load_xml_scene_from_memory(const char* text, unsigned length) {
    return g_app->core3d_load_xml_scene_graph_from_memory(text, length, 750, 220) == 1;
}

// Makes the windows of the loaded scene one after the other. It returns false at the first one
// that cannot be set up; the windows made so far, the failed one included, are already in the
// list, so stop() can release them. A scene without window nodes gives true and an empty list.
bool KSLAPP_Demo::build_windows() {
    S& s = g_settings;
    ksl::AppEngine& app = *g_app;
    const int count = app.core3d_get_num_window3d();
    // New windows start the run again; from now on only the main thread and the main window's end
    // set the end of the run.
    g_run.quit = false;
    for (int i = 0; i < count; ++i) {
        WindowNode n = read_window_node(app, i);
        const std::string equals(65, '=');
        app.scripting_trace(equals.c_str());
        app.scripting_tracef("SCENEGRAPH: %s", n.has_title ? n.title.c_str() : "_noname_");
        app.scripting_trace(equals.c_str());
        apply_overrides(s, n, i);

        KSLAPP_Window* w =
            create_window_record(n.width, n.height, n.x, n.y, n.fullscreen,
                                 n.has_shared_name ? n.shared_window_name.c_str() : nullptr, true);
        // A node whose record cannot be made is skipped and the rest go on. The scene index is
        // kept in each record for this reason: with node 1 of three skipped, the list holds two
        // windows whose scene indices are 0 and 2.
        if (!w) continue;
        // The window as the server made it (a fullscreen one covers the screen).
        if (w->x_window) {
            // Taken over before fill_record(), so that the record and the engine window get the
            // real size and not the one asked for.
            n.width = w->width;
            n.height = w->height;
        }
        w->host = this;
        // The first window that gets a record becomes the main one, even when it is not node 0.
        // One set by an earlier call is kept.
        if (!g_run.main_window) g_run.main_window = w;
        fill_record(s, *w, n, i);
        w->main_thread = !n.separate_render_thread;

        snprintf(w->title_bar_text, sizeof(w->title_bar_text), "%s %d.%d.%d.%d | %s | %s", s.app_name.c_str(),
                 KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD,
                 w->get_title(), s.sw_platform.c_str());
        write_window_title_property(g_run.x_display, w->x_window, w->title_bar_text);
        // In the list before any set-up that can fail, because stop() only finds the windows that
        // are listed here.
        windows.push_back(w);
        // Worked out afresh with each window, after main_thread is set and before the window is
        // set up, so the flags fit the windows listed so far.
        set_frame_driving_mode(s, windows);

        // Each window is set up before the next one starts: the first window compiled takes the
        // scripts without a layer.
        if (w->main_thread) {
            w->stop = false;
            if (!init_render_window(w)) return false;
            continue;
        }
        // Without a thread nothing would ever set the flags waited for below.
        if (!start_render_thread(w)) return false;
        // The order of the waits matters: init_failed means something only once init_done is set,
        // and a window that failed must not be waited for any further. The ready flag is waited
        // for only when the scene has several windows.
        wait_for(w->init_done);
        if (w->init_failed) return false;
        if (count > 1) wait_for(w->ready);
        wait_for(w->compile_done);
    }
    return true;
}

// Returns whether the thread runs. The stop flag is cleared before the start, so that a stop asked
// for once the thread is running is not wiped out.
bool KSLAPP_Demo::start_render_thread(KSLAPP_Window* window) {
    if (!window) return false;
    window->stop = false;
    // The thread runs the window's scripts: its stack is its own, not the account's default.
    const int error =
        ksc::thread_start(&window->render_thread, render_thread_main, window, ksc::SCRIPT_THREAD_STACK_BYTES);
    // stop() goes by this flag: it closes the engine window itself only for windows that have no
    // render thread started.
    window->render_thread_started = error == 0;
    if (error) {
        g_run.thread_refused = true;
        g_app->tracef_error("*** The render thread of the window %s cannot start: %s.", window->get_name(),
                            ksc::thread_start_failure(error));
    }
    return error == 0;
}

bool KSLAPP_Demo::compile_scene_window(KSLAPP_Window* window) {
    if (!window) return false;
    return g_app->core3d_compile_scene_window(window->window3d_id) == 1;
}

// Makes the engine window of a record, connects it with its scene window and reads back the
// renderer's handles. It returns false when the renderer type is not supported or the engine gives
// no window, with the reason in last_error; the handles stay unset then.
bool KSLAPP_Demo::init_window3d(KSLAPP_Window* w) {
    if (!w) return false;
    S& s = g_settings;
    ksl::AppEngine& app = *g_app;
    // Built as strings, so that a long window name is never cut.
    if ((w->renderer_type == "Vulkan" && !ksc::utils::check_vulkan_support()) ||
        (w->renderer_type == "Direct3D12" && !ksc::utils::check_d3d12_support())) {
        w->last_error = "Renderer (" + w->renderer_type +
                        ") is not supported - unable to initialize the 3d window " + w->name + ".";
        app.tracef_error("%s", w->last_error.c_str());
        return false;
    }
    w->shared_window3d_id = app.core3d_get_window3d_id(w->get_shared_window_name());

    ksl::create_window3d_params params;
    params.vk_instance_layers = owned_or_null(w->vulkan_instance_layers);
    params.vk_instance_extensions = owned_or_null(w->vulkan_instance_extensions);
    params.vk_device_layers = owned_or_null(w->vulkan_device_layers);
    params.vk_device_extensions = owned_or_null(w->vulkan_device_extensions);
    params.double_buffer = w->double_buffer;
    std::string options = s.renderer_options;
    // The window's own options follow the player's: "a=1" and "b=2" give "a=1 b=2". With both
    // empty, null is passed on.
    if (!w->renderer_options.empty()) options += " " + w->renderer_options;
    params.renderer_options = owned_or_null(options);

    // The record's own connection belongs to the window's GL context and its render thread.
    w->x_display = ksc::x_open_display(s.x_display_name.c_str());
    const int made = app.core3d_create_window3d_v3(
        w->renderer_plugin_file.empty() ? nullptr : w->renderer_plugin_file.c_str(), w->x_display,
        &w->x_window, false, w->shared_window3d_id, w->width, w->height, w->color_bits, w->depth_bits,
        w->msaa, w->gl_version_major, w->gl_version_minor, w->gl_core_profile, w->gl_debug_profile,
        w->gl_forward_compatible, w->sw_renderer, w->vsync, w->gpu_index, &params);
    {
        // Only the store of the id is locked, not the creation, so the event thread is not held up
        // while the window is being made.
        std::lock_guard<std::mutex> hold(w->engine_window_lock);
        w->window3d_id = made;
    }
    // Released before the result is looked at, so that the failure path frees the texts as well.
    free_params(params);
    if (w->window3d_id == 0) {
        w->last_error = name + " - Unable to initialize the 3d window " + w->name +
                        " (renderer type: " + w->renderer_type + ").";
        app.tracef_error("%s", w->last_error.c_str());
        return false;
    }
    app.core3d_connect_window3d_with_scene3d(w->window3d_id, static_cast<int>(w->scene_window_index));
    // The focus may have come before the engine window. Read under the lock, as the event thread
    // hands on a change: a change that comes meanwhile is never undone by the value read before it.
    kslapp_on_engine_window(w, [&](int id) { app.core3d_window3d_set_focus_state(id, w->x_focus); });
    w->renderer = app.core3d_get_renderer(w->window3d_id);
    w->render_window = app.core3d_get_render_window(w->window3d_id);
    w->renderer_gpu = app.core3d_get_renderer_gpu(w->window3d_id);
    ksc::Renderer* r = w->renderer;
    const char* plugin = r ? r->get_name() : nullptr;
    // No renderer, or one without a name, still counts as success: the window exists, and only the
    // reports below are left out.
    if (!plugin) return true;
    if (strcmp(plugin, "OpenGL") == 0) {
        if (const char* model = r->get_renderer_model()) w->renderer_model = model;
        const bool es = r->is_opengl_es();
        if (w->gl_debug_profile) r->init_debug_callback(nullptr, nullptr);
        int major = 0, minor = 0;
        r->get_opengl_version(&major, &minor);
        app.tracef(es ? "%s - demo started with an OpenGL ES %d.%d context."
                      : "%s - demo started with an OpenGL %d.%d context.",
                   w->get_title(), major, minor);
        // The context is the driver's best when it is below what the scene asks (a versioned context
        // is only tried above 2.x): the demo plays on, and what needs more says so as it fails.
        if (major < w->gl_version_major || (major == w->gl_version_major && minor < w->gl_version_minor))
            app.tracef_warning(
                "Window %s - OpenGL %d.%d asked, OpenGL %s%d.%d obtained: the demo plays on the "
                "context obtained.",
                w->get_name(), w->gl_version_major, w->gl_version_minor, es ? "ES " : "", major, minor);
        if (r->render_window_vsync(w->render_window, false))
            app.tracef_debug("Window %s - VSYNC %s (xxx_SwapInterval_xxx available).", w->get_name(),
                             "disabled");
        else
            app.tracef_debug("Window %s - Unable to set VSYNC, xxx_SwapInterval_xxx NOT available.",
                             w->get_name());
        log_opengl_information(*this, w);
        keep_gl_driver_loaded();
        // An error found here is written to the debug log and does not make the set-up fail.
        const int code = r->get_opengl_error(false, nullptr);
        if (code)
            app.tracef_debug("Demo init 3D window - OpenGL error: 0x%X (%s).", code,
                             r->opengl_error_code_to_str(code));
    } else if (strcmp(plugin, "Direct3D12") == 0 || strcmp(plugin, "Vulkan") == 0) {
        app.tracef(strcmp(plugin, "Vulkan") == 0 ? "%s - demo started with a Vulkan context."
                                                 : "%s - demo started with a Direct3D 12 context.",
                   w->get_title());
        if (const char* model = r->get_renderer_model()) w->renderer_model = model;
    }
    return true;
}

// May be called again for the same window: the id is then 0 and the display null, so nothing is
// ended twice. The record itself stays and is freed elsewhere.
bool KSLAPP_Demo::kill_window3d(KSLAPP_Window* w) {
    if (!w) return false;
    // Events of the event thread reach the engine window no more from here on.
    int id = 0;
    {
        std::lock_guard<std::mutex> hold(w->engine_window_lock);
        // Taking the id out and leaving 0 in one step under the lock means that an event handler
        // holding the lock finishes with a live window, and a later one finds none.
        std::swap(id, w->window3d_id);
    }
    // Tweak bars are drawn in the window: they end before it.
    if (id > 0) ksl_twbar_terminate();
    if (id > 0) g_app->core3d_kill_window3d(id);
    // After the engine window, which was created on this connection and may still need it while it
    // ends.
    if (w->x_display) ksc::x_close_display(w->x_display);
    w->x_display = nullptr;
    w->renderer = nullptr;
    w->render_window = nullptr;
    return true;
}

// Logs one limit with up to four values. The first is always written and the others only when not
// zero: 8, 0, 4, 0 gives "8 4". A capability the renderer does not know logs nothing.
void KSLAPP_Demo::log_gl_limit(KSLAPP_Window* w, const char* capability) {
    if (!w || !capability || !w->renderer) return;
    int v[4] = {0, 0, 0, 0};
    if (!w->renderer->capability_get_4i(capability, &v[0], &v[1], &v[2], &v[3])) return;
    char line[256] = {0};
    int used = snprintf(line, sizeof(line), "  %s: %d", capability, v[0]);
    for (int k = 1; k < 4; ++k)
        if (v[k] && used > 0 && static_cast<size_t>(used) < sizeof(line))
            used += snprintf(line + used, sizeof(line) - static_cast<size_t>(used), " %d", v[k]);
    g_app->tracef("%s", line);
}

// Draws one frame, after applying a resize that is waiting. The size change is made here and not
// where the event arrives, so the engine gets it on the thread that renders the window.
bool KSLAPP_Demo::render_frame(KSLAPP_Window* w, bool swap, bool errors, float frame_time) {
    if (!w) return false;
    ksl::AppEngine& app = *g_app;
    // The exchange takes the request and clears it in one step, so one arriving meanwhile is kept
    // for the next frame. Only the latest counts: 800x600 followed by 1024x768 before a frame
    // applies 1024x768 alone.
    if (const uint64_t resize = w->resize_pending.exchange(0)) {
        int32_t width = 0, height = 0;
        kslapp_unpack_size(resize, &width, &height);
        // A window without area is not drawn and this is no failure. The request is used up and
        // the last real size stays in render_width and render_height.
        if (width == 0 || height == 0) return true;
        app.core3d_update_window_size(w->window3d_id, width, height);
        w->render_width = width;
        w->render_height = height;
    }
    ksc::Renderer* r = w->renderer;
    // With errors set, the scene is not rendered: the window is filled with plain red over its
    // current size. Without a renderer, or with one that neither branch covers, the ordinary frame
    // below is drawn.
    if (errors && r) {
        const char* plugin = r->get_name() ? r->get_name() : "";
        if (r->get_api_type() == 1) {
            r->set_viewport(w->renderer_gpu, 0, 0, w->render_width, w->render_height);
            r->set_scissor(w->renderer_gpu, 0, 0, w->render_width, w->render_height);
            r->clear_color_buffer(0.9f, 0.25f, 0.25f, 1.0f);
            return r->render_window_display_framebuffer(w->renderer_gpu, w->render_window) == 1;
        }
        // Only the OpenGL renderer is built here; the others show nothing of their own.
        if (strcmp(plugin, "Direct3D12") == 0) return true;
    }
    return app.core3d_render_frame_v3(w->window3d_id, frame_time, swap, true, true) == 1;
}

// Raises the flags from the newest window to the oldest and returns how many windows there are. It
// does not wait: the windows may still be rendering when it returns.
int KSLAPP_Demo::request_stop_all_windows() {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        (*it)->stop = true;
    return static_cast<int>(windows.size());
}

// Leaves a request for render_frame() and returns whether it did. A window that is not ready, or a
// size equal to the last one asked for, is turned down: after 640x480 a second 640x480 gives
// false.
bool KSLAPP_Demo::request_window_resize(KSLAPP_Window* w, int width, int height) {
    if (!w || !w->ready || (width == w->pending_width && height == w->pending_height)) return false;
    w->pending_width = width;
    w->pending_height = height;
    // Both numbers go into one atomic value, so the render side cannot pair the width of one
    // request with the height of another. It is stored last because it is what sets off the
    // resize.
    w->resize_pending = kslapp_pack_size(width, height);
    return true;
}

// Only notes the position in the record; no window is moved here.
bool KSLAPP_Demo::set_window_position(KSLAPP_Window* w, int x, int y) {
    if (!w || !w->ready) return false;
    w->position_x = x;
    w->position_y = y;
    return true;
}

// This and the mouse calls below run through kslapp_on_engine_window(), which supplies the
// engine's id for the window. True says only that a window was given, not that the engine took the
// event.
bool KSLAPP_Demo::forward_mouse_down(KSLAPP_Window* w, int button, int x, int y, unsigned flags) {
    if (!w) return false;
    kslapp_on_engine_window(w, [&](int id) {
        g_app->core3d_event_mouse_down(id, static_cast<ksl::INPUT_MOUSE_BUTTON>(button), x, y, flags);
    });
    return true;
}

bool KSLAPP_Demo::forward_mouse_up(KSLAPP_Window* w, int button, int x, int y, unsigned flags) {
    if (!w) return false;
    kslapp_on_engine_window(w, [&](int id) {
        g_app->core3d_event_mouse_up(id, static_cast<ksl::INPUT_MOUSE_BUTTON>(button), x, y, flags);
    });
    return true;
}

bool KSLAPP_Demo::forward_mouse_move(KSLAPP_Window* w, int x, int y, unsigned flags) {
    if (!w) return false;
    kslapp_on_engine_window(w, [&](int id) { g_app->core3d_event_mouse_move(id, x, y, flags); });
    return true;
}

bool KSLAPP_Demo::forward_mouse_move_with_delta(KSLAPP_Window* w, int x, int y, unsigned flags, int dx,
                                                int dy) {
    if (!w) return false;
    kslapp_on_engine_window(
        w, [&](int id) { g_app->core3d_event_mouse_move_with_delta(id, x, y, flags, dx, dy); });
    return true;
}

bool KSLAPP_Demo::forward_mouse_wheel(KSLAPP_Window* w, int x, int y, int delta, unsigned flags) {
    if (!w) return false;
    kslapp_on_engine_window(w, [&](int id) { g_app->core3d_event_mouse_wheel(id, x, y, delta, flags); });
    return true;
}

// The joystick calls do not look at the window, so null is accepted. The engine gets 0 as first
// argument and the rest unchanged.
bool KSLAPP_Demo::forward_joystick_button(KSLAPP_Window*, int a, int b, int c) {
    g_app->core3d_event_joystick_button_state(0, a, b, c);
    return true;
}

bool KSLAPP_Demo::forward_joystick_move(KSLAPP_Window*, int a, float x, float y) {
    g_app->core3d_event_joystick_move(0, a, x, y);
    return true;
}

bool KSLAPP_Demo::forward_joystick_zmove(KSLAPP_Window*, int a, float z) {
    g_app->core3d_event_joystick_zmove(0, a, z);
    return true;
}

// Compares the engine's signal at the moment of the call and does not reset it here, so the answer
// can change from one call to the next.
bool KSLAPP_Demo::signal_equals_100() {
    return g_app->core3d_get_signal() == 100;
}
bool KSLAPP_Demo::signal_equals_101() {
    return g_app->core3d_get_signal() == 101;
}

bool KSLAPP_Demo::post_signal(int value) {
    g_app->core3d_post_signal(value);
    return true;
}

int reserved_query_1(int, int) {
    return 0;
}
int reserved_query_2(int, int) {
    return 0;
}
