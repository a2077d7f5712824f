// Texture creation and loading of the scripting API. Every creator takes the same road: a texture
// node filed in the window, filled by the texture manager, then set up and uploaded; a failure
// traces its line and leaves no node behind.
#include "api/gpu/ksl_api_texture.h"
#include "api/common/ksl_api_user_library.h"
#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_plugin_table.h"
#include "ksl_scene_node_texture.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_limits.h"
#include "base/ksc_utils_zip.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"
#include "gpu/ksc_texture_mgr.h"
#include "periphery/ksc_utils_sqlite.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ksl::api::core;

using Making = ksl::api::TextureMaking;

// `uploads`: the creator makes the GL texture now (else only the pixels, which need no context).
bool begin(int window_id, Making* m, bool uploads = true) {
    // On success m carries the node, its texture and the window, which the later steps read. When
    // this answers false, callers return 0 without calling fail for that Making.
    return ksl::api::begin_texture(window_id, m, uploads);
}

// An empty texture of a pixel format: the context also offers the float or integer textures the
// format takes, and texture arrays for an array.
bool begin_of_format(int window_id, Making* m, int pixel_format, bool array = false) {
    auto* target = ksl::api::window(window_id);
    // The format questions come before begin, so a refused format returns with no node to undo.
    // With no window they are skipped and begin gives the answer.
    if (target && (!ksl::api::gpu_can_make(target) || !ksl::api::gpu_offers_format(target, pixel_format) ||
                   (array && !ksl::api::gpu_offers(target, ksc::RENDERER_FEATURE_TEXTURE_ARRAYS))))
        return false;
    // No third argument: uploads stays true, so an empty texture asks for its GL texture at once,
    // unlike the loaders that pass their upload flag.
    return begin(window_id, m);
}

// Names the node as a file: the core texture's name and file name.
void name_as_file(Making& m, bool absolute_path, const char* name, const char* filename) {
    // The two names can differ: for a relative "a.png" with the scene directory "demo/", the core
    // texture is named "a.png" and its file name is "demo/a.png".
    m.node->set_absolute_path_state(absolute_path);
    m.texture->set_name(name);
    m.texture->set_filename(filename);
}

// Most callers trace their own line first and then return this value as the result of the API
// call. generate_map calls it only for the undo and returns 0 itself.
int fail(Making& m) {
    return ksl::api::undo_create(m.node);
}

// Goes to texture unit 0. The creators do not look at the result, so a script gets its id whatever
// the upload answered; callers that need the answer use ksl_texture_upload_to_gpu_memory.
int upload(Making& m) {
    return m.texture->upload(m.window->get_renderer(), 0, false);
}

// The closing steps of the loaders that take a compression-format name.
int finish(Making& m, int* id, bool do_upload, bool gen_mipmaps, const char* compression_format,
           bool free_cpu_memory) {
    // The mipmap and compression settings go on the texture first, so that they are in place when
    // the upload below runs. Moving them after it would leave that upload with the earlier
    // settings.
    m.texture->gen_mipmaps(gen_mipmaps);
    m.texture->set_compression_format(compression_format);
    if (do_upload) upload(m);
    m.node->set_compiled(true);
    // The id is handed out only here, after the node is marked compiled, so a creation that failed
    // earlier has not passed through this step.
    ksl::api::created(m.node, id);
    // Without an upload the decoded pixels are the only copy, so free_cpu_memory is ignored then:
    // upload false and free true keeps the pixels for a later ksl_texture_upload_to_gpu_memory.
    if (do_upload && free_cpu_memory) ksc::TextureMgr::get()->free_image_resource(m.texture);
    return 1;
}

// ... and of those that take the two compression states.
int finish_states(Making& m, int* id, bool gen_mipmaps, bool gpu_compression, bool s3tc_compression,
                  bool free_cpu_memory) {
    // Same order as finish: settings, upload, compiled mark, id, release. The GPU state is kept by
    // the texture and the S3TC state by its data, so both are set before the upload.
    m.texture->gen_mipmaps(gen_mipmaps);
    m.texture->set_gpu_compression_state(gpu_compression);
    m.texture->get_data_ptr()->set_s3tc_compression_state(s3tc_compression);
    upload(m);
    m.node->set_compiled(true);
    ksl::api::created(m.node, id);
    // These loaders have no upload flag and have uploaded by now, so the caller's wish alone
    // decides about the pixels.
    if (free_cpu_memory) ksc::TextureMgr::get()->free_image_resource(m.texture);
    return 1;
}

// A plain cast without a range check: the integer has to be a PIXEL_FORMAT value already. Only the
// empty textures have it compared with what the GPU offers, in begin_of_format.
ksc::PIXEL_FORMAT format_of(int code) {
    return static_cast<ksc::PIXEL_FORMAT>(code);
}

// Decodes an encoded image into the texture (registered with the manager on success).
bool decode(ksc::Texture* texture, unsigned char* bytes, unsigned int size, int pixel_format, bool hdr) {
    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    // Both loaders take the same arguments; hdr only picks the one that decodes high-range images.
    // The bytes are still encoded at this point, so size is the length of the image file, not of
    // its pixels.
    const int loaded =
        hdr ? mgr->load_hdr_texture_2d_from_memory(texture, bytes, size, false, format_of(pixel_format))
            : mgr->load_texture_2d_from_memory(texture, bytes, size, false, format_of(pixel_format));
    // Creators that go through decode must not register the texture a second time. Those that fill
    // it by create_2d, create_cubemap or the cube loader call add_texture themselves.
    if (loaded) mgr->add_texture(texture);
    return loaded != 0;
}

// A file of the demo: the entry `name` of the demo's archive, else the disk file `disk_path`.
bool decode_demo_file(const char* name, const std::string& disk_path, ksc::Texture* texture, int pixel_format,
                      bool hdr) {
    // The file's bytes live in this local record, so they are gone once the function returns;
    // decoding has to happen before that.
    ksl::Core3D_DemoFile file;
    if (!core()->read_demo_file(nullptr, name, disk_path, file)) return false;
    // The size is narrowed to unsigned int below. Without the upper bound a file of 4294967306
    // bytes would be announced as 10 bytes. The empty test also keeps &file.data[0] on a real
    // element.
    if (file.data.empty() || file.data.size() > UINT32_MAX) return false;
    return decode(texture, reinterpret_cast<unsigned char*>(&file.data[0]),
                  static_cast<unsigned>(file.data.size()), pixel_format, hdr);
}

