// Texels, CPU-image edits, GPU transfers, binding and samplers of existing textures. Every size or
// position a script gives is checked against the texture before a byte is read or written.
#include "api/gpu/ksl_api_texture.h"
#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_texture.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_vec.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"
#include "gpu/ksc_texture_mgr.h"

#include <mutex>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// What a lookup leaves behind. The pointers start null, so a lookup that stops early leaves the
// rest null. The binding calls depend on this: they read the renderer even after a failed lookup.
struct Found {
    ksl::Window3D* window = nullptr;
    ksc::Renderer* renderer = nullptr;
    ksc::Texture* texture = nullptr;
};

// Fills the window, then the renderer, then the texture, and answers only whether the texture was
// found. False can therefore still come with a renderer, which the binding calls use to unbind a
// unit. True says nothing about the renderer, so callers that work through it test it themselves.
bool find(int window_id, int texture_id, Found* f) {
    f->window = ksl::api::window(window_id);
    if (!f->window) return false;
    f->renderer = f->window->get_renderer();
    f->texture = static_cast<ksc::Texture*>(ksl::api::find_texture_in(f->window, texture_id));
    return f->texture != nullptr;
}

// Raw handles of the _ptr calls count only when they are live texture nodes.
ksc::Texture* live_texture(const void* handle) {
    return static_cast<ksc::Texture*>(ksl::api::live_node(handle, ksc::NODE_TYPE_TEXTURE, false));
}

// Reads four floats without a null check: the caller tests the pointer or puts a default in its
// place first, and even a caller that cares only for RGB must hand over an array of four.
ksc::vec4 vec_of(const float* v) {
    return ksc::vec4(v[0], v[1], v[2], v[3]);
}

// A rectangle of non-negative position and positive size inside width x height.
bool rect_inside(int x, int y, int width, int height, unsigned int outer_width, unsigned int outer_height) {
    // Negative values must go before the unsigned casts below, where -1 would turn into a huge
    // position.
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return false;
    // The sums are made in 64 bits because two large ints would overflow: x 2147483647 plus width
    // 1 is 2147483648. Touching the edge is allowed: in a 256 wide texture, x 192 with width 64
    // ends at 256 and passes, x 193 ends at 257 and is refused.
    return uint64_t(x) + uint64_t(width) <= outer_width && uint64_t(y) + uint64_t(height) <= outer_height;
}

// A code that is neither write-only nor read-only is no error: it falls back to read-write, as
// unknown text does in access_of.
ksc::DATA_ACCESS_TYPE access_of_code(int code) {
    return code == ksc::DATA_ACCESS_WRITE_ONLY || code == ksc::DATA_ACCESS_READ_ONLY
               ? static_cast<ksc::DATA_ACCESS_TYPE>(code)
               : ksc::DATA_ACCESS_READ_WRITE;
}

// Maps the script's access text to the enum; null and unknown text give read-write.
ksc::DATA_ACCESS_TYPE access_of(const char* text) {
    // Only the first 10 characters count, so "GL_WRITE_O" is enough to match.
    if (text && strncmp(text, "GL_WRITE_ONLY", 10) == 0) return ksc::DATA_ACCESS_WRITE_ONLY;
    // Nine characters are the fewest that work: "GL_READ_" also begins "GL_READ_WRITE", and only
    // the ninth, O against W, tells the two apart.
    if (text && strncmp(text, "GL_READ_ONLY", 9) == 0) return ksc::DATA_ACCESS_READ_ONLY;
    return ksc::DATA_ACCESS_READ_WRITE;
}

