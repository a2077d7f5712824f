/*
 * Forwards overlay calls to the GPU monitor plug-in after turning window, font, program and camera
 * ids into the engine's objects. ksl_gpu_monitor_init comes first, because it alone acquires the
 * monitor; the rest peek and answer 0 until then. Calls that draw go through reach(), which yields
 * the plug-in together with the window's renderer. The viewport, colours, vsync status and GPU
 * data are held by the plug-in and not here, so they are not kept per window on this side.
 */
#include "api/plugins/ksl_api_gpumon.h"

#include "api/common/ksl_api_plugin_calls.h"
#include "api/common/ksl_api_plugins.h"
#include "ksl_window3d.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "api/plugins/iface/ksc_gpumon_plugin.h"
#include "objects/ksc_camera.h"
#include "text/ksc_font.h"

#include <cstdint>

namespace {

// The codes that init gives to select_source for its sources 1 and 2.
constexpr std::uint32_t kSourceMahm = 0x4D41484D;
constexpr std::uint32_t kSourceEphm = 0x4550484D;

// Null while the plug-in is absent; it does not load it.
ksc::GpuMonitor* peek() {
    return ksl::api::plugin_as<ksc::GpuMonitor>(ksl_gpumon_peek_plugin());
}

ksc::Font* font_of(int window, int id) {
    return static_cast<ksc::Font*>(ksl::api::find_font(window, id));
}

ksc::GpuProgram* program_of(int window, int id) {
    return static_cast<ksc::GpuProgram*>(ksl::api::find_gpu_program(window, id));
}

ksc::Camera* camera_of(int window, int id) {
    return static_cast<ksc::Camera*>(ksl::api::find_camera(window, id));
}

// The plug-in and the window's renderer, or false when either is missing.
bool reach(int window, ksc::GpuMonitor** plugin, ksc::Renderer** renderer) {
    *plugin = peek();
    // The window is looked up only when the plug-in is there. A true answer therefore also proves
    // that the window exists, and the draw calls rely on this when they use
    // ksl::api::window(window) without testing it again.
    ksl::Window3D* target = *plugin ? ksl::api::window(window) : nullptr;
    *renderer = target ? target->get_renderer() : nullptr;
    return *renderer != nullptr;
}

} // namespace

int ksl_gpu_monitor_init(int window, int source) {
    auto* plugin = ksl::api::plugin_as<ksc::GpuMonitor>(ksl_gpumon_get_plugin());
    // The plug-in is acquired before the window is looked up, so an unknown window answers 0 with
    // the plug-in already acquired.
    ksl::Window3D* target = plugin ? ksl::api::window(window) : nullptr;
    if (!target) return 0;
    // The source is chosen before the overlay is set up. Source 1 gives kSourceMahm, 2 gives
    // kSourceEphm and 3 gives 0, while 0 or a negative number skips the call and leaves the
    // plug-in's selection alone.
    if (source > 0) plugin->select_source(source == 1 ? kSourceMahm : source == 2 ? kSourceEphm : 0);
    return plugin->overlay_init(target->get_renderer());
}

int ksl_gpu_monitor_cleanup(int window) {
    ksc::GpuMonitor* plugin = nullptr;
    ksc::Renderer* renderer = nullptr;
    if (!reach(window, &plugin, &renderer)) return 0;
    // Release runs first; the answer of the call is that of the overlay's cleanup alone.
    plugin->release();
    return plugin->overlay_cleanup(renderer);
}

int ksl_gpu_monitor_get_num_gpus(unsigned* count) {
    // A null `count` is treated like a missing plug-in: 0.
    ksc::GpuMonitor* plugin = count ? peek() : nullptr;
    if (!plugin) return 0;
    *count = plugin->get_num_gpus();
    return 1;
}

int ksl_gpu_monitor_update_dynamic_data() {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin) return 0;
    plugin->update();
    return 1;
}

// The window id is ignored: the plug-in receives just the rectangle, so a later call replaces it
// whichever window is named.
int ksl_gpu_monitor_set_viewport(int, int x, int y, int width, int height) {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin) return 0;
    plugin->set_viewport(x, y, width, height);
    return 1;
}

