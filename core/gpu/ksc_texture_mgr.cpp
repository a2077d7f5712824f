/*
 * Fills textures from image files, encoded buffers, raw pixels and TrueType fonts, and also saves
 * them, writes decoded pixels to their GPU copies and releases them. A codec-based load checks its
 * arguments, then tries_codecs runs one per-codec step under the current codec name and, if that
 * fails, under the fallback name. The step looks the codec up in the registry, decodes into an
 * Image and tags it with the codec's id, which later leads free_decoded_image back to the same
 * codec. The registry, both names and last_codec live in _mgr_data. Codecs have to be registered
 * before the first load and stay registered until the textures are released, the order stop()
 * keeps.
 */
#include "gpu/ksc_texture_mgr.h"

#include "gpu/ksc_image_decoders.h"
#include "base/ksc_log.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "base/ksc_plugin_mgr.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr_data.h"
#include "gpu/ksc_truetype_bake.h"
#include "base/ksc_utils_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace ksc {

// Upper bound of the name comparison in characters: two codec names that agree in their first 127
// characters count as the same name.
static const size_t KSC_CODEC_NAME_MAX = 127;

// Walks the registry in registration order, so the first of two codecs with equal names wins. The
// pointer is borrowed: no reference is taken, and it holds only as long as the codec stays
// registered. Null means a null or unknown name.
ImageCodec* _texture_mgr_find_codec(const TextureMgr::TextureMgrData* d, const char* name) {
    if (!name) return nullptr;
    for (ImageCodec* codec : d->codecs)
        if (strncmp(codec->get_name(), name, KSC_CODEC_NAME_MAX) == 0) return codec;
    return nullptr;
}

// The static is a plain pointer, so program exit runs no destructor for the manager; the teardown
// that matters is done by stop().
TextureMgr* TextureMgr::get() {
    // A function-local static is initialised exactly once, also under concurrent first calls.
    static TextureMgr* instance = new TextureMgr;
    return instance;
}

TextureMgr::TextureMgr() : _mgr_data(new TextureMgrData) {}

// The save thread is ended before _mgr_data is deleted, so it cannot run on beside a manager whose
// state is gone.
TextureMgr::~TextureMgr() {
    stop_save_image_thread();
    delete _mgr_data;
}

// Registers no codec itself: until register_image_codec_plugin or register_all_image_codec_plugins
// has run, the loads that need a codec find none and return 0.
int TextureMgr::start(Renderer* renderer) {
    ResourceMgr::start(renderer);
    return 1;
}

// The order matters: first the save thread, then the textures, then the codecs, and the base class
// last, because each step still needs what the later ones take away.
int TextureMgr::stop(Renderer* renderer) {
    // The thread uses a codec: it ends before the codec references are given back. Screenshots the
    // user asked for and still queued are saved first, not lost at the end.
    stop_save_image_thread(true);
    // last_codec is a bare pointer without a reference of its own, so it is cleared before the
    // registry gives the codecs back.
    _mgr_data->last_codec = nullptr;
    // Has to come before the codecs are unregistered: free_decoded_image searches the registry by
    // codec id, and with an empty registry the codecs' own clean-up of their images would be
    // skipped.
    release_all_textures(renderer, nullptr);
    unregister_all_image_codec_plugins();
    ResourceMgr::stop(renderer);
    return 1;
}

// ---- codec registry ----

int TextureMgr::register_image_codec_plugin(ImageCodec* codec) {
    if (!codec) return 0;
    std::vector<ImageCodec*>& list = _mgr_data->codecs;
    // A codec that is already listed counts as success but gets no second reference, so a single
    // unregister call always balances any number of register calls.
    if (std::find(list.begin(), list.end(), codec) != list.end()) return 1;
    // The registry holds one reference for as long as the codec is listed; the unregister
    // functions give it back.
    codec->add_ref();
    list.push_back(codec);
    return 1;
}

// Returns 0 for a codec that is not listed and then leaves its count alone, so a reference the
// registry never took is not dropped.
int TextureMgr::unregister_image_codec_plugin(ImageCodec* codec) {
    if (!codec) return 0;
    std::vector<ImageCodec*>& list = _mgr_data->codecs;
    auto it = std::find(list.begin(), list.end(), codec);
    if (it == list.end()) return 0;
    list.erase(it);
    if (_mgr_data->last_codec == codec) _mgr_data->last_codec = nullptr;
    // Dropped last, once neither the list nor last_codec points at the codec, since this may be
    // the reference that keeps it alive.
    codec->dec_ref();
    return 1;
}

// Counts the codecs that are registered after the call, not just the new ones, because registering
// a listed codec again also returns 1. Running it twice over the same two codec plug-ins gives 2
// both times.
int TextureMgr::register_all_image_codec_plugins() {
    PluginMgr* plugins = PluginMgr::get();
    const unsigned int count = plugins->get_num_plugins();
    if (count == 0) return 0;
    int registered = 0;
    for (unsigned int i = 0; i < count; ++i) {
        Plugin* p = plugins->get_plugin_by_index(i);
        // The type test is what makes the static_cast valid; a plug-in of another kind must not
        // get past it.
        if (p && p->get_type() == PLUGIN_TYPE_IMAGE_CODEC)
            registered += register_image_codec_plugin(static_cast<ImageCodec*>(p));
    }
    return registered;
}

