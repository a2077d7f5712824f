// The Lua module kz_renderer: thin bindings over the renderer calls, window id 0 throughout; the
// _ptr bindings take the renderer object as their first argument.
#include "ksl_api_frame.h"
#include "ksl_api_lua_args.h"
#include "ksl_lua_modules.h"
#include "ksl_api_renderer.h"

#include <lua.hpp>

#include <iterator>

using namespace ksl::api;

namespace {

unsigned short read_u16(lua_State* L, int index) {
    return static_cast<unsigned short>(read_int(L, index));
}
unsigned char read_u8(lua_State* L, int index) {
    return static_cast<unsigned char>(read_int(L, index));
}

// The four floats from argument `first` on, as the array the call takes.
#define KSL_LUA_CALL_RGBA(fn, first, call)                                                                   \
    int fn(lua_State* L) {                                                                                   \
        float v[4];                                                                                          \
        read_floats(L, first, v, 4);                                                                         \
        call;                                                                                                \
        return 0;                                                                                            \
    }

// ---- States by name, swap interval ----
constexpr lua_CFunction enable_state = wrap_win0<&ksl_renderer_enable_state>;
constexpr lua_CFunction disable_state = wrap_win0<&ksl_renderer_disable_state>;
constexpr lua_CFunction set_vsync = wrap_win0<&KSL_C_Renderer_SetVsync>;

int get_vsync(lua_State* L) {
    int interval = -1;
    ksl_renderer_get_vsync(0, &interval);
    lua_pushinteger(L, interval);
    return 1;
}

int delay_before_swap_nv(lua_State* L) {
    lua_pushinteger(L, ksl_c_renderer_delay_before_swap_nv(0, read_float(L, 1)) ? 1 : 0);
    return 1;
}

// ---- Viewport, scissor, clears, colour mask ----
constexpr lua_CFunction set_viewport = wrap_win0<&KSL_C_Renderer_SetViewport>;
constexpr lua_CFunction set_scissor = wrap_win0<&KSL_C_Renderer_SetScissor>;
constexpr lua_CFunction set_viewport_scissor = wrap_win0<&KSL_C_Renderer_SetViewportScissor>;
constexpr lua_CFunction set_scissor_state = wrap_win0<&KSL_C_Renderer_SetScissorState>;
constexpr lua_CFunction set_viewport_scissor_ptr = wrap<&KSL_C_Renderer_SetViewportScissor_ptr>;
constexpr lua_CFunction set_scissor_ptr = wrap<&KSL_C_Renderer_SetScissor_ptr>;
constexpr lua_CFunction set_viewport_ptr = wrap<&KSL_C_Renderer_SetViewport_ptr>;
constexpr lua_CFunction clear_color_buffer = wrap_win0<&KSL_C_Renderer_ClearColorBuffer>;
constexpr lua_CFunction clear_depth_buffer = wrap_win0<&KSL_C_Renderer_ClearDepthBuffer>;
constexpr lua_CFunction clear_color_depth_buffers = wrap_win0<&KSL_C_Renderer_ClearColorDepthBuffers>;
constexpr lua_CFunction clear_stencil_buffer = wrap_win0<&ksl_renderer_clear_stencil_buffer>;
constexpr lua_CFunction clear_color_depth_stencil_buffers =
    wrap_win0<&ksl_renderer_clear_color_depth_stencil_buffers>;
constexpr lua_CFunction clear_color_buffer_ptr = wrap<&KSL_C_Renderer_ClearColorBuffer_ptr>;
constexpr lua_CFunction clear_depth_buffer_ptr = wrap<&KSL_C_Renderer_ClearDepthBuffer_ptr>;
constexpr lua_CFunction clear_color_depth_buffers_ptr = wrap<&KSL_C_Renderer_ClearColorDepthBuffers_ptr>;
KSL_LUA_CALL(set_color_mask,
             ksl_renderer_set_color_mask(0, read_u8(L, 1), read_u8(L, 2), read_u8(L, 3), read_u8(L, 4)))

// ---- Depth ----
constexpr lua_CFunction set_depth_test_state = wrap_win0<&KSL_C_Renderer_SetDepthTestState>;
constexpr lua_CFunction set_depth_test_state_ptr = wrap<&KSL_C_Renderer_SetDepthTestState_ptr>;
constexpr lua_CFunction set_depth_test_func = wrap_win0<&KSL_C_Renderer_SetDepthTestFunc>;
constexpr lua_CFunction set_depth_mask = wrap_win0<&ksl_renderer_set_depth_buffer_writing_state>;
constexpr lua_CFunction set_depth_bias_factors = wrap_win0<&ksl_renderer_set_depth_bias_factors>;
constexpr lua_CFunction set_depth_bias_state = wrap_win0<&ksl_renderer_set_depth_bias_state>;
constexpr lua_CFunction set_clip_control = wrap_win0<&ksl_renderer_set_clip_control>;
constexpr lua_CFunction set_depth_range_f = wrap_win0<&ksl_renderer_set_depth_range_f>;
constexpr lua_CFunction clear_depth_f = wrap_win0<&ksl_renderer_clear_depth_f>;
constexpr lua_CFunction set_depth_bounds = wrap_win0<&ksl_renderer_set_depth_bounds>;

// ---- Rasterizer ----
constexpr lua_CFunction rasterizer_set_ccw = wrap_win0<&ksl_renderer_rasterizer_set_ccw>;
constexpr lua_CFunction rasterizer_set_msaa_state = wrap_win0<&ksl_renderer_rasterizer_set_msaa_state>;
constexpr lua_CFunction rasterizer_set_cull_state = wrap_win0<&KSL_C_Renderer_Rasterizer_SetCullState>;
constexpr lua_CFunction rasterizer_set_cull_face = wrap_win0<&KSL_C_Renderer_Rasterizer_SetCullFace>;
constexpr lua_CFunction rasterizer_set_polygon_mode = wrap_win0<&ksl_renderer_rasterizer_set_polygon_mode>;
constexpr lua_CFunction rasterizer_set_polygon_mode_ptr = wrap<&ksl_renderer_rasterizer_set_polygon_mode_ptr>;
constexpr lua_CFunction rasterizer_apply_states = wrap_win0<&ksl_renderer_rasterizer_apply_states>;
constexpr lua_CFunction rasterizer_apply_states_ptr = wrap<&ksl_renderer_rasterizer_apply_states_ptr>;
constexpr lua_CFunction ccw = wrap_win0<&ksl_renderer_set_ccw>;
constexpr lua_CFunction msaa = wrap_win0<&ksl_renderer_enable_msaa>;
constexpr lua_CFunction back_face_culling = wrap_win0<&ksl_renderer_back_face_culling>;
constexpr lua_CFunction front_face_culling = wrap_win0<&ksl_renderer_front_face_culling>;
constexpr lua_CFunction point = wrap_win0<&ksl_renderer_point>;
constexpr lua_CFunction wireframe = wrap_win0<&ksl_renderer_wireframe>;
constexpr lua_CFunction solid = wrap_win0<&ksl_renderer_solid>;
constexpr lua_CFunction set_line_width = wrap_win0<&ksl_renderer_set_line_width>;
KSL_LUA_CALL(set_line_stipple, ksl_renderer_set_line_stipple(0, read_int(L, 1), read_u16(L, 2)))

// ---- Blending ----

// Only a Lua string names a mode here; a number does not.
int blending(lua_State* L) {
    if (lua_gettop(L) == 0 || lua_type(L, 1) != LUA_TSTRING) return 0;
    ksl_renderer_do_blending(0, lua_tostring(L, 1));
    return 0;
}

constexpr lua_CFunction blending_off = wrap_win0<&ksl_renderer_blending_off>;
constexpr lua_CFunction set_blending_equation = wrap_win0<&ksl_renderer_set_blend_equation>;
KSL_LUA_CALL_RGBA(set_blending_color, 1, ksl_renderer_set_blend_color(0, v))
constexpr lua_CFunction set_blending_state = wrap_win0<&KSL_C_Renderer_SetBlendingState>;
constexpr lua_CFunction set_blending_state_ptr = wrap<&KSL_C_Renderer_SetBlendingState_ptr>;
constexpr lua_CFunction set_blending_factors = wrap_win0<&KSL_C_Renderer_SetBlendingFactors>;
constexpr lua_CFunction set_blending_factors_ptr = wrap<&KSL_C_Renderer_SetBlendingFactors_ptr>;

// ---- Draws from the bound vertex arrays: Lua gives the count before the first vertex ----
constexpr lua_CFunction tessellation_set_num_patch_vertices =
    wrap_win0<&ksl_renderer_tessellation_set_num_patch_vertices>;
KSL_LUA_CALL(draw_points, ksl_renderer_draw_points(0, read_uint_clamped(L, 1), read_uint_clamped(L, 2)))
KSL_LUA_CALL(draw_lines, ksl_renderer_draw_lines(0, read_uint_clamped(L, 1), read_uint_clamped(L, 2)))
KSL_LUA_CALL(draw_lines_strip, ksl_renderer_draw_lines_strip(0, read_uint_clamped(L, 1), read_uint_clamped(L, 2)))
KSL_LUA_CALL(draw_lines_loop, ksl_renderer_draw_lines_loop(0, read_uint_clamped(L, 1), read_uint_clamped(L, 2)))
KSL_LUA_CALL(draw_triangles, ksl_renderer_draw_triangles(0, read_uint_clamped(L, 1), read_uint_clamped(L, 2)))
KSL_LUA_CALL(draw_primitives, ksl_renderer_draw_primitives(0, read_int(L, 1), read_int(L, 3), read_int(L, 2)))
KSL_LUA_CALL(draw_primitives_instancing,
             ksl_renderer_draw_primitives_instancing(0, read_int(L, 1), read_int(L, 3), read_int(L, 2),
                                                     read_int(L, 4)))
KSL_LUA_CALL(draw_mesh_tasks, ksl_renderer_draw_mesh_tasks(0, static_cast<unsigned int>(read_int(L, 1)),
                                                           static_cast<unsigned int>(read_int(L, 2))))

// ---- Fixed-function pipeline ----
KSL_LUA_CALL(update_fixed_mvp_matrices,
             ksl_renderer_update_fixed_mvp_matrices(0, read_int(L, 1), true, true, read_int(L, 2)))
KSL_LUA_CALL(update_fixed_mvp_matrices_ptr,
             ksl_renderer_update_fixed_mvp_matrices_ptr(read_pointer(L, 1), read_pointer(L, 2), true, true,
                                                        read_pointer(L, 3)))
constexpr lua_CFunction set_texture2d_state = wrap_win0<&ksl_renderer_set_texture2d_state>;
constexpr lua_CFunction set_texture2d_state_ptr = wrap<&ksl_renderer_set_texture2d_state_ptr>;
constexpr lua_CFunction light_model_double_side = wrap_win0<&ksl_renderer_light_model_double_side>;
KSL_LUA_CALL_RGBA(light_set_ambient, 2, ksl_renderer_light_set_ambient(0, read_uint_clamped(L, 1), v))
KSL_LUA_CALL_RGBA(light_set_diffuse, 2, ksl_renderer_light_set_diffuse(0, read_uint_clamped(L, 1), v))
KSL_LUA_CALL_RGBA(light_set_specular, 2, ksl_renderer_light_set_specular(0, read_uint_clamped(L, 1), v))
KSL_LUA_CALL_RGBA(light_set_position, 2, ksl_renderer_light_set_position(0, read_uint_clamped(L, 1), v))
KSL_LUA_CALL_RGBA(material_set_ambient, 1, ksl_renderer_material_set_ambient(0, v, read_int(L, 5)))
KSL_LUA_CALL_RGBA(material_set_diffuse, 1, ksl_renderer_material_set_diffuse(0, v, read_int(L, 5)))
KSL_LUA_CALL_RGBA(material_set_specular, 1, ksl_renderer_material_set_specular(0, v, read_int(L, 5)))
constexpr lua_CFunction material_set_shininess = wrap_win0<&ksl_renderer_material_set_shininess>;
constexpr lua_CFunction gl1_draw_rgb_triangle_v1 = wrap_win0<&ksl_renderer_gl1_draw_rgb_triangle_v1>;

int gl_render_test_triangle(lua_State*) {
    return 0;
}

// ---- Other render functions ----
constexpr lua_CFunction display_progress_bar = wrap_win0<&ksl_renderer_display_progress_bar>;
KSL_LUA_CALL(force_buffer_object_usage,
             ksl_renderer_force_buffer_object_usage(0, read_uint_clamped(L, 1), read_uint_clamped(L, 2)))
constexpr lua_CFunction memory_barrier = wrap_win0<&ksl_renderer_memory_barrier>;

#undef KSL_LUA_CALL_RGBA

// ---- The information, explicit-API and Vulkan functions, until they arrive: what each pushes
// when its call fails ----
int stub_nothing(lua_State*) {
    return 0;
}

int push_zeros(lua_State* L, int count) {
    for (int i = 0; i < count; ++i)
        lua_pushinteger(L, 0);
    return count;
}

int stub_zero(lua_State* L) {
    return push_zeros(L, 1);
}
int stub_zero2(lua_State* L) {
    return push_zeros(L, 2);
}
int stub_zero3(lua_State* L) {
    return push_zeros(L, 3);
}
int stub_zero4(lua_State* L) {
    return push_zeros(L, 4);
}

int stub_zero_number(lua_State* L) {
    lua_pushnumber(L, 0.0);
    return 1;
}

int stub_minus_one(lua_State* L) {
    lua_pushinteger(L, -1);
    return 1;
}

int stub_all_ones(lua_State* L) {
    lua_pushinteger(L, 0xFFFFFFFFu);
    return 1;
}

int stub_false(lua_State* L) {
    lua_pushboolean(L, 0);
    return 1;
}

int stub_text(lua_State* L) {
    lua_pushstring(L, "");
    return 1;
}

} // namespace

namespace ksl {

class LuaLibKslRenderer : public LuaLib<LuaLibKslRenderer> {};

KSL_API_LUA_MODULE_BEGIN(renderer, KSL_Renderer, LuaLibKslRenderer)
#define KSL_LUA_ENTRY(name, binding) {#name, binding},
#define KSL_LUA_STOP_DUMP() {"_stop_dump_", LuaLibKslRenderer::_stop_dump_},
#include "ksl_api_renderer_lua.inc"
#undef KSL_LUA_ENTRY
#undef KSL_LUA_STOP_DUMP
KSL_API_LUA_MODULE_END

} // namespace ksl
