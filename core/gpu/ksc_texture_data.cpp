/*
 * Keeps the CPU-side record of a texture and decides which of its images answers a question: layer
 * 0 of an array, the positive X face of a cubemap, or the main image. The rest orders GPU access
 * to shared records. A reading context notes its frame number in the record's gpu_reads; a writer
 * raises gpu_writing and waits for those frames to end. A context calls shows_frames first,
 * begin_read while drawing, frame_done after each frame and forget when it ends; begin_write and
 * end_write enclose a write. One process-wide lock guards the frame table and both record fields.
 */
#include "gpu/ksc_texture_data.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace ksc {

TextureArray::TextureArray() : layer_images(nullptr), num_layers(0) {}

TextureArray::~TextureArray() {
    cleanup();
}

// Can be called repeatedly: the pointer is nulled after the delete, and deleting null does
// nothing.
void TextureArray::cleanup() {
    delete[] layer_images; // each image frees the buffers it owns
    layer_images = nullptr;
    num_layers = 0;
}

// A new record has no holders (ref 0), so whoever keeps it must call inc_ref. It also starts with
// an upload pending, which set_opengl_texture_id clears.
TextureData::TextureData()
    : texture_name{}, texture_id(0), texture_filename(nullptr), loaded_in_gpu_memory(false),
      gpu_update_pending(true), type(TEXTURE_TYPE_2D), gen_mipmaps(true), mipmap_base_level(0),
      mipmap_max_level(-1), filtering_mode(SAMPLER_FILTERING_BILINEAR),
      addressing_mode(SAMPLER_ADDRESSING_REPEAT), anisotropy(1.0f), gl_internal_format(6408),
      opengl_texture_id(0), gpu_reload_pending(false), bindless_handle(0), pixel_buffers{0, 0},
      pixel_buffer_index(0), other_api_texture_id(0), renderer_id(0), compression_format{},
      gpu_compression_state(false), s3tc_compression_state(true), gpu_memory_size(0),
      gpu_memory_size_compressed(0), ref(0) {}

TextureData::~TextureData() {
    cleanup();
}

// ---- reference count ----

void TextureData::inc_ref() {
    ++ref;
}

// Stops at 0 and frees nothing; the caller has to check get_ref and delete the record itself.
void TextureData::dec_ref() {
    if (ref > 0) --ref;
}

int TextureData::get_ref() const {
    return ref;
}

// ---- names and file ----

void TextureData::set_texture_name_and_id(const char* name, int id) {
    // A null name keeps the old name, but the id below is still replaced. A name longer than the
    // buffer is cut and stays terminated.
    if (name) {
        memset(texture_name, 0, sizeof(texture_name));
        snprintf(texture_name, sizeof(texture_name), "%s", name);
    }
    texture_id = id;
}

const char* TextureData::get_texture_name() const {
    return texture_name;
}
int TextureData::get_texture_id() const {
    return texture_id;
}

// A null or empty name is ignored, so this cannot clear the file name; cleanup does that.
void TextureData::set_texture_filename(const char* name) {
    if (!name || !*name) return;
    const size_t n = strlen(name) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (!copy) return;
    memcpy(copy, name, n);
    // The old string is freed after the copy is made, so the name may be the record's own string,
    // and a failed malloc leaves the old name in place.
    free(texture_filename);
    texture_filename = copy;
}

// Null until a name is set. The pointer is valid until the next successful set_texture_filename or
// cleanup.
const char* TextureData::get_texture_filename() const {
    return texture_filename;
}

// ---- GPU state ----

void TextureData::set_loaded_in_gpu_memory_state(bool state) {
    loaded_in_gpu_memory = state;
}
bool TextureData::is_loaded_in_gpu_memory() const {
    return loaded_in_gpu_memory;
}

// Storing an id also counts as having brought the GPU copy up to date. The loaded flag is separate
// and must be set through set_loaded_in_gpu_memory_state.
int TextureData::set_opengl_texture_id(uint32_t id) {
    opengl_texture_id = id;
    gpu_update_pending = false;
    return 1;
}

