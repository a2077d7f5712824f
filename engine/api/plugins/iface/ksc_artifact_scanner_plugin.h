// The artifact scanner ("ArtifactScanner", type 13): scans what a window renders into a render
// target and counts the artifacts it finds.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class GpuRenderTarget;
class Renderer;

class ArtifactScannerPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_artifact_scanner_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace artifact_scanner_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace artifact_scanner_plugin

} // namespace ksc