// A null pointer and "" count alike, so the tests with empty() cover both before a name is used.
bool empty(const char* text) {
    return !text || !*text;
}

// The scene directory followed by the name, or the name as written.
std::string demo_path(const char* name, bool absolute_path) {
    // Past this line core() is dereferenced, so the engine has to exist for a relative name.
    // ksl_texture_create_from_file_v2 and the cube file loader test core() before they call.
    if (absolute_path) return name;
    const char* dir = core()->get_scenegraph_directory();
    // The parts are joined with no separator, so the directory has to end with its own: "demo/"
    // and "a.png" give "demo/a.png", while "demo" would give "demoa.png". A null directory leaves
    // the bare name.
    return std::string(dir ? dir : "") + name;
}

// The archive entry `filename`, else the disk file `path` (the name itself unless the caller put the
// demo directory before it).
int create_from_named_file(int window_id, int* id, const char* filename, const std::string& path,
                           bool absolute_path, bool upload_flag, int pixel_format, bool gen_mipmaps,
                           const char* compression_format, bool free_cpu_memory, bool hdr) {
    // Tested before begin, so a missing name costs no node. It also catches the null names for
    // which v3 and the HDR loader pass an empty path.
    if (empty(filename)) return 0;
    Making m;
    // With upload_flag false only pixels are made, so the creation can go on without a context;
    // finish gets the same flag and then skips the upload.
    if (!begin(window_id, &m, upload_flag)) return 0;
    name_as_file(m, absolute_path, filename, path.c_str());
    // The archive is searched by filename and the disk by path. The flag hdr changes the decoder
    // and the wording of the error line, nothing else on this road.
    if (!decode_demo_file(filename, path, m.texture, pixel_format, hdr)) {
        if (hdr)
            ksl::Utils::tracef_error("***HDR Texture loading failed (%s)", path.c_str());
        else
            ksl::Utils::tracef_error("***Texture loading failed (%s)", path.c_str());
        return fail(m);
    }
    return finish(m, id, upload_flag, gen_mipmaps, compression_format, free_cpu_memory);
}

// Deciphers with the caller's key when one is given.
void decipher(unsigned char* bytes, unsigned int size, unsigned char* key, unsigned int key_length) {
    // Works in place, so the buffer must be writable and must run before decode. A null key or a
    // key length of 0 leaves the bytes as they came, which is the road of plain entries.
    if (key && key_length > 0) ksc::utils::decypher_buffer_xor_rot(bytes, size, key, key_length);
}

int create_from_zip(int window_id, int* id, const char* zip_filename, const char* filename, bool upload_flag,
                    int pixel_format, bool gen_mipmaps, const char* compression_format, bool free_cpu_memory,
                    unsigned char* key, unsigned int key_length, bool hdr) {
    if (empty(zip_filename) || empty(filename)) return 0;
    ksl::CoreServices* engine = core();
    if (!engine) return 0;
    unsigned size = 0;
    // The entry is read before a node is made, so a missing one returns 0 with nothing to undo.
    // From here on the buffer has to go back through free_zip_buffer on every way out.
    unsigned char* bytes = engine->get_buffer_from_main_scene_zip_data(zip_filename, filename, &size);
    if (!bytes) return 0;
    Making m;
    if (!begin(window_id, &m, upload_flag)) {
        // The engine's buffer is already held when begin refuses, so this early return has to give
        // it back itself.
        engine->free_zip_buffer(bytes);
        return 0;
    }
    // An entry name is stored as absolute and used for both names, so the scene directory is not
    // put before it.
    name_as_file(m, true, filename, filename);
    decipher(bytes, size, key, key_length);
    // Deciphering has already changed the bytes in place, so the decoder sees the plain image. An
    // entry of size 0 skips the decoder and is reported as a loading failure.
    const bool loaded = size > 0 && decode(m.texture, bytes, size, pixel_format, hdr);
    // Released before the result is examined, so success and failure share this one call. The
    // lines below use only the names and the texture, not the bytes.
    engine->free_zip_buffer(bytes);
    if (!loaded) {
        if (hdr)
            ksl::Utils::tracef_error("*** unable to load HDR texture (%s) from zip file (%s)", filename,
                                     zip_filename);
        else
            ksl::Utils::tracef_error("*** unable to load texture (%s) from zip file (%s)", filename,
                                     zip_filename);
        return fail(m);
    }
    return finish(m, id, upload_flag, gen_mipmaps, compression_format, free_cpu_memory);
}

// Pixels of a picture a script asks for: each side from 1 to the picture limit, and the whole within
// the pixel limit.
bool picture_size_allowed(const char* who, uint64_t width, uint64_t height, uint64_t layers) {
    // A zero count is refused without reaching count_allowed. Every creator that uses this test
    // makes it before begin, so a refusal leaves nothing to undo.
    if (width == 0 || height == 0 || layers == 0) return false;
    // The product is taken in 64 bits: 65536 by 65536 is 4294967296, which would wrap to 0 in 32
    // bits and pass. The sides are tested first, so they are bounded when they are multiplied.
    // Layers have no limit of their own and count only through the total.
    return ksc::count_allowed(who, "texels wide", width, ksc::IMAGE_MAX_SIDE) &&
           ksc::count_allowed(who, "texels high", height, ksc::IMAGE_MAX_SIDE) &&
           ksc::count_allowed(who, "texels", width * height * layers, ksc::IMAGE_MAX_PIXELS);
}

using SizeFn = unsigned int (*)(const char*);
using BufferFn = unsigned char* (*)(const char*);

// A user texture library with its two entry points; closed with the record.
struct Library {
    // The two pointers below lead into this library's code, so they may be called only while this
    // record lives. Callers keep it as a local that outlasts the decoding.
    ksl::api::UserLibrary lib;
    SizeFn size_fn = nullptr;
    BufferFn buffer_fn = nullptr;

