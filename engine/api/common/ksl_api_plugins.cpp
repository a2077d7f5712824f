/*
 * Generates the acquire and peek calls for the plug-in table's rows that have a family prefix, on
 * top of one template that loads on demand. PluginUse brackets a call into a plug-in with the
 * kernel's use begin and end, and may go through a family's acquire first. Loading by name also
 * ends in those acquire calls.
 */
#include "api/common/ksl_api_plugins.h"

#include "ksl_engine_services.h"

#include "base/ksc_plugin.h"

#include <cctype>
#include <string>

namespace {

// The cached pointer, else one lazy load of the registered file and the pointer it left.
template <ksc::Plugin* (ksl::KernelServices::*Cached)() const, int (ksl::KernelServices::*Load)(),
          bool StartAgain>
ksc::Plugin* acquire() {
    ksl::KernelServices* kernel = ksl::KernelServices::get();
    if (ksc::Plugin* plugin = (kernel->*Cached)()) return plugin;
    if ((kernel->*Load)() == 0) return nullptr;
    // The load answers only a status, so the pointer is read from the slot again; it can still be
    // null, hence the test before start().
    ksc::Plugin* plugin = (kernel->*Cached)();
    if (StartAgain && plugin) plugin->start();
    return plugin;
}

} // namespace

#define KSL_API_ACQUIRE_AND_PEEK(prefix, loader, restarts)                                                   \
    ksc::Plugin* ksl_##prefix##_get_plugin() {                                                               \
        return acquire<&ksl::KernelServices::get_plugin_##loader,                                            \
                       &ksl::KernelServices::load_plugin_##loader, restarts>();                              \
    }                                                                                                        \
    ksc::Plugin* ksl_##prefix##_peek_plugin() {                                                              \
        return ksl::KernelServices::get()->get_plugin_##loader();                                            \
    }
#define KSL_PLUGIN(name, type, getter, loader, prefix, file, setting, player_load, engine_unload,            \
                   player_unload, registered, restarts)                                                      \
    KSL_PLUGIN_IF_SOME(prefix, KSL_API_ACQUIRE_AND_PEEK(prefix, loader, restarts))
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
#undef KSL_API_ACQUIRE_AND_PEEK

namespace ksl::api {

// The pointer from acquire() is only tested, since it carries no hold; the use is begun again, and
// _plugin stays null if that finds the slot empty.
PluginUse::PluginUse(unsigned slot, ksc::Plugin* (*acquire)()) : _slot(slot) {
    KernelServices* kernel = KernelServices::get();
    _plugin = kernel->plugin_use_begin(slot);
    // The load runs without a use held: an unload waiting for the uses to end may hold the table.
    if (!_plugin && acquire && acquire()) _plugin = kernel->plugin_use_begin(slot);
}

PluginUse::~PluginUse() {
    // A begin that gave null has no end to match.
    if (_plugin) KernelServices::get()->plugin_use_end(_slot);
}

} // namespace ksl::api

namespace {

struct Preload {
    const char* name;
    ksc::Plugin* (*acquire)();
};

// Names here must be lower case, because the requested name is lowered before an exact comparison:
// "PhysX3" finds "physx3".
const Preload kPreloads[] = {
    {"imagemagick", ksl_imagemagick_get_plugin},
    {"ffmpeg", ksl_ffmpeg_get_plugin},
    {"spout", ksl_spout_get_plugin},
    {"physx3", ksl_physx3_get_plugin},
    {"physx4", ksl_physx4_get_plugin},
    {"openvr", ksl_openvr_get_plugin},
    {"bullet3", ksl_bullet3_get_plugin},
};

} // namespace

int ksl_utils_load_plugin(const char* name) {
    if (!name) return 0;
    std::string lowered(name);
    // Without the unsigned char cast, a byte above 127 could reach tolower as a negative value,
    // which is undefined.
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Preload& preload : kPreloads)
        if (lowered == preload.name) return preload.acquire() ? 1 : 0;
    return 0;
}
