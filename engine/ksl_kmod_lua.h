// The Lua script host: built into the engine library, created once by the engine core and shared by
// its windows. It owns every Lua state it makes and closes them when it stops.
#pragma once

#include "ksl_kmod_script.h"
#include "ksl_live_edit.h"

#include <string>

struct lua_State;

namespace ksl {

class Kmod_Lua : public KmodScript {
public:
    // Chunk name of execute_string and execute_string_v2.
    static constexpr const char* DIRECT_CHUNK_NAME = "_ksl_direct_exe_lua_";
    // Chunk name of check_script_validity when none is given.
    static constexpr const char* NONAME_CHUNK_NAME = "ksl_lua_noname";

    Kmod_Lua();
    ~Kmod_Lua() override;

    int initialize() override;
    int terminate() override;
    int start() override;
    int stop() override;

    int init_libs() override;
    SCRIPT_LANGUAGE get_language() override;
    int set_lib_prefix(const char* prefix) override;
    int share_scripts_states(bool share) override;
    int execute_string(const char* text, bool lock) override;
    int execute_string_v2(void* state, const char* text, unsigned length, bool lock) override;
    int execute_script(Script* script, bool lock) override;
    int check_script_validity(const char* source, const char* chunk_name, bool lock) override;
    int check_script_validity_quiet(const char* source, const char* chunk_name,
                                    std::string* message) override;
    int compile_script(Script* script, bool lock) override;
    int cleanup_script(Script* script) override;
    // A copy of the last error read on any thread, owned by the calling thread and valid until its
    // next call; null when there is none. The host's own text may change under other threads.
    const char* get_error_message() override;
    void* create_new_script_state() override;
    int kill_script_state(void* state) override;
    int python_set_home_dir(const char* directory) override;
    int python_set_path(const char* module_path) override;
    void dump_all_funcs(int format) override;
    int call_script_func(void* state, const char* function, bool check_only) override;
    int set_param_1i(const char* name, int value) override;
    int py_init_get_counter() override;
    int execute_file_text(void* state, const char* name, const char* text, unsigned length) override;

    // ---- Script steps on plain fields, so the host does not depend on the scene node's layout ----
    // Loads `source` with `chunk_name` and stores the chunk, not run, as the global `name`. A syntax
    // error is logged once with `name` and kept as the last error. 0 for a null state or a missing
    // name or source.
    int compile_chunk(void* state, const char* name, const char* chunk_name, const char* source,
                      unsigned length, bool lock);
    // Calls the global function `name`. `error_count` is the script's failure streak: a failure adds
    // one and is logged only when the streak is 1, so a script failing every frame logs once.
    int run_compiled(void* state, const char* name, int* error_count);
    // Loads and runs `source` as a new chunk (a script re-read from its file). A failure is counted
    // and logged as in run_compiled and its text copied into `error_out`; a success after failures
    // logs "OK", ends the streak and empties `error_out`.
    int run_source(void* state, const char* name, const char* chunk_name, const char* source, unsigned length,
                   int* error_count, std::string* error_out);

    // Registers the engine's modules in the state under the host's prefix. Each module is
    // registered in a protected call: a name conflict is logged and the others still register.
    // 0 for a null state.
    int _init_ksl_libs(lua_State* state);
    std::string get_lib_prefix() const;

    lua_State* get_main_state() const;
    unsigned get_num_states() const;

private:
    lua_State* _make_state(bool traces);
    void _close_all_states();
    // Takes the error on top of the state's stack as the last error and logs it when `report`.
    // False when it has no text; `copy` (optional) receives the text.
    int _execute_text(lua_State* state, const char* text, size_t length);
    int _check(const char* source, const char* chunk_name, bool lock, bool report, std::string* message);
    bool _read_error(lua_State* state, bool lock, bool runtime, bool report, const char* chunk_name,
                     std::string* copy);
    // Live coding: true when the watched file holds a new text that differs from the running one.
    bool _read_file_edit(Script* script, int error_count, std::string* text);
    // Live coding, whichever road the text came by (an edited file, an offer from outside): the
    // text runs once as this run of the script; when it runs without error it becomes the script's
    // text (1). One with a syntax error or an error in that run is told once and refused (0): the
    // last good text keeps running. The ticket, when there is one, gets the answer.
    int _try_edit(Script* script, const char* chunk_name, const std::string& text, LiveEditTicket* ticket,
                  int* error_count);

    struct Data;
    Data* _data;
};

} // namespace ksl
