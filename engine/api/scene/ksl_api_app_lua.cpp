// The kz_app wrappers written by hand: the data functions act only when their first argument is a
// Lua string (a number does not do), the dynamic-library file name pushes two calls' results, and the
// texts are pushed from copies taken under the record's lock.
// The module's other wrappers are rows of ksl_api_app_lua.inc.
#include "api/scene/ksl_api_app.h"

#define KSL_API_MODULE_NAME app
#define KSL_API_MODULE_SUFFIX KSL_App
#define KSL_API_MODULE_CLASS LuaLibKslApp
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_app_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/scene/ksl_api_app_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// The name of a data function, or null when the first argument is not a string.
const char* data_name(lua_State* s) {
    return api::read_string_only(s, 1);
}

int push_flag(lua_State* s, bool state) {
    return api::push_int(s, state ? 1 : 0);
}

// A zeroed buffer one byte longer than `Bound`, filled under the name and pushed as a string.
template <int Bound> int get_data_str(lua_State* s) {
    char text[Bound + 1] = {};
    if (const char* name = data_name(s)) ksl_app_get_data_str(name, text, Bound + 1);
    return api::push_string(s, text);
}

} // namespace

int LuaLibKslApp::get_data_dynlib_filename(lua_State* s) {
    api::push_string(s, app_data_dynlib_filename_copy().c_str());
    return 1 + push_flag(s, ksl_app_is_data_dynlib_filename_absolute_path());
}

// A copy: the exported getter's text may be freed by a set on another thread while it is pushed.
int LuaLibKslApp::get_title_bar(lua_State* s) {
    return api::push_string(s, app_title_bar_copy().c_str());
}

int LuaLibKslApp::is_data_available(lua_State* s) {
    const char* name = data_name(s);
    return api::push_int(s, name ? ksl_app_is_data_available(name) : 0);
}

int LuaLibKslApp::set_data_float(lua_State* s) {
    if (const char* name = data_name(s)) ksl_app_set_data_float(name, api::read_float(s, 2));
    return 0;
}

int LuaLibKslApp::set_data_4f(lua_State* s) {
    if (const char* name = data_name(s))
        ksl_app_set_data_4f(name, api::read_float(s, 2), api::read_float(s, 3), api::read_float(s, 4),
                            api::read_float(s, 5));
    return 0;
}

int LuaLibKslApp::set_data_int(lua_State* s) {
    if (const char* name = data_name(s)) ksl_app_set_data_int(name, api::read_int(s, 2));
    return 0;
}

// Exactly a name and a value, both strings.
int LuaLibKslApp::set_data_str(lua_State* s) {
    const char* name = data_name(s);
    const char* value = api::read_string_only(s, 2);
    if (name && value && lua_gettop(s) == 2) ksl_app_set_data_str(name, value);
    return 0;
}

int LuaLibKslApp::get_data_float(lua_State* s) {
    float value = 0.0f;
    if (const char* name = data_name(s)) ksl_app_get_data_float(name, &value);
    return api::push_float(s, value);
}

// A single 0.0 when the name is not a string, four numbers otherwise.
int LuaLibKslApp::get_data_4f(lua_State* s) {
    const char* name = data_name(s);
    if (!name) return api::push_float(s, 0.0f);
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ksl_app_get_data_4f(name, value);
    return api::push_floats(s, value, 4);
}

int LuaLibKslApp::get_data_int(lua_State* s) {
    int value = 0;
    if (const char* name = data_name(s)) ksl_app_get_data_int(name, &value);
    return api::push_int(s, value);
}

int LuaLibKslApp::get_data_str128(lua_State* s) {
    return get_data_str<127>(s);
}
int LuaLibKslApp::get_data_str256(lua_State* s) {
    return get_data_str<255>(s);
}

} // namespace ksl
