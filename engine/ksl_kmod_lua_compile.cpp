// Loading, checking and running Lua chunks.
#include "ksl_kmod_lua.h"
#include "ksl_kmod_lua_data.h"

#include <lua.hpp>

#include <cstring>

namespace ksl {

namespace {

int load(lua_State* state, const char* text, size_t length, const char* chunk_name) {
    if (!state) return -1;
    return luaL_loadbufferx(state, text, length, chunk_name, nullptr);
}

// Calls the function on top of the stack. Whatever it returns is dropped: a script run every frame
// must not pile its results up on the stack.
int run(lua_State* state, int status) {
    if (!state) return -1;
    if (status != LUA_OK) return status;
    const int base = lua_gettop(state) - 1;
    status = lua_pcall(state, 0, LUA_MULTRET, 0);
    if (status == LUA_OK) lua_settop(state, base);
    return status;
}

// 1 when the text loaded and ran; the error, if any, is dropped with the stack.
int load_and_run(lua_State* state, const char* text, size_t length, const char* chunk_name) {
    if (!state) return 0;
    const int base = lua_gettop(state);
    const int status = run(state, load(state, text, length, chunk_name));
    lua_settop(state, base);
    return status == LUA_OK ? 1 : 0;
}

} // namespace

int Kmod_Lua::compile_chunk(void* state, const char* name, const char* chunk_name, const char* source,
                            unsigned length, bool lock) {
    OptionalLock guard(_data->lock, lock);
    int result = 0;
    lua_State* lua = static_cast<lua_State*>(state);
    if (lua && name && name[0] && source) {
        if (load(lua, source, length, chunk_name ? chunk_name : name) != LUA_OK) {
            _read_error(lua, false, false, true, name, nullptr);
        } else {
            lua_setglobal(lua, name);
            result = 1;
        }
    }
    return result;
}

int Kmod_Lua::run_compiled(void* state, const char* name, int* error_count) {
    lua_State* lua = static_cast<lua_State*>(state);
    if (!lua || !name) return 0;
    if (lua_getglobal(lua, name) == LUA_TNIL) {
        lua_pop(lua, 1);
        return 0;
    }
    if (run(lua, LUA_OK) == LUA_OK) return 1;
    const int count = error_count ? ++*error_count : 1;
    _read_error(lua, false, true, count == 1, name, nullptr);
    return 0;
}

int Kmod_Lua::run_source(void* state, const char* name, const char* chunk_name, const char* source,
                         unsigned length, int* error_count, std::string* error_out) {
    lua_State* lua = static_cast<lua_State*>(state);
    if (!lua || !source) return 0;
    if (run(lua, load(lua, source, length, chunk_name ? chunk_name : name)) != LUA_OK) {
        const int count = error_count ? ++*error_count : 1;
        std::string message;
        if (_read_error(lua, false, true, count == 1, name, &message) && error_out) *error_out = message;
        return 0;
    }
    if (error_count) {
        if (*error_count > 0) tracef("OK");
        *error_count = 0;
    }
    if (error_out) error_out->clear();
    return 1;
}

// The scene-node script's fields are read by its own code, which hands them to compile_chunk,
// run_compiled and run_source; through this interface alone a script cannot be compiled here yet.
int Kmod_Lua::compile_script(Script* script, bool) {
    (void)script;
    return 0;
}

int Kmod_Lua::execute_script(Script* script, bool) {
    (void)script;
    return 0;
}

int Kmod_Lua::check_script_validity(const char* source, const char* chunk_name, bool lock) {
    if (!source) return 0;
    if (!chunk_name) chunk_name = NONAME_CHUNK_NAME;
    std::lock_guard<std::mutex> guard(_data->check_mutex);
    lua_State* state = _data->check_state;
    if (!state) return 0;
    int status;
    {
        OptionalLock host_guard(_data->lock, lock);
        status = load(state, source, strlen(source), chunk_name);
    }
    if (status == LUA_OK) {
        lua_pop(state, 1);
        return 1;
    }
    _read_error(state, false, false, true, chunk_name, nullptr);
    return 0;
}

int Kmod_Lua::execute_string(const char* text, bool lock) {
    if (!text) return 0;
    OptionalLock guard(_data->lock, lock);
    return load_and_run(_data->main_state, text, strlen(text), DIRECT_CHUNK_NAME);
}

int Kmod_Lua::execute_string_v2(void* state, const char* text, unsigned length, bool lock) {
    if (!state || !text) return 0;
    if (length == 0) length = static_cast<unsigned>(strlen(text));
    if (length == 0) return 0;
    OptionalLock guard(_data->lock, lock);
    return load_and_run(static_cast<lua_State*>(state), text, length, DIRECT_CHUNK_NAME);
}

int Kmod_Lua::call_script_func(void* state, const char* function, bool check_only) {
    lua_State* lua = static_cast<lua_State*>(state);
    if (!lua || !function) return 0;
    if (lua_getglobal(lua, function) == LUA_TNIL) {
        lua_pop(lua, 1);
        tracef_error("error: function %s is unknown.", function);
        return 0;
    }
    if (check_only) {
        lua_pop(lua, 1);
        return 1;
    }
    if (lua_pcall(lua, 0, 0, 0) == LUA_OK) return 1;
    const char* message = lua_tostring(lua, -1);
    tracef_error("error running function %s: %s", function, message ? message : "(no message)");
    lua_pop(lua, 1);
    return 0;
}

} // namespace ksl
