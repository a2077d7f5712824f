// The Lua module kz_gpu_buffer: thin wrappers over the GPU-buffer calls, window id 0 throughout.
// Every read-back starts at 0, so a failed call pushes zeros.
#include "ksl_api_frame.h"
#include "ksl_api_gpu_buffer.h"
#include "ksl_api_lua_args.h"
#include "ksl_lua_modules.h"

#include <lua.hpp>

#include <iterator>

using namespace ksl::api;

namespace {

// Reads `count` floats into v[] (started at 0) and pushes them.
#define KSL_LUA_READ_FLOATS(fn, count, call)                                                                 \
    int fn(lua_State* L) {                                                                                   \
        float v[4] = {};                                                                                     \
        call;                                                                                                \
        for (int i = 0; i < count; ++i)                                                                      \
            lua_pushnumber(L, v[i]);                                                                         \
        return count;                                                                                        \
    }

// Unlike the other read-backs, this one starts at 0xFFFFFFFF, so if the call leaves value alone
// the script gets 4294967295 (with a 64-bit lua_Integer) and not 0. A real count of 0 can then be
// told apart from a call that wrote nothing.
int atomic_counter_get_value(lua_State* L) {
    unsigned int value = 0xFFFFFFFFu;
    // The offset is read as a signed int and cast, so it wraps modulo 2^32: -1 from Lua arrives as
    // 4294967295.
    ksl_gpu_buffer_atomic_counter_get_value(0, read_int(L, 1), static_cast<unsigned int>(read_int(L, 2)),
                                            &value);
    lua_pushinteger(L, value);
    return 1;
}

// Lua arguments are buffer id, offset and new value. The last two take the same wrapping cast as
// in the getter, so both functions turn a given script number into the same offset.
KSL_LUA_CALL(atomic_counter_set_value,
             ksl_gpu_buffer_atomic_counter_set_value(0, read_int(L, 1),
                                                     static_cast<unsigned int>(read_int(L, 2)),
                                                     static_cast<unsigned int>(read_int(L, 3))))
constexpr lua_CFunction bind = wrap_win0<&ksl_gpu_buffer_bind>;
// The second argument goes through read_uint_clamped, not the plain cast used for the atomic
// counter offsets. The two conversions are not interchangeable for negative numbers.
KSL_LUA_CALL(bind_base, ksl_gpu_buffer_bind_base(0, read_int(L, 1), read_uint_clamped(L, 2)))
KSL_LUA_CALL(bind_range,
             ksl_gpu_buffer_bind_range(0, read_int(L, 1), read_uint_clamped(L, 2), read_int(L, 3), read_uint_clamped(L, 4)))
constexpr lua_CFunction unbind = wrap_win0<&ksl_gpu_buffer_unbind>;
constexpr lua_CFunction unmap = wrap_win0<&ksl_gpu_buffer_unmap>;

int create(lua_State* L) {
    // The new id comes back through the pointer, and starting at 0 means the script receives 0
    // when the call writes no id.
    int id = 0;
    ksl_gpu_buffer_create(0, &id, read_string(L, 1), read_string(L, 2), read_uint_clamped(L, 3), read_string(L, 4));
    lua_pushinteger(L, id);
    return 1;
}

int create_from_uniform_block(lua_State* L) {
    int id = 0;
    // Argument 2 is read as an int here, while create reads a string in that position, so the two
    // argument lists cannot be swapped.
    ksl_gpu_buffer_create_uniform(0, &id, read_string(L, 1), read_int(L, 2), read_uint_clamped(L, 3),
                                  read_string(L, 4));
    lua_pushinteger(L, id);
    return 1;
}

// Shared tail of map and map_range: the script gets two results, address then size. Light userdata
// is a bare pointer that Lua neither owns nor collects, so its lifetime stays tied to the mapping.
// A null address still arrives as a userdata value, which is true in a Lua condition, not as nil.
int push_mapping(lua_State* L, void* address, unsigned int size) {
    lua_pushlightuserdata(L, address);
    lua_pushinteger(L, size);
    return 2;
}

int map(lua_State* L) {
    unsigned int size = 0;
    // The mapping call is a statement of its own because it fills size. Nested inside the
    // push_mapping call, size could be read before it was written, since C++ does not fix the
    // order in which arguments are evaluated.
    void* address = ksl_gpu_buffer_map(0, read_int(L, 1), read_string(L, 2), &size);
    return push_mapping(L, address, size);
}

int map_range(lua_State* L) {
    unsigned int size = 0;
    void* address = ksl_gpu_buffer_map_range(0, read_int(L, 1), read_uint_clamped(L, 2), read_uint_clamped(L, 3),
                                             read_string(L, 4), &size);
    return push_mapping(L, address, size);
}

// Byte offset for the set_value and get_value wrappers and for set_matrix4x4, fixed at argument 2.
// The cast wraps negatives, so -4 becomes 4294967292. The sub_data wrappers use read_uint_clamped
// for their offset instead.
unsigned int offset_arg(lua_State* L) {
    return static_cast<unsigned int>(read_int(L, 2));
}

// No matrix elements pass through Lua here: the source is chosen by an int and a string.
// set_value_4x4f is the variant that takes the numbers themselves.
KSL_LUA_CALL(set_matrix4x4, ksl_gpu_buffer_set_matrix4x4(0, read_int(L, 1), offset_arg(L), read_int(L, 3),
                                                         read_string(L, 4)))

int set_value_4x4f(lua_State* L) {
    // The array length and the count given to read_floats must stay equal, both 16.
    float m[16];
    read_floats(L, 3, m, 16);
    ksl_gpu_buffer_set_value_4x4f(0, read_int(L, 1), offset_arg(L), m);
    return 0;
}

// In the set_value wrappers from here on, values start at argument 3 with one stack slot per
// component, so the four-float versions read arguments 3 to 6.
KSL_LUA_CALL(set_value_1ui, ksl_gpu_buffer_set_value_1ui(0, read_int(L, 1), offset_arg(L), read_uint_clamped(L, 3)))
KSL_LUA_CALL(set_value_1ui64_bindless_texture,
             ksl_gpu_buffer_set_value_1ui64_bindless_texture(0, read_int(L, 1), offset_arg(L),
                                                             read_int(L, 3)))
KSL_LUA_CALL(set_value_1f, ksl_gpu_buffer_set_value_1f(0, read_int(L, 1), offset_arg(L), read_float(L, 3)))
KSL_LUA_CALL(set_value_2f, ksl_gpu_buffer_set_value_2f(0, read_int(L, 1), offset_arg(L), read_float(L, 3),
                                                       read_float(L, 4)))
KSL_LUA_CALL(set_value_3f, ksl_gpu_buffer_set_value_3f(0, read_int(L, 1), offset_arg(L), read_float(L, 3),
                                                       read_float(L, 4), read_float(L, 5)))
KSL_LUA_CALL(set_value_4f, ksl_gpu_buffer_set_value_4f(0, read_int(L, 1), offset_arg(L), read_float(L, 3),
                                                       read_float(L, 4), read_float(L, 5), read_float(L, 6)))
KSL_LUA_CALL(set_value_4f_v2,
             ksl_gpu_buffer_set_value_4f_v2(0, read_int(L, 1), offset_arg(L), read_float(L, 3),
                                            read_float(L, 4), read_float(L, 5), read_float(L, 6)))

KSL_LUA_READ_FLOATS(get_value_1f, 1, ksl_gpu_buffer_get_value_1f(0, read_int(L, 1), offset_arg(L), &v[0]))
KSL_LUA_READ_FLOATS(get_value_2f, 2,
                    ksl_gpu_buffer_get_value_2f(0, read_int(L, 1), offset_arg(L), &v[0], &v[1]))
KSL_LUA_READ_FLOATS(get_value_3f, 3,
                    ksl_gpu_buffer_get_value_3f(0, read_int(L, 1), offset_arg(L), &v[0], &v[1], &v[2]))
KSL_LUA_READ_FLOATS(get_value_4f, 4,
                    ksl_gpu_buffer_get_value_4f(0, read_int(L, 1), offset_arg(L), &v[0], &v[1], &v[2], &v[3]))
KSL_LUA_READ_FLOATS(sub_data_read_1f, 1,
                    ksl_gpu_buffer_sub_data_read_1f(0, read_int(L, 1), read_uint_clamped(L, 2), v))
KSL_LUA_READ_FLOATS(sub_data_read_2f, 2,
                    ksl_gpu_buffer_sub_data_read_2f(0, read_int(L, 1), read_uint_clamped(L, 2), v))
KSL_LUA_READ_FLOATS(sub_data_read_3f, 3,
                    ksl_gpu_buffer_sub_data_read_3f(0, read_int(L, 1), read_uint_clamped(L, 2), v))
KSL_LUA_READ_FLOATS(sub_data_read_4f, 4,
                    ksl_gpu_buffer_sub_data_read_4f(0, read_int(L, 1), read_uint_clamped(L, 2), v))

int sub_data_read_1ui(lua_State* L) {
    // Kept apart from the float macro so that the value stays an integer throughout. A float holds
    // only 24 significant bits and would turn 16777217 into 16777216.
    unsigned int value = 0;
    ksl_gpu_buffer_sub_data_read_1ui(0, read_int(L, 1), read_uint_clamped(L, 2), &value);
    lua_pushinteger(L, value);
    return 1;
}

int sub_data_write_1ui(lua_State* L) {
    unsigned int value = read_uint_clamped(L, 3);
    // The call takes the value by address, so it is first stored in a local, which lives only
    // until this function returns.
    ksl_gpu_buffer_sub_data_write_1ui(0, read_int(L, 1), read_uint_clamped(L, 2), &value);
    return 0;
}

// The floats from argument 3 on, written at the byte offset of argument 2.
template <int count, int (*write)(int, int, unsigned int, float*)> int write_floats(lua_State* L) {
    // Four slots are the upper limit for count. Unused ones stay 0: with count 3, v[3] is never
    // filled from Lua.
    float v[4] = {};
    read_floats(L, 3, v, count);
    // The int that write returns is dropped, and the script gets no results.
    write(0, read_int(L, 1), read_uint_clamped(L, 2), v);
    return 0;
}

// The count must match the number of floats the paired function reads from its pointer, because
// the compiler checks only the signature, which is the same for all four. Each pairing is a
// separate instantiation that fits lua_CFunction and can go straight into the table below.
constexpr lua_CFunction sub_data_write_1f = write_floats<1, &ksl_gpu_buffer_sub_data_write_1f>;
constexpr lua_CFunction sub_data_write_2f = write_floats<2, &ksl_gpu_buffer_sub_data_write_2f>;
constexpr lua_CFunction sub_data_write_3f = write_floats<3, &ksl_gpu_buffer_sub_data_write_3f>;
constexpr lua_CFunction sub_data_write_4f = write_floats<4, &ksl_gpu_buffer_sub_data_write_4f>;

#undef KSL_LUA_READ_FLOATS

} // namespace

