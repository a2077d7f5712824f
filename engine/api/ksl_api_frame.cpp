#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_node.h"
#include "gpu/ksc_pixel_format.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_utils_c_numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace ksl {
namespace api {

namespace {

// Guards the listing copies of every module: Lua states of several windows may register at once
// while another thread lists.
std::mutex& lua_funcs_lock() {
    static std::mutex lock;
    return lock;
}

bool present(lua_State* state, int index) {
    return index >= 1 && index <= lua_gettop(state);
}

// The argument's type, LUA_TNONE past the last argument (never asks Lua about an index beyond
// the stack).
int type_of(lua_State* state, int index) {
    return present(state, index) ? lua_type(state, index) : LUA_TNONE;
}

SceneData* engine_scene_data(CoreServices* engine) {
    return engine ? engine->_get_scene_data(nullptr) : nullptr;
}

// Whether a core node is filed in the engine scene or in the calling thread's window's view. Only
// addresses are compared until it is known to be live. Other windows' views are not walked: one
// may be freed by its window's end meanwhile, and what they hold is filed in the scene as well.
bool is_live(CoreServices* engine, const ksc::Node* node) {
    if (SceneData* data = engine_scene_data(engine))
        if (data->has_KSC_node(node)) return true;
    Window3D* own = engine->get_window3d_in_current_thread();
    SceneData* view = own ? own->get_scene_data() : nullptr;
    return view && view->has_KSC_node(node);
}

} // namespace

// ---- Engine access ----

CoreServices* core() {
    return KernelServices::get()->get_core3d();
}

Window3D* window(int window_id) {
    return KernelServices::get()->core3d_get_window3d(window_id);
}

ksc::Renderer* renderer(int window_id) {
    return KernelServices::get()->core3d_get_renderer(window_id);
}

// ---- Lookups ----

ksc::Node* find_node(int window_id, int id) {
    return KernelServices::get()->fetch_win3d_KSC_node_from_cache(window_id, id);
}

namespace {

// The kind a node is, as the lookups name kinds (the last that takes it: a mesh is an object too);
// null for a node of none of them.
const char* kind_of(ksc::Node* node) {
    const char* kind = nullptr;
#define KSL_WINDOW3D_FETCH(name, type, derived)                                                              \
    if (node_if_type(node, ksc::type, derived)) kind = #name;
#include "ksl_window3d_fetch.inc"
#undef KSL_WINDOW3D_FETCH
    return kind;
}

const char* article(const char* noun) {
    return strchr("aeiou", noun[0]) ? "an" : "a";
}

} // namespace

// The miss alone pays for the warning: a found node costs the one fetch.
#define KSL_WINDOW3D_FETCH(name, type, derived)                                                              \
    ksc::Node* find_##name##_in(Window3D* w, int id) {                                                       \
        ksc::Node* node = w ? w->fetch_KSC_##name(id) : nullptr;                                             \
        if (!node && w && detail::t_entry_call.state) say_other_kind(w, id, #name);                          \
        return node;                                                                                         \
    }                                                                                                        \
    ksc::Node* find_##name(int window_id, int id) {                                                          \
        return find_##name##_in(window(window_id), id);                                                      \
    }
#include "ksl_window3d_fetch.inc"
#undef KSL_WINDOW3D_FETCH

// ---- Raw handles ----

ksc::Node* live_node(const void* handle, int type, bool derived) {
    CoreServices* engine = core();
    if (!engine || !handle) return nullptr;
    const ksc::Node* node = static_cast<const ksc::Node*>(handle);
    if (!is_live(engine, node)) return nullptr;
    return node_if_type(const_cast<ksc::Node*>(node), type, derived);
}

ksc::Node* live_object(const void* handle) {
    return live_node(handle, ksc::NODE_TYPE_OBJECT, true);
}

ksc::Renderer* live_renderer(const void* handle) {
    CoreServices* engine = core();
    if (!engine || !handle) return nullptr;
    for (unsigned i = 0; Window3D* w = engine->get_win3d_by_index(i); ++i)
        if (w->get_renderer() == handle) return w->get_renderer();
    return nullptr;
}

ksc::RenderWindow* live_render_window(const void* handle) {
    CoreServices* engine = core();
    if (!engine || !handle) return nullptr;
    for (unsigned i = 0; Window3D* w = engine->get_win3d_by_index(i); ++i)
        if (w->get_render_window() == handle) return w->get_render_window();
    return nullptr;
}

// ---- Creation road ----

void file_in_window(Window3D* target, SceneNode* node) {
    if (target && node) target->add_scene_node(node);
}