// Swaps the list out first, so the registry is already empty and last_codec cleared when the first
// reference is dropped, and nothing reached from dec_ref can find a codec that is on its way out.
int TextureMgr::unregister_all_image_codec_plugins() {
    std::vector<ImageCodec*> list;
    list.swap(_mgr_data->codecs);
    _mgr_data->last_codec = nullptr;
    for (ImageCodec* codec : list)
        codec->dec_ref();
    return 1;
}

// The name is not checked against the registry. An unknown one shows only at the next load, where
// the lookup fails and the fallback codec gets its turn. Null keeps the present name.
void TextureMgr::set_current_image_codec_name(const char* name) {
    if (name) _mgr_data->current_codec_name = name;
}

// Points into the manager's own string, so it is good only until set_current_image_codec_name
// changes the name; copy it to keep it longer.
const char* TextureMgr::get_current_image_codec_name() const {
    return _mgr_data->current_codec_name.c_str();
}

// ---- creating registered textures ----

Texture* TextureMgr::create_texture() {
    // The texture is registered while still empty, so whoever fills it and fails has to release it
    // again, as keep_if_loaded does.
    Texture* t = new Texture;
    add_resource(t);
    return t;
}

// Like the other create functions below, this returns the registered texture whatever create_1d
// reports; a caller that depends on the pixmap checks the texture itself.
Texture* TextureMgr::create_texture_1d(unsigned int width, PIXEL_FORMAT format, bool alloc_pixmap) {
    Texture* t = create_texture();
    t->create_1d(width, format, alloc_pixmap);
    return t;
}

Texture* TextureMgr::create_texture_2d(unsigned int width, unsigned int height, PIXEL_FORMAT format,
                                       bool alloc_pixmap) {
    Texture* t = create_texture();
    t->create_2d(width, height, format, alloc_pixmap);
    return t;
}

Texture* TextureMgr::create_texture_2d_array(unsigned int width, unsigned int height, unsigned int num_layers,
                                             PIXEL_FORMAT format, bool alloc_pixmap) {
    Texture* t = create_texture();
    t->create_2d_array(width, height, num_layers, format, alloc_pixmap);
    return t;
}

Texture* TextureMgr::create_texture_2d_rectangle(unsigned int width, unsigned int height, PIXEL_FORMAT format,
                                                 bool alloc_pixmap) {
    Texture* t = create_texture();
    t->create_2d_rectangle(width, height, format, alloc_pixmap);
    return t;
}

Texture* TextureMgr::create_texture_cube(unsigned int size, PIXEL_FORMAT format, bool alloc_pixmap) {
    Texture* t = create_texture();
    t->create_cubemap(size, format, alloc_pixmap);
    return t;
}

Texture* TextureMgr::create_color_texture_from_render_target(GpuRenderTarget* target,
                                                             unsigned int color_index) {
    Texture* t = create_texture();
    // A texture made just above still has its record, so get_data_ptr is used without the null
    // test that set_type makes for textures passed in by callers.
    t->get_data_ptr()->type = TEXTURE_TYPE_2D;
    t->init_color_texture_from_render_target(target, color_index);
    return t;
}

Texture* TextureMgr::create_depth_texture_from_render_target(GpuRenderTarget* target) {
    Texture* t = create_texture();
    t->get_data_ptr()->type = TEXTURE_TYPE_2D;
    t->init_depth_texture_from_render_target(target);
    return t;
}

// Runs after each successful decode of a main image or layer, also for a texture that
// create_texture has already registered, so add_resource has to cope with a texture it holds.
int TextureMgr::add_texture(Texture* texture) {
    if (!texture) return 0;
    add_resource(texture);
    return 1;
}

// Writes the record's type; false when the texture holds no record (after its clean-up).
static bool set_type(Texture* texture, TEXTURE_TYPE type) {
    TextureData* d = texture->get_data_ptr();
    if (!d) return false;
    d->type = type;
    return true;
}

// ---- the codec step ----

// Decodes through `decode` into a fresh image, makes a copy of it the texture's main image, converts
// it to the caller's format and registers the texture.
template <typename Decode>
static int decode_main_image(TextureMgr* mgr, TextureMgr::TextureMgrData* d, const char* codec_name,
                             Texture* texture, PIXEL_FORMAT format, Decode decode) {
    ImageCodec* codec = _texture_mgr_find_codec(d, codec_name);
    if (!codec) return 0;
    // Decoding goes into a separate image, so when the codec fails the texture's present pixels
    // are left as they were and the fallback codec can start afresh.
    Image image;
    if (!decode(codec, &image)) return 0;
    // Tagged before the texture takes its copy; free_decoded_image compares this id with the
    // registered codecs to find the one whose clean-up an image needs.
    image.set_codec_id(codec->get_id());
    texture->load_from_image(&image);
    // The codec was already told the wanted format, but may have decoded to another layout; this
    // step brings the texture's own copy to it.
    texture->update_pixel_format(format);
    mgr->add_texture(texture);
    // Noted only after a successful decode, so a codec that failed never becomes last_codec. No
    // reference is taken, which is why the unregister functions clear it.
    d->last_codec = codec;
    return 1;
}

