/*
 * Names, loads and unloads the engine's plug-ins from one table, whose rows give each plug-in's
 * file, its load and unload places and the setting that switches it. At start the rows with a load
 * place are walked in that order, and the id of each plug-in loaded is kept in the settings;
 * shutdown walks a separate order and clears the ids it managed to unload. Other rows are only
 * registered by file name with the engine, and the two Python hosts get their file names through
 * calls of their own. The rest forwards to the engine or probes for system libraries.
 */
#include "kestrun_plugins.h"

#include "kestrun_settings.h"

#include "ksl_app_engine.h"
#include "ksl_plugin_table.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

using S = KSLAPP_Settings;

using ksl::kPluginRows;
using ksl::PLUGIN_SLOT;
using ksl::PluginRow;

// Each plug-in's eager-load flag, null for one never loaded at start.
#define KSLAPP_EAGER_FLAG_none nullptr
// `on` and `off` give the same member pointer: this table needs only which flag belongs to the
// plug-in, not its default.
#define KSLAPP_EAGER_FLAG_on(flag) &S::flag
#define KSLAPP_EAGER_FLAG_off(flag) &S::flag
// The entries follow the rows of the included list, so the array is indexed by slot. The setting
// column is pasted onto the macro name above: `on(load_x)` becomes `&S::load_x`, `none` becomes
// null.
constexpr bool S::*EAGER_FLAGS[ksl::PLUGIN_SLOT_COUNT] = {
#define KSL_PLUGIN(name, type, getter, loader, prefix, file, setting, ...) KSLAPP_EAGER_FLAG_##setting,
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
};
#undef KSLAPP_EAGER_FLAG_off
#undef KSLAPP_EAGER_FLAG_on
#undef KSLAPP_EAGER_FLAG_none

// Checked at compile time, since the load loop dereferences the flag pointer of each slot in the
// load order without a null test.
constexpr bool eager_flags_agree() {
    for (unsigned slot = 0; slot < ksl::PLUGIN_SLOT_COUNT; ++slot)
        if ((EAGER_FLAGS[slot] != nullptr) != (kPluginRows[slot].player_load != 0)) return false;
    return true;
}
static_assert(eager_flags_agree(), "what is loaded at start has a flag, and nothing else has");

// The eager loads in load order, and the order they are unloaded in at shutdown.
constexpr auto EAGER_LOADS = ksl::plugin_order<&PluginRow::player_load>();
constexpr auto UNLOAD_ORDER = ksl::plugin_order<&PluginRow::player_unload>();
static_assert(EAGER_LOADS.size() == KSLAPP_EAGER_PLUGIN_COUNT, "one id slot per eager load");

// The plug-in's id slot in the settings: its place in the load order.
int32_t& eager_id(KSLAPP_Settings& settings, PLUGIN_SLOT slot) {
    // Load places count from 1, so place 3 uses plugin_ids[2]. A slot whose place is 0 would index
    // before the array, so each slot passed here, those of the unload order included, must have a
    // load place.
    return settings.plugin_ids[kPluginRows[slot].player_load - 1];
}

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

// Loads the library and releases it at once, so only its presence is learned; its initialisers
// still run.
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
    // snprintf returns the full length without the final null, so n equal to size is already a
    // cut. "plugin_ksl_python2" gives 25 characters and needs a size of at least 26.
    if (n < 0 || static_cast<unsigned>(n) >= size) buffer[0] = 0; // a cut name would name another file
}

int set_python2_plugin_filename(KSLAPP_Settings& settings, ksl::AppEngine& app) {
    settings.python2_plugin_filename = python_filename("plugin_ksl_python2", settings.load_python2,
                                                       "Python 2 plugin loading disabled.", app);
    // The call is made for a switched-off host too, handing the engine an empty name.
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
    // Joined without a separator, so the application directory must end with a slash.
    const std::string dir = std::string(app.get_app_directory()) + "dylibs/";
    app.add_dir_to_plugin_search_path(dir.c_str());
    app.tracef("Plugins search path: %s", ksc::Kernel::get()->plugin_search_path().c_str());
}

// Nothing is loaded here: the engine only learns which file belongs to which of its plug-in names.
void register_optional_plugins(ksl::AppEngine& app) {
    for (const PluginRow& row : kPluginRows) {
        if (!row.registered) continue;
        char name[KSLAPP_PLUGIN_FILENAME_SIZE];
        make_plugin_filename(row.file_base, name, sizeof(name));
        app.register_plugin_filename(row.engine_name, name);
    }
}

int load_plugin_by_name(ksl::AppEngine& app, const char* base) {
    if (!base) return 0;
    char name[KSLAPP_PLUGIN_FILENAME_SIZE];
    make_plugin_filename(base, name, sizeof(name));
    const int id = app.load_plugin(name);
    // Zero and negative ids alike become 0, which the unload side takes as "not loaded".
    if (id <= 0) return 0;
    app.tracef_debug("Plugin %s successfully loaded (id=%d)", name, id);
    return id;
}

int unload_plugin_by_id(ksl::AppEngine& app, int id) {
    // An id below 1 means nothing was loaded, which counts as success, so callers need not test
    // first.
    if (id < 1) return 1;
    // The name is copied before the unload, as the plug-in object that owns it may be gone when
    // the message is written.
    std::string name;
    if (ksc::Plugin* plugin = ksc::Kernel::get()->get_plugin(id))
        if (const char* n = plugin->get_name()) name = n;
    // The result is taken as the references left: above 0 the plug-in stays loaded and 0 is
    // returned, so the caller keeps its id.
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
    // These four flags are set just before the loop reads them, so whatever value they had earlier
    // has no effect on it.
    settings.load_physx3 = false;
    settings.load_physx4 = false;
    settings.load_fmod = false;
    settings.load_anttweakbar = true;
    // A failed load stores id 0 and the loop goes on; a plug-in that is switched off leaves its id
    // untouched.
    for (PLUGIN_SLOT slot : EAGER_LOADS)
        if (settings.*EAGER_FLAGS[slot])
            eager_id(settings, slot) = load_plugin_by_name(app, kPluginRows[slot].file_base);
    return 1;
}

int unload_optional_plugins(KSLAPP_Settings& settings, ksl::AppEngine& app) {
    // A plug-in still referenced keeps its id, so a later call can try again, and the remaining
    // ones are unloaded all the same.
    for (PLUGIN_SLOT slot : UNLOAD_ORDER)
        if (unload_plugin_by_id(app, eager_id(settings, slot)) == 1) eager_id(settings, slot) = 0;
    return 1;
}

int unload_all_plugins(ksl::AppEngine& app) {
    // The comma drops whatever the engine returns, so the result is 1 in any case; the four
    // functions below do the same.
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
