// Node caches of the engine kernel: scene and core nodes of the engine core's current scene, or of
// one window's view of it, found by id or name; typed fetches hand a core node out only when its
// type passes.
#include "ksl_kernel.h"

#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_window3d.h"

#include "base/ksc_node.h"

namespace ksl {

namespace {

// Walks from the kernel to the core, its current scene and that scene's data on every call and
// keeps nothing, so a lookup made after the current scene changes reads the new one. A missing
// core or scene ends in null, which leaves callers one pointer to test.
SceneData* current_scene_data() {
    Core3D* core = Kernel::get()->get_core3d();
    Scene3D* scene = core ? core->get_scene3d() : nullptr;
    return scene ? scene->get_scene_data() : nullptr;
}

// Goes through the window instead of the core's current scene, so the result depends on the window
// id and not on which scene is current. An id for which the core returns no window gives null.
SceneData* window_scene_data(int window_id) {
    Core3D* core = Kernel::get()->get_core3d();
    Window3D* window = core ? core->get_win3d(window_id) : nullptr;
    return window ? window->get_scene_data() : nullptr;
}

// A lookup on the current scene's registry; null without one.
template <typename Find> auto in_current_scene(Find find) -> decltype(find(nullptr)) {
    // The nullptr in the decltype is never evaluated: it only names the lambda's result type, so
    // each typed getter returns its own node type without a cast.
    SceneData* data = current_scene_data();
    return data ? find(data) : nullptr;
}

} // namespace

// The core picks the scene data that takes the node. The pointer is passed on untested, and 0 also
// stands for a missing core.
int Kernel::add_KSC_node_to_cache(ksc::Node* node) {
    Core3D* core = get_core3d();
    return core ? core->add_ksc_node_to_scene_data_cache(node) : 0;
}

int Kernel::remove_KSC_node_from_cache(ksc::Node* node) {
    Core3D* core = get_core3d();
    return core ? core->remove_ksc_node_from_scene_data_cache(node) : 0;
}

ksc::Node* Kernel::fetch_KSC_node_from_cache(int id) {
    SceneData* data = current_scene_data();
    return data ? data->get_KSC_node(id) : nullptr;
}

ksc::Node* Kernel::fetch_win3d_KSC_node_from_cache(int window_id, int id) {
    SceneData* data = window_scene_data(window_id);
    return data ? data->get_KSC_node(id) : nullptr;
}

SceneNode* Kernel::fetch_scene_node_from_cache(int id) {
    SceneData* data = current_scene_data();
    return data ? data->get_node(id) : nullptr;
}

SceneNode* Kernel::fetch_win3d_scene_node_from_cache(int window_id, int id) {
    SceneData* data = window_scene_data(window_id);
    return data ? data->get_node(id) : nullptr;
}

SceneNode* Kernel::fetch_scene_node_from_cache(const char* name) {
    SceneData* data = current_scene_data();
    // The condition groups as (data && name), so a null name gives null before get_node is
    // reached.
    return data && name ? data->get_node(name) : nullptr;
}

SceneNode* Kernel::fetch_win3d_scene_node_from_cache(int window_id, const char* name) {
    SceneData* data = window_scene_data(window_id);
    return data && name ? data->get_node(name) : nullptr;
}

SceneNode* Kernel::find_scene_node(int id) {
    return fetch_scene_node_from_cache(id);
}

SceneNode* Kernel::find_scene_node(const char* name) {
    return fetch_scene_node_from_cache(name);
}

SceneNode* Kernel::get_scene_node(int id) {
    return fetch_scene_node_from_cache(id);
}

// The type is settled by the SceneData getter here, while the fetch_KSC functions look up any node
// and filter it afterwards.
SceneNode* Kernel::get_node_object(int id) {
    return in_current_scene([id](SceneData* d) { return d->get_object(id); });
}

SceneNodeGpuProgram* Kernel::get_node_gpu_program(int id) {
    return in_current_scene([id](SceneData* d) { return d->get_gpu_program(id); });
}

SceneNodeTexture* Kernel::get_node_texture(int id) {
    return in_current_scene([id](SceneData* d) { return d->get_texture(id); });
}

SceneNodeCamera* Kernel::get_node_camera(int id) {
    return in_current_scene([id](SceneData* d) { return d->get_camera(id); });
}

SceneNodeMesh* Kernel::get_node_mesh(int id) {
    return in_current_scene([id](SceneData* d) { return d->get_mesh(id); });
}

// No scene makes fonts yet, so this finds none until they exist.
SceneNodeFont* Kernel::get_node_font(int id) {
    return in_current_scene([id](SceneData* d) { return d->get_font(id); });
}

// Each entry of the .inc becomes one function, and the header declares them from the same list, so
// both stay in step. The per_window field is not used in this expansion.
#define KSL_KERNEL_FETCH(name, type, derived, per_window)                                                    \
    ksc::Node* Kernel::fetch_KSC_##name(int id) {                                                            \
        return node_if_type(fetch_KSC_node_from_cache(id), ksc::type, derived);                              \
    }
#include "ksl_kernel_node_caches.inc"
#undef KSL_KERNEL_FETCH

// The lookup's result goes in unchecked, so node_if_type must accept null. The last argument is
// what the macro calls derived: true for objects, false for the three fetches below.
ksc::Node* Kernel::fetch_win3d_KSC_object(int window_id, int id) {
    return node_if_type(fetch_win3d_KSC_node_from_cache(window_id, id), ksc::NODE_TYPE_OBJECT, true);
}

ksc::Node* Kernel::fetch_win3d_KSC_texture(int window_id, int id) {
    return node_if_type(fetch_win3d_KSC_node_from_cache(window_id, id), ksc::NODE_TYPE_TEXTURE, false);
}

ksc::Node* Kernel::fetch_win3d_KSC_vertex_pool(int window_id, int id) {
    return node_if_type(fetch_win3d_KSC_node_from_cache(window_id, id), ksc::NODE_TYPE_VERTEX_POOL, false);
}

ksc::Node* Kernel::fetch_win3d_KSC_font(int window_id, int id) {
    return node_if_type(fetch_win3d_KSC_node_from_cache(window_id, id), ksc::NODE_TYPE_FONT, false);
}

} // namespace ksl