int ksl_gpu_monitor_draw_gpu_info_simplified(int window, int font, int a, int b, int c) {
    ksc::GpuMonitor* plugin = nullptr;
    ksc::Renderer* renderer = nullptr;
    if (!reach(window, &plugin, &renderer)) return 0;
    ksc::Font* node = font_of(window, font);
    // The font is required here, whereas the v2, v3 and v4 panels pass on the result of their font
    // lookup as it is.
    if (!node) return 0;
    return plugin->draw_gpu_info_simplified(renderer, ksl::api::window(window)->get_render_window(), node, a,
                                            b, c);
}

int ksl_gpu_monitor_draw_gpu_data_v1(int window, int a, int b, int c, int d) {
    ksc::GpuMonitor* plugin = nullptr;
    ksc::Renderer* renderer = nullptr;
    if (!reach(window, &plugin, &renderer)) return 0;
    // The last argument is fixed at 1, so callers of this form cannot choose it.
    return plugin->draw_gpu_data_v1(renderer, a, b, c, d, 1);
}

int ksl_gpu_monitor_draw_gpu_data_v2(int window, int a, int b, int c, int d, int font) {
    ksc::GpuMonitor* plugin = nullptr;
    ksc::Renderer* renderer = nullptr;
    if (!reach(window, &plugin, &renderer)) return 0;
    return plugin->draw_gpu_data_v2(renderer, a, b, c, d, ksl::api::window(window)->get_render_window(),
                                    font_of(window, font));
}

int ksl_gpu_monitor_draw_gpu_data_v3(int window, int a, int b, int c, int d, int font, int program,
                                     int camera, float h, int e, int f, int g) {
    ksc::GpuMonitor* plugin = nullptr;
    ksc::Renderer* renderer = nullptr;
    if (!reach(window, &plugin, &renderer)) return 0;
    // The plug-in takes h after e, f and g, while the C call takes it before them. Int and float
    // convert silently into each other, so a mix-up in this order would still compile.
    return plugin->draw_gpu_data_v3(renderer, a, b, c, d, font_of(window, font), program_of(window, program),
                                    camera_of(window, camera), e, f, g, h);
}

int ksl_gpu_monitor_draw_gpu_data_v4(int window, int a, int b, int c, int d, int font, int program,
                                     int camera, float h, int e, int f, int g) {
    ksc::GpuMonitor* plugin = nullptr;
    ksc::Renderer* renderer = nullptr;
    if (!reach(window, &plugin, &renderer)) return 0;
    // Acquired only after reach() has succeeded, so the text plug-in is not loaded for a draw that
    // could not happen anyway.
    auto* text = ksl::api::plugin_as<ksc::FreeTypeGLPluginInterface>(ksl_ftgl_get_plugin());
    if (!text) return 0;
    return plugin->draw_gpu_data_v4(renderer, a, b, c, d, text, font_of(window, font),
                                    program_of(window, program), camera_of(window, camera), e, f, g, h);
}

int ksl_gpu_monitor_set_gpu_data_color(int window, unsigned index, float r, float g, float b, float a) {
    ksc::GpuMonitor* plugin = peek();
    // The core and the window are only conditions for the call. Neither is passed on, so the
    // colour applies to the plug-in as a whole.
    if (!plugin || !ksl::api::core() || !ksl::api::window(window)) return 0;
    return plugin->set_gpu_data_color(index, r, g, b, a);
}

// Answers 1 once the plug-in has been called, whereas ksl_gpu_monitor_set_gpu_data_color returns
// the plug-in's own answer.
int ksl_gpu_monitor_set_bkg_quad_color(int window, float r, float g, float b, float a) {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin || !ksl::api::core() || !ksl::api::window(window)) return 0;
    plugin->set_bkg_quad_color(r, g, b, a);
    return 1;
}

int ksl_gpu_monitor_set_bkg_quad_vertex_color(int window, unsigned vertex, float r, float g, float b,
                                              float a) {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin || !ksl::api::core() || !ksl::api::window(window)) return 0;
    plugin->set_bkg_quad_vertex_color(vertex, r, g, b, a);
    return 1;
}

// The window id is ignored, and without the plug-in `status` is left untouched.
int ksl_gpu_monitor_driver_settings_get_vsync_status(int, int* status) {
    ksc::GpuMonitor* plugin = peek();
    return plugin ? plugin->driver_settings_get_vsync_status(status) : 0;
}

int ksl_gpu_monitor_driver_settings_set_vsync_status(int, int status) {
    ksc::GpuMonitor* plugin = peek();
    return plugin ? plugin->driver_settings_set_vsync_status(status) : 0;
}
