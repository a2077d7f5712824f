// The binary scene file: a 12-byte header ("K35T", 1 0 0 0, size - 12) and the window, script,
// GPU-program and texture nodes back to back, each a 72-byte node header and its payload. Every byte
// after the magic is XORed with two keys: obfuscation of the format, not protection.
#include "ksl_core3d_data.h"

#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_window.h"
#include "ksl_utils.h"

#include "gpu/ksc_pixel_format.h"
#include "base/ksc_utils_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace ksl {

// The three fixed records of the format, zero-filled at construction.
struct _file_header {
    char magic[4];
    uint32_t version;
    uint32_t size; // file size - 12
    // Clearing the whole object is valid only because it holds nothing but plain numbers and
    // characters; a std::string or a virtual method added here would be wrecked by the memset.
    _file_header() { memset(this, 0, sizeof(*this)); }
};

struct _node_header {
    // Holds up to 63 characters when written, so at least one zero follows the text; the reader
    // also accepts a field with no zero in it.
    char name[64];
    // Counts the bytes after this 72-byte header, the header itself excluded. A script of 100
    // bytes records 108: its 8-byte head and the text.
    uint32_t payload_size;
    // One byte of SCENE_NODE_TYPE; reader_for picks the payload reader from it.
    uint8_t type;
    uint8_t pad[3];
    _node_header() { memset(this, 0, sizeof(*this)); }
};

// The order and width of the fields are the file layout, with explicit padding so that the
// compiler has none to insert. Moving or resizing a field makes existing files unreadable.
struct _node_window_data {
    int32_t width;
    int32_t height;
    int32_t x_offset;
    int32_t y_offset;
    // May be filled to its last byte with no closing zero, unlike renderer_type and caption, so it
    // must be read through field_text and never as a C string.
    char msaa[32];
    uint8_t fullscreen;
    uint8_t pad0[3];
    int32_t color_bits;
    int32_t depth_bits;
    uint32_t gpu_index;
    char renderer_type[32];
    uint8_t gl_version_major;
    uint8_t gl_version_minor;
    uint8_t resizable;
    uint8_t display_progress_bar;
    uint8_t gl_core_profile;
    uint8_t sw_renderer;
    uint8_t pad1[2];
    float alpha;
    int32_t style;
    int32_t render_timer_interval;
    uint32_t separate_render_thread;
    char caption[64];
    _node_window_data() { memset(this, 0, sizeof(*this)); }
};

static_assert(sizeof(_file_header) == 12, "file header layout");
static_assert(sizeof(_node_header) == 72, "node header layout");
// The parts add up as 16 for size and offsets, 32 msaa, 4 fullscreen with padding, 12 for three
// numbers, 32 renderer type, 8 flags with padding, 16 for four more numbers and 64 caption: 184.
static_assert(sizeof(_node_window_data) == 184, "window payload layout");

