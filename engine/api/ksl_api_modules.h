// The classes of the kz_* modules made from rows (ksl_api_<family>_lua.inc): each holds the
// listing copy of its table and declares the module's hand-written wrappers.
#pragma once

#include "ksl_api_frame.h"
#include "ksl_lua_modules.h"

namespace ksl {

#define KSL_API_PASS CLASS

class LuaLibKslNode : public LuaLib<LuaLibKslNode> {
public:
#include "ksl_api_node_lua.inc"
};

class LuaLibKslWindow : public LuaLib<LuaLibKslWindow> {
public:
#include "ksl_api_window_lua.inc"
};

class LuaLibKslMesh : public LuaLib<LuaLibKslMesh> {
public:
#include "ksl_api_mesh_lua.inc"
};

class LuaLibKslObject : public LuaLib<LuaLibKslObject> {
public:
#include "ksl_api_object_lua.inc"
};

class LuaLibKslCamera : public LuaLib<LuaLibKslCamera> {
public:
#include "ksl_api_camera_lua.inc"
};

class LuaLibKslApp : public LuaLib<LuaLibKslApp> {
public:
#include "ksl_api_app_lua.inc"
};

class LuaLibKslSQLite3 : public LuaLib<LuaLibKslSQLite3> {
public:
#include "ksl_api_sqlite3_lua.inc"
};

class LuaLibKslGpuBuffer : public LuaLib<LuaLibKslGpuBuffer> {
public:
#include "ksl_api_gpu_buffer_lua.inc"
};

class LuaLibKslRenderer : public LuaLib<LuaLibKslRenderer> {
public:
#include "ksl_api_renderer_lua.inc"
};

class LuaLibKslGpuProgram : public LuaLib<LuaLibKslGpuProgram> {
public:
#include "ksl_api_gpu_program_lua.inc"
};

class LuaLibKslUtils : public LuaLib<LuaLibKslUtils> {
public:
#include "ksl_api_utils_lua.inc"
};

#undef KSL_API_PASS

} // namespace ksl
