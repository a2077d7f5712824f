// The kz_box2d module: its registration and listing, made from the rows of ksl_api_box2d_lua.inc.
#include "api/plugins/ksl_api_box2d.h"

#define KSL_API_MODULE_NAME box2d
#define KSL_API_MODULE_SUFFIX ksl_box2d
#define KSL_API_MODULE_CLASS LuaLibKslBox2D
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_box2d_lua.inc"
#include "api/ksl_api_module.inc"
