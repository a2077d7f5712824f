// Texture calls of the scripting API: creation and loading. Each texture is a texture node of the
// window, known by its id. Unless said otherwise a call returns 1, or 0 when the engine core, the
// window, the texture or a required argument is missing; an out id is written on success only, and
// a failed creation leaves no node behind. Pixel formats are the integer codes of the core: 1 RGB,
// 2 BGR, 3 RGBA, 4 BGRA, 11 R and 12 RG with 8 bits a channel; 5 RGB, 6 RGBA and 7 R with 32-bit
// floats; 8 RGB, 9 RGBA and 10 R with 16-bit floats (13 to 30 are the integer formats of
// render-target colour buffers).
//
// File names: a name with the absolute flag clear is read from the demo (its archive, then its
// directory); a name used as written is read from the demo's archive under that name, else from
// the disk at that path.
#pragma once

#include "api/common/ksl_api_texture_making.h"
#include "api/ksl_api_frame.h"

// ---- 2D textures from image files ----
// Loads an image file into a new 2D texture in the given pixel format, uploads it and answers its id.
// 0, with one line, on a thread without a GL context (a script thread without a worker window).
KSL_API_C int ksl_texture_create_from_file(int window_id, int* id, const char* filename, int pixel_format,
                                           bool absolute_path, bool gen_mipmaps, bool gpu_compression,
                                           bool s3tc_compression, bool free_cpu_memory);
// Loads an image file into a new 2D texture and uploads it, compressed on the GPU when
// `compression_format` names a format; answers its id.
KSL_API_C int ksl_texture_create_from_file_v2(int window_id, int* id, const char* filename, int pixel_format,
                                              bool absolute_path, bool gen_mipmaps,
                                              const char* compression_format, bool free_cpu_memory);
// Loads an image file into a new 2D texture, uploaded when `upload` is set, and answers its id.
// `texture_unit` and `d3d12` are accepted for explicit-API renderers and not used.
KSL_API_C int ksl_texture_create_from_file_v3(int window_id, int* id, const char* filename, bool upload,
                                              int pixel_format, unsigned int texture_unit, bool d3d12,
                                              bool gen_mipmaps, const char* compression_format,
                                              bool free_cpu_memory);
// Loads a high-dynamic-range image file (floats) into a new 2D texture, uploaded when `upload` is set;
// answers its id.
KSL_API_C int ksl_texture_create_hdr_from_file_v1(int window_id, int* id, const char* filename, bool upload,
                                                  int pixel_format, unsigned int texture_unit, bool d3d12,
                                                  bool gen_mipmaps, const char* compression_format,
                                                  bool free_cpu_memory);

// ---- 2D textures from archives, database blobs and memory ----
// Loads an image that is a member of an archive into a new 2D texture and answers its id.
// "::zip::" names the demo's own archive; a member missing from the named archive is looked for in
// the demo's. A key (with a length above 0) deciphers the member after extraction.
KSL_API_C int ksl_texture_create_from_zip_file_v1(int window_id, int* id, const char* zip_filename,
                                                  const char* filename, bool upload, int pixel_format,
                                                  unsigned int texture_unit, bool d3d12, bool gen_mipmaps,
                                                  const char* compression_format, bool free_cpu_memory,
                                                  unsigned char* key, unsigned int key_length);
// Loads a high-dynamic-range image from an archive member into a new 2D texture; answers its id.
KSL_API_C int ksl_texture_create_hdr_from_zip_file_v1(int window_id, int* id, const char* zip_filename,
                                                      const char* filename, bool upload, int pixel_format,
                                                      unsigned int texture_unit, bool d3d12, bool gen_mipmaps,
                                                      const char* compression_format, bool free_cpu_memory,
                                                      unsigned char* key, unsigned int key_length);
// Decodes the image in blob column `column` of the row a database has stepped to into a new 2D
// texture and answers its id.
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
// Makes a one-channel width x height texture of a TrueType font's characters 0 to 254 baked at
// `pixel_height` and answers its id.
KSL_API_C int ksl_texture_create_from_truetype_file(int window_id, int* id, const char* font_filename,
                                                    float pixel_height, int width, int height);
