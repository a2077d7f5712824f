// The kz_asus_aura module: its registration and listing, made from the rows of ksl_api_asus_aura_lua.inc.
#include "api/plugins/ksl_api_asus_aura.h"

#define KSL_API_MODULE_NAME asus_aura
#define KSL_API_MODULE_SUFFIX ksl_asus_aura
#define KSL_API_MODULE_CLASS LuaLibKslAsusAura
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_asus_aura_lua.inc"
#include "api/ksl_api_module.inc"