int created(SceneNode* node, int* id_out) {
    if (id_out && node) *id_out = node->getid();
    return 1;
}

int undo_create(SceneNode* node) {
    CoreServices* engine = core();
    if (!node || !engine) return 0;
    // The core node is released with its owner window's renderer (the node is the owner's): killed
    // as window 0 it would only be forgotten, and leak.
    const int owner_id = node->get_owner_win3d_id();
    Window3D* owner = owner_id ? engine->get_window3d(owner_id) : nullptr;
    if (SceneData* data = engine_scene_data(engine))
        data->kill_node(node, owner ? owner->get_renderer() : nullptr, owner_id,
                        owner ? owner->get_scene_data() : nullptr);
    return 0;
}

namespace {

// The renderer's check, its line naming the running entry with its script line.
bool renderer_check(Window3D* target, ksc::RENDERER_FEATURE feature) {
    ksc::Renderer* r = target ? target->get_renderer() : nullptr;
    if (!r) return false;
    const detail::EntryCall& call = detail::t_entry_call;
    std::string who = call.state ? script_line(call.state) : std::string();
    who += call.entry ? call.entry : "GPU object";
    return r->feature_check(feature, who.c_str()) == 1;
}

} // namespace

bool gpu_can_make(Window3D* target, ksc::RENDERER_FEATURE feature) {
    if (!renderer_check(target, ksc::RENDERER_FEATURE_CONTEXT)) return false;
    return feature == ksc::RENDERER_FEATURE_CONTEXT || renderer_check(target, feature);
}

bool gpu_can_make(Window3D* target) {
    return gpu_can_make(target, ksc::RENDERER_FEATURE_CONTEXT);
}

bool gpu_offers(Window3D* target, ksc::RENDERER_FEATURE feature) {
    return renderer_check(target, feature);
}

bool gpu_offers_format(Window3D* target, int pixel_format) {
    const ksc::RENDERER_FEATURE need = ksc::pixel_format_feature(pixel_format);
    return need == ksc::RENDERER_FEATURE_CONTEXT || gpu_offers(target, need);
}

int copy_name(char* dest, const char* name) {
    if (!dest || !name) return 0;
    const size_t length = strnlen(name, NAME_MAX_CHARS);
    memcpy(dest, name, length);
    dest[length] = '\0';
    return 1;
}

// ---- Lua argument readers ----

namespace {

// A reader's failure inside a hand-written entry is said as that entry's mistake; a reader runs this
// only when it could not read the argument, so the good road pays nothing. Only an argument given or
// missing is one: a value the wrapper pushed itself (a table's entry it walks) is not.
void reader_mistake(lua_State* state, int index, char letter) {
    const detail::EntryCall& call = detail::t_entry_call;
    if (call.own_args < 0 || call.state != state || index < 1) return;
    if (index > call.own_args && index <= lua_gettop(state)) return;
    detail::argument_mistake(state, index, letter);
}

} // namespace

