/*
 * Hands each call on to the plug-in that ksl_spout_get_plugin gives, asked for afresh every time,
 * so no plug-in pointer or sender is kept here between calls. Window, texture and render target
 * ids are turned into engine objects first, and one that finds nothing ends the call with 0. A
 * sender has to be created first; the id it gets is what the send and kill calls pass on.
 */
#include "api/utils/ksl_api_utils_spout.h"
#include "api/common/ksl_api_plugin_calls.h"

#include "api/plugins/iface/ksc_spout_plugin.h"

#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"

using namespace ksl;

namespace {

ksc::SpoutPlugin* spout() {
    return api::plugin_as<ksc::SpoutPlugin>(ksl_spout_get_plugin());
}

ksc::Texture* texture_of(int window_id, int id) {
    return static_cast<ksc::Texture*>(api::find_texture(window_id, id));
}

} // namespace

int ksl_utils_spout_create_sender(int window_id, const char* name, int texture_id, int* sender) {
    ksc::SpoutPlugin* plugin = spout();
    if (!plugin || !name) return 0;
    ksc::Texture* texture = texture_of(window_id, texture_id);
    const ksc::TextureData* data = texture ? texture->get_data_ptr() : nullptr;
    if (!data) return 0;
    // The size is read from the texture once, here; the send calls pass on no size of their own.
    const int id = plugin->create_sender(name, static_cast<int>(data->get_width()),
                                         static_cast<int>(data->get_height()));
    // Written before the test below, so a call that answers 0 here has still stored the plug-in's
    // id.
    if (sender) *sender = id;
    return id > 0 ? 1 : 0;
}

int ksl_utils_spout_kill_sender(int, int sender) {
    ksc::SpoutPlugin* plugin = spout();
    return plugin ? plugin->kill_sender(sender) : 0;
}

int ksl_utils_spout_send_texture(int window_id, int sender, int texture_id) {
    ksc::SpoutPlugin* plugin = spout();
    if (!plugin) return 0;
    ksc::Texture* texture = texture_of(window_id, texture_id);
    return texture ? plugin->send_texture(sender, texture) : 0;
}

int ksl_utils_spout_send_texture_rt(int window_id, int sender, int render_target, uint32_t, int a, int b) {
    ksc::SpoutPlugin* plugin = spout();
    if (!plugin) return 0;
    ksc::Renderer* renderer = api::renderer(window_id);
    ksc::GpuRenderTarget* target = renderer ? renderer->gpu_render_target_get(render_target) : nullptr;
    if (!target) return 0;
    return plugin->send_texture_rt(sender, target->gl_get_color_texture(0), a, b);
}

int ksl_utils_spout_register_directshow_filter(bool flag) {
    ksc::SpoutPlugin* plugin = spout();
    return plugin ? plugin->register_directshow_filter(flag) : 0;
}
