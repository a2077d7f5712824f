// The GPU monitor overlay: the "GpuMonitor" plug-in draws its panels into an engine window with the
// window's renderer, render window and the font, GPU program and camera named by id. Only
// ksl_gpu_monitor_init acquires (and so may load) the plug-in; every other call peeks and answers
// 0 without it. The ints and floats of the draw calls are the plug-in's to interpret.
#pragma once

#include "api/ksl_api_frame.h"

// Monitoring sources of init: 1 "MAHM", 2 "EPHM", any other positive source the code 0; 0 or
// below selects none.
KSL_API_C int ksl_gpu_monitor_init(int window, int source);
KSL_API_C int ksl_gpu_monitor_cleanup(int window);
KSL_API_C int ksl_gpu_monitor_get_num_gpus(unsigned* count);
KSL_API_C int ksl_gpu_monitor_update_dynamic_data();
KSL_API_C int ksl_gpu_monitor_set_viewport(int window, int x, int y, int width, int height);
// 0 when the window has no font of that id.
KSL_API_C int ksl_gpu_monitor_draw_gpu_info_simplified(int window, int font, int a, int b, int c);
KSL_API_C int ksl_gpu_monitor_draw_gpu_data_v1(int window, int a, int b, int c, int d);
KSL_API_C int ksl_gpu_monitor_draw_gpu_data_v2(int window, int a, int b, int c, int d, int font);
KSL_API_C int ksl_gpu_monitor_draw_gpu_data_v3(int window, int a, int b, int c, int d, int font, int program,
                                               int camera, float h, int e, int f, int g);
// Also needs the TrueType text plug-in (acquired).
KSL_API_C int ksl_gpu_monitor_draw_gpu_data_v4(int window, int a, int b, int c, int d, int font, int program,
                                               int camera, float h, int e, int f, int g);
KSL_API_C int ksl_gpu_monitor_set_gpu_data_color(int window, unsigned index, float r, float g, float b,
                                                 float a);
KSL_API_C int ksl_gpu_monitor_set_bkg_quad_color(int window, float r, float g, float b, float a);
KSL_API_C int ksl_gpu_monitor_set_bkg_quad_vertex_color(int window, unsigned vertex, float r, float g,
                                                        float b, float a);
KSL_API_C int ksl_gpu_monitor_driver_settings_get_vsync_status(int window, int* status);
KSL_API_C int ksl_gpu_monitor_driver_settings_set_vsync_status(int window, int status);
