// The kz_logiled module: its registration and listing, made from the rows of ksl_api_logiled_lua.inc.
#include "api/plugins/ksl_api_logiled.h"

#define KSL_API_MODULE_NAME logiled
#define KSL_API_MODULE_SUFFIX ksl_logitech_led_sdk
#define KSL_API_MODULE_CLASS LuaLibKslLogiLed
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_logiled_lua.inc"
#include "api/ksl_api_module.inc"
