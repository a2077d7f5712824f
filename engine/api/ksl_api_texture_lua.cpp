// The kz_texture wrappers the generator cannot make: encoded images handed over as Lua strings,
// whose length the call checks the script's byte count against, and the keyed zip loader.
#include "ksl_api_modules.h"
#include "ksl_api_texture.h"

#include "ksl_utils.h"

#include <string>

namespace ksl {

namespace {

// The bytes of the string argument 1 when `size` of them are there; null (after a line when the
// count reaches past the string) otherwise.
unsigned char* image_bytes(lua_State* state, unsigned int size, const char* who) {
    std::size_t length = 0;
    const char* bytes = api::read_bytes(state, 1, &length);
    if (!bytes) return nullptr;
    if (size > length) {
        Utils::tracef_error("*** %s: %u bytes asked of a buffer of %zu", who, size, length);
        return nullptr;
    }
    return reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
}

} // namespace

// 1 encoded image (string), 2 size in bytes, 3 pixel format.
int LuaLibKslTexture::create_from_memory(lua_State* state) {
    const unsigned int size = api::read_uint_clamped(state, 2);
    unsigned char* bytes = image_bytes(state, size, "texture.create_from_memory");
    int id = 0;
    std::size_t length = 0;
    // Not a string: the texture manager refuses the null buffer with its line.
    if (bytes || !api::read_bytes(state, 1, &length))
        ksl_texture_create_from_memory(0, &id, bytes, size, api::read_int(state, 3), false, false, false,
                                       false);
    return api::push_int(state, id);
}

// 1 encoded image (string), 2 size in bytes, 3 upload, 4 pixel format, 5 spare value, 6 mipmaps,
// 7 compression format.
int LuaLibKslTexture::create_from_buffer(lua_State* state) {
    const unsigned int size = static_cast<unsigned int>(api::read_int(state, 2));
    unsigned char* bytes = image_bytes(state, size, "texture.create_from_buffer");
    int id = 0;
    ksl_texture_create_from_buffer(0, &id, bytes, size, api::read_flag(state, 3), api::read_int(state, 4),
                                   api::read_uint(state, 5), false, api::read_flag(state, 6),
                                   api::read_string(state, 7), true, nullptr, 0);
    return api::push_int(state, id);
}

// As create_from_zip_file, then 8 key (string; none when missing or empty).
int LuaLibKslTexture::create_from_zip_file_v2(lua_State* state) {
    // A copy: deciphering is handed the key as writable memory.
    const char* key_arg = api::read_string(state, 8);
    std::string key = key_arg ? key_arg : "";
    int id = 0;
    ksl_texture_create_from_zip_file_v1(
        0, &id, api::read_string(state, 1), api::read_string(state, 2), api::read_flag(state, 3),
        api::read_int(state, 4), api::read_uint_clamped(state, 5), false, api::read_flag(state, 6),
        api::read_string(state, 7), true, key.empty() ? nullptr : reinterpret_cast<unsigned char*>(&key[0]),
        static_cast<unsigned int>(key.size()));
    return api::push_int(state, id);
}

} // namespace ksl

namespace ksl {

// 1 texture, 2 noise texels, 3 seed, 4-7 background colour, 8-11 noise colour.
int LuaLibKslTexture::fill_with_noise(lua_State* state) {
    float background[4];
    float color[4];
    api::read_floats(state, 4, background, 4);
    api::read_floats(state, 8, color, 4);
    ksl_texture_fill_with_noise(0, api::read_int(state, 1), api::read_uint_clamped(state, 2), background,
                                color, api::read_uint_clamped(state, 3));
    return 0;
}

// 1 texture, 2-4 key colour (its alpha is 0), 5 tolerance.
int LuaLibKslTexture::update_alpha_channel_binary(lua_State* state) {
    float color[4] = {};
    api::read_floats(state, 2, color, 3);
    ksl_texture_update_alpha_channel_binary(0, api::read_int(state, 1), color, api::read_float(state, 5));
    return 0;
}

// 1 texture, 2 pixels (string), 3 size in bytes: the size must be within the string, and the call
// checks it against the texture.
int LuaLibKslTexture::update_gpu_memory_from_buffer(lua_State* state) {
    const unsigned int size = api::read_uint_clamped(state, 3);
    std::size_t length = 0;
    const char* bytes = api::read_bytes(state, 2, &length);
    if (bytes && size > length) {
        Utils::tracef_error("*** texture.update_gpu_memory_from_buffer: %u bytes asked of a buffer of %zu",
                            size, length);
        return 0;
    }
    ksl_texture_update_gpu_memory_from_buffer(0, api::read_int(state, 1), const_cast<char*>(bytes), size);
    return 0;
}

// 1 texture, 2 file name, 3 flip, 4 image type, 5 options, 6 read back.
int LuaLibKslTexture::write_to_file_v5(lua_State* state) {
    ksl_texture_write_to_file(0, api::read_int(state, 1), api::read_string(state, 2),
                              api::read_flag(state, 6), api::read_flag(state, 3), api::read_string(state, 4),
                              api::read_string(state, 5));
    return 0;
}

} // namespace ksl
