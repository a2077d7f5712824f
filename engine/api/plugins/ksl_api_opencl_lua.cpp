// The kz_opencl module: its registration and listing, made from the rows of ksl_api_opencl_lua.inc.
#include "api/plugins/ksl_api_opencl.h"

#define KSL_API_MODULE_NAME opencl
#define KSL_API_MODULE_SUFFIX KSL_OpenCL
#define KSL_API_MODULE_CLASS LuaLibKslOpenCL
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_opencl_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/plugins/ksl_api_opencl_lua.h"
#include "api/ksl_api_module.inc"
