#include "ksl_kmod_lua.h"
#include "ksl_script.h"
#include "ksl_kmod_lua_data.h"

#include "ksl_engine_services.h"

#include "ksl_lua_modules.h"
#include "ksl_utils.h"
#include "lua_register_func.h"

#include "ks_luagl.h"
#include "base/ksc_log.h"
#include "base/ksc_thread.h"

#include <lfs.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

// The LuaSocket, MIME and LuaSQL entry points are C functions; their headers do not say so to C++.
extern "C" int luaopen_socket_core(lua_State* L);
extern "C" int luaopen_mime_core(lua_State* L);
extern "C" int luaopen_luasql_sqlite3(lua_State* L);

namespace ksl {

int ksl_print(lua_State* state);
int ksl_print_v2(lua_State* state);

// Put into _G of every state; `print` replaces the standard library's.
const luaL_Reg ksl_global_func_lib[] = {
    {"print", ksl_print},
    {"print2", ksl_print_v2},
    {nullptr, nullptr},
};

namespace {

int print_with(lua_State* state, int (*trace)(const char*)) {
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) {
        const int type = lua_type(state, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) continue;
        trace(lua_tostring(state, i));
    }
    return 0;
}

void full_gc(lua_State* state) {
    if (state) lua_gc(state, LUA_GCCOLLECT, 0);
}

struct OpenLibsArgs {
    Kmod_Lua* host;
    bool traces;
};

// ---- require: the demo's own archive and folder come first, the current folder not at all ----

// Keeps the absolute templates of package.path or package.cpath (the package table on top): a
// relative one ("./?.lua") is searched from whatever folder the player was started in, where anyone
// could have put a file.
void keep_absolute_templates(lua_State* state, const char* field) {
    lua_getfield(state, -1, field);
    const char* text = lua_tostring(state, -1);
    std::string kept;
    for (const char* start = text ? text : ""; *start;) {
        const char* end = strchr(start, ';');
        const std::string entry(start, end ? static_cast<size_t>(end - start) : strlen(start));
        if (!entry.empty() && entry[0] == '/') kept += (kept.empty() ? "" : ";") + entry;
        start = end ? end + 1 : start + entry.size();
    }
    lua_pop(state, 1);
    lua_pushstring(state, kept.c_str());
    lua_setfield(state, -2, field);
}

// The module's file name without its ending: "a.b" is "a/b".
std::string module_file_name(const char* name) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '.', '/');
    return file;
}

// The demo's folder as the engine core reads the scene's files from it; "" without one.
std::string demo_folder() {
    CoreServices* core = KernelServices::get()->get_core3d();
    const char* dir = core ? core->get_scenegraph_directory() : nullptr;
    return dir ? dir : "";
}

// A searcher of Lua modules: name.lua, then name/init.lua, each from the demo's archive first and
// then from its folder, as the scene's own files are read. The loader and the file's name, or the
// text of what was tried.
int search_demo_lua(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    CoreServices* core = KernelServices::get()->get_core3d();
    if (!core) {
        lua_pushliteral(state, "no demo to search");
        return 1;
    }
    const std::string dir = demo_folder();
    const std::string base = module_file_name(name);
    std::string tried;
    for (const char* ending : {".lua", "/init.lua"}) {
        const std::string entry = base + ending;
        // Without a demo folder the disk is not searched: a bare name would be the current folder.
        Core3D_DemoFile file;
        if (!core->read_demo_file(nullptr, entry.c_str(), dir.empty() ? std::string() : dir + entry, file)) {
            tried += (tried.empty() ? "" : "\n\t") + std::string("no file '") + entry + "' in the demo";
            continue;
        }
        const std::string chunk = "@" + file.path;
        if (luaL_loadbuffer(state, file.data.data(), file.data.size(), chunk.c_str()) != LUA_OK)
            return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", name,
                              file.path.c_str(), lua_tostring(state, -1));
        lua_pushstring(state, file.path.c_str());
        return 2;
    }
    lua_pushstring(state, tried.c_str());
    return 1;
}

