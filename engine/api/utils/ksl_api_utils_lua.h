// The kz_utils module class: its hand-written wrappers (KSL_API_OWN rows of ksl_api_utils_lua.inc)
// are defined in ksl_api_utils_lua.cpp and the ksl_api_utils_lua_*.cpp files.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslUtils : public LuaLib<LuaLibKslUtils> {
public:
#include "api/utils/ksl_api_utils_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
