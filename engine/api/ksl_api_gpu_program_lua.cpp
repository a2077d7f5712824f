// The Lua module kz_gpu_program: thin wrappers over the GPU-program calls, window id 0 throughout.
// Names after _stop_dump_ are callable but not listed.
#include "ksl_api_frame.h"
#include "ksl_api_gpu_program.h"
#include "ksl_api_lua_args.h"
#include "ksl_lua_modules.h"

#include "lua_register_func.h"

#include <lua.hpp>

#include <cstdint>
#include <iterator>
#include <vector>

using namespace ksl::api;

namespace {

// Builds three functions from one call expression: the _with function holds the call, and the two
// lua_CFunction forms fix its flag to false and true. The expression is pasted as text, so it must
// use the parameter names L and gpu exactly. KSL_LUA_PAIR(uniform1f, gpu_uniform1f, ...) gives
// uniform1f_with, uniform1f and gpu_uniform1f. All of them return 0, so a script gets no value
// back, whatever the C call reports.
#define KSL_LUA_PAIR(plain, immediate, call)                                                                 \
    int plain##_with(lua_State* L, bool gpu) {                                                               \
        call;                                                                                                \
        return 0;                                                                                            \
    }                                                                                                        \
    int plain(lua_State* L) {                                                                                \
        return plain##_with(L, false);                                                                       \
    }                                                                                                        \
    int immediate(lua_State* L) {                                                                            \
        return plain##_with(L, true);                                                                        \
    }

// ---- Creation ----
KSL_LUA_CREATE(create, KSL_C_GpuProgram_Create(0, &id, nullptr, read_string(L, 1), read_string(L, 2),
                                               read_string(L, 3), read_string(L, 4), read_string(L, 5),
                                               read_string(L, 6)))
KSL_LUA_CREATE(create_from_file, KSL_C_GpuProgram_Create_From_File(0, &id, read_string_only(L, 1),
                                                                   read_int(L, 2) != 0, nullptr))
KSL_LUA_CREATE(create_from_file_v2,
               KSL_C_GpuProgram_Create_From_File(0, &id, read_string_only(L, 1), read_int(L, 3) != 0,
                                                 read_string_only(L, 2)))
constexpr lua_CFunction create_from_file_v3 = wrap_win0<&KSL_C_GpuProgram_Create_From_File_v2>;
// Bindings made with wrap_win0 name only the C function and are compile-time constants. They spell
// out no argument positions here, unlike the macro entries, which are written by hand where
// positions, defaults or casts need control.
constexpr lua_CFunction create_from_shader_files = wrap_win0<&ksl_gpu_program_create_from_shader_files>;
// Lua argument 1 fills the third C parameter, where create passes nullptr, so the six strings that
// follow sit one position later: create reads them from 1 to 6, this one from 2 to 7.
KSL_LUA_CREATE(create_v2, KSL_C_GpuProgram_Create(0, &id, read_string_only(L, 1), read_string_only(L, 2),
                                                  read_string_only(L, 3), read_string(L, 4),
                                                  read_string(L, 5), read_string(L, 6), read_string(L, 7)))
KSL_LUA_CREATE(create_from_zip_file,
               ksl_gpu_program_create_from_zip_file(0, &id, read_string_only(L, 1), read_string_only(L, 2),
                                                    read_string_only(L, 3), read_string_only(L, 4),
                                                    read_string(L, 5), read_string(L, 6), read_string(L, 7),
                                                    read_string(L, 8)))
constexpr lua_CFunction create_empty = wrap_win0<&ksl_gpu_program_create_empty>;
// The size is tested as a signed number before the cast. A size of -5 becomes 0, whereas a bare
// cast would turn it into 4294967291 and announce a huge buffer.
KSL_LUA_OK(add_shader_from_buffer,
           ksl_gpu_program_add_shader_from_buffer(
               0, read_int(L, 1), static_cast<unsigned char*>(read_pointer(L, 2)),
               read_int(L, 3) > 0 ? static_cast<unsigned int>(read_int(L, 3)) : 0u, read_int(L, 4)))
constexpr lua_CFunction d3d_create_from_file = wrap_win0<&ksl_gpu_program_d3d_create_from_file>;
constexpr lua_CFunction d3d_create_from_memory = wrap_win0<&ksl_gpu_program_d3d_create_from_memory>;

