// QR codes of the scripting API over the core's QR service.
#include "api/utils/ksl_api_utils_qrcode.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_texture.h"
#include "ksl_window3d.h"

#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "periphery/ksc_qrcode.h"

// A return of 1 does not tell whether a code was found, so callers should preset the outputs and
// look for a change.
KSL_API_C int ksl_utils_qr_code_scan(int texture_id, int threshold, int* length, char* payload,
                                     int* corners) {
    if (!length || !payload || !corners) return 0;
    auto* texture = static_cast<ksc::Texture*>(ksl::api::find_texture(0, texture_id));
    if (!texture) return 0;
    return ksc::qrcode::scan_v2(texture->get_data_ptr(), threshold, length, payload, corners);
}

KSL_API_C int ksl_utils_qr_code_gen(const char* text, int* texture_id, int ecc_level) {
    // Tested before the node is created, so a thread that cannot make GPU objects leaves nothing
    // to undo.
    if (!text || !ksl::api::gpu_can_make(ksl::api::window(0))) return 0;
    ksl::Window3D* window = nullptr;
    ksl::SceneNode* node = ksl::api::create_node(
        0, true, [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_texture(nullptr); },
        &window);
    if (!node) return 0;
    auto* texture = static_cast<ksc::Texture*>(node->get_KSC_node());
    // By now create_node has made the node, so a failed drawing has to go through undo_create,
    // whose value becomes the result.
    if (!texture || !ksc::qrcode::gen_v1(text, texture->get_data_ptr(), ecc_level))
        return ksl::api::undo_create(node);
    ksc::TextureMgr::get()->add_texture(texture);
    // Mipmaps and compression are settled before the upload below, which is the step that sends
    // the pixels to the GPU.
    texture->gen_mipmaps(false);
    texture->set_gpu_compression_state(false);
    texture->upload(window->get_renderer(), 0, false);
    node->set_compiled(true);
    return ksl::api::created(node, texture_id);
}

namespace ksl {
namespace api {

int utils_qr_code_scan(int texture_id, int threshold, char* payload, int* length, int* corners) {
    *length = QR_SCAN_CAPACITY;
    // `length` carries the buffer size in and the byte count out. If it still equals
    // QR_SCAN_CAPACITY afterwards, no code was read.
    return ksl_utils_qr_code_scan(texture_id, threshold, length, payload, corners);
}

} // namespace api
} // namespace ksl
