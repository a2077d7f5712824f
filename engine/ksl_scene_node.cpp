/*
 * Keeps the engine-side record behind a scene node and manages the one reference that record holds
 * on a core-library node. A node starts with a generated id and a default name; wrapping a core
 * node replaces both with the core node's own. Releases go through one function that drops the
 * reference and passes a still-held texture, GPU program or material to its manager, either at
 * once or after other threads are done with the node. Separately, a per-thread flag marks the
 * stretches of code in which nodes are made for a script.
 */
#include "ksl_scene_node.h"

#include "ksl_globals.h"
#include "ksl_node_reclaim.h"
#include "ksl_plugin_notices.h"

#include "gpu/ksc_gpu_program_mgr.h"
#include "objects/ksc_material.h"
#include "base/ksc_node.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace ksl {

struct SceneNode::SceneNodeData {
    // A window node takes its window's id when the window binds it, while other windows' threads
    // walk the scene's nodes.
    std::atomic<int> id{G.gen_id()};
    SCENE_NODE_TYPE type = SCENE_NODE_TYPE_NODE;
    // Read by other windows' compilations while the thread that fills the node sets it.
    std::atomic<bool> compiled{false};
    std::atomic<bool> made_by_script{false};
    bool active = true;
    std::string name;
    std::string xml_name;
    std::string window3d_name;
    int layer_id = 0;
    // Changed at a window's end while other windows' threads read it.
    std::atomic<int> owner_win3d_id{0};
    ksc::Node* core_node = nullptr;
};

SceneNode::SceneNode() : SceneNode(SCENE_NODE_TYPE_NODE) {}

SceneNode::SceneNode(SCENE_NODE_TYPE type) : _data(new SceneNodeData) {
    _data->type = type;
    // The name is built from the id, which the record's initializer has already generated. No core
    // node is wrapped yet, so the name goes to the record alone.
    make_default_name(nullptr);
    SceneNode::init();
}

SceneNode::~SceneNode() {
    // There is no renderer here and cleanup releases nothing, so a wrapped node's reference has to
    // be given up beforehand, for example with set_KSC_node(renderer, nullptr).
    SceneNode::cleanup();
    delete _data;
}

int SceneNode::init() {
    return 1;
}

int SceneNode::cleanup() {
    _data->core_node = nullptr;
    return 1;
}

void SceneNode::set_active_state(bool state) {
    _data->active = state;
}
int SceneNode::getid() const {
    return _data->id;
}
void SceneNode::setid(int id) {
    _data->id = id;
}
int SceneNode::get_type() const {
    return _data->type;
}

void SceneNode::set_layer_id(int id) {
    _data->layer_id = id;
    if (_data->core_node) _data->core_node->set_layer(id);
}

int SceneNode::get_layer_id() const {
    return _data->layer_id;
}
void SceneNode::set_owner_win3d_id(int id) {
    _data->owner_win3d_id = id;
}
int SceneNode::get_owner_win3d_id() const {
    return _data->owner_win3d_id;
}
bool SceneNode::get_active_state() const {
    return _data->active;
}
void SceneNode::set_compiled(bool state) {
    _data->compiled = state;
}
bool SceneNode::is_compiled() const {
    return _data->compiled;
}
void SceneNode::set_made_by_script(bool state) {
    _data->made_by_script = state;
}
bool SceneNode::is_made_by_script() const {
    return _data->made_by_script;
}
// Two separate atomic reads, not one snapshot. A script-made node answers false whatever its
// compiled flag holds.
bool SceneNode::awaits_compile() const {
    return !_data->made_by_script && !_data->compiled;
}

namespace {
// One flag per thread, so a script making nodes on one thread does not mark those another thread
// makes meanwhile.
thread_local bool t_making_for_script = false;
} // namespace