// Reads the GPU image of an 8-bit 2D texture into its CPU image.
int read_back(ksc::Renderer* renderer, ksc::Texture* texture) {
    // Other texture types, and the formats not listed below, answer 0 with the CPU image left as
    // it was. The test of the renderer lets callers pass the one from a lookup unchecked.
    if (!renderer || texture->get_type() != ksc::TEXTURE_TYPE_2D) return 0;
    switch (texture->get_pixel_format()) {
    // The channel order makes no difference to the choice of reader: three-channel formats share
    // one call and four-channel formats the other.
    case ksc::PIXEL_FORMAT_RGB_U8:
    case ksc::PIXEL_FORMAT_BGR_U8:
        return renderer->texture_2d_read_pixmap_rgb_u8(texture->get_data_ptr());
    case ksc::PIXEL_FORMAT_RGBA_U8:
    case ksc::PIXEL_FORMAT_BGRA_U8:
        return renderer->texture_2d_read_pixmap_rgba_u8(texture->get_data_ptr());
    default:
        return 0;
    }
}

} // namespace

// ---- Texels ----

// The writes answer what they did, as the reads do: a texel past the image is no success.
int ksl_texture_set_texel_1d(int window_id, int texture_id, unsigned int x, float* value) {
    // The texel calls share one pattern: find the texture, refuse a null value pointer, then
    // return the texture method's own answer. The && binds tighter than the ?:, so 0 comes back
    // when either test fails. Bounds are left to the method.
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->set_texel_1d_v2(x, value) : 0;
}

int ksl_texture_get_texel_1d(int window_id, int texture_id, unsigned int x, float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->get_texel_1d(x, value) : 0;
}

int ksl_texture_set_texel_2d(int window_id, int texture_id, unsigned int x, unsigned int y, float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->set_texel_2d_v2(x, y, value) : 0;
}

// Addresses the texel by one running index instead of x and y. The version suffixes of these calls
// do not line up with those of the texture's methods: this _v2 goes to set_texel_2d_v3, while the
// getter's _v2 goes to get_texel_2d_v1. Match them by parameters, not by suffix.
int ksl_texture_set_texel_2d_v2(int window_id, int texture_id, unsigned int index, float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->set_texel_2d_v3(index, value) : 0;
}

int ksl_texture_get_texel_2d(int window_id, int texture_id, unsigned int x, unsigned int y, float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->get_texel_2d_v2(x, y, value) : 0;
}

int ksl_texture_get_texel_2d_v2(int window_id, int texture_id, unsigned int index, float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->get_texel_2d_v1(index, value) : 0;
}

// The layer comes after the position here but first in the texture's method. All three are
// unsigned int, so a mixed-up order would compile without a word.
int ksl_texture_set_texel_2d_array_v1(int window_id, int texture_id, unsigned int x, unsigned int y,
                                      unsigned int layer, float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->set_texel_2d_array_v2(layer, x, y, value)
                                                    : 0;
}

int ksl_texture_set_texel_2d_array_v2(int window_id, int texture_id, unsigned int index, unsigned int layer,
                                      float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->set_texel_2d_array_v3(layer, index, value)
                                                    : 0;
}

int ksl_texture_get_texel_2d_array_v1(int window_id, int texture_id, unsigned int x, unsigned int y,
                                      unsigned int layer, float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->get_texel_2d_array_v2(layer, x, y, value)
                                                    : 0;
}

// The indexed read of an array layer; as in the other array calls, layer and index change places
// on the way to the method.
int ksl_texture_get_texel_2d_array_v2(int window_id, int texture_id, unsigned int index, unsigned int layer,
                                      float* value) {
    Found f;
    return find(window_id, texture_id, &f) && value ? f.texture->get_texel_2d_array_v1(layer, index, value)
                                                    : 0;
}

// ---- CPU-image edits ----

int ksl_texture_flip_vertical(int texture_id) {
    // The flips take no window id and look the texture up with window 0.
    Found f;
    // The argument is the mark that the GPU copy is stale: with true, the mirrored image is due
    // for upload. ksl_texture_write_to_file passes the old mark instead, because its flip is only
    // temporary.
    return find(0, texture_id, &f) ? f.texture->flip_vertical(true) : 0;
}

