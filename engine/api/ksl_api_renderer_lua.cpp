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

#define KSL_LUA_CALL(fn, call)                                                                               \
    int fn(lua_State* L) {                                                                                   \
        call;                                                                                                \
        return 0;                                                                                            \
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
KSL_LUA_CALL(enable_state, ksl_renderer_enable_state(0, read_string(L, 1)))
KSL_LUA_CALL(disable_state, ksl_renderer_disable_state(0, read_string(L, 1)))
KSL_LUA_CALL(set_vsync, KSL_C_Renderer_SetVsync(0, read_flag(L, 1)))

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
KSL_LUA_CALL(set_viewport,
             KSL_C_Renderer_SetViewport(0, read_int(L, 1), read_int(L, 2), read_int(L, 3), read_int(L, 4)))
KSL_LUA_CALL(set_scissor,
             KSL_C_Renderer_SetScissor(0, read_int(L, 1), read_int(L, 2), read_int(L, 3), read_int(L, 4)))
KSL_LUA_CALL(set_viewport_scissor, KSL_C_Renderer_SetViewportScissor(0, read_int(L, 1), read_int(L, 2),
                                                                     read_int(L, 3), read_int(L, 4)))
KSL_LUA_CALL(set_scissor_state, KSL_C_Renderer_SetScissorState(0, read_flag(L, 1)))
KSL_LUA_CALL(set_viewport_scissor_ptr,
             KSL_C_Renderer_SetViewportScissor_ptr(read_pointer(L, 1), read_int(L, 2), read_int(L, 3),
                                                   read_int(L, 4), read_int(L, 5)))
KSL_LUA_CALL(set_scissor_ptr, KSL_C_Renderer_SetScissor_ptr(read_pointer(L, 1), read_int(L, 2),
                                                            read_int(L, 3), read_int(L, 4), read_int(L, 5)))
KSL_LUA_CALL(set_viewport_ptr, KSL_C_Renderer_SetViewport_ptr(read_pointer(L, 1), read_int(L, 2),
                                                              read_int(L, 3), read_int(L, 4), read_int(L, 5)))
KSL_LUA_CALL(clear_color_buffer, KSL_C_Renderer_ClearColorBuffer(0, read_float(L, 1), read_float(L, 2),
                                                                 read_float(L, 3), read_float(L, 4)))
KSL_LUA_CALL(clear_depth_buffer, KSL_C_Renderer_ClearDepthBuffer(0, read_float(L, 1)))
KSL_LUA_CALL(clear_color_depth_buffers,
             KSL_C_Renderer_ClearColorDepthBuffers(0, read_float(L, 1), read_float(L, 2), read_float(L, 3),
                                                   read_float(L, 4), read_float(L, 5)))
KSL_LUA_CALL(clear_stencil_buffer, ksl_renderer_clear_stencil_buffer(0, read_int(L, 1)))
KSL_LUA_CALL(clear_color_depth_stencil_buffers,
             ksl_renderer_clear_color_depth_stencil_buffers(0, read_float(L, 1), read_float(L, 2),
                                                            read_float(L, 3), read_float(L, 4),
                                                            read_float(L, 5), read_int(L, 6)))
KSL_LUA_CALL(clear_color_buffer_ptr,
             KSL_C_Renderer_ClearColorBuffer_ptr(read_pointer(L, 1), read_float(L, 2), read_float(L, 3),
                                                 read_float(L, 4), read_float(L, 5)))
KSL_LUA_CALL(clear_depth_buffer_ptr,
             KSL_C_Renderer_ClearDepthBuffer_ptr(read_pointer(L, 1), read_float(L, 2)))
KSL_LUA_CALL(clear_color_depth_buffers_ptr,
             KSL_C_Renderer_ClearColorDepthBuffers_ptr(read_pointer(L, 1), read_float(L, 2), read_float(L, 3),
                                                       read_float(L, 4), read_float(L, 5), read_float(L, 6)))
KSL_LUA_CALL(set_color_mask,
             ksl_renderer_set_color_mask(0, read_u8(L, 1), read_u8(L, 2), read_u8(L, 3), read_u8(L, 4)))

// ---- Depth ----
KSL_LUA_CALL(set_depth_test_state, KSL_C_Renderer_SetDepthTestState(0, read_flag(L, 1)))
KSL_LUA_CALL(set_depth_test_state_ptr,
             KSL_C_Renderer_SetDepthTestState_ptr(read_pointer(L, 1), read_flag(L, 2)))
KSL_LUA_CALL(set_depth_test_func, KSL_C_Renderer_SetDepthTestFunc(0, read_int(L, 1)))
KSL_LUA_CALL(set_depth_mask, ksl_renderer_set_depth_buffer_writing_state(0, read_flag(L, 1)))
KSL_LUA_CALL(set_depth_bias_factors,
             ksl_renderer_set_depth_bias_factors(0, read_float(L, 1), read_float(L, 2)))
KSL_LUA_CALL(set_depth_bias_state, ksl_renderer_set_depth_bias_state(0, read_flag(L, 1)))
KSL_LUA_CALL(set_clip_control, ksl_renderer_set_clip_control(0, read_string(L, 1), read_string(L, 2)))
KSL_LUA_CALL(set_depth_range_f, ksl_renderer_set_depth_range_f(0, read_float(L, 1), read_float(L, 2)))
KSL_LUA_CALL(clear_depth_f, ksl_renderer_clear_depth_f(0, read_float(L, 1)))
KSL_LUA_CALL(set_depth_bounds, ksl_renderer_set_depth_bounds(0, read_float(L, 1), read_float(L, 2)))

// ---- Rasterizer ----
KSL_LUA_CALL(rasterizer_set_ccw, ksl_renderer_rasterizer_set_ccw(0, read_int(L, 1)))
KSL_LUA_CALL(rasterizer_set_msaa_state, ksl_renderer_rasterizer_set_msaa_state(0, read_flag(L, 1)))
KSL_LUA_CALL(rasterizer_set_cull_state, KSL_C_Renderer_Rasterizer_SetCullState(0, read_flag(L, 1)))
KSL_LUA_CALL(rasterizer_set_cull_face, KSL_C_Renderer_Rasterizer_SetCullFace(0, read_int(L, 1)))
KSL_LUA_CALL(rasterizer_set_polygon_mode,
             ksl_renderer_rasterizer_set_polygon_mode(0, read_int(L, 1), read_int(L, 2)))
KSL_LUA_CALL(rasterizer_set_polygon_mode_ptr,
             ksl_renderer_rasterizer_set_polygon_mode_ptr(read_pointer(L, 1), read_int(L, 2), read_int(L, 3)))
KSL_LUA_CALL(rasterizer_apply_states, ksl_renderer_rasterizer_apply_states(0))
KSL_LUA_CALL(rasterizer_apply_states_ptr, ksl_renderer_rasterizer_apply_states_ptr(read_pointer(L, 1)))
KSL_LUA_CALL(ccw, ksl_renderer_set_ccw(0, read_int(L, 1)))
KSL_LUA_CALL(msaa, ksl_renderer_enable_msaa(0, read_flag(L, 1)))
KSL_LUA_CALL(back_face_culling, ksl_renderer_back_face_culling(0, read_int(L, 1)))
KSL_LUA_CALL(front_face_culling, ksl_renderer_front_face_culling(0, read_int(L, 1)))
KSL_LUA_CALL(point, ksl_renderer_point(0))
KSL_LUA_CALL(wireframe, ksl_renderer_wireframe(0))
KSL_LUA_CALL(solid, ksl_renderer_solid(0))
KSL_LUA_CALL(set_line_width, ksl_renderer_set_line_width(0, read_float(L, 1)))
KSL_LUA_CALL(set_line_stipple, ksl_renderer_set_line_stipple(0, read_int(L, 1), read_u16(L, 2)))

// ---- Blending ----

// Only a Lua string names a mode here; a number does not.
int blending(lua_State* L) {
    if (lua_gettop(L) == 0 || lua_type(L, 1) != LUA_TSTRING) return 0;
    ksl_renderer_do_blending(0, lua_tostring(L, 1));
    return 0;
}

KSL_LUA_CALL(blending_off, ksl_renderer_blending_off(0))
KSL_LUA_CALL(set_blending_equation, ksl_renderer_set_blend_equation(0, read_int(L, 1)))
KSL_LUA_CALL_RGBA(set_blending_color, 1, ksl_renderer_set_blend_color(0, v))
KSL_LUA_CALL(set_blending_state, KSL_C_Renderer_SetBlendingState(0, read_flag(L, 1)))
KSL_LUA_CALL(set_blending_state_ptr, KSL_C_Renderer_SetBlendingState_ptr(read_pointer(L, 1), read_flag(L, 2)))
KSL_LUA_CALL(set_blending_factors, KSL_C_Renderer_SetBlendingFactors(0, read_int(L, 1), read_int(L, 2)))
KSL_LUA_CALL(set_blending_factors_ptr,
             KSL_C_Renderer_SetBlendingFactors_ptr(read_pointer(L, 1), read_int(L, 2), read_int(L, 3)))

// ---- Draws from the bound vertex arrays: Lua gives the count before the first vertex ----
KSL_LUA_CALL(tessellation_set_num_patch_vertices,
             ksl_renderer_tessellation_set_num_patch_vertices(0, read_int(L, 1)))
KSL_LUA_CALL(draw_points, ksl_renderer_draw_points(0, read_unum(L, 1), read_unum(L, 2)))
KSL_LUA_CALL(draw_lines, ksl_renderer_draw_lines(0, read_unum(L, 1), read_unum(L, 2)))
KSL_LUA_CALL(draw_lines_strip, ksl_renderer_draw_lines_strip(0, read_unum(L, 1), read_unum(L, 2)))
KSL_LUA_CALL(draw_lines_loop, ksl_renderer_draw_lines_loop(0, read_unum(L, 1), read_unum(L, 2)))
KSL_LUA_CALL(draw_triangles, ksl_renderer_draw_triangles(0, read_unum(L, 1), read_unum(L, 2)))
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
KSL_LUA_CALL(set_texture2d_state, ksl_renderer_set_texture2d_state(0, read_flag(L, 1)))
KSL_LUA_CALL(set_texture2d_state_ptr,
             ksl_renderer_set_texture2d_state_ptr(read_pointer(L, 1), read_flag(L, 2)))
KSL_LUA_CALL(light_model_double_side, ksl_renderer_light_model_double_side(0, read_flag(L, 1)))
KSL_LUA_CALL_RGBA(light_set_ambient, 2, ksl_renderer_light_set_ambient(0, read_unum(L, 1), v))
KSL_LUA_CALL_RGBA(light_set_diffuse, 2, ksl_renderer_light_set_diffuse(0, read_unum(L, 1), v))
KSL_LUA_CALL_RGBA(light_set_specular, 2, ksl_renderer_light_set_specular(0, read_unum(L, 1), v))
KSL_LUA_CALL_RGBA(light_set_position, 2, ksl_renderer_light_set_position(0, read_unum(L, 1), v))
KSL_LUA_CALL_RGBA(material_set_ambient, 1, ksl_renderer_material_set_ambient(0, v, read_int(L, 5)))
KSL_LUA_CALL_RGBA(material_set_diffuse, 1, ksl_renderer_material_set_diffuse(0, v, read_int(L, 5)))
KSL_LUA_CALL_RGBA(material_set_specular, 1, ksl_renderer_material_set_specular(0, v, read_int(L, 5)))
KSL_LUA_CALL(material_set_shininess, ksl_renderer_material_set_shininess(0, read_float(L, 1)))
KSL_LUA_CALL(gl1_draw_rgb_triangle_v1, ksl_renderer_gl1_draw_rgb_triangle_v1(0))

int gl_render_test_triangle(lua_State*) {
    return 0;
}

// ---- Other render functions ----
KSL_LUA_CALL(display_progress_bar, ksl_renderer_display_progress_bar(0, read_float(L, 1)))
KSL_LUA_CALL(force_buffer_object_usage,
             ksl_renderer_force_buffer_object_usage(0, read_unum(L, 1), read_unum(L, 2)))
KSL_LUA_CALL(memory_barrier, ksl_renderer_memory_barrier(0, read_string(L, 1)))

#undef KSL_LUA_CALL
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
