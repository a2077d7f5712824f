// The engine's scene: the current scene of the engine core. Its node registry and rendering come
// with the scene model; here it is the object the core creates at start and deletes at stop.
#pragma once

namespace ksc {
class Renderer;
}

namespace ksl {

class Scene3D {
public:
    Scene3D();
    virtual ~Scene3D();
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    int getid() const;
    int init(ksc::Renderer* renderer);
    int cleanup(ksc::Renderer* renderer);

private:
    struct Scene3DData;
    Scene3DData* _data;
};

} // namespace ksl