ScriptMadeScope::ScriptMadeScope() : _outer(t_making_for_script) {
    t_making_for_script = true;
}
// Puts back the value found at entry instead of false: when a scope nested in another ends, the
// flag stays true until the outer one ends.
ScriptMadeScope::~ScriptMadeScope() {
    t_making_for_script = _outer;
}
bool ScriptMadeScope::active() {
    return t_making_for_script;
}

void SceneNode::set_name(const char* name) {
    if (!name) return;
    _data->name = name;
    if (_data->core_node) _data->core_node->set_name(name);
}

// The pointer leads into the record's string and holds only until the next rename, which
// set_KSC_node also causes.
const char* SceneNode::get_name() const {
    return _data->name.c_str();
}

void SceneNode::set_xml_name(const char* name) {
    if (name) _data->xml_name = name;
}

const char* SceneNode::get_xml_name() const {
    return _data->xml_name.c_str();
}

void SceneNode::set_window3d_name(const char* name) {
    if (name) _data->window3d_name = name;
}

const char* SceneNode::get_window3d_name() const {
    return _data->window3d_name.c_str();
}

// The id is read at the time of the call: prefix "light" with id 12 gives "light_12", and a later
// setid(40) leaves that name as it is. Text beyond 159 characters is cut off.
void SceneNode::make_default_name(const char* prefix) {
    char name[160];
    if (prefix)
        snprintf(name, sizeof(name), "%s_%d", prefix, _data->id.load());
    else
        snprintf(name, sizeof(name), "node_%d", _data->id.load());
    set_name(name);
}

ksc::Node* SceneNode::get_KSC_node() const {
    return _data->core_node;
}

void SceneNode::set_KSC_node(ksc::Renderer* renderer, ksc::Node* node) {
    if (ksc::Node* old = _data->core_node) {
        // Cleared first, so the record never points at a node the release may have destroyed.
        _data->core_node = nullptr;
        release_KSC_node(renderer, old);
    }
    // With null the record keeps its last id and name, although nothing is wrapped any more.
    if (!node) return;
    _data->core_node = node;
    node->add_ref();
    _data->id = node->getid();
    set_name(node->get_name());
}

// The notice goes out before the reference is dropped, because the release may destroy the texture
// it refers to.
void SceneNode::release_KSC_node(ksc::Renderer* renderer, ksc::Node* node) {
    if (node && node->is_type_of(ksc::NODE_TYPE_TEXTURE))
        plugin_notice_texture_release(static_cast<ksc::Texture*>(node));
    release_core_node(renderer, node);
}

int release_core_node(ksc::Renderer* renderer, ksc::Node* node) {
    if (!node) return 0;
    // Read before the release: a node whose last reference goes is deleted.
    const bool texture = node->is_type_of(ksc::NODE_TYPE_TEXTURE);
    const bool program = node->is_type_of(ksc::NODE_TYPE_GPU_PROGRAM);
    const bool material = node->is_type_of(ksc::NODE_TYPE_MATERIAL);
    const int left = node->release(renderer, nullptr);
    // Below one the node is gone and its pointer must not be used again, so the managers are
    // reached only with a live node.
    if (left < 1) return 0;
    // Someone else holds it: its manager decides whether it goes.
    if (texture)
        ksc::TextureMgr::get()->release_texture(renderer, static_cast<ksc::Texture*>(node), nullptr);
    else if (program)
        ksc::GpuProgramMgr::get()->release_resource(renderer, static_cast<ksc::Resource*>(node), nullptr);
    else if (material)
        ksc::MaterialMgr::get()->release_resource(renderer, static_cast<ksc::Resource*>(node), nullptr);
    // This count was taken before the manager was called; whatever the manager releases is not
    // subtracted.
    return left;
}

// Only the raw pointer is captured: the reference being given up keeps the node alive until the
// closure runs, with the renderer passed to it then. This path sends no plugin notice for
// textures.
void release_core_node_when_unused(int window_id, ksc::Renderer* renderer, ksc::Node* node) {
    if (node) retire_node(window_id, renderer, [node](ksc::Renderer* r) { release_core_node(r, node); });
}

} // namespace ksl
