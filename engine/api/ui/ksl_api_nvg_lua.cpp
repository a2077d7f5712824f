// The kz_nvg module: its registration and listing, made from the rows of ksl_api_nvg_lua.inc.
#include "api/ui/ksl_api_nvg.h"

#define KSL_API_MODULE_NAME nvg
#define KSL_API_MODULE_SUFFIX KSL_NanoVG
#define KSL_API_MODULE_CLASS LuaLibKslNanoVG
#define KSL_API_MODULE_ROWS "api/ui/ksl_api_nvg_lua.inc"
#include "api/ksl_api_module.inc"