// One attempt with one named codec. It writes no failure line, because a 0 here may just mean that
// the next codec is tried; load_image_from_file reports once both have failed.
int TextureMgr::_load_image_from_file(const char* codec_name, Texture* texture, const char* filename,
                                      bool codec_flag, PIXEL_FORMAT format) {
    if (!codec_name || !texture || !filename) return 0;
    return decode_main_image(this, _mgr_data, codec_name, texture, format, [&](ImageCodec* c, Image* image) {
        return c->load_image_from_file(image, filename, codec_flag, format);
    });
}

// Differs from _load_image_from_file only in the codec entry point it calls; the tagging, copying,
// conversion and registering are shared through decode_main_image.
int TextureMgr::_load_hdr_image_from_file(const char* codec_name, Texture* texture, const char* filename,
                                          bool codec_flag, PIXEL_FORMAT format) {
    if (!codec_name || !texture || !filename) return 0;
    return decode_main_image(this, _mgr_data, codec_name, texture, format, [&](ImageCodec* c, Image* image) {
        return c->load_hdr_image_from_file(image, filename, codec_flag, format);
    });
}

// The encoded bytes are only handed to the codec during this call; the texture receives a copy of
// the decoded image, not of the buffer.
int TextureMgr::_load_texture_2d_from_memory(const char* codec_name, Texture* texture, unsigned char* data,
                                             unsigned int size, bool codec_flag, PIXEL_FORMAT format) {
    if (!codec_name || !texture || !data || size == 0) return 0;
    return decode_main_image(this, _mgr_data, codec_name, texture, format, [&](ImageCodec* c, Image* image) {
        return c->load_image_from_memory(image, data, size, codec_flag, format);
    });
}

int TextureMgr::_load_hdr_texture_2d_from_memory(const char* codec_name, Texture* texture,
                                                 unsigned char* data, unsigned int size, bool codec_flag,
                                                 PIXEL_FORMAT format) {
    if (!codec_name || !texture || !data || size == 0) return 0;
    return decode_main_image(this, _mgr_data, codec_name, texture, format, [&](ImageCodec* c, Image* image) {
        return c->load_hdr_image_from_memory(image, data, size, codec_flag, format);
    });
}

// Current codec first, then the fallback: 1 when either decodes.
template <typename Load> static int try_codecs(const TextureMgr::TextureMgrData* d, Load load) {
    // load takes a codec name and returns non-zero on success. It may run twice for one image, so
    // a failed first run has to leave the texture fit for a second one.
    if (load(d->current_codec_name.c_str())) return 1;
    return load(d->fallback_codec_name.c_str()) ? 1 : 0;
}

// ---- failed loads: the codecs stay silent, so the one line that names the image is written here ----

// Why neither codec decoded bytes that begin with `head`.
static const char* undecoded_reason(const TextureMgr::TextureMgrData* d, const unsigned char* head,
                                    size_t n) {
    // Decided by the two names in use, not by the length of the list: this case applies when
    // neither name leads to a codec. It is tested first because the kind of data says nothing
    // while no codec could have read it.
    if (!_texture_mgr_find_codec(d, d->current_codec_name.c_str()) &&
        !_texture_mgr_find_codec(d, d->fallback_codec_name.c_str()))
        return "no image codec is registered";
    if (image_is_png(head, n)) return "its PNG data does not decode (damaged, cut short or too large)";
    if (image_is_jpeg(head, n)) return "its JPEG data does not decode (damaged, cut short or too large)";
    return "no image codec decodes it (damaged, cut short, too large or of a kind none reads)";
}

// Called once both codecs have failed. It opens the file again just to find the reason: not
// openable, empty, or read but not decoded.
static void log_failed_file(const TextureMgr::TextureMgrData* d, const char* filename) {
    // What is not a regular file was refused, and named, by the file check the codecs read through.
    struct stat st = {};
    // A failing stat, such as for a missing file, does not return here; it goes on to the open
    // below, which then gives the reason.
    if (stat(filename, &st) == 0 && !S_ISREG(st.st_mode)) return;
    // Sixteen bytes are enough to tell the kinds apart: a PNG signature takes 8 and a JPEG begins
    // with its start marker. A shorter file gives a smaller n, and only n bytes are passed on.
    unsigned char head[16];
    size_t n = 0;
    FILE* f = utils::file_fopen_regular(filename, ~0ull);
    if (f) {
        n = fread(head, 1, sizeof(head), f);
        fclose(f);
    }
    // The open is tested before the count, because n is 0 in both cases and a file that could not
    // be opened would otherwise be called empty.
    const char* why = !f       ? "cannot open the file"
                      : n == 0 ? "the file is empty"
                               : undecoded_reason(d, head, n);
    LogMgr::get()->tracef_error("unable to load image %s - %s", filename, why);
}

// The public memory loaders refuse a null buffer or a size of 0 before they get here, so there are
// always bytes to judge and no case for empty data.
static void log_failed_memory(const TextureMgr::TextureMgrData* d, const unsigned char* data,
                              unsigned int size) {
    LogMgr::get()->tracef_error("unable to load image from memory (%u bytes) - %s", size,
                                undecoded_reason(d, data, size));
}

