// The compute-layer plug-in ("OpenCL", type 10): the platforms and devices of the machine and their
// properties. Platform and device are 0-based; text outputs are caller buffers of 128 bytes.
#pragma once

#include "base/ksc_plugin.h"
#include "api/plugins/iface/ksc_plugin_table.h"

#include <cstdint>

namespace ksc {

class OpenCLPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_opencl_plugin.inc"
#include "api/plugins/iface/ksc_plugin_virtuals.inc"
};

namespace opencl_plugin {
#include "api/plugins/iface/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace opencl_plugin

} // namespace ksc
