/*
 * Implements textures as handles on a reference-counted record, which several textures may share.
 * Creation, loading and edits change the record's CPU images; upload hands the record to the
 * renderer, and bind makes it current for drawing. Edits do not touch the GPU: they take the
 * record's pixel lock and mark the GPU copy stale, and the next bind writes it again. Windows on
 * several threads can bind one record through different renderers, so atomic flags in the record,
 * the pixel lock and the texture_gpu_reads calls keep uploads, edits and drawing apart. Once a
 * clean-up has dropped the record, most methods fail or return a default.
 */
#include "gpu/ksc_texture.h"

#include <mutex>

#include "base/ksc_log.h"
#include "gpu/ksc_renderer.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace ksc {

// What belongs to this handle alone. The pointer leads to the record that may be shared, while the
// block id stays with the handle and outlives a clean-up of the record.
struct Texture::TextureRecord {
    TextureData* texture_data = nullptr;
    int audio_video_block_id = 0;
};

// Bytes per pixel of the 8-bit layouts (0 for the others).
static size_t u8_pixel_size(PIXEL_FORMAT format) {
    // One byte per channel makes the number of channels the byte count: 3 for RGB, 4 for RGBA.
    return pixel_format_is_u8(format) ? pixel_format_elements(format) : 0;
}

Texture::Texture() : _tex(new TextureRecord) {
    set_type(NODE_TYPE_TEXTURE);
    // Run without a renderer, as only the CPU-side record is needed. It comes before set_name,
    // which writes the name into the record as well.
    _init(nullptr);
    char name[32];
    snprintf(name, sizeof(name), "texture_%d", get_id());
    set_name(name);
}

Texture::~Texture() {
    // A texture deleted without its clean-up still gives its record back, so the record (and its
    // pixmaps) is not lost; without a renderer the GPU texture stays.
    _set_texture_data(nullptr, nullptr);
    delete _tex;
}

// ---- node overrides ----

int Texture::_init(Renderer* renderer) {
    Node::_init(renderer);
    // Replaces whatever record the texture held, so a second _init on a filled texture lets go of
    // its images and starts from an empty record.
    init_texture_data(renderer);
    return 1;
}

int Texture::_cleanup(Renderer* renderer) {
    // The record goes while the renderer is at hand, so that its GPU texture can be unloaded if
    // this was the last texture holding it.
    cleanup_texture_data(renderer);
    return Node::_cleanup(renderer);
}

void Texture::set_name(const char* name) {
    Node::set_name(name);
    // The record carries one name and id, so among textures that share it the one named last
    // shows.
    if (_tex->texture_data) _tex->texture_data->set_texture_name_and_id(name, get_id());
}

int Texture::get_renderer_id() const {
    // The owner is read from the record, so textures sharing one report the same owner. Without a
    // record the answer is 0, which the resource manager takes as owned by no renderer.
    return _tex->texture_data ? _tex->texture_data->renderer_id : 0;
}

// ---- the shared record ----

int Texture::_set_texture_data(Renderer* renderer, TextureData* record) {
    TextureData* held = _tex->texture_data;
    // Setting the held record again must stop here: with a count of 1 the code below would delete
    // the record and then store the dangling pointer.
    if (record == held) return 1;
    if (held) {
        held->dec_ref();
        // Two textures sharing a record give a count of 2: the first to let go leaves 1 and the
        // record lives on, the second leaves 0 and destroys it. The GPU texture is unloaded first,
        // while the record that names it still exists.
        if (held->get_ref() == 0) {
            if (renderer) renderer->texture_unload(held);
            held->cleanup();
            delete held;
        }
    }
    _tex->texture_data = record;
    if (record) record->inc_ref();
    return 1;
}

int Texture::init_texture_data(Renderer* renderer) {
    return _set_texture_data(renderer, new TextureData);
}

int Texture::cleanup_texture_data(Renderer* renderer) {
    return _set_texture_data(renderer, nullptr);
}

int Texture::share_texture_data(Renderer* renderer, Texture* other) {
    if (!other) return 0;
    // From here on both textures see the same images, settings and GPU copy. The record this
    // texture held before is dropped, and destroyed if no other texture uses it.
    return _set_texture_data(renderer, other->_tex->texture_data);
}

TextureData* Texture::get_data_ptr() const {
    return _tex->texture_data;
}

