// The texture resource: one shareable TextureData record behind a typed surface for creating,
// editing, uploading, binding and sampling a texture. All GPU work goes through the renderer the
// caller passes in; with a null renderer those operations do nothing and return 0.
#pragma once

#include "gpu/ksc_resource.h"
#include "gpu/ksc_texture_data.h"
#include "base/ksc_vec.h"

namespace ksc {

class GpuRenderTarget;
class Renderer;

// Several textures may hold one record: they then share its pixmaps, settings and GPU texture. The
// holder that drops the record's count to 0 frees it (and, with a renderer, its GPU texture).
class Texture : public Resource {
public:
    Texture();
    ~Texture() override;

    // ---- node overrides ----
    int _init(Renderer* renderer) override;
    int _cleanup(Renderer* renderer) override;
    void set_name(const char* name) override;
    // The renderer that created the GPU texture, not the node's own renderer id.
    int get_renderer_id() const override;

    // ---- creation and loading (the pixmaps are created with depth 1 and zero-filled) ----
    virtual int load_from_image(const Image* image);
    virtual int load_cubemap_face_image(CUBEMAP_FACE face, const Image* image);
    virtual int create_1d(unsigned int width, PIXEL_FORMAT format, bool alloc_pixmap);
    virtual int create_2d(unsigned int width, unsigned int height, PIXEL_FORMAT format, bool alloc_pixmap);
    virtual int create_2d_array(unsigned int width, unsigned int height, unsigned int num_layers,
                                PIXEL_FORMAT format, bool alloc_pixmap);
    virtual int create_2d_rectangle(unsigned int width, unsigned int height, PIXEL_FORMAT format,
                                    bool alloc_pixmap);
    // Faces that cannot be created are skipped; always 1.
    virtual int create_cubemap(unsigned int size, PIXEL_FORMAT format, bool alloc_pixmap);

