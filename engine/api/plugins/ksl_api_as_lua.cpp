// The kz_as module: its registration and listing, made from the rows of ksl_api_as_lua.inc.
#include "api/plugins/ksl_api_as.h"

#define KSL_API_MODULE_NAME as
#define KSL_API_MODULE_SUFFIX KSL_ArtifactScanner
#define KSL_API_MODULE_CLASS LuaLibKslArtifactScanner
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_as_lua.inc"
#include "api/ksl_api_module.inc"