int TextureData::get_gpu_memory_size() const {
    return gpu_memory_size;
}
int TextureData::get_gpu_memory_size_compressed() const {
    return gpu_memory_size_compressed;
}

// ---- size and format ----

// The image that answers size, format and pixmap questions.
static const Image& front_image(const TextureData* t) {
    return t->get_num_layers() > 0 ? t->layers.layer_images[0] : t->image;
}

uint32_t TextureData::get_width() const {
    return front_image(this).get_width();
}
uint32_t TextureData::get_height() const {
    return front_image(this).get_height();
}
uint32_t TextureData::get_depth() const {
    return front_image(this).get_depth();
}

// The width of one face stands for the whole cubemap, which relies on the faces being square and
// equal in size.
uint32_t TextureData::get_cubemap_size() const {
    return cubemap_faces[CUBEMAP_FACE_POSITIVE_X].image.get_width();
}

PIXEL_FORMAT TextureData::get_pixel_format() const {
    if (get_num_layers() > 0) return layers.layer_images[0].get_pixel_format();
    if (type == TEXTURE_TYPE_CUBEMAP) return cubemap_faces[CUBEMAP_FACE_POSITIVE_X].image.get_pixel_format();
    return image.get_pixel_format();
}

int TextureData::get_pixel_format_size() const {
    return front_image(this).get_pixel_format_size();
}
int TextureData::get_type() const {
    return type;
}

// ---- pixmaps ----

uint8_t* TextureData::get_pixmap_u8_ptr() const {
    return front_image(this).get_u8_ptr();
}
float* TextureData::get_pixmap_f32_ptr() const {
    return front_image(this).get_f32_ptr();
}

// The pixel format picks which of the two typed buffers is returned, so callers must check the
// format before casting the result.
void* TextureData::get_pixmap_ptr() const {
    if (pixel_format_is_u8(get_pixel_format())) return get_pixmap_u8_ptr();
    return get_pixmap_f32_ptr();
}

void TextureData::set_pixmap_u8_ptr(unsigned char* pixels) {
    image.set_u8_ptr(pixels);
}
void TextureData::set_pixmap_f32_ptr(float* pixels) {
    image.set_f32_ptr(pixels);
}

// A missing array counts as 0 layers whatever num_layers says. The index checks in the layer
// getters rely on this to avoid reading through null.
uint32_t TextureData::get_num_layers() const {
    return layers.layer_images ? layers.num_layers : 0;
}

uint8_t* TextureData::get_layer_pixmap_u8_ptr(uint32_t i) const {
    return i < get_num_layers() ? layers.layer_images[i].get_u8_ptr() : nullptr;
}

float* TextureData::get_layer_pixmap_f32_ptr(uint32_t i) const {
    return i < get_num_layers() ? layers.layer_images[i].get_f32_ptr() : nullptr;
}

// The format of layer 0 decides for every layer, so the layers are expected to share one format.
// An index out of range gives null through the getters called here.
void* TextureData::get_layer_pixmap_ptr(uint32_t i) const {
    if (pixel_format_is_u8(get_pixel_format())) return get_layer_pixmap_u8_ptr(i);
    return get_layer_pixmap_f32_ptr(i);
}

// For a cubemap or an array the results of the single images are dropped and 1 is returned; a
// plain texture returns its image's own result.
int TextureData::update_pixel_format(PIXEL_FORMAT format) {
    if (type == TEXTURE_TYPE_CUBEMAP) {
        for (TextureCubeMapFace& face : cubemap_faces)
            face.image.update_pixel_format(format);
        return 1;
    }
    const uint32_t n = get_num_layers();
    if (n > 0) {
        for (uint32_t i = 0; i < n; ++i)
            layers.layer_images[i].update_pixel_format(format);
        return 1;
    }
    return image.update_pixel_format(format);
}

int TextureData::fill_with_noise(uint32_t count, const vec4& background, const vec4& color, uint32_t seed) {
    return image.fill_with_noise(count, background, color, seed);
}

// ---- mipmaps ----

int mip_level_count(uint32_t width, uint32_t height) {
    int n = 0;
    while (width || height) {
        width >>= 1;
        height >>= 1;
        ++n;
    }
    return n;
}

