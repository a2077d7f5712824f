// A cube-map texture drawn as the background of a 3D view: a screen-covering quad whose corners
// the vertex stage turns back into view directions (rotation only, so the sky turns with the camera
// but never moves).
#pragma once

#include "objects/ksc_object.h"
#include "gpu/ksc_pixel_format.h"

namespace ksc {

class GpuProgram;
class MeshQuad;
class Texture;

class Skybox : public Object {
public:
    Skybox();
    ~Skybox() override;

    // Faces in the order +X, -X, +Y, -Y, +Z, -Z. The previous cube map is given back first.
    int load_all_faces_from_files(Renderer* renderer, const char** files, PIXEL_FORMAT format);
    int load_all_faces_from_files(Renderer* renderer, const char* f0, const char* f1, const char* f2,
                                  const char* f3, const char* f4, const char* f5, PIXEL_FORMAT format);
    // The same from six encoded images in memory (a demo's files may come out of its archive).
    int load_all_faces_from_memory(Renderer* renderer, unsigned char* const* data, const unsigned int* sizes,
                                   PIXEL_FORMAT format);
    // Replaces the built-in program for later renders; null goes back to the built-in one.
    void set_cubemap_gpu_program(GpuProgram* program);
    GpuProgram* get_cubemap_gpu_program() const;
    Texture* get_cubemap() const;
    // Rewrites the quad's corners.
    void resize(float width, float height);

    int _cleanup(Renderer* renderer) override;
    int _render(Renderer* renderer) override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;

private:
    void _release_cubemap(Renderer* renderer);
    // Uploads a freshly loaded cube map and keeps it; 1 when it is kept.
    int _keep_cubemap(Renderer* renderer, Texture* cubemap, PIXEL_FORMAT format);
    void _release_program(Renderer* renderer);

    struct SkyboxData;
    SkyboxData* _sky;
};

} // namespace ksc
