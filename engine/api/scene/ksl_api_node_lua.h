// The kz_node module class, declared from its rows: the family's module file and its tests share it.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslNode : public LuaLib<LuaLibKslNode> {
public:
#include "api/scene/ksl_api_node_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
