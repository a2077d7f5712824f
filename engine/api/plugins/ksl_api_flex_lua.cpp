// The kz_flex shape placements: the script gives a position as x, y, z, and the call takes four floats.
#include "api/plugins/ksl_api_flex.h"

#define KSL_API_MODULE_NAME flex
#define KSL_API_MODULE_SUFFIX KSL_flex
#define KSL_API_MODULE_CLASS LuaLibKslFleX
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_flex_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// Arguments from `first` on: the position x, y, z (w 1.0), then `turn` rotation floats.
struct Placement {
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float rotation[4] = {};
    Placement(lua_State* s, int first, int turn) {
        api::read_floats(s, first, position, 3);
        api::read_floats(s, first + 3, rotation, turn);
    }
};

int box(lua_State* s, bool euler) {
    Placement at(s, 7, euler ? 3 : 4);
    auto call = euler ? ksl_flex_shapes_set_box_v2 : ksl_flex_shapes_set_box;
    call(api::read_int(s, 1), api::read_int(s, 2), api::read_int(s, 3), api::read_float(s, 4),
         api::read_float(s, 5), api::read_float(s, 6), at.position, at.rotation);
    return 0;
}

int mesh(lua_State* s, bool euler) {
    Placement at(s, 5, euler ? 3 : 4);
    auto call = euler ? ksl_flex_shapes_set_mesh_v2 : ksl_flex_shapes_set_mesh;
    call(api::read_int(s, 1), api::read_int(s, 2), api::read_int(s, 3), api::read_int(s, 4), at.position,
         at.rotation);
    return 0;
}

} // namespace

int LuaLibKslFleX::shapes_set_box(lua_State* s) {
    return box(s, false);
}

int LuaLibKslFleX::shapes_set_box_v2(lua_State* s) {
    return box(s, true);
}

int LuaLibKslFleX::shapes_set_mesh(lua_State* s) {
    return mesh(s, false);
}

int LuaLibKslFleX::shapes_set_mesh_v2(lua_State* s) {
    return mesh(s, true);
}

} // namespace ksl