// Makes a 2D texture from the encoded image of `texture_name` that a user library inside the demo
// directory hands over (refused, with a line, while user libraries are off), and answers its id. The absolute
// flag is accepted and not used: the library is always looked for inside the demo directory.
KSL_API_C int ksl_texture_create_from_dynlib(int window_id, const char* lib_filename, bool absolute_path,
                                             const char* texture_name, int* id, int pixel_format);
// As create_from_dynlib, with the upload, mipmaps and GPU compression chosen; the texture unit is not
// used.
KSL_API_C int ksl_texture_create_from_dynlib_v2(int window_id, const char* lib_filename,
                                                const char* texture_name, int* id, int pixel_format,
                                                bool upload, int gen_mipmaps, const char* compression_format,
                                                bool free_cpu_memory, unsigned int texture_unit);

// ---- Empty textures ----
// Each answers 0, with one line naming what is missing, on a thread without a GL context or on a
// context without the float or integer textures its pixel format takes (texture arrays for an array).
// Makes an empty 2D-array texture of `num_layers` layers and answers its id; nothing is uploaded:
// the layers are loaded and uploaded later.
KSL_API_C int ksl_texture_create_2d_array(int window_id, int* id, unsigned int width, unsigned int height,
                                          unsigned int num_layers, int pixel_format);
// Makes an empty 1D texture of `width` texels, uploaded at once; answers its id.
KSL_API_C int ksl_texture_create_1d(int window_id, int* id, unsigned int width, int pixel_format);

// ---- Layers, GPU memory and settings ----
// Decodes the file (read as written) into the layer in the layer's own format; nothing is uploaded.
KSL_API_C int ksl_texture_load_texture_2d_array_layer_from_file(int window_id, int texture_id,
                                                                unsigned int layer, const char* filename);
// Uploads a 2D-array texture's layers to the GPU; 1 whenever the window and the texture exist.
KSL_API_C int ksl_texture_upload_texture_2d_array(int window_id, int texture_id, unsigned int texture_unit,
                                                  bool d3d12, bool gen_mipmaps,
                                                  const char* compression_format, bool free_cpu_memory);
// Uploads the texture's CPU image to the GPU and answers the upload's result; the CPU image is freed
// when asked, whatever the upload gave.
KSL_API_C int ksl_texture_upload_to_gpu_memory(int window_id, int texture_id, unsigned int texture_unit,
                                               bool d3d12, bool free_cpu_memory);
// Frees the texture's GPU copy and keeps its CPU image, so a later upload can bring it back.
KSL_API_C int ksl_texture_unload_from_gpu_memory(int window_id, int texture_id);
// Chooses the image codec (by name) tried first to decode and save images, for every later decode and
// save of every window; nil changes nothing. When that codec does not do it (or no codec bears the
// name) the built-in "stb" codec does.
KSL_API_C int ksl_texture_set_current_image_codec_name(int window_id, const char* codec_name);
// Takes effect at the next upload; a non-empty name turns GPU compression on.
KSL_API_C int ksl_texture_set_compression_format(int window_id, int texture_id,
                                                 const char* compression_format);

// ---- Texels of the CPU image ----
// Four floats; 8-bit formats store the values unscaled (0 to 255) and read them back divided by 255.
// Each gives its read's or write's result: a texel past the image is read and written nowhere, 0.

// Writes texel x of a 1D texture's CPU image; 8-bit formats take 0 to 255 (the getters answer 0 to 1), float
// formats any number.
KSL_API_C int ksl_texture_set_texel_1d(int window_id, int texture_id, unsigned int x, float* value);
// Reads texel x of a 1D texture's CPU image as four numbers; 8-bit formats answer 0 to 1 (the setters take 0
// to 255), float formats what was written.
KSL_API_C int ksl_texture_get_texel_1d(int window_id, int texture_id, unsigned int x, float* value);
// Writes texel (x, y) of the CPU image; 8-bit formats take 0 to 255 (the getters answer 0 to 1), float
// formats any number. Call renderer_update to send the change to the GPU.
KSL_API_C int ksl_texture_set_texel_2d(int window_id, int texture_id, unsigned int x, unsigned int y,
                                       float* value);