// The operations below run between construction and clean-up, while the texture holds a record;
// after a clean-up they find none and fail.
#define KSC_TEX_DATA(d, fail)                                                                                \
    TextureData* d = _tex->texture_data;                                                                     \
    if (!d) return fail;

// ---- creation and loading ----

int Texture::load_from_image(const Image* image) {
    KSC_TEX_DATA(d, 0)
    if (!image) return 0;
    // Only the main image is assigned. The texture type and the stale mark stay as they were, so a
    // GPU copy that already exists is not refreshed by the next bind on account of this call.
    d->image = *image;
    return 1;
}

int Texture::load_cubemap_face_image(CUBEMAP_FACE face, const Image* image) {
    KSC_TEX_DATA(d, 0)
    if (!image || face < 0 || face > 5) return 0;
    // The enum value serves as the index into the six faces, which is why the range 0 to 5 is
    // checked first. The main image is not involved.
    d->cubemap_faces[face].image = *image;
    return 1;
}

int Texture::create_1d(unsigned int width, PIXEL_FORMAT format, bool alloc_pixmap) {
    KSC_TEX_DATA(d, 0)
    if (!d->image.create(width, 1, 1, format, true, alloc_pixmap)) return 0;
    // A 1D texture is an image of height 1. The type is set only after the image was made, so a
    // failed creation keeps the earlier type; the 2D and rectangle versions follow the same order.
    d->type = TEXTURE_TYPE_1D;
    return 1;
}

int Texture::create_2d(unsigned int width, unsigned int height, PIXEL_FORMAT format, bool alloc_pixmap) {
    KSC_TEX_DATA(d, 0)
    if (!d->image.create(width, height, 1, format, true, alloc_pixmap)) return 0;
    d->type = TEXTURE_TYPE_2D;
    return 1;
}

int Texture::create_2d_rectangle(unsigned int width, unsigned int height, PIXEL_FORMAT format,
                                 bool alloc_pixmap) {
    KSC_TEX_DATA(d, 0)
    if (!d->image.create(width, height, 1, format, true, alloc_pixmap)) return 0;
    d->type = TEXTURE_TYPE_2D_RECTANGLE;
    return 1;
}

int Texture::create_cubemap(unsigned int size, PIXEL_FORMAT format, bool alloc_pixmap) {
    KSC_TEX_DATA(d, 0)
    for (TextureCubeMapFace& face : d->cubemap_faces)
        face.image.create(size, size, 1, format, true, alloc_pixmap);
    // A cube map keeps its pixels in the six square face images, so the main image is left as it
    // was.
    d->type = TEXTURE_TYPE_CUBEMAP;
    return 1;
}

int Texture::create_2d_array(unsigned int width, unsigned int height, unsigned int num_layers,
                             PIXEL_FORMAT format, bool alloc_pixmap) {
    KSC_TEX_DATA(d, 0)
    d->layers.cleanup();
    // With 0 layers nothing is allocated and the call still succeeds, giving an array texture on
    // which every per-layer method fails.
    if (num_layers > 0) {
        // The nothrow form gives null instead of throwing, which is what lets the test below log
        // the failure and return 0.
        d->layers.layer_images = new (std::nothrow) Image[num_layers];
        if (!d->layers.layer_images) {
            LogMgr::get()->tracef_error("texture 2D array: failed to allocate memory for layer %d", 0);
            return 0;
        }
    }
    d->layers.num_layers = num_layers;
    for (unsigned int i = 0; i < num_layers; ++i) {
        // The layers are separate images of one size and format. If layer 2 of 4 fails, the call
        // logs 2 and returns 0 with the earlier type still set.
        if (!d->layers.layer_images[i].create(width, height, 1, format, true, alloc_pixmap)) {
            LogMgr::get()->tracef_error("texture 2D array: failed to allocate memory for layer %d",
                                        static_cast<int>(i));
            return 0;
        }
    }
    d->type = TEXTURE_TYPE_2D_ARRAY;
    return 1;
}

// ---- render-target links ----

int Texture::init_color_texture_from_render_target(GpuRenderTarget* target, unsigned int color_index) {
    KSC_TEX_DATA(d, 0)
    if (!target) return 0;
    // The record only names the target's texture, so the target has to outlive its use here. A
    // colour index above 7 gives the name 0.
    target->name_texture(d, target->gl_get_color_texture(color_index));
    return 1;
}