    // False, with a line where the reason is ours, when it cannot be used.
    bool open(const char* lib_filename) {
        // After a false answer the entry points must not be called: the library may be unopened,
        // or one of the two symbols missing.
        if (!lib.open("texture", lib_filename)) return false;
        // A symbol lookup says nothing about signatures. A user library has to export
        // data_get_buffer_size and data_get_buffer taking one C string and returning the types of
        // SizeFn and BufferFn, or the calls go wrong.
        size_fn = reinterpret_cast<SizeFn>(lib.symbol("data_get_buffer_size"));
        buffer_fn = reinterpret_cast<BufferFn>(lib.symbol("data_get_buffer"));
        return size_fn && buffer_fn;
    }
};

int create_from_library(int window_id, const char* lib_filename, const char* texture_name, int* id,
                        int pixel_format, bool upload_flag, bool gen_mipmaps, const char* compression_format,
                        bool free_cpu_memory) {
    // Only null is refused here. An empty texture name is passed on, and the library answers for
    // it through the size it returns.
    if (!lib_filename || !texture_name) return 0;
    if (!core() || !ksl::api::window(window_id)) return 0;
    // Declared ahead of the bytes and of the Making, and alive until the function returns, so data
    // inside the library can still be read while decode runs.
    Library lib;
    if (!lib.open(lib_filename)) return 0;
    const SizeFn size_fn = lib.size_fn;
    const BufferFn buffer_fn = lib.buffer_fn;
    // The size is asked first: 0 means that the library has nothing under this name, and the
    // buffer function is then not called. No node exists yet on either of these early returns.
    const unsigned int size = size_fn(texture_name);
    if (size == 0) return 0;
    unsigned char* bytes = buffer_fn(texture_name);
    if (!bytes) return 0;
    Making m;
    if (!begin(window_id, &m, upload_flag)) return 0;
    // The image is decoded as RGB_U8 whatever the script asked for; the requested format is
    // applied afterwards by update_pixel_format.
    if (!decode(m.texture, bytes, size, ksc::PIXEL_FORMAT_RGB_U8, false)) {
        ksl::Utils::tracef_error("Unable to load a texture (%s) from dynlib.", texture_name);
        return fail(m);
    }
    // Has to come before finish, which uploads: the GPU is meant to receive the pixels in the
    // requested format, not the RGB_U8 ones.
    m.texture->update_pixel_format(format_of(pixel_format));
    return finish(m, id, upload_flag, gen_mipmaps, compression_format, free_cpu_memory);
}

// window_out is written even when no texture is found and may then be null, so callers test the
// returned texture before they use the window.
ksc::Texture* find_texture(int window_id, int texture_id, ksl::Window3D** window_out) {
    ksl::Window3D* window = ksl::api::window(window_id);
    if (window_out) *window_out = window;
    return static_cast<ksc::Texture*>(ksl::api::find_texture_in(window, texture_id));
}

} // namespace

// ---- 2D textures from image files ----

int ksl_texture_create_from_file(int window_id, int* id, const char* filename, int pixel_format,
                                 bool absolute_path, bool gen_mipmaps, bool gpu_compression,
                                 bool s3tc_compression, bool free_cpu_memory) {
    // This loader has no upload flag: it uploads every texture it completes, and closes with
    // finish_states because it takes two compression states instead of a format name.
    if (empty(filename)) return 0;
    Making m;
    if (!begin(window_id, &m)) return 0;
    const std::string path = demo_path(filename, absolute_path);
    name_as_file(m, absolute_path, filename, path.c_str());
    // The archive is asked for the name as written and the disk for the joined path; the error
    // line shows the joined path, the last place looked at.
    if (!decode_demo_file(filename, path, m.texture, pixel_format, false)) {
        ksl::Utils::tracef_error("***Texture loading failed (%s)", path.c_str());
        return fail(m);
    }
    return finish_states(m, id, gen_mipmaps, gpu_compression, s3tc_compression, free_cpu_memory);
}

int ksl_texture_create_from_file_v2(int window_id, int* id, const char* filename, int pixel_format,
                                    bool absolute_path, bool gen_mipmaps, const char* compression_format,
                                    bool free_cpu_memory) {
    // core() is tested here because demo_path runs while the arguments below are being built,
    // before create_from_named_file can make any test of its own.
    if (empty(filename) || !core()) return 0;
    // The archive is looked up by the name as written, as create_from_file does.
    return create_from_named_file(window_id, id, filename, demo_path(filename, absolute_path), absolute_path,
                                  true, pixel_format, gen_mipmaps, compression_format, free_cpu_memory,
                                  false);
}

int ksl_texture_create_from_file_v3(int window_id, int* id, const char* filename, bool upload,
                                    int pixel_format, unsigned int, bool, bool gen_mipmaps,
                                    const char* compression_format, bool free_cpu_memory) {
    // A std::string cannot be built from a null pointer, so null becomes "" for the path while
    // filename itself stays null and is refused by the callee. The name is taken as absolute:
    // archive key and disk path are the same text. The two unnamed parameters are not read.
    return create_from_named_file(window_id, id, filename, filename ? filename : "", true, upload,
                                  pixel_format, gen_mipmaps, compression_format, free_cpu_memory, false);
}

int ksl_texture_create_hdr_from_file_v1(int window_id, int* id, const char* filename, bool upload,
                                        int pixel_format, unsigned int, bool, bool gen_mipmaps,
                                        const char* compression_format, bool free_cpu_memory) {
    // The same road as ksl_texture_create_from_file_v3, with the last argument choosing the HDR
    // decoder and the HDR error line.
    return create_from_named_file(window_id, id, filename, filename ? filename : "", true, upload,
                                  pixel_format, gen_mipmaps, compression_format, free_cpu_memory, true);
}

// ---- Archives, blobs and memory ----

int ksl_texture_create_from_zip_file_v1(int window_id, int* id, const char* zip_filename,
                                        const char* filename, bool upload, int pixel_format, unsigned int,
                                        bool, bool gen_mipmaps, const char* compression_format,
                                        bool free_cpu_memory, unsigned char* key, unsigned int key_length) {
    // The key is optional: null or a length of 0 reads the entry as it is stored. The two unnamed
    // parameters are not read.
    return create_from_zip(window_id, id, zip_filename, filename, upload, pixel_format, gen_mipmaps,
                           compression_format, free_cpu_memory, key, key_length, false);
}

