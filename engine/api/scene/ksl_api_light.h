// Light calls of the scripting API. A light id is looked up among the window's nodes and must name a
// light (a node of another kind counts as missing); each call returns 1, or 0 with nothing changed
// or written when the window or the light is missing. Lights are moved with the object calls.
#pragma once

#include "api/ksl_api_frame.h"

// 0 only without an engine core; a missing window leaves the light in the scene but in no window.
KSL_API_C int ksl_light_create(int window_id, int* id);
KSL_API_C int ksl_light_set_index(int window_id, int id, unsigned index);
// The renderer's two-sided lighting model; 0 when the window is missing.
KSL_API_C int ksl_light_model_double_side(int window_id, int state);
KSL_API_C int ksl_light_bind(int window_id, int id);
KSL_API_C int ksl_light_set_ambient(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_light_get_ambient(int window_id, int id, float* r, float* g, float* b, float* a);
KSL_API_C int ksl_light_set_diffuse(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_light_get_diffuse(int window_id, int id, float* r, float* g, float* b, float* a);
KSL_API_C int ksl_light_set_specular(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_light_get_specular(int window_id, int id, float* r, float* g, float* b, float* a);

namespace ksl::api {
// The Lua `create`: the id of a new light of window 0 with the index; 0 when none was made.
int light_create_with_index(unsigned index);
} // namespace ksl::api
