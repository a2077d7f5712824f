// The kz_vr module: its registration and listing, made from the rows of ksl_api_openvr_lua.inc.
#include "api/plugins/ksl_api_openvr.h"

#define KSL_API_MODULE_NAME vr
#define KSL_API_MODULE_SUFFIX ksl_openvr
#define KSL_API_MODULE_CLASS LuaLibKslOpenVR
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_openvr_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/plugins/ksl_api_openvr_lua.h"
#include "api/ksl_api_module.inc"
