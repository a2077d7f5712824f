// The kz_material module: its registration and listing, made from the rows of ksl_api_material_lua.inc.
#include "api/scene/ksl_api_material.h"

#define KSL_API_MODULE_NAME material
#define KSL_API_MODULE_SUFFIX KSL_Material
#define KSL_API_MODULE_CLASS LuaLibKslMaterial
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_material_lua.inc"
#include "api/ksl_api_module.inc"
