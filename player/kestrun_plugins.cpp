#include "kestrun_plugins.h"

#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

using S = KSLAPP_Settings;

// Optional plug-ins the engine loads by engine name when a script first asks for them.
struct Registration {
    const char* base;
    const char* engine_name;
};

const Registration REGISTRATIONS[] = {
    {"plugin_ksc_bullet3", "Bullet3"},
    {"plugin_ksc_box2d", "Box2D"},
    {"plugin_ksc_imagemagick", "ImageMagick"},
    {"plugin_ksc_freeimage", "FreeImage"},
    {"plugin_ksc_assimp", "Assimp"},
    {"plugin_ksc_ffmpeg", "FFmpeg"},
    {"plugin_ksc_fmod", "FMOD"},
    {"plugin_ksc_gpumon", "GpuMonitor"},
    {"plugin_ksc_anttweakbar", "AntTweakBar"},
    {"plugin_ksc_as", "ArtifactScanner"},
    {"plugin_ksc_ftgl", "FreeTypeGL"},
    {"plugin_ksc_heman", "heman"},
};

// Id slots of the eager loads, in load order.
enum EagerSlot {
    EAGER_ASSIMP,
    EAGER_FREEIMAGE,
    EAGER_OPENCL,
    EAGER_CUDA,
    EAGER_PHYSX3,
    EAGER_PHYSX4,
    EAGER_FFMPEG,
    EAGER_GPUMON,
    EAGER_FMOD,
    EAGER_ANTTWEAKBAR,
    EAGER_FTGL,
    EAGER_HEMAN,
    EAGER_IMAGEMAGICK,
    EAGER_BULLET3,
    EAGER_BOX2D,
};

struct EagerLoad {
    EagerSlot slot;
    const char* base;
    bool S::*enabled;
};

const EagerLoad EAGER_LOADS[] = {
    {EAGER_ASSIMP, "plugin_ksc_assimp", &S::load_assimp},
    {EAGER_FREEIMAGE, "plugin_ksc_freeimage", &S::load_freeimage},
    {EAGER_OPENCL, "plugin_ksc_opencl", &S::load_opencl},
    {EAGER_CUDA, "plugin_ksc_cuda", &S::load_cuda},
    {EAGER_PHYSX3, "plugin_ksc_physx3", &S::load_physx3},
    {EAGER_PHYSX4, "plugin_ksc_physx4", &S::load_physx4},
    {EAGER_FFMPEG, "plugin_ksc_ffmpeg", &S::load_ffmpeg},
    {EAGER_GPUMON, "plugin_ksc_gpumon", &S::load_gpumon},
    {EAGER_FMOD, "plugin_ksc_fmod", &S::load_fmod},
    {EAGER_ANTTWEAKBAR, "plugin_ksc_anttweakbar", &S::load_anttweakbar},
    {EAGER_FTGL, "plugin_ksc_ftgl", &S::load_ftgl},
    {EAGER_HEMAN, "plugin_ksc_heman", &S::load_heman},
    {EAGER_IMAGEMAGICK, "plugin_ksc_imagemagick", &S::load_imagemagick},
    {EAGER_BULLET3, "plugin_ksc_bullet3", &S::load_bullet3},
    {EAGER_BOX2D, "plugin_ksc_box2d", &S::load_box2d},
};
static_assert(sizeof(EAGER_LOADS) / sizeof(EAGER_LOADS[0]) == KSLAPP_EAGER_PLUGIN_COUNT,
              "one id slot per eager load");

const EagerSlot UNLOAD_ORDER[] = {
    EAGER_OPENCL, EAGER_CUDA,  EAGER_PHYSX3,      EAGER_PHYSX4,      EAGER_FFMPEG,
    EAGER_GPUMON, EAGER_FMOD,  EAGER_ASSIMP,      EAGER_ANTTWEAKBAR, EAGER_FREEIMAGE,
    EAGER_FTGL,   EAGER_HEMAN, EAGER_IMAGEMAGICK, EAGER_BULLET3,     EAGER_BOX2D,
};

// A Python host's file name, or "" with a debug line when the settings switch it off.
std::string python_filename(const char* base, bool enabled, const char* disabled_message,
                            ksl::AppEngine& app) {
    if (!enabled) {
        app.tracef_debug("%s", disabled_message);
        return std::string();
    }
    char name[KSLAPP_PLUGIN_FILENAME_SIZE];
    make_plugin_filename(base, name, sizeof(name));
    return name;
}

int probe_library(const char* name) {
    void* handle = dlopen(name, RTLD_LAZY);
    if (!handle) return 0;
    dlclose(handle);
    return 1;
}

} // namespace

