/*
 * Turns a window id and node id into the texture's data record, writing only on success.
 */
#include "api/common/ksl_api_plugin_calls.h"

#include "gpu/ksc_texture.h"

namespace ksl::api {

int plugin_target(int window_id, int id, ksc::TextureData** out) {
    ksc::Texture* texture = static_cast<ksc::Texture*>(find_texture(window_id, id));
    if (!texture || !out) return 0;
    *out = texture->get_data_ptr();
    return 1;
}

} // namespace ksl::api