int Texture::init_depth_texture_from_render_target(GpuRenderTarget* target) {
    KSC_TEX_DATA(d, 0)
    if (!target) return 0;
    target->name_texture(d, target->gl_get_depth_texture());
    return 1;
}

int Texture::init_color_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                      unsigned int color_index) {
    if (!renderer) return 0;
    // Unlike the version above, this one leaves the linking to the renderer and passes it the
    // current GPU, so it also suits renderers whose targets have no GL names.
    return renderer->texture_2d_init_from_color_render_target(renderer->renderer_gpu_get_current(),
                                                              _tex->texture_data, target, color_index);
}

int Texture::init_depth_texture_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target) {
    if (!renderer) return 0;
    return renderer->texture_2d_init_from_depth_render_target(renderer->renderer_gpu_get_current(),
                                                              _tex->texture_data, target);
}

// ---- GPU copy and binding ----

namespace {

// Windows bind through renderers of their own: the texture notes whether more than one binds it, so
// that only a texture drawn in several contexts waits for its uploads to end.
void note_binder(TextureData* d, Renderer* renderer) {
    // If A binds first, its address is stored; later binds by A return at once. When B binds, the
    // stored address differs and the texture counts as shared.
    const void* first = d->first_binder.load(std::memory_order_acquire);
    if (first == renderer) return;
    // When two renderers race for the empty slot, the loser's exchange fails and loads the winner
    // into first, so the next line compares against the real first binder.
    if (!first && d->first_binder.compare_exchange_strong(first, renderer)) return;
    if (first != renderer) d->several_binders.store(true, std::memory_order_relaxed);
}

} // namespace

int Texture::upload(Renderer* renderer, unsigned int unit, bool flag) {
    if (!renderer) return 0;
    // Only the Direct3D 12 call takes the flag; for the other APIs it has no effect.
    if (renderer->get_api_type() == KSC_API3D_DIRECT3D12)
        return renderer->d3d12_texture_load(nullptr, _tex->texture_data, unit, flag);
    return renderer->texture_load(nullptr, _tex->texture_data, unit);
}

int Texture::unload(Renderer* renderer) {
    if (!renderer) return 0;
    return renderer->texture_unload(_tex->texture_data);
}

// Writes the record's GPU copy from its pixmap.
static int write_gpu_copy(Renderer* renderer, TextureData* d) {
    // The pixels are read whole: an edit on another thread waits for the upload, or comes before it.
    std::lock_guard<std::recursive_mutex> hold(d->pixels_lock);
    // Tells bind in other contexts that the texels are in flux. It is set after the lock is taken,
    // so a thread that sees it and then asks for the lock waits until the upload is over.
    d->uploading.store(true, std::memory_order_release);
    // Cleared before the upload, whatever the renderer answers: a refresh that failed is not retried
    // at every bind, and an edit made on another thread while the texels are read stays marked.
    d->gpu_update_pending = false;
    int result = 0;
    // Each case writes the full extent of the texture. A type without a case here writes nothing
    // and the result stays 0.
    switch (d->type) {
    case TEXTURE_TYPE_2D:
        result = renderer->texture_2d_update(d, 0, 0, static_cast<int>(d->get_width()),
                                             static_cast<int>(d->get_height()), true);
        break;
    case TEXTURE_TYPE_1D:
        result = renderer->texture_1d_update(d, 0, static_cast<int>(d->get_width()));
        break;
    case TEXTURE_TYPE_CUBEMAP:
        result = renderer->texture_cube_update(d);
        break;
    default:
        break;
    }
    // Other contexts sample the texture: they see the upload whole once it is done in this one.
    if (d->several_binders.load(std::memory_order_relaxed)) renderer->finish_pipeline();
    // Comes after the finish above, and its release order pairs with the acquire load in bind: a
    // context that reads false also sees what was done before it.
    d->uploading.store(false, std::memory_order_release);
    return result ? 1 : 0;
}

int Texture::gpu_memory_update(Renderer* renderer) {
    if (!renderer) return 0;
    KSC_TEX_DATA(d, 0)
    // Other contexts' frames that sample the GPU copy end before it is written (waited for before
    // the pixels' lock, which their scripts' edits take).
    const bool shared = d->several_binders.load(std::memory_order_relaxed);
    // The value read above is used for both calls, so begin_write and end_write stay paired even
    // if a second window starts binding the texture in between.
    if (shared) texture_gpu_reads::begin_write(d, renderer);
    const int result = write_gpu_copy(renderer, d);
    if (shared) texture_gpu_reads::end_write(d);
    return result;
}