// `loaded`, after the failure line of a file that did not load.
static int reported_file(const TextureMgr::TextureMgrData* d, const char* filename, int loaded) {
    // The load has already run when this is entered, since callers pass the try_codecs call as the
    // argument. That gives one line per failed image instead of one per codec tried.
    if (!loaded) log_failed_file(d, filename);
    return loaded;
}

// The counterpart of reported_file for buffers, which have no name: the log line identifies them
// by their size.
static int reported_memory(const TextureMgr::TextureMgrData* d, const unsigned char* data, unsigned int size,
                           int loaded) {
    if (!loaded) log_failed_memory(d, data, size);
    return loaded;
}

int TextureMgr::load_image_from_file(Texture* texture, const char* filename, bool codec_flag,
                                     PIXEL_FORMAT format) {
    // Null arguments return 0 without a log line; the failure line is kept for images that were
    // really tried.
    if (!texture || !filename) return 0;
    return reported_file(_mgr_data, filename, try_codecs(_mgr_data, [&](const char* codec_name) {
                             return _load_image_from_file(codec_name, texture, filename, codec_flag, format);
                         }));
}

// The type is written only after a successful load, so a file that does not load leaves the
// texture's type alone. load_image_from_file on its own never changes the type.
int TextureMgr::load_texture_2d_from_file(Texture* texture, const char* filename, bool codec_flag,
                                          PIXEL_FORMAT format) {
    if (!load_image_from_file(texture, filename, codec_flag, format)) return 0;
    set_type(texture, TEXTURE_TYPE_2D);
    return 1;
}

int TextureMgr::load_hdr_image_from_file(Texture* texture, const char* filename, bool codec_flag,
                                         PIXEL_FORMAT format) {
    if (!texture || !filename) return 0;
    return reported_file(_mgr_data, filename, try_codecs(_mgr_data, [&](const char* codec_name) {
                             return _load_hdr_image_from_file(codec_name, texture, filename, codec_flag,
                                                              format);
                         }));
}

// Same order as load_texture_2d_from_file: decode first, set the type afterwards, and leave it
// alone on failure.
int TextureMgr::load_hdr_texture_2d_from_file(Texture* texture, const char* filename, bool codec_flag,
                                              PIXEL_FORMAT format) {
    if (!load_hdr_image_from_file(texture, filename, codec_flag, format)) return 0;
    set_type(texture, TEXTURE_TYPE_2D);
    return 1;
}

int TextureMgr::load_texture_2d_from_memory(Texture* texture, unsigned char* data, unsigned int size,
                                            bool codec_flag, PIXEL_FORMAT format) {
    if (!texture || !data || size == 0) return 0;
    // Also serves as the check that the texture still has a record, before any decoding is done.
    // Unlike the file loader, it leaves the type at 2D even when the decode then fails.
    if (!set_type(texture, TEXTURE_TYPE_2D)) return 0;
    return reported_memory(_mgr_data, data, size, try_codecs(_mgr_data, [&](const char* codec_name) {
                               return _load_texture_2d_from_memory(codec_name, texture, data, size,
                                                                   codec_flag, format);
                           }));
}

int TextureMgr::load_hdr_texture_2d_from_memory(Texture* texture, unsigned char* data, unsigned int size,
                                                bool codec_flag, PIXEL_FORMAT format) {
    if (!texture || !data || size == 0) return 0;
    if (!set_type(texture, TEXTURE_TYPE_2D)) return 0;
    return reported_memory(_mgr_data, data, size, try_codecs(_mgr_data, [&](const char* codec_name) {
                               return _load_hdr_texture_2d_from_memory(codec_name, texture, data, size,
                                                                       codec_flag, format);
                           }));
}

// ---- array layers and cube faces: decoded straight into the layer or face image ----

int TextureMgr::_load_2d_array_layer_from_file(const char* codec_name, Texture* texture, unsigned int layer,
                                               const char* filename, bool codec_flag) {
    if (!codec_name || !texture || !filename) return 0;
    TextureData* d = texture->get_data_ptr();
    // The layers must exist already, for instance from create_texture_2d_array; loading fills a
    // layer but never adds one. With 4 layers, 0 to 3 are accepted and 4 is refused.
    if (!d || layer >= d->get_num_layers()) return 0;
    ImageCodec* codec = _texture_mgr_find_codec(_mgr_data, codec_name);
    if (!codec) return 0;
    Image& image = d->layers.layer_images[layer];
    // Asks the codec for the format the layer has now, so that layers loaded one by one keep the
    // format the array was created with. The decode goes directly into the layer, without the
    // separate image decode_main_image uses.
    if (!codec->load_image_from_file(&image, filename, codec_flag, image.get_pixel_format())) return 0;
    // The id is kept per layer because each layer may come from a different codec;
    // free_image_resource later frees them one at a time.
    image.set_codec_id(codec->get_id());
    add_texture(texture);
    _mgr_data->last_codec = codec;
    return 1;
}

