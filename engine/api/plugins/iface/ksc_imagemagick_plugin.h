// The image-processing plug-in ("ImageMagick", type 13): file operations, and image operations on
// the image it attaches to a texture's data record.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

namespace ksc {

class TextureData;

class ImageMagickPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_imagemagick_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace imagemagick_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace imagemagick_plugin

} // namespace ksc
