// Screen overlays that own their program, geometry and camera: a textured quad drawn into a window
// rectangle (heads-up images, render-target previews).
#pragma once

#include "ksc_renderer_types.h"

namespace ksc {

class Camera;
class GpuProgram;
class Mesh;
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
    Mesh* quad;
    Texture* texture;
};

} // namespace aux
} // namespace ksc
