/*
 * Generates the C functions of the image-processing family from the plug-in's call table.
 */
#include "ksl_api_imagemagick.h"

#include "iface/ksc_imagemagick_plugin.h"

#define KSL_PLUGIN_FAMILY imagemagick
#define KSL_PLUGIN_INTERFACE ksc::ImageMagickPlugin
#define KSC_PLUGIN_TABLE "iface/ksc_imagemagick_plugin.inc"
#include "ksl_api_plugin_define.inc"
