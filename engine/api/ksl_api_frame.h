// What every family of the scripting API shares: reaching the engine (core, window by id, renderer),
// finding a node by id with the kind test of a lookup, checking raw handles, the creation road, the
// Lua argument readers and result pushers, wrappers generated from a C function's signature, and the
// registration and listing of a family's Lua module.
#pragma once

#include "lua_register_func.h"

#include <lua.hpp>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ksc {
class Node;
class Renderer;
}

// The exported C functions of the API (`ksl_<family>_<op>`, `KSL_C_<Family>_<Op>`): plain C names,
// so programs that link the engine library reach them without C++ name mangling.
#define KSL_API_C extern "C" __attribute__((visibility("default")))

namespace ksl {

class Core3D;
class SceneNode;
class Window3D;

namespace api {

// ---- Engine access: null when there is no engine core (or no window) ----

Core3D* core();
// The window-id rule: 0 is the only window, else the calling thread's; any other id that window.
Window3D* window(int window_id);
ksc::Renderer* renderer(int window_id);

// ---- Lookups by id in a window's view: the core node, or null when the id names nothing there or
// the node fails the lookup's kind test ----

ksc::Node* find_node(int window_id, int id);
#define KSL_WINDOW3D_FETCH(name, type, derived) ksc::Node* find_##name(int window_id, int id);
#include "ksl_window3d_fetch.inc"
#undef KSL_WINDOW3D_FETCH

// ---- Raw handles of the `_ptr` calls: a handle is used only when it is a live node of the engine
// (filed in the engine scene or in a window's view) that passes the kind test, so a stale or
// foreign pointer is refused instead of being dereferenced ----

// `type` and `derived` as in the lookups: with `derived` any tag of the node may match.
ksc::Node* live_node(const void* handle, int type, bool derived);
ksc::Node* live_object(const void* handle); // is of type object
// The renderer of a live window.
ksc::Renderer* live_renderer(const void* handle);

// ---- The creation road ----

// Files a node made by `make` (one of the engine core's default-node creators, given the core) in
// the engine scene and, when `window_id` resolves, in that window, which becomes its owner. With
// `window_required` nothing is made when the window does not resolve. Null without an engine core
// or when `make` gives null. `window_out` (optional) receives the window, or null.
template <class Make>
auto create_node(int window_id, bool window_required, Make&& make, Window3D** window_out = nullptr)
    -> decltype(make(static_cast<Core3D*>(nullptr)));
// Step 3 of the creation road; nothing for a null window.
void file_in_window(Window3D* target, SceneNode* node);
// Writes the node's id to `id_out` when it is not null; 1.
int created(SceneNode* node, int* id_out);
// Undoes a creation whose set-up failed: the node leaves its owner window and is killed in the
// engine scene (no renderer, window 0). Always 0, so a creator can `return undo_create(node);`.
int undo_create(SceneNode* node);

// Names are copied out with at most this many characters (the caller's buffer holds one more).
constexpr unsigned NAME_MAX_CHARS = 127;
constexpr unsigned NAME_BUFFER_SIZE = NAME_MAX_CHARS + 1;
// Copies at most NAME_MAX_CHARS characters and the terminating 0. 0 when either is null.
int copy_name(char* dest, const char* name);

// ---- Lua argument readers: by position (1 is the first), never raising a Lua error ----

// The integer value cut to 32 bits; 0 for a missing argument, nil, a boolean, a table or a number
// without an exact integer value. A string that holds an integer converts.
int read_int(lua_State* state, int index);
unsigned read_uint(lua_State* state, int index);
// An integer compared with 0: the boolean true reads as false.
bool read_flag(lua_State* state, int index);
// The number narrowed to float (out-of-range values to infinity); 0 when not numeric.
float read_float(lua_State* state, int index);
double read_double(lua_State* state, int index);
// A number (not only an integer) turned into unsigned: the fraction is dropped, a negative value
// wraps as the 32-bit integer does; 0 for anything not numeric or out of range.
unsigned read_uint_number(lua_State* state, int index);
// A number truncated toward zero and held to the unsigned range: negative values and NaN give 0,
// 2^32 and above 4294967295.
unsigned read_uint_clamped(lua_State* state, int index);
// The string (a number is converted to its string form in place); null for anything else.
const char* read_string(lua_State* state, int index);
// The string only when the argument's type is string; null otherwise.
const char* read_string_only(lua_State* state, int index);
// Light or full userdata address; null for anything else.
void* read_pointer(lua_State* state, int index);
// Optional arguments: the default when the argument's type is not number (string for opt_string).
int opt_int(lua_State* state, int index, int fallback);
float opt_float(lua_State* state, int index, float fallback);
const char* opt_string(lua_State* state, int index, const char* fallback);
// A Lua error unless the argument is a table.
void check_table(lua_State* state, int index);

// ---- Result pushers: each returns the number of values pushed ----

int push_int(lua_State* state, int value);
int push_uint(lua_State* state, unsigned value);
int push_float(lua_State* state, float value);
int push_floats(lua_State* state, const float* values, int count);
// Null pushes "".
int push_string(lua_State* state, const char* text);
int push_pointer(lua_State* state, void* pointer);

// ---- Wrappers generated from a C function's signature ----
//
// wrap<&fn, N>: each input parameter of `fn` is read from the next Lua argument (int, unsigned,
// bool as a flag, float, double, const char*, void*); each output parameter is a zeroed local
// handed to `fn` and pushed afterwards in parameter order (int*, unsigned*, void**, char* as a
// zeroed name buffer, float* as N floats). The status of `fn` is dropped, so a failed getter
// pushes its zeros and a failed creator pushes 0. wrap_win0 passes window id 0 as the first
// parameter instead of reading it.

namespace detail {

template <typename P, int N> struct Slot {
    static_assert(sizeof(P) == 0, "parameter type without a Lua reader");
};

template <typename T, T (*Read)(lua_State*, int)> struct InputSlot {
    static constexpr bool kInput = true;
    T value{};
    void read(lua_State* state, int index) { value = Read(state, index); }
    T arg() const { return value; }
    int push(lua_State*) const { return 0; }
};

template <int N> struct Slot<int, N> : InputSlot<int, &read_int> {};
template <int N> struct Slot<unsigned, N> : InputSlot<unsigned, &read_uint> {};
template <int N> struct Slot<bool, N> : InputSlot<bool, &read_flag> {};
template <int N> struct Slot<float, N> : InputSlot<float, &read_float> {};
template <int N> struct Slot<double, N> : InputSlot<double, &read_double> {};
template <int N> struct Slot<const char*, N> : InputSlot<const char*, &read_string> {};
template <int N> struct Slot<void*, N> : InputSlot<void*, &read_pointer> {};

struct OutputSlot {
    static constexpr bool kInput = false;
    void read(lua_State*, int) {}
};

template <int N> struct Slot<int*, N> : OutputSlot {
    int value = 0;
    int* arg() { return &value; }
    int push(lua_State* state) const { return push_int(state, value); }
};
template <int N> struct Slot<unsigned*, N> : OutputSlot {
    unsigned value = 0;
    unsigned* arg() { return &value; }
    int push(lua_State* state) const { return push_uint(state, value); }
};
template <int N> struct Slot<void**, N> : OutputSlot {
    void* value = nullptr;
    void** arg() { return &value; }
    int push(lua_State* state) const { return push_pointer(state, value); }
};
template <int N> struct Slot<char*, N> : OutputSlot {
    char value[NAME_BUFFER_SIZE] = {};
    char* arg() { return value; }
    int push(lua_State* state) const { return push_string(state, value); }
};
template <int N> struct Slot<float*, N> : OutputSlot {
    float value[N] = {};
    float* arg() { return value; }
    int push(lua_State* state) const { return push_floats(state, value, N); }
};

template <auto Fn> struct Signature;
template <typename R, typename... A, R (*Fn)(A...)> struct Signature<Fn> {
    template <int N> using Slots = std::tuple<Slot<A, N>...>;
};

template <auto Fn, int N, bool BindWindow, std::size_t... I>
int call_with_slots(lua_State* state, std::index_sequence<I...>) {
    typename Signature<Fn>::template Slots<N> slots;
    int position = 1;
    auto read_one = [&](auto& slot, std::size_t index) {
        using SlotType = std::decay_t<decltype(slot)>;
        if constexpr (SlotType::kInput) {
            if (BindWindow && index == 0) return; // window id 0, as the zeroed slot holds
            slot.read(state, position++);
        }
    };
    (read_one(std::get<I>(slots), I), ...);
    Fn(std::get<I>(slots).arg()...);
    int pushed = 0;
    ((pushed += std::get<I>(slots).push(state)), ...);
    return pushed;
}

} // namespace detail

template <auto Fn, int N = 1> int wrap(lua_State* state) {
    using Slots = typename detail::Signature<Fn>::template Slots<N>;
    return detail::call_with_slots<Fn, N, false>(state, std::make_index_sequence<std::tuple_size_v<Slots>>{});
}

template <auto Fn, int N = 1> int wrap_win0(lua_State* state) {
    using Slots = typename detail::Signature<Fn>::template Slots<N>;
    return detail::call_with_slots<Fn, N, true>(state, std::make_index_sequence<std::tuple_size_v<Slots>>{});
}

// ---- A family's Lua module ----
//
// The family class derives from LuaLib<itself> for `_lua_funcs`, `_num_lua_funcs`, `_stop_dump_`
// and `dump_functions`, and writes its registration table between KSL_API_LUA_MODULE_BEGIN and
// KSL_API_LUA_MODULE_END (in namespace ksl); its line in ksl_lua_modules.inc says
// KSL_LUA_MODULE_API instead of KSL_LUA_MODULE.

// Stores the heap copy of a registration table that the listing reads, under one lock for all
// modules (states of several windows register at once).
void store_lua_funcs(luaL_Reg** funcs, unsigned* count, const luaL_Reg* table, unsigned entries);
void dump_lua_funcs(luaL_Reg* const* funcs, const unsigned* count, const char* prefix, const char* module,
                    int format);

} // namespace api

template <class Family> class LuaLib {
public:
    // A heap copy of the latest registration's table and its number of entries, the terminating
    // empty entry included.
    static inline luaL_Reg* _lua_funcs = nullptr;
    static inline unsigned _num_lua_funcs = 0;

    static int _stop_dump_(lua_State*) { return 0; }
    static void dump_functions(const char* prefix, const char* module, int format) {
        api::dump_lua_funcs(&_lua_funcs, &_num_lua_funcs, prefix, module, format);
    }
    template <std::size_t Entries>
    static int register_lib(lua_State* state, const char* prefix, const char* short_name,
                            const luaL_Reg (&table)[Entries]) {
        api::store_lua_funcs(&_lua_funcs, &_num_lua_funcs, table, static_cast<unsigned>(Entries));
        KSL_Lua_Register_lib(state, prefix, short_name, table);
        return 1;
    }

protected:
    LuaLib() = delete;
};

#define KSL_API_LUA_MODULE_BEGIN(short_name, suffix, Class)                                                  \
    namespace lua_module_##short_name {                                                                      \
    void dump_functions(const char* prefix, const char* name, int format) {                                 \
        Class::dump_functions(prefix, name, format);                                                         \
    }                                                                                                        \
    }                                                                                                        \
    int KmodLua_Register_lib_##suffix(lua_State* state, const char* prefix) {                                \
        using ModuleClass = Class;                                                                           \
        static const char* const kShortName = #short_name;                                                   \
        static const luaL_Reg ksl_lib[] = {

#define KSL_API_LUA_MODULE_END                                                                               \
    {nullptr, nullptr}                                                                                       \
    }                                                                                                        \
    ;                                                                                                        \
    return ModuleClass::register_lib(state, prefix, kShortName, ksl_lib);                                    \
    }

// ---- Template bodies ----

namespace api {

template <class Make>
auto create_node(int window_id, bool window_required, Make&& make, Window3D** window_out)
    -> decltype(make(static_cast<Core3D*>(nullptr))) {
    if (window_out) *window_out = nullptr;
    Core3D* engine = core();
    if (!engine) return nullptr;
    Window3D* target = window(window_id);
    if (!target && window_required) return nullptr;
    auto* node = make(engine);
    if (!node) return nullptr;
    file_in_window(target, node);
    if (window_out) *window_out = target;
    return node;
}

} // namespace api

} // namespace ksl
