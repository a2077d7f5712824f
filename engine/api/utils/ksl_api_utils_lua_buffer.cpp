// The kz_utils wrappers of byte buffers and of the digests of buffers. A script's buffer is a bare
// pointer, so every access is first checked against the buffers the engine core records: a range
// outside them is refused with the failure values instead of reaching memory.
#include "api/utils/ksl_api_utils_lua.h"

#include "api/utils/ksl_api_utils_buffer.h"
#include "api/utils/ksl_api_utils_digest.h"
#include "api/utils/ksl_api_utils_files.h"
#include "api/utils/ksl_api_utils_queues.h"
#include "api/utils/ksl_api_utils_shared.h"
#include "api/utils/ksl_api_utils_scripts.h"
#include "api/utils/ksl_api_utils_global_array.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace ksl {

using api::push_int;
using api::push_string;

namespace {

// A non-negative integer argument that fits 32 bits.
bool read_count(lua_State* state, int index, unsigned* out) {
    int is_integer = 0;
    const lua_Integer value = lua_tointegerx(state, index, &is_integer);
    if (!is_integer) {
        api::read_int(state, index); // tells a missing or wrongly typed count
        return false;
    }
    if (value < 0 || value > static_cast<lua_Integer>(UINT_MAX)) return false;
    *out = static_cast<unsigned>(value);
    return true;
}

// The buffer (argument `index`) when its offset (the next argument) and `width` bytes from there lie
// inside a recorded buffer.
unsigned char* buffer_at(lua_State* state, int index, unsigned width, unsigned* offset) {
    unsigned char* data = static_cast<unsigned char*>(api::read_pointer(state, index));
    if (!data || !read_count(state, index + 1, offset)) return nullptr;
    return ksl_utils_buffer_check(data, *offset, width) ? data : nullptr;
}

// The buffer and its size (arguments 1 and 2) when the whole range is recorded.
unsigned char* sized_buffer(lua_State* state, unsigned* size) {
    unsigned char* data = static_cast<unsigned char*>(api::read_pointer(state, 1));
    if (!data || !read_count(state, 2, size)) return nullptr;
    return ksl_utils_buffer_check(data, 0, *size) ? data : nullptr;
}

int push_floats(lua_State* state, const float* values, int count) {
    return api::push_floats(state, values, count);
}

template <int (*Read)(unsigned char*, unsigned, float*), int Count> int read_floats(lua_State* state) {
    float values[4] = {};
    unsigned offset = 0;
    if (unsigned char* data = buffer_at(state, 1, Count * sizeof(float), &offset)) Read(data, offset, values);
    return push_floats(state, values, Count);
}

template <int (*Write)(unsigned char*, unsigned, float*), int Count> int write_floats(lua_State* state) {
    float values[4] = {};
    api::read_floats(state, 3, values, Count);
    unsigned offset = 0;
    if (unsigned char* data = buffer_at(state, 1, Count * sizeof(float), &offset))
        Write(data, offset, values);
    return 0;
}

template <int (*Digest)(unsigned char*, unsigned, unsigned char*, char*), int HexChars>
int buffer_digest(lua_State* state) {
    char hex[HexChars + 1] = {};
    unsigned size = 0;
    if (unsigned char* data = sized_buffer(state, &size)) Digest(data, size, nullptr, hex);
    return push_string(state, hex);
}

} // namespace

int LuaLibKslUtils::zip_buffer_kill(lua_State* state) {
    ksl_utils_buffer_kill(static_cast<unsigned char*>(api::read_pointer(state, 1)));
    return 0;
}

int LuaLibKslUtils::buffer_to_file(lua_State* state) {
    unsigned size = 0;
    unsigned char* data = sized_buffer(state, &size);
    return push_int(state, data ? ksl_utils_buffer_to_file(data, size, api::read_string_only(state, 3)) : 0);
}

int LuaLibKslUtils::buffer_copy(lua_State* state) {
    unsigned size = 0, src_offset = 0, dst_offset = 0;
    if (!read_count(state, 5, &size)) return 0;
    unsigned char* src = buffer_at(state, 1, size, &src_offset);
    unsigned char* dst = buffer_at(state, 3, size, &dst_offset);
    if (src && dst) ksl_utils_buffer_copy(src, src_offset, dst, dst_offset, size);
    return 0;
}

int LuaLibKslUtils::buffer_read_byte(lua_State* state) {
    unsigned char value = 0;
    unsigned offset = 0;
    if (unsigned char* data = buffer_at(state, 1, 1, &offset))
        ksl_utils_buffer_read_byte(data, offset, &value);
    return push_int(state, value);
}

int LuaLibKslUtils::buffer_write_byte(lua_State* state) {
    unsigned offset = 0;
    if (unsigned char* data = buffer_at(state, 1, 1, &offset))
        ksl_utils_buffer_write_byte(data, offset, static_cast<unsigned char>(api::read_int(state, 3)));
    return 0;
}

