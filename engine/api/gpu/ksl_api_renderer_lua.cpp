// The kz_renderer wrappers written by hand: blending takes only a Lua string, the draws of
// primitives take their count before the first vertex, a command list's kind is read only from a
// Lua number, the four pushed integers are numbers truncated toward zero, the Vulkan extension
// tests push a Lua boolean, the pipeline barrier only warns and the
// old test-triangle name does nothing. The
// module's other wrappers are rows of ksl_api_renderer_lua.inc.
#include "api/gpu/ksl_api_renderer.h"
#include "api/gpu/ksl_api_vk.h"
#include "ksl_utils.h"

#define KSL_API_MODULE_NAME renderer
#define KSL_API_MODULE_SUFFIX KSL_Renderer
#define KSL_API_MODULE_CLASS LuaLibKslRenderer
#define KSL_API_MODULE_ROWS "api/gpu/ksl_api_renderer_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

using api::opt_int;
using api::push_int;
using api::read_int;
using api::read_int_number;
using api::read_string;
using api::read_uint_checked;

// Only a Lua string names a mode here; a number does not.
int LuaLibKslRenderer::blending(lua_State* L) {
    const char* mode = api::read_string_only(L, 1);
    if (!mode) return 0;
    ksl_renderer_do_blending(0, mode);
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

// The text "1" is not a kind: only a Lua number is read.
int LuaLibKslRenderer::command_list_create(lua_State* L) {
    int id = 0;
    ksl_renderer_command_list_create(0, &id, opt_int(L, 1, 0));
    return push_int(L, id);
}

int LuaLibKslRenderer::vk_descriptorset_push_constant_4i(lua_State* L) {
    const int values[4] = {read_int_number(L, 2), read_int_number(L, 3), read_int_number(L, 4),
                           read_int_number(L, 5)};
    unsigned int offset = 0;
    if (read_uint_checked(L, 6, &offset))
        ksl_renderer_descriptorset_push_constant_4i(0, read_int(L, 1), values, offset, read_int(L, 7));
    return 0;
}

// Kept for old scripts: the test triangle is gl1_draw_rgb_triangle_v1.
int LuaLibKslRenderer::gl_render_test_triangle(lua_State*) {
    return 0;
}

// The barrier is the renderer's own business now: the call only says so.
int LuaLibKslRenderer::vk_command_list_pipeline_barrier(lua_State*) {
    Utils::tracef_warning("%s", "kz_renderer.command_list_pipeline_barrier() is DEPRECATED.");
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
