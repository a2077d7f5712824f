// The kz_object module: its registration and listing, made from the rows of ksl_api_object_lua.inc.
#include "api/scene/ksl_api_object.h"

#define KSL_API_MODULE_NAME object
#define KSL_API_MODULE_SUFFIX KSL_Object
#define KSL_API_MODULE_CLASS LuaLibKslObject
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_object_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/scene/ksl_api_object_lua.h"
#include "api/ksl_api_module.inc"
