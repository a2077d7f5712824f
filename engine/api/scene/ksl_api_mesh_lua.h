// The kz_mesh module class, declared from its rows: the family's module file and its tests share it.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslMesh : public LuaLib<LuaLibKslMesh> {
public:
#include "api/scene/ksl_api_mesh_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