int ksl_texture_create_hdr_from_zip_file_v1(int window_id, int* id, const char* zip_filename,
                                            const char* filename, bool upload, int pixel_format, unsigned int,
                                            bool, bool gen_mipmaps, const char* compression_format,
                                            bool free_cpu_memory, unsigned char* key,
                                            unsigned int key_length) {
    // Differs from the plain zip loader only in the last argument, so a change to create_from_zip
    // reaches both.
    return create_from_zip(window_id, id, zip_filename, filename, upload, pixel_format, gen_mipmaps,
                           compression_format, free_cpu_memory, key, key_length, true);
}

int ksl_texture_create_from_sqlite3_blob(int window_id, int* id, int db_id, int column, bool upload,
                                         int pixel_format, unsigned int, bool, bool gen_mipmaps,
                                         const char* compression_format, bool free_cpu_memory,
                                         unsigned char* key, unsigned int key_length) {
    if (!core()) return 0;
    // A private copy, taken while no other thread steps the database: the blob belongs to the
    // statement, and deciphering writes in place.
    std::vector<unsigned char> copy;
    // An empty blob is refused like a failed copy, so the size below is at least 1 and copy.data()
    // points at real bytes.
    if (!ksc::sqlite3db::column_copy_blob(db_id, column, &copy) || copy.empty()) return 0;
    // SQLite holds a blob below 2 GiB, so the narrowing to unsigned int loses nothing.
    const unsigned int size = static_cast<unsigned int>(copy.size());
    Making m;
    // Unlike the zip road there is no buffer to give back by hand: the vector releases the copy on
    // every return.
    if (!begin(window_id, &m, upload)) return 0;
    // A blob has no file name, so only the path state is set and the texture gets no name here.
    m.node->set_absolute_path_state(true);
    decipher(copy.data(), size, key, key_length);
    if (!decode(m.texture, copy.data(), size, pixel_format, false)) {
        ksl::Utils::tracef_error("*** unable to load texture from SQLite3 blob");
        return fail(m);
    }
    return finish(m, id, upload, gen_mipmaps, compression_format, free_cpu_memory);
}

int ksl_texture_create_from_buffer(int window_id, int* id, unsigned char* buffer, unsigned int size,
                                   bool upload, int pixel_format, unsigned int, bool, bool gen_mipmaps,
                                   const char* compression_format, bool free_cpu_memory, unsigned char*,
                                   unsigned int) {
    // Tested before begin, so that a missing buffer makes no node.
    if (!buffer || size == 0) return 0;
    Making m;
    if (!begin(window_id, &m, upload)) return 0;
    m.node->set_absolute_path_state(true);
    // The bytes go to the decoder exactly as the caller gave them: the trailing key parameters are
    // unnamed and no deciphering takes place on this road.
    if (!decode(m.texture, buffer, size, pixel_format, false)) {
        ksl::Utils::tracef_error("*** unable to load texture from memory buffer");
        return fail(m);
    }
    return finish(m, id, upload, gen_mipmaps, compression_format, free_cpu_memory);
}

int ksl_texture_create_from_memory(int window_id, int* id, unsigned char* buffer, unsigned int size,
                                   int pixel_format, bool gen_mipmaps, bool gpu_compression,
                                   bool s3tc_compression, bool free_cpu_memory) {
    // Compared with ksl_texture_create_from_buffer this one has no upload flag, uploads whenever
    // decoding succeeds, and takes the two compression states that finish_states applies.
    Making m;
    if (!begin(window_id, &m)) return 0;
    if (!decode(m.texture, buffer, size, pixel_format, false)) {
        ksl::Utils::tracef_error("***Texture loading from memory failed");
        return fail(m);
    }
    return finish_states(m, id, gen_mipmaps, gpu_compression, s3tc_compression, free_cpu_memory);
}

// ---- Glyphs and user libraries ----

int ksl_texture_create_from_truetype_file(int window_id, int* id, const char* font_filename,
                                          float pixel_height, int width, int height) {
    if (empty(font_filename)) return 0;
    // The sign is tested before the casts: -1 turned into uint64_t would be 18446744073709551615.
    // A side of 0 or less is thus refused without a line about limits.
    if (width <= 0 || height <= 0 ||
        !picture_size_allowed("texture from font", static_cast<uint64_t>(width),
                              static_cast<uint64_t>(height), 1))
        return 0;
    Making m;
    if (!begin(window_id, &m)) return 0;
    name_as_file(m, true, font_filename, font_filename);
    // The manager gets the font's name directly, so neither the demo archive nor the scene
    // directory is consulted. Width and height, checked above, are the size of the picture that
    // receives the glyphs.
    if (!ksc::TextureMgr::get()->load_texture_2d_from_truetype_file(m.texture, font_filename, pixel_height,
                                                                    width, height)) {
        ksl::Utils::tracef_error("***Texture loading failed (%s)", font_filename);
        return fail(m);
    }
    m.texture->gen_mipmaps(false);
    m.texture->set_compression_format("");
    ksc::Renderer* renderer = m.window->get_renderer();
    // This creator talks to the renderer itself instead of calling upload. Without a renderer the
    // GPU step is skipped and the creation still completes.
    if (renderer) {
        // The API type 12 has its own loading call with one more flag; every other type goes
        // through texture_load. upload_route makes the same choice.
        if (renderer->get_api_type() == 12)
            renderer->d3d12_texture_load(m.window->get_renderer_gpu(), m.texture->get_data_ptr(), 0, true);
        else
            renderer->texture_load(m.window->get_renderer_gpu(), m.texture->get_data_ptr(), 0);
    }
    m.node->set_compiled(true);
    ksl::api::created(m.node, id);
    // There is no flag for this: the CPU pixels are released at the end of each successful
    // creation, so this has to stay behind the upload, which reads them.
    ksc::TextureMgr::get()->free_image_resource(m.texture);
    return 1;
}

int ksl_texture_create_from_dynlib(int window_id, const char* lib_filename, bool, const char* texture_name,
                                   int* id, int pixel_format) {
    // The older call fixes what v2 leaves open: upload at once, no mipmaps, no compression-format
    // name, and the CPU pixels kept. Its unnamed bool is not read.
    return create_from_library(window_id, lib_filename, texture_name, id, pixel_format, true, false, nullptr,
                               false);
}