int Texture::bind(Renderer* renderer, unsigned int unit) {
    if (!renderer) return 0;
    KSC_TEX_DATA(d, 0)
    if (d->gpu_reload_pending) {
        // The old GPU texture is dropped and a new one made under the pixel lock, so an edit made
        // through this class on another thread comes either before or after the whole reload.
        std::lock_guard<std::recursive_mutex> hold(d->pixels_lock);
        renderer->texture_unload(d);
        upload(renderer, 0, false);
        d->gpu_reload_pending = false;
    }
    // Must come before the next test: the bind that brings in a second renderer already has to
    // register its read. Once the texture counts as shared, the note is skipped.
    if (!d->several_binders.load(std::memory_order_relaxed)) note_binder(d, renderer);
    // This frame's draws sample the copy until the frame's GPU work is done.
    if (d->several_binders.load(std::memory_order_relaxed)) texture_gpu_reads::begin_read(d, renderer);
    // Another context is writing the GPU copy: its upload ends before this context samples it.
    if (d->uploading.load(std::memory_order_acquire)) {
        // Taken and dropped at once, only to wait: the writing thread holds this lock until its
        // upload is done.
        std::lock_guard<std::recursive_mutex> wait(d->pixels_lock);
    }
    // The bind comes before the refresh below. Neither result is passed on, so 1 means that there
    // was a renderer and a record, not that the upload worked.
    renderer->texture_bind(d, unit);
    // Taken, not read: of two windows binding a shared texture after an edit, one writes it.
    if (d->gpu_update_pending.exchange(false)) gpu_memory_update(renderer);
    return 1;
}

int Texture::activate(Renderer* renderer, unsigned int unit) {
    return bind(renderer, unit);
}

int Texture::unbind(Renderer* renderer, unsigned int unit) {
    if (!renderer) return 0;
    // A null record stands for no texture, so whatever texture was bound to the unit is detached,
    // not just this one.
    return renderer->texture_bind(nullptr, unit);
}

int Texture::image_bind(Renderer* renderer, unsigned int unit, DATA_ACCESS_TYPE access) {
    if (!renderer) return 0;
    return renderer->image_texture_bind(_tex->texture_data, unit, access);
}

int Texture::image_unbind(Renderer* renderer, unsigned int unit) {
    if (!renderer) return 0;
    return renderer->image_texture_bind(nullptr, unit, DATA_ACCESS_WRITE_ONLY);
}

// ---- reading pixels back ----

// Recreates the main image at the target's size in `format` (not cleared) when the size differs or
// its 8-bit buffer could not take the read; false when the image cannot be made.
static bool fit_main_image(TextureData* d, int width, int height, PIXEL_FORMAT format) {
    // The factors are widened before they are multiplied: 32768 by 32768 pixels of 4 bytes is
    // 4294967296, more than a 32-bit number holds.
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * u8_pixel_size(format);
    const bool same_size = d->image.get_width() == static_cast<uint32_t>(width) &&
                           d->image.get_height() == static_cast<uint32_t>(height);
    // A 640 by 480 RGB buffer has 921600 bytes, but RGBA needs 1228800, so a read in RGBA makes
    // the image anew although the size matches.
    if (same_size && d->image.get_u8_ptr() && d->image.get_u8_capacity() >= needed) return true;
    return d->image.create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, format, false,
                           true) != 0;
}

int Texture::update_pixmap_rgb_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                     unsigned int) {
    if (!renderer) return 0;
    KSC_TEX_DATA(d, 0)
    if (!target) return 0;
    // Both channel orders are accepted and the image is made as RGB either way. Other formats are
    // refused before the image is touched.
    if (target->pixel_format != PIXEL_FORMAT_RGB_U8 && target->pixel_format != PIXEL_FORMAT_BGR_U8) return 0;
    if (target->width <= 0 || target->height <= 0) return 0;
    if (!fit_main_image(d, target->width, target->height, PIXEL_FORMAT_RGB_U8)) return 0;
    return renderer->gpu_render_target_read_color_pixmap_rgb_u8(target, d->image.get_u8_ptr());
}

