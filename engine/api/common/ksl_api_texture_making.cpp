/*
 * Makes a texture node, testing first whether the thread can upload, so that a refusal has nothing
 * to undo.
 */
#include "api/common/ksl_api_texture_making.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_texture.h"

#include "gpu/ksc_texture.h"

namespace ksl::api {

bool begin_texture(int window_id, TextureMaking* m, bool uploads) {
    Window3D* target = window(window_id);
    if (uploads && target && !gpu_can_make(target)) return false;
    m->node = create_node(
        window_id, true, [](CoreServices* c) { return c->_scene_graph_create_default_node_texture(nullptr); },
        &m->window);
    if (!m->node) return false;
    m->texture = static_cast<ksc::Texture*>(m->node->get_KSC_node());
    // The node already exists here, so it is undone before answering false.
    if (!m->texture || !m->window) {
        undo_create(m->node);
        return false;
    }
    return true;
}

} // namespace ksl::api
