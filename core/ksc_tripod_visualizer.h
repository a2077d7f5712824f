// The three coordinate axes (X red, Y green, Z blue) drawn with their own program: in a small
// viewport turned like a camera's view (an orientation gizmo), or at an object's absolute frame.
#pragma once

namespace ksc {

class Camera;
class GpuProgram;
class Object;
class Polyline;
class Renderer;

namespace aux {

class TripodVisualizer {
public:
    TripodVisualizer();
    virtual ~TripodVisualizer();
    TripodVisualizer(const TripodVisualizer&) = delete;
    TripodVisualizer& operator=(const TripodVisualizer&) = delete;

    // Creates what is missing; 1 when the program and the axes exist.
    virtual int init(Renderer* renderer);
    virtual int cleanup(Renderer* renderer);
    // Axis end points at distance s; nothing before init.
    void set_scale(float s);
    Polyline* get_axes() const { return axes; }

protected:
    GpuProgram* program;
    Polyline* axes;
    bool gl3_program;
};

class TripodVisualizerCamera : public TripodVisualizer {
public:
    TripodVisualizerCamera();
    ~TripodVisualizerCamera() override;

    int init(Renderer* renderer) override;
    int cleanup(Renderer* renderer) override;
    virtual void render(Renderer* renderer, Camera* view_camera, int x, int y, int width, int height);

private:
    Camera* camera;
};

class TripodVisualizerObject : public TripodVisualizer {
public:
    TripodVisualizerObject();
    ~TripodVisualizerObject() override;

    int init(Renderer* renderer) override;
    int cleanup(Renderer* renderer) override;
    virtual void render(Renderer* renderer, Object* object);
};

} // namespace aux
} // namespace ksc