int Texture::update_pixmap_rgba_u8_from_render_target(Renderer* renderer, GpuRenderTarget* target,
                                                      unsigned int) {
    if (!renderer) return 0;
    KSC_TEX_DATA(d, 0)
    if (!target) return 0;
    if (target->pixel_format != PIXEL_FORMAT_RGBA_U8 && target->pixel_format != PIXEL_FORMAT_BGRA_U8)
        return 0;
    if (target->width <= 0 || target->height <= 0) return 0;
    // After this the image has a buffer large enough for the read below, which gets a bare pointer
    // and no size.
    if (!fit_main_image(d, target->width, target->height, PIXEL_FORMAT_RGBA_U8)) return 0;
    d->type = TEXTURE_TYPE_2D;
    return renderer->gpu_render_target_read_color_pixmap_rgba_u8(target, d->image.get_u8_ptr());
}

int Texture::update_pixmap_rgba_u8_from_render_target_v2(Renderer* renderer, GpuRenderTarget* target,
                                                         unsigned int) {
    if (!renderer) return 0;
    KSC_TEX_DATA(d, 0)
    if (!target) return 0;
    if (target->pixel_format != PIXEL_FORMAT_RGBA_U8 && target->pixel_format != PIXEL_FORMAT_BGRA_U8)
        return 0;
    if (d->image.get_width() != static_cast<uint32_t>(target->width) ||
        d->image.get_height() != static_cast<uint32_t>(target->height)) {
        // The last argument asks for no pixel buffer: the image only takes on the size and format,
        // since the pixels come from the renderer.
        d->image.create(static_cast<uint32_t>(target->width), static_cast<uint32_t>(target->height), 1,
                        PIXEL_FORMAT_RGBA_U8, false, false);
        d->type = TEXTURE_TYPE_2D;
    }
    unsigned char* pixels = renderer->gpu_render_target_get_color_pixmap_rgba_u8(target);
    // The lent block replaces the image's own buffer, which is freed rather than dropped.
    d->image.cleanup();
    d->image.set_u8_ptr(pixels);
    // The image now points at the renderer's block instead of a copy, so the pixels are good only
    // as long as that block is. A null block leaves the image without pixels and gives 0.
    return pixels ? 1 : 0;
}

int Texture::update_pixmap_rgba_u8_from_framebuffer(Renderer* renderer) {
    if (!renderer) return 0;
    KSC_TEX_DATA(d, 0)
    int bytes = 0;
    int width = 0;
    int height = 0;
    renderer->get_color_buffer_size(&bytes, &width, &height);
    if (width <= 0 || height <= 0) return 0;
    // Four bytes for each RGBA pixel: a framebuffer of 1280 by 720 needs 3686400.
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The image is kept while size and capacity still fit, so reading the framebuffer every frame
    // allocates only on the first read and after a resize.
    if (d->image.get_width() != static_cast<uint32_t>(width) ||
        d->image.get_height() != static_cast<uint32_t>(height) || d->image.get_u8_capacity() < needed) {
        if (!d->image.create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                             PIXEL_FORMAT_RGBA_U8, false, true))
            return 0;
        d->type = TEXTURE_TYPE_2D;
    }
    renderer->get_color_buffer(d->image.get_u8_ptr());
    return 1;
}

// ---- sampler settings ----

void Texture::set_filtering_mode(Renderer* renderer, SAMPLER_FILTERING_MODE mode) {
    KSC_TEX_DATA(d, )
    d->filtering_mode = mode;
    // The mode is kept in the record in any case; with a renderer it is also applied at once.
    // Textures sharing the record share the setting, and anisotropy and addressing work the same
    // way.
    if (renderer) renderer->set_texture_filtering_mode(d, mode);
}

SAMPLER_FILTERING_MODE Texture::get_filtering_mode() const {
    // Bilinear is the answer once the record is gone, as 1.0 (no anisotropic filtering) and repeat
    // are for the two getters below.
    return _tex->texture_data ? _tex->texture_data->filtering_mode : SAMPLER_FILTERING_BILINEAR;
}

void Texture::set_anisotropy(Renderer* renderer, float anisotropy) {
    KSC_TEX_DATA(d, )
    d->anisotropy = anisotropy;
    if (renderer) renderer->set_texture_anisotropy(d, anisotropy);
}

