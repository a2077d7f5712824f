// The renderer calls of the scripting API: viewport, scissor, clears, depth, rasterizer, blending,
// fixed-function state and raw draws on the renderer of a window (window id 0: the only window, else
// the calling thread's). Each answers 1 once the call was made, 0 without a window or renderer, or
// for a null array or text it needs; the _ptr forms take the renderer itself.
#pragma once

#define KSL_API_PARAMS(...) __VA_ARGS__

#define KSL_RENDERER_CALL(name, params, call) int name(int window_id, KSL_API_PARAMS params);
#define KSL_RENDERER_CALL_PTR(name, params, call)                                                            \
    int name(int window_id, KSL_API_PARAMS params);                                                          \
    int name##_ptr(void* renderer, KSL_API_PARAMS params);
#define KSL_RENDERER_CALL0(name, call) int name(int window_id);
#define KSL_RENDERER_CALL0_PTR(name, call)                                                                   \
    int name(int window_id);                                                                                 \
    int name##_ptr(void* renderer);
#include "ksl_api_renderer_calls.inc"

// ---- Frame and presentation ----
// The swap interval through the window's render window: the renderer's answer (0 without an entry point).
int KSL_C_Renderer_SetVsync(int window_id, bool on);
int ksl_renderer_get_vsync(int window_id, int* interval);
int ksl_c_renderer_delay_before_swap_nv(int window_id, float seconds);
// A red bar of `percent` of the width, 20 pixels high across the middle of a black window, presented
// at once. The viewport stays on the bar.
int ksl_renderer_display_progress_bar(int window_id, float percent);

// "ORIGIN_UPPER_LEFT" and "DEPTH_MODE_ZERO_TO_ONE" (exact) select the upper-left origin and 0..1
// depth, any other text the lower-left origin and -1..1; 0 for a null text.
int ksl_renderer_set_clip_control(int window_id, const char* origin, const char* depth_mode);
// Blending on with a named pair of factors: "" and "additive" (one, one), "multiplicative" (dst colour,
// zero), "alpha1" (src alpha, one), "alpha2" (src alpha, one minus src alpha), each a prefix of the
// mode; another mode only turns blending on. 0 for null.
int ksl_renderer_do_blending(int window_id, const char* mode);

// Fixed-function projection and model-view from a camera and an object of the calling thread's
// window (the id argument is ignored); 1 also when neither exists.
int ksl_renderer_update_fixed_mvp_matrices(int window_id, int camera_id, bool projection, bool view,
                                           int object_id);
int ksl_renderer_update_fixed_mvp_matrices_ptr(void* renderer, void* camera, bool projection, bool view,
                                               void* object);