// Writes the texel at `index` (y x width + x) of the CPU image; 8-bit formats take 0 to 255 (the getters
// answer 0 to 1), float formats any number.
KSL_API_C int ksl_texture_set_texel_2d_v2(int window_id, int texture_id, unsigned int index, float* value);
// Reads texel (x, y) of the CPU image as four numbers; 8-bit formats answer 0 to 1 (the setters take 0 to
// 255), float formats what was written.
KSL_API_C int ksl_texture_get_texel_2d(int window_id, int texture_id, unsigned int x, unsigned int y,
                                       float* value);
// Reads the texel at `index` (y x width + x) of the CPU image as four numbers; 8-bit formats answer 0 to 1
// (the setters take 0 to 255), float formats what was written.
KSL_API_C int ksl_texture_get_texel_2d_v2(int window_id, int texture_id, unsigned int index, float* value);
// Writes texel (x, y) of layer `layer` of a 2D-array texture's CPU image; 8-bit formats take 0 to 255 (the
// getters answer 0 to 1), float formats any number.
KSL_API_C int ksl_texture_set_texel_2d_array_v1(int window_id, int texture_id, unsigned int x, unsigned int y,
                                                unsigned int layer, float* value);
// Writes the texel at `index` (y x width + x) of layer `layer` of a 2D-array texture's CPU image; 8-bit
// formats take 0 to 255 (the getters answer 0 to 1), float formats any number.
KSL_API_C int ksl_texture_set_texel_2d_array_v2(int window_id, int texture_id, unsigned int index,
                                                unsigned int layer, float* value);
// Reads texel (x, y) of layer `layer` of a 2D-array texture's CPU image as four numbers; 8-bit formats answer
// 0 to 1 (the setters take 0 to 255), float formats what was written.
KSL_API_C int ksl_texture_get_texel_2d_array_v1(int window_id, int texture_id, unsigned int x, unsigned int y,
                                                unsigned int layer, float* value);
// Reads the texel at `index` (y x width + x) of layer `layer` of a 2D-array texture's CPU image; 8-bit
// formats answer 0 to 1 (the setters take 0 to 255), float formats what was written.
KSL_API_C int ksl_texture_get_texel_2d_array_v2(int window_id, int texture_id, unsigned int index,
                                                unsigned int layer, float* value);

// ---- CPU-image edits (window 0 for the flips) ----
// Turns the texture's CPU image upside down and marks the GPU copy for update.
KSL_API_C int ksl_texture_flip_vertical(int texture_id);
// Mirrors the texture's CPU image left to right and marks the GPU copy for update.
KSL_API_C int ksl_texture_flip_horizontal(int texture_id);
KSL_API_C int ksl_texture_flip_horizontal_ptr(void* texture);
// Null colours: background white, noise transparent black.
KSL_API_C int ksl_texture_fill_with_noise(int window_id, int texture_id, unsigned int count,
                                          float* background, float* color, unsigned int seed);
// Writes the red channel of the opacity texture's CPU image into the alpha channel of the texture's;
// 0 when the sizes differ or the format has no alpha.
KSL_API_C int ksl_texture_inject_opacity_map(int window_id, int texture_id, int opacity_texture_id);
// Sets each texel's alpha of the CPU image from its brightness: the mean of r, g, b below `threshold`,
// else opaque. For an 8-bit RGBA or BGRA image the threshold and the mean are on the 0 to 255 scale
// (the threshold's whole part, held to its low 8 bits) and opaque is 255; for a float RGBA image they
// are on the image's own scale (0 to 1 for colours) and opaque is 1. Other formats are left as they are.
KSL_API_C int ksl_texture_update_alpha_channel_smooth(int window_id, int texture_id, float threshold);
KSL_API_C int ksl_texture_update_alpha_channel_binary(int window_id, int texture_id, float* color,
                                                      float tolerance);

// ---- CPU image and GPU memory ----
// Reads the texture's GPU copy back into its CPU image.
KSL_API_C int ksl_texture_gpu_mem_to_cpu_mem(int window_id, int texture_id);
// Sends the whole CPU image to the texture's GPU copy (after texel writes or edits).
KSL_API_C int ksl_texture_renderer_update(int window_id, int texture_id);
// Sends a rectangle of the CPU image to the texture's GPU copy: row offset, column offset, width,
// height, which must lie inside the texture and its pixels inside the CPU image (0 otherwise).
KSL_API_C int ksl_texture_renderer_update2d(int window_id, int texture_id, int row_offset, int column_offset,
                                            int width, int height);