float Texture::get_anisotropy() const {
    return _tex->texture_data ? _tex->texture_data->anisotropy : 1.0f;
}

void Texture::set_addressing_mode(Renderer* renderer, SAMPLER_ADDRESSING_MODE mode) {
    KSC_TEX_DATA(d, )
    d->addressing_mode = mode;
    if (renderer) renderer->set_texture_addressing_mode(d, mode);
}

SAMPLER_ADDRESSING_MODE Texture::get_addressing_mode() const {
    return _tex->texture_data ? _tex->texture_data->addressing_mode : SAMPLER_ADDRESSING_REPEAT;
}

// ---- CPU-side edits ----

// Makes the edit under the pixels' lock, which an upload's read of them takes as well, and marks
// the GPU copy stale when the edit succeeded.
template <typename Edit> static int edited(TextureData* d, Edit edit) {
    // The edit is a callable that runs here, before this function returns, so the lambdas below
    // can capture their arguments by reference. A thousand texel edits followed by one bind cost a
    // single upload, because the mark is only a flag.
    std::lock_guard<std::recursive_mutex> hold(d->pixels_lock);
    if (!edit()) return 0;
    d->gpu_update_pending = true;
    return 1;
}

static Image* layer_image(TextureData* d, unsigned int layer) {
    // With 4 layers, 0 to 3 give an image and 4 gives null. The test also covers textures without
    // layers, whose count is 0.
    return layer < d->get_num_layers() ? &d->layers.layer_images[layer] : nullptr;
}

int Texture::update_pixel_format(PIXEL_FORMAT format) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->update_pixel_format(format); });
}

int Texture::fill_with_noise(unsigned int count, const vec4& background, const vec4& color,
                             unsigned int seed) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.fill_with_noise(count, background, color, seed); });
}

int Texture::inject_opacity_map_to_alpha_channel(Texture* opacity) {
    KSC_TEX_DATA(d, 0)
    if (!opacity || !opacity->_tex->texture_data) return 0;
    // The other texture needs a record too, and its main image is the one passed. The stale mark
    // goes on this texture's record alone.
    return edited(
        d, [&] { return d->image.inject_opacity_map_to_alpha_channel(&opacity->_tex->texture_data->image); });
}

int Texture::update_alpha_channel_smooth(float threshold) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_alpha_channel_smooth(threshold); });
}

int Texture::update_alpha_channel_binary(const vec4& color, float tolerance) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_alpha_channel_binary(color, tolerance); });
}

int Texture::set_texel_1d(unsigned int x, const vec4& value) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.set_pixel_1d(x, value); });
}

int Texture::set_texel_1d_v2(unsigned int x, const float* value) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.set_pixel_1d_v2(x, value); });
}

int Texture::set_texel_2d(unsigned int x, unsigned int y, const vec4& value) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.set_pixel_2d(x, y, value); });
}

int Texture::set_texel_2d_v2(unsigned int x, unsigned int y, const float* value) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.set_pixel_2d_v2(x, y, value); });
}

int Texture::set_texel_2d_v3(unsigned int index, const float* value) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.set_pixel_v2(index, value); });
}

int Texture::update_pixmap_rgb_u8(const void* pixels) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_pixmap_rgb_u8(pixels); });
}

int Texture::update_pixmap_rgba_u8(const void* pixels) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_pixmap_rgba_u8(pixels); });
}

int Texture::update_pixmap_r_u8(const void* pixels) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_pixmap_r_u8(pixels); });
}

int Texture::update_pixmap_rgb_f32(const void* pixels) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_pixmap_rgb_f32(pixels); });
}

int Texture::update_pixmap_rgba_f32(const void* pixels) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_pixmap_rgba_f32(pixels); });
}

int Texture::update_pixmap_r_f32(const void* pixels) {
    KSC_TEX_DATA(d, 0)
    return edited(d, [&] { return d->image.update_pixmap_r_f32(pixels); });
}

// Declares both d and the named image in the calling method and returns 0 from it when the record
// or the layer is missing. It expands KSC_TEX_DATA, so that macro has to stay defined as long as
// this one is used.
#define KSC_TEX_LAYER(img, layer)                                                                            \
    KSC_TEX_DATA(d, 0)                                                                                       \
    Image* img = layer_image(d, layer);                                                                      \
    if (!img) return 0;

