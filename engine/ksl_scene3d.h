// The engine's scene: the current scene of the engine core. It owns the registry of its nodes and
// keeps the core library's scene with a cache of its nodes by id.
#pragma once

namespace ksc {
class Node;
class Renderer;
class Scene;
} // namespace ksc

namespace ksl {

class SceneData;

class Scene3D {
public:
    Scene3D();
    // Deletes the registry (which cleans up its nodes); the core scene is not touched.
    ~Scene3D();
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    int getid() const;
    SceneData* get_scene_data() const;
    ksc::Scene* get_KSC_scene() const;

    // Creates the core scene when there is none.
    int init(ksc::Renderer* renderer);
    // Forgets the registry's nodes without touching them and kills the core scene.
    int cleanup(ksc::Renderer* renderer);

    void set_elapsed_time(float t);
    float get_elapsed_time() const;
    void update_elapsed_time(float dt);
    int render(ksc::Renderer* renderer, float dt);

    ksc::Node* get_KSC_node(int id);
    int add_KSC_node(ksc::Node* node);
    int remove_KSC_node(ksc::Node* node);
    int kill_KSC_node(ksc::Renderer* renderer, ksc::Node* node);

private:
    struct Scene3DData;
    Scene3DData* _data;
};

} // namespace ksl