int LuaLibKslUtils::buffer_read_u32(lua_State* state) {
    unsigned value = 0, offset = 0;
    if (unsigned char* data = buffer_at(state, 1, 4, &offset))
        ksl_utils_buffer_read_u32(data, offset, &value);
    return api::push_uint(state, value);
}

int LuaLibKslUtils::buffer_write_u32(lua_State* state) {
    unsigned offset = 0;
    if (unsigned char* data = buffer_at(state, 1, 4, &offset))
        ksl_utils_buffer_write_u32(data, offset, static_cast<unsigned>(api::read_uint64(state, 3)));
    return 0;
}

int LuaLibKslUtils::buffer_write_string(lua_State* state) {
    unsigned offset = 0, max_count = 0, written = 0;
    size_t length = 0;
    const char* text = api::read_bytes(state, 3, &length);
    if (!text || !read_count(state, 4, &max_count)) return push_int(state, 0);
    const unsigned count = length < max_count ? static_cast<unsigned>(length) : max_count;
    if (unsigned char* data = buffer_at(state, 1, count, &offset))
        ksl_utils_buffer_write_string(data, offset, text, count, &written);
    return push_int(state, static_cast<int>(written));
}

int LuaLibKslUtils::buffer_read_string(lua_State* state) {
    unsigned offset = 0, max_count = 0, count = 0;
    unsigned char* data = static_cast<unsigned char*>(api::read_pointer(state, 1));
    unsigned long long room = 0;
    std::string text;
    if (data && read_count(state, 2, &offset) && read_count(state, 3, &max_count) &&
        ksl_utils_buffer_room(data, &room) && offset <= room) {
        // Only the bytes up to the buffer's end are read, terminated or not.
        room -= offset;
        const unsigned limit = room < max_count ? static_cast<unsigned>(room) : max_count;
        if (limit > 0) {
            text.assign(limit, '\0');
            ksl_utils_buffer_read_string(data, offset, &text[0], limit, &count);
            text.resize(count);
        }
    }
    lua_pushlstring(state, text.data(), text.size());
    push_int(state, static_cast<int>(count));
    return 2;
}

int LuaLibKslUtils::buffer_read_line(lua_State* state) {
    unsigned size = 0, position = 0, step = 0;
    unsigned char* data = sized_buffer(state, &size);
    std::string line;
    if (data && read_count(state, 3, &position) &&
        ksl_utils_buffer_read_line_len(data, size, position, &step)) {
        line.assign(step, '\0');
        ksl_utils_buffer_read_line(data, size, position, &line[0]);
        line.resize(step - 1);
    } else {
        step = 0;
    }
    lua_pushlstring(state, line.data(), line.size());
    api::push_uint(state, step);
    return 2;
}

int LuaLibKslUtils::buffer_read_1f(lua_State* state) {
    return read_floats<ksl_utils_buffer_read_1f, 1>(state);
}
int LuaLibKslUtils::buffer_read_2f(lua_State* state) {
    return read_floats<ksl_utils_buffer_read_2f, 2>(state);
}
int LuaLibKslUtils::buffer_read_3f(lua_State* state) {
    return read_floats<ksl_utils_buffer_read_3f, 3>(state);
}
int LuaLibKslUtils::buffer_read_4f(lua_State* state) {
    return read_floats<ksl_utils_buffer_read_4f, 4>(state);
}
int LuaLibKslUtils::buffer_write_2f(lua_State* state) {
    return write_floats<ksl_utils_buffer_write_2f, 2>(state);
}
int LuaLibKslUtils::buffer_write_3f(lua_State* state) {
    return write_floats<ksl_utils_buffer_write_3f, 3>(state);
}
int LuaLibKslUtils::buffer_write_4f(lua_State* state) {
    return write_floats<ksl_utils_buffer_write_4f, 4>(state);
}

int LuaLibKslUtils::buffer_write_1f(lua_State* state) {
    unsigned offset = 0;
    if (unsigned char* data = buffer_at(state, 1, 4, &offset))
        ksl_utils_buffer_write_1f(data, offset, api::read_float(state, 3));
    return 0;
}

// ---- Digests of buffers ----

int LuaLibKslUtils::buffer_crc32(lua_State* state) {
    unsigned crc = 0, size = 0;
    char hex[9] = {};
    if (unsigned char* data = sized_buffer(state, &size))
        ksl_utils_calc_buffer_crc32_and_checksum(data, size, &crc, hex, nullptr, nullptr);
    api::push_uint(state, crc);
    push_string(state, hex);
    return 2;
}

int LuaLibKslUtils::buffer_checksum(lua_State* state) {
    unsigned sum = 0, fletcher = 0, size = 0;
    if (unsigned char* data = sized_buffer(state, &size))
        ksl_utils_calc_buffer_crc32_and_checksum(data, size, nullptr, nullptr, &sum, &fletcher);
    api::push_uint(state, sum);
    api::push_uint(state, fletcher);
    return 2;
}

