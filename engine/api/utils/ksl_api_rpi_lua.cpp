// The kz_rpi module: its registration and listing, made from the rows of ksl_api_rpi_lua.inc.
#include "api/utils/ksl_api_rpi.h"

#define KSL_API_MODULE_NAME rpi
#define KSL_API_MODULE_SUFFIX KSL_RPi
#define KSL_API_MODULE_CLASS LuaLibKslRPi
#define KSL_API_MODULE_ROWS "api/utils/ksl_api_rpi_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/utils/ksl_api_rpi_lua.h"
#include "api/ksl_api_module.inc"