// SPIR-V modules hold zero bytes: each goes with the full length of its Lua string.
int create_gl_spirv(lua_State* L) {
    // Parallel to modules: lengths[i] belongs to modules[i], and both come from Lua argument 2 +
    // i, so the six modules occupy arguments 2 to 7 and argument 1 stays free for the leading
    // string.
    size_t lengths[6] = {};
    unsigned char* modules[6] = {};
    // The length must come from read_bytes, since strlen would stop at the first zero byte inside
    // a module. The cast drops const only to fit the C signature; the bytes are to be treated as
    // read-only.
    for (int i = 0; i < 6; ++i)
        modules[i] = reinterpret_cast<unsigned char*>(const_cast<char*>(read_bytes(L, 2 + i, &lengths[i])));
    // Starts at 0, so Lua receives 0 if the call writes no id. That number is the sole result a
    // script can test here.
    int id = 0;
    // Pointers and lengths go in as adjacent pairs, in index order. A pair that is split or
    // swapped still compiles, because all six have the same types.
    ksl_gpu_program_create_gl_spirv(
        0, &id, read_string_only(L, 1), modules[0], static_cast<unsigned int>(lengths[0]), modules[1],
        static_cast<unsigned int>(lengths[1]), modules[2], static_cast<unsigned int>(lengths[2]), modules[3],
        static_cast<unsigned int>(lengths[3]), modules[4], static_cast<unsigned int>(lengths[4]), modules[5],
        static_cast<unsigned int>(lengths[5]));
    lua_pushinteger(L, id);
    return 1;
}

constexpr lua_CFunction create_from_shader_files_gl_spirv =
    wrap_win0<&ksl_gpu_program_create_from_shader_files_gl_spirv>;
constexpr lua_CFunction create_from_shader_files_gl_smolv =
    wrap_win0<&ksl_gpu_program_create_from_shader_files_gl_smolv>;
// Reads the same eight strings from the same positions as create_from_zip_file, so the two
// bindings differ only in the C function they reach.
KSL_LUA_CREATE(create_from_zip_file_gl_spirv,
               ksl_gpu_program_create_from_zip_file_gl_spirv(0, &id, read_string_only(L, 1),
                                                             read_string_only(L, 2), read_string_only(L, 3),
                                                             read_string_only(L, 4), read_string(L, 5),
                                                             read_string(L, 6), read_string(L, 7),
                                                             read_string(L, 8)))
constexpr lua_CFunction create_mesh_task_from_shader_files =
    wrap_win0<&ksl_gpu_program_mesh_task_create_from_shader_files>;
// Mesh and task variant with four strings, Lua arguments 1 to 4, passed on in the order given and
// without a leading Lua-only argument.
KSL_LUA_CREATE(create_mesh_task_from_shader_files_gl_spirv,
               ksl_gpu_program_mesh_task_create_from_shader_files_gl_spirv(
                   0, &id, read_string(L, 1), read_string(L, 2), read_string(L, 3), read_string(L, 4)))

// ---- Live update, queries and logs ----
KSL_LUA_OK(update_shader_from_file, ksl_gpu_program_update_from_file(0, read_int(L, 1), read_string(L, 2),
                                                                     read_int(L, 3) != 0, read_string(L, 4)))
KSL_LUA_OK(update_shader_from_memory,
           ksl_gpu_program_update_from_memory(0, read_int(L, 1), read_string(L, 2), read_string(L, 3)))

int get_generic_vertex_attribs_state(lua_State* L) {
    // The start value is also what Lua sees if the call writes nothing, so a script can't tell
    // that case from a real state of 0.
    int state = 0;
    ksl_gpu_program_get_generic_vertex_attribs_state(0, read_int(L, 1), &state);
    lua_pushinteger(L, state);
    return 1;
}

// Serves both as the size of the stack buffers in the two log functions and as the capacity passed
// to the C calls, so a change here keeps the two in step.
const unsigned int kLogSize = 4096;

int get_info_log(lua_State* L) {
    // Zero-filled so that lua_pushstring finds a terminator, and gives an empty string, even if
    // the call leaves the buffer untouched.
    char log[kLogSize] = {};
    ksl_gpu_program_get_info_log(0, read_int(L, 1), log, kLogSize);
    // Lua makes its own copy of the text up to the first zero byte, so the stack buffer may
    // disappear when the function returns.
    lua_pushstring(L, log);
    return 1;
}

// Same buffer handling as get_info_log, with one more string from argument 2 that goes to the C
// call ahead of the buffer.
int get_shader_info_log(lua_State* L) {
    char log[kLogSize] = {};
    ksl_gpu_program_get_shader_info_log(0, read_int(L, 1), read_string_only(L, 2), log, kLogSize);
    lua_pushstring(L, log);
    return 1;
}

int get_interface_block_index(lua_State* L) {
    // All bits set rather than 0, because 0 is a valid block index. If the call writes nothing, a
    // script sees 4294967295, not -1, where lua_Integer has 64 bits.
    unsigned int index = 0xFFFFFFFFu;
    ksl_gpu_program_get_interface_block_index(0, read_int(L, 1), read_string(L, 2), read_string(L, 3),
                                              &index);
    lua_pushinteger(L, index);
    return 1;
}

