// How a scripting family reaches its optional plug-in (a shared object outside the system, loaded
// by file name and filed in the engine core's slot of its engine name):
//
//   acquire  ksl_<family>_get_plugin(): the plug-in, loaded on first use from the file name the host
//            registered for the slot; null when it cannot be had. A failed load is not remembered:
//            the next acquire tries again. Use it in the calls that create, initialise, start or
//            query the plug-in.
//   peek     ksl_<family>_peek_plugin(), that is ksl::Kernel::get()->get_plugin_<loader>() (ksl_kernel.h;
//            the loader suffixes are those of ksl_plugin_slots.inc): the engine kernel's cached
//            pointer, never loads; null while
//            the plug-in is absent or there is no engine core. Use it in the calls on objects the
//            plug-in made.
//
// An absent plug-in is no error: the family logs nothing and answers its failure value with its
// out-parameters untouched. The family casts the plug-in to its interface and calls its operations;
// plug-ins are never unloaded by a family. The video family's acquire starts a plug-in it has just
// loaded once more. A plug-in that loads but reports another name or type
// fills no slot, is unloaded again and is not handed out.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksc {
class Plugin;
}

#define KSL_API_PLUGIN_FAMILY(prefix, loader, start_again)                                                   \
    KSL_API_C ksc::Plugin* ksl_##prefix##_get_plugin();                                                      \
    KSL_API_C ksc::Plugin* ksl_##prefix##_peek_plugin();
#include "api/plugins/ksl_api_plugin_families.inc"
#undef KSL_API_PLUGIN_FAMILY

// 1 when the family's acquire gives a plug-in, else 0.
KSL_API_C int ksl_box2d_load_plugin();
KSL_API_C int ksl_bullet3_load_plugin();
KSL_API_C int ksl_ffmpeg_load_plugin();
KSL_API_C int ksl_imagemagick_load_plugin();
KSL_API_C int ksl_openvr_load_plugin();
KSL_API_C int ksl_physx3_load_plugin();
KSL_API_C int ksl_physx4_load_plugin();

// Preloads by name, compared lower-cased: "imagemagick", "ffmpeg", "spout", "physx3", "physx4",
// "openvr", "bullet3". 1 when the plug-in is there afterwards; 0 for null or any other name.
KSL_API_C int ksl_utils_load_plugin(const char* name);
