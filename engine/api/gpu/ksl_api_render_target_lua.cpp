// The kz_render_target wrappers the generator cannot make: arguments out of the C order, and a
// creator that pushes its id as a float.
#include "api/gpu/ksl_api_render_target.h"

#define KSL_API_MODULE_NAME render_target
#define KSL_API_MODULE_SUFFIX KSL_RenderTarget
#define KSL_API_MODULE_CLASS LuaLibKslRenderTarget
#define KSL_API_MODULE_ROWS "api/gpu/ksl_api_render_target_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// create_ex_v3 to v5: width, height, colour targets, format, linear, clamp, samples[, no-depth
// [, mipmaps]]; the arguments past `count` read as false.
int create_ex(lua_State* state, int count) {
    using namespace api;
    int id = 0;
    ksl_gpu_render_target_create(0, &id, read_int(state, 1), read_int(state, 2), read_int(state, 4),
                                 read_uint_clamped(state, 3), read_flag(state, 5), read_flag(state, 6),
                                 read_int(state, 7), count >= 8 && read_flag(state, 8),
                                 count >= 9 && read_flag(state, 9));
    return push_int(state, id);
}

} // namespace

int LuaLibKslRenderTarget::create_ex_v3(lua_State* state) {
    return create_ex(state, 7);
}
int LuaLibKslRenderTarget::create_ex_v4(lua_State* state) {
    return create_ex(state, 8);
}
int LuaLibKslRenderTarget::create_ex_v5(lua_State* state) {
    return create_ex(state, 9);
}

int LuaLibKslRenderTarget::alloc(lua_State* state) {
    int id = 0;
    ksl_gpu_render_target_alloc(0, &id);
    lua_pushnumber(state, static_cast<lua_Number>(id));
    return 1;
}

} // namespace ksl
