// The image-processing family: file operations, textures made from the plug-in's images and image
// operations on textures, all through the optional "ImageMagick" plug-in, which every call acquires.
#pragma once

#include "ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY imagemagick
#define KSC_PLUGIN_TABLE "iface/ksc_imagemagick_plugin.inc"
#include "ksl_api_plugin_declare.inc"