// A searcher of C modules: name.so in the demo's folder (a library cannot be loaded from an
// archive). Its upvalue is package.loadlib.
int search_demo_c(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    const std::string dir = demo_folder();
    if (dir.empty()) {
        lua_pushliteral(state, "no demo folder to search");
        return 1;
    }
    const std::string path = dir + module_file_name(name) + ".so";
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lua_pushfstring(state, "no file '%s'", path.c_str());
        return 1;
    }
    // As Lua names the entry: "a.b-v2" opens through luaopen_a_b.
    std::string entry = name;
    entry = "luaopen_" + entry.substr(0, entry.find('-'));
    std::replace(entry.begin(), entry.end(), '.', '_');
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushstring(state, path.c_str());
    lua_pushstring(state, entry.c_str());
    lua_call(state, 2, 2);
    if (lua_isnil(state, -2))
        return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", name, path.c_str(),
                          lua_tostring(state, -1));
    lua_pop(state, 1);
    lua_pushstring(state, path.c_str());
    return 2;
}

// Puts `searcher` into package.searchers (the package table on top) at `position`.
void insert_searcher(lua_State* state, int position) {
    lua_getfield(state, -2, "searchers");
    const lua_Integer count = static_cast<lua_Integer>(luaL_len(state, -1));
    for (lua_Integer i = count; i >= position; --i) {
        lua_geti(state, -1, i);
        lua_seti(state, -2, i + 1);
    }
    lua_pushvalue(state, -2);
    lua_seti(state, -2, position);
    lua_pop(state, 2); // searchers, searcher
}

// The package table on top: the current folder leaves the search paths, and the demo's searchers
// come right after the preload one, before the system's: a demo's module of the name of a module
// installed on the machine is the one the demo gets.
void search_the_demo(lua_State* state) {
    keep_absolute_templates(state, "path");
    keep_absolute_templates(state, "cpath");
    lua_pushcfunction(state, search_demo_lua);
    insert_searcher(state, 2);
    lua_getfield(state, -1, "loadlib");
    lua_pushcclosure(state, search_demo_c, 1);
    insert_searcher(state, 3);
}

// Opens the libraries of a new state. Run protected: a library that fails to open (out of memory)
// must not end the process.
int open_state_libs(lua_State* state) {
    const OpenLibsArgs* args = static_cast<const OpenLibsArgs*>(lua_touserdata(state, 1));
    luaL_openlibs(state);

    // The Lua parts of LuaSocket (socket.lua, mime.lua, ltn12.lua) live in the system's module
    // directory; it goes first in the search path whatever the default path of this Lua build is.
    lua_getglobal(state, "package");
    lua_getfield(state, -1, "path");
    lua_pushfstring(state, "%s/?.lua;%s/?/init.lua;%s", KSL_LUA_MODULE_DIR, KSL_LUA_MODULE_DIR,
                    lua_tostring(state, -1));
    lua_setfield(state, -3, "path");
    lua_pop(state, 1);
    search_the_demo(state);

    luaL_requiref(state, "lfs", luaopen_lfs, 1);
    lua_pop(state, 1);
    if (args->traces) args->host->tracef("LuaFileSystem initialized ok.");
    // The C cores are linked in and entered as loaded modules, so "require 'socket'" and
    // "require 'mime'" find them without searching for shared objects.
    luaL_requiref(state, "socket.core", luaopen_socket_core, 0);
    lua_pop(state, 1);
    if (args->traces) args->host->tracef("LuaSocket core initialized ok.");
    luaL_requiref(state, "mime.core", luaopen_mime_core, 0);
    lua_pop(state, 1);
    if (args->traces) args->host->tracef("Mime core initialized ok.");

    // Loaded on demand under the driver's own name and the short one.
    lua_getfield(state, -1, "preload");
    lua_pushcfunction(state, luaopen_luasql_sqlite3);
    lua_setfield(state, -2, "luasql");
    lua_pushcfunction(state, luaopen_luasql_sqlite3);
    lua_setfield(state, -2, "luasql.sqlite3");
    lua_pop(state, 2); // preload, package
    if (args->traces) args->host->tracef("LuaSQL SQLite3 driver initialized ok.");

    luaL_requiref(state, "gl", luaopen_luagl, 1);
    lua_pop(state, 1);
    if (args->traces) args->host->tracef("LuaGL initialized ok.");

    lua_pushglobaltable(state);
    _lua_openlib(state, nullptr, ksl_global_func_lib, 0);
    lua_pop(state, 1);
    return 0;
}

