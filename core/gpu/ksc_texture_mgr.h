// The process-wide texture manager: registers the textures it creates or loads, keeps the registry
// of image codecs, turns files, encoded images, raw pixels and fonts into textures, writes textures
// and screenshots to files, and runs the image-saving thread.
#pragma once

#include "gpu/ksc_pixel_format.h"
#include "gpu/ksc_renderer_types.h"
#include "gpu/ksc_resource.h"

namespace ksc {

class GpuRenderTarget;
class ImageCodec;
class Renderer;
class Texture;
class Thread;

// Codecs are chosen by name, never by file extension. A load through a codec tries the current
// codec name first and the fallback name ("stb") second, also when both are the same.
// The codec list, the names and the texture list have no lock: use the manager from one thread at
// a time. Only the image-saving thread's queue and settings are shared, under their own lock.
class TextureMgr : public ResourceMgr {
public:
    // Created on the first call, once even when several threads make it at the same time.
    static TextureMgr* get();

    ~TextureMgr() override;

    int start(Renderer* renderer) override;
    // Stops the saving thread, releases the textures and gives back every codec reference.
    int stop(Renderer* renderer) override;

    // ---- codec registry: each entry holds one plug-in reference ----
    int register_image_codec_plugin(ImageCodec* codec);
    int unregister_image_codec_plugin(ImageCodec* codec);
    // Registers every loaded plug-in of the image-codec type; the number registered (0 when the
    // plug-in manager holds none).
    int register_all_image_codec_plugins();
    int unregister_all_image_codec_plugins();
    void set_current_image_codec_name(const char* name); // null changes nothing
    const char* get_current_image_codec_name() const;

    // ---- creating registered textures (returned even when no pixmap could be made) ----
    Texture* create_texture();
    Texture* create_texture_1d(unsigned int width, PIXEL_FORMAT format, bool alloc_pixmap);
    Texture* create_texture_2d(unsigned int width, unsigned int height, PIXEL_FORMAT format,
                               bool alloc_pixmap);
    Texture* create_texture_2d_array(unsigned int width, unsigned int height, unsigned int num_layers,
                                     PIXEL_FORMAT format, bool alloc_pixmap);
    Texture* create_texture_2d_rectangle(unsigned int width, unsigned int height, PIXEL_FORMAT format,
                                         bool alloc_pixmap);
    Texture* create_texture_cube(unsigned int size, PIXEL_FORMAT format, bool alloc_pixmap);
    Texture* create_color_texture_from_render_target(GpuRenderTarget* target, unsigned int color_index);
    Texture* create_depth_texture_from_render_target(GpuRenderTarget* target);
    // Registers a texture once; 0 for null.
    int add_texture(Texture* texture);

    // ---- loading into an existing texture through the codecs ----
    int load_image_from_file(Texture* texture, const char* filename, bool codec_flag, PIXEL_FORMAT format);
    int load_texture_2d_from_file(Texture* texture, const char* filename, bool codec_flag,
                                  PIXEL_FORMAT format);
    int load_hdr_image_from_file(Texture* texture, const char* filename, bool codec_flag,
                                 PIXEL_FORMAT format);
    int load_hdr_texture_2d_from_file(Texture* texture, const char* filename, bool codec_flag,
                                      PIXEL_FORMAT format);
    int load_texture_2d_from_memory(Texture* texture, unsigned char* data, unsigned int size, bool codec_flag,
                                    PIXEL_FORMAT format);
    int load_hdr_texture_2d_from_memory(Texture* texture, unsigned char* data, unsigned int size,
                                        bool codec_flag, PIXEL_FORMAT format);
    // Decodes in the layer's own pixel format; neither the type nor the stale mark changes.
    int load_texture_2d_array_layer_from_file(Texture* texture, unsigned int layer, const char* filename,
                                              bool codec_flag);
    // Faces are always decoded as RGB bytes.
    int load_cubemap_face_from_file(Texture* texture, CUBEMAP_FACE face, const char* filename,
                                    bool codec_flag);
    int load_cubemap_face_from_memory(Texture* texture, CUBEMAP_FACE face, unsigned char* data,
                                      unsigned int size, bool codec_flag);
    // Six names in face order (+X, -X, +Y, -Y, +Z, -Z); stops at the first face that fails.
    int load_texture_cube_from_files(Texture* texture, const char* const* filenames, bool codec_flag);
    int load_texture_cube_from_files(Texture* texture, const char* pos_x, const char* neg_x,
                                     const char* pos_y, const char* neg_y, const char* pos_z,
                                     const char* neg_z, bool codec_flag);
    int load_texture_cube_from_memory(Texture* texture, unsigned char* const* data, const unsigned int* sizes,
                                      bool codec_flag);

    // ---- loading without a codec ----
    // Copies width x height pixels of the format from `pixels`.
    int load_texture_2d_from_raw_memory(Texture* texture, const void* pixels, unsigned int width,
                                        unsigned int height, PIXEL_FORMAT format);
    int load_texture_2d_array_layer_from_raw_memory(Texture* texture, unsigned int layer, const void* pixels);
    // Bakes characters 0 to 254 of a TrueType font into a one-channel width x height texture.
    int load_texture_2d_from_truetype_file(Texture* texture, const char* filename, float pixel_height,
                                           int width, int height);