int ksl_texture_create_from_dynlib_v2(int window_id, const char* lib_filename, const char* texture_name,
                                      int* id, int pixel_format, bool upload, int gen_mipmaps,
                                      const char* compression_format, bool free_cpu_memory, unsigned int) {
    // gen_mipmaps arrives as an int here, and any value other than 0 turns mipmaps on. The last
    // parameter is unnamed and has no effect.
    return create_from_library(window_id, lib_filename, texture_name, id, pixel_format, upload,
                               gen_mipmaps != 0, compression_format, free_cpu_memory);
}

// ---- Empty textures ----

int ksl_texture_create_2d(int window_id, int* id, unsigned int width, unsigned int height, int pixel_format,
                          bool gen_mipmaps) {
    // Both sides are unsigned, so a negative number converted on the way in shows up as a huge
    // width and is stopped by the side limit.
    if (!picture_size_allowed("texture 2d", width, height, 1)) return 0;
    Making m;
    if (!begin_of_format(window_id, &m, pixel_format)) return 0;
    if (!m.texture->create_2d(width, height, format_of(pixel_format), true)) {
        ksl::Utils::tracef_error("***Texture creation / loading failed");
        return fail(m);
    }
    // No decode on this road, so the texture is registered by hand, and only after create_2d
    // succeeded: a failed one goes to fail unregistered.
    ksc::TextureMgr::get()->add_texture(m.texture);
    m.texture->gen_mipmaps(gen_mipmaps);
    m.texture->update_pixel_format(format_of(pixel_format));
    upload(m);
    m.node->set_compiled(true);
    // Returns what created answers, where finish drops that answer and returns 1.
    return ksl::api::created(m.node, id);
}

int ksl_texture_create_2d_array(int window_id, int* id, unsigned int width, unsigned int height,
                                unsigned int num_layers, int pixel_format) {
    // Layers multiply into the total: 1024 by 1024 with 64 layers counts as 67108864 texels
    // against the pixel limit.
    if (!picture_size_allowed("texture 2d array", width, height, num_layers)) return 0;
    Making m;
    // The last argument makes the context answer for texture arrays as well as for the pixel
    // format.
    if (!begin_of_format(window_id, &m, pixel_format, true)) return 0;
    if (!m.texture->create_2d_array(width, height, num_layers, format_of(pixel_format), true)) {
        ksl::Utils::tracef_error("***Texture 2D array creation / loading failed");
        return fail(m);
    }
    ksc::TextureMgr::get()->add_texture(m.texture);
    // Nothing is uploaded yet. A script fills the layers with
    // ksl_texture_load_texture_2d_array_layer_from_file and then calls
    // ksl_texture_upload_texture_2d_array, which also sets the mipmaps and compression.
    m.node->set_compiled(true);
    return ksl::api::created(m.node, id);
}

int ksl_texture_create_1d(int window_id, int* id, unsigned int width, int pixel_format) {
    // A 1D texture is measured as width by 1 by 1, so its width falls under the same side limit as
    // a 2D picture.
    if (!picture_size_allowed("texture 1d", width, 1, 1)) return 0;
    Making m;
    if (!begin_of_format(window_id, &m, pixel_format)) return 0;
    if (!m.texture->create_1d(width, format_of(pixel_format), true)) {
        ksl::Utils::tracef_error("***Texture 1D creation / loading failed");
        return fail(m);
    }
    // Registered before the upload, as for the other empty textures. A 1D texture has no mipmap
    // option, so the state is set to false.
    ksc::TextureMgr::get()->add_texture(m.texture);
    m.texture->gen_mipmaps(false);
    upload(m);
    m.node->set_compiled(true);
    return ksl::api::created(m.node, id);
}

// ---- Layers, GPU memory and settings ----

int ksl_texture_load_texture_2d_array_layer_from_file(int window_id, int texture_id, unsigned int layer,
                                                      const char* filename) {
    if (empty(filename)) return 0;
    ksc::Texture* texture = find_texture(window_id, texture_id, nullptr);
    if (!texture) return 0;
    // Each call overwrites the name, so after several layers the texture carries the last file
    // asked for, even if that one failed to load.
    texture->set_name(filename);
    texture->set_filename(filename);
    // The file name goes straight to the manager, without the archive lookup of the 2D loaders.
    // The layer stays in CPU memory until the array is uploaded.
    if (!ksc::TextureMgr::get()->load_texture_2d_array_layer_from_file(texture, layer, filename, false)) {
        ksl::Utils::tracef_error("***Texture 2D array loading failed (%s) for layer %u", filename, layer);
        // No fail here: the array existed before this call, so a bad layer must not remove its
        // node.
        return 0;
    }
    return 1;
}

namespace {

// Unlike upload, this takes a texture unit and returns the renderer's answer. The d3d12 flag
// matters only for API type 12; on other types it is ignored.
int upload_route(ksl::Window3D* window, ksc::Texture* texture, unsigned int unit, bool d3d12) {
    ksc::Renderer* renderer = window->get_renderer();
    // No renderer gives 0, which ksl_texture_upload_to_gpu_memory returns to its caller.
    if (!renderer) return 0;
    if (renderer->get_api_type() == 12)
        return renderer->d3d12_texture_load(window->get_renderer_gpu(), texture->get_data_ptr(), unit, d3d12);
    return renderer->texture_load(window->get_renderer_gpu(), texture->get_data_ptr(), unit);
}

} // namespace

int ksl_texture_upload_texture_2d_array(int window_id, int texture_id, unsigned int texture_unit, bool d3d12,
                                        bool gen_mipmaps, const char* compression_format,
                                        bool free_cpu_memory) {
    ksl::Window3D* window = nullptr;
    ksc::Texture* texture = find_texture(window_id, texture_id, &window);
    if (!texture) return 0;
    // Set before the upload, as in finish, so that the array goes up with the settings given in
    // this call.
    texture->gen_mipmaps(gen_mipmaps);
    texture->set_compression_format(compression_format);
    // The result is not kept: this call answers 1 once the texture was found. Use
    // ksl_texture_upload_to_gpu_memory where the outcome of the upload matters.
    upload_route(window, texture, texture_unit, d3d12);
    if (free_cpu_memory) ksc::TextureMgr::get()->free_image_resource(texture);
    return 1;
}