int get_uniform_block_size(lua_State* L) {
    unsigned int size = 0;
    // The third C parameter is fixed to nullptr and Lua has no way to fill it, so the number in
    // argument 2 alone selects the block.
    ksl_gpu_program_get_uniform_block_size(0, read_int(L, 1), nullptr, read_uint_clamped(L, 2), &size);
    lua_pushinteger(L, size);
    return 1;
}

int get_uniform_size_and_offset(lua_State* L) {
    int size = 0, offset = 0;
    ksl_gpu_program_get_uniform_size_and_offset(0, read_int(L, 1), read_string(L, 2), &size, &offset);
    // Push order is result order: Lua gets the size first, then the offset. The return count must
    // match the number of pushes, hence 2.
    lua_pushinteger(L, size);
    lua_pushinteger(L, offset);
    return 2;
}

int get_uniform_array_stride(lua_State* L) {
    int stride = 0;
    ksl_gpu_program_get_uniform_array_stride(0, read_int(L, 1), read_string(L, 2), &stride);
    lua_pushinteger(L, stride);
    return 1;
}

int get_vertex_attrib_location(lua_State* L) {
    // Starts at -1 because 0 is a valid attribute location; a start value of 0 would make an
    // attribute that wasn't found look like the first one.
    int location = -1;
    ksl_gpu_program_get_vertex_attrib_location(0, read_int(L, 1), read_string(L, 2), &location);
    lua_pushinteger(L, location);
    return 1;
}

int get_vertex_attrib_name(lua_State* L) {
    char name[128] = {};
    ksl_gpu_program_get_vertex_attrib_name(0, read_int(L, 1), read_uint_clamped(L, 2), name);
    lua_pushstring(L, name);
    return 1;
}

// ---- Binding, compute, settings ----
constexpr lua_CFunction bind = wrap_win0<&KSL_C_GpuProgram_Activate>;
constexpr lua_CFunction bind2 = wrap_win0<&ksl_gpu_program_bind>;
constexpr lua_CFunction bind_uniforms = wrap_win0<&ksl_gpu_program_bind_uniforms>;
constexpr lua_CFunction upload_uniforms = wrap_win0<&ksl_gpu_program_upload_uniforms>;
constexpr lua_CFunction unbind = wrap_win0<&KSL_C_GpuProgram_Deactivate>;
constexpr lua_CFunction bind_vertex_attrib_location = wrap_win0<&ksl_gpu_program_bind_vertex_attrib_location>;
KSL_LUA_CALL(run_compute, KSL_C_GpuProgram_RunCompute(0, read_int(L, 1), read_uint_clamped(L, 2), read_uint_clamped(L, 3),
                                                      read_uint_clamped(L, 4)))
KSL_LUA_CALL(run_compute_group_size,
             ksl_gpu_program_run_compute_group_size(0, read_int(L, 1), read_uint_clamped(L, 2), read_uint_clamped(L, 3),
                                                    read_uint_clamped(L, 4), read_uint_clamped(L, 5), read_uint_clamped(L, 6),
                                                    read_uint_clamped(L, 7)))
constexpr lua_CFunction reset_vertex_attribs_name_and_loc =
    wrap_win0<&ksl_gpu_program_init_vertex_attribs_name_and_loc>;
// The literal 0 that leads the neighbouring calls is absent here: all three C parameters are
// filled from Lua arguments 1 to 3.
KSL_LUA_CALL(set_livecoding_state,
             ksl_gpu_program_set_livecoding_state(read_int(L, 1), read_int(L, 2), read_int(L, 3)))
KSL_LUA_CALL(set_max_compiler_threads,
             ksl_gpu_program_set_max_compiler_threads(0, static_cast<unsigned int>(read_int(L, 1))))
KSL_LUA_CALL(set_shader_storage_block_binding,
             ksl_gpu_program_set_shader_storage_block_binding(0, read_int(L, 1), read_uint_clamped(L, 2),
                                                              read_uint_clamped(L, 3)))
constexpr lua_CFunction set_generic_vertex_attribs_state =
    wrap_win0<&ksl_gpu_program_set_generic_vertex_attribs_state>;
KSL_LUA_CALL(set_uniform_block_binding,
             ksl_gpu_program_set_uniform_block_binding(0, read_int(L, 1), read_uint_clamped(L, 2), read_uint_clamped(L, 3)))
KSL_LUA_CALL(set_uniform_subroutine,
             ksl_gpu_program_set_uniform_subroutine(0, read_int(L, 1), read_string(L, 3), read_int(L, 2),
                                                    read_string(L, 4)))
KSL_LUA_CALL(set_vertex_attrib_name,
             ksl_gpu_program_set_vertex_attrib_name(0, read_int(L, 1), read_uint_clamped(L, 2), read_string(L, 3)))
