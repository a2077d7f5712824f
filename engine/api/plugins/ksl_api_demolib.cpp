/*
 * Runs the two demos of the DemoLib plug-in, Strovik and Julia4D, for a window given by id. The
 * initialisers that start a demo acquire the plug-in, while rendering, computing, queries,
 * settings and cleanup only peek at it, so a demo is initialised first. Window, camera and texture
 * ids are turned into engine objects here, and the demos' own state stays behind the plug-in
 * interface. Initialisation also hands the plug-in the engine's progress-bar functions and divides
 * the caller's progress amount among its steps.
 */
#include "api/plugins/ksl_api_demolib.h"

#include "api/ksl_api_frame.h"
#include "api/common/ksl_api_plugin_calls.h"
#include "api/common/ksl_api_texture_making.h"
#include "api/common/ksl_api_progress_bar.h"

#include "ksl_engine_services.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_utils_file.h"
#include "gpu/ksc_texture.h"
#include "objects/ksc_camera.h"
#include "api/plugins/iface/ksc_demolib_plugin.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

ksc::DemoLibPlugin* acquire() {
    return ksl::api::plugin_as<ksc::DemoLibPlugin>(ksl_demolib_get_plugin());
}

ksc::DemoLibPlugin* peek() {
    return ksl::api::plugin_as<ksc::DemoLibPlugin>(ksl_demolib_peek_plugin());
}

// The loaded plug-in and the window's renderer; null when either is missing.
ksc::DemoLibPlugin* peek_with_renderer(int window, ksc::Renderer** renderer) {
    // Without a plug-in the renderer output is not written, which is why callers start theirs at
    // null.
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return nullptr;
    *renderer = ksl::api::renderer(window);
    // Both conditions are folded into the one returned pointer, so callers need a single test
    // before using either.
    return *renderer ? plugin : nullptr;
}

ksc::Texture* texture_of(ksl::Window3D* window, int id) {
    return static_cast<ksc::Texture*>(ksl::api::find_texture_in(window, id));
}

// The name as written when absolute, else in the demo's directory.
std::string demo_path(const char* name, bool absolute) {
    // The name must not be null, since a std::string cannot be built from one; both callers test
    // it first.
    if (absolute) return name;
    const char* dir = ksl::api::core() ? ksl::api::core()->get_scenegraph_directory() : nullptr;
    // Directory and name are joined with no separator between them: "demos/" and "a.txt" give
    // "demos/a.txt". With no core or no directory, the name is used alone.
    return std::string(dir ? dir : "") + name;
}

void hand_progress_calls(ksc::DemoLibPlugin* plugin) {
    // Must run before the plug-in calls that take a progress share, so that they have functions to
    // report through. The third callback is left null.
    plugin->set_progress_callbacks(ksl_utils_progress_bar_set_params, ksl_utils_progress_bar_inc, nullptr);
}

// Each listed device of the platform that has no texture yet gets a new RGBA texture of the window.
void give_devices_textures(ksc::DemoLibPlugin* plugin, ksl::Window3D* window, int window_id,
                           unsigned platform, unsigned length, unsigned width, unsigned height) {
    constexpr int kRgba8 = 3;
    for (unsigned i = 0; i < length; ++i) {
        int id = 0;
        // A device whose texture cannot be created or found is passed over and the loop goes on;
        // the caller is not told.
        if (!ksl_texture_create_2d(window_id, &id, width, height, kRgba8, false)) continue;
        ksc::Texture* texture = texture_of(window, id);
        if (!texture) continue;
        // The position itself is the fallback device number, used if the plug-in writes nothing
        // into it.
        unsigned device = i;
        // Translates a list position to a device number: if the list holds 2 at position 0, the
        // first texture goes to device 2.
        plugin->julia4d_cl_device_indices_get_value(platform, i, &device);
        plugin->julia4d_attach_device_texture(platform, device, texture);
    }
}

} // namespace

// ---- Strovik ----

