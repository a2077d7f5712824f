// The record behind every texture: its CPU pixmaps, type, sampler, mipmap and compression settings,
// the GPU handles the renderer fills in, and the count of textures holding it. Renderers read and
// write it directly, so it is a plain record with public fields.
#pragma once

#include "gpu/ksc_image.h"
#include "gpu/ksc_renderer_types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace ksc {

// Mip levels of a width x height image: how many times both sides can be halved before both are 0,
// counting the full size (256 x 256 gives 9, 0 x 0 gives 0).
int mip_level_count(uint32_t width, uint32_t height);

class TextureCubeMapFace {
public:
    Image image;
};

// The layers of a 2D-array texture: an owned array of num_layers images (null when none).
class TextureArray {
public:
    TextureArray();
    ~TextureArray();
    TextureArray(const TextureArray&) = delete;
    TextureArray& operator=(const TextureArray&) = delete;

    // Frees every layer's buffers and the array.
    void cleanup();

    Image* layer_images;
    uint32_t num_layers;
};

// Texture types; the renderer maps any other value to a 2D target.
enum TEXTURE_TYPE : int {
    TEXTURE_TYPE_1D = 1,
    TEXTURE_TYPE_2D = 2,
    TEXTURE_TYPE_3D = 3,
    TEXTURE_TYPE_CUBEMAP = 4,
    TEXTURE_TYPE_2D_MULTISAMPLE = 5,
    TEXTURE_TYPE_2D_RECTANGLE = 6,
    TEXTURE_TYPE_2D_ARRAY = 7,
};

// The record owns its file name, the buffers its images own, the face images and the layers; a
// buffer attached with set_pixmap_u8_ptr / set_pixmap_f32_ptr stays its lender's. Textures share a
// record by its count: the holder that drops it to 0 unloads the GPU texture and destroys it.
class TextureData {
public:
    TextureData();
    ~TextureData();
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    // ---- reference count ----
    void inc_ref();
    void dec_ref(); // never below 0
    int get_ref() const;

    // ---- names and file ----
    void set_texture_name_and_id(const char* name, int id); // null name keeps the name, id always stored
    const char* get_texture_name() const;
    int get_texture_id() const;
    void set_texture_filename(const char* name); // null or empty changes nothing
    const char* get_texture_filename() const;

    // ---- GPU state ----
    void set_loaded_in_gpu_memory_state(bool state);
    bool is_loaded_in_gpu_memory() const;
    int set_opengl_texture_id(uint32_t id); // also clears gpu_update_pending; returns 1
    int get_gpu_memory_size() const;
    int get_gpu_memory_size_compressed() const;

    // ---- size and format: the first layer when there are layers, else the main image ----
    uint32_t get_width() const;
    uint32_t get_height() const;
    uint32_t get_depth() const;
    uint32_t get_cubemap_size() const;     // width of face +X
    PIXEL_FORMAT get_pixel_format() const; // face +X for a cube map without layers
    int get_pixel_format_size() const;
    int get_type() const;

    // ---- pixmaps ----
    uint8_t* get_pixmap_u8_ptr() const;
    float* get_pixmap_f32_ptr() const;
    // The 8-bit buffer for the 8-bit formats (1-4, 11, 12), else the float buffer.
    void* get_pixmap_ptr() const;
    // Attach an outside buffer to the main image; the record never frees it.
    void set_pixmap_u8_ptr(unsigned char* pixels);
    void set_pixmap_f32_ptr(float* pixels);
    uint32_t get_num_layers() const;
    // Null for a layer index not below the layer count.
    uint8_t* get_layer_pixmap_u8_ptr(uint32_t i) const;
    float* get_layer_pixmap_f32_ptr(uint32_t i) const;
    void* get_layer_pixmap_ptr(uint32_t i) const;
    // Cube maps convert all six faces and layered records every layer (both return 1); otherwise the
    // main image's result.
    int update_pixel_format(PIXEL_FORMAT format);
    int fill_with_noise(uint32_t count, const vec4& background, const vec4& color, uint32_t seed);

    // ---- mipmaps ----
    // How many times width and height can both be halved before both are 0 (256 x 256 gives 9).
    int get_max_number_of_mipmaps() const;
    void set_mipmap_levels(int base, int max);
    int get_mipmap_base_level() const;
    int get_mipmap_max_level() const;

