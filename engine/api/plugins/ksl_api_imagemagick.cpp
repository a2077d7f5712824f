// The image-processing family. The engine owns the texture nodes, core textures, mipmap requests and
// uploads around the plug-in; the plug-in owns the images, attached to a texture's data record.
#include "api/plugins/ksl_api_imagemagick.h"
#include "api/common/ksl_api_texture_making.h"

#include "ksl_engine_services.h"
#include "ksl_globals.h"
#include "api/common/ksl_api_plugin_notices.h"
#include "ksl_scene_node_texture.h"
#include "ksl_window3d.h"

#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "api/plugins/iface/ksc_imagemagick_plugin.h"

// These must be defined before the include that follows, which is expanded with them.
#define KSL_PLUGIN_FAMILY imagemagick
#define KSL_PLUGIN_INTERFACE ksc::ImageMagickPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_imagemagick_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

namespace {

// The texture creators call this before they make a node, so an absent plug-in leaves nothing to
// undo.
ksc::ImageMagickPlugin* acquire() {
    return ksl::api::plugin_as<ksc::ImageMagickPlugin>(ksl_imagemagick_get_plugin());
}

// A texture node being made in a window for the plug-in to fill.
using Making = ksl::api::TextureMaking;

// On success `m` holds the window, the node and its texture, and the caller must then end with
// finish(), which keeps or removes the node.
bool begin(int window_id, Making* m) {
    return ksl::api::begin_texture(window_id, m);
}

// The plug-in's answer: the node is kept and set up, or removed and killed.
bool finish(Making& m, bool read, int* out_id, bool mipmaps, bool free_cpu_image, bool upload) {
    // On a failed read the half-made node is taken back and `out_id` is not touched.
    if (!read) {
        ksl::api::undo_create(m.node);
        return false;
    }
    // The mipmap request has to be set before the upload, which is the step that can act on it.
    m.texture->gen_mipmaps(mipmaps);
    if (upload) {
        m.texture->upload(m.window->get_renderer(), 0, false);
        // Freed only after an upload: without one, the image in main memory is the only copy of
        // the pixels, so `free_cpu_image` has no effect when `upload` is false.
        if (free_cpu_image) ksc::TextureMgr::get()->free_image_resource(m.texture);
    }
    // Set in both cases, so a node whose upload was left out also counts as compiled.
    m.node->set_compiled(true);
    ksl::api::created(m.node, out_id);
    return true;
}

} // namespace

int ksl_imagemagick_load_plugin() {
    return ksl_imagemagick_get_plugin() ? 1 : 0;
}

bool ksl_imagemagick_texture_create_from_file(int window, int* out_id, const char* file, int pixel_format,
                                              bool mipmaps, bool free_cpu_image, bool upload) {
    ksc::ImageMagickPlugin* plugin = acquire();
    if (!plugin) return false;
    Making m;
    if (!begin(window, &m)) return false;
    // The file name is used as written and not looked for relative to some directory.
    m.node->set_absolute_path_state(true);
    if (file) m.texture->set_name(file);
    // The plug-in fills the texture's data record in place; the engine's part resumes in finish().
    const bool read = plugin->texture_read(m.texture->get_data_ptr(), file, pixel_format);
    return finish(m, read, out_id, mipmaps, free_cpu_image, upload);
}

bool ksl_imagemagick_texture_create_from_zip_file(int window, int* out_id, const char* zip, const char* file,
                                                  int pixel_format, bool mipmaps, bool free_cpu_image,
                                                  bool upload) {
    ksc::ImageMagickPlugin* plugin = acquire();
    if (!plugin) return false;
    ksl::CoreServices* engine = ksl::api::core();
    if (!engine || !file) return false;
    unsigned size = 0;
    // The buffer belongs to the engine's zip reader and must go back through free_zip_buffer on
    // every path below. It is read before a node is made, so a missing entry leaves no node
    // behind.
    unsigned char* bytes = engine->get_buffer_from_main_scene_zip_data(zip, file, &size);
    // An entry of size 0 may still come with a buffer, so this exit frees it too.
    if (!bytes || size == 0) {
        engine->free_zip_buffer(bytes);
        return false;
    }
    Making m;
    if (!begin(window, &m)) {
        engine->free_zip_buffer(bytes);
        return false;
    }
    m.texture->set_name(file);
    const bool read = plugin->texture_read_from_memory(m.texture->get_data_ptr(), bytes, size, pixel_format);
    // The bytes are needed only while the plug-in reads them. Giving them back before finish()
    // covers both the kept and the removed node with one call.
    engine->free_zip_buffer(bytes);
    return finish(m, read, out_id, mipmaps, free_cpu_image, upload);
}

bool ksl_imagemagick_texture_create_from_buffer(int window, int* out_id, unsigned char* buffer, unsigned size,
                                                int pixel_format, bool mipmaps, bool free_cpu_image,
                                                bool upload) {
    ksc::ImageMagickPlugin* plugin = acquire();
    // The buffer remains the caller's: it is read during the call and not freed here. A null or
    // empty one is turned away before a node is made.
    if (!plugin || !buffer || size == 0) return false;
    Making m;
    if (!begin(window, &m)) return false;
    const bool read = plugin->texture_read_from_memory(m.texture->get_data_ptr(), buffer, size, pixel_format);
    return finish(m, read, out_id, mipmaps, free_cpu_image, upload);
}

namespace ksl {

// Lets the plug-in drop the image it attached to a texture's data record. It has to run while the
// texture still exists, because the record is reached through it.
void api::notice_texture_release(ksc::Texture* texture) {
    // Taken from the global and not through acquire(), so releasing a texture does not load the
    // plug-in.
    auto* mirror = ksl::api::plugin_as<ksc::ImageMagickPlugin>(G.imagemagick_plugin);
    if (mirror && texture) mirror->texture_cleanup(texture->get_data_ptr());
}

} // namespace ksl

namespace ksl::api {

namespace {
// Given in place of a property index when the call is about the whole file, so it cannot serve as
// the index of a single property.
constexpr unsigned kEveryProperty = 0xFFFFFFFFu;
}

// The three calls here share one plug-in call and differ in what they ask for. This one passes no
// outputs and sets the last argument, which the other two leave false.
int imagemagick_exif_to_log(const char* file) {
    return ksl_imagemagick_file_exif_info(file, nullptr, kEveryProperty, nullptr, nullptr, nullptr, nullptr,
                                          true);
}

// Only `count` is given as an output, so no name or value is fetched.
int imagemagick_exif_num_properties(const char* file, unsigned* count) {
    return ksl_imagemagick_file_exif_info(file, count, kEveryProperty, nullptr, nullptr, nullptr, nullptr,
                                          false);
}

// The caller provides the room for both texts; no buffer size is passed along.
int imagemagick_exif_property(const char* file, unsigned index, char* name, char* value) {
    return ksl_imagemagick_file_exif_info(file, nullptr, index, name, value, nullptr, nullptr, false);
}

// Takes an untyped pointer and otherwise behaves as the call it forwards to, with the same rules
// for a null or empty buffer.
bool imagemagick_texture_create_from_buffer(int window, int* out_id, void* buffer, unsigned size,
                                            int pixel_format, bool mipmaps, bool free_cpu_image,
                                            bool upload) {
    return ksl_imagemagick_texture_create_from_buffer(window, out_id, static_cast<unsigned char*>(buffer),
                                                      size, pixel_format, mipmaps, free_cpu_image, upload);
}

} // namespace ksl::api