int TextureData::get_max_number_of_mipmaps() const {
    return mip_level_count(get_width(), get_height());
}

void TextureData::set_mipmap_levels(int base, int max) {
    mipmap_base_level = base;
    mipmap_max_level = max;
}

int TextureData::get_mipmap_base_level() const {
    return mipmap_base_level;
}
int TextureData::get_mipmap_max_level() const {
    return mipmap_max_level;
}

// ---- compression ----

void TextureData::set_gpu_compression_state(bool state) {
    gpu_compression_state = state;
}
bool TextureData::get_gpu_compression_state() const {
    return gpu_compression_state;
}
void TextureData::set_s3tc_compression_state(bool state) {
    s3tc_compression_state = state;
}
bool TextureData::get_s3tc_compression_state() const {
    return s3tc_compression_state;
}

// Null changes nothing and returns 0. An empty name clears the stored format but leaves the
// compression state as it was, while any other name also switches compression on.
int TextureData::set_compression_format(const char* name) {
    if (!name) return 0;
    memset(compression_format, 0, sizeof(compression_format));
    if (*name) {
        snprintf(compression_format, sizeof(compression_format), "%s", name);
        gpu_compression_state = true;
    }
    return 1;
}

const char* TextureData::get_compression_format() const {
    return compression_format;
}

// ---- clean-up ----

void TextureData::cleanup_cubemap_data() {
    for (TextureCubeMapFace& face : cubemap_faces)
        face.image.cleanup();
}

// Frees CPU memory only: the GPU texture id is left untouched, so the GPU texture has to be
// released separately.
void TextureData::cleanup() {
    cleanup_cubemap_data();
    image.cleanup();
    layers.cleanup();
    free(texture_filename);
    texture_filename = nullptr;
}

} // namespace ksc