// One module's registration, protected by the caller.
int register_one_module(lua_State* state) {
    const LuaModule* module = static_cast<const LuaModule*>(lua_touserdata(state, 1));
    module->register_lib(state, lua_tostring(state, 2));
    return 0;
}

} // namespace

int ksl_print(lua_State* state) {
    return print_with(state, &Utils::trace);
}
int ksl_print_v2(lua_State* state) {
    return print_with(state, &Utils::trace_v2);
}

Kmod_Lua::Kmod_Lua() : _data(new Data) {
    set_version(0, 1, 0);
    set_type(ksc::PLUGIN_TYPE_SCRIPT_HOST);
    set_name("Lua");
    set_description("Lua host api core plugin for ksl engine.");
    set_author("Kestrun");
}

// States are closed by stop, not here.
Kmod_Lua::~Kmod_Lua() {
    delete _data;
}

int Kmod_Lua::initialize() {
    if (_data->initialized) return 1;
    ksc::LogMgr::get()->tracef_debug("plugin %s (id=%d) - initialize()", get_name(), get_id());
    _data->initialized = true;
    return 1;
}

int Kmod_Lua::terminate() {
    if (_data->initialized) {
        ksc::LogMgr::get()->tracef_debug("plugin %s (id=%d) - terminate()", get_name(), get_id());
        _data->initialized = false;
    }
    return 1;
}

int Kmod_Lua::start() {
    if (_data->started) return 1;
    tracef("Lua version: %s", LUA_RELEASE);
    _data->main_state = _make_state(true);
    _data->check_state = _make_state(false);
    tracef("initialization ok.");
    _data->started = true;
    return 1;
}

int Kmod_Lua::stop() {
    if (!_data->started) return 1;
    _close_all_states();
    _data->main_state = nullptr;
    _data->check_state = nullptr;
    _data->started = false;
    return 1;
}