namespace {

// The records are written and read byte for byte; the format is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the binary scene format is little-endian");

constexpr unsigned kHeaderSize = sizeof(_file_header);
constexpr unsigned kNodeHeaderSize = sizeof(_node_header);
constexpr unsigned kWindowPayload = sizeof(_node_window_data);
// Text length in 4 bytes, language in 1, run mode in 1, then 2 zero bytes.
constexpr unsigned kScriptHead = 8;
// Seven 4-byte lengths: the whole-program text, then one for each of the six written stages.
constexpr unsigned kGpuProgramHead = 28;
// Pixel format in 4 bytes, then the byte count of the raw data in 4.
constexpr unsigned kTextureHead = 8;
// The stages the format carries: vertex to compute; mesh and task are never written.
constexpr int kWrittenStages = 6;

// Goes through memcpy because the address may be unaligned: a script of odd length shifts every
// node behind it to an odd offset.
uint32_t get_u32(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void put_u32(std::vector<unsigned char>& out, uint32_t v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + 4);
}

void put_bytes(std::vector<unsigned char>& out, const void* bytes, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    out.insert(out.end(), p, p + n);
}

// Copies at most N - 1 characters of `text`; the rest of the zero-filled field stays zero.
template <size_t N> void put_text(char (&field)[N], const char* text) {
    // A caption of 70 characters in a 64-byte field keeps its first 63, and byte 63 stays the
    // closing zero. This relies on the field being zeroed beforehand, and a null text leaves it
    // empty.
    if (text) memcpy(field, text, strnlen(text, N - 1));
}

// A fixed field of the file as text: up to its first zero, or the whole field.
template <size_t N> std::string field_text(const char (&field)[N]) {
    // The bound matters for a field without a zero: a 32-byte msaa gives a text of 32 characters
    // instead of running on into the next field.
    return std::string(field, strnlen(field, N));
}

void put_node_header(std::vector<unsigned char>& out, const SceneNode* node, uint32_t payload,
                     SCENE_NODE_TYPE type) {
    // A fresh record starts zeroed, so the padding and the tail of the name go out as zeros and
    // not as stray memory.
    _node_header h;
    put_text(h.name, node->get_name());
    h.payload_size = payload;
    h.type = static_cast<uint8_t>(type);
    put_bytes(out, &h, sizeof(h));
}

// The stage lengths the GPU-program payload records, and whether the whole-program text stands in
// for the stages.
struct GpuProgramTexts {
    // Any value above 0 makes the whole-program text win: the stage lengths are still recorded,
    // but their texts are not.
    uint32_t program;
    uint32_t stages[kWrittenStages];
    // Bytes of text that follow the 28-byte head. With program 500 and stages of 100 and 200 it
    // gives 500; with program 0 it gives 300. The size count, the writer and the reader all use
    // it, so they agree on where the payload ends.
    uint64_t written() const {
        if (program > 0) return program;
        uint64_t sum = 0;
        for (uint32_t n : stages)
            sum += n;
        return sum;
    }
};

// Takes the lengths from the node once, so that the head and the text written after it use the
// same numbers.
GpuProgramTexts gpu_program_texts(const SceneNodeGpuProgram* node) {
    GpuProgramTexts t;
    t.program = static_cast<uint32_t>(node->get_program_source_code_len());
    for (int s = 0; s < kWrittenStages; ++s)
        t.stages[s] = static_cast<uint32_t>(node->get_source_code_len(s));
    return t;
}

// The cast is unchecked, so Kind must be the class that belongs to `kind`; a mismatched pair
// compiles and then reads the wrong object.
template <typename Kind> Kind* node_at(SceneData* data, SCENE_NODE_TYPE kind, unsigned i) {
    return static_cast<Kind*>(data->get_node_by_index(kind, i));
}

} // namespace

// ---- Sizes ----

unsigned Core3D::_get_file_header_size() const {
    return kHeaderSize;
}

// Windows have a fixed payload, so each one takes 72 + 184 = 256 bytes and a plain product is
// enough.
unsigned Core3D::_get_total_size_window_nodes(Scene3D* scene) {
    if (!scene) return 0;
    return scene->get_scene_data()->get_num_nodes(SCENE_NODE_TYPE_WINDOW) *
           (kNodeHeaderSize + kWindowPayload);
}

unsigned Core3D::_get_total_size_script_nodes(Scene3D* scene) {
    if (!scene) return 0;
    SceneData* data = scene->get_scene_data();
    unsigned total = 0;
    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_SCRIPT); ++i) {
        const int len =
            node_at<SceneNodeScript>(data, SCENE_NODE_TYPE_SCRIPT, i)->get_script()->get_source_code_len();
        // A script without text gets no node at all, not even a header; export_scene_file skips it
        // by the same rule. A text of 100 bytes counts as 180.
        if (len > 0) total += static_cast<unsigned>(len) + kNodeHeaderSize + kScriptHead;
    }
    return total;
}

unsigned Core3D::_get_total_size_gpu_program_nodes(Scene3D* scene) {
    if (!scene) return 0;
    SceneData* data = scene->get_scene_data();
    unsigned total = 0;
    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_GPU_PROGRAM); ++i) {
        const GpuProgramTexts t =
            gpu_program_texts(node_at<SceneNodeGpuProgram>(data, SCENE_NODE_TYPE_GPU_PROGRAM, i));
        // Counted even when the program has no text: such a node still takes 72 + 28 = 100 bytes,
        // since the writer skips no GPU program.
        total += static_cast<unsigned>(t.written()) + kNodeHeaderSize + kGpuProgramHead;
    }
    return total;
}

