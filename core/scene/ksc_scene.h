// Scenes (a root object plus side lists of cameras and models that model loaders fill), the
// process-wide scene manager, the scene renderer and the 3D view that ties them to a camera.
#pragma once

#include "base/ksc_viewport.h"

namespace ksc {

class Camera;
class MeshDataVertexAttribsAllocParams;
class Model;
class Node;
class Object;
class Renderer;
class RenderWindow;

// Not a node. The root and the tree below it belong to the scene manager's kill; cameras and models
// of the side lists are not reference counted and are released by the kill calls below. A scene
// deleted with some still listed releases them (and a root it still has) itself.
class Scene {
public:
    Scene();
    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int init(Renderer* renderer);
    // Kills every listed camera.
    int cleanup(Renderer* renderer);

    int get_id() const;
    const char* get_name() const;
    void set_name(const char* name); // null is ignored
    // Null once the scene manager has released the scene's tree.
    Node* get_root() const;

    // The root holds one reference on each node added.
    bool add_node(Node* node);
    // Unlinks the node from the tree and drops the root's reference without destroying it.
    bool remove_node(Node* node);
    // The whole subtree below start (the root when null).
    Node* get_node(int id, Node* start);

    Camera* camera_create();
    // Releases (destroys) a listed camera; false for null or a camera not listed.
    bool camera_kill(Renderer* renderer, Camera* camera);
    void camera_kill_all(Renderer* renderer);
    // Takes a camera out of the list without releasing it: the caller owns it.
    bool camera_remove(Camera* camera);
    unsigned int camera_get_num() const;
    Camera* camera_get_by_index(unsigned int index) const;
    Camera* camera_get(int id) const;

    // Null, with a warning, until models are supported.
    Model* model_create();
    bool model_kill(Renderer* renderer, Model* model);
    void model_kill_all(Renderer* renderer);
    bool model_remove(Model* model);
    unsigned int model_get_num() const;
    Model* model_get_by_index(unsigned int index) const;
    Model* model_get(int id) const;
    // Given to every model the scene creates.
    void set_mesh_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params);

private:
    friend class SceneMgr;
    struct SceneData;
    SceneData* _data;
};

// Creates and kills scenes. Its list has a lock; nothing under the lock calls another locked
// operation of the manager (the lock is not recursive).
class SceneMgr {
public:
    // Created on the first call, once even when several threads make it at the same time.
    static SceneMgr* get();
    static SceneMgr* instance_ptr;

    virtual ~SceneMgr();
    SceneMgr(const SceneMgr&) = delete;
    SceneMgr& operator=(const SceneMgr&) = delete;

    virtual int init(Renderer* renderer);
    virtual int cleanup(Renderer* renderer);

    Scene* create_scene();
    // False (and nothing deleted) for a scene the manager does not list.
    bool kill_scene(Renderer* renderer, Scene* scene);
    int kill_all_scenes(Renderer* renderer);
    // Releases the scene's tree; the scene is left without a root.
    bool cleanup_scene(Renderer* renderer, Scene* scene);
    // Bottom-up: children first, then the node. GPU programs, textures and materials go back to their
    // managers, which destroy them only when nobody else holds them; other nodes are released.
    bool release_scene_node(Renderer* renderer, Node* node);

    unsigned int get_num_scenes() const;
    Scene* get_scene_by_index(unsigned int index) const;
    Scene* get_scene(int id) const;

private:
    SceneMgr();
    struct SceneMgrData;
    SceneMgrData* _data;
};

class SceneRenderer {
public:
    SceneRenderer();
    virtual ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    virtual int init(Renderer* renderer);
    virtual int cleanup(Renderer* renderer);
    // Binds the camera (when given) with viewport, scissor, projection and view, also in the
    // fixed-function pipeline, then renders every direct child of start (the scene's root when null)
    // that is exactly a plain object, with its whole subtree. Children of other types are not drawn.
    virtual int render_scene(Renderer* renderer, Scene* scene, Camera* camera, Node* start);

private:
    struct SceneRendererData;
    SceneRendererData* _data;
};

// A camera, viewport, renderer, scene and scene renderer drawn in one call. Owns none of them.
class Window_3D {
public:
    Window_3D();
    virtual ~Window_3D();
    Window_3D(const Window_3D&) = delete;
    Window_3D& operator=(const Window_3D&) = delete;

    void set_layer(int layer);
    void set_camera(Camera* camera);
    void set_viewport(int x, int y, int width, int height);
    void set_renderer(Renderer* renderer);
    void set_render_window(RenderWindow* window);
    void set_scene(Scene* scene);
    void set_start_node(Node* node);
    void set_scene_renderer(SceneRenderer* scene_renderer);

    // Gives the camera the window's viewport and renders the scene with it. 0 without a camera or a
    // scene renderer.
    int render();

private:
    struct WindowData;
    WindowData* _data;
};

} // namespace ksc
