// Texture calls of the scripting API: creation and loading. Each texture is a texture node of the
// window, known by its id. Unless said otherwise a call returns 1, or 0 when the engine core, the
// window, the texture or a required argument is missing; an out id is written on success only, and
// a failed creation leaves no node behind. Pixel formats are the integer codes of the core.
//
// File names: a name with the absolute flag clear is read from the demo (its archive, then its
// directory); a name used as written is read from the demo's archive under that name, else from
// the disk at that path.
#pragma once

#include "ksl_api_frame.h"

// ---- 2D textures from image files ----
KSL_API_C int ksl_texture_create_from_file(int window_id, int* id, const char* filename, int pixel_format,
                                           bool absolute_path, bool gen_mipmaps, bool gpu_compression,
                                           bool s3tc_compression, bool free_cpu_memory);
KSL_API_C int ksl_texture_create_from_file_v2(int window_id, int* id, const char* filename, int pixel_format,
                                              bool absolute_path, bool gen_mipmaps,
                                              const char* compression_format, bool free_cpu_memory);
// `texture_unit` and `d3d12` are accepted for explicit-API renderers and not used.
KSL_API_C int ksl_texture_create_from_file_v3(int window_id, int* id, const char* filename, bool upload,
                                              int pixel_format, unsigned int texture_unit, bool d3d12,
                                              bool gen_mipmaps, const char* compression_format,
                                              bool free_cpu_memory);
KSL_API_C int ksl_texture_create_hdr_from_file_v1(int window_id, int* id, const char* filename, bool upload,
                                                  int pixel_format, unsigned int texture_unit, bool d3d12,
                                                  bool gen_mipmaps, const char* compression_format,
                                                  bool free_cpu_memory);

// ---- 2D textures from archives, database blobs and memory ----
// "::zip::" names the demo's own archive; a member missing from the named archive is looked for in
// the demo's. A key (with a length above 0) deciphers the member after extraction.
KSL_API_C int ksl_texture_create_from_zip_file_v1(int window_id, int* id, const char* zip_filename,
                                                  const char* filename, bool upload, int pixel_format,
                                                  unsigned int texture_unit, bool d3d12, bool gen_mipmaps,
                                                  const char* compression_format, bool free_cpu_memory,
                                                  unsigned char* key, unsigned int key_length);
KSL_API_C int ksl_texture_create_hdr_from_zip_file_v1(int window_id, int* id, const char* zip_filename,
                                                      const char* filename, bool upload, int pixel_format,
                                                      unsigned int texture_unit, bool d3d12, bool gen_mipmaps,
                                                      const char* compression_format, bool free_cpu_memory,
                                                      unsigned char* key, unsigned int key_length);
// The blob of column `column` of the current row of the database's statement.
KSL_API_C int ksl_texture_create_from_sqlite3_blob(int window_id, int* id, int db_id, int column, bool upload,
                                                   int pixel_format, unsigned int texture_unit, bool d3d12,
                                                   bool gen_mipmaps, const char* compression_format,
                                                   bool free_cpu_memory, unsigned char* key,
                                                   unsigned int key_length);
// The caller's encoded image, neither copied nor freed; the key is not used.
KSL_API_C int ksl_texture_create_from_buffer(int window_id, int* id, unsigned char* buffer, unsigned int size,
                                             bool upload, int pixel_format, unsigned int texture_unit,
                                             bool d3d12, bool gen_mipmaps, const char* compression_format,
                                             bool free_cpu_memory, unsigned char* key,
                                             unsigned int key_length);
KSL_API_C int ksl_texture_create_from_memory(int window_id, int* id, unsigned char* buffer, unsigned int size,
                                             int pixel_format, bool gen_mipmaps, bool gpu_compression,
                                             bool s3tc_compression, bool free_cpu_memory);

// ---- Glyph textures and user libraries ----
// Characters 0 to 254 baked at `pixel_height` into a one-channel width x height texture.
KSL_API_C int ksl_texture_create_from_truetype_file(int window_id, int* id, const char* font_filename,
                                                    float pixel_height, int width, int height);
// A user library inside the demo directory (refused, with a line, while user libraries are off)
// hands over the encoded image of `texture_name`. The absolute flag is accepted and not used: the
// library is always looked for inside the demo directory.
KSL_API_C int ksl_texture_create_from_dynlib(int window_id, const char* lib_filename, bool absolute_path,
                                             const char* texture_name, int* id, int pixel_format);
KSL_API_C int ksl_texture_create_from_dynlib_v2(int window_id, const char* lib_filename,
                                                const char* texture_name, int* id, int pixel_format,
                                                bool upload, int gen_mipmaps, const char* compression_format,
                                                bool free_cpu_memory, unsigned int texture_unit);

// ---- Empty textures ----
KSL_API_C int ksl_texture_create_2d(int window_id, int* id, unsigned int width, unsigned int height,
                                    int pixel_format, bool gen_mipmaps);
// Not uploaded: the layers are loaded and uploaded later.
KSL_API_C int ksl_texture_create_2d_array(int window_id, int* id, unsigned int width, unsigned int height,
                                          unsigned int num_layers, int pixel_format);
KSL_API_C int ksl_texture_create_1d(int window_id, int* id, unsigned int width, int pixel_format);

// ---- Layers, GPU memory and settings ----
// Decodes the file (read as written) into the layer in the layer's own format; nothing is uploaded.
KSL_API_C int ksl_texture_load_texture_2d_array_layer_from_file(int window_id, int texture_id,
                                                                unsigned int layer, const char* filename);
// 1 whenever the window and the texture exist.
KSL_API_C int ksl_texture_upload_texture_2d_array(int window_id, int texture_id, unsigned int texture_unit,
                                                  bool d3d12, bool gen_mipmaps,
                                                  const char* compression_format, bool free_cpu_memory);
// The upload's result; the CPU image is freed when asked, whatever the upload gave.
KSL_API_C int ksl_texture_upload_to_gpu_memory(int window_id, int texture_id, unsigned int texture_unit,
                                               bool d3d12, bool free_cpu_memory);
KSL_API_C int ksl_texture_unload_from_gpu_memory(int window_id, int texture_id);
// Process-wide: every later decode and save of every window; null changes nothing.
KSL_API_C int ksl_texture_set_current_image_codec_name(int window_id, const char* codec_name);
// Takes effect at the next upload; a non-empty name turns GPU compression on.
KSL_API_C int ksl_texture_set_compression_format(int window_id, int texture_id,
                                                 const char* compression_format);