int ksl_texture_flip_horizontal(int texture_id) {
    Found f;
    return find(0, texture_id, &f) ? f.texture->flip_horizontal(true) : 0;
}

int ksl_texture_flip_horizontal_ptr(void* texture) {
    ksc::Texture* t = live_texture(texture);
    return t ? t->flip_horizontal(true) : 0;
}

// Either colour may be null: the background then becomes opaque white and the noise colour four
// zeros. A colour that is given must hold four floats.
int ksl_texture_fill_with_noise(int window_id, int texture_id, unsigned int count, float* background,
                                float* color, unsigned int seed) {
    Found f;
    if (!find(window_id, texture_id, &f)) return 0;
    const ksc::vec4 back = background ? vec_of(background) : ksc::vec4(1.0f, 1.0f, 1.0f, 1.0f);
    const ksc::vec4 noise = color ? vec_of(color) : ksc::vec4(0.0f, 0.0f, 0.0f, 0.0f);
    // A format the fill does not take (or an image without pixels) is left as it was: no success.
    return f.texture->fill_with_noise(count, back, noise, seed);
}

// Both textures are looked up in the same window, and if either is missing nothing is changed.
int ksl_texture_inject_opacity_map(int window_id, int texture_id, int opacity_texture_id) {
    Found f, opacity;
    if (!find(window_id, texture_id, &f) || !find(window_id, opacity_texture_id, &opacity)) return 0;
    return f.texture->inject_opacity_map_to_alpha_channel(opacity.texture);
}

int ksl_texture_update_alpha_channel_smooth(int window_id, int texture_id, float threshold) {
    Found f;
    return find(window_id, texture_id, &f) ? f.texture->update_alpha_channel_smooth(threshold) : 0;
}

// Unlike the noise fill, a null colour has no default here and is refused. Four floats are read
// although the key is RGB; the Lua wrapper fills three and leaves the alpha at 0.
int ksl_texture_update_alpha_channel_binary(int window_id, int texture_id, float* color, float tolerance) {
    Found f;
    if (!find(window_id, texture_id, &f) || !color) return 0;
    return f.texture->update_alpha_channel_binary(vec_of(color), tolerance);
}

// ---- CPU image and GPU memory ----

int ksl_texture_gpu_mem_to_cpu_mem(int window_id, int texture_id) {
    Found f;
    return find(window_id, texture_id, &f) ? read_back(f.renderer, f.texture) : 0;
}

int ksl_texture_renderer_update(int window_id, int texture_id) {
    Found f;
    if (!find(window_id, texture_id, &f)) return 0;
    f.texture->gpu_memory_update(f.renderer);
    // The 1 says that the texture was found; the update itself reports nothing back.
    return 1;
}

namespace {

// The renderer sends a packed block of width x height pixels from the start of the CPU image.
int update2d(ksc::Renderer* renderer, ksc::Texture* texture, int row_offset, int column_offset, int width,
             int height) {
    // Callers pass on what their lookups gave, so a dead handle in the _ptr call arrives here as
    // null and ends with 0.
    if (!renderer || !texture) return 0;
    const ksc::Image* image = texture->get_image_ptr();
    // The pixels come from the CPU image, so a texture without one has nothing to send. Columns
    // run along x and rows along y, which is why the column offset goes first into rect_inside
    // although it comes second in the parameters.
    if (!image || !image->get_u8_ptr() || texture->get_type() != ksc::TEXTURE_TYPE_2D ||
        !rect_inside(column_offset, row_offset, width, height, texture->get_width(), texture->get_height())) {
        ksl::Utils::tracef_error("*** texture %d: update rectangle (%d, %d) %d x %d refused",
                                 texture->getid(), column_offset, row_offset, width, height);
        return 0;
    }
    ksc::TextureData* data = texture->get_data_ptr();
    // Other contexts' frames that sample the GPU copy end first, and see the rectangle whole.
    const bool shared = data->several_binders.load(std::memory_order_relaxed);
    // The flag was read once into a local, so begin_write and end_write stay paired even if it
    // changes meanwhile. Keep every exit out of the stretch between them, or the write would stay
    // open.
    if (shared) ksc::texture_gpu_reads::begin_write(data, renderer);
    {
        // The CPU image is read whole: an edit on another thread waits for it.
        std::lock_guard<std::recursive_mutex> hold(data->pixels_lock);
        renderer->texture_2d_update(data, row_offset, column_offset, width, height, true);
        // The update has to be finished on the GPU before end_write lets the other contexts read
        // again; without the wait they could sample a half-written rectangle. A texture that is
        // not shared skips the wait.
        if (shared) renderer->finish_pipeline();
    }
    if (shared) ksc::texture_gpu_reads::end_write(data);
    return 1;
}

} // namespace