unsigned Core3D::_get_total_size_texture_nodes(Scene3D* scene) {
    if (!scene) return 0;
    SceneData* data = scene->get_scene_data();
    unsigned total = 0;
    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_TEXTURE); ++i) {
        const unsigned n = node_at<SceneNodeTexture>(data, SCENE_NODE_TYPE_TEXTURE, i)->get_raw_data_size();
        // Must follow the writer's rule for textures: no raw data means no node, otherwise the
        // data and 80 bytes of headers.
        if (n > 0) total += n + kNodeHeaderSize + kTextureHead;
    }
    return total;
}

// Each term must count what export_scene_file writes for that kind, because the result goes into
// the file header. A change to a payload therefore has to be made in both places. A null scene
// gives the bare 12 bytes.
unsigned Core3D::_get_scene_buffer_size(Scene3D* scene) {
    return kHeaderSize + _get_total_size_window_nodes(scene) + _get_total_size_script_nodes(scene) +
           _get_total_size_gpu_program_nodes(scene) + _get_total_size_texture_nodes(scene);
}

// ---- Scramble ----

int Core3D::_crypt_scene_buffer(unsigned char* bytes, unsigned size, unsigned first, const unsigned char* key,
                                unsigned key_len) {
    // A missing or empty key skips the pass and leaves the bytes as they are, so a file can be
    // written with one key or none, provided it is read back with the same.
    if (!bytes || size == 0 || !key || key_len == 0) return 0;
    // A bit mask, not a remainder: part of the format.
    for (unsigned p = first; p < size; ++p)
        bytes[p] ^= key[p & (key_len - 1)];
    return 1;
}

// ---- Writing ----