bool ksl_demolib_strovik_init(int window, unsigned a, unsigned b, int c, int d, float e, const char* path,
                              bool absolute, float f, float g, int h, float progress) {
    // The window is checked first, so an unknown id does not acquire the plug-in.
    if (!ksl::api::window(window)) return false;
    ksc::DemoLibPlugin* plugin = acquire();
    if (!plugin) return false;
    hand_progress_calls(plugin);
    // The settings go in before the data is loaded and before any stage runs.
    plugin->strovik_settings(a, b, c, d, e);
    ksc::Renderer* renderer = ksl::api::renderer(window);
    // The shares 0.1, 0.5, 0.3 and 0.1 add up to the whole amount: a progress of 50 is spent as 5,
    // 25, 15 and 5.
    ksl_utils_progress_bar_inc(progress * 0.1f, "Strovik - initializing...");
    // A null path skips loading and is no error. The path string is a temporary that lives only
    // until this call returns.
    if (path && !plugin->strovik_load_data(renderer, demo_path(path, absolute).c_str())) return false;
    // The stages run in a fixed order and the first failure ends the start, so the later stages
    // and the closing message are skipped.
    if (!plugin->strovik_first_stage(renderer, progress * 0.5f)) return false;
    if (!plugin->strovik_second_stage(renderer, progress * 0.3f)) return false;
    ksl_utils_progress_bar_inc(progress * 0.1f, nullptr);
    if (!plugin->strovik_third_stage(renderer)) return false;
    // The integer h goes first here, ahead of f and g, unlike in this function's own parameter
    // list.
    if (!plugin->strovik_last_stage(h, f, g)) return false;
    // This last step is a fixed 10, added on top of the caller's progress amount.
    ksl_utils_progress_bar_inc(10.0f, "Strovik - initialization done");
    return true;
}

int ksl_demolib_strovik_render(int window, float t, int camera) {
    ksc::Renderer* renderer = nullptr;
    ksc::DemoLibPlugin* plugin = peek_with_renderer(window, &renderer);
    if (!plugin) return 0;
    auto* found = static_cast<ksc::Camera*>(ksl::api::find_camera(window, camera));
    // The plug-in takes the camera before the time, the reverse of this function's order.
    plugin->strovik_render(renderer, found, t);
    return 1;
}

int ksl_demolib_strovik_cleanup(int window) {
    ksc::Renderer* renderer = nullptr;
    ksc::DemoLibPlugin* plugin = peek_with_renderer(window, &renderer);
    if (!plugin) return 0;
    plugin->strovik_cleanup(renderer);
    return 1;
}

// ---- Julia4D ----

bool ksl_demolib_julia4d_init_from_memory(int window, unsigned platform, unsigned width, unsigned height,
                                          const char* source, unsigned size, int flag, int texture,
                                          float progress) {
    // An empty source is refused before anything is acquired. This also covers an empty file and a
    // null Lua string, which arrive here with size 0.
    if (!source || size == 0) return false;
    ksc::DemoLibPlugin* plugin = acquire();
    if (!plugin) return false;
    ksl::Window3D* target = ksl::api::window(window);
    if (!target) return false;
    ksc::Renderer* renderer = target->get_renderer();
    // The texture is optional. When the id finds none, the null pointer leads to one texture per
    // device below.
    ksc::Texture* found = texture_of(target, texture);
    // Compute support is prepared before any platform or device is asked for.
    if (!plugin->julia4d_prepare_compute()) return false;
    // Starts at 0, so if the query writes nothing, every platform number is refused below.
    unsigned platforms = 0;
    plugin->julia4d_get_num_cl_platforms(&platforms);
    // Platforms count from 0: with two of them, 0 and 1 pass and 2 is refused.
    if (platform >= platforms) return false;
    unsigned length = 0;
    plugin->julia4d_cl_device_indices_get_length(platform, &length);
    // A length of 0 means that no device list has been set up, so one is made with room for all
    // the platform's devices. A list the caller prepared through the cl_device_indices functions
    // is kept.
    if (length == 0) {
        plugin->julia4d_get_num_cl_devices(platform, &length);
        plugin->julia4d_cl_device_indices_init(platform, length);
    }
    // Comes after the device list is settled, because the textures are handed out by list
    // position.
    if (!found) give_devices_textures(plugin, target, window, platform, length, width, height);
    // A fifth of the progress is reported here and the rest is left to the plug-in: 50 splits into
    // 10 and 40.
    ksl_utils_progress_bar_inc(progress * 0.2f, "Julia4D - initializing...");
    hand_progress_calls(plugin);
    return plugin->julia4d_init(renderer, target->get_render_window(), platform, width, height, source, size,
                                flag != 0, found, progress * 0.8f);
}