int read_int(lua_State* state, int index) {
    int is_integer = 0;
    const lua_Integer value = present(state, index) ? lua_tointegerx(state, index, &is_integer) : 0;
    if (!is_integer) {
        reader_mistake(state, index, 'i');
        return 0;
    }
    // Cut to 32 bits as the C side takes it.
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

unsigned read_uint(lua_State* state, int index) {
    return static_cast<unsigned>(read_int(state, index));
}

bool read_flag(lua_State* state, int index) {
    return read_int(state, index) != 0;
}

double read_double(lua_State* state, int index) {
    int is_number = 0;
    const lua_Number value = present(state, index) ? lua_tonumberx(state, index, &is_number) : 0.0;
    if (!is_number) {
        reader_mistake(state, index, 'n');
        return 0.0;
    }
    return value;
}

float read_float(lua_State* state, int index) {
    return float_of(read_double(state, index));
}

namespace {

// "module.entry" of the function on top of the stack, found among the tables of the globals; popped.
// A call through pcall or from C code has no name at its call site, so it is looked up here. A
// function listed under several names is named as the call site named it (`called`), when it did.
std::string entry_name_in_globals(lua_State* state, const char* called) {
    const int top = lua_gettop(state);
    std::string found;
    bool as_called = false;
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushnil(state);
    while (!as_called && lua_next(state, -2) != 0) {
        if (lua_type(state, -2) == LUA_TSTRING && lua_type(state, -1) == LUA_TTABLE) {
            lua_pushnil(state);
            while (lua_next(state, -2) != 0) {
                const bool same = lua_type(state, -2) == LUA_TSTRING && lua_rawequal(state, -1, top);
                as_called = same && called && strcmp(lua_tostring(state, -2), called) == 0;
                if (same && (found.empty() || as_called))
                    found = std::string(lua_tostring(state, -4)) + "." + lua_tostring(state, -2);
                lua_pop(state, 1);
                if (as_called) {
                    lua_pop(state, 1);
                    break;
                }
            }
        }
        lua_pop(state, 1);
    }
    lua_settop(state, top - 1);
    return found;
}

// One line naming the entry, the argument and the range it left.
void log_out_of_range(lua_State* state, int index, double value, const char* range) {
    lua_Debug ar{};
    std::string name;
    if (lua_getstack(state, 0, &ar) && lua_getinfo(state, "nf", &ar)) {
        const char* called = ar.name;
        name = entry_name_in_globals(state, called);
        if (name.empty() && called) name = called;
    }
    if (name.empty()) name = "an unnamed function";
    Utils::tracef_error("*** %s: argument %d (%.17g) lies outside %s - the call is refused", name.c_str(),
                        index, value, range);
}

} // namespace

bool read_uint_checked(lua_State* state, int index, unsigned* out) {
    const double value = read_double(state, index);
    // Truncated toward zero, the value must be one an unsigned holds (NaN fails both tests): anything
    // else is refused, never reduced onto a valid index or count.
    const bool in_range = value > -1.0 && value < 4294967296.0;
    *out = in_range ? static_cast<unsigned>(value) : 0u;
    if (!in_range) log_out_of_range(state, index, value, "0 to 4294967295");
    return in_range;
}

bool read_int_checked(lua_State* state, int index, int* out) {
    const double value = read_double(state, index);
    const bool in_range = value > -2147483649.0 && value < 2147483648.0;
    *out = in_range ? static_cast<int>(value) : 0;
    if (!in_range) log_out_of_range(state, index, value, "-2147483648 to 2147483647");
    return in_range;
}

int read_int_number(lua_State* state, int index) {
    const double value = read_double(state, index);
    if (!(value > -2147483648.0)) return value < 0.0 ? -2147483647 - 1 : 0; // NaN fails both tests
    if (value >= 2147483647.0) return 2147483647;
    return static_cast<int>(value);
}

unsigned read_uint_clamped(lua_State* state, int index) {
    const double value = read_double(state, index);
    if (!(value > 0.0)) return 0u;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<unsigned>(value);
}

const char* read_string(lua_State* state, int index) {
    const char* text = present(state, index) ? lua_tolstring(state, index, nullptr) : nullptr;
    if (!text) reader_mistake(state, index, 's');
    return text;
}

const char* read_string_only(lua_State* state, int index) {
    if (type_of(state, index) != LUA_TSTRING) {
        reader_mistake(state, index, 'S');
        return nullptr;
    }
    return lua_tostring(state, index);
}

void* read_pointer(lua_State* state, int index) {
    void* pointer = present(state, index) ? lua_touserdata(state, index) : nullptr;
    // A null light userdata is a handle given, not a mistake of its type.
    if (!pointer && type_of(state, index) != LUA_TLIGHTUSERDATA) reader_mistake(state, index, 'p');
    return pointer;
}

void* read_buffer(lua_State* state, int index) {
    void* data = read_pointer(state, index);
    if (!data) return nullptr;
    // The callee reads as many bytes as the script says: the count must fit the recorded buffer.
    int is_integer = 0;
    const lua_Integer count = lua_tointegerx(state, index + 1, &is_integer);
    unsigned long long room = 0;
    CoreServices* engine = core();
    const bool recorded = engine && engine->memory_buffer_room(data, &room);
    if (!is_integer || count < 0 || count > static_cast<lua_Integer>(UINT32_MAX)) {
        char value[64];
        if (type_of(state, index + 1) == LUA_TNUMBER)
            ksc::utils::c_snprintf(value, sizeof value, "%.17g",
                                   static_cast<double>(lua_tonumber(state, index + 1)));
        else
            snprintf(value, sizeof value, "(%s)", lua_typename(state, type_of(state, index + 1)));
        Utils::tracef_error("*** byte count %s refused: a whole number from 0 to 4294967295 is needed",
                            value);
        return nullptr;
    }
    if (!recorded) {
        Utils::tracef_error("*** byte count %lld refused: the address is not inside a script buffer",
                            static_cast<long long>(count));
        return nullptr;
    }
    if (static_cast<unsigned long long>(count) > room) {
        Utils::tracef_error("*** byte count %lld refused: the script buffer holds %llu bytes from there",
                            static_cast<long long>(count), room);
        return nullptr;
    }
    return data;
}

int opt_int(lua_State* state, int index, int fallback) {
    return type_of(state, index) == LUA_TNUMBER ? read_int(state, index) : fallback;
}

float opt_float(lua_State* state, int index, float fallback) {
    return type_of(state, index) == LUA_TNUMBER ? read_float(state, index) : fallback;
}

const char* opt_string(lua_State* state, int index, const char* fallback) {
    return type_of(state, index) == LUA_TSTRING ? lua_tostring(state, index) : fallback;
}

std::uint64_t read_uint64(lua_State* state, int index) {
    if (!present(state, index)) return 0u;
    if (lua_isinteger(state, index)) return static_cast<std::uint64_t>(lua_tointeger(state, index));
    const double value = read_double(state, index);
    if (!(value > 0.0)) return 0u;
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

const char* read_bytes(lua_State* state, int index, size_t* length) {
    *length = 0;
    return type_of(state, index) == LUA_TSTRING ? lua_tolstring(state, index, length) : nullptr;
}

void read_floats(lua_State* state, int first, float* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = read_float(state, first + i);
}

void check_table(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TTABLE) detail::leave_entry_for_error();
    luaL_checktype(state, index, LUA_TTABLE);
}

// ---- Result pushers ----

int push_int(lua_State* state, int value) {
    lua_pushinteger(state, value);
    return 1;
}

int push_uint(lua_State* state, unsigned value) {
    lua_pushinteger(state, static_cast<lua_Integer>(value));
    return 1;
}

int push_float(lua_State* state, float value) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
    return 1;
}

