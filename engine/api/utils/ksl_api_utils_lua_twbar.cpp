// The kz_utils wrappers of the tweak bars that bind a bar's variables to the calling script's
// globals by name and copy edited values back into them.
#include "api/utils/ksl_api_utils_lua.h"
#include "api/utils/ksl_api_twbar.h"

namespace ksl {

namespace {

enum ScalarKind { kFloat, kInteger, kBoolean };

// The integer conversion of the Lua value at `index`: 0 without an exact integer value.
int exact_int(lua_State* s, int index) {
    int is_integer = 0;
    const lua_Integer value = lua_tointegerx(s, index, &is_integer);
    return is_integer ? static_cast<int>(value) : 0;
}

// Only numbers (or strings that convert to one) bind; anything else adds nothing.
int add_scalar(lua_State* s, ScalarKind kind) {
    const int bar = api::read_int(s, 1);
    const char* name = api::read_string_only(s, 2);
    const char* definition = api::read_string_only(s, 3);
    if (!name) return 0;
    lua_getglobal(s, name);
    if (!lua_isnumber(s, -1)) return 0;
    switch (kind) {
    case kFloat:
        ksl_twbar_add_var_float(bar, name, static_cast<float>(lua_tonumber(s, -1)), definition);
        break;
    case kInteger:
        ksl_twbar_add_var_integer(bar, name, exact_int(s, -1), definition);
        break;
    case kBoolean:
        ksl_twbar_add_var_boolean(bar, name, exact_int(s, -1) != 0, definition);
        break;
    }
    return 0;
}

// The global must hold a table; its fields are read in the kind's order, a missing one as 0.
template <int N>
bool read_vector(lua_State* s, const char* const (&keys)[N], int* bar, const char** name,
                 const char** definition, float (&out)[N]) {
    *bar = api::read_int(s, 1);
    *name = api::read_string_only(s, 2);
    *definition = api::read_string_only(s, 3);
    if (!*name) return false;
    lua_getglobal(s, *name);
    if (!lua_istable(s, -1)) return false;
    for (int i = 0; i < N; ++i)
        out[i] = _getfield_Real(s, keys[i]);
    return true;
}

constexpr const char* kXyz[] = {"x", "y", "z"};
constexpr const char* kRgba[] = {"r", "g", "b", "a"};
constexpr const char* kXyzw[] = {"x", "y", "z", "w"};

int add_dir3f(lua_State* s) {
    int bar = 0;
    const char* name = nullptr;
    const char* definition = nullptr;
    float v[3];
    if (read_vector(s, kXyz, &bar, &name, &definition, v))
        ksl_twbar_add_var_dir3f(bar, name, v[0], v[1], v[2], definition);
    return 0;
}

} // namespace

int LuaLibKslUtils::twbar_add_var_float(lua_State* s) {
    return add_scalar(s, kFloat);
}
int LuaLibKslUtils::twbar_add_var_integer(lua_State* s) {
    return add_scalar(s, kInteger);
}
int LuaLibKslUtils::twbar_add_var_boolean(lua_State* s) {
    return add_scalar(s, kBoolean);
}
int LuaLibKslUtils::twbar_add_var_xyz(lua_State* s) {
    return add_dir3f(s);
}
int LuaLibKslUtils::twbar_add_var_dir3f(lua_State* s) {
    return add_dir3f(s);
}

int LuaLibKslUtils::twbar_add_var_rgba(lua_State* s) {
    int bar = 0;
    const char* name = nullptr;
    const char* definition = nullptr;
    float v[4];
    if (read_vector(s, kRgba, &bar, &name, &definition, v))
        ksl_twbar_add_var_rgba(bar, name, v[0], v[1], v[2], v[3], definition);
    return 0;
}

int LuaLibKslUtils::twbar_add_var_quat4f(lua_State* s) {
    int bar = 0;
    const char* name = nullptr;
    const char* definition = nullptr;
    float v[4];
    if (read_vector(s, kXyzw, &bar, &name, &definition, v))
        ksl_twbar_add_var_quat4f(bar, name, v[0], v[1], v[2], v[3], definition);
    return 0;
}

// Kinds 1 integer, 2 float, 5 boolean become numbers; 3 is written into "x", "y", "z" and 4 into
// "r", "g", "b", "a" of the global's table (a global that is no table then raises the script's
// indexing error); other kinds leave the global alone.
int LuaLibKslUtils::twbar_update(lua_State* s) {
    const unsigned bars = static_cast<unsigned>(ksl_twbar_get_num_bars());
    for (unsigned i = 0; i < bars; ++i) {
        const int bar = ksl_twbar_get_bar_id(i);
        unsigned count = 0;
        ksl_twbar_get_num_vars(bar, &count);
        for (unsigned j = 0; j < count; ++j) {
            char* name = nullptr;
            ksl_twbar_get_var_name(bar, j, &name);
            int kind = 0;
            ksl_twbar_get_var_type(bar, j, &kind);
            if (!name) continue;
            lua_settop(s, 0);
            lua_getglobal(s, name);
            switch (kind) {
            case 1: {
                int value = 0;
                ksl_twbar_get_var_integer(bar, j, &value);
                lua_pushnumber(s, static_cast<lua_Number>(value));
                break;
            }
            case 2: {
                float value = 0.0f;
                ksl_twbar_get_var_float(bar, j, &value);
                lua_pushnumber(s, static_cast<lua_Number>(value));
                break;
            }
            case 5: {
                bool value = false;
                ksl_twbar_get_var_boolean(bar, j, &value);
                lua_pushnumber(s, value ? 1.0 : 0.0);
                break;
            }
            case 3: {
                float v[3] = {};
                ksl_twbar_get_var_xyz(bar, j, v);
                for (int k = 0; k < 3; ++k)
                    _setfield_Real(s, kXyz[k], v[k]);
                break;
            }
            case 4: {
                float v[4] = {};
                ksl_twbar_get_var_xyzw(bar, j, v);
                for (int k = 0; k < 4; ++k)
                    _setfield_Real(s, kRgba[k], v[k]);
                break;
            }
            default:
                break;
            }
            lua_setglobal(s, name);
        }
    }
    return 0;
}

} // namespace ksl