int ksl_texture_upload_to_gpu_memory(int window_id, int texture_id, unsigned int texture_unit, bool d3d12,
                                     bool free_cpu_memory) {
    ksl::Window3D* window = nullptr;
    ksc::Texture* texture = find_texture(window_id, texture_id, &window);
    if (!texture) return 0;
    // Kept in a variable because the release has to come after the upload, which reads the CPU
    // pixels, while the caller still gets the upload's own answer.
    const int result = upload_route(window, texture, texture_unit, d3d12);
    if (free_cpu_memory) ksc::TextureMgr::get()->free_image_resource(texture);
    return result;
}

int ksl_texture_unload_from_gpu_memory(int window_id, int texture_id) {
    ksl::Window3D* window = nullptr;
    ksc::Texture* texture = find_texture(window_id, texture_id, &window);
    if (!texture) return 0;
    // Asks only for the GPU side to be dropped; the node and its id are not touched here. The
    // window is used only once the texture has been found.
    return texture->unload(window->get_renderer());
}

int ksl_texture_set_current_image_codec_name(int, const char* codec_name) {
    // The choice is made on the shared texture manager and the window id is not read, so it is not
    // tied to the window that the script names.
    ksc::TextureMgr::get()->set_current_image_codec_name(codec_name);
    return 1;
}

int ksl_texture_set_compression_format(int window_id, int texture_id, const char* compression_format) {
    ksc::Texture* texture = find_texture(window_id, texture_id, nullptr);
    if (!texture) return 0;
    // Changes the setting only and uploads nothing, so it belongs before the upload call. The
    // answer is the setter's own.
    return texture->set_compression_format(compression_format);
}

// ---- Cube maps ----

namespace {

bool cube_size_allowed(uint64_t size) {
    // A cube is square with six faces, counted as six layers: a side of 1024 makes 6291456 texels.
    return picture_size_allowed("texture cube", size, size, 6);
}

// Converts the faces, uploads and closes the creation of a cube.
int finish_cube(Making& m, int* id, int pixel_format, bool gen_mipmaps) {
    m.texture->gen_mipmaps(gen_mipmaps);
    // The conversion stands before the upload, so the faces go up in the requested format.
    m.texture->update_pixel_format(format_of(pixel_format));
    upload(m);
    m.node->set_compiled(true);
    return ksl::api::created(m.node, id);
}

// The first missing face, or -1.
int missing_face(const char** names) {
    // Only a null pointer counts as missing; an empty name passes and is left to the reading step.
    // The caller must supply an array of at least six entries.
    for (int face = 0; face < 6; ++face)
        if (!names[face]) return face;
    return -1;
}

// Six encoded faces held for a cube.
struct Faces {
    // The strings own the bytes and the pointers below lead into them. A copied Faces would still
    // point into the strings of its source, so pass it by reference, as decode_cube takes it.
    std::string data[6];
    unsigned char* bytes[6] = {};
    unsigned int sizes[6] = {};
    void set(int face, const unsigned char* from, unsigned int size) {
        // The bytes are copied, so the source can be freed right after the call. The pointer is
        // taken after the assignment because assign may move the string's storage.
        data[face].assign(reinterpret_cast<const char*>(from), size);
        bytes[face] = reinterpret_cast<unsigned char*>(&data[face][0]);
        sizes[face] = size;
    }
};

int decode_cube(int window_id, int* id, const Faces& faces, bool absolute_path, int pixel_format,
                bool gen_mipmaps, const char* failure, const char* failure_name) {
    // All six faces are in memory before the node is made, so a read failure in the zip or library
    // loader ends without one.
    Making m;
    if (!begin(window_id, &m)) return 0;
    m.node->set_absolute_path_state(absolute_path);
    if (!ksc::TextureMgr::get()->load_texture_cube_from_memory(m.texture, faces.bytes, faces.sizes, false)) {
        // With a failure_name the text is a format that needs one %s; with null it is printed as
        // plain text. Both present callers pass null.
        if (failure_name)
            ksl::Utils::tracef_error(failure, failure_name);
        else
            ksl::Utils::tracef_error("%s", failure);
        return fail(m);
    }
    ksc::TextureMgr::get()->add_texture(m.texture);
    return finish_cube(m, id, pixel_format, gen_mipmaps);
}

} // namespace

int ksl_texture_create_cubemap(int window_id, int* id, unsigned int size, int pixel_format,
                               bool gen_mipmaps) {
    // The size is settled first, since the test needs neither a window nor a context.
    if (!cube_size_allowed(size)) return 0;
    Making m;
    if (!begin_of_format(window_id, &m, pixel_format)) return 0;
    if (!m.texture->create_cubemap(size, format_of(pixel_format), false)) {
        ksl::Utils::tracef_error("***Texture cubemap creation / loading failed");
        return fail(m);
    }
    // Registered by hand, because create_cubemap does not pass through decode. Only the mipmap
    // state is still to be set before the upload.
    ksc::TextureMgr::get()->add_texture(m.texture);
    m.texture->gen_mipmaps(gen_mipmaps);
    upload(m);
    m.node->set_compiled(true);
    return ksl::api::created(m.node, id);
}

int ksl_texture_cube_create_from_file(int window_id, int* id, const char** filenames, int pixel_format,
                                      bool absolute_path, bool gen_mipmaps) {
    if (!filenames) return 0;
    // Names are checked before any file is opened. With the third name null the line says that
    // face 2 is missing, since faces count from 0.
    const int missing = missing_face(filenames);
    if (missing >= 0) {
        ksl::Utils::tracef_error("***Cubemap loading failed - face %d is missing", missing);
        return 0;
    }
    // demo_path and the reads below dereference core(), so it is settled here together with the
    // window, before six files are read.
    if (!core() || !ksl::api::window(window_id)) return 0;
    // Faces follow the file rule of 2D textures: the demo's archive, then the disk.
    Faces faces;
    // The loop stops at the first face that cannot be read, and the flag carries that to the
    // failure branch below.
    bool read = true;
    for (int face = 0; face < 6 && read; ++face) {
        ksl::Core3D_DemoFile file;
        // The same bounds as in decode_demo_file: an empty file is refused, and so is one whose
        // size would be cut by the cast to unsigned int.
        read = core()->read_demo_file(nullptr, filenames[face], demo_path(filenames[face], absolute_path),
                                      file) &&
               !file.data.empty() && file.data.size() <= UINT32_MAX;
        if (read)
            faces.set(face, reinterpret_cast<const unsigned char*>(file.data.data()),
                      static_cast<unsigned int>(file.data.size()));
    }
    if (!read) {
        // The node is made so that the failure takes the creation road like a decode failure.
        Making m;
        // If even begin refuses, 0 is returned without the loading line.
        if (!begin(window_id, &m)) return 0;
        ksl::Utils::tracef_error("***Cube texture loading failed");
        return fail(m);
    }
    return decode_cube(window_id, id, faces, absolute_path, pixel_format, gen_mipmaps,
                       "***Cube texture loading failed", nullptr);
}

