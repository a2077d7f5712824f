// The demo library family: the Strovik stress renderer and the four-dimensional Julia fractal run in
// a window through the optional "DemoLib" plug-in. The two init calls acquire the plug-in; every
// other call peeks and answers 0 while it is absent. No file name is registered for it by the player.
// The queries do not use their window; the other calls answer 0 for a window that is not there.
#pragma once

#include "api/ksl_api_frame.h"
#include "api/common/ksl_api_plugins.h"

// ---- Strovik ----
// Runs the init stages in order (settings, data file, three stages, last stage) with the progress
// bar advanced by shares of `progress`; a stage that fails ends the call with false. The data file is
// `path` as written when absolute, else in the demo's directory; a null path loads none.
KSL_API_C bool ksl_demolib_strovik_init(int window, unsigned a, unsigned b, int c, int d, float e,
                                        const char* path, bool absolute, float f, float g, int h,
                                        float progress);
// The camera with that id of the window, or none.
KSL_API_C int ksl_demolib_strovik_render(int window, float t, int camera);
KSL_API_C int ksl_demolib_strovik_cleanup(int window);

// ---- Julia4D ----
// Prepares the compute layer, makes sure the platform's device index list is set, and, without a
// texture of that id, gives every listed device a new RGBA texture of width x height; then inits.
KSL_API_C bool ksl_demolib_julia4d_init_from_memory(int window, unsigned platform, unsigned width,
                                                    unsigned height, const char* source, unsigned size,
                                                    int flag, int texture, float progress);
// The source from a file: `file` as written when absolute, else in the demo's directory.
KSL_API_C bool ksl_demolib_julia4d_init_from_file(int window, unsigned platform, unsigned width,
                                                  unsigned height, const char* file, int absolute, int flag,
                                                  int texture, float progress);
// Sources from dynamic libraries are not loaded on this platform: always false.
KSL_API_C bool ksl_demolib_julia4d_init_from_dynlib(int window, unsigned platform, unsigned width,
                                                    unsigned height, const char* library, bool absolute,
                                                    const char* name, int flag, int texture, float progress);
// The plug-in's answer; the texture with that id of the window, or none.
KSL_API_C int ksl_demolib_julia4d_compute(int window, float t, int texture);
KSL_API_C int ksl_demolib_julia4d_cleanup(int window);

// The compute platforms and devices: the plug-in's answers.
KSL_API_C int ksl_demolib_julia4d_get_num_cl_platforms(int window, unsigned* count);
KSL_API_C int ksl_demolib_julia4d_get_cl_platform_name(int window, unsigned platform, char* name);
KSL_API_C int ksl_demolib_julia4d_cl_get_num_devices_by_type(int window, unsigned platform, int type,
                                                             unsigned* count);
KSL_API_C int ksl_demolib_julia4d_get_num_cl_devices(int window, unsigned platform, unsigned* count);
KSL_API_C int ksl_demolib_julia4d_cl_get_device_type(int window, unsigned platform, unsigned device,
                                                     int* type);
KSL_API_C int ksl_demolib_julia4d_get_cl_device_name(int window, unsigned platform, unsigned device,
                                                     char* name);
KSL_API_C int ksl_demolib_julia4d_get_cl_device_config(int window, unsigned platform, unsigned device,
                                                       unsigned* a, unsigned* b);
KSL_API_C int ksl_demolib_julia4d_get_cl_device_texture_id(int window, unsigned platform, unsigned device,
                                                           int* id);
KSL_API_C int ksl_demolib_julia4d_cl_device_indices_init(int window, unsigned platform, unsigned count);
KSL_API_C int ksl_demolib_julia4d_cl_device_indices_set_value(int window, unsigned platform,
                                                              unsigned position, unsigned value);
KSL_API_C int ksl_demolib_julia4d_cl_device_indices_get_value(int window, unsigned platform,
                                                              unsigned position, unsigned* value);

// The settings: 1 when the plug-in is there.
KSL_API_C int ksl_demolib_julia4d_set_current_cl_platform(unsigned platform);
KSL_API_C int ksl_demolib_julia4d_update_render_params(int a, int b, int c, int d, float e, int f);
KSL_API_C int ksl_demolib_julia4d_update_global_params(int a, int b);
// values: four numbers.
KSL_API_C int ksl_demolib_julia4d_update_device_params(unsigned device, float* values, float f);
// values: three numbers.
KSL_API_C int ksl_demolib_julia4d_update_light_params(float* values);
// a and b: three numbers each.
KSL_API_C int ksl_demolib_julia4d_update_camera_params(float* a, float* b);
// values: four numbers.
KSL_API_C int ksl_demolib_julia4d_update_mu_params(float* values);

namespace ksl::api {

// The Lua strovik_init: f and g arrive as integers.
bool demolib_strovik_init(int window, unsigned a, unsigned b, int c, int d, float e, const char* path,
                          bool absolute, int f, int g, int h, float progress);
// The Lua julia4d_init_from_memory: the size is the source's length.
bool demolib_julia4d_init_from_source(int window, unsigned platform, unsigned width, unsigned height,
                                      const char* source, int flag, int texture, float progress);

} // namespace ksl::api
