// Screen overlays that own their program, geometry and camera: a textured quad drawn into a window
// rectangle (heads-up images, render-target previews), and the three coordinate axes (X red, Y green,
// Z blue) drawn in a small viewport turned like a camera's view (an orientation gizmo) or at an
// object's absolute frame.
#pragma once

#include "gpu/ksc_renderer_types.h"

namespace ksc {

class Camera;
class GpuProgram;
class MeshQuad;
class Object;
class Polyline;
class Renderer;
class Texture;

namespace aux {

class Hud {
public:
    Hud();
    // Frees nothing: cleanup with the renderer does.
    ~Hud();
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // Loads the image file as the Hud's own texture and uploads it on unit 0; 0 on failure, with
    // no own texture left.
    int init_texture(Renderer* renderer, const char* path);
    // Draws the own texture; nothing without one.
    void render(Renderer* renderer, int x, int y, int width, int height, bool blending,
                RENDERER_BLEND_FACTOR src, RENDERER_BLEND_FACTOR dst);
    // Draws `texture` into the window rectangle; depth test on, blending off and the viewport
    // restored afterwards.
    void render(Renderer* renderer, Texture* texture, int x, int y, int width, int height, bool blending,
                RENDERER_BLEND_FACTOR src, RENDERER_BLEND_FACTOR dst);
    void cleanup(Renderer* renderer);

private:
    bool _setup_program(Renderer* renderer);
    bool _setup_quad(Renderer* renderer);

    Camera* camera;
    GpuProgram* program;
    MeshQuad* quad;
    Texture* texture;
};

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