int ksl_texture_renderer_update2d(int window_id, int texture_id, int row_offset, int column_offset, int width,
                                  int height) {
    Found f;
    if (!find(window_id, texture_id, &f)) return 0;
    return update2d(f.renderer, f.texture, row_offset, column_offset, width, height);
}

int ksl_texture_renderer_update2d_ptr(void* renderer, void* texture, int row_offset, int column_offset,
                                      int width, int height) {
    return update2d(ksl::api::live_renderer(renderer), live_texture(texture), row_offset, column_offset,
                    width, height);
}

int ksl_texture_update_gpu_memory_from_file(int window_id, int texture_id, const char* filename,
                                            int absolute_path) {
    // An empty name would leave just the directory as the path, so it is refused along with null.
    if (!filename || !*filename) return 0;
    Found f;
    if (!find(window_id, texture_id, &f) || !f.renderer) return 0;
    ksl::CoreServices* engine = ksl::api::core();
    // An absolute path is used as given, a relative one starts at the scene graph's directory. A
    // null directory counts as empty.
    const char* dir = absolute_path ? "" : engine->get_scenegraph_directory();
    // No separator is put in between: "demo/" and "a.png" give "demo/a.png", but "demo" would give
    // "demoa.png".
    const std::string path = std::string(dir ? dir : "") + filename;
    // The demo's archive entry of that name first, then the disk file, as the texture creators read.
    ksl::Core3D_DemoFile file;
    // The empty test must come before the address of the first byte is taken below, and the upper
    // limit keeps the cast of the size to 32 bits from cutting it.
    if (!engine->read_demo_file(nullptr, filename, path, file) || file.data.empty() ||
        file.data.size() >= UINT32_MAX) {
        ksl::Utils::tracef_error("*** texture %d: unable to update from %s: %s", texture_id, path.c_str(),
                                 file.error.empty() ? "the file is empty" : file.error.c_str());
        return 0;
    }
    return ksc::TextureMgr::get()->update_gpu_memory_from_memory(
        f.renderer, f.texture, reinterpret_cast<unsigned char*>(&file.data[0]),
        static_cast<unsigned>(file.data.size()), false, ksc::PIXEL_FORMAT_RGB_U8);
}

