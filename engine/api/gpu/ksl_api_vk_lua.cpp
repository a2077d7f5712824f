// The kz_vk wrappers written by hand: the two extension tests are the module's only calls that push
// a Lua boolean, the four pushed integers are numbers truncated toward zero, and the copy from the
// ray-tracing storage image takes its arguments out of the C order. The module's other wrappers are rows of
// ksl_api_vk_lua.inc.
#include "api/gpu/ksl_api_renderer.h"
#include "api/gpu/ksl_api_vk.h"

#define KSL_API_MODULE_NAME vk
#define KSL_API_MODULE_SUFFIX ksl_vk
#define KSL_API_MODULE_CLASS LuaLibKslVk
#define KSL_API_MODULE_ROWS "api/gpu/ksl_api_vk_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

using api::read_int;
using api::read_int_number;
using api::read_string;
using api::read_uint;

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

int LuaLibKslVk::descriptorset_push_constant_4i(lua_State* L) {
    const int values[4] = {read_int_number(L, 2), read_int_number(L, 3), read_int_number(L, 4),
                           read_int_number(L, 5)};
    ksl_renderer_descriptorset_push_constant_4i(0, read_int(L, 1), values, read_uint(L, 6), read_int(L, 7));
    return 0;
}

// The render target is the second argument; the first value goes last.
int LuaLibKslVk::raytracing_copy_storage_image_to_render_target(lua_State* L) {
    ksl_renderer_vk_gpu_render_target_copy_from_raytracing_storage_image(0, read_int(L, 2), read_uint(L, 3),
                                                                         read_uint(L, 1));
    return 0;
}

} // namespace ksl