namespace ksc {
namespace texture_gpu_reads {

namespace {

// A context's frame number and whether its current frame sampled a shared record. Numbers come from
// one count, so a context made at the address of one that ended starts past that one's reads.
struct Frame {
    // 0 marks an entry that has no number yet; real numbers start at 1.
    uint64_t number = 0;
    bool reads = false;
};

struct Table {
    std::mutex lock;
    // Shared by readers and writers of all records, so each wait rechecks its own condition and
    // each change wakes everyone.
    std::condition_variable changed;
    std::unordered_map<const void*, Frame> frames;
    uint64_t last_number = 0;
};

Table& table() {
    static Table* t = new Table; // left to the process: render threads may end after static clean-up
    return *t;
}

// The context whose frames this thread shows, known to the table.
thread_local const void* t_shown = nullptr;

// Set by the first read: until then no context has anything to finish at its frame's end.
std::atomic<bool> g_any_read{false};

// A context that never ends its frame (a window whose script waits on the writer's own thread, or
// one that draws no frames) holds a writer up this long at most, then the write goes on.
constexpr std::chrono::seconds WAIT_LIMIT{2};

// The caller must hold the table lock. A read noted at frame 7 blocks while its context is still
// at 7; once frame_done moves it to, say, 9, the read is over. A context no longer in the table
// counts as done. The writer's own context is skipped, since waiting for its own frame would stall
// it.
bool others_done(Table& t, const TextureData* texture, const void* context) {
    for (const auto& read : texture->gpu_reads) {
        if (read.first == context) continue;
        const auto it = t.frames.find(read.first);
        if (it != t.frames.end() && it->second.number <= read.second) return false;
    }
    return true;
}

} // namespace

void begin_read(TextureData* texture, const void* context) {
    if (!texture || !context) return;
    Table& t = table();
    std::unique_lock<std::mutex> hold(t.lock);
    const auto found = t.frames.find(context);
    if (found == t.frames.end()) {
        // A context that shows no frames (a worker's) has no frame end to wait for: only a write in
        // progress is waited for.
        t.changed.wait_for(hold, WAIT_LIMIT, [&] { return !texture->gpu_writing; });
        return;
    }
    g_any_read.store(true, std::memory_order_relaxed);
    // The wait below releases the lock, but this reference survives inserts by other threads
    // because unordered_map does not move its elements. Only erasing the entry would end it, so a
    // context must not be forgotten during its own begin_read.
    Frame& frame = found->second;
    frame.reads = true;
    auto mine = [&] {
        return std::find_if(
            texture->gpu_reads.begin(), texture->gpu_reads.end(),
            [context](const std::pair<const void*, uint64_t>& r) { return r.first == context; });
    };
    auto it = mine();
    // A frame that sampled the record already is waited for by the writer: it goes on.
    if (it != texture->gpu_reads.end() && it->second == frame.number) return;
    t.changed.wait_for(hold, WAIT_LIMIT, [&] { return !texture->gpu_writing; });
    // Searched again because a writer may have erased entries while the lock was released, which
    // invalidates the earlier iterator.
    it = mine();
    if (it != texture->gpu_reads.end())
        it->second = frame.number;
    else
        texture->gpu_reads.emplace_back(context, frame.number);
}

void begin_write(TextureData* texture, const void* context) {
    if (!texture) return;
    Table& t = table();
    std::unique_lock<std::mutex> hold(t.lock);
    // One deadline covers both waits, so a writer is held up for about 2 seconds in total, not 2
    // for each.
    const auto limit = std::chrono::steady_clock::now() + WAIT_LIMIT;
    t.changed.wait_until(hold, limit, [&] { return !texture->gpu_writing; });
    // Raised before waiting for readers, so that frames which have not yet sampled the record stop
    // in begin_read instead of adding to the wait.
    texture->gpu_writing = true;
    t.changed.wait_until(hold, limit, [&] { return others_done(t, texture, context); });
    // Reads of ended frames are forgotten; those of frames still running (past the limit) stay.
    auto& reads = texture->gpu_reads;
    reads.erase(std::remove_if(reads.begin(), reads.end(),
                               [&](const std::pair<const void*, uint64_t>& r) {
                                   const auto it = t.frames.find(r.first);
                                   return it == t.frames.end() || it->second.number > r.second;
                               }),
                reads.end());
}

// Must follow every begin_write, or later readers and writers of the record each wait out the full
// limit. The flag changes under the lock so that a waiter cannot miss it between its check and its
// sleep.
void end_write(TextureData* texture) {
    if (!texture) return;
    Table& t = table();
    {
        std::lock_guard<std::mutex> hold(t.lock);
        texture->gpu_writing = false;
    }
    t.changed.notify_all();
}

// Adds the context to the table, which is what makes begin_read record its reads. The thread-local
// pointer lets repeated calls for the same context return without taking the lock.
void shows_frames(const void* context) {
    if (!context || t_shown == context) return;
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    Frame& frame = t.frames[context];
    if (frame.number == 0) frame.number = ++t.last_number;
    t_shown = context;
}

bool frame_has_reads(const void* context) {
    shows_frames(context);
    // Relaxed order is enough because the flag only allows a shortcut; the frame data itself is
    // read under the lock.
    if (!g_any_read.load(std::memory_order_relaxed)) return false;
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    const auto it = t.frames.find(context);
    return it != t.frames.end() && it->second.reads;
}

// The new number is higher than any handed out before, so every read this context noted earlier
// now counts as finished and waiting writers can go on.
void frame_done(const void* context) {
    if (!g_any_read.load(std::memory_order_relaxed)) return;
    Table& t = table();
    {
        std::lock_guard<std::mutex> hold(t.lock);
        const auto it = t.frames.find(context);
        if (it == t.frames.end()) return;
        it->second.number = ++t.last_number;
        it->second.reads = false;
    }
    t.changed.notify_all();
}

// Removing the entry releases writers waiting on this context. Only the calling thread's shown
// context is reset, so this belongs on the thread that showed the frames.
void forget(const void* context) {
    if (t_shown == context) t_shown = nullptr;
    Table& t = table();
    {
        std::lock_guard<std::mutex> hold(t.lock);
        t.frames.erase(context);
    }
    t.changed.notify_all();
}

} // namespace texture_gpu_reads
} // namespace ksc
