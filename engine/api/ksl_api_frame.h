// What every family of the scripting API shares: reaching the engine (core, window by id, renderer),
// finding a node by id with the kind test of a lookup, checking raw handles, the creation road, the
// Lua argument readers and result pushers, the one wrapper generator, and the registration and
// listing of a family's Lua module.
//
// The binding rule, which every kz_* module follows:
//   ksl_api_<family>.h, ksl_api_<family>.cpp (or ksl_api_<family>_<part>.cpp): the C calls, plain C
//     names; a call that acts in a window takes the window id first (the window-id rule, window()).
//   ksl_api_<family>_lua.inc: the module as rows in registration (= listing) order, one per Lua name
//     (the row forms are under "A module's rows"): most rows are KSL_API_FN(name, C function, "shape"),
//     a wrapper made by wrap<> (the shape letters are under "The one wrapper generator").
//   ksl_api_<family>_lua.cpp: the family file. It names the module (KSL_API_MODULE_NAME, _SUFFIX,
//     _CLASS, _ROWS) and includes api/ksl_api_module.inc, which declares the module class and makes
//     the registration and the listing from the rows; then come the few wrappers the generator cannot
//     make (KSL_API_OWN rows: arguments out of the C order, tables, guards), which read and push with
//     the functions here. A family whose OWN wrappers fill several files (the others named
//     ksl_api_<family>_lua_<part>.cpp) declares its class in ksl_api_<family>_lua.h.
//   engine/ksl_families.inc: the family's row (Lua name, registration suffix, listing position),
//     from which api/ksl_api_families.cpp hands the module list to the engine when the library loads.
#pragma once

#include "api/ksl_api_export.h"
#include "base/ksc_thread.h"

#include "ksl_scene_node.h"
#include "lua_register_func.h"

#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ksc {
class Node;
class Renderer;
class RenderWindow;
enum RENDERER_FEATURE : int;
} // namespace ksc

