/*
 * Pairs the engine's node registry with a core-library scene and puts an id cache in front of that
 * scene's node lookup. init creates the core scene and cleanup kills it; in between, adding or
 * removing a core node changes cache and scene together. Without a core scene, adding fills the
 * cache alone and lookups answer from it.
 */
#include "ksl_scene3d.h"

#include "ksl_globals.h"
#include "ksl_scene_data.h"

#include "base/ksc_node.h"
#include "scene/ksc_scene.h"

#include <unordered_map>

namespace ksl {

struct Scene3D::Scene3DData {
    SceneData* scene_data = new SceneData;
    float elapsed_time = 0.0f;
    ksc::Scene* core_scene = nullptr;
    // 10 is the least number of buckets to start with, not a limit on nodes.
    std::unordered_map<int, ksc::Node*> cache{10};
    int id = G.gen_id();
};

Scene3D::Scene3D() : _data(new Scene3DData) {}

Scene3D::~Scene3D() {
    // The registry goes first, since its pointer is held in _data.
    delete _data->scene_data;
    delete _data;
}

int Scene3D::getid() const {
    return _data->id;
}
SceneData* Scene3D::get_scene_data() const {
    return _data->scene_data;
}
ksc::Scene* Scene3D::get_KSC_scene() const {
    return _data->core_scene;
}

int Scene3D::init(ksc::Renderer* renderer) {
    if (!_data->core_scene) _data->core_scene = ksc::SceneMgr::get()->create_scene();
    _data->scene_data->init(renderer);
    return 1;
}

int Scene3D::cleanup(ksc::Renderer* renderer) {
    _data->cache.clear();
    _data->scene_data->_clear_all_lists();
    _data->scene_data->set_data_version(0);
    if (_data->core_scene) ksc::SceneMgr::get()->kill_scene(renderer, _data->core_scene);
    // Null lets a later init create a new scene and keeps a second cleanup from killing this one
    // again.
    _data->core_scene = nullptr;
    return 1;
}

void Scene3D::set_elapsed_time(float t) {
    _data->elapsed_time = t;
}
float Scene3D::get_elapsed_time() const {
    return _data->elapsed_time;
}
void Scene3D::update_elapsed_time(float dt) {
    _data->elapsed_time += dt;
}
int Scene3D::render(ksc::Renderer*, float) {
    return 1;
}

ksc::Node* Scene3D::get_KSC_node(int id) {
    auto hit = _data->cache.find(id);
    if (hit != _data->cache.end()) return hit->second;
    if (!_data->core_scene) return nullptr;
    ksc::Node* node = _data->core_scene->get_node(id, nullptr);
    // A miss is not remembered, so a node the core scene gains later is still found.
    if (node) _data->cache[id] = node;
    return node;
}

int Scene3D::add_KSC_node(ksc::Node* node) {
    if (!node) return 0;
    if (_data->core_scene) _data->core_scene->add_node(node);
    _data->cache[node->getid()] = node;
    return 1;
}

int Scene3D::remove_KSC_node(ksc::Node* node) {
    if (!node) return 0;
    _data->cache.erase(node->getid());
    if (_data->core_scene) _data->core_scene->remove_node(node);
    return 1;
}

int Scene3D::kill_KSC_node(ksc::Renderer* renderer, ksc::Node* node) {
    if (!node) return 0;
    node->release(renderer, nullptr);
    return 1;
}

} // namespace ksl