int ksl_texture_cube_create_from_zip_file(int window_id, int* id, const char* zip_filename,
                                          const char** filenames, int pixel_format, bool gen_mipmaps) {
    if (!filenames) return 0;
    const int missing = missing_face(filenames);
    if (missing >= 0) {
        ksl::Utils::tracef_error("***Cubemap loading failed - face %d is missing", missing);
        return 0;
    }
    ksl::CoreServices* engine = core();
    if (!engine) return 0;
    Faces faces;
    for (int face = 0; face < 6; ++face) {
        unsigned size = 0;
        unsigned char* bytes =
            engine->get_buffer_from_main_scene_zip_data(zip_filename, filenames[face], &size);
        // Faces read earlier are copies and their zip buffers have gone back already, so nothing
        // is held when a later entry is missing.
        if (!bytes) return 0;
        // The order matters: copy, give the buffer back, then leave on size 0. Testing the size
        // first would return with the engine's buffer still held.
        if (size > 0) faces.set(face, bytes, size);
        engine->free_zip_buffer(bytes);
        if (size == 0) return 0;
    }
    return decode_cube(window_id, id, faces, false, pixel_format, gen_mipmaps,
                       "***Cubemap loading from zip failed.", nullptr);
}

int ksl_texture_cube_create_from_dynlib(int window_id, const char* lib_filename, bool, const char** names,
                                        int* id, int pixel_format) {
    // Unlike the file and zip loaders, a missing name is refused here without a line.
    if (!lib_filename || !names || missing_face(names) >= 0) return 0;
    if (!core() || !ksl::api::window(window_id)) return 0;
    // Stays open until the function returns, so the entry points and the buffers they hand out can
    // be used throughout the loop.
    Library lib;
    if (!lib.open(lib_filename)) return 0;
    const SizeFn size_fn = lib.size_fn;
    const BufferFn buffer_fn = lib.buffer_fn;
    Faces faces;
    for (int face = 0; face < 6; ++face) {
        const unsigned int size = size_fn(names[face]);
        // A size of 0 skips the buffer function, and the null that results ends the creation
        // below.
        const unsigned char* bytes = size ? buffer_fn(names[face]) : nullptr;
        if (!bytes) return 0;
        // Each face is copied before the next name is asked for, so a library may hand out the
        // same buffer for all six.
        faces.set(face, bytes, size);
    }
    Making m;
    if (!begin(window_id, &m)) return 0;
    // Does not go through decode_cube: the error line names the first face, and the closing steps
    // set no mipmap state.
    if (!ksc::TextureMgr::get()->load_texture_cube_from_memory(m.texture, faces.bytes, faces.sizes, false)) {
        ksl::Utils::tracef_error("Unable to load cube texture (posx name: %s) from dynlib.", names[0]);
        return fail(m);
    }
    ksc::TextureMgr::get()->add_texture(m.texture);
    // The requested format is applied after decoding and before the upload, as in finish_cube.
    m.texture->update_pixel_format(format_of(pixel_format));
    upload(m);
    m.node->set_compiled(true);
    return ksl::api::created(m.node, id);
}

// ---- Render-target textures ----

namespace {

// The window's renderer and the target; false (with the unit reset) when the target is missing.
bool rt_for_unit(int window_id, int rt_id, int unit, ksc::Renderer** renderer,
                 ksc::GpuRenderTarget** target) {
    *renderer = ksl::api::renderer(window_id);
    // Without a renderer there is no unit to reset, so this case ends before the reset and without
    // a line.
    if (!*renderer) return false;
    *target = (*renderer)->gpu_render_target_get(rt_id);
    // When the target exists the unit is left as it was and binding is the caller's step. Only a
    // wrong id goes on to the reset, so the unit does not keep an earlier texture.
    if (*target) return true;
    (*renderer)->reset_texture_unit(static_cast<unsigned int>(unit));
    ksl::api::say_other_kind(ksl::api::window(window_id), rt_id, "render_target");
    return false;
}

} // namespace

int ksl_texture_create_2d_from_rt(int window_id, int* id, int rt_id, unsigned int color_index) {
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    ksc::GpuRenderTarget* target = renderer ? renderer->gpu_render_target_get(rt_id) : nullptr;
    // A missing renderer and a wrong target id end alike. The test stands before begin, so no node
    // has to be undone.
    if (!target) {
        ksl::api::say_other_kind(ksl::api::window(window_id), rt_id, "render_target");
        return 0;
    }
    Making m;
    if (!begin(window_id, &m)) return 0;
    // No pixels are decoded and nothing is uploaded: the texture is set up from the target's
    // colour attachment, so the closing steps of the other creators are absent.
    m.texture->init_color_texture_from_render_target_v2(renderer, target, color_index);
    return ksl::api::created(m.node, id);
}

int KSL_C_Texture_Activate_RT_Color(int window_id, int rt_id, unsigned int color_index, int unit) {
    ksc::Renderer* renderer = nullptr;
    ksc::GpuRenderTarget* target = nullptr;
    if (!rt_for_unit(window_id, rt_id, unit, &renderer, &target)) return 0;
    // The index is clamped before the cast: 4294967295 would become -1 as an int, but goes in as
    // 8. The lines below print the index as the script gave it.
    if (renderer->gpu_render_target_bind_color_tex(target, static_cast<int>(std::min(color_index, 8u)),
                                                   static_cast<unsigned int>(unit)))
        return 1;
    // Picks the reason to report: with 2 attachments, index 3 gets the line about attachments,
    // while index 1 can only have failed for the unit or for a missing texture.
    if (color_index >= target->num_color_targets)
        ksl::Utils::tracef_error("Render target %d has %u colour attachments: attachment %u is not bound.",
                                 rt_id, target->num_color_targets, color_index);
    else
        ksl::Utils::tracef_error("Render target %d - colour attachment %u is not bound on texture unit %d "
                                 "(no such unit, or no texture at that attachment).",
                                 rt_id, color_index, unit);
    return 0;
}

