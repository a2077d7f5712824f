// The kz_vk wrappers written by hand: the two extension tests are the module's only calls that push
// a Lua boolean. The module's other wrappers are rows of ksl_api_vk_lua.inc.
#include "ksl_api_modules.h"
#include "ksl_api_renderer.h"
#include "ksl_api_vk.h"

namespace ksl {

using api::read_int;
using api::read_string;

int LuaLibKslVk::gpu_is_extension_supported(lua_State* L) {
    lua_pushboolean(L, ksl_vk_gpu_is_extension_supported(0, static_cast<unsigned>(read_int(L, 1)),
                                                         read_string(L, 2)) != 0);
    return 1;
}

int LuaLibKslVk::gpu_is_extension_supported_v2(lua_State* L) {
    lua_pushboolean(L, ksl_renderer_vk_gpu_is_extension_supported(0, static_cast<unsigned>(read_int(L, 1)),
                                                                  read_string(L, 2)) != 0);
    return 1;
}

} // namespace ksl