constexpr lua_CFunction set_vertex_attrib_name_and_loc = wrap_win0<&ksl_gpu_program_set_vertex_attrib>;
// The target is an unsigned number in argument 2, where the uniform functions further down take a
// string. The value starts at argument 3, as it does there.
KSL_LUA_CALL(gpu_buffer_set_uniform_1i,
             ksl_gpu_program_gpu_buffer_set_uniform_1i(0, read_int(L, 1), read_uint_clamped(L, 2), read_int(L, 3)))
KSL_LUA_CALL(gpu_buffer_set_uniform_1f,
             ksl_gpu_program_gpu_buffer_set_uniform_1f(0, read_int(L, 1), read_uint_clamped(L, 2), read_float(L, 3)))
KSL_LUA_CALL(gpu_buffer_set_uniform_4f,
             ksl_gpu_program_gpu_buffer_set_uniform_4f(0, read_int(L, 1), read_uint_clamped(L, 2), read_float(L, 3),
                                                       read_float(L, 4), read_float(L, 5), read_float(L, 6)))

// ---- Uniform values ----
KSL_LUA_PAIR(uniform1f, gpu_uniform1f,
             KSL_C_GpuProgram_Set_Uniform_1f(0, read_int(L, 1), read_string(L, 2), read_float(L, 3), gpu))
KSL_LUA_PAIR(uniform2f, gpu_uniform2f,
             ksl_gpu_program_set_uniform2f(0, read_int(L, 1), read_string(L, 2), read_float(L, 3),
                                           read_float(L, 4), gpu))
KSL_LUA_PAIR(uniform3f, gpu_uniform3f,
             ksl_gpu_program_set_uniform3f(0, read_int(L, 1), read_string(L, 2), read_float(L, 3),
                                           read_float(L, 4), read_float(L, 5), gpu))
KSL_LUA_PAIR(uniform4f, gpu_uniform4f,
             KSL_C_GpuProgram_Set_Uniform_4f(0, read_int(L, 1), read_string(L, 2), read_float(L, 3),
                                             read_float(L, 4), read_float(L, 5), read_float(L, 6), gpu))
KSL_LUA_PAIR(uniform1i, gpu_uniform1i,
             KSL_C_GpuProgram_Set_Uniform_1i(0, read_int(L, 1), read_string(L, 2), read_int(L, 3), gpu))
KSL_LUA_PAIR(uniform2i, gpu_uniform2i,
             KSL_C_GpuProgram_Set_Uniform_2i(0, read_int(L, 1), read_string(L, 2), read_int(L, 3),
                                             read_int(L, 4), gpu))
KSL_LUA_PAIR(uniform3i, gpu_uniform3i,
             KSL_C_GpuProgram_Set_Uniform_3i(0, read_int(L, 1), read_string(L, 2), read_int(L, 3),
                                             read_int(L, 4), read_int(L, 5), gpu))
KSL_LUA_PAIR(uniform4i, gpu_uniform4i,
             KSL_C_GpuProgram_Set_Uniform_4i(0, read_int(L, 1), read_string(L, 2), read_int(L, 3),
                                             read_int(L, 4), read_int(L, 5), read_int(L, 6), gpu))
KSL_LUA_CALL(uniform1ui,
             ksl_gpu_program_set_uniform_1ui(0, read_int(L, 1), read_string(L, 2), read_uint_clamped(L, 3)))
KSL_LUA_CALL(uniform2ui, ksl_gpu_program_set_uniform_2ui(0, read_int(L, 1), read_string(L, 2),
                                                         read_uint_clamped(L, 3), read_uint_clamped(L, 4)))
KSL_LUA_CALL(uniform3ui, ksl_gpu_program_set_uniform_3ui(0, read_int(L, 1), read_string(L, 2),
                                                         read_uint_clamped(L, 3), read_uint_clamped(L, 4), read_uint_clamped(L, 5)))
KSL_LUA_CALL(uniform4ui,
             ksl_gpu_program_set_uniform_4ui(0, read_int(L, 1), read_string(L, 2), read_uint_clamped(L, 3),
                                             read_uint_clamped(L, 4), read_uint_clamped(L, 5), read_uint_clamped(L, 6)))
KSL_LUA_CALL(uniform1d,
             ksl_gpu_program_set_uniform_1d(0, read_int(L, 1), read_string(L, 2), read_double(L, 3)))
KSL_LUA_CALL(uniform2d, ksl_gpu_program_set_uniform_2d(0, read_int(L, 1), read_string(L, 2),
                                                       read_double(L, 3), read_double(L, 4)))
KSL_LUA_CALL(uniform3d,
             ksl_gpu_program_set_uniform_3d(0, read_int(L, 1), read_string(L, 2), read_double(L, 3),
                                            read_double(L, 4), read_double(L, 5)))