    // ---- creating and loading in one call: null (and nothing left registered) on failure ----
    Texture* create_texture_2d_from_file(const char* filename, bool codec_flag, PIXEL_FORMAT format);
    Texture* create_texture_2d_from_memory(unsigned char* data, unsigned int size, bool codec_flag,
                                           PIXEL_FORMAT format);
    Texture* create_texture_cube_from_files(const char* const* filenames, bool codec_flag);
    Texture* create_texture_cube_from_memory(unsigned char* const* data, const unsigned int* sizes,
                                             bool codec_flag);
    Texture* create_texture_from_truetype_file(const char* filename, float pixel_height, int width,
                                               int height);
    Texture* create_texture_2d_from_raw_memory(const void* pixels, unsigned int width, unsigned int height,
                                               PIXEL_FORMAT format);

    // ---- writing and updating ----
    // 2D textures only; image type and options are the codec's.
    int write_texture_2d_to_file(Texture* texture, const char* filename, const char* image_type,
                                 const char* options);
    // Decodes a file and writes its pixels into the texture's existing GPU texture.
    int update_gpu_memory_from_file(Renderer* renderer, Texture* texture, const char* filename,
                                    bool codec_flag, PIXEL_FORMAT format);
    // The same from the bytes of an encoded image.
    int update_gpu_memory_from_memory(Renderer* renderer, Texture* texture, unsigned char* data,
                                      unsigned size, bool codec_flag, PIXEL_FORMAT format);

    // ---- releasing ----
    // Frees the CPU pixmap of the main image (or of every layer); cube faces are kept.
    int free_image_resource(Texture* texture);
    int release_texture(Renderer* renderer, Texture* texture, Thread* thread);
    int release_all_textures(Renderer* renderer, Thread* thread);

    // ---- screenshots of the current colour buffer (RGBA bytes); through the built-in codec "stb" the
    // file is upright unless a flip is asked for ----
    // Saved at once on the calling thread, through the current codec and then the fallback.
    int do_screenshot(Renderer* renderer, const char* filename, bool flip, const char* image_type,
                      const char* options);
    int do_screenshot_v2(Renderer* renderer, const char* filename, int x, int y, int width, int height,
                         bool flip, const char* image_type, const char* options);
    // Through the named codec only; flipped only for the "stb" codec.
    int do_screenshot_v3(Renderer* renderer, const char* codec_name, const char* filename, int x, int y,
                         int width, int height, bool flip, const char* image_type, const char* options);
    // Queued for the image-saving thread, started on first use. The image type and options replace the
    // thread's shared settings, which apply to every item saved from then on.
    int do_screenshot_v4(Renderer* renderer, const char* codec_name, const char* filename, int x, int y,
                         int width, int height, bool flip, const char* image_type, const char* options);
    int screenshot_get_num_image_saved();
    void screenshot_reset_num_image_saved_counter();
    int screenshot_get_image_queue_size();
    int screenshot_stop_image_saving_thread();
    // Joins the thread; items still queued are discarded and counted in the queue size. With
    // `save_queued` (the manager's end) they are saved first, which a line says.
    int stop_save_image_thread(bool save_queued = false);

    struct TextureMgrData;

private:
    TextureMgr();

    // One codec name each: the steps behind the public loads.
    int _load_image_from_file(const char* codec_name, Texture* texture, const char* filename, bool codec_flag,
                              PIXEL_FORMAT format);
    int _load_hdr_image_from_file(const char* codec_name, Texture* texture, const char* filename,
                                  bool codec_flag, PIXEL_FORMAT format);
    int _load_texture_2d_from_memory(const char* codec_name, Texture* texture, unsigned char* data,
                                     unsigned int size, bool codec_flag, PIXEL_FORMAT format);
    int _load_hdr_texture_2d_from_memory(const char* codec_name, Texture* texture, unsigned char* data,
                                         unsigned int size, bool codec_flag, PIXEL_FORMAT format);
    int _load_2d_array_layer_from_file(const char* codec_name, Texture* texture, unsigned int layer,
                                       const char* filename, bool codec_flag);
    int _load_cubemap_face_from_file(const char* codec_name, Texture* texture, CUBEMAP_FACE face,
                                     const char* filename, bool codec_flag);
    int _load_cubemap_face_from_memory(const char* codec_name, Texture* texture, CUBEMAP_FACE face,
                                       unsigned char* data, unsigned int size, bool codec_flag);
    int _update_gpu_memory_from_file(const char* codec_name, Renderer* renderer, Texture* texture,
                                     const char* filename, bool codec_flag, PIXEL_FORMAT format);
    int _update_gpu_memory_from_memory(const char* codec_name, Renderer* renderer, Texture* texture,
                                       unsigned char* data, unsigned size, bool codec_flag,
                                       PIXEL_FORMAT format);
    int _write_texture_2d_to_file(const char* codec_name, Texture* texture, const char* filename,
                                  const char* image_type, const char* options);

    TextureMgrData* _mgr_data;
};

} // namespace ksc
