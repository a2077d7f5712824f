// The kz_av module: its registration and listing, made from the rows of ksl_api_av_lua.inc.
#include "api/media/ksl_api_av.h"

#define KSL_API_MODULE_NAME av
#define KSL_API_MODULE_SUFFIX KSL_AV
#define KSL_API_MODULE_CLASS LuaLibKslAV
#define KSL_API_MODULE_ROWS "api/media/ksl_api_av_lua.inc"
#include "api/ksl_api_module.inc"