KSL_LUA_CALL(uniform4d,
             ksl_gpu_program_set_uniform_4d(0, read_int(L, 1), read_string(L, 2), read_double(L, 3),
                                            read_double(L, 4), read_double(L, 5), read_double(L, 6)))
KSL_LUA_CALL(uniform1ui64,
             ksl_gpu_program_set_uniform_1ui64(0, read_int(L, 1), read_string(L, 2), read_uint64(L, 3)))
constexpr lua_CFunction uniform_1ui64_bindless_texture =
    wrap_win0<&ksl_gpu_program_set_uniform_1ui64_bindless_texture>;

// Takes four separate integers, arguments 3 to 6, and not a table. It differs from uniform4i in
// reaching the C function that accepts an array.
int uniform4i_array(lua_State* L) {
    int values[4] = {read_int(L, 3), read_int(L, 4), read_int(L, 5), read_int(L, 6)};
    // The last argument counts vectors, not components: 1 stands for the four integers in values.
    KSL_C_GpuProgram_Set_Uniform_4iv(0, read_int(L, 1), read_string(L, 2), values, 1);
    return 0;
}

int uniform4f_array(lua_State* L) {
    float values[4];
    // Start position 3 and count 4 cover arguments 3 to 6 and fill the whole array, which has no
    // initial values of its own.
    read_floats(L, 3, values, 4);
    KSL_C_GpuProgram_Set_Uniform_4fv(0, read_int(L, 1), read_string(L, 2), values, 1);
    return 0;
}

// ---- Arrays from tables: count elements (none for a count below 1), filled in the table's
// iteration order up to count; what the table leaves out keeps its start value ----

// Walks the table at argument 4 while `take` asks for more; `take` reads the value on top.
template <typename Take> void walk_table(lua_State* L, Take take) {
    // A nil key tells lua_next to start from the beginning. Each step replaces the key on top with
    // the next key and its value; at the end the key is removed and nothing is pushed, so the
    // stack returns to its former height.
    lua_pushnil(L);
    // Index 4 counts from the bottom of the stack, so it keeps naming the table while keys and
    // values are pushed above it. The caller must have checked the argument first, since lua_next
    // needs a table there.
    while (lua_next(L, 4) != 0) {
        // The answer is stored so that the value can be popped on both paths. take has to leave
        // the stack as it found it: the pop after it removes only the value, and the key beneath
        // must survive for the next lua_next.
        const bool more = take();
        lua_pop(L, 1);
        // An early stop skips the final lua_next that would have removed the key, so it is popped
        // by hand to keep the stack balanced.
        if (!more) {
            lua_pop(L, 1); // the key
            return;
        }
    }
}

// Shared body of the scalar array setters: read converts one stack value to T and send passes the
// finished array on. With count 5 and the table {7, 8}, send gets 7, 8, 0, 0, 0 and the number 5.
// Keys play no part in placement: lua_next promises no order, and entries with string keys are
// taken too.
template <typename T, typename Read, typename Send> int scalar_array(lua_State* L, Read read, Send send) {
    // Runs before the count is looked at, so argument 4 is checked even for a count of 0.
    check_table(L, 4);
    const int count = read_int(L, 3);
    // Must come before the cast below, where -1 would become an enormous size. It also ensures at
    // least one element, which the lambda relies on because it writes first and tests afterwards.
    if (count < 1) return 0;
    // Sized by count and not by the length of the table, so the C call can read count elements
    // however few the table supplies.
    std::vector<T> values(static_cast<size_t>(count), T(0));
    size_t filled = 0;
    walk_table(L, [&] {
        // The value is on top of the stack, so lua_gettop gives its absolute index. That lets the
        // same reader serve both function arguments and table values.
        values[filled++] = read(L, lua_gettop(L));
        return filled < values.size();
    });
    // Passes count, not filled, so elements the table didn't reach are sent as zeros rather than
    // left out.
    send(values.data(), count);
    return 0;
}

// read_int is used in two roles here: as the converter for table entries and, inside the lambda,
// to fetch the program id from argument 1. The lambda captures L by reference, which is fine
// because scalar_array calls it before returning.
int uniform1iv(lua_State* L) {
    return scalar_array<int>(L, read_int, [&](int* v, int n) {
        KSL_C_GpuProgram_Set_Uniform_1iv(0, read_int(L, 1), read_string(L, 2), v, n);
    });
}

int uniform1fv(lua_State* L) {
    return scalar_array<float>(L, read_float, [&](float* v, int n) {
        KSL_C_GpuProgram_Set_Uniform_1fv(0, read_int(L, 1), read_string(L, 2), v, n);
    });
}

// The element type is named explicitly because the vector's data goes straight to a C function
// taking unsigned long long; it can't be deduced from the reader.
int uniform1ui64v(lua_State* L) {
    return scalar_array<unsigned long long>(L, read_uint64, [&](unsigned long long* v, int n) {
        ksl_gpu_program_set_uniform_1ui64v(0, read_int(L, 1), read_string(L, 2), v, n);
    });
}

