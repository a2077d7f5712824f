// The kz_font module class, declared from its rows: the family's module file and its tests share it.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslFont : public LuaLib<LuaLibKslFont> {
public:
#include "api/ui/ksl_api_font_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
