// The Lua module kz_mesh: thin wrappers over the mesh family's C functions (ksl_api_mesh.h), one
// per row of ksl_api_mesh_lua.inc.
#pragma once

#include "ksl_api_frame.h"

#include <lua.hpp>

namespace ksl {

class LuaLibKslMesh : public LuaLib<LuaLibKslMesh> {
public:
#define KSL_MESH_FN(name, function, spec, ok) static int name(lua_State* L);
#define KSL_MESH_OWN(name) static int name(lua_State* L);
#define KSL_MESH_DEPRECATED(name, wrapper, instead) static int name(lua_State* L);
#include "ksl_api_mesh_lua.inc"
};

int KmodLua_Register_lib_KSL_Mesh(lua_State* L, const char* prefix);

} // namespace ksl
