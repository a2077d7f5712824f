// The kz_mesh wrappers whose Lua arguments do not follow the C order; the module's other wrappers
// are rows of ksl_api_mesh_lua.inc.
#include "api/scene/ksl_api_mesh.h"

#define KSL_API_MODULE_NAME mesh
#define KSL_API_MODULE_SUFFIX KSL_Mesh
#define KSL_API_MODULE_CLASS LuaLibKslMesh
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_mesh_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/scene/ksl_api_mesh_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

using api::read_float;
using api::read_int;

// Argument 6 is the force-32-bit-faces flag, the fourth C parameter after the window id.
int LuaLibKslMesh::set_vertex_alloc_params_v2(lua_State* L) {
    ksl_mesh_set_vertex_alloc_params(0, read_int(L, 1), api::read_uint_clamped(L, 2), read_int(L, 3),
                                     read_int(L, 6), read_int(L, 4), read_int(L, 5));
    return 0;
}

// Argument 7 is the channel, the third C parameter, ahead of the four numbers.
int LuaLibKslMesh::set_vertex_uv(lua_State* L) {
    ksl_mesh_set_vertex_uv(read_int(L, 1), static_cast<uint32_t>(read_int(L, 2)),
                           static_cast<uint32_t>(read_int(L, 7)), read_float(L, 3), read_float(L, 4),
                           read_float(L, 5), read_float(L, 6));
    return 0;
}

} // namespace ksl