int push_floats(lua_State* state, const float* values, int count) {
    // Matrices push 16 values at once; a C function is only guaranteed LUA_MINSTACK slots.
    if (!lua_checkstack(state, count)) detail::leave_entry_for_error();
    luaL_checkstack(state, count, nullptr);
    for (int i = 0; i < count; ++i)
        lua_pushnumber(state, static_cast<lua_Number>(values[i]));
    return count;
}

int push_string(lua_State* state, const char* text) {
    lua_pushstring(state, text ? text : "");
    return 1;
}

int push_pointer(lua_State* state, void* pointer) {
    lua_pushlightuserdata(state, pointer);
    return 1;
}

// ---- Warnings ----

std::string script_line(lua_State* state) {
    // Level 0 is the running entry; pcall and other C functions between it and the script have no
    // line of their own.
    lua_Debug ar{};
    for (int level = 1; state && lua_getstack(state, level, &ar); ++level)
        if (lua_getinfo(state, "Sl", &ar) && ar.currentline > 0)
            return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    return std::string();
}

void trace_warning(const char* message) {
    Utils::tracef_warning("%s", message);
}

// ---- Mistakes in a generated entry's arguments ----

namespace detail {
KSC_TLS_FAST thread_local EntryCall t_entry_call = {nullptr, nullptr, -1, nullptr};

void leave_entry_for_error() {
    t_entry_call = t_entry_call.outer ? *t_entry_call.outer : EntryCall{nullptr, nullptr, -1, nullptr};
}
} // namespace detail

