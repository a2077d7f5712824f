// The TrueType text plug-in ("FreeTypeGL", type 13): fonts, and the 2D and 3D texts of font nodes,
// drawn with the window's renderer. Font ids of 1 or more are valid; the float and integer
// arguments are the script's, passed on unchanged.
#pragma once

#include "base/ksc_plugin.h"
#include "api/plugins/iface/ksc_plugin_table.h"

#include <cstdint>

namespace ksc {

class Font;
class GpuProgram;
class Renderer;

class FreeTypeGLPluginInterface : public Plugin {
public:
    // Unlike the other interfaces it leaves the life cycle to its plug-ins: these keep their slots
    // (6 to 9) and only become pure.
    int initialize() override = 0;
    int terminate() override = 0;
    int start() override = 0;
    int stop() override = 0;

#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_freetypegl_plugin.inc"
#include "api/plugins/iface/ksc_plugin_virtuals.inc"
};

namespace freetypegl_plugin {
#include "api/plugins/iface/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace freetypegl_plugin

} // namespace ksc
