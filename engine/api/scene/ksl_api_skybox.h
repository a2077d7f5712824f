// Skybox calls of the scripting API.
#pragma once

#include "api/ksl_api_frame.h"

// A skybox in the window whose cube map comes from six face files (+X, -X, +Y, -Y, +Z, -Z), each read
// as textures are: the entry of that name in the demo's archive, else the disk file at the scene-graph
// directory followed directly by the name (the name itself when `absolute`). 1 and the id on success;
// when the faces cannot be loaded 0 and -1 written, the empty skybox staying in the scene. 0 with
// nothing written without an engine core or window, or for a missing file name. 0, with one line, on a
// thread without a GL context (a script thread without a worker window).
KSL_API_C int ksl_skybox_create(int window_id, int* id, const char** files, bool absolute, int pixel_format);
// Works in window 0 whatever the window id; 0 when the id names no skybox there.
KSL_API_C int ksl_skybox_resize(int window_id, int id, float width, float height);

namespace ksl::api {
// The Lua `create`: the id, -1 when the faces did not load, 0 when nothing was made (as on a thread
// without a GL context, said in one line).
int skybox_create(const char* f0, const char* f1, const char* f2, const char* f3, const char* f4,
                  const char* f5, int absolute, int pixel_format);
} // namespace ksl::api
