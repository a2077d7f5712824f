// kz_utils wrappers: application, platform and directory queries, dates and traces.
#include "ksl_api_modules.h"

#include "ksl_api_utils_app.h"
#include "ksl_utils.h"

namespace ksl {

using api::push_int;
using api::push_pointer;
using api::push_string;

namespace {

// The getters behind push_name receive only a pointer and no length, so this size is a contract
// with them: it must hold their longest text and its closing zero.
constexpr unsigned kNameSize = api::NAME_BUFFER_SIZE;
// Path getters are told kPathSize - 1, which is 1023, so index 1023 keeps the zero from the
// initialiser and the text stays terminated.
constexpr unsigned kPathSize = 1024;

// The text a char** getter stores, "" when the call fails.
int push_stored_text(lua_State* state, int (*get)(char**)) {
    // Starts null because the getter's own result is dropped: a call that stores nothing leaves
    // null here, which is what push_string then receives. The stored text is not freed, so a
    // getter that hands out fresh memory does not fit this helper.
    char* text = nullptr;
    get(&text);
    return push_string(state, text);
}

// A getter into a zero-filled 128-byte buffer.
int push_name(lua_State* state, int (*get)(char*)) {
    // The zero fill stands in for error handling: a getter that writes nothing leaves an empty
    // string to push.
    char name[kNameSize] = {};
    get(name);
    return push_string(state, name);
}

// A path-part getter into a zero-filled 1024-byte buffer, at most 1023 characters.
int push_path_part(lua_State* state, int (*get)(const char*, char*, unsigned)) {
    char part[kPathSize] = {};
    get(api::read_string(state, 1), part, kPathSize - 1);
    return push_string(state, part);
}

} // namespace

int LuaLibKslUtils::trace(lua_State* state) {
    Utils::trace(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::trace_v2(lua_State* state) {
    Utils::trace_v2(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::trace_p(lua_State* state) {
    Utils::trace_mt(api::read_string_only(state, 1));
    return 0;
}

int LuaLibKslUtils::get_vertex_size(lua_State* state) { return push_int(state, ksl_utils_get_vertex_size()); }

int LuaLibKslUtils::is_kestrun(lua_State* state) {
    // lua_pushboolean turns a nonzero int into true and 0 into false, so the script gets a real
    // boolean.
    lua_pushboolean(state, ksl_utils_is_kestrun());
    return 1;
}

// A fixed answer, with nothing examined at run time.
int LuaLibKslUtils::is_luajit(lua_State* state) { return push_int(state, 0); }

int LuaLibKslUtils::get_lua_version(lua_State* state) {
    // The numbers come from the macros of the Lua headers, so they tell what the module was
    // compiled against. With LUA_VERSION_NUM at 504, the division gives 5 and the remainder 4; a
    // LUA_VERSION_RELEASE_NUM of 50406 gives 6 as the last part.
    push_int(state, LUA_VERSION_NUM / 100);
    push_int(state, LUA_VERSION_NUM % 100);
    push_int(state, LUA_VERSION_RELEASE_NUM % 100);
    return 3;
}

int LuaLibKslUtils::get_date_str(lua_State* state) { return push_name(state, ksl_utils_get_date_str); }

int LuaLibKslUtils::get_date_str_v2(lua_State* state) {
    // Does push_name's work by hand, since this getter also takes the integer of argument 1 and so
    // does not match the helper's function pointer.
    char text[kNameSize] = {};
    ksl_utils_get_date_str_v2(text, api::read_int(state, 1));
    return push_string(state, text);
}

int LuaLibKslUtils::vendor_id_to_vendor_name(lua_State* state) {
    return push_string(state, ksl_utils_vendor_name_from_vendor_id(api::read_int(state, 1)));
}

int LuaLibKslUtils::get_app_version(lua_State* state) {
    // Zeros are what the script sees for parts the call does not write; its result is not looked
    // at.
    int version[4] = {};
    ksl_utils_get_app_version(&version[0], &version[1], &version[2], &version[3]);
    for (int part : version) push_int(state, part);
    // Must equal the length of the version array, as the loop pushes one integer per element.
    return 4;
}

int LuaLibKslUtils::get_app_build_date(lua_State* state) { return push_name(state, ksl_utils_get_app_build_date); }

int LuaLibKslUtils::get_app_name(lua_State* state) { return push_name(state, ksl_utils_get_app_name); }

int LuaLibKslUtils::is_64bit(lua_State* state) { return push_int(state, ksl_utils_is_64bit()); }

int LuaLibKslUtils::is_rpi(lua_State* state) { return push_int(state, ksl_utils_is_rpi()); }

int LuaLibKslUtils::is_tinker_board(lua_State* state) { return push_int(state, ksl_utils_is_tinker_board()); }

int LuaLibKslUtils::is_sbc(lua_State* state) { return push_int(state, ksl_utils_is_sbc()); }

int LuaLibKslUtils::get_platform(lua_State* state) { return push_int(state, ksl_utils_get_platform()); }

int LuaLibKslUtils::get_platform_name(lua_State* state) {
    return push_stored_text(state, ksl_utils_get_platform_name);
}

int LuaLibKslUtils::get_os_info(lua_State* state) {
    // The buffers and numbers start empty and zero, so five results go back even when the call
    // fills none of them.
    char name[kNameSize] = {};
    char code_name[kNameSize] = {};
    int version[3] = {};
    ksl_utils_get_os_info(name, code_name, &version[0], &version[1], &version[2]);
    push_string(state, name);
    push_string(state, code_name);
    for (int part : version) push_int(state, part);
    // Two strings plus three integers. Lua takes this many values from the top of the stack, so a
    // smaller count would drop the name first.
    return 5;
}

int LuaLibKslUtils::get_app_dir(lua_State* state) { return push_stored_text(state, ksl_utils_get_host_app_dir); }

int LuaLibKslUtils::get_lib_dir(lua_State* state) {
    return push_stored_text(state, ksl_utils_get_scripting_libs_dir);
}

int LuaLibKslUtils::get_command_line(lua_State* state) { return push_stored_text(state, ksl_utils_get_command_line); }

int LuaLibKslUtils::get_demo_dir(lua_State* state) {
    // push_stored_text is not used here because it ignores the getter's result, while this wrapper
    // must tell a failed call from an empty directory.
    char* dir = nullptr;
    // nil tells a script that no engine core is running.
    if (KSL_C_Utils_GetScenegraphDirectory(&dir) == 0) lua_pushnil(state);
    else push_string(state, dir);
    // Both branches push exactly one value.
    return 1;
}

int LuaLibKslUtils::get_demo_zip_filename(lua_State* state) {
    char name[kPathSize] = {};
    // The length passed leaves out the last byte, which stays zero and ends the text.
    ksl_utils_get_demo_zip_filename(name, kPathSize - 1);
    return push_string(state, name);
}

int LuaLibKslUtils::extract_file_name(lua_State* state) { return push_path_part(state, ksl_utils_extract_file_name); }

int LuaLibKslUtils::extract_dir_from_filename(lua_State* state) {
    return push_path_part(state, ksl_utils_extract_dir_from_filename);
}

int LuaLibKslUtils::renderer_getptr(lua_State* state) {
    // Starts null so that a call that stores nothing gives the script a null pointer, not a stray
    // value from the stack.
    void* renderer = nullptr;
    KSL_C_Utils_GetRendererPtr(0, &renderer);
    return push_pointer(state, renderer);
}

int LuaLibKslUtils::render_window_getptr(lua_State* state) {
    // Null for the same reason as in renderer_getptr: the call's result is ignored, and whatever
    // stands here is pushed.
    void* render_window = nullptr;
    KSL_C_Utils_GetRenderWindowPtr(0, &render_window);
    return push_pointer(state, render_window);
}

// The marker that is an ordinary entry: nothing happens, nothing is returned.
int LuaLibKslUtils::nop(lua_State*) { return 0; }

} // namespace ksl
