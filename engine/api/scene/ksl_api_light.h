// Light calls of the scripting API. A light id is looked up among the window's nodes and must name a
// light (a node of another kind counts as missing); each call returns 1, or 0 with nothing changed
// or written when the window or the light is missing. Lights are moved with the object calls.
#pragma once

#include "api/ksl_api_frame.h"

// 0 only without an engine core; a missing window leaves the light in the scene but in no window.
KSL_API_C int ksl_light_create(int window_id, int* id);
// The light's slot number: the fixed-function light that bind sends its colours to (GL_LIGHT0 plus
// the index). It would also end the names of the shader uniforms, which no entry sends.
KSL_API_C int ksl_light_set_index(int window_id, int id, unsigned index);
// The renderer's two-sided lighting model; 0 when the window is missing.
KSL_API_C int ksl_light_model_double_side(int window_id, int state);
// Sends the light's ambient, diffuse and specular colours to its fixed-function light, the slot of
// its index: a light starts in fixed-function mode and no entry switches it. The branch that would
// send its position, radius and colours to the active program's uniforms ksc_light_position_N,
// _radius_N, _ambient_N, _diffuse_N and _specular_N (N its index) is out of scripts' reach.
KSL_API_C int ksl_light_bind(int window_id, int id);
// Sets the light's ambient colour; it reaches the renderer at the next bind.
KSL_API_C int ksl_light_set_ambient(int window_id, int id, float r, float g, float b, float a);
// The light's ambient colour r, g, b, a.
KSL_API_C int ksl_light_get_ambient(int window_id, int id, float* r, float* g, float* b, float* a);
// Sets the light's diffuse colour; it reaches the renderer at the next bind.
KSL_API_C int ksl_light_set_diffuse(int window_id, int id, float r, float g, float b, float a);
// The light's diffuse colour r, g, b, a.
KSL_API_C int ksl_light_get_diffuse(int window_id, int id, float* r, float* g, float* b, float* a);
// Sets the light's specular colour; it reaches the renderer at the next bind.
KSL_API_C int ksl_light_set_specular(int window_id, int id, float r, float g, float b, float a);
// The light's specular colour r, g, b, a.
KSL_API_C int ksl_light_get_specular(int window_id, int id, float* r, float* g, float* b, float* a);

namespace ksl::api {
// Makes a light in window 0 with that slot index and answers its id; 0 when none was made. It starts
// with ambient (0.2, 0.2, 0.2, 1), diffuse (1, 1, 0.8, 1) and specular (0.6, 0.6, 0.6, 1).
int light_create_with_index(unsigned index);
} // namespace ksl::api