// The buffer replaces the whole 2D texture, in the texture's own pixel format. The Lua wrapper has
// already made sure that size lies within the string; here it is held against what the texture
// needs, so the upload cannot read past the end.
int ksl_texture_update_gpu_memory_from_buffer(int window_id, int texture_id, void* pixels,
                                              unsigned int size) {
    if (!pixels || size == 0) return 0;
    Found f;
    if (!find(window_id, texture_id, &f) || !f.renderer) return 0;
    const ksc::Image* image = f.texture->get_image_ptr();
    // Without a CPU image the pixel size is 0, which makes the need 0 and leads to the refusal
    // below.
    const uint64_t pixel_size = image ? static_cast<uint64_t>(image->get_pixel_format_size()) : 0;
    // Computed in 64 bits: 1024 x 1024 at 4 bytes needs 4194304, but 40000 x 40000 at 4 bytes
    // needs 6400000000, which 32 bits cannot hold.
    const uint64_t need = uint64_t(f.texture->get_width()) * f.texture->get_height() * pixel_size;
    // A buffer larger than needed is accepted; only a shorter one is refused.
    if (f.texture->get_type() != ksc::TEXTURE_TYPE_2D || need == 0 || size < need) {
        ksl::Utils::tracef_error("*** texture %d: %u bytes given, %llu needed", texture_id, size,
                                 static_cast<unsigned long long>(need));
        return 0;
    }
    return f.renderer->texture_2d_update_pixmap(
        f.texture->get_data_ptr(), 0, 0, static_cast<int>(f.texture->get_width()),
        static_cast<int>(f.texture->get_height()), f.texture->get_pixel_format(), pixels);
}

int ksl_texture_create_from_sub_texture(int window_id, int source_id, int* id, int x, int y, int width,
                                        int height) {
    Found source;
    // Whatever would stop the copy from the start is tested before the node is created, so these
    // refusals add nothing to the scene graph.
    if (!find(window_id, source_id, &source) || !source.renderer ||
        !ksl::api::gpu_can_make(ksl::api::window(window_id)))
        return 0;
    ksl::Window3D* window = nullptr;
    auto* node = ksl::api::create_node(
        window_id, true,
        [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_texture(nullptr); }, &window);
    if (!node) return 0;
    node->set_compiled(true);
    ksl::api::created(node, id);
    auto* texture = static_cast<ksc::Texture*>(node->get_KSC_node());
    if (!texture ||
        !rect_inside(x, y, width, height, source.texture->get_width(), source.texture->get_height()))
        return 0;
    return source.renderer->texture_2d_read_sub_pixmap(source.texture->get_data_ptr(),
                                                       texture->get_data_ptr(), x, y, width, height);
}

// The rectangle is a region of the source. Both textures must belong to the same window, as the
// copy runs through that window's renderer.
int ksl_texture_copy_sub_texture(int window_id, int source_id, int destination_id, int x, int y, int width,
                                 int height) {
    Found source, destination;
    if (!find(window_id, source_id, &source) || !find(window_id, destination_id, &destination) ||
        !source.renderer)
        return 0;
    if (!rect_inside(x, y, width, height, source.texture->get_width(), source.texture->get_height()))
        return 0;
    return source.renderer->texture_2d_read_sub_pixmap(
        source.texture->get_data_ptr(), destination.texture->get_data_ptr(), x, y, width, height);
}

int ksl_texture_share_texture_data(int window_id, int texture_id, int source_id) {
    Found f, source;
    if (!find(window_id, texture_id, &f) || !find(window_id, source_id, &source)) return 0;
    return f.texture->share_texture_data(f.renderer, source.texture);
}

int ksl_texture_write_to_file(int window_id, int texture_id, const char* filename, bool read_back_first,
                              bool flip, const char* image_format, const char* options) {
    // The name goes to the texture manager as it is; no scene graph directory is put in front,
    // unlike in ksl_texture_update_gpu_memory_from_file.
    if (!filename || !*filename) return 0;
    Found f;
    if (!find(window_id, texture_id, &f)) return 0;
    // The answer is not looked at: for a format that read_back does not take, the file gets the
    // CPU image as it stands.
    if (read_back_first) read_back(f.renderer, f.texture);
    // The image is mirrored for the file only: it is mirrored back afterwards, with its stale mark as
    // it was, so the live texture keeps its orientation.
    const bool pending = f.texture->get_data_ptr()->gpu_update_pending;
    // True only when a flip was asked for and really happened, so an image that could not be
    // mirrored is not turned over by the second flip.
    const bool flipped = flip && f.texture->flip_vertical(pending);
    // The result is kept rather than returned at once, so that the image is mirrored back even
    // when writing fails.
    const int result =
        ksc::TextureMgr::get()->write_texture_2d_to_file(f.texture, filename, image_format, options);
    if (flipped) f.texture->flip_vertical(pending);
    return result;
}

