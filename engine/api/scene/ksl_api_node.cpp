#include "api/scene/ksl_api_node.h"

#include "ksl_engine_services.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_window.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_node.h"
#include "objects/ksc_particle_system.h"
#include "gpu/ksc_renderer.h"

namespace {

using ksl::api::find_node;

ksl::SceneData* engine_scene_data() {
    ksl::CoreServices* engine = ksl::api::core();
    return engine ? engine->_get_scene_data(nullptr) : nullptr;
}

ksl::SceneNode* window_scene_node(int id) {
    return ksl::KernelServices::get()->fetch_win3d_scene_node_from_cache(0, id);
}

// A core node of window 0's view that `state` may be written into, for the render-flag getters.
int read_flag(int id, int* state, bool (ksc::Node::*flag)() const) {
    ksc::Node* node = find_node(0, id);
    if (!node || !state) return 0;
    *state = (node->*flag)() ? 1 : 0;
    return 1;
}

int write_flag(int id, int state, int recursive, void (ksc::Node::*flag)(bool, ksc::Node*)) {
    ksc::Node* node = find_node(0, id);
    if (!node) return 0;
    // With the node itself as the subtree root every descendant takes the flag too.
    (node->*flag)(state != 0, recursive > 0 ? node : nullptr);
    return 1;
}

// Core nodes that releasing `node` destroys (itself when `dies`, then each child only it holds)
// leave both core-node maps first, so that no later lookup by id hands out a freed node.
void forget_dying(ksc::Node* node, bool dies, ksl::SceneData* scene, ksl::SceneData* view) {
    if (!dies) return;
    scene->remove_KSC_node_everywhere(node);
    view->remove_KSC_node(node);
    for (unsigned i = 0; i < node->get_num_children(); ++i) {
        ksc::Node* child = node->get_child(i);
        forget_dying(child, child->get_ref() == 1, scene, view);
    }
}

// The emitters and actions of a particle system are reachable by id in every view: they go with it.
void forget_particle_parts(ksc::Node* node, ksl::SceneData* scene, ksl::SceneData* view) {
    if (!node || node->get_type() != ksc::NODE_TYPE_PARTICLE_SYSTEM) return;
    auto* system = static_cast<ksc::ParticleSystem*>(node);
    auto forget = [&](ksc::Node* part) {
        if (!part) return;
        scene->remove_KSC_node_everywhere(part);
        view->remove_KSC_node(part);
    };
    for (int i = 0; i < system->get_num_emitters(); ++i)
        forget(system->get_emitter_by_index(i));
    for (int i = 0; i < system->get_num_actions(); ++i)
        forget(system->get_action_by_index(i));
}

bool is_live_window(const ksl::Window3D* window) {
    ksl::CoreServices* engine = ksl::api::core();
    if (!engine || !window) return false;
    for (unsigned i = 0; const ksl::Window3D* w = engine->get_win3d_by_index(i); ++i)
        if (w == window) return true;
    return false;
}

// A script a host is running (the calling one included) and the node of a window that is rendered
// are in use further up the stack or on another thread: they are not killed. True with an error
// line for such a node.
bool refuse_running(ksl::SceneNode* node) {
    if (node->get_type() == ksl::SCENE_NODE_TYPE_SCRIPT &&
        static_cast<ksl::SceneNodeScript*>(node)->is_running()) {
        ksl::Utils::tracef_error("kz_node.kill - script %s is running: it is not killed.", node->get_name());
        return true;
    }
    if (node->get_type() == ksl::SCENE_NODE_TYPE_WINDOW &&
        is_live_window(static_cast<ksl::SceneNodeWindow*>(node)->get_win3d())) {
        ksl::Utils::tracef_error("kz_node.kill - window %s is being rendered: it is not killed.",
                                 node->get_name());
        return true;
    }
    return false;
}

// Another window's node is listed in every window's view and may be drawn on another thread right
// now; freeing it here would leave those views holding a freed node. Such a node (or one a window
// that ended handed over to the scene) is killed only by its own window, or once no other window
// lives. True with an error line for a node refused.
bool refuse_foreign(ksl::SceneNode* node, ksl::Window3D* window) {
    const int owner = node->get_owner_win3d_id();
    if (owner == window->getid()) return false;
    ksl::CoreServices* engine = ksl::api::core();
    const ksl::Window3D* other = nullptr;
    const ksl::Window3D* maker = nullptr;
    for (unsigned i = 0; const ksl::Window3D* w = engine->get_win3d_by_index(i); ++i) {
        if (w == window) continue;
        if (!other) other = w;
        if (w->getid() == owner) maker = w;
    }
    if (!other) return false;
    if (maker)
        ksl::Utils::tracef_error(
            "kz_node.kill - node %s belongs to window %s, which lives on: window %s does "
            "not kill it.",
            node->get_name(), maker->get_name(), window->get_name());
    else
        ksl::Utils::tracef_error(
            "kz_node.kill - node %s belongs to the scene while window %s lives on: window "
            "%s does not kill it.",
            node->get_name(), other->get_name(), window->get_name());
    return true;
}

int kill_scene_node(ksl::SceneNode* node, ksl::Window3D* window, ksl::SceneData* scene,
                    ksl::SceneData* view) {
    ksc::Renderer* renderer = window->get_renderer();
    ksc::Node* core = node->get_KSC_node();
    // Only the owner window releases the core node (with its own renderer).
    const bool releases = node->get_owner_win3d_id() == window->getid();
    if (core) forget_dying(core, releases && core->get_ref() == 1, scene, view);
    // Out of the scene first: a window copying the scene meanwhile gets it no more.
    scene->kill_node(node, renderer, window->getid(), view);
    if (renderer) renderer->flush_pipeline();
    return 1;
}

int kill_core_node(ksc::Node* core, ksl::Window3D* window, ksl::SceneData* scene, ksl::SceneData* view) {
    ksc::Renderer* renderer = window->get_renderer();
    scene->remove_KSC_node_everywhere(core);
    view->remove_KSC_node(core);
    // A node reached through its parent is listed there: it leaves the list first, or the parent
    // would keep a pointer to a node this release may destroy. The parent's reference is the one
    // released.
    if (ksc::Node* parent = core->get_parent()) {
        parent->remove_child(core);
        core->add_ref();
    }
    forget_dying(core, core->get_ref() == 1, scene, view);
    ksl::release_core_node_when_unused(window->getid(), renderer, core);
    if (renderer) renderer->flush_pipeline();
    return 1;
}

} // namespace