void make_plugin_filename(const char* base, char* buffer, unsigned size) {
    if (!base || !buffer || size == 0) return;
    memset(buffer, 0, size);
    const int n = snprintf(buffer, size, "%s_x32.so", base);
    if (n < 0 || static_cast<unsigned>(n) >= size) buffer[0] = 0; // a cut name would name another file
}

int set_python2_plugin_filename(KSLAPP_Settings& settings, ksl::AppEngine& app) {
    settings.python2_plugin_filename = python_filename("plugin_ksl_python2", settings.load_python2,
                                                       "Python 2 plugin loading disabled.", app);
    app.core3d_set_python_27_plugin_filename(settings.python2_plugin_filename.c_str());
    return 1;
}

int set_python3_plugin_filename(KSLAPP_Settings& settings, ksl::AppEngine& app) {
    settings.python3_plugin_filename = python_filename("plugin_ksl_python3", settings.load_python3,
                                                       "Python 3 plugin loading disabled.", app);
    app.core3d_set_python_37_plugin_filename(settings.python3_plugin_filename.c_str());
    return 1;
}

void set_plugin_search_path(ksl::AppEngine& app) {
    app.set_load_plugin_use_seach_path_state(true);
    const std::string dir = std::string(app.get_app_directory()) + "dylibs/";
    app.add_dir_to_plugin_search_path(dir.c_str());
    char path[1024] = {0};
    ksc::Kernel::get()->plugin_search_path_get(path, sizeof(path));
    app.tracef("Plugins search path: %s", path);
}

void register_optional_plugins(ksl::AppEngine& app) {
    for (const Registration& r : REGISTRATIONS) {
        char name[KSLAPP_PLUGIN_FILENAME_SIZE];
        make_plugin_filename(r.base, name, sizeof(name));
        app.register_plugin_filename(r.engine_name, name);
    }
}

int load_plugin_by_name(ksl::AppEngine& app, const char* base) {
    if (!base) return 0;
    char name[KSLAPP_PLUGIN_FILENAME_SIZE];
    make_plugin_filename(base, name, sizeof(name));
    const int id = app.load_plugin(name);
    if (id <= 0) return 0;
    app.tracef_debug("Plugin %s successfully loaded (id=%d)", name, id);
    return id;
}

int unload_plugin_by_id(ksl::AppEngine& app, int id) {
    if (id < 1) return 1;
    std::string name;
    if (ksc::Plugin* plugin = ksc::Kernel::get()->get_plugin(id))
        if (const char* n = plugin->get_name()) name = n;
    const int left = app.unload_plugin(id);
    if (left <= 0) {
        if (name.empty())
            app.tracef_debug("Plugin (id=%d) successfully unloaded.", id);
        else
            app.tracef_debug("Plugin %s (id=%d) successfully unloaded.", name.c_str(), id);
        return 1;
    }
    if (name.empty())
        app.tracef_debug("Plugin (id=%d) is still referenced. Unloading failed.", id);
    else
        app.tracef_debug("Plugin %s (id=%d) is still referenced. Unloading failed.", name.c_str(), id);
    return 0;
}

int load_optional_plugins(KSLAPP_Settings& settings, ksl::AppEngine& app) {
    settings.load_physx3 = false;
    settings.load_physx4 = false;
    settings.load_fmod = false;
    settings.load_anttweakbar = true;
    for (const EagerLoad& e : EAGER_LOADS)
        if (settings.*e.enabled) settings.plugin_ids[e.slot] = load_plugin_by_name(app, e.base);
    return 1;
}

int unload_optional_plugins(KSLAPP_Settings& settings, ksl::AppEngine& app) {
    for (EagerSlot slot : UNLOAD_ORDER)
        if (unload_plugin_by_id(app, settings.plugin_ids[slot]) == 1) settings.plugin_ids[slot] = 0;
    return 1;
}

int unload_all_plugins(ksl::AppEngine& app) {
    return app.unload_all_plugins(), 1;
}
int start_all_plugins(ksl::AppEngine& app) {
    return app.start_all_plugins(), 1;
}
int stop_all_plugins(ksl::AppEngine& app) {
    return app.stop_all_plugins(), 1;
}
int initialize_all_plugins(ksl::AppEngine& app) {
    return app.initialize_all_plugins(), 1;
}
int terminate_all_plugins(ksl::AppEngine& app) {
    return app.terminate_all_plugins(), 1;
}

int probe_opencl_library() {
    probe_library("libOpenCL.so");
    return 1;
}

int probe_cuda_library() {
    return probe_library("libcuda.so");
}
