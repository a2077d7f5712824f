// The demo library ("DemoLib", type 13): two built-in demos run inside a window, the Strovik stress
// renderer and a four-dimensional Julia fractal computed on compute devices into textures.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class Camera;
class Renderer;
class RenderWindow;
class Texture;

// A progress-bar call handed to the plug-in: (amount, message or null).
using DemoLibProgress = void (*)(float amount, const char* message);

class DemoLibPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_demolib_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace demolib_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace demolib_plugin

} // namespace ksc