// Vectors from entries that are tables with fields x, y, z, w; other entries are skipped.
template <int width, int (*send)(int, int, const char*, float*, int)> int vector_array(lua_State* L) {
    // Indexed by component number, so the order must match the memory layout of a vector. A width
    // of 2 uses just x and y.
    static const char* const kFields[4] = {"x", "y", "z", "w"};
    check_table(L, 4);
    const int count = read_int(L, 3);
    if (count < 1) return 0;
    // One flat array with width floats for each vector: with width 3, the y of vector 2 is at 2 *
    // 3 + 1 = 7. The cast is applied before the multiplication, so the product is computed as
    // size_t and not as int.
    std::vector<float> values(static_cast<size_t>(count) * width, 0.0f);
    // Four-component vectors that the table doesn't supply become 0, 0, 0, 1. An entry that is
    // read overwrites all four components, so this 1 doesn't act as a default for a missing w
    // field.
    if (width == 4)
        for (int i = 0; i < count; ++i)
            values[static_cast<size_t>(i) * 4 + 3] = 1.0f;
    int filled = 0;
    walk_table(L, [&] {
        // Returning true goes on without advancing filled, so a skipped entry leaves no gap. With
        // count 3 and {a, 5, b}, visited in that order, the result is a, b and one start-value
        // vector.
        if (!lua_istable(L, -1)) return true;
        for (int c = 0; c < width; ++c)
            values[static_cast<size_t>(filled) * width + c] =
                ksl::ksl_lua_utils_gettablefield_real(L, kFields[c]);
        // Advances only after all components are written, and stops once count vectors are stored,
        // so filled never reaches count while writing.
        return ++filled < count;
    });
    // count is the number of vectors; the array behind it holds count * width floats.
    send(0, read_int(L, 1), read_string(L, 2), values.data(), count);
    return 0;
}

// The width has to agree with the C function by hand. The 2fv, 3fv and 4fv functions share one
// signature, so a wrong pairing would compile and misread the array.
constexpr lua_CFunction uniform2fv = vector_array<2, &KSL_C_GpuProgram_Set_Uniform_2fv>;
constexpr lua_CFunction uniform3fv = vector_array<3, &KSL_C_GpuProgram_Set_Uniform_3fv>;
constexpr lua_CFunction uniform4fv = vector_array<4, &KSL_C_GpuProgram_Set_Uniform_4fv>;

// ---- Matrices ----

template <int size, bool gpu> int matrix_with(lua_State* L) {
    // size is the number of floats, 9 or 16, not the side of the matrix. Sixteen places fit both;
    // for a 3x3 matrix the last seven stay 0. The values come from consecutive Lua arguments, 3 to
    // 11 or 3 to 18.
    float m[16] = {};
    read_floats(L, 3, m, size);
    // An ordinary if, so both calls are compiled for every instantiation. Any size other than 9
    // would take the 4x4 path, which is why the constants below use 9 and 16 only.
    if (size == 9)
        ksl_gpu_program_set_uniform_3x3_matrix(0, read_int(L, 1), read_string(L, 2), m, gpu);
    else
        ksl_gpu_program_set_uniform_4x4_matrix(0, read_int(L, 1), read_string(L, 2), m, gpu);
    return 0;
}

// The second template argument plays the part that the gpu parameter has in KSL_LUA_PAIR: false
// for the plain name, true for the gpu_ name.
constexpr lua_CFunction uniform_3x3f = matrix_with<9, false>;
constexpr lua_CFunction gpu_uniform_3x3f = matrix_with<9, true>;
constexpr lua_CFunction uniform_4x4f = matrix_with<16, false>;
constexpr lua_CFunction gpu_uniform_4x4f = matrix_with<16, true>;

// Oldest shape by argument count: two strings, with nullptr and false standing in for the last two
// C parameters. The v2 pair calls the same C function but fills them from argument 5 and the flag;
// v3 moves to another C function with one more string.
KSL_LUA_CALL(uniform_camera_matrices,
             ksl_gpu_program_set_uniform_camera_matrices(0, read_int(L, 1), read_int(L, 2), read_string(L, 3),
                                                         read_string(L, 4), nullptr, false))
KSL_LUA_PAIR(uniform_camera_matrices_v2, gpu_uniform_camera_matrices_v2,
             ksl_gpu_program_set_uniform_camera_matrices(0, read_int(L, 1), read_int(L, 2), read_string(L, 3),
                                                         read_string(L, 4), read_string(L, 5), gpu))
