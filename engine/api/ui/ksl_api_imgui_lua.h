// The kz_imgui module class: its hand-written wrappers (KSL_API_OWN rows of ksl_api_imgui_lua.inc)
// are defined in ksl_api_imgui_lua.cpp, ksl_api_imgui_lua_editors.cpp and ksl_api_imgui_lua_plot.cpp.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslImGui : public LuaLib<LuaLibKslImGui> {
public:
#include "api/ui/ksl_api_imgui_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