int Core3D::export_scene_file(const char* path, Scene3D* scene, const unsigned char* key1, unsigned key1_len,
                              const unsigned char* key2, unsigned key2_len) {
    if (!path || !scene) return 0;
    SceneData* data = scene->get_scene_data();
    std::vector<unsigned char> out;
    // Saves regrowing the vector while the nodes are appended; the put functions extend it as
    // needed, so correctness does not rest on it.
    out.reserve(_get_scene_buffer_size(scene));

    _file_header header;
    memcpy(header.magic, "K35T", 4);
    header.version = 1;
    // One window and one script of 100 bytes give 256 + 180 = 436 here, for a file of 448 bytes.
    header.size = _get_scene_buffer_size(scene) - kHeaderSize;
    put_bytes(out, &header, sizeof(header));

    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_WINDOW); ++i) {
        const SceneNodeWindow* w = node_at<SceneNodeWindow>(data, SCENE_NODE_TYPE_WINDOW, i);
        // Constructed anew for each window, so a short text never keeps the tail of the previous
        // window's text.
        _node_window_data p;
        p.width = w->width;
        p.height = w->height;
        p.x_offset = w->x_offset;
        p.y_offset = w->y_offset;
        // The first 32 bytes of the stored text, zero-padded after its end.
        memcpy(p.msaa, w->msaa, strnlen(w->msaa, sizeof(p.msaa)));
        p.fullscreen = w->fullscreen ? 1 : 0;
        p.color_bits = w->color_bits;
        p.depth_bits = w->depth_bits;
        p.gpu_index = w->gpu_index;
        put_text(p.renderer_type, w->renderer_type);
        // Only the low byte of each version number is kept, which is all the field can hold: 4 and
        // 6 stay 4 and 6.
        p.gl_version_major = static_cast<uint8_t>(w->gl_version_major & 0xFF);
        p.gl_version_minor = static_cast<uint8_t>(w->gl_version_minor & 0xFF);
        p.resizable = w->resizable ? 1 : 0;
        p.display_progress_bar = w->display_progress_bar ? 1 : 0;
        p.gl_core_profile = w->gl_core_profile ? 1 : 0;
        p.sw_renderer = w->sw_renderer ? 1 : 0;
        p.alpha = w->alpha;
        p.style = w->style;
        p.render_timer_interval = w->render_timer_interval;
        p.separate_render_thread = w->separate_render_thread ? 1 : 0;
        put_text(p.caption, w->caption);
        put_node_header(out, w, kWindowPayload, SCENE_NODE_TYPE_WINDOW);
        put_bytes(out, &p, sizeof(p));
    }

    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_SCRIPT); ++i) {
        const SceneNodeScript* node = node_at<SceneNodeScript>(data, SCENE_NODE_TYPE_SCRIPT, i);
        const Script* s = node->get_script();
        // One copy supplies both the recorded length and the bytes written, so the two cannot
        // disagree.
        const std::string source = s->copy_source_code();
        if (source.empty()) continue;
        const uint32_t len = static_cast<uint32_t>(source.size());
        put_node_header(out, node, len + kScriptHead, SCENE_NODE_TYPE_SCRIPT);
        put_u32(out, len);
        // Language and run mode take one byte each, at payload offsets 4 and 5, where read_script
        // picks them up; the two zeros fill the head to 8 bytes.
        const unsigned char head[4] = {static_cast<unsigned char>(s->get_language()),
                                       static_cast<unsigned char>(s->get_run_mode()), 0, 0};
        put_bytes(out, head, sizeof(head));
        put_bytes(out, source.data(), source.size());
    }

    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_GPU_PROGRAM); ++i) {
        const SceneNodeGpuProgram* node = node_at<SceneNodeGpuProgram>(data, SCENE_NODE_TYPE_GPU_PROGRAM, i);
        const GpuProgramTexts t = gpu_program_texts(node);
        put_node_header(out, node, static_cast<uint32_t>(t.written()) + kGpuProgramHead,
                        SCENE_NODE_TYPE_GPU_PROGRAM);
        // All seven lengths are written in each case, which keeps the head at 28 bytes and lets
        // the reader work out from them alone which texts follow.
        put_u32(out, t.program);
        for (uint32_t n : t.stages)
            put_u32(out, n);
        if (t.program > 0) {
            put_bytes(out, node->get_program_source_code(), t.program);
        } else {
            // Stage texts follow one another in stage order with no separators; the lengths in the
            // head are the only way to split them again.
            for (int s = 0; s < kWrittenStages; ++s)
                put_bytes(out, node->get_source_code(s), t.stages[s]);
        }
    }

    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_TEXTURE); ++i) {
        const SceneNodeTexture* node = node_at<SceneNodeTexture>(data, SCENE_NODE_TYPE_TEXTURE, i);
        const unsigned n = node->get_raw_data_size();
        // Keeps to the size count above, where a texture without raw data takes no bytes.
        if (n == 0) continue;
        put_node_header(out, node, n + kTextureHead, SCENE_NODE_TYPE_TEXTURE);
        put_u32(out, static_cast<uint32_t>(node->get_pixel_format()));
        put_u32(out, n);
        put_bytes(out, node->get_raw_data(), n);
    }

    const unsigned size = static_cast<unsigned>(out.size());
    // Scrambling comes last, over the finished buffer, because the key index depends on the final
    // offset of each byte. It starts at 4 so that the magic stays readable and a file can be
    // recognised without keys.
    _crypt_scene_buffer(out.data(), size, 4, key1, key1_len);
    _crypt_scene_buffer(out.data(), size, 4, key2, key2_len);
    return ksc::utils::file_content_write(path, out.data(), size, true) ? 1 : 0;
}

// ---- The files the nodes name ----

namespace {

std::string demo_file_path(const std::string& dir, const char* name, bool absolute, const char* separator) {
    // With an empty separator the directory and name are simply joined, so a relative name must
    // bring its own slash unless the directory ends in one: "/demo" and "/a.glsl" give
    // "/demo/a.glsl". Textures pass "/" instead.
    return absolute ? std::string(name) : dir + separator + name;
}

bool has_text(const char* text) {
    // Null and empty both mean that the node names no file.
    return text && *text;
}

} // namespace

