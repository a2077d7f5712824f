// The kz_light module: its registration and listing, made from the rows of ksl_api_light_lua.inc.
#include "api/scene/ksl_api_light.h"

#define KSL_API_MODULE_NAME light
#define KSL_API_MODULE_SUFFIX KSL_Light
#define KSL_API_MODULE_CLASS LuaLibKslLight
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_light_lua.inc"
#include "api/ksl_api_module.inc"
