/*
 * Keeps the scenes and draws them. Each Scene has a node tree under a root object and, apart from
 * it, lists of cameras and models. SceneMgr creates scenes, lists them under a lock and takes them
 * apart in a fixed order: tree, cameras, models, then the scene itself. A tree is released from
 * the children up, with programs, textures and materials going through their managers. To draw,
 * Window_3D gives its viewport to a camera and passes camera and scene to SceneRenderer, which
 * renders the groups under the start node.
 */
#include "scene/ksc_scene.h"

#include "objects/ksc_camera.h"
#include "base/ksc_global_id.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "base/ksc_log.h"
#include "objects/ksc_material.h"
#include "geometry/ksc_mesh_data.h"
#include "meshes/ksc_model.h"
#include "base/ksc_node.h"
#include "objects/ksc_object.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_thread.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ksc {

// ---- Scene ----

struct Scene::SceneData {
    int id = GenId();
    std::string name;
    Object* root = new Object;
    std::vector<Camera*> cameras;
    std::vector<Model*> models;
    MeshDataVertexAttribsAllocParams mesh_alloc_params;
};

Scene::Scene() : _data(new SceneData) {
    char name[32];
    snprintf(name, sizeof(name), "scene_%d", _data->id);
    _data->name = name;
}

Scene::~Scene() {
    // What the manager's kill did not take: without this the nodes would be lost for good.
    camera_kill_all(nullptr);
    model_kill_all(nullptr);
    if (_data->root) {
        Object* root = _data->root;
        // Cleared before the release, so nothing reached from it can find a half-released tree
        // through this scene. When the manager killed the scene the root is already null and this
        // block is skipped.
        _data->root = nullptr;
        SceneMgr::get()->release_scene_node(nullptr, root);
    }
    delete _data;
}

int Scene::init(Renderer*) {
    return 1;
}

// Models stay listed here; destroy_scene takes them with a separate call.
int Scene::cleanup(Renderer* renderer) {
    camera_kill_all(renderer);
    return 1;
}

int Scene::get_id() const {
    return _data->id;
}

const char* Scene::get_name() const {
    return _data->name.c_str();
}

void Scene::set_name(const char* name) {
    if (name) _data->name = name;
}

Node* Scene::get_root() const {
    return _data->root;
}

bool Scene::add_node(Node* node) {
    if (!node || !_data->root) return false;
    _data->root->add_child(node);
    return true;
}

bool Scene::remove_node(Node* node) {
    if (!node || !_data->root) return false;
    _data->root->remove_child(node);
    return true;
}

Node* Scene::get_node(int id, Node* start) {
    Node* from = start ? start : _data->root;
    if (!from) return nullptr;
    return from->find_child(id, from);
}

// Removes the first match by address and deletes nothing; later items move down one index, so
// taking the second of three leaves the third at index 1. Null and unlisted pointers give false
// without being followed, which the kill calls rely on.
template <class T> static bool erase_from(std::vector<T*>& list, T* item) {
    if (!item) return false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == item) {
            list.erase(list.begin() + i);
            return true;
        }
    }
    return false;
}

Camera* Scene::camera_create() {
    Camera* camera = new Camera;
    _data->cameras.push_back(camera);
    return camera;
}

bool Scene::camera_kill(Renderer* renderer, Camera* camera) {
    // Unlisted before the release, which deletes it.
    if (!erase_from(_data->cameras, camera)) return false;
    camera->release(renderer, nullptr);
    return true;
}

void Scene::camera_kill_all(Renderer* renderer) {
    std::vector<Camera*> cameras;
    // The list is emptied before the first release, so a release that looked into the scene would
    // find no dying camera and could not disturb the loop.
    cameras.swap(_data->cameras);
    for (Camera* c : cameras)
        c->release(renderer, nullptr);
}

bool Scene::camera_remove(Camera* camera) {
    return erase_from(_data->cameras, camera);
}

unsigned int Scene::camera_get_num() const {
    return static_cast<unsigned int>(_data->cameras.size());
}

Camera* Scene::camera_get_by_index(unsigned int index) const {
    return index < _data->cameras.size() ? _data->cameras[index] : nullptr;
}

Camera* Scene::camera_get(int id) const {
    for (Camera* c : _data->cameras)
        if (c->get_id() == id) return c;
    return nullptr;
}

Model* Scene::model_create() {
    Model* model = new Model;
    // The model gets the settings in force now; set_mesh_vertex_alloc_params does not go back over
    // models already listed.
    model->set_mesh_vertex_alloc_params(_data->mesh_alloc_params);
    _data->models.push_back(model);
    return model;
}

bool Scene::model_kill(Renderer* renderer, Model* model) {
    if (!erase_from(_data->models, model)) return false;
    model->release(renderer, nullptr);
    return true;
}

