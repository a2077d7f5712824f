// The abstract script host: one plug-in (type 9) per script language. A "state" is opaque here; for
// the Lua host it is a Lua state.
#pragma once

#include "ksl_script.h"

#include "base/ksc_plugin.h"

#include <string>

namespace ksl {

// The order of the operations is part of the plug-in interface: outside hosts implement it.
class KmodScript : public ksc::Plugin {
public:
    KmodScript() = default;
    ~KmodScript() override = default;

    virtual int init_libs() = 0;
    virtual SCRIPT_LANGUAGE get_language() = 0;
    virtual int set_lib_prefix(const char* prefix) = 0;
    virtual int share_scripts_states(bool share) = 0;
    virtual int execute_string(const char* text, bool lock) = 0;
    virtual int execute_string_v2(void* state, const char* text, unsigned length, bool lock) = 0;
    virtual int execute_script(Script* script, bool lock) = 0;
    virtual int check_script_validity(const char* source, const char* chunk_name, bool lock) = 0;
    // The same check without a line in the log; a failure's message goes to `message`.
    virtual int check_script_validity_quiet(const char* source, const char* chunk_name,
                                            std::string* message) {
        const int ok = check_script_validity(source, chunk_name, false);
        if (ok != 1 && message) {
            const char* text = get_error_message();
            *message = text ? text : "";
        }
        return ok;
    }
    virtual int compile_script(Script* script, bool lock) = 0;
    virtual int cleanup_script(Script* script) = 0;
    virtual const char* get_error_message() = 0;
    virtual void* create_new_script_state() = 0;
    virtual int kill_script_state(void* state) = 0;
    virtual int python_set_home_dir(const char* directory) = 0;
    virtual int python_set_path(const char* module_path) = 0;
    virtual void dump_all_funcs(int format) = 0;
    virtual int call_script_func(void* state, const char* function, bool check_only) = 0;
    virtual int set_param_1i(const char* name, int value) = 0;
    virtual int py_init_get_counter() = 0;
    // Runs the text of a file in the state; `name` names it in messages, and an error is logged as a
    // scene script's is. The default runs it as execute_string_v2 does.
    virtual int execute_file_text(void* state, const char* name, const char* text, unsigned length) {
        (void)name;
        return execute_string_v2(state, text, length, false);
    }
};

} // namespace ksl