int TextureMgr::load_texture_2d_array_layer_from_file(Texture* texture, unsigned int layer,
                                                      const char* filename, bool codec_flag) {
    if (!texture || !filename) return 0;
    const TextureData* d = texture->get_data_ptr();
    // Repeats the test of the codec step so that a wrong layer index returns at once, without a
    // failure line blaming a file that may be perfectly good.
    if (!d || layer >= d->get_num_layers()) return 0;
    return reported_file(_mgr_data, filename, try_codecs(_mgr_data, [&](const char* codec_name) {
                             return _load_2d_array_layer_from_file(codec_name, texture, layer, filename,
                                                                   codec_flag);
                         }));
}

// Fills one face and nothing more: it neither registers the texture nor notes last_codec, so a
// texture that was not made by create_texture still needs add_texture.
int TextureMgr::_load_cubemap_face_from_file(const char* codec_name, Texture* texture, CUBEMAP_FACE face,
                                             const char* filename, bool codec_flag) {
    if (!codec_name || !texture || !filename || face < 0 || face > 5) return 0;
    if (!set_type(texture, TEXTURE_TYPE_CUBEMAP)) return 0;
    ImageCodec* codec = _texture_mgr_find_codec(_mgr_data, codec_name);
    if (!codec) {
        LogMgr::get()->tracef_error("unable to load cubemap face %d from file (%s)", static_cast<int>(face),
                                    filename);
        return 0;
    }
    Image* image = texture->get_cubemap_image_ptr(face);
    // Every face is requested as 8-bit RGB, here and in the memory variant, so the six faces are
    // asked for in one common format whatever their files hold.
    if (!codec->load_image_from_file(image, filename, codec_flag, PIXEL_FORMAT_RGB_U8)) return 0;
    image->set_codec_id(codec->get_id());
    return 1;
}

int TextureMgr::load_cubemap_face_from_file(Texture* texture, CUBEMAP_FACE face, const char* filename,
                                            bool codec_flag) {
    // The range test keeps the face inside the record's array of six images and comes before the
    // type is written, so a bad face number leaves the texture unchanged.
    if (!texture || !filename || face < 0 || face > 5) return 0;
    if (!set_type(texture, TEXTURE_TYPE_CUBEMAP)) return 0;
    return reported_file(_mgr_data, filename, try_codecs(_mgr_data, [&](const char* codec_name) {
                             return _load_cubemap_face_from_file(codec_name, texture, face, filename,
                                                                 codec_flag);
                         }));
}

int TextureMgr::_load_cubemap_face_from_memory(const char* codec_name, Texture* texture, CUBEMAP_FACE face,
                                               unsigned char* data, unsigned int size, bool codec_flag) {
    if (!codec_name || !texture || !data || size == 0 || face < 0 || face > 5) return 0;
    if (!set_type(texture, TEXTURE_TYPE_CUBEMAP)) return 0;
    ImageCodec* codec = _texture_mgr_find_codec(_mgr_data, codec_name);
    if (!codec) return 0;
    Image* image = texture->get_cubemap_image_ptr(face);
    if (!codec->load_image_from_memory(image, data, size, codec_flag, PIXEL_FORMAT_RGB_U8)) return 0;
    image->set_codec_id(codec->get_id());
    return 1;
}

int TextureMgr::load_cubemap_face_from_memory(Texture* texture, CUBEMAP_FACE face, unsigned char* data,
                                              unsigned int size, bool codec_flag) {
    if (!texture || !data || size == 0) return 0;
    if (!set_type(texture, TEXTURE_TYPE_CUBEMAP)) return 0;
    if (face < 0 || face > 5) return 0;
    return reported_memory(_mgr_data, data, size, try_codecs(_mgr_data, [&](const char* codec_name) {
                               return _load_cubemap_face_from_memory(codec_name, texture, face, data, size,
                                                                     codec_flag);
                           }));
}

// filenames must hold six pointers in CUBEMAP_FACE order, as no count is passed. Loading stops at
// the first face that fails, and a null entry counts as a failure. The faces before it keep their
// new images: if face 3 fails, faces 0 to 2 are already replaced.
int TextureMgr::load_texture_cube_from_files(Texture* texture, const char* const* filenames,
                                             bool codec_flag) {
    if (!texture || !filenames) return 0;
    if (!set_type(texture, TEXTURE_TYPE_CUBEMAP)) return 0;
    for (int face = 0; face < 6; ++face)
        if (!load_cubemap_face_from_file(texture, static_cast<CUBEMAP_FACE>(face), filenames[face],
                                         codec_flag))
            return 0;
    return 1;
}

int TextureMgr::load_texture_cube_from_files(Texture* texture, const char* pos_x, const char* neg_x,
                                             const char* pos_y, const char* neg_y, const char* pos_z,
                                             const char* neg_z, bool codec_flag) {
    // The position in this list becomes the face number, from pos_x as 0 and neg_x as 1 up to
    // neg_z as 5, so its order has to follow CUBEMAP_FACE.
    const char* names[6] = {pos_x, neg_x, pos_y, neg_y, pos_z, neg_z};
    return load_texture_cube_from_files(texture, names, codec_flag);
}