KSL_API_C int ksl_texture_renderer_update2d_ptr(void* renderer, void* texture, int row_offset,
                                                int column_offset, int width, int height);
// Decodes an image file (after the demo directory unless absolute) straight into the texture's GPU
// copy; 0 when it cannot be read.
KSL_API_C int ksl_texture_update_gpu_memory_from_file(int window_id, int texture_id, const char* filename,
                                                      int absolute_path);
// `size` must hold the texture's width x height pixels in its format; 0 (with a line) when it does
// not, so nothing is read past the caller's bytes.
KSL_API_C int ksl_texture_update_gpu_memory_from_buffer(int window_id, int texture_id, void* pixels,
                                                        unsigned int size);
// Makes a texture from the rectangle x, y, width, height of the source's GPU image and answers its id;
// the rectangle must lie inside the source.
KSL_API_C int ksl_texture_create_from_sub_texture(int window_id, int source_id, int* id, int x, int y,
                                                  int width, int height);
// Copies the rectangle x, y, width, height of the source's GPU image into the destination texture; it
// must lie inside the source.
KSL_API_C int ksl_texture_copy_sub_texture(int window_id, int source_id, int destination_id, int x, int y,
                                           int width, int height);
// Makes the texture show the source texture's image (CPU and GPU), shared rather than copied.
KSL_API_C int ksl_texture_share_texture_data(int window_id, int texture_id, int source_id);
// Saves the texture to an image file (reading the GPU copy back first when `read_back` is set).
// Flipping mirrors the texture's own CPU image, which stays so; the live GPU copy is not changed.
KSL_API_C int ksl_texture_write_to_file(int window_id, int texture_id, const char* filename, bool read_back,
                                        bool flip, const char* image_format, const char* options);

// ---- Binding ----
// Binds the texture on texture unit `unit` for the next draws; an id that names no texture unbinds
// the unit. The _ptr forms take a live window's renderer and a live texture node; any other handle
// counts as none.
KSL_API_C int KSL_C_Texture_Activate(int window_id, int texture_id, int unit);
KSL_API_C int KSL_C_Texture_Activate_ptr(void* renderer, void* texture, int unit);
// Unbinds the texture from texture unit `unit`.
KSL_API_C int KSL_C_Texture_Deactivate(int window_id, int texture_id, int unit);
KSL_API_C int KSL_C_Texture_Deactivate_ptr(void* renderer, void* texture, int unit);
// Leaves texture unit `unit` with no texture bound.
KSL_API_C int KSL_C_Texture_ResetTextureUnit(int window_id, unsigned int unit);
KSL_API_C int KSL_C_Texture_ResetTextureUnit_ptr(void* renderer, unsigned int unit);
// Binds the texture on image unit `unit` for shader image loads and stores; access "GL_WRITE_ONLY",
// "GL_READ_ONLY", else read-write (the _ptr forms take the access code).
KSL_API_C int ksl_texture_image_bind(int window_id, int texture_id, unsigned int unit, const char* access);
KSL_API_C int ksl_texture_image_bind_ptr(void* renderer, void* texture, unsigned int unit, int access);
// Unbinds the texture from image unit `unit` (for shader image loads and stores).
KSL_API_C int ksl_texture_image_unbind(int window_id, int texture_id, unsigned int unit, const char* access);
KSL_API_C int ksl_texture_image_unbind_ptr(void* renderer, void* texture, unsigned int unit, int access);
// Makes the texture's bindless handle resident (resident not 0) or not, so shaders may use it; 0
// without bindless textures.
KSL_API_C int ksl_texture_bindless_make_resident(int window_id, int texture_id, int resident);
// Binds the texture root table of a Direct3D 12 renderer; OpenGL answers 0.
KSL_API_C int ksl_texture_d3d12_bind_root(int window_id);

