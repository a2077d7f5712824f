/*
 * Lends raw memory to scripts and moves data in and out of it at byte offsets. The three create
 * calls obtain bytes from calloc, a file or a zip entry and pass them to record, which files them
 * with the engine core; from then on the core owns them until a kill call. The access calls work
 * on bare pointers and never consult those records, so offsets and sizes must be right before they
 * get here. Nothing can be created without an engine core.
 */
#include "api/utils/ksl_api_utils_buffer.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"

#include "base/ksc_limits.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include <cstdlib>
#include <cstring>

namespace {

// The kind travels with the record and decides which function releases the bytes, so each create
// call must pass the kind that matches its allocator.
constexpr int kKindZeroed = 4;
constexpr int kKindFile = 2;
constexpr int kKindZip = 3;

// Files the bytes with the engine core, or frees them when it cannot.
unsigned char* record(unsigned char* data, unsigned size, int kind) {
    // Ownership passes to the core only when the add succeeds. Otherwise the bytes are released
    // here by the function that pairs with their allocator, and the null result tells the caller
    // that its pointer is gone.
    ksl::CoreServices* core = ksl::api::core();
    if (core && core->memory_buffer_add(data, size, kind)) return data;
    if (kind == kKindZeroed)
        free(data);
    else if (kind == kKindFile)
        ksc::utils::file_content_free(data);
    else
        ksc::utils::zip_free(data);
    return nullptr;
}

// Only null pointers are caught. The caller must make sure that offset + 4 * count stays within
// the buffer: three floats at offset 5 read bytes 5 to 16.
int read_floats(unsigned char* data, unsigned offset, float* values, unsigned count) {
    if (!data || !values) return 0;
    // memcpy allows any offset; reading through a float pointer would need an aligned address.
    memcpy(values, data + offset, count * sizeof(float));
    return 1;
}

int write_floats(unsigned char* data, unsigned offset, const float* values, unsigned count) {
    if (!data || !values) return 0;
    memcpy(data + offset, values, count * sizeof(float));
    return 1;
}

// Needs position < size, which both callers check, since size - position would wrap around
// otherwise. With the five bytes "ab\ncd", position 0 gives 2, position 2 gives 0 (an empty line)
// and position 3 gives 2, the end standing in for the line feed.
unsigned line_bytes(const unsigned char* data, unsigned size, unsigned position) {
    const void* feed = memchr(data + position, '\n', size - position);
    return feed ? static_cast<unsigned>(static_cast<const unsigned char*>(feed) - (data + position))
                : size - position;
}

} // namespace

unsigned char* ksl_utils_buffer_create(unsigned size) {
    // The core is checked first so that no memory is allocated which could not be recorded.
    if (size == 0 || !ksl::api::core()) return nullptr;
    // The size comes from a script, so it is held against the limit before any memory is
    // requested.
    if (!ksc::count_allowed("buffer_create", "bytes", size, ksc::SCRIPT_BUFFER_MAX_BYTES)) return nullptr;
    // calloc hands large sizes out as untouched zero pages.
    unsigned char* data = static_cast<unsigned char*>(calloc(size, 1));
    return data ? record(data, size, kKindZeroed) : nullptr;
}

unsigned char* ksl_utils_file_buffer_create(const char* path, unsigned* size) {
    // Cleared up front, so every failing path below leaves 0 in it.
    if (size) *size = 0;
    if (!path || !ksl::api::core()) return nullptr;
    unsigned n = 0;
    unsigned char* data = ksc::utils::file_content_read(path, &n);
    if (!data || n == 0) {
        ksc::utils::file_content_free(data);
        return nullptr;
    }
    // record may have released the bytes, so its result replaces the pointer, and the size is
    // reported only if that is not null.
    data = record(data, n, kKindFile);
    if (data && size) *size = n;
    return data;
}

// Unlike the file variant, this one insists on `size` and leaves it unchanged on failure.
unsigned char* ksl_utils_zip_buffer_create(const char* zip_name, const char* file_name, unsigned* size) {
    ksl::CoreServices* core = ksl::api::core();
    if (!zip_name || !file_name || !size || !core) return nullptr;
    unsigned n = 0;
    unsigned char* data = core->get_buffer_from_main_scene_zip_data(zip_name, file_name, &n);
    if (!data || n == 0) {
        // These bytes were never recorded, so they go straight back to the core that supplied
        // them.
        if (data) core->free_zip_buffer(data);
        return nullptr;
    }
    data = record(data, n, kKindZip);
    if (data) *size = n;
    return data;
}

int ksl_utils_buffer_kill(unsigned char* data) {
    if (!data) return 0;
    // The result is 1 for every non-null pointer, even if no record held it, so it does not prove
    // that something was freed.
    if (ksl::CoreServices* core = ksl::api::core()) core->memory_buffer_del(data);
    return 1;
}

int ksl_utils_file_buffer_kill(unsigned char* data) {
    // The recorded kind selects the release function, so the three kill calls are interchangeable.
    return ksl_utils_buffer_kill(data);
}

int ksl_utils_zip_buffer_kill(unsigned char* data) {
    return ksl_utils_buffer_kill(data);
}

