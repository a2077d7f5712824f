// The kz_renderer wrappers written by hand: blending takes only a Lua string, the draws of
// primitives take their count before the first vertex, and the Vulkan extension tests push a Lua
// boolean. The module's other wrappers are rows of
// ksl_api_renderer_lua.inc.
#include "ksl_api_modules.h"
#include "ksl_api_renderer.h"
#include "ksl_api_vk.h"

namespace ksl {

using api::read_int;
using api::read_string;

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

int LuaLibKslRenderer::vk_gpu_is_extension_supported(lua_State* L) {
    lua_pushboolean(L, ksl_vk_gpu_is_extension_supported(0, static_cast<unsigned>(read_int(L, 1)),
                                                         read_string(L, 2)) != 0);
    return 1;
}

int LuaLibKslRenderer::vk_gpu_is_extension_supported_v2(lua_State* L) {
    lua_pushboolean(L, ksl_renderer_vk_gpu_is_extension_supported(0, static_cast<unsigned>(read_int(L, 1)),
                                                                  read_string(L, 2)) != 0);
    return 1;
}

} // namespace ksl
