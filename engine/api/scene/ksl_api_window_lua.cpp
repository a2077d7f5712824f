// The kz_window module: its registration and listing, made from the rows of ksl_api_window_lua.inc.
#include "api/scene/ksl_api_window.h"

#define KSL_API_MODULE_NAME window
#define KSL_API_MODULE_SUFFIX KSL_Window
#define KSL_API_MODULE_CLASS LuaLibKslWindow
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_window_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/scene/ksl_api_window_lua.h"
#include "api/ksl_api_module.inc"