    // ---- render-target links: the texture names the target's GPU texture without owning it ----
    virtual int init_color_texture_from_render_target(GpuRenderTarget* target, unsigned int color_index);
    virtual int init_color_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                         unsigned int color_index);
    virtual int init_depth_texture_from_render_target(GpuRenderTarget* target);
    virtual int init_depth_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target);

    // ---- GPU copy and binding ----
    virtual int gpu_memory_update(Renderer* renderer);
    virtual int bind(Renderer* renderer, unsigned int unit);
    virtual int unbind(Renderer* renderer, unsigned int unit);
    virtual int activate(Renderer* renderer, unsigned int unit);
    virtual int image_bind(Renderer* renderer, unsigned int unit, DATA_ACCESS_TYPE access);
    virtual int image_unbind(Renderer* renderer, unsigned int unit);

    int upload(Renderer* renderer, unsigned int unit, bool flag);
    int unload(Renderer* renderer);

    // ---- reading pixels back into the CPU pixmap (the colour index is not used) ----
    int update_pixmap_rgb_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                unsigned int color_index);
    int update_pixmap_rgba_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                 unsigned int color_index);
    // Lends the renderer's own copy of the target's pixels to the main image.
    int update_pixmap_rgba_u8_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                    unsigned int color_index);
    int update_pixmap_rgba_u8_from_framebuffer(Renderer* renderer);

    // ---- sampler settings: stored, and applied at once when a renderer is given ----
    void set_filtering_mode(Renderer* renderer, SAMPLER_FILTERING_MODE mode);
    SAMPLER_FILTERING_MODE get_filtering_mode() const;
    void set_anisotropy(Renderer* renderer, float anisotropy);
    float get_anisotropy() const;
    void set_addressing_mode(Renderer* renderer, SAMPLER_ADDRESSING_MODE mode);
    SAMPLER_ADDRESSING_MODE get_addressing_mode() const;

    // ---- CPU-side edits: 1 and the GPU copy marked stale on success, else 0 and nothing marked ----
    int update_pixel_format(PIXEL_FORMAT format);
    int fill_with_noise(unsigned int count, const vec4& background, const vec4& color, unsigned int seed);
    int inject_opacity_map_to_alpha_channel(Texture* opacity);
    int update_alpha_channel_smooth(float threshold);
    int update_alpha_channel_binary(const vec4& color, float tolerance);
    int set_texel_1d(unsigned int x, const vec4& value);
    int set_texel_1d_v2(unsigned int x, const float* value);
    int set_texel_2d(unsigned int x, unsigned int y, const vec4& value);
    int set_texel_2d_v2(unsigned int x, unsigned int y, const float* value);
    int set_texel_2d_v3(unsigned int index, const float* value);
    int update_pixmap_rgb_u8(const void* pixels);
    int update_pixmap_rgba_u8(const void* pixels);
    int update_pixmap_r_u8(const void* pixels);
    int update_pixmap_rgb_f32(const void* pixels);
    int update_pixmap_rgba_f32(const void* pixels);
    int update_pixmap_r_f32(const void* pixels);
    // Layer operations return 0 for a layer not below the layer count.
    int set_texel_2d_array_v1(unsigned int layer, unsigned int x, unsigned int y, const vec4& value);
    int set_texel_2d_array_v2(unsigned int layer, unsigned int x, unsigned int y, const float* value);
    int set_texel_2d_array_v3(unsigned int layer, unsigned int index, const float* value);
    int update_pixmap_rgb_u8_2d_array(unsigned int layer, const void* pixels);
    int update_pixmap_rgba_u8_2d_array(unsigned int layer, const void* pixels);
    int update_pixmap_r_u8_2d_array(unsigned int layer, const void* pixels);
    int update_pixmap_rgb_f32_2d_array(unsigned int layer, const void* pixels);
    int update_pixmap_rgba_f32_2d_array(unsigned int layer, const void* pixels);
    int update_pixmap_r_f32_2d_array(unsigned int layer, const void* pixels);
    // On success the stale mark becomes `flag` (false clears it).
    int flip_horizontal(bool flag);
    int flip_vertical(bool flag);

    // ---- texel reads: 1 when the pixel could be read ----
    int get_texel_1d(unsigned int x, float* out) const;
    int get_texel_2d_v1(unsigned int index, float* out) const;
    int get_texel_2d_v2(unsigned int x, unsigned int y, float* out) const;
    int get_texel_2d_array_v1(unsigned int layer, unsigned int index, float* out) const;
    int get_texel_2d_array_v2(unsigned int layer, unsigned int x, unsigned int y, float* out) const;

    // ---- record accessors ----
    unsigned int get_width() const;
    unsigned int get_height() const;
    unsigned int get_depth() const;
    unsigned int get_cubemap_size() const;
    int get_type() const;
    PIXEL_FORMAT get_pixel_format() const;
    unsigned char* get_pixmap_u8_ptr() const;
    float* get_pixmap_f32_ptr() const;
    void set_pixmap_u8_ptr(unsigned char* pixels);
    void set_pixmap_f32_ptr(float* pixels);
    int get_max_number_of_mipmaps() const;
    void set_mipmap_levels(int base, int max);
    int get_mipmap_base_level() const;
    int get_mipmap_max_level() const;
    int get_gpu_memory_size() const;
    int get_gpu_memory_size_compressed() const;
    void set_gpu_compression_state(bool state);
    bool get_gpu_compression_state() const;
    bool is_loaded_in_gpu_memory() const;
    int set_compression_format(const char* name);
    const char* get_compression_format() const;
    void gen_mipmaps(bool state);
    void set_filename(const char* name);
    const char* get_filename() const;
    Image* get_image_ptr() const;
    Image* get_cubemap_image_ptr(CUBEMAP_FACE face) const;
    void set_audio_video_block_id(int id);
    int get_audio_video_block_id() const;

    // ---- the shared record ----
    int _set_texture_data(Renderer* renderer, TextureData* record);
    int init_texture_data(Renderer* renderer);
    int cleanup_texture_data(Renderer* renderer);
    int share_texture_data(Renderer* renderer, Texture* other);
    TextureData* get_data_ptr() const;

private:
    struct TextureRecord;
    TextureRecord* _tex;
};

} // namespace ksc