int ksl_node_getid(int* id, const char* name) {
    if (!id || !name) return 0;
    ksl::SceneNode* node = ksl::KernelServices::get()->fetch_win3d_scene_node_from_cache(0, name);
    if (!node) return 0;
    *id = node->getid();
    return 1;
}

int ksl_node_getptr(int id, void** ptr) {
    if (!ptr) return 0;
    if (ksc::Node* core = find_node(0, id)) {
        *ptr = core;
        return 1;
    }
    if (ksl::SceneNode* node = window_scene_node(id)) {
        *ptr = node;
        return 1;
    }
    return 0;
}

int ksl_node_get_name(int id, char* name) {
    if (!ksl::api::core() || !name) return 0;
    if (ksc::Node* core = find_node(0, id)) return ksl::api::copy_name(name, core->get_name());
    if (ksl::SceneNode* node = window_scene_node(id)) return ksl::api::copy_name(name, node->get_name());
    if (ksl::SceneNode* node = ksl::KernelServices::get()->fetch_scene_node_from_cache(id))
        return ksl::api::copy_name(name, node->get_name());
    return 0;
}

int ksl_node_set_name(int id, const char* name) {
    if (!ksl::api::core() || !name) return 0;
    if (ksl::SceneNode* node = ksl::KernelServices::get()->fetch_scene_node_from_cache(id)) {
        node->set_name(name);
        return 1;
    }
    if (ksc::Node* core = find_node(0, id)) {
        core->set_name(name);
        return 1;
    }
    return 0;
}

