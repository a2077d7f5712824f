// Lights of the scripting API: thin calls over the core light of the window's node.
#include "api/scene/ksl_api_light.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_window3d.h"

#include "base/ksc_vec.h"
#include "gpu/ksc_renderer.h"
#include "objects/ksc_light.h"

namespace {

// The cast checks nothing itself; it relies on find_light answering only nodes that are lights.
// Null passes through, so each caller tests the result.
ksc::Light* find(int window_id, int id) {
    return static_cast<ksc::Light*>(ksl::api::find_light(window_id, id));
}

// Maps x, y, z, w to r, g, b, a. Any output may be null to skip that component, and the answer is
// 1 regardless, so the getters can return it directly.
int get_color(const ksc::vec4& c, float* r, float* g, float* b, float* a) {
    if (r) *r = c.x;
    if (g) *g = c.y;
    if (b) *b = c.z;
    if (a) *a = c.w;
    return 1;
}

} // namespace

KSL_API_C int ksl_light_create(int window_id, int* id) {
    ksl::SceneNode* node = ksl::api::create_node(window_id, false, [](ksl::CoreServices* c) {
        return c->_scene_graph_create_default_node_light(nullptr);
    });
    return node ? ksl::api::created(node, id) : 0;
}

// Goes through the exported calls in window 0, so the light is looked up again by its new id to
// receive the index. An id of 0 doubles as the failure answer.
int ksl::api::light_create_with_index(unsigned index) {
    int id = 0;
    if (!ksl_light_create(0, &id)) return 0;
    ksl_light_set_index(0, id, index);
    return id;
}

KSL_API_C int ksl_light_set_index(int window_id, int id, unsigned index) {
    ksc::Light* light = find(window_id, id);
    if (!light) return 0;
    light->set_index(index);
    return 1;
}

KSL_API_C int ksl_light_model_double_side(int window_id, int state) {
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    if (!renderer) return 0;
    renderer->light_model_double_side(state != 0);
    return 1;
}

// The light and the renderer come from the same window id, and both must exist before anything is
// sent.
KSL_API_C int ksl_light_bind(int window_id, int id) {
    ksc::Light* light = find(window_id, id);
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    if (!light || !renderer) return 0;
    light->bind(renderer);
    return 1;
}

// Makes the setter and getter of one colour. `name` is pasted into the exported names and into the
// core methods, so it must match a set_ and get_ pair of ksc::Light: `ambient` gives
// ksl_light_set_ambient, which calls light->set_ambient. Each getter writes nothing when the light
// is missing.
#define KSL_LIGHT_COLOR(name)                                                                                \
    KSL_API_C int ksl_light_set_##name(int window_id, int id, float r, float g, float b, float a) {          \
        ksc::Light* light = find(window_id, id);                                                             \
        if (!light) return 0;                                                                                \
        light->set_##name(r, g, b, a);                                                                       \
        return 1;                                                                                            \
    }                                                                                                        \
    KSL_API_C int ksl_light_get_##name(int window_id, int id, float* r, float* g, float* b, float* a) {      \
        ksc::Light* light = find(window_id, id);                                                             \
        return light ? get_color(light->get_##name(), r, g, b, a) : 0;                                       \
    }
KSL_LIGHT_COLOR(ambient)
KSL_LIGHT_COLOR(diffuse)
KSL_LIGHT_COLOR(specular)
#undef KSL_LIGHT_COLOR
