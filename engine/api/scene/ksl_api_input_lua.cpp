// The kz_input module: its registration and listing, made from the rows of ksl_api_input_lua.inc.
#include "api/scene/ksl_api_input.h"
#include "api/scene/ksl_api_window.h"

#define KSL_API_MODULE_NAME input
#define KSL_API_MODULE_SUFFIX KSL_Input
#define KSL_API_MODULE_CLASS LuaLibKslInput
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_input_lua.inc"
#include "api/ksl_api_module.inc"
