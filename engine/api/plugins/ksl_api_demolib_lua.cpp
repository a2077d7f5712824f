// The kz_dl module: its registration and listing, made from the rows of ksl_api_demolib_lua.inc.
#include "api/plugins/ksl_api_demolib.h"

#define KSL_API_MODULE_NAME dl
#define KSL_API_MODULE_SUFFIX KSL_DemoLib
#define KSL_API_MODULE_CLASS LuaLibKslDemoLib
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_demolib_lua.inc"
#include "api/ksl_api_module.inc"
