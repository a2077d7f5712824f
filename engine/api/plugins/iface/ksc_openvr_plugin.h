// The virtual-reality plug-in ("OpenVR", type 13): controllers, eye matrices and the composition of
// the two eyes' render targets. Whether the system is up is the plug-in's is_initialized.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class GpuRenderTarget;
class Object;
class Renderer;
class mat4;

class OpenVRPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_openvr_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace openvr_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace openvr_plugin

} // namespace ksc