int TextureMgr::load_texture_cube_from_memory(Texture* texture, unsigned char* const* data,
                                              const unsigned int* sizes, bool codec_flag) {
    if (!texture || !data || !sizes) return 0;
    if (!set_type(texture, TEXTURE_TYPE_CUBEMAP)) return 0;
    // Declared outside the loop because its final value is the result: 6 means that all faces
    // loaded, a smaller value is the face that stopped it. A null data[4] breaks out with 4, and
    // the log line names face 4.
    int face = 0;
    for (; face < 6; ++face) {
        if (!data[face] || sizes[face] == 0) break;
        if (!load_cubemap_face_from_memory(texture, static_cast<CUBEMAP_FACE>(face), data[face], sizes[face],
                                           codec_flag))
            break;
    }
    if (face < 6) {
        LogMgr::get()->tracef_error("unable to load cubemap face %d from memory buffer", face);
        return 0;
    }
    return 1;
}

// ---- loading without a codec ----

int TextureMgr::load_texture_2d_from_raw_memory(Texture* texture, const void* pixels, unsigned int width,
                                                unsigned int height, PIXEL_FORMAT format) {
    // The record is checked along with the arguments, so no image is allocated for a texture that
    // could not take it.
    if (!texture || !pixels || width == 0 || height == 0 || !texture->get_data_ptr()) return 0;
    Image image;
    if (!image.create(width, height, 1, format, true, true)) return 0;
    // Widened before multiplying, so the product is formed in size_t: 65536 x 65536 would already
    // wrap to 0 in 32 bits. The caller's buffer must hold this many bytes with no padding between
    // rows; 1024 x 512 at 4 bytes a pixel needs 2097152.
    const size_t bytes =
        static_cast<size_t>(width) * height * static_cast<size_t>(image.get_pixel_format_size());
    // The buffer that create allocated decides the target: the float buffer when there is one,
    // else the 8-bit buffer. The bytes are copied as they are, so pixels must already be in the
    // given format.
    if (image.get_f32_ptr())
        memcpy(image.get_f32_ptr(), pixels, bytes);
    else
        memcpy(image.get_u8_ptr(), pixels, bytes);
    // The texture is not registered here, unlike after a codec load;
    // create_texture_2d_from_raw_memory has done so through create_texture.
    texture->load_from_image(&image);
    set_type(texture, TEXTURE_TYPE_2D);
    return 1;
}

int TextureMgr::load_texture_2d_array_layer_from_raw_memory(Texture* texture, unsigned int layer,
                                                            const void* pixels) {
    if (!texture || !pixels) return 0;
    TextureData* d = texture->get_data_ptr();
    if (!d || layer >= d->get_num_layers()) return 0;
    Image& image = d->layers.layer_images[layer];
    // The size comes from the layer, not from the caller, so pixels must cover the layer's full
    // width, height and format.
    const size_t bytes = static_cast<size_t>(image.get_width()) * image.get_height() *
                         static_cast<size_t>(image.get_pixel_format_size());
    // Only into buffers that hold the whole layer.
    if (image.get_u8_ptr() && image.get_u8_capacity() >= bytes) memcpy(image.get_u8_ptr(), pixels, bytes);
    // The float capacity counts elements, not bytes, hence the factor. A 64 x 64 layer with 16
    // bytes a pixel needs 65536 bytes, which is a capacity of 16384 floats.
    if (image.get_f32_ptr() && image.get_f32_capacity() * sizeof(float) >= bytes)
        memcpy(image.get_f32_ptr(), pixels, bytes);
    return 1;
}

int TextureMgr::load_texture_2d_from_truetype_file(Texture* texture, const char* filename, float pixel_height,
                                                   int width, int height) {
    // Width and height are signed here, so they are tested before the casts below, where a
    // negative value would become a huge unsigned size.
    if (!texture || !filename || width <= 0 || height <= 0 || !texture->get_data_ptr()) return 0;
    unsigned int size = 0;
    // The font buffer belongs to this function from here on, so every way out after this point has
    // to free it.
    unsigned char* font = utils::file_content_read(filename, &size);
    if (!font) return 0;
    Image image;
    // One 8-bit channel per pixel gives an atlas of width x height bytes, the buffer the baker
    // draws into.
    if (!image.create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, PIXEL_FORMAT_R_U8, true,
                      true)) {
        utils::file_content_free(font);
        return 0;
    }
    // The baker's result and glyph records are not kept; a font it cannot read leaves the atlas empty.
    bake_truetype_atlas(font, size, pixel_height, image.get_u8_ptr(), width, height, 0, 255, nullptr);
    // The atlas now holds everything that is needed, so the font goes before the texture takes its
    // copy of the image.
    utils::file_content_free(font);
    texture->load_from_image(&image);
    set_type(texture, TEXTURE_TYPE_2D);
    return 1;
}

// ---- creating and loading in one call ----

// A texture whose load failed is released again, so nothing stays registered.
static Texture* keep_if_loaded(TextureMgr* mgr, Texture* t, int loaded) {
    // Only exactly 1 keeps the texture. On failure the caller gets null and t must not be used
    // again, as its registration has been given back.
    if (loaded == 1) return t;
    // No renderer is passed: the load functions take none, so the failed load has created nothing
    // on the GPU.
    mgr->release_resource(nullptr, t, nullptr);
    return nullptr;
}