bool ksl_demolib_julia4d_init_from_file(int window, unsigned platform, unsigned width, unsigned height,
                                        const char* file, int absolute, int flag, int texture,
                                        float progress) {
    if (!file) return false;
    // Only a regular text file within the text cap (a FIFO, folder or device is refused and named).
    unsigned size = 0;
    // The size is returned separately and passed on with the bytes, so the source's length does
    // not depend on a terminator.
    unsigned char* source = ksc::utils::file_content_read_capped(demo_path(file, absolute != 0).c_str(),
                                                                 ksl::Utils::MAX_TEXT_FILE_SIZE, &size, true);
    if (!source) return false;
    // The result is held in a variable so that the buffer is freed after success and failure
    // alike.
    const bool started = ksl_demolib_julia4d_init_from_memory(
        window, platform, width, height, reinterpret_cast<char*>(source), size, flag, texture, progress);
    // Freed only once initialisation has returned, because the plug-in reads the source directly
    // from this buffer.
    ksc::utils::file_content_free(source);
    return started;
}

bool ksl_demolib_julia4d_init_from_dynlib(int, unsigned, unsigned, unsigned, const char*, bool, const char*,
                                          int, int, float) {
    return false;
}

int ksl_demolib_julia4d_compute(int window, float t, int texture) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    ksl::Window3D* target = ksl::api::window(window);
    if (!target) return 0;
    // The window had to be found first, since both the renderer and the texture lookup depend on
    // it.
    return plugin->julia4d_compute(target->get_renderer(), t, texture_of(target, texture)) ? 1 : 0;
}

int ksl_demolib_julia4d_cleanup(int window) {
    ksc::Renderer* renderer = nullptr;
    ksc::DemoLibPlugin* plugin = peek_with_renderer(window, &renderer);
    if (!plugin) return 0;
    plugin->julia4d_cleanup(renderer);
    return 1;
}

// ---- Queries: the window is not used ----

int ksl_demolib_julia4d_get_num_cl_platforms(int, unsigned* count) {
    ksc::DemoLibPlugin* plugin = peek();
    // The output pointer goes straight to the plug-in. A missing plug-in and a query it answers
    // with false both give 0, so the caller cannot tell them apart.
    return plugin && plugin->julia4d_get_num_cl_platforms(count) ? 1 : 0;
}

int ksl_demolib_julia4d_get_cl_platform_name(int, unsigned platform, char* name) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_get_cl_platform_name(platform, name) ? 1 : 0;
}

int ksl_demolib_julia4d_cl_get_num_devices_by_type(int, unsigned platform, int type, unsigned* count) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_cl_get_num_devices_by_type(platform, type, count) ? 1 : 0;
}

int ksl_demolib_julia4d_get_num_cl_devices(int, unsigned platform, unsigned* count) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_get_num_cl_devices(platform, count) ? 1 : 0;
}

int ksl_demolib_julia4d_cl_get_device_type(int, unsigned platform, unsigned device, int* type) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_cl_get_device_type(platform, device, type) ? 1 : 0;
}

int ksl_demolib_julia4d_get_cl_device_name(int, unsigned platform, unsigned device, char* name) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_get_cl_device_name(platform, device, name) ? 1 : 0;
}