KSL_LUA_PAIR(uniform_camera_matrices_v3, gpu_uniform_camera_matrices_v3,
             ksl_gpu_program_set_uniform_camera_matrices_v2(0, read_int(L, 1), read_int(L, 2),
                                                            read_string(L, 3), read_string(L, 4),
                                                            read_string(L, 5), read_string(L, 6), gpu))
KSL_LUA_CALL(uniform_matrix,
             ksl_gpu_program_set_uniform_matrix(0, read_int(L, 1), read_int(L, 2), read_string(L, 3),
                                                read_string(L, 4), read_int(L, 5) != 0))
KSL_LUA_PAIR(uniform_object_matrix, gpu_uniform_object_matrix,
             ksl_gpu_program_set_uniform_object_matrix(0, read_int(L, 1), read_int(L, 2), read_string(L, 3),
                                                       gpu))
KSL_LUA_PAIR(uniform_modelviewproj_matrices, gpu_uniform_modelviewproj_matrices,
             ksl_gpu_program_set_uniform_modelviewproj_matrices(0, read_int(L, 1), read_int(L, 2),
                                                                read_int(L, 3), read_string(L, 4),
                                                                read_string(L, 5), gpu))
KSL_LUA_CALL(uniform_texture_matrix,
             ksl_gpu_program_shadow_mapping_set_texture_matrix(0, read_int(L, 2), read_int(L, 3),
                                                               read_int(L, 1), read_string_only(L, 4)))

// Position, rotation (3 angles or a quaternion) and scale from consecutive arguments, then the order.
template <int rotation_size, bool gpu> int transform_with(lua_State* L) {
    // rotation has four places for both forms; with three angles the last one stays 0. position
    // and scale need no start values because three floats are read into each.
    float position[3], rotation[4] = {}, scale[3];
    read_floats(L, 3, position, 3);
    read_floats(L, 6, rotation, rotation_size);
    // Everything after the rotation shifts with its size. Scale takes arguments 9 to 11 with three
    // angles and 10 to 12 with a quaternion.
    read_floats(L, 6 + rotation_size, scale, 3);
    // Follows the three scale values: argument 12 for angles, 9 + 3, and 13 for a quaternion, 9 +
    // 4.
    const int order = read_int(L, 9 + rotation_size);
    // The rotation size also picks the C function, so the meaning of the rotation array and the
    // function that receives it can't drift apart.
    if (rotation_size == 3)
        ksl_gpu_program_set_uniform_transform_matrix_v1(0, read_int(L, 1), read_string(L, 2), position,
                                                        rotation, scale, order, gpu);
    else
        ksl_gpu_program_set_uniform_transform_matrix_v2(0, read_int(L, 1), read_string(L, 2), position,
                                                        rotation, scale, order, gpu);
    return 0;
}

// v1 is the three-angle form and v2 the quaternion form, so a script moving from one to the other
// must also shift scale and order by one argument.
constexpr lua_CFunction uniform_transform_matrix_v1 = transform_with<3, false>;
constexpr lua_CFunction gpu_uniform_transform_matrix_v1 = transform_with<3, true>;
constexpr lua_CFunction uniform_transform_matrix_v2 = transform_with<4, false>;
constexpr lua_CFunction gpu_uniform_transform_matrix_v2 = transform_with<4, true>;

constexpr lua_CFunction update_mvp_matrix = wrap_win0<&KSL_C_GpuProgram_Update_MVP_Matrix>;
constexpr lua_CFunction update_modelviewproj_matrices =
    wrap_win0<&KSL_C_GpuProgram_Update_Model_View_Proj_Matrices>;

// ---- Shader modules of explicit-API renderers ----
KSL_LUA_CREATE(vk_create_from_spirv_module_file,
               ksl_gpu_program_create_from_spirv_module_file(
                   0, &id, read_string(L, 1), read_string(L, 2), read_string(L, 3), read_string(L, 4),
                   read_string(L, 5), read_string(L, 6), read_string(L, 7), read_string(L, 8),
                   read_string(L, 9), read_string(L, 10), read_string(L, 11), read_string(L, 12),
                   read_string(L, 13)))
KSL_LUA_CREATE(vk_create_from_spirv_module_zip,
               ksl_gpu_program_create_from_spirv_module_file_zip(
                   0, &id, read_string(L, 2), read_string(L, 1), read_string(L, 3), read_string(L, 4),
                   read_string(L, 5), read_string(L, 6), read_string(L, 7), read_string(L, 8),
                   read_string(L, 9), read_string(L, 10), read_string(L, 11), read_string(L, 12),
                   read_string(L, 13), read_string(L, 14)))
KSL_LUA_CREATE(vk_create_from_smolv_module_file,
               ksl_gpu_program_create_from_smolv_module_file(
                   0, &id, read_string(L, 1), read_string(L, 2), read_string(L, 3), read_string(L, 4),
                   read_string(L, 5), read_string(L, 6), read_string(L, 7), read_string(L, 8),
                   read_string(L, 9), read_string(L, 10), read_string(L, 11), read_string(L, 12),
                   read_string(L, 13)))
