// The kz_gpumon module: its registration and listing, made from the rows of ksl_api_gpumon_lua.inc.
#include "api/plugins/ksl_api_gpumon.h"

#define KSL_API_MODULE_NAME gpumon
#define KSL_API_MODULE_SUFFIX KSL_Gpumon
#define KSL_API_MODULE_CLASS LuaLibKslGpumon
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_gpumon_lua.inc"
#include "api/ksl_api_module.inc"
