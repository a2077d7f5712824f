/*
 * Answers platform and device queries by acquiring the plug-in anew in each call and forwarding
 * the indices and output pointers to it. The plug-in's own results are dropped, so the returned 1
 * says only that the query was made.
 */
#include "api/plugins/ksl_api_opencl.h"
#include "api/common/ksl_api_plugin_calls.h"

#include "gpu/ksc_plugin_interfaces.h"

namespace {

ksc::OpenCLPlugin* opencl() {
    return ksl::api::plugin_as<ksc::OpenCLPlugin>(ksl_opencl_get_plugin());
}

} // namespace

int ksl_compute_layer_get_num_platforms(unsigned* count) {
    ksc::OpenCLPlugin* plugin = opencl();
    if (!plugin) return 0;
    // Starts at 0, so a plug-in that writes nothing reads as no platforms, and the caller may pass
    // a null count.
    unsigned platforms = 0;
    plugin->get_num_platforms(&platforms);
    if (count) *count = platforms;
    return 1;
}

// The text buffers go to the plug-in without a length, so their size is a precondition the caller
// has to meet.
int ksl_compute_layer_get_platform_info(unsigned platform, char* vendor, char* name, char* version) {
    ksc::OpenCLPlugin* plugin = opencl();
    if (!plugin) return 0;
    plugin->get_platform_info(platform, vendor, name, version);
    return 1;
}

int ksl_compute_layer_get_num_devices(unsigned platform, unsigned* count) {
    ksc::OpenCLPlugin* plugin = opencl();
    if (!plugin) return 0;
    plugin->get_num_devices(platform, count);
    return 1;
}

int ksl_compute_layer_get_device_info(unsigned platform, unsigned device, char* text, char* name,
                                      char* device_version, char* driver_version) {
    ksc::OpenCLPlugin* plugin = opencl();
    if (!plugin) return 0;
    plugin->get_device_info(platform, device, text, name, device_version, driver_version);
    return 1;
}

int ksl_compute_layer_get_device_type(unsigned platform, unsigned device, int* type) {
    ksc::OpenCLPlugin* plugin = opencl();
    if (!plugin) return 0;
    // If the plug-in leaves this alone, the caller gets type 0, neither GPU (1) nor CPU (2),
    // together with a return of 1.
    int kind = 0;
    plugin->get_device_type(platform, device, &kind);
    if (type) *type = kind;
    return 1;
}

int ksl_compute_layer_get_device_compute_units_info(unsigned platform, unsigned device,
                                                    unsigned* compute_units, unsigned* max_clock_frequency,
                                                    unsigned* value3) {
    ksc::OpenCLPlugin* plugin = opencl();
    if (!plugin) return 0;
    plugin->get_device_compute_units_info(platform, device, compute_units, max_clock_frequency, value3);
    return 1;
}