Texture* TextureMgr::create_texture_2d_from_file(const char* filename, bool codec_flag, PIXEL_FORMAT format) {
    // Refused before create_texture, so a null name registers nothing that would have to be
    // released again.
    if (!filename) return nullptr;
    Texture* t = create_texture();
    return keep_if_loaded(this, t, load_texture_2d_from_file(t, filename, codec_flag, format));
}

Texture* TextureMgr::create_texture_2d_from_memory(unsigned char* data, unsigned int size, bool codec_flag,
                                                   PIXEL_FORMAT format) {
    if (!data || size == 0) return nullptr;
    Texture* t = create_texture();
    return keep_if_loaded(this, t, load_texture_2d_from_memory(t, data, size, codec_flag, format));
}

Texture* TextureMgr::create_texture_cube_from_files(const char* const* filenames, bool codec_flag) {
    if (!filenames) return nullptr;
    Texture* t = create_texture();
    return keep_if_loaded(this, t, load_texture_cube_from_files(t, filenames, codec_flag));
}

Texture* TextureMgr::create_texture_cube_from_memory(unsigned char* const* data, const unsigned int* sizes,
                                                     bool codec_flag) {
    if (!data || !sizes) return nullptr;
    Texture* t = create_texture();
    return keep_if_loaded(this, t, load_texture_cube_from_memory(t, data, sizes, codec_flag));
}

Texture* TextureMgr::create_texture_from_truetype_file(const char* filename, float pixel_height, int width,
                                                       int height) {
    // No argument test is needed first: the loader refuses a null name or a size that is not
    // positive, and keep_if_loaded then releases the new texture.
    Texture* t = create_texture();
    return keep_if_loaded(this, t,
                          load_texture_2d_from_truetype_file(t, filename, pixel_height, width, height));
}

Texture* TextureMgr::create_texture_2d_from_raw_memory(const void* pixels, unsigned int width,
                                                       unsigned int height, PIXEL_FORMAT format) {
    Texture* t = create_texture();
    return keep_if_loaded(this, t, load_texture_2d_from_raw_memory(t, pixels, width, height, format));
}

// ---- writing and updating ----

int TextureMgr::_write_texture_2d_to_file(const char* codec_name, Texture* texture, const char* filename,
                                          const char* image_type, const char* options) {
    if (!codec_name || !texture || !filename) return 0;
    // Other types are refused because only the texture's main image is written, not layers or cube
    // faces. The codec gets the CPU image, so what exists only in the GPU copy is not saved.
    if (texture->get_type() != TEXTURE_TYPE_2D) return 0;
    ImageCodec* codec = _texture_mgr_find_codec(_mgr_data, codec_name);
    if (!codec) return 0;
    return codec->save_image_to_file(texture->get_image_ptr(), filename, image_type, options) ? 1 : 0;
}

int TextureMgr::write_texture_2d_to_file(Texture* texture, const char* filename, const char* image_type,
                                         const char* options) {
    // The arguments are left to the codec step, which returns 0 for a null texture or file name.
    if (_write_texture_2d_to_file(_mgr_data->current_codec_name.c_str(), texture, filename, image_type,
                                  options))
        return 1;
    if (_mgr_data->fallback_codec_name == _mgr_data->current_codec_name) return 0; // refused once
    return _write_texture_2d_to_file(_mgr_data->fallback_codec_name.c_str(), texture, filename, image_type,
                                     options);
}

// Writes the image the codec decoded into the texture's GPU copy, then frees it.
static int write_decoded_to_gpu(ImageCodec* codec, Image& image, Renderer* renderer, Texture* texture,
                                PIXEL_FORMAT format) {
    image.set_codec_id(codec->get_id());
    // Converts the texture's own image first, because the format it has afterwards is the one the
    // decoded pixels are matched to below.
    texture->update_pixel_format(format);
    TextureData* d = texture->get_data_ptr();
    if (!d) return 0;
    // The renderer reads the pixels in the texture's own format: a decode in another layout is
    // converted first, and one that cannot be is not written.
    int result = 0;
    // The conversion runs only when the formats differ: an RGB decode for an RGBA texture is
    // converted, an RGBA one goes straight through. If the conversion fails, result stays 0.
    if (image.get_pixel_format() == d->get_pixel_format() ||
        image.update_pixel_format(d->get_pixel_format())) {
        // The write starts at the corner 0, 0 and covers the size of the decoded image, which need
        // not be that of the texture.
        result = renderer->texture_2d_update_pixmap(d, 0, 0, static_cast<int>(image.get_width()),
                                                    static_cast<int>(image.get_height()),
                                                    image.get_pixel_format(), image.get_u8_ptr());
    }
    // Needed whether or not the pixels were written, since the codec may keep data of its own for
    // the image; the pixels must not be read after this.
    codec->free_image_resources(&image);
    return result;
}

