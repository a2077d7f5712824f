// The classes of the kz_* modules made from rows (ksl_api_<family>_lua.inc): each holds the
// listing copy of its table and declares the module's hand-written wrappers.
#pragma once

#include "api/ksl_api_frame.h"
#include "ksl_lua_modules.h"

namespace ksl {

// KSL_API_PASS holds CLASS for the whole run of includes below and is dropped by the #undef after
// the last class. If it stayed defined, a file that includes this header and then defines the
// macro with another value would clash with it. A new module class therefore belongs between the
// #define and the #undef.
#define KSL_API_PASS CLASS

// The class names itself as the argument of its base template, so each module gets a LuaLib type
// of its own, and static data in that base would not be shared between modules. The row file is
// pasted inside the class body, so it may hold only text that is valid there, and its declarations
// start out public. The wrappers defined in ksl_api_node_lua.cpp must be declared in this class,
// or their definitions do not compile.
class LuaLibKslNode : public LuaLib<LuaLibKslNode> {
public:
#include "api/scene/ksl_api_node_lua.inc"
};

class LuaLibKslWindow : public LuaLib<LuaLibKslWindow> {
public:
#include "api/scene/ksl_api_window_lua.inc"
};

class LuaLibKslMesh : public LuaLib<LuaLibKslMesh> {
public:
#include "api/scene/ksl_api_mesh_lua.inc"
};

// The wrappers in ksl_api_object_lua.cpp, both those expanded from KSL_OBJECT_LUA rows and those
// written by hand such as set_transform, need a declaration in this class. Renaming one means
// changing the declaration, the definition and the listing together.
class LuaLibKslObject : public LuaLib<LuaLibKslObject> {
public:
#include "api/scene/ksl_api_object_lua.inc"
};

class LuaLibKslCamera : public LuaLib<LuaLibKslCamera> {
public:
#include "api/scene/ksl_api_camera_lua.inc"
};

class LuaLibKslFont : public LuaLib<LuaLibKslFont> {
public:
#include "api/ui/ksl_api_font_lua.inc"
};

class LuaLibKslApp : public LuaLib<LuaLibKslApp> {
public:
#include "api/scene/ksl_api_app_lua.inc"
};

class LuaLibKslSQLite3 : public LuaLib<LuaLibKslSQLite3> {
public:
#include "api/utils/ksl_api_sqlite3_lua.inc"
};

class LuaLibKslRPi : public LuaLib<LuaLibKslRPi> {
public:
#include "api/utils/ksl_api_rpi_lua.inc"
};

class LuaLibKslGpuBuffer : public LuaLib<LuaLibKslGpuBuffer> {
public:
#include "api/gpu/ksl_api_gpu_buffer_lua.inc"
};

class LuaLibKslRenderer : public LuaLib<LuaLibKslRenderer> {
public:
#include "api/gpu/ksl_api_renderer_lua.inc"
};

class LuaLibKslGpuProgram : public LuaLib<LuaLibKslGpuProgram> {
public:
#include "api/gpu/ksl_api_gpu_program_lua.inc"
};

class LuaLibKslRenderTarget : public LuaLib<LuaLibKslRenderTarget> {
public:
#include "api/gpu/ksl_api_render_target_lua.inc"
};

class LuaLibKslTexture : public LuaLib<LuaLibKslTexture> {
public:
#include "api/gpu/ksl_api_texture_lua.inc"
};

class LuaLibKslLight : public LuaLib<LuaLibKslLight> {
public:
#include "api/scene/ksl_api_light_lua.inc"
};

class LuaLibKslMaterial : public LuaLib<LuaLibKslMaterial> {
public:
#include "api/scene/ksl_api_material_lua.inc"
};

class LuaLibKslPolyline : public LuaLib<LuaLibKslPolyline> {
public:
#include "api/scene/ksl_api_polyline_lua.inc"
};

class LuaLibKslVertexPool : public LuaLib<LuaLibKslVertexPool> {
public:
#include "api/scene/ksl_api_vertex_pool_lua.inc"
};

class LuaLibKslVertexBuffer : public LuaLib<LuaLibKslVertexBuffer> {
public:
#include "api/scene/ksl_api_vertex_buffer_lua.inc"
};

class LuaLibKslImGui : public LuaLib<LuaLibKslImGui> {
public:
#include "api/ui/ksl_api_imgui_lua.inc"
};

class LuaLibKslAudio : public LuaLib<LuaLibKslAudio> {
public:
#include "api/media/ksl_api_audio_lua.inc"
};

class LuaLibKslAV : public LuaLib<LuaLibKslAV> {
public:
#include "api/media/ksl_api_av_lua.inc"
};

class LuaLibKslSkybox : public LuaLib<LuaLibKslSkybox> {
public:
#include "api/scene/ksl_api_skybox_lua.inc"
};

class LuaLibKslParticleSystem : public LuaLib<LuaLibKslParticleSystem> {
public:
#include "api/scene/ksl_api_particle_system_lua.inc"
};

class LuaLibKslInput : public LuaLib<LuaLibKslInput> {
public:
#include "api/scene/ksl_api_input_lua.inc"
};

class LuaLibKslModel : public LuaLib<LuaLibKslModel> {
public:
#include "api/scene/ksl_api_model_lua.inc"
};

class LuaLibKslUtils : public LuaLib<LuaLibKslUtils> {
public:
#include "api/utils/ksl_api_utils_lua.inc"
};

// The row file is named after nvg and not after NanoVG, so a file search by the class name misses
// it.
class LuaLibKslNanoVG : public LuaLib<LuaLibKslNanoVG> {
public:
#include "api/ui/ksl_api_nvg_lua.inc"
};

class LuaLibKslVk : public LuaLib<LuaLibKslVk> {
public:
#include "api/gpu/ksl_api_vk_lua.inc"
};

class LuaLibKslBox2D : public LuaLib<LuaLibKslBox2D> {
public:
#include "api/plugins/ksl_api_box2d_lua.inc"
};

class LuaLibKslBullet3 : public LuaLib<LuaLibKslBullet3> {
public:
#include "api/plugins/ksl_api_bullet3_lua.inc"
};

class LuaLibKslImageMagick : public LuaLib<LuaLibKslImageMagick> {
public:
#include "api/plugins/ksl_api_imagemagick_lua.inc"
};

class LuaLibKslAsusAura : public LuaLib<LuaLibKslAsusAura> {
public:
#include "api/plugins/ksl_api_asus_aura_lua.inc"
};

class LuaLibKslLogiLed : public LuaLib<LuaLibKslLogiLed> {
public:
#include "api/plugins/ksl_api_logiled_lua.inc"
};

// The row file's name shortens the class name to two letters, so look for ksl_api_as_lua.inc.
class LuaLibKslArtifactScanner : public LuaLib<LuaLibKslArtifactScanner> {
public:
#include "api/plugins/ksl_api_as_lua.inc"
};

class LuaLibKslDemoLib : public LuaLib<LuaLibKslDemoLib> {
public:
#include "api/plugins/ksl_api_demolib_lua.inc"
};

class LuaLibKslTml : public LuaLib<LuaLibKslTml> {
public:
#include "api/plugins/ksl_api_tml_lua.inc"
};

class LuaLibKslGpumon : public LuaLib<LuaLibKslGpumon> {
public:
#include "api/plugins/ksl_api_gpumon_lua.inc"
};

// The rows come from api/utils, although the classes on either side take theirs from api/plugins.
class LuaLibKslRivaTunerMonitoring : public LuaLib<LuaLibKslRivaTunerMonitoring> {
public:
#include "api/utils/ksl_api_rivatuner_lua.inc"
};

class LuaLibKslLeapMotion : public LuaLib<LuaLibKslLeapMotion> {
public:
#include "api/plugins/ksl_api_leapmotion_lua.inc"
};

class LuaLibKslOpenVR : public LuaLib<LuaLibKslOpenVR> {
public:
#include "api/plugins/ksl_api_openvr_lua.inc"
};

class LuaLibKslOpenCL : public LuaLib<LuaLibKslOpenCL> {
public:
#include "api/plugins/ksl_api_opencl_lua.inc"
};

class LuaLibKslCUDA : public LuaLib<LuaLibKslCUDA> {
public:
#include "api/plugins/ksl_api_cuda_lua.inc"
};

// PhysX 3 and PhysX 4 have a class and a row file each, with no common base beyond the LuaLib
// template, so a wrapper added to one does not appear in the other.
class LuaLibKslPhysX3 : public LuaLib<LuaLibKslPhysX3> {
public:
#include "api/plugins/ksl_api_physx3_lua.inc"
};

class LuaLibKslFleX : public LuaLib<LuaLibKslFleX> {
public:
#include "api/plugins/ksl_api_flex_lua.inc"
};

class LuaLibKslPhysX4 : public LuaLib<LuaLibKslPhysX4> {
public:
#include "api/plugins/ksl_api_physx4_lua.inc"
};

#undef KSL_API_PASS

} // namespace ksl