int Texture::set_texel_2d_array_v1(unsigned int layer, unsigned int x, unsigned int y, const vec4& value) {
    // The edit changes one layer, but the lock and the stale mark belong to the record, so edited
    // gets d and the whole texture counts as changed. The other layer edits below do the same.
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->set_pixel_2d(x, y, value); });
}

int Texture::set_texel_2d_array_v2(unsigned int layer, unsigned int x, unsigned int y, const float* value) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->set_pixel_2d_v2(x, y, value); });
}

int Texture::set_texel_2d_array_v3(unsigned int layer, unsigned int index, const float* value) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->set_pixel_v2(index, value); });
}

int Texture::update_pixmap_rgb_u8_2d_array(unsigned int layer, const void* pixels) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->update_pixmap_rgb_u8(pixels); });
}

int Texture::update_pixmap_rgba_u8_2d_array(unsigned int layer, const void* pixels) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->update_pixmap_rgba_u8(pixels); });
}

int Texture::update_pixmap_r_u8_2d_array(unsigned int layer, const void* pixels) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->update_pixmap_r_u8(pixels); });
}

int Texture::update_pixmap_rgb_f32_2d_array(unsigned int layer, const void* pixels) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->update_pixmap_rgb_f32(pixels); });
}

int Texture::update_pixmap_rgba_f32_2d_array(unsigned int layer, const void* pixels) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->update_pixmap_rgba_f32(pixels); });
}

int Texture::update_pixmap_r_f32_2d_array(unsigned int layer, const void* pixels) {
    KSC_TEX_LAYER(img, layer)
    return edited(d, [&] { return img->update_pixmap_r_f32(pixels); });
}

int Texture::flip_horizontal(bool flag) {
    KSC_TEX_DATA(d, 0)
    std::lock_guard<std::recursive_mutex> hold(d->pixels_lock);
    if (!d->image.flip_horizontal()) return 0;
    // The caller chooses: with true the next bind sends the flipped pixels to the GPU. A flip that
    // fails returns earlier and leaves the mark as it was. flip_vertical follows the same rule.
    d->gpu_update_pending = flag;
    return 1;
}

int Texture::flip_vertical(bool flag) {
    KSC_TEX_DATA(d, 0)
    std::lock_guard<std::recursive_mutex> hold(d->pixels_lock);
    if (!d->image.flip_vertical()) return 0;
    d->gpu_update_pending = flag;
    return 1;
}

// ---- texel reads ----

int Texture::get_texel_1d(unsigned int x, float* out) const {
    KSC_TEX_DATA(d, 0)
    return d->image.get_pixel(x, out) ? 1 : 0;
}

int Texture::get_texel_2d_v1(unsigned int index, float* out) const {
    KSC_TEX_DATA(d, 0)
    return d->image.get_pixel(index, out) ? 1 : 0;
}

int Texture::get_texel_2d_v2(unsigned int x, unsigned int y, float* out) const {
    KSC_TEX_DATA(d, 0)
    return d->image.get_pixel_2d(x, y, out) ? 1 : 0;
}

int Texture::get_texel_2d_array_v1(unsigned int layer, unsigned int index, float* out) const {
    // The macro checks the layer number; the index within the layer is left to the image's own
    // read, whose failure becomes 0.
    KSC_TEX_LAYER(img, layer)
    return img->get_pixel(index, out) ? 1 : 0;
}

int Texture::get_texel_2d_array_v2(unsigned int layer, unsigned int x, unsigned int y, float* out) const {
    KSC_TEX_LAYER(img, layer)
    return img->get_pixel_2d(x, y, out) ? 1 : 0;
}

#undef KSC_TEX_LAYER

// ---- record accessors ----

unsigned int Texture::get_width() const {
    // The size comes from the record, so textures sharing one report the same size, and 0 after a
    // clean-up.
    return _tex->texture_data ? _tex->texture_data->get_width() : 0;
}
unsigned int Texture::get_height() const {
    return _tex->texture_data ? _tex->texture_data->get_height() : 0;
}
unsigned int Texture::get_depth() const {
    return _tex->texture_data ? _tex->texture_data->get_depth() : 0;
}

unsigned int Texture::get_cubemap_size() const {
    return _tex->texture_data ? _tex->texture_data->get_cubemap_size() : 0;
}