int ksl_demolib_julia4d_get_cl_device_config(int, unsigned platform, unsigned device, unsigned* a,
                                             unsigned* b) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_get_cl_device_config(platform, device, a, b) ? 1 : 0;
}

int ksl_demolib_julia4d_get_cl_device_texture_id(int, unsigned platform, unsigned device, int* id) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_get_cl_device_texture_id(platform, device, id) ? 1 : 0;
}

int ksl_demolib_julia4d_cl_device_indices_init(int, unsigned platform, unsigned count) {
    ksc::DemoLibPlugin* plugin = peek();
    // To choose devices, call this with the number wanted, then set each position, and do both
    // before initialising Julia4D. Initialisation builds its own list only when the plug-in
    // reports a length of 0.
    return plugin && plugin->julia4d_cl_device_indices_init(platform, count) ? 1 : 0;
}

int ksl_demolib_julia4d_cl_device_indices_set_value(int, unsigned platform, unsigned position,
                                                    unsigned value) {
    ksc::DemoLibPlugin* plugin = peek();
    return plugin && plugin->julia4d_cl_device_indices_set_value(platform, position, value) ? 1 : 0;
}

int ksl_demolib_julia4d_cl_device_indices_get_value(int, unsigned platform, unsigned position,
                                                    unsigned* value) {
    ksc::DemoLibPlugin* plugin = peek();
    // Reads the same list that initialisation uses to match textures to devices.
    return plugin && plugin->julia4d_cl_device_indices_get_value(platform, position, value) ? 1 : 0;
}

// ---- Settings ----

int ksl_demolib_julia4d_set_current_cl_platform(unsigned platform) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    // The settings calls read no answer from the plug-in, so their 1 means only that it was there
    // to be called.
    plugin->julia4d_set_current_cl_platform(platform);
    return 1;
}

int ksl_demolib_julia4d_update_render_params(int a, int b, int c, int d, float e, int f) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    // The plug-in takes f before e: e = 0.5 and f = 3 go on as 3, 0.5. Numbers convert silently
    // between int and float, so a wrong order here would still compile.
    plugin->julia4d_update_render_params(a, b, c, d, f, e);
    return 1;
}

int ksl_demolib_julia4d_update_global_params(int a, int b) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    plugin->julia4d_update_global_params(a, b);
    return 1;
}

int ksl_demolib_julia4d_update_device_params(unsigned device, float* values, float f) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    plugin->julia4d_update_device_params(device, values, f);
    return 1;
}

int ksl_demolib_julia4d_update_light_params(float* values) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    plugin->julia4d_update_light_params(values);
    return 1;
}

int ksl_demolib_julia4d_update_camera_params(float* a, float* b) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    plugin->julia4d_update_camera_params(a, b);
    return 1;
}

int ksl_demolib_julia4d_update_mu_params(float* values) {
    ksc::DemoLibPlugin* plugin = peek();
    if (!plugin) return 0;
    plugin->julia4d_update_mu_params(values);
    return 1;
}

namespace ksl::api {

bool demolib_strovik_init(int window, unsigned a, unsigned b, int c, int d, float e, const char* path,
                          bool absolute, int f, int g, int h, float progress) {
    // Takes f and g as whole numbers and widens them to the floats that the C function expects;
    // everything else passes through unchanged.
    return ksl_demolib_strovik_init(window, a, b, c, d, e, path, absolute, static_cast<float>(f),
                                    static_cast<float>(g), h, progress);
}

bool demolib_julia4d_init_from_source(int window, unsigned platform, unsigned width, unsigned height,
                                      const char* source, int flag, int texture, float progress) {
    // The length leaves out the terminator, so "abc" gives 3. A null source must not reach strlen;
    // it gets size 0 and is refused by the call below.
    const unsigned size = source ? static_cast<unsigned>(std::strlen(source)) : 0;
    return ksl_demolib_julia4d_init_from_memory(window, platform, width, height, source, size, flag, texture,
                                                progress);
}

} // namespace ksl::api