int ksl_node_get_name_core3d(int id, char* name) {
    if (!ksl::api::core() || !name) return 0;
    if (ksc::Node* core = ksl::KernelServices::get()->fetch_KSC_node_from_cache(id))
        return ksl::api::copy_name(name, core->get_name());
    if (ksl::SceneNode* node = ksl::KernelServices::get()->fetch_scene_node_from_cache(id))
        return ksl::api::copy_name(name, node->get_name());
    return 0;
}

int ksl_node_set_name_core3d(int id, const char* name) {
    if (!ksl::api::core()) return 0;
    ksl::SceneNode* node = ksl::KernelServices::get()->fetch_scene_node_from_cache(id);
    ksc::Node* core = ksl::KernelServices::get()->fetch_KSC_node_from_cache(id);
    if (!name || (!node && !core)) return 0;
    if (node) node->set_name(name);
    if (core) core->set_name(name);
    return 1;
}

int ksl_node_kill(int window_id, int id) {
    ksl::Window3D* window = ksl::api::window(window_id);
    ksl::SceneData* scene = engine_scene_data();
    ksl::SceneData* view = window ? window->get_scene_data() : nullptr;
    if (!scene || !view) return 0;
    ksl::SceneNode* node = scene->get_node(id);
    if (node && (refuse_running(node) || refuse_foreign(node, window))) return 0;
    ksc::Node* core = scene->get_KSC_node(id);
    forget_particle_parts(core, scene, view);
    if (node) return kill_scene_node(node, window, scene, view);
    if (core) return kill_core_node(core, window, scene, view);
    return 0;
}

int ksl_node_get_num_children(int id, unsigned* count) {
    ksc::Node* node = find_node(0, id);
    if (!node || !count) return 0;
    *count = node->get_num_children();
    return 1;
}

int ksl_node_get_child_by_index(int id, unsigned index, int* child_id) {
    if (!child_id) return 0;
    ksl::Window3D* window = ksl::api::window(0);
    if (!window) return 0;
    ksc::Node* node = window->fetch_KSC_node_from_cache(id);
    ksc::Node* child = node && index < node->get_num_children() ? node->get_child(index) : nullptr;
    if (!child) {
        *child_id = -1;
        return 0;
    }
    // Filed so that every by-id call of the API finds the child from now on; not once another
    // thread killed the parent meanwhile.
    if (!window->fetch_KSC_node_from_cache(child->getid())) {
        if (ksl::SceneData* view = window->get_scene_data()) view->add_KSC_child(child, node);
        if (ksl::SceneData* scene = engine_scene_data()) scene->add_KSC_child(child, node);
    }
    *child_id = child->getid();
    return 1;
}

int ksl_node_add_child(int parent_id, int child_id) {
    ksc::Node* parent = find_node(0, parent_id);
    ksc::Node* child = find_node(0, child_id);
    if (!parent || !child) return 0;
    const unsigned before = parent->get_num_children();
    parent->add_child(child);
    // The core refuses a link that would make a node its own ancestor: report it.
    return parent->get_num_children() > before ? 1 : 0;
}

int ksl_node_remove_child(int parent_id, int child_id) {
    ksc::Node* parent = find_node(0, parent_id);
    ksc::Node* child = find_node(0, child_id);
    if (!parent || !child) return 0;
    parent->remove_child(child);
    return 1;
}

int ksl_node_set_render_state(int id, int state, int recursive) {
    return write_flag(id, state, recursive, &ksc::Node::set_render_state);
}

int ksl_node_get_render_state(int id, int* state) {
    return read_flag(id, state, &ksc::Node::get_render_state);
}

int ksl_node_set_children_render_state(int id, int state, int recursive) {
    return write_flag(id, state, recursive, &ksc::Node::set_children_render_state);
}

int ksl_node_get_children_render_state(int id, int* state) {
    return read_flag(id, state, &ksc::Node::get_children_render_state);
}
