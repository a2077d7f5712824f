// The kz_skybox module: its registration and listing, made from the rows of ksl_api_skybox_lua.inc.
#include "api/scene/ksl_api_skybox.h"

#define KSL_API_MODULE_NAME skybox
#define KSL_API_MODULE_SUFFIX KSL_Skybox
#define KSL_API_MODULE_CLASS LuaLibKslSkybox
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_skybox_lua.inc"
#include "api/ksl_api_module.inc"
