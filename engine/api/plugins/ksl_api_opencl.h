// The compute-layer queries: platforms and devices through the optional "OpenCL" plug-in, which
// every call acquires. Each call answers 1 once the plug-in is there, whatever the plug-in said, and
// 0 with nothing written while it is absent. Texts are caller buffers of 128 bytes.
#pragma once

#include "api/ksl_api_frame.h"

KSL_API_C int ksl_compute_layer_get_num_platforms(unsigned* count);
KSL_API_C int ksl_compute_layer_get_platform_info(unsigned platform, char* vendor, char* name, char* version);
KSL_API_C int ksl_compute_layer_get_num_devices(unsigned platform, unsigned* count);
KSL_API_C int ksl_compute_layer_get_device_info(unsigned platform, unsigned device, char* text, char* name,
                                                char* device_version, char* driver_version);
// 1 for a GPU, 2 for a CPU.
KSL_API_C int ksl_compute_layer_get_device_type(unsigned platform, unsigned device, int* type);
KSL_API_C int ksl_compute_layer_get_device_compute_units_info(unsigned platform, unsigned device,
                                                              unsigned* compute_units,
                                                              unsigned* max_clock_frequency,
                                                              unsigned* value3);