// ---- Binding ----

namespace {

// A texture binds itself (upload of a stale image included); none unbinds every target of the unit.
int activate(ksc::Renderer* renderer, ksc::Texture* texture, int unit) {
    // Shared by the id and the _ptr call. A null renderer is the one case where nothing is done at
    // all.
    if (!renderer) return 0;
    if (texture) {
        texture->bind(renderer, static_cast<unsigned int>(unit));
        return 1;
    }
    return renderer->texture_bind(nullptr, static_cast<unsigned int>(unit));
}

int deactivate(ksc::Renderer* renderer, ksc::Texture* texture, int unit) {
    if (!renderer) return 0;
    // A known texture unbinds itself from the unit; without one the whole unit is cleared, by the
    // same call that activate makes for a null texture.
    if (texture) return texture->unbind(renderer, static_cast<unsigned int>(unit));
    return renderer->texture_bind(nullptr, static_cast<unsigned int>(unit));
}

int image_bind(ksc::Renderer* renderer, ksc::Texture* texture, unsigned int unit,
               ksc::DATA_ACCESS_TYPE access) {
    if (!renderer) return 0;
    // A null texture is passed on as null data, which leaves the image unit without a texture.
    return renderer->image_texture_bind(texture ? texture->get_data_ptr() : nullptr, unit, access);
}

int image_unbind(ksc::Renderer* renderer, ksc::Texture* texture, unsigned int unit,
                 ksc::DATA_ACCESS_TYPE access) {
    if (!renderer) return 0;
    // The texture's own unbind takes no access mode; the mode matters only in the call below, when
    // there is no texture.
    if (texture) return texture->image_unbind(renderer, unit);
    return renderer->image_texture_bind(nullptr, unit, access);
}

} // namespace

// An unknown texture id is no error here. The lookup still fills in the renderer, so activate gets
// a null texture and clears the unit. With an unknown window the renderer stays null and the
// answer is 0.
int KSL_C_Texture_Activate(int window_id, int texture_id, int unit) {
    Found f;
    const bool found = find(window_id, texture_id, &f);
    return activate(f.renderer, found ? f.texture : nullptr, unit);
}

// A texture handle that is no longer live counts as null, so the unit is cleared instead of a dead
// object being bound.
int KSL_C_Texture_Activate_ptr(void* renderer, void* texture, int unit) {
    return activate(ksl::api::live_renderer(renderer), live_texture(texture), unit);
}

int KSL_C_Texture_Deactivate(int window_id, int texture_id, int unit) {
    Found f;
    const bool found = find(window_id, texture_id, &f);
    return deactivate(f.renderer, found ? f.texture : nullptr, unit);
}

int KSL_C_Texture_Deactivate_ptr(void* renderer, void* texture, int unit) {
    return deactivate(ksl::api::live_renderer(renderer), live_texture(texture), unit);
}

int KSL_C_Texture_ResetTextureUnit(int window_id, unsigned int unit) {
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    return renderer ? renderer->reset_texture_unit(unit) : 0;
}

// The 1 means that the renderer was live; the reset's own answer is returned only by the window id
// call above.
int KSL_C_Texture_ResetTextureUnit_ptr(void* renderer, unsigned int unit) {
    ksc::Renderer* r = ksl::api::live_renderer(renderer);
    if (!r) return 0;
    r->reset_texture_unit(unit);
    return 1;
}

// As with KSL_C_Texture_Activate, a texture id that is not found clears the image unit. Access
// comes as text here and as a number in the _ptr call.
int ksl_texture_image_bind(int window_id, int texture_id, unsigned int unit, const char* access) {
    Found f;
    const bool found = find(window_id, texture_id, &f);
    return image_bind(f.renderer, found ? f.texture : nullptr, unit, access_of(access));
}

