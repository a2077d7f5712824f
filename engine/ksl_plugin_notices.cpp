/*
 * Forwards engine events to optional plug-in hooks: each notice tests the installed table, then
 * its own entry in it, and does nothing when either is null.
 */
#include "ksl_plugin_notices.h"

namespace ksl {

namespace {

// Constant-initialized: the hooks arrive from engine/api's static initializer while the library loads.
const PluginNotices* installed_notices = nullptr;

} // namespace

void plugin_notices_install(const PluginNotices* notices) {
    // Only the address is kept, not a copy, so a later install replaces the whole set and null
    // turns the notices off again.
    installed_notices = notices;
}

void plugin_notice_texture_release(ksc::Texture* texture) {
    if (installed_notices && installed_notices->texture_release) installed_notices->texture_release(texture);
}

void plugin_notice_window_cleanup(ksc::Plugin* scanner, ksc::Renderer* renderer) {
    if (installed_notices && installed_notices->window_cleanup)
        installed_notices->window_cleanup(scanner, renderer);
}

void plugin_notice_vr_frame_begin(ksc::Plugin* vr) {
    if (installed_notices && installed_notices->vr_frame_begin) installed_notices->vr_frame_begin(vr);
}

void plugin_notice_vr_frame_end(ksc::Plugin* vr) {
    if (installed_notices && installed_notices->vr_frame_end) installed_notices->vr_frame_end(vr);
}

} // namespace ksl
