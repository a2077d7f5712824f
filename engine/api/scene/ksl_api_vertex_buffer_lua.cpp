// The kz_vb module: its registration and listing, made from the rows of ksl_api_vertex_buffer_lua.inc.
#include "api/scene/ksl_api_vertex_buffer.h"

#define KSL_API_MODULE_NAME vb
#define KSL_API_MODULE_SUFFIX ksl_vertex_buffer
#define KSL_API_MODULE_CLASS LuaLibKslVertexBuffer
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_vertex_buffer_lua.inc"
#include "api/ksl_api_module.inc"
