// The texture-sharing calls of the utility module: senders that publish a texture or a render
// target's colour texture through the optional "Spout" plug-in, which every call acquires. While it
// is absent every call answers 0 with nothing written.
#pragma once

#include "api/ksl_api_frame.h"

#include <cstdint>

// A sender of the texture's size under `name`; its id is written to `sender` (when not null). 1 when
// the id is above 0; 0 for a null name or a texture the window does not hold.
KSL_API_C int ksl_utils_spout_create_sender(int window, const char* name, int texture, int* sender);
// The window is not used.
KSL_API_C int ksl_utils_spout_kill_sender(int window, int sender);
// 0 for a texture the window does not hold.
KSL_API_C int ksl_utils_spout_send_texture(int window, int sender, int texture);
// Sends the OpenGL texture of colour attachment 0 of a render target of the window's renderer; 0 for
// one it does not know. The fourth parameter is not used.
KSL_API_C int ksl_utils_spout_send_texture_rt(int window, int sender, int render_target, uint32_t unused,
                                              int a, int b);
KSL_API_C int ksl_utils_spout_register_directshow_filter(bool flag);