int ksl_utils_buffer_to_file(unsigned char* data, unsigned size, const char* path) {
    // `size` is not compared with the recorded one; it must not exceed the buffer.
    if (!data || !path) return 0;
    return ksc::utils::file_content_write(path, data, size, true) ? 1 : 0;
}

int ksl_utils_zip_to_file(const char* zip_name, const char* file_name, const char* output_path) {
    ksl::CoreServices* core = ksl::api::core();
    if (!zip_name || !file_name || !output_path || !core) return 0;
    unsigned n = 0;
    unsigned char* data = core->get_buffer_from_main_scene_zip_data(zip_name, file_name, &n);
    if (!data) return 0;
    // The entry is only borrowed for the write and never recorded, so it is freed below whether or
    // not the write succeeded. An entry of 0 bytes creates no file and gives 0.
    const int written = n ? ksl_utils_buffer_to_file(data, n, output_path) : 0;
    core->free_zip_buffer(data);
    return written;
}

int ksl_utils_buffer_copy(unsigned char* src, unsigned src_offset, unsigned char* dst, unsigned dst_offset,
                          unsigned size) {
    if (!src || !dst) return 0;
    // memmove lets the ranges overlap, as when 8 bytes move from offset 0 to offset 4 of the same
    // buffer.
    memmove(dst + dst_offset, src + src_offset, size);
    return 1;
}

int ksl_utils_buffer_read_byte(unsigned char* data, unsigned offset, unsigned char* value) {
    if (!data || !value) return 0;
    *value = data[offset];
    return 1;
}

int ksl_utils_buffer_write_byte(unsigned char* data, unsigned offset, unsigned char value) {
    if (!data) return 0;
    data[offset] = value;
    return 1;
}

int ksl_utils_buffer_read_u32(unsigned char* data, unsigned offset, unsigned* value) {
    if (!data || !value) return 0;
    // Copied byte by byte, so the offset may be unaligned, and the value follows the machine's
    // order: 01 00 00 00 reads as 1 on a little-endian one.
    memcpy(value, data + offset, sizeof(unsigned));
    return 1;
}

int ksl_utils_buffer_write_u32(unsigned char* data, unsigned offset, unsigned value) {
    if (!data) return 0;
    memcpy(data + offset, &value, sizeof(unsigned));
    return 1;
}

int ksl_utils_buffer_read_1f(unsigned char* data, unsigned offset, float* values) {
    return read_floats(data, offset, values, 1);
}
int ksl_utils_buffer_read_2f(unsigned char* data, unsigned offset, float* values) {
    return read_floats(data, offset, values, 2);
}
int ksl_utils_buffer_read_3f(unsigned char* data, unsigned offset, float* values) {
    return read_floats(data, offset, values, 3);
}
int ksl_utils_buffer_read_4f(unsigned char* data, unsigned offset, float* values) {
    return read_floats(data, offset, values, 4);
}
int ksl_utils_buffer_write_1f(unsigned char* data, unsigned offset, float value) {
    // The value is a parameter, so its address is never null and only `data` can make this fail.
    return write_floats(data, offset, &value, 1);
}
int ksl_utils_buffer_write_2f(unsigned char* data, unsigned offset, float* values) {
    return write_floats(data, offset, values, 2);
}
int ksl_utils_buffer_write_3f(unsigned char* data, unsigned offset, float* values) {
    return write_floats(data, offset, values, 3);
}
int ksl_utils_buffer_write_4f(unsigned char* data, unsigned offset, float* values) {
    return write_floats(data, offset, values, 4);
}

int ksl_utils_buffer_write_string(unsigned char* data, unsigned offset, const char* text, unsigned max_count,
                                  unsigned* written) {
    if (!data || !text || !written) return 0;
    // Stops at the terminator or at max_count, whichever comes first: "hello" with max_count 3
    // writes "hel" and reports 3.
    const size_t length = strnlen(text, max_count);
    memcpy(data + offset, text, length);
    *written = static_cast<unsigned>(length);
    return 1;
}

int ksl_utils_buffer_read_string(unsigned char* data, unsigned offset, char* text, unsigned max_count,
                                 unsigned* count) {
    if (!data || !count) return 0;
    const char* at = reinterpret_cast<const char*>(data + offset);
    // This is the length query: a script asks first, provides the room and calls again with
    // `text`. strlen has no bound here, so a zero byte must follow within the buffer.
    if (!text) {
        *count = static_cast<unsigned>(strlen(at));
        return 1;
    }
    const size_t length = strnlen(at, max_count);
    memcpy(text, at, length);
    *count = static_cast<unsigned>(length);
    return 1;
}

int ksl_utils_buffer_read_line_len(unsigned char* data, unsigned size, unsigned position, unsigned* length) {
    if (!data || !length || position >= size) return 0;
    *length = line_bytes(data, size, position) + 1;
    return 1;
}

int ksl_utils_buffer_read_line(unsigned char* data, unsigned size, unsigned position, char* line) {
    if (!data || !line || position >= size) return 0;
    // An empty line copies nothing, so the caller has to terminate `line` itself, using the length
    // reported above less 1.
    memcpy(line, data + position, line_bytes(data, size, position));
    return 1;
}
