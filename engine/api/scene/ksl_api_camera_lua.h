// The kz_camera module class, declared from its rows: the family's module file and its tests share it.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslCamera : public LuaLib<LuaLibKslCamera> {
public:
#include "api/scene/ksl_api_camera_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