// Loads the files that GPU programs, textures and scripts refer to into the nodes themselves. The
// first file that cannot be read ends the work with 0 and a message in `error`; nodes filled
// before it keep their data.
int Core3D::read_scene_node_files(Scene3D* scene, std::string& error) {
    SceneData* data = _get_scene_data(scene);
    if (!data) {
        error = "no scene";
        return 0;
    }
    const std::string dir = get_scenegraph_directory();
    // One object serves every read, so the error text that `unreadable` adds is that of the read
    // that has just failed.
    Core3D_DemoFile file;
    const auto unreadable = [&](const std::string& what, const std::string& path) {
        error = what + " cannot be read: " + path + ": " + file.error;
        return 0;
    };

    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_GPU_PROGRAM); ++i) {
        SceneNodeGpuProgram* node = node_at<SceneNodeGpuProgram>(data, SCENE_NODE_TYPE_GPU_PROGRAM, i);
        const std::string owner = std::string("GPU program ") + node->get_name();
        const char* whole = node->get_program_filename();
        if (has_text(whole)) { // the compile reads this file alone, its stages not
            const std::string path =
                demo_file_path(dir, whole, node->get_program_filename_abspath_state(), "");
            if (!read_demo_file(node->get_zip_filename(), whole, path, file))
                return unreadable(owner + ": the program file " + whole, path);
            // The length stops at the first zero byte, so anything after it in the file is left
            // out; the stage files below are cut in the same way, while scripts take the file's
            // data whole.
            node->set_program_source_code(file.data.c_str(),
                                          static_cast<unsigned>(strlen(file.data.c_str())));
            continue;
        }
        // Runs over all stages the node has, not only the six that the binary format carries. A
        // stage without a file name keeps the source it has.
        for (int s = 0; s < SceneNodeGpuProgram::NUM_STAGES; ++s) {
            const char* name = node->get_shader_filename(s);
            if (!has_text(name)) continue;
            const std::string path =
                demo_file_path(dir, name, node->get_shader_filename_abspath_state(s), "");
            if (!read_demo_file(node->get_zip_filename(), name, path, file))
                return unreadable(owner + ": the " + SceneNodeGpuProgram::get_shader_type_string(s) +
                                      " stage file " + name,
                                  path);
            node->set_source_code(file.data.c_str(), static_cast<unsigned>(strlen(file.data.c_str())), s);
        }
    }

    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_TEXTURE); ++i) {
        SceneNodeTexture* node = node_at<SceneNodeTexture>(data, SCENE_NODE_TYPE_TEXTURE, i);
        const char* name = node->get_filename();
        // Raw data already present wins over the file name, so a texture that came with its bytes
        // is not read again.
        if (node->get_raw_data_size() > 0 || !has_text(name)) continue;
        const std::string path = demo_file_path(dir, name, node->get_absolute_path_state(), "/");
        if (!read_demo_file(nullptr, name, path, file))
            return unreadable(std::string("texture ") + node->get_name() + ": the image file " + name, path);
        // The node receives the bytes of the file as they are, not decoded pixels.
        node->set_raw_data(reinterpret_cast<const unsigned char*>(file.data.data()),
                           static_cast<unsigned>(file.data.size()));
        // Image files are always decoded as 8-bit RGB.
        node->set_pixel_format(ksc::PIXEL_FORMAT_RGB_U8);
    }

    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_SCRIPT); ++i) {
        Script* script = node_at<SceneNodeScript>(data, SCENE_NODE_TYPE_SCRIPT, i)->get_script();
        const char* name = script->get_filename();
        // Source text already in the script wins, as raw data does for textures. GPU programs have
        // no such test: a named file replaces their text.
        if (script->get_source_code_len() > 0 || !has_text(name)) continue;
        const std::string path = demo_file_path(dir, name, script->get_absolute_path_state(), "");
        if (!read_demo_file(script->get_zip_filename(), name, path, file))
            return unreadable(std::string("script ") + script->get_name() + ": the file " + name, path);
        script->set_source_code(file.data);
    }
    return 1;
}

// ---- Reading ----

int Core3D::import_scene_file(const char* path, Scene3D* scene, const unsigned char* key1, unsigned key1_len,
                              const unsigned char* key2, unsigned key2_len) {
    if (!path) return 0;
    unsigned size = 0;
    unsigned char* bytes =
        ksc::utils::file_content_read_capped(path, Utils::MAX_BINARY_SCENE_FILE_SIZE, &size, false);
    // An empty file is refused in the same way as one that cannot be read.
    if (!bytes || size == 0) {
        ksc::utils::file_content_free(bytes);
        return 0;
    }
    // Both paths are set before the nodes are built and stay set when the import then fails.
    init_script_directory(path);
    _set_scenegraph_filename(path);
    const int result = import_scene_buffer(bytes, size, scene, key1, key1_len, key2, key2_len);
    ksc::utils::file_content_free(bytes);
    return result;
}