namespace ksl {

class CoreServices;
class SceneNode;
class Window3D;

namespace api {

// ---- Engine access: null when there is no engine core (or no window) ----

CoreServices* core();
// The window-id rule: 0 is the only window, else the calling thread's; any other id that window.
Window3D* window(int window_id);
ksc::Renderer* renderer(int window_id);

// ---- Lookups by id in a window's view: the core node, or null when the id names nothing there or
// the node fails the lookup's kind test. Inside an entry, an id that names a node of another kind is
// said once per script line ----

ksc::Node* find_node(int window_id, int id);
#define KSL_WINDOW3D_FETCH(name, type, derived)                                                              \
    ksc::Node* find_##name(int window_id, int id);                                                           \
    ksc::Node* find_##name##_in(Window3D* window, int id); /* a window already looked up, or null */
#include "ksl_window3d_fetch.inc"
#undef KSL_WINDOW3D_FETCH
// For a lookup of its own (render targets, models) that found nothing: inside an entry, says once
// per script line that `id` names a node of another kind in the window, when it does. `wanted` is
// the kind asked for, as the lookups name kinds ("texture", "render_target").
void say_other_kind(Window3D* window, int id, const char* wanted);

// ---- Raw handles of the `_ptr` calls: a handle is used only when it is a live node of the engine
// (filed in the engine scene or in a window's view) that passes the kind test, so a stale or
// foreign pointer is refused instead of being dereferenced ----

// `type` and `derived` as in the lookups: with `derived` any tag of the node may match.
ksc::Node* live_node(const void* handle, int type, bool derived);
ksc::Node* live_object(const void* handle); // is of type object
// The renderer of a live window.
ksc::Renderer* live_renderer(const void* handle);
// The render window of a live window.
ksc::RenderWindow* live_render_window(const void* handle);

// ---- The creation road ----

// Files a node made by `make` (one of the engine core's default-node creators, given the core) in
// the engine scene, marked as made by a script, and, when `window_id` resolves, in that window, which
// becomes its owner. With `window_required` nothing is made when the window does not resolve. Null
// without an engine core, when `make` gives null or when the node got no id. `window_out` (optional)
// receives the window, or null.
template <class Make>
auto create_node(int window_id, bool window_required, Make&& make, Window3D** window_out = nullptr)
    -> decltype(make(static_cast<CoreServices*>(nullptr)));
// Step 3 of the creation road; nothing for a null window.
void file_in_window(Window3D* target, SceneNode* node);
// Writes the node's id to `id_out` when it is not null; 1.
int created(SceneNode* node, int* id_out);
// Undoes a creation whose set-up failed: the node leaves its owner window and is killed in the
// engine scene (no renderer, window 0). Always 0, so a creator can `return undo_create(node);`.
int undo_create(SceneNode* node);

// Whether a creator may make a GPU object in the window now: the window's renderer answers (a GL
// context current on the calling thread, then `feature` when one is named), and its one line on a
// refusal names the running entry and its script line. False without a window. Every creator of a
// GL object asks this before it makes anything, and answers its failure value on a refusal.
bool gpu_can_make(Window3D* window, ksc::RENDERER_FEATURE feature);
bool gpu_can_make(Window3D* window);
// The same for a feature alone, for a call that makes no GL object now (its draws need the feature).
bool gpu_offers(Window3D* window, ksc::RENDERER_FEATURE feature);
// gpu_offers for the textures a pixel format (a ksc::PIXEL_FORMAT code) takes: float or integer.
bool gpu_offers_format(Window3D* window, int pixel_format);

// Names are copied out with at most this many characters (the caller's buffer holds one more).
constexpr unsigned NAME_MAX_CHARS = 127;
constexpr unsigned NAME_BUFFER_SIZE = NAME_MAX_CHARS + 1;
// Copies at most NAME_MAX_CHARS characters and the terminating 0. 0 when either is null.
int copy_name(char* dest, const char* name);

// ---- Lua argument readers: by position (1 is the first), never raising a Lua error ----
// Inside a hand-written entry (own<>), a reader given a missing argument or a value it cannot read
// says so once per script line, as a generated entry does; opt_* and read_bytes say nothing.

// The integer value cut to 32 bits; 0 for a missing argument, nil, a boolean, a table or a number
// without an exact integer value. A string that holds an integer converts.
int read_int(lua_State* state, int index);
unsigned read_uint(lua_State* state, int index);
// An integer compared with 0: the boolean true reads as false.
bool read_flag(lua_State* state, int index);
// The number narrowed to float (out-of-range values to infinity); 0 when not numeric.
float read_float(lua_State* state, int index);
// A double narrowed as read_float narrows it: beyond the float range, an infinity of its sign.
inline float float_of(double value) {
    if (value > static_cast<double>(FLT_MAX)) return HUGE_VALF;
    if (value < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
    return static_cast<float>(value);
}
double read_double(lua_State* state, int index);
// A number (not only an integer) turned into unsigned, the fraction dropped, into `out`: false (and
// 0) when it lies outside 0 .. 4294967295 or is NaN, which the caller refuses; one error line names
// the entry and the argument. Anything not numeric reads 0, as a missing argument does.
bool read_uint_checked(lua_State* state, int index, unsigned* out);
// The same for a signed parameter: false (and 0) outside the int range or for NaN.
bool read_int_checked(lua_State* state, int index, int* out);
// A number truncated toward zero and held to the int range (a string that holds a number converts);
// NaN and anything not numeric give 0.
int read_int_number(lua_State* state, int index);
// A number truncated toward zero and held to the unsigned range: negative values and NaN give 0,
// 2^32 and above 4294967295.
unsigned read_uint_clamped(lua_State* state, int index);
// The string (a number is converted to its string form in place); null for anything else.
const char* read_string(lua_State* state, int index);
// The string only when the argument's type is string; null otherwise.
const char* read_string_only(lua_State* state, int index);
// Light or full userdata address; null for anything else.
void* read_pointer(lua_State* state, int index);
// A script's byte buffer and its byte count (argument index + 1): the address when the count is a
// whole number from 0 to 2^32 - 1 and that many bytes lie inside one buffer the engine records;
// null otherwise, with a line naming the count when an address was given.
void* read_buffer(lua_State* state, int index);
// Optional arguments: the default when the argument's type is not number (string for opt_string).
int opt_int(lua_State* state, int index, int fallback);
float opt_float(lua_State* state, int index, float fallback);
const char* opt_string(lua_State* state, int index, const char* fallback);
// Integers keep their bits; other numbers are truncated into 0 .. 2^64 - 1.
std::uint64_t read_uint64(lua_State* state, int index);
// The bytes of a string argument with their full length, zero bytes included; null and 0 for
// anything that is not a string.
const char* read_bytes(lua_State* state, int index, std::size_t* length);
// `count` numbers from argument `first` on, read as read_float does.
void read_floats(lua_State* state, int first, float* out, int count);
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

// ---- The one wrapper generator ----
//
// wrap<&fn, shape> reads each input parameter of `fn` from the next Lua argument, hands each output
// parameter a zeroed local and pushes the outputs after the call in parameter order. `shape` names
// where each C parameter's value comes from, one letter per parameter, some followed by a count:
//   *   this and every later parameter by its type (the whole of an empty shape): int and unsigned
//       as i, bool as f, float and double as n, const char* as s, void* as p, and pointers and
//       references to non-const values as o
//   w   window id 0 (reads no argument)      #N  the constant N (#-N: -N; #0 on a pointer: null)
//   i   integer (unsigned parameters take its 32 bits)
//   u   number held to the unsigned range    t   number, fraction dropped; one outside the
//       (amounts: sizes, counts, values)         parameter's 32-bit range (or NaN) refuses the call
//                                                (places: elements, offsets, slots, units, layers)
//   U   number as a 64-bit unsigned          n   number
//   f   flag: a non-zero integer             e   flag: the integer 1
//   s   string (numbers convert)             S   string (Lua strings only)
//   p   pointer (light or full userdata)
//   b   byte buffer: a pointer checked against the count the next argument gives (read_buffer)
//   vN  N numbers handed over as an array (T* or const T*), each read by the element's type
//   o   output (T* or T&) pushed after the call; oN pushes N values; on char* a name buffer of
//       NAME_MAX_CHARS (oN: N) characters pushed as a string
//   m   output like o, started at all bits set instead of 0
//   #0  on an array or an output: null is handed over (nothing read or pushed)
// The call's own result is dropped unless the shape ends in ">k" (pushes 1 when it is true, else
// 0, after the outputs) or ">r" (pushes the value after the outputs), or starts with "r<" (pushes
// the value before the outputs). So a failed getter pushes its zeros and a failed creator 0; a call
// refused for its arguments is not made and pushes the same.

namespace detail {

inline constexpr char kByType[] = "";

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool result_first(const char* shape) {
    return shape[0] && shape[1] == '<';
}

constexpr char result_letter(const char* shape) {
    if (result_first(shape)) return shape[0];
    std::size_t n = 0;
    while (shape[n])
        ++n;
    return n >= 2 && shape[n - 2] == '>' ? shape[n - 1] : '\0';
}

// Parameter `k`'s letter (and count, -1 when none is written); '.' when it goes by its type.
struct ParamShape {
    char letter;
    int count;
};

constexpr ParamShape param_shape(const char* shape, std::size_t k) {
    const char* p = result_first(shape) ? shape + 2 : shape;
    if (!*p || *p == '>') return {'.', -1};
    for (std::size_t index = 0; *p && *p != '>'; ++index) {
        const char letter = *p++;
        if (letter == '*') return {'.', -1};
        int count = -1;
        const bool negative = letter == '#' && *p == '-';
        if (negative) ++p;
        if (is_digit(*p)) count = 0;
        while (is_digit(*p))
            count = count * 10 + (*p++ - '0');
        if (negative) count = -count;
        if (index == k) return {letter, count};
    }
    return {'\0', -1}; // past the shape's letters
}

// Whether the shape names exactly `params` parameters (or ends its letters with *).
constexpr bool shape_fits(const char* shape, std::size_t params) {
    const char* p = result_first(shape) ? shape + 2 : shape;
    if (!*p || *p == '>') return true;
    std::size_t count = 0;
    while (*p && *p != '>') {
        if (*p == '*') return count <= params;
        if (*p++ == '#' && *p == '-') ++p;
        while (is_digit(*p))
            ++p;
        ++count;
    }
    return count == params;
}

template <typename T> int push_value(lua_State* state, T value) {
    if constexpr (std::is_same_v<T, bool>)
        return push_int(state, value ? 1 : 0);
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        return push_string(state, value);
    else if constexpr (std::is_pointer_v<T>)
        return push_pointer(state, const_cast<void*>(static_cast<const void*>(value)));
    else if constexpr (std::is_same_v<T, float>)
        return push_float(state, value);
    else if constexpr (std::is_floating_point_v<T>) {
        lua_pushnumber(state, static_cast<lua_Number>(value));
        return 1;
    } else if constexpr (sizeof(T) == 8) {
        lua_pushinteger(state, static_cast<lua_Integer>(value)); // the same 64 bits
        return 1;
    } else if constexpr (std::is_unsigned_v<T>)
        return push_uint(state, static_cast<unsigned>(value));
    else
        return push_int(state, static_cast<int>(value));
}

template <typename T> constexpr char type_letter() {
    if constexpr (std::is_same_v<T, const char*>)
        return 's';
    else if constexpr (std::is_same_v<T, void*>)
        return 'p';
    else if constexpr (std::is_same_v<T, bool>)
        return 'f';
    else if constexpr (std::is_floating_point_v<T>)
        return 'n';
    else
        return 'i';
}

// The entry a generated wrapper runs on this thread ("camera.bind"), for the warnings of the
// argument checks and the lookups by id; a null state outside such a call. Held by value: a Lua
// error raised through a wrapper skips the scope's end, so the raising reader leaves the entry first
// (leave_entry_for_error), through `outer`, the entry around it kept by its scope.
// `own_args`: in a hand-written wrapper, whose mistakes the readers themselves say, the number of
// arguments it was given; -1 in a generated one, which checks its arguments before it reads them.
struct EntryCall {
    lua_State* state;
    const char* entry;
    int own_args;
    const EntryCall* outer;
};
extern KSC_TLS_FAST thread_local EntryCall t_entry_call;

// Before a Lua error raised inside an entry: the thread is back in the entry around it (none for a
// script's own call), so that no later call takes the state of a script that may be gone.
void leave_entry_for_error();

class EntryScope {
public:
    EntryScope(lua_State* state, const char* entry, int own_args = -1) : _outer(t_entry_call) {
        t_entry_call = {state, entry, own_args, &_outer};
    }
    ~EntryScope() { t_entry_call = _outer; }
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

private:
    EntryCall _outer;
};

// Says, once per script line, that the argument is not what the row's letter reads (missing, nil,
// another type); the reading goes on as before. Out of line: only a mistake reaches it.
void argument_mistake(lua_State* state, int at, char letter);

// The check costs one type test on the correct road; `top` is the number of arguments, read once by
// the wrapper. Answers the argument's type (LUA_TNONE past the last).
template <char L> inline int check_argument(lua_State* state, int top, int at) {
    const int type = at <= top ? lua_type(state, at) : LUA_TNONE;
    if constexpr (L == 's') {
        if (type != LUA_TSTRING && type != LUA_TNUMBER) argument_mistake(state, at, L);
    } else if constexpr (L == 'S') {
        if (type != LUA_TSTRING) argument_mistake(state, at, L);
    } else if constexpr (L == 'p' || L == 'b') {
        if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA) argument_mistake(state, at, L);
    } else {
        if (type != LUA_TNUMBER) argument_mistake(state, at, L);
    }
    return type;
}

// read_int, for an argument whose type the check found: a number is read without asking Lua again
// whether it is there; anything else goes the reader's own way.
inline int int_argument(lua_State* state, int type, int at) {
    if (type == LUA_TNUMBER) {
        int is_integer = 0;
        const lua_Integer value = lua_tointegerx(state, at, &is_integer);
        if (is_integer) return static_cast<int>(static_cast<std::uint32_t>(value));
    }
    return read_int(state, at);
}

// `ok` turns false when the argument is refused (an unsigned out of its range).
template <typename T, char Letter>
T read_value(lua_State* state, int top, int at, [[maybe_unused]] bool& ok) {
    constexpr char L = Letter == '.' ? type_letter<T>() : Letter;
    const int type = check_argument<L>(state, top, at);
    if constexpr (L == 's' || L == 'S') {
        static_assert(std::is_same_v<T, const char*>, "s and S read strings");
        if (type == LUA_TSTRING || (L == 's' && type == LUA_TNUMBER))
            return lua_tolstring(state, at, nullptr);
        return L == 's' ? read_string(state, at) : read_string_only(state, at);
    } else if constexpr (L == 'p') {
        static_assert(std::is_same_v<T, void*>, "p reads pointers");
        return read_pointer(state, at);
    } else if constexpr (L == 'b') {
        static_assert(std::is_same_v<T, void*>, "b reads pointers");
        return read_buffer(state, at);
    } else {
        static_assert(std::is_arithmetic_v<T>, "parameter type without a Lua reader");
        if constexpr (L == 'n') {
            static_assert(std::is_floating_point_v<T>, "n reads numbers");
            const double value =
                type == LUA_TNUMBER ? lua_tonumberx(state, at, nullptr) : read_double(state, at);
            if constexpr (std::is_same_v<T, float>)
                return float_of(value);
            else
                return static_cast<T>(value);
        } else if constexpr (L == 'i') {
            if constexpr (std::is_unsigned_v<T>)
                return static_cast<T>(static_cast<std::uint32_t>(int_argument(state, type, at)));
            else
                return static_cast<T>(int_argument(state, type, at));
        } else if constexpr (L == 'u')
            return static_cast<T>(read_uint_clamped(state, at));
        else if constexpr (L == 't' && std::is_signed_v<T>) {
            int value = 0;
            if (!read_int_checked(state, at, &value)) ok = false;
            return static_cast<T>(value);
        } else if constexpr (L == 't') {
            unsigned value = 0;
            if (!read_uint_checked(state, at, &value)) ok = false;
            return static_cast<T>(value);
        } else if constexpr (L == 'U')
            return static_cast<T>(read_uint64(state, at));
        else if constexpr (L == 'f')
            return static_cast<T>(int_argument(state, type, at) != 0);
        else if constexpr (L == 'e')
            return static_cast<T>(int_argument(state, type, at) == 1);
        else
            static_assert(L == 'i', "unknown shape letter");
    }
}

enum SlotKind { kValue, kArray, kOutput, kReference };

// Pointers to const values are arrays read in; to other values outputs, unless read in with vN.
template <typename T, char Letter> constexpr SlotKind slot_kind() {
    if constexpr (std::is_lvalue_reference_v<T>)
        return kReference;
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, void*> || !std::is_pointer_v<T>)
        return kValue;
    else if constexpr (std::is_const_v<std::remove_pointer_t<T>> || Letter == 'v')
        return kArray;
    else
        return kOutput;
}

template <typename T, char Letter, int Count, SlotKind = slot_kind<T, Letter>()> struct Slot;

template <typename T, char Letter, int Count> struct Slot<T, Letter, Count, kValue> {
    static_assert(Letter != 'o' && Letter != 'm' && Letter != 'v', "a value parameter is read, not pushed");
    T value{};
    void read([[maybe_unused]] lua_State* state, [[maybe_unused]] int top, [[maybe_unused]] int& position,
              [[maybe_unused]] bool& ok) {
        if constexpr (Letter == '#' && std::is_pointer_v<T>)
            value = nullptr;
        else if constexpr (Letter == '#')
            value = static_cast<T>(Count);
        else if constexpr (Letter != 'w')
            value = read_value<T, Letter>(state, top, position++, ok);
    }
    T arg() const { return value; }
    int push(lua_State*) const { return 0; }
};

template <typename T, char Letter, int Count> struct Slot<T, Letter, Count, kArray> {
    using Element = std::remove_const_t<std::remove_pointer_t<T>>;
    static_assert((Letter == 'v' && Count > 0) || Letter == '#', "an array parameter is read with vN");
    static constexpr bool kNone = Letter == '#';
    Element value[kNone ? 1 : Count] = {};
    void read([[maybe_unused]] lua_State* state, [[maybe_unused]] int top, [[maybe_unused]] int& position,
              [[maybe_unused]] bool& ok) {
        if constexpr (!kNone)
            for (Element& v : value)
                v = read_value<Element, '.'>(state, top, position++, ok);
    }
    Element* arg() { return kNone ? nullptr : value; }
    int push(lua_State*) const { return 0; }
};

template <typename T, char Letter, int Count> struct Slot<T, Letter, Count, kOutput> {
    using Element = std::remove_pointer_t<T>;
    static_assert(Letter == '.' || Letter == 'o' || Letter == 'm' || Letter == '#',
                  "an output parameter is pushed with o or m, or left out with #0");
    static constexpr bool kNone = Letter == '#';
    static constexpr bool kText = std::is_same_v<Element, char>;
    static constexpr int kSize =
        kText ? (Count > 0 ? Count : int(NAME_MAX_CHARS)) + 1 : (Count > 0 ? Count : 1);
    Element value[kSize] = {};
    void read(lua_State*, int, int&, bool&) {
        if constexpr (Letter == 'm')
            for (Element& v : value)
                v = static_cast<Element>(-1);
    }
    T arg() { return kNone ? nullptr : value; }
    int push(lua_State* state) const {
        if constexpr (kNone)
            return 0;
        else if constexpr (kText)
            return push_string(state, value);
        else {
            if (!lua_checkstack(state, kSize)) leave_entry_for_error();
            luaL_checkstack(state, kSize, nullptr);
            int pushed = 0;
            for (const Element& v : value)
                pushed += push_value(state, v);
            return pushed;
        }
    }
};

template <typename T, char Letter, int Count> struct Slot<T, Letter, Count, kReference> {
    using Element = std::remove_reference_t<T>;
    static_assert(Letter == '.' || Letter == 'o' || Letter == 'm',
                  "an output parameter is pushed with o or m");
    Element value{};
    void read(lua_State*, int, int&, bool&) {
        if constexpr (Letter == 'm') value = static_cast<Element>(-1);
    }
    T arg() { return value; }
    int push(lua_State* state) const { return push_value(state, value); }
};

template <const char* Shape, std::size_t K, typename A>
using ShapeSlot = Slot<A, param_shape(Shape, K).letter, param_shape(Shape, K).count>;

template <auto Fn, const char* Shape, const char* Entry, typename R, typename... A, std::size_t... K>
int call_with_shape(lua_State* state, R (*)(A...), std::index_sequence<K...>) {
    static_assert(shape_fits(Shape, sizeof...(A)), "the shape must name every C parameter");
    const EntryScope entry(state, Entry);
    constexpr char kResult = result_letter(Shape);
    static_assert(kResult == '\0' || kResult == 'k' || kResult == 'r', "the result is pushed with k or r");
    std::tuple<ShapeSlot<Shape, K, A>...> slots;
    [[maybe_unused]] int position = 1;
    // A refused argument leaves the call out: the entry answers its failure values (0, or the outputs'
    // initial values).
    [[maybe_unused]] bool ok = true;
    [[maybe_unused]] const int top = sizeof...(K) ? lua_gettop(state) : 0;
    (std::get<K>(slots).read(state, top, position, ok), ...);
    int pushed = 0;
    if constexpr (kResult == '\0') {
        if (ok) Fn(std::get<K>(slots).arg()...);
        ((pushed += std::get<K>(slots).push(state)), ...);
    } else {
        const R result = ok ? Fn(std::get<K>(slots).arg()...) : R{};
        auto push_result = [&] {
            pushed += kResult == 'k' ? push_int(state, result ? 1 : 0) : push_value(state, result);
        };
        if constexpr (result_first(Shape)) push_result();
        ((pushed += std::get<K>(slots).push(state)), ...);
        if constexpr (!result_first(Shape)) push_result();
    }
    return pushed;
}

template <typename R, typename... A> constexpr std::size_t arity(R (*)(A...)) {
    return sizeof...(A);
}

} // namespace detail

template <auto Fn, const char* Shape = detail::kByType, const char* Entry = detail::kByType>
int wrap(lua_State* state) {
    return detail::call_with_shape<Fn, Shape, Entry>(state, Fn,
                                                     std::make_index_sequence<detail::arity(Fn)>());
}

// A hand-written wrapper run as the entry `Entry`: the readers say a missing or wrongly typed
// argument, and the lookups an id of another kind, as for a generated wrapper.
template <lua_CFunction Fn, const char* Entry> int own(lua_State* state) {
    const detail::EntryScope entry(state, Entry, lua_gettop(state));
    return Fn(state);
}

// "main.lua:12: ", the nearest script line that led to the running entry, also through pcall or
// other C functions between them; "" when no script line did.
std::string script_line(lua_State* state);

// A wrapper that traces `Message` as a warning before it runs.
void trace_warning(const char* message);
template <const char* Message, lua_CFunction Fn> int warned(lua_State* state) {
    trace_warning(Message);
    return Fn(state);
}

// ---- A family's Lua module ----
//
// The family class derives from LuaLib<itself> for `_lua_funcs`, `_num_lua_funcs`, `_stop_dump_`
// and `dump_functions`; api/ksl_api_module.inc declares it and registers its table.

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

// ---- A module's rows ----
//
// ksl_api_<family>_lua.inc lists the module in registration (and listing) order, one row each:
//   KSL_API_FN(name, C function, "shape")   a wrapper made by wrap<&function, shape>
//   KSL_API_OWN(name)                       a wrapper written by hand, <Class>::name in
//                                           ksl_api_<family>_lua.cpp (or another _lua.cpp of
//                                           the family)
//   KSL_API_ALIAS(name, row)                another name for the wrapper of an earlier row
//   KSL_API_WARN(name, row, "message")      traces the warning, then runs the earlier row's wrapper
//   KSL_API_STOP()                          the _stop_dump_ entry, where the listing ends
// A row names an earlier row only (the build fails otherwise); a name listed a second time is an
// ALIAS of itself.
// api/ksl_api_module.inc reads the rows with KSL_API_PASS set to CLASS (the class body: declares the
// OWN wrappers), DEFINE (in the module's rows namespace, with ModuleClass: names each row's wrapper
// <name>_fn) and TABLE (in the registration table: one entry per row).

#define KSL_API_PASTE_(a, b) a##b
#define KSL_API_PASTE(a, b) KSL_API_PASTE_(a, b)
#define KSL_API_STRING_(a) #a
#define KSL_API_STRING(a) KSL_API_STRING_(a)

#define KSL_API_FN(name, function, shape) KSL_API_PASTE(KSL_API_FN_, KSL_API_PASS)(name, function, shape)
#define KSL_API_OWN(name) KSL_API_PASTE(KSL_API_OWN_, KSL_API_PASS)(name)
#define KSL_API_ALIAS(name, row) KSL_API_PASTE(KSL_API_ALIAS_, KSL_API_PASS)(name, row)
#define KSL_API_WARN(name, row, message) KSL_API_PASTE(KSL_API_WARN_, KSL_API_PASS)(name, row, message)
#define KSL_API_STOP() KSL_API_PASTE(KSL_API_STOP_, KSL_API_PASS)()

#define KSL_API_FN_CLASS(name, function, shape)
#define KSL_API_OWN_CLASS(name) static int name(lua_State* state);
#define KSL_API_ALIAS_CLASS(name, row)
#define KSL_API_WARN_CLASS(name, row, message)
#define KSL_API_STOP_CLASS()

#define KSL_API_FN_DEFINE(name, function, shape)                                                             \
    constexpr char name##_shape[] = shape;                                                                   \
    constexpr char name##_entry[] = KSL_API_STRING(KSL_API_MODULE_NAME) "." #name;                           \
    constexpr lua_CFunction name##_fn = &::ksl::api::wrap<&function, name##_shape, name##_entry>;
#define KSL_API_OWN_DEFINE(name)                                                                             \
    constexpr char name##_entry[] = KSL_API_STRING(KSL_API_MODULE_NAME) "." #name;                           \
    constexpr lua_CFunction name##_fn = &::ksl::api::own<&ModuleClass::name, name##_entry>;
#define KSL_API_ALIAS_DEFINE(name, row)
#define KSL_API_WARN_DEFINE(name, row, message)                                                              \
    constexpr char name##_warning[] = message;                                                               \
    constexpr lua_CFunction name##_fn = &::ksl::api::warned<name##_warning, row##_fn>;
#define KSL_API_STOP_DEFINE()

#define KSL_API_FN_TABLE(name, function, shape) {#name, name##_fn},
#define KSL_API_OWN_TABLE(name) {#name, name##_fn},
#define KSL_API_ALIAS_TABLE(name, row) {#name, row##_fn},
#define KSL_API_WARN_TABLE(name, row, message) {#name, name##_fn},
#define KSL_API_STOP_TABLE() {"_stop_dump_", ModuleClass::_stop_dump_},

// ---- Template bodies ----

namespace api {

template <class Make>
auto create_node(int window_id, bool window_required, Make&& make, Window3D** window_out)
    -> decltype(make(static_cast<CoreServices*>(nullptr))) {
    if (window_out) *window_out = nullptr;
    CoreServices* engine = core();
    if (!engine) return nullptr;
    Window3D* target = window(window_id);
    if (!target && window_required) return nullptr;
    auto* node = [&] {
        const ScriptMadeScope making;
        return make(engine);
    }();
    if (!node) return nullptr;
    // Once the ids are spent a new node has none (0): it is not kept, so a script that takes the 0
    // for a failure leaves nothing behind.
    if (node->getid() <= 0) {
        undo_create(node);
        return nullptr;
    }
    file_in_window(target, node);
    if (window_out) *window_out = target;
    return node;
}

} // namespace api

} // namespace ksl