void Scene::model_kill_all(Renderer* renderer) {
    std::vector<Model*> models;
    models.swap(_data->models);
    for (Model* m : models)
        m->release(renderer, nullptr);
}

Model* Scene::model_get(int id) const {
    for (Model* m : _data->models)
        if (m->get_id() == id) return m;
    return nullptr;
}

void Scene::set_mesh_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) {
    _data->mesh_alloc_params = params;
}

bool Scene::model_remove(Model* model) {
    return erase_from(_data->models, model);
}

unsigned int Scene::model_get_num() const {
    return static_cast<unsigned int>(_data->models.size());
}

Model* Scene::model_get_by_index(unsigned int index) const {
    return index < _data->models.size() ? _data->models[index] : nullptr;
}

// ---- SceneMgr ----

struct SceneMgr::SceneMgrData {
    std::vector<Scene*> scenes;
    ThreadLock lock;
};

SceneMgr* SceneMgr::instance_ptr = nullptr;

SceneMgr* SceneMgr::get() {
    static std::once_flag once;
    // Other threads wait inside call_once until the instance exists. The flag is spent after that,
    // so get never makes a second one.
    std::call_once(once, [] { instance_ptr = new SceneMgr; });
    return instance_ptr;
}

SceneMgr::SceneMgr() : _data(new SceneMgrData) {}

SceneMgr::~SceneMgr() {
    cleanup(nullptr);
    delete _data;
}

int SceneMgr::init(Renderer*) {
    return 1;
}

int SceneMgr::cleanup(Renderer* renderer) {
    return kill_all_scenes(renderer);
}

Scene* SceneMgr::create_scene() {
    Scene* scene = new Scene;
    _data->lock.acquire();
    _data->scenes.push_back(scene);
    _data->lock.release();
    return scene;
}

// The side lists go with the renderer here, so their GPU objects can be freed; the destructor then
// finds nothing left to release.
static void destroy_scene(SceneMgr* mgr, Renderer* renderer, Scene* scene) {
    // Both callers hold the manager's lock here. The tree goes first and leaves the root null, so
    // the scene's destructor does not release it again.
    mgr->cleanup_scene(renderer, scene);
    scene->cleanup(renderer);
    scene->model_kill_all(renderer);
    delete scene;
}

bool SceneMgr::kill_scene(Renderer* renderer, Scene* scene) {
    _data->lock.acquire();
    bool listed = erase_from(_data->scenes, scene);
    // The scene is already unlisted, but the lock stays held until it is gone, so no lookup by
    // another thread runs while it is taken apart.
    if (listed) destroy_scene(this, renderer, scene);
    _data->lock.release();
    return listed;
}

int SceneMgr::kill_all_scenes(Renderer* renderer) {
    _data->lock.acquire();
    // The list holds pointers to deleted scenes until the clear below; the lock keeps other
    // threads from reading them.
    for (Scene* scene : _data->scenes)
        destroy_scene(this, renderer, scene);
    _data->scenes.clear();
    _data->lock.release();
    return 1;
}

bool SceneMgr::cleanup_scene(Renderer* renderer, Scene* scene) {
    if (!scene) return false;
    Object* root = scene->_data->root;
    if (!root) return true;
    // Forgotten first: the release deletes it.
    scene->_data->root = nullptr;
    return release_scene_node(renderer, root);
}

// A resource gives back the reference its parent held, the way any user lets go of a resource: the
// manager then destroys it only when its own reference is the last one. One it does not list is
// released like any node.
template <class Mgr, class Fn> static int give_back(Mgr* mgr, Resource* resource, Fn release) {
    if (!mgr->has_resource(resource)) return -1;
    // With the manager, the parent and one more user the count is 3: this line makes it 2, and the
    // resource outlives the tree. Without the extra user it falls from 2 to 1, and the manager's
    // reference is the last.
    if (resource->get_parent()) resource->remove_ref();
    return release();
}

bool SceneMgr::release_scene_node(Renderer* renderer, Node* node) {
    if (!node) return false;
    // The walk by index needs the children list to keep its length until the clear below: a child
    // that took itself out of it would make the loop skip its neighbour.
    for (unsigned int i = 0; i < node->get_num_children(); ++i) {
        Node* child = node->get_child(i);
        if (child) release_scene_node(renderer, child);
    }
    // The entries may now point to deleted children, so they go before the node's own release can
    // look at them.
    node->clear_children_list();

    int left = -1;
    switch (node->get_type()) {
    case NODE_TYPE_GPU_PROGRAM: {
        GpuProgramMgr* mgr = GpuProgramMgr::get();
        Resource* r = static_cast<GpuProgram*>(node);
        left = give_back(mgr, r, [&] { return mgr->release_resource(renderer, r, nullptr); });
        break;
    }
    case NODE_TYPE_TEXTURE: {
        TextureMgr* mgr = TextureMgr::get();
        Texture* t = static_cast<Texture*>(node);
        left = give_back(mgr, t, [&] { return mgr->release_texture(renderer, t, nullptr); });
        break;
    }
    case NODE_TYPE_MATERIAL: {
        MaterialMgr* mgr = MaterialMgr::get();
        Resource* r = static_cast<Material*>(node);
        left = give_back(mgr, r, [&] { return mgr->release_resource(renderer, r, nullptr); });
        break;
    }
    default:
        break;
    }
    // Reached by ordinary nodes and, through the -1 from give_back, by resources their manager
    // does not list. A result of 0 is taken to mean the node is gone, so below it is touched only
    // when left is positive.
    if (left < 0) left = node->release(renderer, nullptr);
    // A node held elsewhere outlives this tree; a link left to its released parent would dangle.
    if (left > 0) node->set_parent(nullptr);
    return true;
}