// Works in place: the buffer must be writable, and its contents change even when 0 is returned.
// Calling it twice on the same bytes would scramble them again. A caller that needs the original
// must pass a copy, as check_scene_buffer does for itself.
int Core3D::import_scene_buffer(unsigned char* bytes, unsigned size, Scene3D* scene,
                                const unsigned char* key1, unsigned key1_len, const unsigned char* key2,
                                unsigned key2_len) {
    if (!bytes || size == 0 || !scene) return 0;
    // The keys are undone in the reverse order of writing. XOR passes commute, so the order is a
    // matter of symmetry, but both must start at 4.
    _crypt_scene_buffer(bytes, size, 4, key2, key2_len);
    _crypt_scene_buffer(bytes, size, 4, key1, key1_len);
    // The caller's bytes stay unscrambled.
    return _read_all_nodes_from_scene_buffer(scene, bytes, size);
}

namespace {

// One payload: `avail` bytes from `p` are all the data left. Each reader returns the bytes its
// payload takes, or -1 when the payload runs past the data (nothing created then). Without a scene a
// reader only measures its payload.
using PayloadReader = int64_t (*)(Core3D* core, Scene3D* scene, const unsigned char* p, uint64_t avail,
                                  const std::string& name);

int64_t read_window(Core3D* core, Scene3D* scene, const unsigned char* p, uint64_t avail,
                    const std::string& name) {
    // The length test comes before the scene test in every reader, so a measuring run refuses
    // exactly the payloads that a real import refuses for their length.
    if (avail < kWindowPayload) return -1;
    if (!scene) return kWindowPayload;
    _node_window_data d;
    // Copied into a local record because the payload may lie at an unaligned offset.
    memcpy(&d, p, sizeof(d));
    SceneNodeWindow* w = core->_scene_graph_create_default_node_window(scene);
    w->set_name(name.c_str());
    w->set_layer_id(0);
    w->set_caption(field_text(d.caption).c_str());
    w->resizable = d.resizable != 0;
    w->display_progress_bar = d.display_progress_bar != 0;
    w->gl_version_major = d.gl_version_major;
    w->gl_version_minor = d.gl_version_minor;
    w->gl_core_profile = d.gl_core_profile != 0;
    w->sw_renderer = d.sw_renderer != 0;
    // A window of no pixels, or of a negative size the X server reads as a huge one, is never made.
    if (d.width >= 1 && d.height >= 1) {
        // Width and height are taken together or not at all: 800 x 0 keeps both values of the
        // default node, not 800 with the default height.
        w->width = d.width;
        w->height = d.height;
    } else {
        Utils::tracef_warning(
            "Binary scene - the window %s has the size %d x %d: each side must be at least 1, "
            "so the size %d x %d is kept.",
            name.c_str(), d.width, d.height, w->width, w->height);
    }
    w->x_offset = d.x_offset;
    w->y_offset = d.y_offset;
    w->set_msaa(field_text(d.msaa).c_str());
    w->fullscreen = d.fullscreen != 0;
    w->alpha = d.alpha;
    w->render_timer_interval = d.render_timer_interval; // as read: 0 stays 0
    w->separate_render_thread = d.separate_render_thread != 0;
    w->set_renderer_type(field_text(d.renderer_type).c_str());
    w->gpu_index = d.gpu_index;
    w->style = d.style;
    w->color_bits = d.color_bits;
    w->depth_bits = d.depth_bits;
    return kWindowPayload;
}

int64_t read_script(Core3D* core, Scene3D* scene, const unsigned char* p, uint64_t avail,
                    const std::string& name) {
    if (avail < kScriptHead) return -1;
    const uint64_t len = get_u32(p);
    // No node is made for an empty text, but the 8 bytes of the head are still consumed so that
    // the next node is found.
    if (len == 0) return kScriptHead;
    // The subtraction cannot wrap, since avail is at least 8 here. With 108 bytes left a length of
    // 100 just fits and 101 is refused.
    if (len > avail - kScriptHead) return -1;
    if (!scene) return static_cast<int64_t>(kScriptHead + len);
    SceneNodeScript* node = core->_scene_graph_create_default_node_script(scene);
    node->set_name(name.c_str());
    node->set_layer_id(0);
    Script* s = node->get_script();
    s->set_name(name.c_str());
    s->set_language(static_cast<SCRIPT_LANGUAGE>(p[4]));
    s->set_run_mode(static_cast<SCRIPT_RUN_MODE>(p[5]));
    // Whole, zero bytes included, as it was written.
    s->set_source_code(std::string(reinterpret_cast<const char*>(p + kScriptHead), len));
    return static_cast<int64_t>(kScriptHead + len);
}

int64_t read_gpu_program(Core3D* core, Scene3D* scene, const unsigned char* p, uint64_t avail,
                         const std::string& name) {
    if (avail < kGpuProgramHead) return -1;
    GpuProgramTexts t;
    t.program = get_u32(p);
    for (int s = 0; s < kWrittenStages; ++s)
        t.stages[s] = get_u32(p + 4 + 4 * s);
    // 64-bit sums: six lengths near 4 GiB must not wrap into a small size.
    if (t.written() > avail - kGpuProgramHead) return -1;
    if (!scene) return static_cast<int64_t>(kGpuProgramHead + t.written());
    // Made even when all seven lengths are 0, unlike scripts and textures, so a program without
    // text survives a round trip as a node.
    SceneNodeGpuProgram* node = core->_scene_graph_create_default_node_gpu_program(scene);
    node->set_name(name.c_str());
    node->set_layer_id(0);
    const char* text = reinterpret_cast<const char*>(p + kGpuProgramHead);
    if (t.program > 0) {
        node->set_program_source_code(text, t.program);
    } else {
        for (int s = 0; s < kWrittenStages; ++s) {
            if (t.stages[s] == 0) continue;
            node->set_source_code(text, t.stages[s], s);
            // Moves on by the stage just taken. Lengths 30, 0, 20 put stage 0 at text offset 0 and
            // stage 2 at 30; stage 1 is left as the default node has it.
            text += t.stages[s];
        }
    }
    return static_cast<int64_t>(kGpuProgramHead + t.written());
}

int64_t read_texture(Core3D* core, Scene3D* scene, const unsigned char* p, uint64_t avail,
                     const std::string& name) {
    if (avail < kTextureHead) return -1;
    const int32_t format = static_cast<int32_t>(get_u32(p));
    const uint64_t count = get_u32(p + 4);
    // A count of 0 uses up the head and creates nothing, as with an empty script.
    if (count == 0) return kTextureHead;
    if (count > avail - kTextureHead) return -1;
    if (!scene) return static_cast<int64_t>(kTextureHead + count);
    SceneNodeTexture* node = core->_scene_graph_create_default_node_texture(scene);
    node->set_name(name.c_str());
    node->set_layer_id(0);
    node->set_pixel_format(format);
    node->set_raw_data(p + kTextureHead, static_cast<unsigned>(count));
    return static_cast<int64_t>(kTextureHead + count);
}

// Null stands for a kind without a reader, which read_nodes steps over. A new kind needs a case
// here as well as its writer and its size count.
PayloadReader reader_for(uint8_t type) {
    switch (type) {
    case SCENE_NODE_TYPE_WINDOW:
        return read_window;
    case SCENE_NODE_TYPE_SCRIPT:
        return read_script;
    case SCENE_NODE_TYPE_GPU_PROGRAM:
        return read_gpu_program;
    case SCENE_NODE_TYPE_TEXTURE:
        return read_texture;
    default:
        return nullptr;
    }
}

// Reads every node after the header of unscrambled bytes into `scene`, or only measures them without
// one; 1 when the last node ends exactly at the end. `why`, when given, says where reading stopped.
int read_nodes(Core3D* core, Scene3D* scene, const unsigned char* bytes, unsigned size, std::string* why) {
    // 64-bit offsets: no length read from the file can wrap them back into the buffer.
    uint64_t offset = kHeaderSize;
    // No reader returns more than `avail`, so the offset never passes `size` and the subtractions
    // below cannot wrap. Data of exactly 12 bytes skip the loop and count as a scene with no
    // nodes.
    while (offset < size) {
        // Kept for the message, which names the start of the node, while `offset` has already
        // moved past its header.
        const uint64_t at = offset;
        if (size - offset < kNodeHeaderSize) {
            if (why)
                *why =
                    "the node header at byte " + std::to_string(at) + " is cut short by the end of the data";
            return 0;
        }
        _node_header h;
        memcpy(&h, bytes + offset, sizeof(h));
        offset += kNodeHeaderSize;
        const uint64_t avail = size - offset;
        int64_t used;
        if (PayloadReader read = reader_for(h.type))
            used = read(core, scene, bytes + offset, avail, field_text(h.name));
        else // a kind the writer never writes: passed over by its declared size
            used = h.payload_size <= avail ? static_cast<int64_t>(h.payload_size) : -1;
        if (used < 0) {
            if (why)
                *why = "the node at byte " + std::to_string(at) + " (kind " + std::to_string(h.type) +
                       ") runs past the end of the data, " + std::to_string(size) + " bytes";
            // Nodes created before this one remain in the scene; nothing here takes them back.
            return 0;
        }
        offset += static_cast<uint64_t>(used);
    }
    if (offset == size) return 1;
    if (why) *why = "the data end inside the 12-byte header";
    return 0;
}

} // namespace