// The decoded pixels go to the GPU copy only. The texture's CPU image may change its format but
// does not receive them, so reading it afterwards does not give the new picture.
int TextureMgr::_update_gpu_memory_from_file(const char* codec_name, Renderer* renderer, Texture* texture,
                                             const char* filename, bool codec_flag, PIXEL_FORMAT format) {
    if (!codec_name || !renderer || !texture || !filename) return 0;
    ImageCodec* codec = _texture_mgr_find_codec(_mgr_data, codec_name);
    if (!codec) return 0;
    Image image;
    if (!codec->load_image_from_file(&image, filename, codec_flag, format)) return 0;
    const int result = write_decoded_to_gpu(codec, image, renderer, texture, format);
    // Notes the codec that decoded the file, even when the renderer then refused the write and
    // result is 0.
    _mgr_data->last_codec = codec;
    return result;
}

int TextureMgr::_update_gpu_memory_from_memory(const char* codec_name, Renderer* renderer, Texture* texture,
                                               unsigned char* data, unsigned size, bool codec_flag,
                                               PIXEL_FORMAT format) {
    // Catches the size of 0 that update_gpu_memory_from_memory does not test itself.
    if (!codec_name || !renderer || !texture || !data || size == 0) return 0;
    ImageCodec* codec = _texture_mgr_find_codec(_mgr_data, codec_name);
    if (!codec) return 0;
    Image image;
    if (!codec->load_image_from_memory(&image, data, size, codec_flag, format)) return 0;
    const int result = write_decoded_to_gpu(codec, image, renderer, texture, format);
    _mgr_data->last_codec = codec;
    return result;
}

int TextureMgr::update_gpu_memory_from_memory(Renderer* renderer, Texture* texture, unsigned char* data,
                                              unsigned size, bool codec_flag, PIXEL_FORMAT format) {
    if (!renderer || !texture || !data) return 0;
    // A 0 can come from a missing codec, a failed decode or a refused GPU write, and each of them
    // leads to the fallback. Unlike the loads, the two update functions write no failure line of
    // their own.
    if (_update_gpu_memory_from_memory(_mgr_data->current_codec_name.c_str(), renderer, texture, data, size,
                                       codec_flag, format))
        return 1;
    return _update_gpu_memory_from_memory(_mgr_data->fallback_codec_name.c_str(), renderer, texture, data,
                                          size, codec_flag, format);
}

int TextureMgr::update_gpu_memory_from_file(Renderer* renderer, Texture* texture, const char* filename,
                                            bool codec_flag, PIXEL_FORMAT format) {
    if (!renderer || !texture || !filename) return 0;
    if (_update_gpu_memory_from_file(_mgr_data->current_codec_name.c_str(), renderer, texture, filename,
                                     codec_flag, format))
        return 1;
    return _update_gpu_memory_from_file(_mgr_data->fallback_codec_name.c_str(), renderer, texture, filename,
                                        codec_flag, format);
}

// ---- releasing ----

// The codec that decoded the image frees what it keeps for it, then the image its own buffers.
static void free_decoded_image(const TextureMgr::TextureMgrData* d, Image* image) {
    // Stops at the first codec with the image's id. When none matches, for example because the
    // codec has been unregistered, only the image's own buffers are freed.
    for (ImageCodec* codec : d->codecs) {
        if (codec->get_id() == image->get_codec_id()) {
            codec->free_image_resources(image);
            break;
        }
    }
    // Comes after the codec's step, which is still given the image with its contents in place.
    image->cleanup();
}

int TextureMgr::free_image_resource(Texture* texture) {
    if (!texture) return 0;
    TextureData* d = texture->get_data_ptr();
    if (!d) return 1;
    const unsigned int layers = d->get_num_layers();
    // A texture with layers keeps its pixels there, so each layer is freed through its own codec;
    // without layers the main image is the one to free.
    if (layers > 0) {
        for (unsigned int i = 0; i < layers; ++i)
            free_decoded_image(_mgr_data, &d->layers.layer_images[i]);
    } else {
        free_decoded_image(_mgr_data, &d->image);
    }
    return 1;
}

int TextureMgr::release_texture(Renderer* renderer, Texture* texture, Thread* thread) {
    if (!texture) return 0;
    // A count above 1 means that others still hold the texture, so its pixels stay and only a
    // reference is given up. This has to come before release_resource, after which the texture may
    // no longer exist.
    if (texture->get_ref() <= 1) free_image_resource(texture);
    return release_resource(renderer, texture, thread);
}

int TextureMgr::release_all_textures(Renderer* renderer, Thread* thread) {
    const int renderer_id = renderer ? renderer->get_id() : 0;
    // Only pixels are freed in this loop. The textures stay in the list until
    // release_all_resources runs after it, so the indices do not shift during the walk.
    for (unsigned int i = 0; i < get_num_resources(); ++i) {
        Texture* t = dynamic_cast<Texture*>(get_resource_by_index(i));
        // The list holds resources in general; anything that is not a texture has no pixels to
        // free here.
        if (!t) continue;
        const int owner = t->get_renderer_id();
        // Frees the pixels of textures that belong to this renderer or have no owner (id 0), and
        // of all textures when no renderer is given. With a renderer of id 7, owners 7 and 0 are
        // freed while a texture of owner 9 keeps its pixels.
        if (!renderer || owner == renderer_id || owner == 0) free_image_resource(t);
    }
    return release_all_resources(renderer, thread);
}

} // namespace ksc