int Texture::get_type() const {
    return _tex->texture_data ? _tex->texture_data->get_type() : 0;
}

PIXEL_FORMAT Texture::get_pixel_format() const {
    return _tex->texture_data ? _tex->texture_data->get_pixel_format() : static_cast<PIXEL_FORMAT>(0);
}

unsigned char* Texture::get_pixmap_u8_ptr() const {
    // Writing through this pointer goes around edited: it takes no lock and sets no stale mark, so
    // the caller has to follow it with gpu_memory_update or upload. The same holds for the float
    // pointer and for the images handed out further down.
    return _tex->texture_data ? _tex->texture_data->get_pixmap_u8_ptr() : nullptr;
}

float* Texture::get_pixmap_f32_ptr() const {
    return _tex->texture_data ? _tex->texture_data->get_pixmap_f32_ptr() : nullptr;
}

void Texture::set_pixmap_u8_ptr(unsigned char* pixels) {
    if (_tex->texture_data) _tex->texture_data->set_pixmap_u8_ptr(pixels);
}

void Texture::set_pixmap_f32_ptr(float* pixels) {
    if (_tex->texture_data) _tex->texture_data->set_pixmap_f32_ptr(pixels);
}

int Texture::get_max_number_of_mipmaps() const {
    return _tex->texture_data ? _tex->texture_data->get_max_number_of_mipmaps() : 0;
}

void Texture::set_mipmap_levels(int base, int max) {
    if (_tex->texture_data) _tex->texture_data->set_mipmap_levels(base, max);
}

int Texture::get_mipmap_base_level() const {
    return _tex->texture_data ? _tex->texture_data->get_mipmap_base_level() : 0;
}

int Texture::get_mipmap_max_level() const {
    return _tex->texture_data ? _tex->texture_data->get_mipmap_max_level() : 0;
}

int Texture::get_gpu_memory_size() const {
    return _tex->texture_data ? _tex->texture_data->get_gpu_memory_size() : 0;
}

int Texture::get_gpu_memory_size_compressed() const {
    return _tex->texture_data ? _tex->texture_data->get_gpu_memory_size_compressed() : 0;
}

void Texture::set_gpu_compression_state(bool state) {
    if (_tex->texture_data) _tex->texture_data->set_gpu_compression_state(state);
}

bool Texture::get_gpu_compression_state() const {
    // The record is tested first, so a texture without one answers false instead of following a
    // null pointer.
    return _tex->texture_data && _tex->texture_data->get_gpu_compression_state();
}

bool Texture::is_loaded_in_gpu_memory() const {
    return _tex->texture_data && _tex->texture_data->is_loaded_in_gpu_memory();
}

int Texture::set_compression_format(const char* name) {
    return _tex->texture_data ? _tex->texture_data->set_compression_format(name) : 0;
}

const char* Texture::get_compression_format() const {
    // The fallback is an empty string here, so the result can be used as text after a clean-up,
    // whereas get_filename then returns null and has to be tested.
    return _tex->texture_data ? _tex->texture_data->get_compression_format() : "";
}

void Texture::gen_mipmaps(bool state) {
    // Only stores the choice in the record; the GPU copy is not marked stale by it.
    if (_tex->texture_data) _tex->texture_data->gen_mipmaps = state;
}

void Texture::set_filename(const char* name) {
    if (_tex->texture_data) _tex->texture_data->set_texture_filename(name);
}

const char* Texture::get_filename() const {
    return _tex->texture_data ? _tex->texture_data->get_texture_filename() : nullptr;
}

Image* Texture::get_image_ptr() const {
    return _tex->texture_data ? &_tex->texture_data->image : nullptr;
}

Image* Texture::get_cubemap_image_ptr(CUBEMAP_FACE face) const {
    // The face may have been cast from a plain number, so values outside 0 to 5 are turned away
    // before they index the array.
    if (!_tex->texture_data || face < 0 || face > 5) return nullptr;
    return &_tex->texture_data->cubemap_faces[face].image;
}

void Texture::set_audio_video_block_id(int id) {
    // Kept in the handle and not in the shared record: sharing texture data does not carry the id
    // over, and no record is needed to set or read it.
    _tex->audio_video_block_id = id;
}
int Texture::get_audio_video_block_id() const {
    return _tex->audio_video_block_id;
}

#undef KSC_TEX_DATA

} // namespace ksc