int Core3D::_read_all_nodes_from_scene_buffer(Scene3D* scene, const unsigned char* bytes, unsigned size) {
    // The scene test is essential: without one, read_nodes would only measure and could return 1
    // with nothing built.
    if (!scene || !bytes) return 0;
    return read_nodes(this, scene, bytes, size, nullptr);
}

int Core3D::check_scene_file(const char* path, const unsigned char* key1, unsigned key1_len,
                             const unsigned char* key2, unsigned key2_len, std::string& message) {
    unsigned size = 0;
    unsigned char* bytes =
        path ? ksc::utils::file_content_read_capped(path, Utils::MAX_BINARY_SCENE_FILE_SIZE, &size, false)
             : nullptr;
    // The buffer check runs only on bytes that were read; otherwise the message is set below,
    // whether the path was null, the read failed or the file was empty.
    const int result =
        bytes && size ? check_scene_buffer(bytes, size, key1, key1_len, key2, key2_len, message) : 0;
    if (!bytes || !size) message = "the file cannot be read";
    ksc::utils::file_content_free(bytes);
    return result;
}

int Core3D::check_scene_buffer(const unsigned char* bytes, unsigned size, const unsigned char* key1,
                               unsigned key1_len, const unsigned char* key2, unsigned key2_len,
                               std::string& message) {
    // An empty message on return goes with the result 1, since read_nodes writes to it only when
    // it fails.
    message.clear();
    if (!check_binary_scene_buffer(bytes, size)) {
        message = "it does not start as a binary scene (K35T and a 12-byte header)";
        return 0;
    }
    // The check unscrambles a copy, so the caller's bytes stay as they were and can still be
    // passed to import_scene_buffer.
    std::vector<unsigned char> copy(bytes, bytes + size);
    _crypt_scene_buffer(copy.data(), size, 4, key2, key2_len);
    _crypt_scene_buffer(copy.data(), size, 4, key1, key1_len);
    // Passing no scene makes the same readers measure only, so the structure is tested without
    // creating a node.
    if (read_nodes(this, nullptr, copy.data(), size, &message)) return 1;
    message = "the binary scene is damaged: " + message;
    return 0;
}

// ---- Checks ----

int Core3D::check_binary_scene_buffer(const unsigned char* bytes, unsigned size) {
    // A header alone, 12 bytes, is not enough: at least one byte must follow it. Only the plain
    // magic is compared, so no keys are needed.
    return bytes && size > kHeaderSize && memcmp(bytes, "K35T", 4) == 0 ? 1 : 0;
}

int Core3D::check_binary_scene_file(const char* path) {
    if (!path) return 0;
    const int fd = ksc::utils::file_open_regular(path, Utils::MAX_BINARY_SCENE_FILE_SIZE, nullptr);
    if (fd < 0) return 0;
    // Sixteen bytes are enough for the magic and for telling whether the file is longer than 12
    // bytes; the rest is not read.
    unsigned char head[16] = {0};
    ssize_t got;
    do
        got = read(fd, head, sizeof(head));
    while (got < 0 && errno == EINTR);
    close(fd);
    if (got < 9) return 0;
    return check_binary_scene_buffer(head, static_cast<unsigned>(got));
}

} // namespace ksl
