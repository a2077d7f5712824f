// Texture nodes made for a script: the texture family's creators and the families that fill a texture
// through a plug-in (the image processing, the demo library) start them here. The empty 2D texture
// is the texture family's call (gpu/ksl_api_texture.cpp), declared here for the demo library.
#pragma once

#include "api/ksl_api_frame.h"

// Makes an empty width x height 2D texture in the given pixel format, uploaded at once; answers its id.
// 0, with one line, on a thread without a GL context (a script thread without a worker window).
KSL_API_C int ksl_texture_create_2d(int window_id, int* id, unsigned int width, unsigned int height,
                                    int pixel_format, bool gen_mipmaps);

namespace ksc {
class Texture;
}

namespace ksl {
class SceneNodeTexture;
class Window3D;

namespace api {

// A texture node being made in a window (for the texture calls and the families that fill a texture
// through a plug-in): its node, filed in `window`, and the core texture it wraps.
struct TextureMaking {
    Window3D* window = nullptr;
    SceneNodeTexture* node = nullptr;
    ksc::Texture* texture = nullptr;
};

// Makes a default texture node and files it in the window; false (nothing left behind) when the
// window does not resolve, the calling thread cannot make a GL object when `uploads` (said in one line)
// or the node cannot be made.
bool begin_texture(int window_id, TextureMaking* m, bool uploads = true);

} // namespace api
} // namespace ksl
