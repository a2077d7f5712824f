// The kz_texture wrappers the generator cannot make: encoded images handed over as Lua strings,
// whose length the call checks the script's byte count against, and the keyed zip loader.
#include "api/gpu/ksl_api_texture.h"

#include "ksl_utils.h"
#include "api/common/ksl_api_video_texture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#define KSL_API_MODULE_NAME texture
#define KSL_API_MODULE_SUFFIX KSL_Texture
#define KSL_API_MODULE_CLASS LuaLibKslTexture
#define KSL_API_MODULE_ROWS "api/gpu/ksl_api_texture_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// The bytes of the string argument 1 when `size` of them are there; null (after a line when the
// count reaches past the string) otherwise.
// The size as the script gave it: a negative one is named as such, not as its unsigned wrap.
unsigned char* image_bytes(lua_State* state, long long size, const char* who) {
    std::size_t length = 0;
    const char* bytes = api::read_bytes(state, 1, &length);
    if (!bytes) return nullptr;
    if (size < 0 || static_cast<unsigned long long>(size) > length) {
        Utils::tracef_error("*** %s: %lld bytes asked of a buffer of %zu", who, size, length);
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
    const int asked = api::read_int(state, 2);
    unsigned char* bytes = image_bytes(state, asked, "texture.create_from_buffer");
    const unsigned int size = bytes ? static_cast<unsigned int>(asked) : 0;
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
    unsigned int texture_unit = 0;
    if (!api::read_uint_checked(state, 5, &texture_unit)) return api::push_int(state, 0);
    ksl_texture_create_from_zip_file_v1(0, &id, api::read_string(state, 1), api::read_string(state, 2),
                                        api::read_flag(state, 3), api::read_int(state, 4), texture_unit,
                                        false, api::read_flag(state, 6), api::read_string(state, 7), true,
                                        key.empty() ? nullptr : reinterpret_cast<unsigned char*>(&key[0]),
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

namespace ksl {

namespace {

// Six names from argument `first` on; a missing one stays null, which the C call refuses.
void read_faces(lua_State* state, int first, const char* names[6]) {
    for (int face = 0; face < 6; ++face)
        names[face] = api::read_string(state, first + face);
}

// The control points of a gradient: `count` positions and RGB colours from two tables.
struct Gradient {
    std::vector<int> positions;
    std::vector<unsigned char> colors;
};

// Reads a colour field as a number narrowed to float, truncated toward zero (negative values give 0)
// and cut to its low 8 bits.
unsigned char color_field(lua_State* state, int table, const char* field) {
    lua_getfield(state, table, field);
    int is_number = 0;
    const lua_Number value = lua_tonumberx(state, -1, &is_number);
    lua_pop(state, 1);
    const float f = is_number ? static_cast<float>(value) : 0.0f;
    if (!(f > 0.0f)) return 0;
    const double whole = f >= 4294967296.0f ? 4294967295.0 : static_cast<double>(f);
    return static_cast<unsigned char>(static_cast<uint32_t>(whole) & 0xFFu);
}

// Raises the Lua type error when a table is missing (count > 0 only), before anything is allocated:
// the error unwinds past this frame without running destructors.
// The entries of the table at `table`, counted up to `limit`.
int count_entries(lua_State* state, int table, int limit) {
    int n = 0;
    lua_pushnil(state);
    while (n < limit && lua_next(state, table)) {
        ++n;
        lua_pop(state, 1);
    }
    if (n == limit) lua_pop(state, 1);
    return n;
}

// False (after one line) when `count` outruns both tables: the arrays are sized by the count, so a
// huge one with small tables would ask for gigabytes the tables could never fill.
bool read_gradient(lua_State* state, int count, int positions_arg, Gradient* out, const char* who) {
    if (count <= 0) return true;
    api::check_table(state, positions_arg);
    api::check_table(state, positions_arg + 1);
    const int entries =
        std::max(count_entries(state, positions_arg, count), count_entries(state, positions_arg + 1, count));
    if (entries < count) {
        Utils::tracef_error("*** texture.%s: %d control points asked of tables of %d entries at most", who,
                            count, entries);
        return false;
    }
    out->positions.assign(static_cast<std::size_t>(count), 0);
    out->colors.assign(static_cast<std::size_t>(count) * 3, 0);
    int n = 0;
    lua_pushnil(state);
    while (lua_next(state, positions_arg)) {
        if (n < count)
            out->positions[static_cast<std::size_t>(n++)] = static_cast<int>(lua_tointeger(state, -1));
        lua_pop(state, 1);
    }
    const int colors_arg = positions_arg + 1;
    n = 0;
    lua_pushnil(state);
    while (lua_next(state, colors_arg)) {
        if (n < count && lua_istable(state, -1)) {
            const int value = lua_gettop(state);
            unsigned char* rgb = &out->colors[static_cast<std::size_t>(n++) * 3];
            rgb[0] = color_field(state, value, "x");
            rgb[1] = color_field(state, value, "y");
            rgb[2] = color_field(state, value, "z");
        }
        lua_pop(state, 1);
    }
    return true;
}

int generate_map(lua_State* state,
                 int (*generate)(int, int*, int*, int*, int, int, int, int, int*, unsigned char*),
                 const char* who) {
    const int count = api::read_int(state, 4);
    Gradient gradient;
    int ids[3] = {};
    if (read_gradient(state, count, 5, &gradient, who))
        generate(0, &ids[0], &ids[1], &ids[2], api::read_int(state, 1), api::read_int(state, 2),
                 api::read_int(state, 3), count,
                 gradient.positions.empty() ? nullptr : gradient.positions.data(),
                 gradient.colors.empty() ? nullptr : gradient.colors.data());
    for (int id : ids)
        api::push_int(state, id);
    return 3;
}

} // namespace

// 1-6 face file names, 7 pixel format, 8 absolute path, 9 mipmaps.
int LuaLibKslTexture::create_cube_from_file(lua_State* state) {
    const char* names[6];
    read_faces(state, 1, names);
    int id = 0;
    ksl_texture_cube_create_from_file(0, &id, names, api::read_int(state, 7), api::read_flag(state, 8),
                                      api::read_flag(state, 9));
    return api::push_int(state, id);
}

// 1 zip name, 2-7 face entry names, 8 pixel format, 9 mipmaps.
int LuaLibKslTexture::create_cube_from_zip_file(lua_State* state) {
    const char* names[6];
    read_faces(state, 2, names);
    int id = 0;
    ksl_texture_cube_create_from_zip_file(0, &id, api::read_string(state, 1), names, api::read_int(state, 8),
                                          api::read_flag(state, 9));
    return api::push_int(state, id);
}

// 1 library, 2 absolute path, 3-8 face data names, 9 pixel format.
int LuaLibKslTexture::create_cube_from_dynlib(lua_State* state) {
    const char* names[6];
    read_faces(state, 3, names);
    int id = 0;
    ksl_texture_cube_create_from_dynlib(0, api::read_string(state, 1), api::read_flag(state, 2), names, &id,
                                        api::read_int(state, 9));
    return api::push_int(state, id);
}

// 1 render target (read, not used), 2 texture unit: render target 0.
int LuaLibKslTexture::rt_color_unbind(lua_State* state) {
    KSL_C_Texture_Activate_RT_Color(0, 0, 0, api::read_int(state, 2));
    return 0;
}

int LuaLibKslTexture::rt_depth_unbind(lua_State* state) {
    KSL_C_Texture_Activate_RT_Depth(0, 0, api::read_int(state, 2));
    return 0;
}

// 1 gradient value, 2 control points, 3 positions table, 4 colours table.
int LuaLibKslTexture::heman_generate_color_gradient(lua_State* state) {
    const int count = api::read_int(state, 2);
    Gradient gradient;
    int id = 0;
    if (read_gradient(state, count, 3, &gradient, "heman_generate_color_gradient"))
        ksl_texture_heman_generate_color_gradient(0, &id, api::read_int(state, 1), count,
                                                  gradient.positions.empty() ? nullptr
                                                                             : gradient.positions.data(),
                                                  gradient.colors.empty() ? nullptr : gradient.colors.data());
    return api::push_int(state, id);
}

// 1-3 map values, 4 control points, 5 positions table, 6 colours table.
int LuaLibKslTexture::heman_generate_island_map(lua_State* state) {
    return generate_map(state, &ksl_texture_heman_generate_island_map, "heman_generate_island_map");
}

int LuaLibKslTexture::heman_generate_planet_map(lua_State* state) {
    return generate_map(state, &ksl_texture_heman_generate_planet_map, "heman_generate_planet_map");
}

} // namespace ksl
