/*
 * Forwards scanner calls to the plug-in after one common check. Apart from creation, each exported
 * call goes through scanner_of, which matches the id and finds the window's renderer before the
 * plug-in is touched. Both scan calls share one helper that differs only in the method it picks.
 * The window clean-up notice bypasses the check, since it is handed the plug-in and renderer
 * directly.
 */
#include "api/plugins/ksl_api_as.h"

#include "api/common/ksl_api_plugin_calls.h"

#include "api/common/ksl_api_plugin_notices.h"

#include "gpu/ksc_renderer.h"
#include "api/plugins/iface/ksc_artifact_scanner_plugin.h"

namespace {

// The loaded scanner when `scanner` is its id, with the window's renderer; null otherwise.
ksc::ArtifactScannerPlugin* scanner_of(int window, int scanner, ksc::Renderer** renderer) {
    // Peeking keeps a call with a stale id from loading the plug-in.
    auto* plugin = ksl::api::plugin_as<ksc::ArtifactScannerPlugin>(ksl_as_peek_plugin());
    if (!plugin || plugin->getid() != scanner) return nullptr;
    *renderer = ksl::api::renderer(window);
    // `renderer` is written only after the id has matched, which is why callers start it at null.
    return *renderer ? plugin : nullptr;
}

int scan(int window, int scanner, bool flag, int* count, bool threaded) {
    ksc::Renderer* renderer = nullptr;
    ksc::ArtifactScannerPlugin* plugin = scanner_of(window, scanner, &renderer);
    if (!plugin) return 0;
    if (threaded)
        plugin->scan_threaded(renderer, flag);
    else
        plugin->scan(renderer, flag);
    // Read after either scan method has returned.
    if (count) *count = plugin->get_num_artifacts();
    return 1;
}

} // namespace

// The window is ignored: the id belongs to the plug-in, not to a window.
int ksl_as_create(int, int* id) {
    ksc::Plugin* plugin = ksl::api::plugin_as<ksc::ArtifactScannerPlugin>(ksl_as_get_plugin());
    if (!plugin) return 0;
    if (id) *id = plugin->getid();
    return 1;
}

int ksl_as_set_render_target(int window, int scanner, int target) {
    ksc::Renderer* renderer = nullptr;
    ksc::ArtifactScannerPlugin* plugin = scanner_of(window, scanner, &renderer);
    if (!plugin) return 0;
    plugin->set_render_target(renderer->gpu_render_target_get(target));
    return 1;
}

int ksl_as_scan(int window, int scanner, bool flag, int* count) {
    return scan(window, scanner, flag, count, false);
}

int ksl_as_scan_threaded(int window, int scanner, bool flag, int* count) {
    return scan(window, scanner, flag, count, true);
}

// The renderer is looked up only to require an existing window; the reset itself does not use it.
int ksl_as_reset(int window, int scanner) {
    ksc::Renderer* renderer = nullptr;
    ksc::ArtifactScannerPlugin* plugin = scanner_of(window, scanner, &renderer);
    if (!plugin) return 0;
    plugin->reset();
    return 1;
}

int ksl_as_cleanup(int window, int scanner) {
    ksc::Renderer* renderer = nullptr;
    ksc::ArtifactScannerPlugin* plugin = scanner_of(window, scanner, &renderer);
    if (!plugin) return 0;
    plugin->cleanup(renderer);
    return 1;
}

namespace ksl {

void api::notice_window_cleanup(ksc::Plugin* scanner, ksc::Renderer* renderer) {
    if (auto* plugin = api::plugin_as<ksc::ArtifactScannerPlugin>(scanner)) plugin->cleanup(renderer);
}

} // namespace ksl