int KSL_C_Texture_Activate_Rect_RT_Color(int window_id, int rt_id, int unit) {
    ksc::Renderer* renderer = nullptr;
    ksc::GpuRenderTarget* target = nullptr;
    if (!rt_for_unit(window_id, rt_id, unit, &renderer, &target)) return 0;
    // Takes colour attachment 0; the caller cannot choose another. The call answers 1 once the
    // target was found.
    renderer->texture_activate_rect_rt(target->gl_get_color_texture(0), static_cast<unsigned int>(unit));
    return 1;
}

int KSL_C_Texture_Activate_RT_Depth(int window_id, int rt_id, int unit) {
    ksc::Renderer* renderer = nullptr;
    ksc::GpuRenderTarget* target = nullptr;
    if (!rt_for_unit(window_id, rt_id, unit, &renderer, &target)) return 0;
    // The result is not examined, so 1 means that the target exists, not that the depth texture
    // was bound.
    renderer->gpu_render_target_bind_depth_tex(target, static_cast<unsigned int>(unit));
    return 1;
}

int ksl_texture_bind_rt_color_cubemap(int window_id, int rt_id, int unit) {
    ksc::Renderer* renderer = nullptr;
    ksc::GpuRenderTarget* target = nullptr;
    if (!rt_for_unit(window_id, rt_id, unit, &renderer, &target)) return 0;
    // As with the depth texture, only a missing renderer or target gives 0.
    renderer->gpu_render_target_bind_color_cubemap(target, static_cast<unsigned int>(unit));
    return 1;
}

int ksl_texture_bind_rt_depth_cubemap(int window_id, int rt_id, int unit) {
    ksc::Renderer* renderer = nullptr;
    ksc::GpuRenderTarget* target = nullptr;
    if (!rt_for_unit(window_id, rt_id, unit, &renderer, &target)) return 0;
    // rt_for_unit has already filled both pointers, so they can be used without another test.
    renderer->gpu_render_target_bind_depth_cubemap(target, static_cast<unsigned int>(unit));
    return 1;
}

// ---- Generated textures ----

namespace {

ksc::TerrainGenerator* terrain_plugin() {
    ksl::CoreServices* engine = core();
    // The cast answers null for an empty slot and for a plugin that does not implement
    // TerrainGenerator, so callers have one null test for these cases and for a missing engine.
    return engine ? dynamic_cast<ksc::TerrainGenerator*>(engine->_get_plugin_slot(ksl::PLUGIN_SLOT_heman))
                  : nullptr;
}

int finish_generated(Making& m, int* id) {
    // Shared by the gradient and the three maps: the plugin has filled the pixels, so only the
    // mipmap state, the upload and the id remain.
    m.texture->gen_mipmaps(false);
    upload(m);
    m.node->set_compiled(true);
    return ksl::api::created(m.node, id);
}

using MapFn = int (ksc::TerrainGenerator::*)(ksc::Texture*, ksc::Texture*, ksc::Texture*, int, int, int, int,
                                             int*, unsigned char*);

int generate_map(MapFn generate, int window_id, int* ids[3], int values[3], int count, int* positions,
                 unsigned char* colors) {
    // The generator is passed as a member pointer, so the island and planet maps share this body.
    // ids and values must hold three entries each.
    ksc::TerrainGenerator* plugin = terrain_plugin();
    if (!plugin || !ksl::api::window(window_id)) return 0;
    Making m[3];
    for (int i = 0; i < 3; ++i)
        if (!begin(window_id, &m[i])) {
            // Undoes the nodes made so far, not the one whose begin failed: a refusal at i = 2
            // removes m[0] and m[1].
            for (int k = 0; k < i; ++k)
                fail(m[k]);
            return 0;
        }
    // One call fills all three textures, so they succeed or fail together. The count and both
    // arrays go to the plugin as the caller gave them.
    if (!(plugin->*generate)(m[0].texture, m[1].texture, m[2].texture, values[0], values[1], values[2], count,
                             positions, colors)) {
        ksl::Utils::tracef_error("***Texture creation / loading failed");
        // All three nodes exist by now, so all three are undone and no id has been written.
        for (Making& made : m)
            fail(made);
        return 0;
    }
    // Ids are handed out only after the generator succeeded, in the order of its three textures,
    // so a failed generation gives the script no partial set.
    for (int i = 0; i < 3; ++i)
        finish_generated(m[i], ids[i]);
    return 1;
}

} // namespace

int ksl_texture_heman_generate_color_gradient(int window_id, int* id, int value, int count, int* positions,
                                              unsigned char* colors) {
    // The plugin is looked up before begin, so a missing one makes no node and traces no line.
    ksc::TerrainGenerator* plugin = terrain_plugin();
    if (!plugin) return 0;
    Making m;
    if (!begin(window_id, &m)) return 0;
    if (!plugin->generate_color_gradient(m.texture, value, count, positions, colors)) {
        ksl::Utils::tracef_error("***Texture creation / loading failed");
        return fail(m);
    }
    return finish_generated(m, id);
}

int ksl_texture_heman_generate_island_map(int window_id, int* id1, int* id2, int* id3, int value1, int value2,
                                          int value3, int count, int* positions, unsigned char* colors) {
    // The separate parameters are gathered into arrays for generate_map, and their order has to
    // match: id1 receives the generator's first texture.
    int* ids[3] = {id1, id2, id3};
    int values[3] = {value1, value2, value3};
    return generate_map(&ksc::TerrainGenerator::generate_island_map, window_id, ids, values, count, positions,
                        colors);
}

int ksl_texture_heman_generate_planet_map(int window_id, int* id1, int* id2, int* id3, int value1, int value2,
                                          int value3, int count, int* positions, unsigned char* colors) {
    int* ids[3] = {id1, id2, id3};
    int values[3] = {value1, value2, value3};
    // Only the member pointer differs from the island map; undo, upload and ids follow the same
    // road.
    return generate_map(&ksc::TerrainGenerator::generate_planet_map, window_id, ids, values, count, positions,
                        colors);
}
