// Loading, checking and running Lua chunks.
#include "ksl_kmod_lua.h"
#include "ksl_kmod_lua_data.h"
#include "ksl_script.h"
#include "ksl_script_interrupt.h"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace ksl {

namespace {

int load(lua_State* state, const char* text, size_t length, const char* chunk_name) {
    if (!state) return -1;
    return luaL_loadbufferx(state, text, length, chunk_name, nullptr);
}

// The error as Lua's own interpreter reports it: an object that is no string gives its __tostring
// text or names its type, and a short traceback follows the message.
int error_with_traceback(lua_State* state) {
    // A script thread asked to stop ends without a message: that is no error of the script's.
    if (is_script_thread_stop(state, 1)) return 1;
    const char* message = lua_tostring(state, 1);
    if (!message) {
        if (luaL_callmeta(state, 1, "__tostring") && lua_type(state, -1) == LUA_TSTRING)
            message = lua_tostring(state, -1);
        else
            message = lua_pushfstring(state, "(error object is a %s value)", luaL_typename(state, 1));
    }
    luaL_traceback(state, state, message, 1);
    return 1;
}

// Calls the function on top of the stack. Whatever it returns is dropped: a script run every frame
// must not pile its results up on the stack. On an error its message is left on top.
int run(lua_State* state, int status) {
    if (!state) return -1;
    if (status != LUA_OK) return status;
    const int function = lua_gettop(state);
    lua_pushcfunction(state, error_with_traceback);
    lua_insert(state, function);
    const ScriptRunScope running(state); // a stop request may interrupt it
    status = lua_pcall(state, 0, LUA_MULTRET, function);
    if (status == LUA_OK)
        lua_settop(state, function - 1);
    else
        lua_remove(state, function);
    return status;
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
    if (run(lua, LUA_OK) == LUA_OK) {
        // A run of one error was told once, then counted; the next error is told again.
        if (error_count && *error_count > 0) {
            tracef("SCRIPT:[\"%s\"] runs again after %d failed runs.", name, *error_count);
            *error_count = 0;
        }
        return 1;
    }
    const int count = error_count ? ++*error_count : 1;
    _read_error(lua, false, true, count == 1, name, nullptr);
    return 0;
}

int Kmod_Lua::run_source(void* state, const char* name, const char* chunk_name, const char* source,
                         unsigned length, int* error_count, std::string* error_out) {
    lua_State* lua = static_cast<lua_State*>(state);
    if (!lua || !source) return 0;
    const int loaded = load(lua, source, length, chunk_name ? chunk_name : name);
    if (run(lua, loaded) != LUA_OK) {
        const int count = error_count ? ++*error_count : 1;
        std::string message;
        if (_read_error(lua, false, loaded == LUA_OK, count == 1, name, &message) && error_out)
            *error_out = message;
        return 0;
    }
    if (error_count) {
        if (*error_count > 0) tracef("OK");
        *error_count = 0;
    }
    if (error_out) error_out->clear();
    return 1;
}

int Kmod_Lua::compile_script(Script* script, bool lock) {
    if (!script) return 0;
    void* state = script->get_lua_state();
    if (!state) {
        state = script->get_own_state() ? create_new_script_state() : static_cast<void*>(get_main_state());
        script->set_lua_state(state);
    }
    if (!state || !script->get_name() || !script->get_name()[0]) return 0;
    const char* chunk_name = script->get_filename() ? script->get_filename() : script->get_name();
    // Another window's thread may replace the source meanwhile.
    const std::string source = script->copy_source_code();
    const int compiled = compile_chunk(state, script->get_name(), chunk_name, source.c_str(),
                                       static_cast<unsigned>(source.size()), lock);
    script->set_compiled(compiled == 1);
    script->set_errors_state(compiled != 1);
    return compiled;
}

int Kmod_Lua::execute_script(Script* script, bool) {
    if (!script) return 0;
    // Live coding: a watched script runs its file's last good text as a fresh chunk, so an edit
    // shows at the next frame. Named as Lua names a file, so that messages keep the file name's end
    // however long it is.
    const bool watched = script->get_update_from_file_state() && script->get_filename();
    const std::string chunk_name = watched ? std::string("@") + script->get_filename()
                                           : std::string(script->get_filename() ? script->get_filename()
                                                         : script->get_name()   ? script->get_name()
                                                                                : "");
    int error_count = script->get_error_count();
    // A new text, offered from outside or saved in the watched file, is tried first.
    std::string edit;
    LiveEditTicketPtr ticket;
    bool edited = script->take_offered_edit(&edit, &ticket);
    if (!edited && watched && script->get_frame_update_state())
        edited = _read_file_edit(script, error_count, &edit);
    if (edited && _try_edit(script, chunk_name.c_str(), edit, ticket.get(), &error_count) == 1) {
        script->set_error_count(error_count);
        return 1;
    }
    if (!script->is_compiled()) {
        // A watched script whose file did not compile when the demo started has no good text yet: it
        // waits for its file.
        if (watched && script->get_errors_state() && script->get_run_mode() == SCRIPT_RUN_MODE_FRAME)
            return 1;
        if (compile_script(script, false) != 1) return 0;
    }
    void* state = script->get_override_state() ? script->get_override_state() : script->get_lua_state();
    if (!state) return 0;
    if (watched) {
        const bool had_errors = error_count > 0;
        std::string message;
        const std::string source = script->copy_source_code();
        const int result = run_source(state, script->get_name(), chunk_name.c_str(), source.c_str(),
                                      static_cast<unsigned>(source.size()), &error_count, &message);
        script->set_error_count(error_count);
        // The message is the last error: a refused edit's stays until a good edit, a runtime error's
        // until a run that ends the failures.
        if (result == 1 && had_errors)
            script->set_error_msg(nullptr);
        else if (result != 1 && !message.empty())
            script->set_error_msg(message.c_str());
        return result;
    }
    const int result = run_compiled(state, script->get_name(), &error_count);
    script->set_error_count(error_count);
    return result;
}

bool Kmod_Lua::_read_file_edit(Script* script, int error_count, std::string* text) {
    if (!script->read_edited_file(text)) return false;
    if (*text != script->copy_source_code()) return true;
    // Saved back to the running text: a refused edit's message is over.
    if (error_count == 0) script->set_error_msg(nullptr);
    return false;
}

int Kmod_Lua::_try_edit(Script* script, const char* chunk_name, const std::string& text,
                        LiveEditTicket* ticket, int* error_count) {
    void* state = script->get_override_state() ? script->get_override_state() : script->get_lua_state();
    lua_State* lua = static_cast<lua_State*>(state);
    if (!lua || !script->get_name() || !script->get_name()[0]) {
        if (ticket) ticket->answer(false, "the script has no Lua state to run in");
        return 0;
    }
    const bool watched = script->get_update_from_file_state() && script->get_filename();
    const bool had_good_text = script->is_compiled() || !script->get_errors_state();
    // The text runs once as this run of the script; a new text's error is told whatever the running
    // text's errors were.
    const int loaded = load(lua, text.data(), text.size(), chunk_name);
    int status = loaded;
    if (loaded == LUA_OK) {
        // A script run from its compiled chunk keeps the new chunk for its next runs.
        if (!watched) lua_pushvalue(lua, -1);
        status = run(lua, LUA_OK);
        if (!watched) {
            if (status == LUA_OK)
                lua_setglobal(lua, script->get_name());
            else
                lua_remove(lua, -2);
        }
    }
    if (status == LUA_OK) {
        // Said where its failure was: the error lines reach the console, and so does this one.
        if (script->has_error_msg() || !had_good_text)
            tracef_warning("SCRIPT:[\"%s\"] runs the edit: its error is over.", script->get_name());
        script->set_source_code(text);
        script->set_compiled(true);
        script->set_errors_state(false);
        *error_count = 0;
        script->set_error_msg(nullptr);
        if (ticket) ticket->answer(true, "");
        return 1;
    }
    std::string message;
    _read_error(lua, false, loaded == LUA_OK, true, script->get_name(), &message);
    if (message.empty())
        message = loaded == LUA_OK ? "the text failed in its first run" : "the text does not compile";
    script->set_error_msg(message.c_str());
    if (had_good_text)
        tracef("SCRIPT:[\"%s\"] keeps running its last good text.", script->get_name());
    else
        tracef("SCRIPT:[\"%s\"] has no good text yet: it runs once its file has one.", script->get_name());
    if (ticket) ticket->answer(false, message);
    return 0;
}

int Kmod_Lua::check_script_validity(const char* source, const char* chunk_name, bool lock) {
    return _check(source, chunk_name, lock, true, nullptr);
}

int Kmod_Lua::check_script_validity_quiet(const char* source, const char* chunk_name, std::string* message) {
    return _check(source, chunk_name, false, false, message);
}

int Kmod_Lua::_check(const char* source, const char* chunk_name, bool lock, bool report,
                     std::string* message) {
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
    _read_error(state, false, false, report, chunk_name, message);
    return 0;
}

int Kmod_Lua::execute_string(const char* text, bool lock) {
    if (!text) return 0;
    OptionalLock guard(_data->lock, lock);
    return _execute_text(_data->main_state, text, strlen(text));
}

int Kmod_Lua::execute_string_v2(void* state, const char* text, unsigned length, bool lock) {
    if (!state || !text) return 0;
    if (length == 0) length = static_cast<unsigned>(strlen(text));
    if (length == 0) return 0;
    OptionalLock guard(_data->lock, lock);
    return _execute_text(static_cast<lua_State*>(state), text, length);
}

// Named as Lua names a file, so that the messages say which file failed.
int Kmod_Lua::execute_file_text(void* state, const char* name, const char* text, unsigned length) {
    if (!state || !name || !text || length == 0) return 0;
    const std::string chunk_name = std::string("@") + name;
    return run_source(state, name, chunk_name.c_str(), text, length, nullptr, nullptr);
}

// A failure is not logged; it becomes the host's last error, which scripts read back.
int Kmod_Lua::_execute_text(lua_State* state, const char* text, size_t length) {
    if (!state) return 0;
    const int base = lua_gettop(state);
    const int loaded = load(state, text, length, DIRECT_CHUNK_NAME);
    const int status = run(state, loaded);
    if (status != LUA_OK) _read_error(state, false, loaded == LUA_OK, false, DIRECT_CHUNK_NAME, nullptr);
    lua_settop(state, base);
    return status == LUA_OK ? 1 : 0;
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
    if (run(lua, LUA_OK) == LUA_OK) return 1;
    const char* message = lua_tostring(lua, -1);
    tracef_error("error running function %s: %s", function, message ? message : "(no message)");
    lua_pop(lua, 1);
    return 0;
}

} // namespace ksl
