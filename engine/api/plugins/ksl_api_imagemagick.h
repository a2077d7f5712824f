// The image-processing family: file operations, textures made from the plug-in's images and image
// operations on textures, all through the optional "ImageMagick" plug-in, which every call acquires.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY imagemagick
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_imagemagick_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

// 1 when ksl_imagemagick_get_plugin gives a plug-in, else 0.
KSL_API_C int ksl_imagemagick_load_plugin();

// ---- Texture creation: a new texture node of the window whose image the plug-in reads ----
// True with the node's id stored through out_id (when not null); false, with no node left in the
// window, when the plug-in is absent, the window is not found or the plug-in cannot read the image.
// The mipmaps flag is recorded for the upload; free_cpu_image works only with upload.

// The file name goes to the plug-in as written (not joined to the demo's directory).
KSL_API_C bool ksl_imagemagick_texture_create_from_file(int window, int* out_id, const char* file,
                                                        int pixel_format, bool mipmaps, bool free_cpu_image,
                                                        bool upload);
// The file from the zip archive `zip` (held in memory, else on disk); "" and "::zip::" name the
// demo's own archive.
KSL_API_C bool ksl_imagemagick_texture_create_from_zip_file(int window, int* out_id, const char* zip,
                                                            const char* file, int pixel_format, bool mipmaps,
                                                            bool free_cpu_image, bool upload);
// The image encoded in the caller's buffer, which stays the caller's.
KSL_API_C bool ksl_imagemagick_texture_create_from_buffer(int window, int* out_id, unsigned char* buffer,
                                                          unsigned size, int pixel_format, bool mipmaps,
                                                          bool free_cpu_image, bool upload);

namespace ksl::api {

// The Lua variants of ksl_imagemagick_file_exif_info.
// The properties go to the plug-in's log.
int imagemagick_exif_to_log(const char* file);
int imagemagick_exif_num_properties(const char* file, unsigned* count);
// The property's name (128 bytes) and value (256 bytes).
int imagemagick_exif_property(const char* file, unsigned index, char* name, char* value);
// The Lua texture_create_from_buffer, the buffer as a light userdata.
bool imagemagick_texture_create_from_buffer(int window, int* out_id, void* buffer, unsigned size,
                                            int pixel_format, bool mipmaps, bool free_cpu_image, bool upload);

} // namespace ksl::api
