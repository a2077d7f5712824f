// The kz_cuda module: its registration and listing, made from the rows of ksl_api_cuda_lua.inc.
#include "api/plugins/ksl_api_cuda.h"

#define KSL_API_MODULE_NAME cuda
#define KSL_API_MODULE_SUFFIX KSL_CUDA
#define KSL_API_MODULE_CLASS LuaLibKslCUDA
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_cuda_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/plugins/ksl_api_cuda_lua.h"
#include "api/ksl_api_module.inc"