namespace ksl {

// Passing the class to its own base gives this module a distinct LuaLib instantiation, so the
// class needs no body.
class LuaLibKslGpuBuffer : public LuaLib<LuaLibKslGpuBuffer> {};

// Registration order is the listing order; the module has no unlisted names.
KSL_API_LUA_MODULE_BEGIN(gpu_buffer, KSL_GpuBuffer, LuaLibKslGpuBuffer){"atomic_counter_set_value",
                                                                        atomic_counter_set_value},
    {"atomic_counter_get_value", atomic_counter_get_value}, {"bind", bind}, {"bind_base", bind_base},
    {"bind_range", bind_range}, {"create", create}, {"create_from_uniform_block", create_from_uniform_block},
    {"map", map}, {"map_range", map_range}, {"set_matrix4x4", set_matrix4x4},
    {"set_value_4x4f", set_value_4x4f}, {"set_value_1ui", set_value_1ui},
    {"set_value_1ui64_bindless_texture", set_value_1ui64_bindless_texture}, {"set_value_1f", set_value_1f},
    {"set_value_2f", set_value_2f}, {"set_value_3f", set_value_3f}, {"set_value_4f", set_value_4f},
    {"set_value_4f_v2", set_value_4f_v2}, {"get_value_1f", get_value_1f}, {"get_value_2f", get_value_2f},
    {"get_value_3f", get_value_3f}, {"get_value_4f", get_value_4f}, {"sub_data_read_1f", sub_data_read_1f},
    {"sub_data_read_2f", sub_data_read_2f}, {"sub_data_read_3f", sub_data_read_3f},
    {"sub_data_read_4f", sub_data_read_4f}, {"sub_data_read_1ui", sub_data_read_1ui},
    {"sub_data_write_1ui", sub_data_write_1ui}, {"sub_data_write_1f", sub_data_write_1f},
    {"sub_data_write_2f", sub_data_write_2f}, {"sub_data_write_3f", sub_data_write_3f},
    {"sub_data_write_4f", sub_data_write_4f}, {"unbind", unbind}, {"unmap", unmap}, KSL_API_LUA_MODULE_END

} // namespace ksl