namespace {

// Entries are named as scripts write them; the player registers its modules with this prefix.
const char* const MODULE_PREFIX = "kz_";

// The script line that called the running entry ("main.lua:12: "), or the entry's name when no
// script line led to it (a host's own call), which is then said once.
std::string calling_line(lua_State* state, const char* entry) {
    const std::string line = script_line(state);
    if (!line.empty()) return line;
    return std::string(MODULE_PREFIX) + (entry ? entry : "?") + " (no script line): ";
}

// Once per script line of a Lua state (its registry keeps the lines said): a mistake made every
// frame is said once, and a demo loaded again says it again.
bool first_time_at(lua_State* state, const std::string& where) {
    static const char* const SAID = "ksl.argument_warnings_said";
    if (!state || !lua_checkstack(state, 3)) return true;
    if (lua_getfield(state, LUA_REGISTRYINDEX, SAID) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setfield(state, LUA_REGISTRYINDEX, SAID);
    }
    const bool first = lua_getfield(state, -1, where.c_str()) == LUA_TNIL;
    lua_pop(state, 1);
    if (first) {
        lua_pushboolean(state, 1);
        lua_setfield(state, -2, where.c_str());
    }
    lua_pop(state, 1);
    return first;
}

std::string entry_name() {
    const detail::EntryCall* call = detail::t_entry_call.state ? &detail::t_entry_call : nullptr;
    return std::string(MODULE_PREFIX) + (call && call->entry && *call->entry ? call->entry : "(entry)");
}

std::string given_text(lua_State* state, int at) {
    const int type = at <= lua_gettop(state) ? lua_type(state, at) : LUA_TNONE;
    switch (type) {
    case LUA_TNONE:
        return "missing";
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(state, at) ? "the boolean true" : "the boolean false";
    case LUA_TSTRING: {
        std::string text = lua_tostring(state, at);
        if (text.size() > 32) text = text.substr(0, 32) + "...";
        return "the string \"" + text + "\"";
    }
    case LUA_TNUMBER: { // lua_tostring would turn the argument itself into a string
        if (lua_isinteger(state, at)) return "the number " + std::to_string(lua_tointeger(state, at));
        char number[512];
        ksc::utils::c_snprintf(number, sizeof number, "%f", static_cast<double>(lua_tonumber(state, at)));
        return std::string("the number ") + number;
    }
    default:
        return std::string("a ") + lua_typename(state, type);
    }
}

const char* wanted_text(char letter) {
    switch (letter) {
    case 's':
    case 'S':
        return "a string";
    case 'p':
    case 'b':
        return "a handle (userdata)";
    case 'f':
    case 'e':
        return "a flag (0 or 1)";
    case 'n':
        return "a number";
    default:
        return "an integer";
    }
}

const char* reads_as(char letter) {
    switch (letter) {
    case 's':
    case 'S':
        return "no text";
    case 'p':
    case 'b':
        return "no handle";
    default:
        return "0";
    }
}

// The first argument holding the id, for the message; 0 when none does.
int argument_holding(lua_State* state, int id) {
    for (int at = 1; at <= lua_gettop(state); ++at)
        if (lua_type(state, at) == LUA_TNUMBER && lua_isinteger(state, at) && lua_tointeger(state, at) == id)
            return at;
    return 0;
}

} // namespace

void say_other_kind(Window3D* w, int id, const char* wanted) {
    const detail::EntryCall* call = detail::t_entry_call.state ? &detail::t_entry_call : nullptr;
    if (!call || !w || id <= 0) return;
    ksc::Node* node = w->fetch_KSC_node_from_cache(id);
    const char* kind = node ? kind_of(node) : nullptr;
    if (!kind) return;
    const std::string where = calling_line(call->state, call->entry);
    if (!first_time_at(call->state, where)) return;
    const int at = argument_holding(call->state, id);
    const std::string argument = at > 0 ? "argument " + std::to_string(at) + " is " : std::string();
    Utils::tracef_warning("%s%s: %sthe id %d of %s %s, where the id of %s %s is wanted, so nothing is done "
                          "with it.",
                          where.c_str(), entry_name().c_str(), argument.c_str(), id, article(kind), kind,
                          article(wanted), wanted);
}

void detail::argument_mistake(lua_State* state, int at, char letter) {
    const int type = at <= lua_gettop(state) ? lua_type(state, at) : LUA_TNONE;
    // Strings that hold numbers convert; a number converts to a string.
    if (type == LUA_TSTRING && letter != 's' && letter != 'S' && letter != 'p' && letter != 'b' &&
        lua_isnumber(state, at))
        return;
    const detail::EntryCall* call = detail::t_entry_call.state ? &detail::t_entry_call : nullptr;
    const std::string where = calling_line(state, call ? call->entry : nullptr);
    if (!first_time_at(state, where)) return;
    Utils::tracef_warning("%s%s: argument %d is %s where %s is wanted, so it reads as %s.", where.c_str(),
                          entry_name().c_str(), at, given_text(state, at).c_str(), wanted_text(letter),
                          reads_as(letter));
}

// ---- Module listing copies ----

void store_lua_funcs(luaL_Reg** funcs, unsigned* count, const luaL_Reg* table, unsigned entries) {
    luaL_Reg* copy = new luaL_Reg[entries];
    for (unsigned i = 0; i < entries; ++i)
        copy[i] = table[i];
    luaL_Reg* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(lua_funcs_lock());
        old = *funcs;
        *funcs = copy;
        *count = entries;
    }
    delete[] old;
}

void dump_lua_funcs(luaL_Reg* const* funcs, const unsigned* count, const char* prefix, const char* module,
                    int format) {
    std::lock_guard<std::mutex> guard(lua_funcs_lock());
    dump_funcs(*count, *funcs, prefix, module, format);
}

} // namespace api
} // namespace ksl
