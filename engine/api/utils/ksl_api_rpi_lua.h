// The kz_rpi module class, declared from its rows: the family's module file and its tests share it.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslRPi : public LuaLib<LuaLibKslRPi> {
public:
#include "api/utils/ksl_api_rpi_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
