// kz_mesh: each wrapper reads its arguments by position, makes one call into the mesh family's C
// layer and pushes the outputs. Most wrappers are made from a row of ksl_api_mesh_lua.inc: the
// row's spec says, per C parameter, where its value comes from, so the C signature and the Lua
// argument list cannot drift apart unnoticed (the spec length is checked against the signature).
#include "ksl_api_mesh_lua.h"

#include "ksl_api_frame.h"
#include "ksl_api_mesh.h"
#include "ksl_lua_modules.h"
#include "ksl_utils.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace ksl {

namespace {

using api::read_float;
using api::read_int;

// ---- One C parameter: where its value comes from and what it pushes ----

template <typename T, typename = void> struct Slot;

// Plain values: integers, numbers, flags, strings and pointers.
template <typename T>
struct Slot<T, std::enable_if_t<!std::is_pointer_v<T> || std::is_same_v<T, void*> ||
                                std::is_same_v<T, const char*>>> {
    T value{};
    Slot(lua_State* L, char spec, int& pos) {
        switch (spec) {
        case 'w':
        case '0':
            return;
        case '2':
        case '+':
            if constexpr (std::is_arithmetic_v<T>) value = static_cast<T>(spec == '2' ? 2 : 1);
            return;
        default:
            break;
        }
        const int at = pos++;
        if constexpr (std::is_same_v<T, const char*>) {
            value = spec == 'S' ? api::read_string_only(L, at) : api::read_string(L, at);
        } else if constexpr (std::is_same_v<T, void*>) {
            value = api::read_pointer(L, at);
        } else if constexpr (std::is_floating_point_v<T>) {
            value = read_float(L, at);
        } else if (spec == 'u') {
            value = static_cast<T>(api::read_uint_clamped(L, at));
        } else if (spec == 'f') {
            value = static_cast<T>(read_int(L, at) != 0);
        } else if (spec == '1') {
            value = static_cast<T>(read_int(L, at) == 1);
        } else if constexpr (std::is_unsigned_v<T>) {
            // Cut to 32 bits first, also for the wider unsigned parameters.
            value = static_cast<T>(static_cast<uint32_t>(read_int(L, at)));
        } else {
            value = static_cast<T>(read_int(L, at));
        }
    }
    T get() { return value; }
    void push(lua_State*, char, int&) const {}
};

// Four numbers handed over as an array.
template <> struct Slot<const float*> {
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Slot(lua_State* L, char, int& pos) {
        for (float& v : value)
            v = read_float(L, pos++);
    }
    const float* get() { return value; }
    void push(lua_State*, char, int&) const {}
};

// Outputs: zeroed before the call and pushed after it whatever the call gave.
template <typename T>
struct Slot<T*, std::enable_if_t<!std::is_const_v<T> && !std::is_void_v<T> && !std::is_same_v<T, char>>> {
    T value[4] = {};
    Slot(lua_State*, char, int&) {}
    T* get() { return value; }
    void push(lua_State* L, char spec, int& pushed) const {
        const int n = spec == 'O' ? 4 : 1;
        for (int k = 0; k < n; ++k) {
            if constexpr (std::is_floating_point_v<T>)
                pushed += api::push_float(L, value[k]);
            else if constexpr (std::is_signed_v<T>)
                pushed += api::push_int(L, value[k]);
            else
                pushed += api::push_uint(L, value[k]);
        }
    }
};

constexpr size_t spec_length(const char* spec) {
    size_t n = 0;
    while (spec[n])
        ++n;
    return n;
}

template <const char* Spec, bool Ok, typename R, typename... A, size_t... K>
int call(lua_State* L, R (*function)(A...), std::index_sequence<K...>) {
    static_assert(spec_length(Spec) == sizeof...(A), "the spec must name every C parameter");
    int pos = 1;
    // Braced initialisation runs left to right, so the arguments are read in order.
    std::tuple<Slot<A>...> slots{Slot<A>(L, Spec[K], pos)...};
    const R result = function(std::get<K>(slots).get()...);
    int pushed = 0;
    (std::get<K>(slots).push(L, Spec[K], pushed), ...);
    if constexpr (Ok) {
        pushed += api::push_int(L, result ? 1 : 0);
    } else {
        (void)result;
    }
    return pushed;
}

template <typename R, typename... A> constexpr size_t arity(R (*)(A...)) {
    return sizeof...(A);
}

template <auto Function, const char* Spec, bool Ok> int wrap(lua_State* L) {
    return call<Spec, Ok>(L, Function, std::make_index_sequence<arity(Function)>());
}

void warn_deprecated(const char* name, const char* instead) {
    Utils::tracef_warning(
        "kz_mesh.%s() is DEPRECATED - use kz_mesh.set_vertex_alloc_params() + kz_mesh.%s().", name, instead);
}

} // namespace

// ---- The wrappers made from the table ----

#define KSL_MESH_FN(name, function, spec, ok)                                                                \
    namespace {                                                                                              \
    constexpr char kSpec_##name[] = spec;                                                                    \
    }                                                                                                        \
    int LuaLibKslMesh::name(lua_State* L) {                                                                  \
        return wrap<&function, kSpec_##name, ok>(L);                                                         \
    }
#define KSL_MESH_DEPRECATED(name, wrapper, instead)                                                          \
    int LuaLibKslMesh::name(lua_State* L) {                                                                  \
        warn_deprecated(#name, instead);                                                                     \
        return wrapper(L);                                                                                   \
    }
#include "ksl_api_mesh_lua.inc"

// ---- The wrappers whose arguments do not follow the C order ----

int LuaLibKslMesh::instancing_attrib_buffer_get(lua_State* L) {
    uint32_t size = 0;
    void* data = ksl_mesh_instancing_attrib_buffer_get(0, read_int(L, 1),
                                                       static_cast<uint32_t>(read_int(L, 2)), &size);
    return api::push_pointer(L, data) + api::push_uint(L, size);
}

// Argument 6 is the force-32-bit-faces flag, the fourth C parameter after the window id.
int LuaLibKslMesh::set_vertex_alloc_params_v2(lua_State* L) {
    ksl_mesh_set_vertex_alloc_params(0, read_int(L, 1), api::read_uint_clamped(L, 2), read_int(L, 3), read_int(L, 6),
                                     read_int(L, 4), read_int(L, 5));
    return 0;
}

// Argument 7 is the channel, the third C parameter, ahead of the four numbers.
int LuaLibKslMesh::set_vertex_uv(lua_State* L) {
    ksl_mesh_set_vertex_uv(read_int(L, 1), static_cast<uint32_t>(read_int(L, 2)),
                           static_cast<uint32_t>(read_int(L, 7)), read_float(L, 3), read_float(L, 4),
                           read_float(L, 5), read_float(L, 6));
    return 0;
}

// ---- Registration and listing ----

KSL_API_LUA_MODULE_BEGIN(mesh, KSL_Mesh, LuaLibKslMesh)
#define KSL_MESH_FN(name, function, spec, ok) {#name, &LuaLibKslMesh::name},
#define KSL_MESH_OWN(name) {#name, &LuaLibKslMesh::name},
#define KSL_MESH_ALIAS(name, wrapper) {#name, &LuaLibKslMesh::wrapper},
#define KSL_MESH_DEPRECATED(name, wrapper, instead) {#name, &LuaLibKslMesh::name},
#define KSL_MESH_STOP() {"_stop_dump_", &LuaLibKslMesh::_stop_dump_},
#include "ksl_api_mesh_lua.inc"
KSL_API_LUA_MODULE_END

} // namespace ksl