int ksl_texture_image_bind_ptr(void* renderer, void* texture, unsigned int unit, int access) {
    return image_bind(ksl::api::live_renderer(renderer), live_texture(texture), unit, access_of_code(access));
}

int ksl_texture_image_unbind(int window_id, int texture_id, unsigned int unit, const char* access) {
    Found f;
    const bool found = find(window_id, texture_id, &f);
    return image_unbind(f.renderer, found ? f.texture : nullptr, unit, access_of(access));
}

int ksl_texture_image_unbind_ptr(void* renderer, void* texture, unsigned int unit, int access) {
    return image_unbind(ksl::api::live_renderer(renderer), live_texture(texture), unit,
                        access_of_code(access));
}

int ksl_texture_bindless_make_resident(int window_id, int texture_id, int resident) {
    Found f;
    // The lookup can succeed without a renderer, and both branches below call straight into it.
    if (!find(window_id, texture_id, &f) || !f.renderer) return 0;
    return resident ? f.renderer->bindless_texture_make_resident(f.texture->get_data_ptr())
                    : f.renderer->bindless_texture_make_non_resident(f.texture->get_data_ptr());
}

int ksl_texture_d3d12_bind_root(int window_id) {
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    return renderer ? renderer->d3d12_texture_bind_root(nullptr, nullptr, 0) : 0;
}

// ---- Samplers and queries ----

int ksl_texture_set_sampler_params(int window_id, int texture_id, int filtering_mode, int addressing_mode,
                                   float anisotropy) {
    // The three settings are written together: there is no value for "leave as it is", so a caller
    // who wants to change one must pass the current values of the others.
    Found f;
    if (!find(window_id, texture_id, &f)) return 0;
    f.texture->set_filtering_mode(f.renderer, static_cast<ksc::SAMPLER_FILTERING_MODE>(filtering_mode));
    f.texture->set_addressing_mode(f.renderer, static_cast<ksc::SAMPLER_ADDRESSING_MODE>(addressing_mode));
    f.texture->set_anisotropy(f.renderer, anisotropy);
    return 1;
}

int ksl_texture_get_size(int texture_id, int* width, int* height, int* depth) {
    Found f;
    // The pointer goes through the _ptr call, which checks it again as a live texture node, so the
    // reading of the sizes is kept in one place.
    return find(0, texture_id, &f) ? ksl_texture_get_size_ptr(f.texture, width, height, depth) : 0;
}

int ksl_texture_get_size_ptr(void* texture, int* width, int* height, int* depth) {
    ksc::Texture* t = live_texture(texture);
    if (!t) return 0;
    // Each output may be null when the caller does not want it. On a 0 answer none of them is
    // written, so they keep the caller's values.
    if (width) *width = static_cast<int>(t->get_width());
    if (height) *height = static_cast<int>(t->get_height());
    if (depth) *depth = static_cast<int>(t->get_depth());
    return 1;
}

int ksl_texture_get_num_mipmaps(int texture_id, int* count) {
    Found f;
    if (!find(0, texture_id, &f)) return 0;
    // With a null count the call still answers 1, which makes it a plain test that the texture
    // exists.
    if (count) *count = f.texture->get_max_number_of_mipmaps();
    return 1;
}

int ksl_texture_get_gpu_memory_size(int window_id, int texture_id, unsigned int* size,
                                    unsigned int* compressed_size) {
    Found f;
    if (!find(window_id, texture_id, &f)) return 0;
    // Either size can be asked for alone by passing null for the other; when the texture is
    // missing, neither is touched.
    if (size) *size = static_cast<unsigned int>(f.texture->get_gpu_memory_size());
    if (compressed_size)
        *compressed_size = static_cast<unsigned int>(f.texture->get_gpu_memory_size_compressed());
    return 1;
}