unsigned int SceneMgr::get_num_scenes() const {
    _data->lock.acquire();
    unsigned int n = static_cast<unsigned int>(_data->scenes.size());
    _data->lock.release();
    return n;
}

Scene* SceneMgr::get_scene_by_index(unsigned int index) const {
    _data->lock.acquire();
    // An index holds only while the list does not change, and the lock covers the lookup alone:
    // the caller must see to it that no other thread kills the scene while it is in use.
    Scene* s = index < _data->scenes.size() ? _data->scenes[index] : nullptr;
    _data->lock.release();
    return s;
}

Scene* SceneMgr::get_scene(int id) const {
    Scene* found = nullptr;
    _data->lock.acquire();
    for (Scene* s : _data->scenes) {
        if (s->get_id() == id) {
            found = s;
            break;
        }
    }
    _data->lock.release();
    return found;
}

// ---- SceneRenderer ----

struct SceneRenderer::SceneRendererData {};

SceneRenderer::SceneRenderer() : _data(new SceneRendererData) {}

SceneRenderer::~SceneRenderer() {
    delete _data;
}

int SceneRenderer::init(Renderer*) {
    return 1;
}

int SceneRenderer::cleanup(Renderer*) {
    return 1;
}

int SceneRenderer::render_scene(Renderer* renderer, Scene* scene, Camera* camera, Node* start) {
    // A given start wins over the scene's root. The camera is bound even when there turns out to
    // be nothing to draw.
    if (!start && scene) start = scene->get_root();
    if (camera) camera->bind(renderer, true, true, true, true, true);
    if (!start) return 1;
    for (unsigned int i = 0; i < start->get_num_children(); ++i) {
        Node* child = start->get_child(i);
        // Plain objects are the groups; their render covers their subtree.
        if (child && child->get_type() == NODE_TYPE_OBJECT) child->render(renderer, child);
    }
    return 1;
}

// ---- Window_3D ----

struct Window_3D::WindowData {
    int layer = 0;
    Camera* camera = nullptr;
    Viewport viewport;
    Renderer* renderer = nullptr;
    RenderWindow* render_window = nullptr;
    Node* start_node = nullptr;
    Scene* scene = nullptr;
    SceneRenderer* scene_renderer = nullptr;
};

Window_3D::Window_3D() : _data(new WindowData) {}

Window_3D::~Window_3D() {
    delete _data;
}

void Window_3D::set_layer(int layer) {
    _data->layer = layer;
}
// A borrowed pointer, like the others set here: when its object is killed it must be replaced
// before the next render.
void Window_3D::set_camera(Camera* camera) {
    _data->camera = camera;
}
void Window_3D::set_viewport(int x, int y, int width, int height) {
    _data->viewport.set(x, y, width, height);
}
void Window_3D::set_renderer(Renderer* renderer) {
    _data->renderer = renderer;
}
void Window_3D::set_render_window(RenderWindow* window) {
    _data->render_window = window;
}
void Window_3D::set_scene(Scene* scene) {
    _data->scene = scene;
}
void Window_3D::set_start_node(Node* node) {
    _data->start_node = node;
}
void Window_3D::set_scene_renderer(SceneRenderer* scene_renderer) {
    _data->scene_renderer = scene_renderer;
}

int Window_3D::render() {
    WindowData* d = _data;
    if (!d->camera || !d->scene_renderer) {
        LogMgr::get()->tracef_error("Window_3D::render: no %s set.", d->camera ? "scene renderer" : "camera");
        return 0;
    }
    // Set before render_scene binds the camera, and again on each call, so one camera can serve
    // several windows. RayCaster::get_ray reads the camera's viewport too, so a pick needs the
    // camera to hold the viewport of the window it is meant for.
    d->camera->set_viewport(d->viewport);
    return d->scene_renderer->render_scene(d->renderer, d->scene, d->camera, d->start_node);
}

} // namespace ksc
