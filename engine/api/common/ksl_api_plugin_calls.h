// The C calls that a plug-in table makes for its rows with the call `acquire` or `peek`
// (base/ksc_plugin_table.h). A family's header declares them:
//
//   #define KSL_PLUGIN_FAMILY imagemagick
//   #define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_imagemagick_plugin.inc"
//   #include "ksl_api_plugin_declare.inc"
//
// and its source defines them, with the interface the plug-in is cast to:
//
//   #define KSL_PLUGIN_FAMILY imagemagick
//   #define KSL_PLUGIN_INTERFACE ksc::ImageMagickPlugin
//   #define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_imagemagick_plugin.inc"
//   #include "ksl_api_plugin_define.inc"
//
// A family whose calls carry another prefix than its plug-in's (ksl_leapmotion_* reach the plug-in
// through ksl_leap_get_plugin) also defines KSL_PLUGIN_CALLS to that prefix, before either include.
// A family named apart from the slot it reaches defines, before the define include, KSL_PLUGIN_SLOT
// (ksl::api::plugin_slot::<slot's family>) and, when a row acquires, KSL_PLUGIN_ACQUIRE (the
// acquiring call).
//
// Each made call is ksl_<family>_<operation>: it reaches the plug-in, answers the row's failure value
// when the plug-in is absent (or, for an operation on an engine object, when the window and node ids
// name no such object), else passes its parameters on in order and returns what the operation
// returns. It logs nothing.
#pragma once

#include "api/ksl_api_frame.h"
#include "api/common/ksl_api_plugins.h"

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {
class TextureData;
}

#define KSL_PLUGIN_CAT_(a, b, c) a##b##_##c
#define KSL_PLUGIN_CAT(a, b, c) KSL_PLUGIN_CAT_(a, b, c)
#define KSL_PLUGIN_C_NAME(operation) KSL_PLUGIN_CAT(ksl_, KSL_PLUGIN_CALLS, operation)

namespace ksl::api {

// The plug-in as the family's interface. A plug-in filed under the family's engine name that does not
// implement the interface is taken as absent rather than called at slots it does not have.
template <class Interface> Interface* plugin_as(ksc::Plugin* plugin) {
    return dynamic_cast<Interface*>(plugin);
}

// The engine object that an operation on an object works on, from a window id (the window-id rule)
// and a node id: 1 with `*out` set, else 0 with `*out` untouched.
// A texture node's shareable data record.
int plugin_target(int window_id, int id, ksc::TextureData** out);

} // namespace ksl::api