int LuaLibKslUtils::buffer_md5(lua_State* state) {
    return buffer_digest<ksl_utils_calc_buffer_md5, 32>(state);
}
int LuaLibKslUtils::buffer_sha1(lua_State* state) {
    return buffer_digest<ksl_utils_calc_buffer_sha1, 40>(state);
}
int LuaLibKslUtils::buffer_sha256(lua_State* state) {
    return buffer_digest<ksl_utils_calc_buffer_sha256_v3, 64>(state);
}
int LuaLibKslUtils::buffer_sha256_v0(lua_State* state) {
    return buffer_digest<ksl_utils_calc_buffer_sha256, 64>(state);
}
int LuaLibKslUtils::buffer_sha512(lua_State* state) {
    return buffer_digest<ksl_utils_calc_buffer_sha512_v3, 128>(state);
}

int LuaLibKslUtils::hash_end(lua_State* state) {
    lua_pushinteger(state, static_cast<lua_Integer>(ksl_utils_hash_end()));
    return 1;
}

} // namespace ksl

namespace ksl {

// ---- Whole files and memory zips ----

// The first argument is not used.
int LuaLibKslUtils::file_read(lua_State* state) {
    unsigned size = 0;
    unsigned char* data = ksl_utils_file_read(api::read_string_only(state, 2), &size);
    // Pushed with its size: a file may hold zero bytes, and the size counts them all.
    if (data)
        lua_pushlstring(state, reinterpret_cast<const char*>(data), size);
    else
        lua_pushnil(state);
    ksl_utils_file_free_buffer(data);
    return 1 + api::push_uint(state, size);
}

int LuaLibKslUtils::file_write(lua_State* state) {
    // Every byte of the text, zero bytes included, as file_read answers them.
    size_t length = 0;
    const char* text = api::read_string_only(state, 2) ? lua_tolstring(state, 2, &length) : nullptr;
    return push_int(state, ksl_utils_file_write(api::read_string_only(state, 1),
                                                reinterpret_cast<unsigned char*>(const_cast<char*>(text)),
                                                length > UINT_MAX ? 0 : static_cast<unsigned>(length)));
}

int LuaLibKslUtils::memory_zip_open(lua_State* state) {
    const char* key = api::read_string_only(state, 2);
    const size_t length = key ? strlen(key) : 0;
    return push_int(state, ksl_utils_memory_zip_open(api::read_string_only(state, 1),
                                                     reinterpret_cast<unsigned char*>(const_cast<char*>(key)),
                                                     length > UINT_MAX ? 0 : static_cast<unsigned>(length)));
}

} // namespace ksl

namespace ksl {

// A buffer of 256 zeroed bytes read with a size of 255: the text always ends inside it.
int LuaLibKslUtils::network_message_pop(lua_State* state) {
    char text[256] = {};
    unsigned length = 0;
    ksl_utils_network_messages_pop(text, 255, &length);
    api::push_uint(state, length);
    lua_pushlstring(state, text, length);
    return 2;
}

} // namespace ksl

namespace ksl {

// ---- Shared-variable texts: copied under the lock, nil when no variable has the name or id ----

namespace {

int push_shared_text(lua_State* state, bool by_id, bool element) {
    std::string text;
    const char* name = by_id ? nullptr : api::read_string_only(state, 1);
    const int id = by_id ? api::read_int(state, 1) : 0;
    unsigned element_index = 0;
    // An index outside the unsigned range is refused, never reduced onto an element.
    if (element && !api::read_uint_checked(state, 2, &element_index)) {
        lua_pushnil(state);
        return 1;
    }
    const long long index = element ? static_cast<long long>(element_index) : -1;
    if (api::shared_variable_copy_text(name, id, by_id, index, text))
        lua_pushlstring(state, text.data(), text.size());
    else
        lua_pushnil(state);
    return 1;
}

} // namespace

int LuaLibKslUtils::shared_variable_get_value_str(lua_State* state) {
    return push_shared_text(state, false, false);
}
int LuaLibKslUtils::shared_variable_get_value_str_v2(lua_State* state) {
    return push_shared_text(state, true, false);
}
int LuaLibKslUtils::shared_variable_get_array_value_str(lua_State* state) {
    return push_shared_text(state, false, true);
}
int LuaLibKslUtils::shared_variable_get_array_value_str_v2(lua_State* state) {
    return push_shared_text(state, true, true);
}

} // namespace ksl

namespace ksl {

// Only the bytes of a recorded buffer run.
int LuaLibKslUtils::execute_from_buffer(lua_State* state) {
    unsigned size = 0;
    unsigned char* data = sized_buffer(state, &size);
    return push_int(state, data ? ksl_utils_execute_from_buffer(0, data, size, 1) : 0);
}

} // namespace ksl

namespace ksl {

int LuaLibKslUtils::global_array_char_get(lua_State* state) {
    char text[4096] = {};
    unsigned index = 0;
    if (api::read_uint_checked(state, 1, &index))
        api::global_array_char_get_bounded(index, text, sizeof(text));
    return push_string(state, text);
}

} // namespace ksl