constexpr lua_CFunction vk_create_mesh_task_from_spirv_module_file =
    wrap_win0<&ksl_gpu_program_mesh_task_create_from_spirv_module_file>;
// The first two strings change places: Lua argument 2 goes to the C call before argument 1.
// Arguments 3 to 8 keep their order.
KSL_LUA_CREATE(vk_create_mesh_task_from_spirv_module_zip,
               ksl_gpu_program_mesh_task_create_from_spirv_module_zip(
                   0, &id, read_string(L, 2), read_string(L, 1), read_string(L, 3), read_string(L, 4),
                   read_string(L, 5), read_string(L, 6), read_string(L, 7), read_string(L, 8)))
// Lua gives ray generation, miss, closest hit, any hit, intersection; the C call takes ray
// generation, any hit, closest hit, miss, intersection.
KSL_LUA_CREATE(vk_create_raytracing_from_spirv_module_file,
               ksl_gpu_program_raytracing_create_from_spirv_module_file(
                   0, &id, read_string(L, 1), read_string(L, 2), read_string(L, 3), read_string(L, 8),
                   read_string(L, 9), read_string(L, 6), read_string(L, 7), read_string(L, 4),
                   read_string(L, 5), read_string(L, 10), read_string(L, 11)))
KSL_LUA_OK(vk_add_spirv_module_file,
           ksl_gpu_program_vk_add_spirv_module_file(0, read_int(L, 1), read_string(L, 2), read_string(L, 3),
                                                    read_int(L, 4)))
KSL_LUA_OK(vk_add_spirv_module_zip,
           ksl_gpu_program_vk_add_spirv_module_zip(0, read_string(L, 1), read_int(L, 2), read_string(L, 3),
                                                   read_string(L, 4), read_int(L, 5)))

// ---- Pointer forms ----
constexpr lua_CFunction uniform1i_ptr = wrap<&KSL_C_GpuProgram_Set_Uniform_1i_ptr>;
// This section uses wrap instead of wrap_win0. The call written out in run_compute_ptr shows the
// shape: pointers come first and no window id 0 is passed.
constexpr lua_CFunction uniform1f_ptr = wrap<&KSL_C_GpuProgram_Set_Uniform_1f_ptr>;
constexpr lua_CFunction uniform2f_ptr = wrap<&ksl_gpu_program_set_uniform2f_ptr>;
constexpr lua_CFunction uniform3f_ptr = wrap<&ksl_gpu_program_set_uniform3f_ptr>;
constexpr lua_CFunction uniform4f_ptr = wrap<&KSL_C_GpuProgram_Set_Uniform_4f_ptr>;
constexpr lua_CFunction bind_ptr = wrap<&KSL_C_GpuProgram_Activate_ptr>;
constexpr lua_CFunction unbind_ptr = wrap<&KSL_C_GpuProgram_Deactivate_ptr>;
// Two pointers lead, so the three unsigned counts are read from arguments 3 to 5, one later than
// in run_compute, which has a single id in front.
KSL_LUA_CALL(run_compute_ptr,
             KSL_C_GpuProgram_RunCompute_ptr(read_pointer(L, 1), read_pointer(L, 2), read_uint_clamped(L, 3),
                                             read_uint_clamped(L, 4), read_uint_clamped(L, 5)))
constexpr lua_CFunction update_modelviewproj_matrices_ptr =
    wrap<&KSL_C_GpuProgram_Update_Model_View_Proj_Matrices_ptr>;
constexpr lua_CFunction update_mvp_matrix_ptr = wrap<&KSL_C_GpuProgram_Update_MVP_Matrix_ptr>;

#undef KSL_LUA_PAIR

} // namespace

namespace ksl {

// Empty on purpose: naming itself as the template argument gives this module its own LuaLib base,
// and _stop_dump_ is reached through it. The table below comes from the .inc file, where
// KSL_LUA_ENTRY turns a name and a function into a string and pointer pair. A new binding
// therefore needs both a function visible above and an entry there.
class LuaLibKslGpuProgram : public LuaLib<LuaLibKslGpuProgram> {};

// Registration order is the listing order.
KSL_API_LUA_MODULE_BEGIN(gpu_program, KSL_GpuProgram, LuaLibKslGpuProgram)
#define KSL_LUA_ENTRY(name, function) {#name, function},
#define KSL_LUA_STOP_DUMP() {"_stop_dump_", LuaLibKslGpuProgram::_stop_dump_},
#include "ksl_api_gpu_program_lua.inc"
#undef KSL_LUA_ENTRY
#undef KSL_LUA_STOP_DUMP
KSL_API_LUA_MODULE_END

} // namespace ksl
