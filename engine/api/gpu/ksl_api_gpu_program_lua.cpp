// The kz_gpu_program wrappers written by hand: arguments out of the C order, byte strings with
// their lengths, and arrays read from tables. The module's other wrappers are rows of
// ksl_api_gpu_program_lua.inc.
#include "api/gpu/ksl_api_gpu_program.h"

#include "lua_register_func.h"

#include <lua.hpp>

#include <vector>

#define KSL_API_MODULE_NAME gpu_program
#define KSL_API_MODULE_SUFFIX KSL_GpuProgram
#define KSL_API_MODULE_CLASS LuaLibKslGpuProgram
#define KSL_API_MODULE_ROWS "api/gpu/ksl_api_gpu_program_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

using namespace api;

namespace {

// Pushes the id a creator wrote, 0 when it wrote none.
int push_id(lua_State* L, int id) {
    lua_pushinteger(L, id);
    return 1;
}

// ---- Arrays from tables: count elements (none for a count below 1), filled in the table's
// iteration order up to count; what the table leaves out keeps its start value ----

// Walks the table at argument 4 while `take` asks for more; `take` reads the value on top.
template <typename Take> void walk_table(lua_State* L, Take take) {
    lua_pushnil(L);
    while (lua_next(L, 4) != 0) {
        const bool more = take();
        lua_pop(L, 1);
        if (!more) {
            lua_pop(L, 1); // the key
            return;
        }
    }
}

template <typename T, typename Read, typename Send> int scalar_array(lua_State* L, Read read, Send send) {
    check_table(L, 4);
    const int count = read_int(L, 3);
    if (count < 1) return 0;
    std::vector<T> values(static_cast<size_t>(count), T(0));
    size_t filled = 0;
    walk_table(L, [&] {
        values[filled++] = read(L, lua_gettop(L));
        return filled < values.size();
    });
    send(values.data(), count);
    return 0;
}

// Vectors from entries that are tables with fields x, y, z, w; other entries are skipped.
template <int width, int (*send)(int, int, const char*, float*, int)> int vector_array(lua_State* L) {
    static const char* const kFields[4] = {"x", "y", "z", "w"};
    check_table(L, 4);
    const int count = read_int(L, 3);
    if (count < 1) return 0;
    std::vector<float> values(static_cast<size_t>(count) * width, 0.0f);
    if (width == 4)
        for (int i = 0; i < count; ++i)
            values[static_cast<size_t>(i) * 4 + 3] = 1.0f;
    int filled = 0;
    walk_table(L, [&] {
        if (!lua_istable(L, -1)) return true;
        for (int c = 0; c < width; ++c)
            values[static_cast<size_t>(filled) * width + c] = ksl_lua_utils_gettablefield_real(L, kFields[c]);
        return ++filled < count;
    });
    send(0, read_int(L, 1), read_string(L, 2), values.data(), count);
    return 0;
}

} // namespace

// ---- Creation ----

// The directory (argument 3's flag) comes after the file name in Lua, before the kind in C.
int LuaLibKslGpuProgram::create_from_file_v2(lua_State* L) {
    int id = 0;
    KSL_C_GpuProgram_Create_From_File(0, &id, read_string_only(L, 1), read_int(L, 3) != 0,
                                      read_string_only(L, 2));
    return push_id(L, id);
}

// Only bytes of a script buffer, as many as it holds, are copied.
int LuaLibKslGpuProgram::add_shader_from_buffer(lua_State* L) {
    auto* data = static_cast<unsigned char*>(read_buffer(L, 2));
    const int ok = ksl_gpu_program_add_shader_from_buffer(0, read_int(L, 1), data,
                                                          data ? read_uint(L, 3) : 0u, read_int(L, 4));
    lua_pushinteger(L, ok ? 1 : 0);
    return 1;
}

// SPIR-V modules hold zero bytes: each goes with the full length of its Lua string.
int LuaLibKslGpuProgram::create_gl_spirv(lua_State* L) {
    size_t lengths[6] = {};
    unsigned char* modules[6] = {};
    for (int i = 0; i < 6; ++i)
        modules[i] = reinterpret_cast<unsigned char*>(const_cast<char*>(read_bytes(L, 2 + i, &lengths[i])));
    int id = 0;
    ksl_gpu_program_create_gl_spirv(
        0, &id, read_string_only(L, 1), modules[0], static_cast<unsigned int>(lengths[0]), modules[1],
        static_cast<unsigned int>(lengths[1]), modules[2], static_cast<unsigned int>(lengths[2]), modules[3],
        static_cast<unsigned int>(lengths[3]), modules[4], static_cast<unsigned int>(lengths[4]), modules[5],
        static_cast<unsigned int>(lengths[5]));
    return push_id(L, id);
}

