// The kz_imagemagick module class, declared from its rows: the family's module file and its tests share it.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslImageMagick : public LuaLib<LuaLibKslImageMagick> {
public:
#include "api/plugins/ksl_api_imagemagick_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
