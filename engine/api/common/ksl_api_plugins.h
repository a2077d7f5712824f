// How a scripting family reaches its optional plug-in (a shared object outside the system, loaded
// by file name and filed in the engine core's slot of its engine name):
//
//   acquire  ksl_<family>_get_plugin(): the plug-in, loaded on first use from the file name the host
//            registered for the slot; null when it cannot be had. A failed load is not remembered:
//            the next acquire tries again. Use it in the calls that create, initialise, start or
//            query the plug-in.
//   peek     ksl_<family>_peek_plugin(), that is ksl::KernelServices::get()->get_plugin_<loader>()
//   (ksl_engine_services.h):
//            the engine kernel's cached pointer, never loads; null while the plug-in is absent or
//            there is no engine core. Use it in the calls on objects the plug-in made.
//
// Both come for every KSL_PLUGIN row of ksl_plugins.inc with a family prefix, <loader> being the
// row's loader suffix.
//
//   use      ksl::api::PluginUse: the slot's plug-in held for the length of one call into it (a peek,
//            or an acquire when given the family's acquire). A plug-in is unloaded only once no use
//            of it is left, so the calls the X event loop and other windows' threads make while a
//            thread unloads it end first. The calls ksl_api_plugin_define.inc makes hold one.
//
// An absent plug-in is no error: the family logs nothing and answers its failure value with its
// out-parameters untouched. The family casts the plug-in to its interface and calls its operations;
// plug-ins are never unloaded by a family. An acquire whose row says so ("acquire restarts", the
// video family's) starts a plug-in it has just loaded once more. A plug-in that loads but reports
// another name or type fills no slot, is unloaded again and is not handed out.
#pragma once

#include "api/ksl_api_frame.h"
#include "ksl_plugin_table.h"

namespace ksc {
class Plugin;
}

#define KSL_PLUGIN(name, type, getter, loader, prefix, ...)                                                  \
    KSL_PLUGIN_IF_SOME(prefix, KSL_API_C ksc::Plugin* ksl_##prefix##_get_plugin();                           \
                       KSL_API_C ksc::Plugin * ksl_##prefix##_peek_plugin();)
#include "ksl_plugins.inc"
#undef KSL_PLUGIN

namespace ksl::api {

// Each family's slot, by its prefix.
namespace plugin_slot {
#define KSL_PLUGIN(name, type, getter, loader, prefix, ...)                                                  \
    KSL_PLUGIN_IF_SOME(prefix, constexpr unsigned prefix = PLUGIN_SLOT_##name;)
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
} // namespace plugin_slot

// The slot's plug-in, held while this lives: with `acquire` (the family's acquire call) an absent
// plug-in is loaded first, without it nothing is loaded. get() is null when there is none.
class PluginUse {
public:
    PluginUse(unsigned slot, ksc::Plugin* (*acquire)());
    ~PluginUse();
    PluginUse(const PluginUse&) = delete;
    PluginUse& operator=(const PluginUse&) = delete;
    ksc::Plugin* get() const { return _plugin; }

private:
    unsigned _slot;
    ksc::Plugin* _plugin;
};

} // namespace ksl::api

// Preloads by name, compared lower-cased: "imagemagick", "ffmpeg", "spout", "physx3", "physx4",
// "openvr", "bullet3". 1 when the plug-in is there afterwards; 0 for null or any other name.
KSL_API_C int ksl_utils_load_plugin(const char* name);
