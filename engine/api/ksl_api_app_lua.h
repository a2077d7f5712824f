// The class of the Lua module kz_app: its wrappers, and the listing copy of its table. The data
// functions differ from the other bindings: they act only when their first argument is a Lua string
// (a number does not do).
#pragma once

#include "ksl_api_app.h"
#include "ksl_api_frame.h"

namespace ksl {

namespace lua_app {

// The name of a data function, or null when the first argument is not a string.
inline const char* data_name(lua_State* s) {
    return api::read_string_only(s, 1);
}

// Scripts receive the number 1 or 0, not a Lua boolean. Lua treats 0 as true, so a script must
// write `== 1` rather than test the result directly.
inline int push_flag(lua_State* s, bool state) {
    return api::push_int(s, state ? 1 : 0);
}

// A zeroed buffer one byte longer than `Bound`, filled by `get` and pushed as a string.
template <int Bound, typename Get> int push_text(lua_State* s, Get get) {
    // The zeroes matter twice: a `get` that writes nothing yields an empty string, and one that
    // writes at most `Bound` characters is still terminated. A `get` that takes only the pointer
    // is not told the size, so it must keep within `Bound + 1` bytes by itself.
    char text[Bound + 1] = {};
    get(text);
    return api::push_string(s, text);
}

template <int Bound> int get_data_str(lua_State* s) {
    // With no usable name the lambda leaves the buffer zeroed, so the script gets "" and not nil.
    // One string is pushed either way.
    return push_text<Bound>(s, [&](char* text) {
        if (const char* name = data_name(s)) ksl_app_get_data_str(name, text, Bound + 1);
    });
}

} // namespace lua_app

// Each method returns the number of values it pushed, which is how Lua knows how many results to
// hand over. Calls that need a text buffer, a checked name or a flag turned into a number are
// written out; the others go through `api::wrap`.
class LuaLibKslApp : public LuaLib<LuaLibKslApp> {
public:
    static int get_run_mode(lua_State* s) { return api::wrap<&ksl_app_get_run_mode>(s); }
    static int get_benchmark_duration(lua_State* s) { return api::wrap<&ksl_app_get_benchmark_duration>(s); }
    static int get_mem_test_size(lua_State* s) { return api::wrap<&ksl_app_get_mem_test_size>(s); }
    static int get_benchmark_params(lua_State* s) {
        int width = 0, height = 0;
        char text[32] = {};

        ksl_app_get_benchmark_params(&width, &height, text);
        api::push_int(s, width);
        api::push_int(s, height);
        // The push order is the order the script sees: width, height, text. `push_string` adds 1
        // to the 2 already pushed, giving 3. The text must fit 32 bytes with its terminator, as
        // the call is not given the size.
        return 2 + api::push_string(s, text);
    }
    static int get_benchmark_preset(lua_State* s) { return api::wrap<&ksl_app_get_benchmark_preset_int>(s); }
    static int get_descriptor(lua_State* s) { return lua_app::push_text<255>(s, &ksl_app_get_descriptor); }
    static int get_tessellation_levels(lua_State* s) {
        return api::wrap<&ksl_app_get_tessellation_levels>(s);
    }
    static int set_benchmark_score(lua_State* s) { return api::wrap<&ksl_app_set_benchmark_score>(s); }
    static int get_benchmark_display_score_state(lua_State* s) {
        return lua_app::push_flag(s, ksl_app_get_benchmark_display_score_state());
    }
    static int stop_demo(lua_State*) {
        // The state passed is the constant true, so a script can request the stop through this
        // wrapper but not withdraw it.
        ksl_app_set_stop_demo_state(true);
        return 0;
    }
    static int get_data_dynlib_filename(lua_State* s) {
        api::push_string(s, ksl_app_get_data_dynlib_filename());
        // Two results: the file name, then 1 when it is an absolute path and 0 when it is not.
        return 1 + lua_app::push_flag(s, ksl_app_is_data_dynlib_filename_absolute_path());
    }
    static int set_current_artifact_counter(lua_State* s) {
        return api::wrap<&ksl_app_set_current_artifact_counter>(s);
    }
    static int get_artifact_scanner_state(lua_State* s) {
        return api::push_int(s, ksl_app_get_artifact_scanner_state());
    }
    static int get_artifact_counters(lua_State* s) { return api::wrap<&ksl_app_get_artifact_counters>(s); }
    static int get_gpu_monitoring_app_codename(lua_State* s) {
        return lua_app::push_text<127>(s, &ksl_app_get_gpu_monitoring_app_codename);
    }
    static int set_title_bar(lua_State* s) { return api::wrap<&ksl_app_set_title_bar>(s); }
    static int get_title_bar(lua_State* s) { return api::push_string(s, ksl_app_get_title_bar()); }
    static int get_num_data(lua_State* s) { return api::wrap<&ksl_app_get_data_list_size>(s); }
    static int clear_data_list(lua_State*) {
        ksl_app_clear_data_list();
        return 0;
    }

    static int is_data_available(lua_State* s) {
        const char* name = lua_app::data_name(s);
        // A first argument that is not a string gives 0 without asking the engine.
        return api::push_int(s, name ? ksl_app_is_data_available(name) : 0);
    }
    static int set_data_float(lua_State* s) {
        // A rejected name drops the call silently. The script gets no result in either case, so it
        // cannot tell the two apart.
        if (const char* name = lua_app::data_name(s)) ksl_app_set_data_float(name, api::read_float(s, 2));
        return 0;
    }
    static int set_data_4f(lua_State* s) {
        if (const char* name = lua_app::data_name(s))
            ksl_app_set_data_4f(name, api::read_float(s, 2), api::read_float(s, 3), api::read_float(s, 4),
                                api::read_float(s, 5));
        return 0;
    }
    static int set_data_int(lua_State* s) {
        if (const char* name = lua_app::data_name(s)) ksl_app_set_data_int(name, api::read_int(s, 2));
        return 0;
    }
    // Exactly a name and a value, both strings.
    static int set_data_str(lua_State* s) {
        const char* name = lua_app::data_name(s);
        const char* value = api::read_string_only(s, 2);
        // The count is exact: `set_data_str("a", "b", nil)` has three arguments and stores
        // nothing. The number setters make no such check and ignore extra arguments.
        if (name && value && lua_gettop(s) == 2) ksl_app_set_data_str(name, value);
        return 0;
    }
    static int get_data_float(lua_State* s) {
        // The starting 0.0 is what the script receives when the name is rejected or the call
        // writes nothing, so 0.0 alone does not prove that a value was stored.
        float value = 0.0f;
        if (const char* name = lua_app::data_name(s)) ksl_app_get_data_float(name, &value);
        return api::push_float(s, value);
    }
    // A single 0.0 when the name is not a string, four numbers otherwise.
    static int get_data_4f(lua_State* s) {
        const char* name = lua_app::data_name(s);
        // A script that unpacks four results from this path gets 0.0, nil, nil, nil.
        if (!name) return api::push_float(s, 0.0f);
        float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ksl_app_get_data_4f(name, value);
        return api::push_floats(s, value, 4);
    }
    static int get_data_int(lua_State* s) {
        int value = 0;
        if (const char* name = lua_app::data_name(s)) ksl_app_get_data_int(name, &value);
        return api::push_int(s, value);
    }
    // The number in the method name counts the terminator: 127 characters plus one make a 128-byte
    // buffer, and 255 plus one make 256.
    static int get_data_str128(lua_State* s) { return lua_app::get_data_str<127>(s); }
    static int get_data_str256(lua_State* s) { return lua_app::get_data_str<255>(s); }
};

} // namespace ksl