// ---- Samplers and queries ----
// Sets the texture's filtering (1 nearest, 2 bilinear, 3 trilinear), addressing (1 repeat, 2 clamp to
// edge, 3 mirrored repeat, 4 clamp to border) and anisotropy.
KSL_API_C int ksl_texture_set_sampler_params(int window_id, int texture_id, int filtering_mode,
                                             int addressing_mode, float anisotropy);
// Answers the texture's width, height and depth (window 0).
KSL_API_C int ksl_texture_get_size(int texture_id, int* width, int* height, int* depth);
KSL_API_C int ksl_texture_get_size_ptr(void* texture, int* width, int* height, int* depth);
// Answers how many mipmap levels the texture's size allows (window 0).
KSL_API_C int ksl_texture_get_num_mipmaps(int texture_id, int* count);
// Answers the bytes the texture takes in GPU memory, and the compressed size when compressed.
KSL_API_C int ksl_texture_get_gpu_memory_size(int window_id, int texture_id, unsigned int* size,
                                              unsigned int* compressed_size);

// ---- Cube maps: faces in the order +X, -X, +Y, -Y, +Z, -Z ----
// Makes an empty cube-map texture of six size x size faces (GPU storage only) and answers its id.
KSL_API_C int ksl_texture_create_cubemap(int window_id, int* id, unsigned int size, int pixel_format,
                                         bool gen_mipmaps);
// Face names by the file rule above.
KSL_API_C int ksl_texture_cube_create_from_file(int window_id, int* id, const char** filenames,
                                                int pixel_format, bool absolute_path, bool gen_mipmaps);
KSL_API_C int ksl_texture_cube_create_from_zip_file(int window_id, int* id, const char* zip_filename,
                                                    const char** filenames, int pixel_format,
                                                    bool gen_mipmaps);
// A user library inside the demo directory, as for 2D textures.
KSL_API_C int ksl_texture_cube_create_from_dynlib(int window_id, const char* lib_filename, bool absolute_path,
                                                  const char** names, int* id, int pixel_format);

// ---- Render-target textures ----
// Makes a 2D texture that shows colour target `color_index` of a render target (no copy) and answers
// its id; killing the texture leaves the target whole.
KSL_API_C int ksl_texture_create_2d_from_rt(int window_id, int* id, int rt_id, unsigned int color_index);
// Binds colour target `color_index` of a render target on texture unit `unit` and answers 1; a
// missing target leaves the unit empty and answers 0. An attachment the target does not have, or a
// unit out of range, binds nothing and answers 0 with an error line.
KSL_API_C int KSL_C_Texture_Activate_RT_Color(int window_id, int rt_id, unsigned int color_index, int unit);
// Binds the first colour texture of a rectangle render target on texture unit `unit`; a missing target leaves
// the unit empty.
KSL_API_C int KSL_C_Texture_Activate_Rect_RT_Color(int window_id, int rt_id, int unit);
// Binds the depth texture of a render target on texture unit `unit`; a missing target leaves the unit empty.
KSL_API_C int KSL_C_Texture_Activate_RT_Depth(int window_id, int rt_id, int unit);
// Binds the colour cube map of a cube-map render target on texture unit `unit`; a missing target leaves the
// unit empty.
KSL_API_C int ksl_texture_bind_rt_color_cubemap(int window_id, int rt_id, int unit);
// Binds the depth cube map of a cube-map render target on texture unit `unit`; a missing target leaves the
// unit empty.
KSL_API_C int ksl_texture_bind_rt_depth_cubemap(int window_id, int rt_id, int unit);

// ---- Generated textures: 0 at once without the terrain plug-in ----
KSL_API_C int ksl_texture_heman_generate_color_gradient(int window_id, int* id, int value, int count,
                                                        int* positions, unsigned char* colors);
KSL_API_C int ksl_texture_heman_generate_island_map(int window_id, int* id1, int* id2, int* id3, int value1,
                                                    int value2, int value3, int count, int* positions,
                                                    unsigned char* colors);
KSL_API_C int ksl_texture_heman_generate_planet_map(int window_id, int* id1, int* id2, int* id3, int value1,
                                                    int value2, int value3, int count, int* positions,
                                                    unsigned char* colors);