    // ---- compression ----
    void set_gpu_compression_state(bool state);
    bool get_gpu_compression_state() const;
    void set_s3tc_compression_state(bool state);
    bool get_s3tc_compression_state() const;
    // Null gives 0. A non-empty name (at most 31 characters kept) also sets gpu_compression_state;
    // an empty one only clears the name. Returns 1.
    int set_compression_format(const char* name);
    const char* get_compression_format() const;

    // ---- clean-up: pixmaps and file name; settings and GPU handles stay ----
    void cleanup_cubemap_data();
    void cleanup();

    char texture_name[128];
    int texture_id;
    char* texture_filename;
    Image image;
    TextureCubeMapFace cubemap_faces[6]; // indexed by CUBEMAP_FACE
    TextureArray layers;
    bool loaded_in_gpu_memory;
    // The CPU pixmap changed since the GPU copy was written. Windows that share the record bind it
    // from their own threads: the one that takes the mark (exchange) writes the GPU copy.
    std::atomic<bool> gpu_update_pending;
    // Held by every CPU edit of the pixmaps and by an upload's read of them; recursive, as an edit
    // may come from inside an upload on the same thread.
    std::recursive_mutex pixels_lock;
    // Set while an upload runs (under pixels_lock).
    std::atomic<bool> uploading{false};
    // The renderer that bound the record first, and whether another one has bound it since.
    std::atomic<const void*> first_binder{nullptr};
    std::atomic<bool> several_binders{false};
    // Of a record several contexts bind: each context's frame in which it last bound it (its draws of
    // that frame may still sample the GPU copy), and whether a context is writing the GPU copy. Held
    // under the lock of the frames' table (texture_gpu_reads).
    std::vector<std::pair<const void*, uint64_t>> gpu_reads;
    bool gpu_writing = false;
    int type; // TEXTURE_TYPE
    bool gen_mipmaps;
    int mipmap_base_level;
    int mipmap_max_level; // -1: all levels
    SAMPLER_FILTERING_MODE filtering_mode;
    SAMPLER_ADDRESSING_MODE addressing_mode;
    float anisotropy;
    int gl_internal_format;
    uint32_t opengl_texture_id; // 0: none

    // Renderer-private: only renderer implementations read and write these.
    bool gpu_reload_pending;   // the GPU copy must be made again
    uint64_t bindless_handle;  // 0: none
    uint32_t pixel_buffers[2]; // pixel-buffer names
    int pixel_buffer_index;
    int other_api_texture_id; // texture handle of a non-OpenGL renderer

    int renderer_id; // plug-in id of the renderer that created the GPU texture
    char compression_format[32];
    bool gpu_compression_state;
    bool s3tc_compression_state;
    int gpu_memory_size;
    int gpu_memory_size_compressed;
    int ref;
};

// A draw samples a texture when its GPU work runs, after the bind returned and, with a driver that
// renders on threads of its own, while the context's thread goes on. A context writing the GPU copy
// of a record that other contexts bind first waits for their frames that bound it to end, and a
// context binding it meanwhile waits for the write: each frame samples one whole copy.
namespace texture_gpu_reads {

// Notes that `context`'s current frame samples the record, when the context shows frames; waits
// while another context writes it.
void begin_read(TextureData* texture, const void* context);
// Waits until the GPU work of the other contexts' frames that sampled the record is done, and marks
// the record as being written by `context` until end_write.
void begin_write(TextureData* texture, const void* context);
void end_write(TextureData* texture);
// `context` shows frames, on this thread: its reads are waited for from now on (told as its first
// frame begins; frame_has_reads tells it too).
void shows_frames(const void* context);
// Told at each frame shown by `context` (on the thread that shows them): true when the frame sampled
// a record that others bind, whose GPU work must then be finished (glFinish) before frame_done.
bool frame_has_reads(const void* context);
// The GPU work of `context`'s frames so far is done; its next frame begins.
void frame_done(const void* context);
// The context ends: writers no longer wait for it.
void forget(const void* context);

} // namespace texture_gpu_reads

} // namespace ksc
