// The kz_renderer wrappers written by hand: blending takes only a Lua string, and the draws of
// primitives take their count before the first vertex. The module's other wrappers are rows of
// ksl_api_renderer_lua.inc.
#include "ksl_api_modules.h"
#include "ksl_api_renderer.h"

namespace ksl {

using api::read_int;

// Only a Lua string names a mode here; a number does not.
int LuaLibKslRenderer::blending(lua_State* L) {
    if (lua_gettop(L) == 0 || lua_type(L, 1) != LUA_TSTRING) return 0;
    ksl_renderer_do_blending(0, lua_tostring(L, 1));
    return 0;
}

int LuaLibKslRenderer::draw_primitives(lua_State* L) {
    ksl_renderer_draw_primitives(0, read_int(L, 1), read_int(L, 3), read_int(L, 2));
    return 0;
}

int LuaLibKslRenderer::draw_primitives_instancing(lua_State* L) {
    ksl_renderer_draw_primitives_instancing(0, read_int(L, 1), read_int(L, 3), read_int(L, 2),
                                            read_int(L, 4));
    return 0;
}

} // namespace ksl