// ---- Queries ----

// The C name has two overloads: this is the one with the slot before the buffer.
int LuaLibKslGpuProgram::get_vertex_attrib_name(lua_State* L) {
    char name[128] = {};
    unsigned int slot = 0;
    if (read_uint_checked(L, 2, &slot)) ksl_gpu_program_get_vertex_attrib_name(0, read_int(L, 1), slot, name);
    lua_pushstring(L, name);
    return 1;
}

// ---- Settings with arguments out of the C order ----

int LuaLibKslGpuProgram::set_uniform_subroutine(lua_State* L) {
    ksl_gpu_program_set_uniform_subroutine(0, read_int(L, 1), read_string(L, 3), read_int(L, 2),
                                           read_string(L, 4));
    return 0;
}

int LuaLibKslGpuProgram::uniform_texture_matrix(lua_State* L) {
    ksl_gpu_program_shadow_mapping_set_texture_matrix(0, read_int(L, 2), read_int(L, 3), read_int(L, 1),
                                                      read_string_only(L, 4));
    return 0;
}

// ---- Arrays from tables ----

int LuaLibKslGpuProgram::uniform1iv(lua_State* L) {
    return scalar_array<int>(L, read_int, [&](int* v, int n) {
        KSL_C_GpuProgram_Set_Uniform_1iv(0, read_int(L, 1), read_string(L, 2), v, n);
    });
}

int LuaLibKslGpuProgram::uniform1fv(lua_State* L) {
    return scalar_array<float>(L, read_float, [&](float* v, int n) {
        KSL_C_GpuProgram_Set_Uniform_1fv(0, read_int(L, 1), read_string(L, 2), v, n);
    });
}

int LuaLibKslGpuProgram::uniform1ui64v(lua_State* L) {
    return scalar_array<unsigned long long>(L, read_uint64, [&](unsigned long long* v, int n) {
        ksl_gpu_program_set_uniform_1ui64v(0, read_int(L, 1), read_string(L, 2), v, n);
    });
}

int LuaLibKslGpuProgram::uniform2fv(lua_State* L) {
    return vector_array<2, &KSL_C_GpuProgram_Set_Uniform_2fv>(L);
}
int LuaLibKslGpuProgram::uniform3fv(lua_State* L) {
    return vector_array<3, &KSL_C_GpuProgram_Set_Uniform_3fv>(L);
}
int LuaLibKslGpuProgram::uniform4fv(lua_State* L) {
    return vector_array<4, &KSL_C_GpuProgram_Set_Uniform_4fv>(L);
}

// ---- Shader modules of explicit-API renderers, arguments out of the C order ----

// The archive comes first in Lua, after the name in C.
int LuaLibKslGpuProgram::vk_create_from_spirv_module_zip(lua_State* L) {
    int id = 0;
    ksl_gpu_program_create_from_spirv_module_file_zip(
        0, &id, read_string(L, 2), read_string(L, 1), read_string(L, 3), read_string(L, 4), read_string(L, 5),
        read_string(L, 6), read_string(L, 7), read_string(L, 8), read_string(L, 9), read_string(L, 10),
        read_string(L, 11), read_string(L, 12), read_string(L, 13), read_string(L, 14));
    return push_id(L, id);
}

int LuaLibKslGpuProgram::vk_create_mesh_task_from_spirv_module_zip(lua_State* L) {
    int id = 0;
    ksl_gpu_program_mesh_task_create_from_spirv_module_zip(
        0, &id, read_string(L, 2), read_string(L, 1), read_string(L, 3), read_string(L, 4), read_string(L, 5),
        read_string(L, 6), read_string(L, 7), read_string(L, 8));
    return push_id(L, id);
}

// Lua gives ray generation, miss, closest hit, any hit, intersection; the C call takes ray
// generation, any hit, closest hit, miss, intersection.
int LuaLibKslGpuProgram::vk_create_raytracing_from_spirv_module_file(lua_State* L) {
    int id = 0;
    ksl_gpu_program_raytracing_create_from_spirv_module_file(
        0, &id, read_string(L, 1), read_string(L, 2), read_string(L, 3), read_string(L, 8), read_string(L, 9),
        read_string(L, 6), read_string(L, 7), read_string(L, 4), read_string(L, 5), read_string(L, 10),
        read_string(L, 11));
    return push_id(L, id);
}

} // namespace ksl
