// The player's side of the optional plug-ins: the Python host file names, the plug-in search path,
// the file names the engine loads optional plug-ins from when a script first needs them, and the
// eager loads with their unloads at shutdown.
#pragma once

class KSLAPP_Settings;

namespace ksl {
class AppEngine;
}

// Bytes of a built plug-in file name, terminator included.
constexpr unsigned KSLAPP_PLUGIN_FILENAME_SIZE = 256;

// base + "_x32" + ".so" into a zeroed buffer; nothing for a null base or buffer. A name that does
// not fit leaves the buffer empty rather than cut.
void make_plugin_filename(const char* base, char* buffer, unsigned size);

// Give the engine the Python host file name, or "" when that host is switched off. Always 1.
int set_python2_plugin_filename(KSLAPP_Settings& settings, ksl::AppEngine& app);
int set_python3_plugin_filename(KSLAPP_Settings& settings, ksl::AppEngine& app);
// Turns the search path on, adds the application's "dylibs/" and logs the whole path.
void set_plugin_search_path(ksl::AppEngine& app);
// Every optional plug-in's file name under its engine name.
void register_optional_plugins(ksl::AppEngine& app);

// The plug-in id, 0 when it did not load (also for a null base name).
int load_plugin_by_name(ksl::AppEngine& app, const char* base);
// 1 for an id below 1 or a plug-in no longer referenced afterwards; 0 when still referenced.
int unload_plugin_by_id(ksl::AppEngine& app, int id);
// The eager loads the settings switch on; always 1.
int load_optional_plugins(KSLAPP_Settings& settings, ksl::AppEngine& app);
// Unloads what the eager loads left in the id slots; always 1.
int unload_optional_plugins(KSLAPP_Settings& settings, ksl::AppEngine& app);

// Forwarders to the engine's all-plug-in operations; each 1.
int unload_all_plugins(ksl::AppEngine& app);
int start_all_plugins(ksl::AppEngine& app);
int stop_all_plugins(ksl::AppEngine& app);
int initialize_all_plugins(ksl::AppEngine& app);
int terminate_all_plugins(ksl::AppEngine& app);

// Whether the compute libraries can be opened: OpenCL always answers 1, CUDA 1 when it opened.
int probe_opencl_library();
int probe_cuda_library();
