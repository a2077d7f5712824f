// The kz_model module: its registration and listing, made from the rows of ksl_api_model_lua.inc.
#include "api/scene/ksl_api_model.h"

#define KSL_API_MODULE_NAME model
#define KSL_API_MODULE_SUFFIX KSL_Model
#define KSL_API_MODULE_CLASS LuaLibKslModel
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_model_lua.inc"
#include "api/ksl_api_module.inc"
