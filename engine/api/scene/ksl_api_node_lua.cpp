// The kz_node module: its registration and listing, made from the rows of ksl_api_node_lua.inc.
#include "api/scene/ksl_api_node.h"

#define KSL_API_MODULE_NAME node
#define KSL_API_MODULE_SUFFIX KSL_Node
#define KSL_API_MODULE_CLASS LuaLibKslNode
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_node_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/scene/ksl_api_node_lua.h"
#include "api/ksl_api_module.inc"
