// The kz_cuda module class, declared from its rows: the family's module file and its tests share it.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {

#define KSL_API_PASS CLASS
class LuaLibKslCUDA : public LuaLib<LuaLibKslCUDA> {
public:
#include "api/plugins/ksl_api_cuda_lua.inc"
};
#undef KSL_API_PASS

} // namespace ksl