lua_State* Kmod_Lua::_make_state(bool traces) {
    lua_State* state = luaL_newstate();
    if (!state) return nullptr;
    full_gc(state);
    OpenLibsArgs args{this, traces};
    lua_pushcfunction(state, open_state_libs);
    lua_pushlightuserdata(state, &args);
    if (lua_pcall(state, 1, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(state, -1);
        tracef_error("cannot open the libraries of a new Lua state: %s", message ? message : "(no message)");
        lua_close(state);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(_data->states_mutex);
    _data->states.push_back(state);
    return state;
}

void Kmod_Lua::_close_all_states() {
    std::vector<lua_State*> states;
    {
        std::lock_guard<std::mutex> guard(_data->states_mutex);
        states.swap(_data->states);
    }
    for (lua_State* state : states) {
        full_gc(state);
        lua_close(state);
    }
}

void* Kmod_Lua::create_new_script_state() {
    lua_State* state = _make_state(false);
    _init_ksl_libs(state);
    return state;
}

int Kmod_Lua::kill_script_state(void* state) {
    if (!state) return 0;
    lua_State* lua = static_cast<lua_State*>(state);
    // The host's own two states live until stop: closing one here would leave the host using it.
    if (lua == _data->main_state || lua == _data->check_state) return 0;
    {
        std::lock_guard<std::mutex> guard(_data->states_mutex);
        auto it = std::find(_data->states.begin(), _data->states.end(), lua);
        if (it == _data->states.end()) return 0;
        _data->states.erase(it);
    }
    full_gc(lua);
    lua_close(lua);
    return 1;
}

lua_State* Kmod_Lua::get_main_state() const {
    return _data->main_state;
}

unsigned Kmod_Lua::get_num_states() const {
    std::lock_guard<std::mutex> guard(_data->states_mutex);
    return static_cast<unsigned>(_data->states.size());
}

int Kmod_Lua::init_libs() {
    _init_ksl_libs(_data->main_state);
    std::lock_guard<std::mutex> guard(_data->check_mutex);
    _init_ksl_libs(_data->check_state);
    return 1;
}

int Kmod_Lua::_init_ksl_libs(lua_State* state) {
    if (!state) return 0;
    const std::string prefix = get_lib_prefix();
    unsigned count = 0;
    const LuaModule* modules = lua_modules(&count);
    for (unsigned i = 0; i < count; ++i) {
        lua_pushcfunction(state, register_one_module);
        lua_pushlightuserdata(state, const_cast<LuaModule*>(&modules[i]));
        lua_pushstring(state, prefix.c_str());
        if (lua_pcall(state, 2, 0, 0) != LUA_OK) {
            const char* message = lua_tostring(state, -1);
            tracef_error("module %s not registered: %s", modules[i].short_name,
                         message ? message : "(no message)");
            lua_pop(state, 1);
        }
    }
    return 1;
}

SCRIPT_LANGUAGE Kmod_Lua::get_language() {
    return SCRIPT_LANGUAGE_LUA;
}

int Kmod_Lua::set_lib_prefix(const char* prefix) {
    if (!prefix) return 0;
    std::lock_guard<std::mutex> guard(_data->prefix_mutex);
    _data->prefix = prefix;
    return 1;
}

std::string Kmod_Lua::get_lib_prefix() const {
    std::lock_guard<std::mutex> guard(_data->prefix_mutex);
    return _data->prefix;
}

int Kmod_Lua::share_scripts_states(bool share) {
    _data->share_states = share;
    return 1;
}

bool Kmod_Lua::_read_error(lua_State* state, bool lock, bool runtime, bool report, const char* chunk_name,
                           std::string* copy) {
    OptionalLock guard(_data->lock, lock);
    size_t length = 0;
    const char* message = lua_tolstring(state, -1, &length);
    if (!message) {
        // An error object without text: the previous message stays. The object is dropped all the
        // same so that a script failing every frame does not grow the stack.
        lua_pop(state, 1);
        return false;
    }
    // A runtime error comes with its traceback: the log gets both, the error read back the message.
    const std::string full(message, length);
    lua_pop(state, 1);
    const size_t traceback = full.find("\nstack traceback:");
    const std::string text = traceback == std::string::npos ? full : full.substr(0, traceback);
    {
        std::lock_guard<std::mutex> error_guard(_data->error_mutex);
        _data->last_error = text;
        _data->has_error = !text.empty();
    }
    if (text.empty()) return false;
    if (copy) *copy = text;
    if (!report) return true;
    if (runtime) {
        if (chunk_name)
            tracef_error("*** RUNTIME ERROR *** > SCRIPT:[\"%s\"] > %s", chunk_name, full.c_str());
        else
            tracef_error("*** RUNTIME ERROR *** > %s", full.c_str());
    } else {
        if (chunk_name)
            tracef_error("*** SYNTAX ERROR *** > SCRIPT:[\"%s\"] > %s", chunk_name, text.c_str());
        else
            tracef_error("*** SYNTAX ERROR *** > %s", text.c_str());
    }
    return true;
}

const char* Kmod_Lua::get_error_message() {
    thread_local std::string copy;
    std::lock_guard<std::mutex> guard(_data->error_mutex);
    if (!_data->has_error) return nullptr;
    copy = _data->last_error;
    return copy.c_str();
}

int Kmod_Lua::cleanup_script(Script* script) {
    if (!script) return 0;
    script->set_override_state(nullptr);
    return 1;
}

int Kmod_Lua::python_set_home_dir(const char*) {
    return 0;
}
int Kmod_Lua::python_set_path(const char*) {
    return 0;
}
int Kmod_Lua::py_init_get_counter() {
    return 0;
}
int Kmod_Lua::set_param_1i(const char*, int) {
    return 0;
}

void Kmod_Lua::dump_all_funcs(int format) {
    // Separators alone would pass for a listing: a format no module lists in writes nothing.
    if (!dump_format_known(format)) return;
    const std::string prefix = get_lib_prefix();
    unsigned count = 0;
    const LuaModule* modules = lua_modules(&count);
    // By listing position (ksl_families.inc), one separator between positions; position 0 is not
    // listed.
    unsigned last = 0;
    for (unsigned i = 0; i < count; ++i)
        last = std::max(last, modules[i].listing_position);
    for (unsigned position = 1; position <= last; ++position) {
        for (unsigned i = 0; i < count; ++i)
            if (modules[i].listing_position == position)
                modules[i].dump_functions(prefix.c_str(), modules[i].short_name, format);
        if (position < last) Utils::trace_simplef("<br>");
    }
}

} // namespace ksl
