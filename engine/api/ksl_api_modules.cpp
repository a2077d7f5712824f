// The registration of every kz_* module made from rows: per module, a DEFINE pass over its rows
// names each row's wrapper, then a TABLE pass lists them in order.
#include "api/ksl_api_modules.h"

#include "api/scene/ksl_api_app.h"
#include "api/media/ksl_api_audio.h"
#include "api/media/ksl_api_av.h"
#include "api/scene/ksl_api_camera.h"
#include "api/gpu/ksl_api_render_target.h"
#include "api/gpu/ksl_api_texture.h"
#include "api/plugins/ksl_api_tml.h"
#include "api/ui/ksl_api_font.h"
#include "api/gpu/ksl_api_gpu_buffer.h"
#include "api/gpu/ksl_api_gpu_program.h"
#include "api/plugins/ksl_api_gpumon.h"
#include "api/ui/ksl_api_imgui.h"
#include "api/ui/ksl_api_imgui_editors.h"
#include "api/ui/ksl_api_imgui_gizmo.h"
#include "api/ui/ksl_api_imgui_nodes.h"
#include "api/ui/ksl_api_imgui_plot.h"
#include "api/scene/ksl_api_input.h"
#include "api/scene/ksl_api_light.h"
#include "api/scene/ksl_api_material.h"
#include "api/scene/ksl_api_mesh.h"
#include "api/scene/ksl_api_model.h"
#include "api/scene/ksl_api_node.h"
#include "api/ui/ksl_api_nvg.h"
#include "api/scene/ksl_api_vertex_pool.h"
#include "api/scene/ksl_api_particle_system.h"
#include "api/plugins/ksl_api_plugins.h"
#include "api/scene/ksl_api_polyline.h"
#include "api/scene/ksl_api_object.h"
#include "api/gpu/ksl_api_renderer.h"
#include "api/utils/ksl_api_rivatuner.h"
#include "api/scene/ksl_api_skybox.h"
#include "api/utils/ksl_api_utils_app.h"
#include "api/utils/ksl_api_utils_desktop.h"
#include "api/utils/ksl_api_utils_scene.h"
#include "api/utils/ksl_api_utils_clipboard.h"
#include "api/utils/ksl_api_utils_screenshot.h"
#include "api/plugins/ksl_api_twbar.h"
#include "api/utils/ksl_api_utils_threads.h"
#include "api/utils/ksl_api_utils_time.h"
#include "api/gpu/ksl_api_vk.h"
#include "api/scene/ksl_api_vertex_buffer.h"
#include "api/utils/ksl_api_sqlite3.h"
#include "api/plugins/ksl_api_box2d.h"
#include "api/plugins/ksl_api_bullet3.h"
#include "api/plugins/ksl_api_physx3.h"
#include "api/plugins/ksl_api_flex.h"
#include "api/plugins/ksl_api_physx4.h"
#include "api/plugins/ksl_api_physx_grb.h"
#include "api/utils/ksl_api_rpi.h"
#include "api/utils/ksl_api_utils_buffer.h"
#include "api/utils/ksl_api_utils_digest.h"
#include "api/utils/ksl_api_utils_cipher.h"
#include "api/utils/ksl_api_utils_dylib.h"
#include "api/utils/ksl_api_utils_files.h"
#include "api/utils/ksl_api_utils_download.h"
#include "api/utils/ksl_api_utils_math.h"
#include "api/utils/ksl_api_utils_qrcode.h"
#include "api/utils/ksl_api_utils_spirv.h"
#include "api/utils/ksl_api_utils_queues.h"
#include "api/utils/ksl_api_utils_shared.h"
#include "api/utils/ksl_api_utils_scripts.h"
#include "api/utils/ksl_api_utils_global_array.h"
#include "api/scene/ksl_api_window.h"
#include "api/plugins/ksl_api_imagemagick.h"
#include "api/plugins/ksl_api_asus_aura.h"
#include "api/plugins/ksl_api_logiled.h"
#include "api/plugins/ksl_api_as.h"
#include "api/plugins/ksl_api_demolib.h"
#include "api/utils/ksl_api_utils_ftgl.h"
#include "api/utils/ksl_api_utils_spout.h"
#include "api/plugins/ksl_api_leapmotion.h"
#include "api/plugins/ksl_api_openvr.h"
#include "api/plugins/ksl_api_opencl.h"
#include "api/plugins/ksl_api_cuda.h"
#include "ksl_lua_modules.h"

namespace ksl {

// ---- kz_node ----
namespace api_rows_node {
using ModuleClass = LuaLibKslNode;
// The same row list is included twice per module, and KSL_API_PASS tells it which expansion to
// give. The macro has to be set before the include and dropped right after it, because the TABLE
// pass below gives it another value, which the preprocessor does not accept while the old
// definition stands. For the same reason the row list can have no include guard: the second pass
// would come out empty.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_node_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_node

// Opens the module's table, so the TABLE include has to stand between this line and
// KSL_API_LUA_MODULE_END. The first argument is the module name without kz_ and equals the suffix
// of the api_rows_ namespace, the second is the name used for registration, and the third is the
// class that ModuleClass stands for above. Keep these in step when a module is renamed.
KSL_API_ROWS_MODULE_BEGIN(node, KSL_Node, LuaLibKslNode)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_node_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_window ----
namespace api_rows_window {
using ModuleClass = LuaLibKslWindow;
// Each module has a namespace of its own, so two row lists can use the same wrapper name without a
// clash. ModuleClass depends on this too: a single alias in ksl could not be declared again for a
// different class.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_window_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_window

// Stands after the closing brace of api_rows_window, so the registration lands in ksl itself, the
// namespace in which ksl_api_mesh_lua.h declares the registration function of kz_mesh.
KSL_API_ROWS_MODULE_BEGIN(window, KSL_Window, LuaLibKslWindow)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_window_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_mesh ----
namespace api_rows_mesh {
using ModuleClass = LuaLibKslMesh;
// The rows refer to C functions, so the header that declares them, here ksl_api_mesh.h, must be
// among the includes at the top before this pass expands the rows.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_mesh_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_mesh

// KSL_Mesh is the tail of the declared function KmodLua_Register_lib_KSL_Mesh, so this argument
// has to keep its exact spelling to match the declaration.
KSL_API_ROWS_MODULE_BEGIN(mesh, KSL_Mesh, LuaLibKslMesh)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_mesh_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_object ----
namespace api_rows_object {
using ModuleClass = LuaLibKslObject;
// This include takes place inside a namespace. A header that a new row needs therefore belongs
// with the includes at the top of the file: pulled in from the row list, its declarations would
// end up in ksl::api_rows_object.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_object_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_object

// KSL_API_LUA_MODULE_END takes no argument and closes whatever was opened last, so the blocks
// cannot nest, and a forgotten end would run this table into the next module's code.
KSL_API_ROWS_MODULE_BEGIN(object, KSL_Object, LuaLibKslObject)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_object_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_camera ----
namespace api_rows_camera {
using ModuleClass = LuaLibKslCamera;
// An unqualified name in a row is looked up in api_rows_camera first, then in ksl, then globally.
// A wrapper with the same name as a C function would therefore hide that function from the rows
// after it.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_camera_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_camera

// Both passes have to include the same file. A table made from another module's rows would list
// wrappers that were never defined for the camera.
KSL_API_ROWS_MODULE_BEGIN(camera, KSL_Camera, LuaLibKslCamera)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_camera_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_font ----
namespace api_rows_font {
using ModuleClass = LuaLibKslFont;
// The row list sits in the same directory as the module's C header, so kz_font takes its rows from
// api/ui and not from api/scene like the modules before it.
#define KSL_API_PASS DEFINE
#include "api/ui/ksl_api_font_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_font

// The registration name is ksl_font in lower case, although the class is LuaLibKslFont. Macro
// arguments are case-sensitive, so changing it to the KSL_Font pattern of the neighbours would
// give a different identifier.
KSL_API_ROWS_MODULE_BEGIN(font, ksl_font, LuaLibKslFont)
#define KSL_API_PASS TABLE
#include "api/ui/ksl_api_font_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_app ----
namespace api_rows_app {
using ModuleClass = LuaLibKslApp;
// DEFINE and TABLE are ordinary tokens, not macros of this file. A header above that defined a
// macro with either name would change what KSL_API_PASS expands to, and with it the selected pass.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_app_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_app

// Since both passes read one list, a function added to or removed from the rows changes its
// wrapper and its table entry together; no second list in this file needs editing.
KSL_API_ROWS_MODULE_BEGIN(app, KSL_App, LuaLibKslApp)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_app_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_sqlite3 ----
namespace api_rows_sqlite3 {
using ModuleClass = LuaLibKslSQLite3;
// The alias in the line above must come before this include, because a row that mentions
// ModuleClass needs the name to be declared where the row is expanded.
#define KSL_API_PASS DEFINE
#include "api/utils/ksl_api_sqlite3_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_sqlite3

// Here the registration name is lower case as well; only the class keeps the library's own
// spelling, SQLite3.
KSL_API_ROWS_MODULE_BEGIN(sqlite3, ksl_sqlite3, LuaLibKslSQLite3)
#define KSL_API_PASS TABLE
#include "api/utils/ksl_api_sqlite3_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_rpi ----
namespace api_rows_rpi {
using ModuleClass = LuaLibKslRPi;
// No block in this file stands under a platform condition, so the rows of kz_rpi are compiled on
// each target that builds this source, not just on one kind of board. What they refer to has to be
// declared on those targets too.
#define KSL_API_PASS DEFINE
#include "api/utils/ksl_api_rpi_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_rpi

KSL_API_ROWS_MODULE_BEGIN(rpi, KSL_RPi, LuaLibKslRPi)
#define KSL_API_PASS TABLE
#include "api/utils/ksl_api_rpi_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_gpu_buffer ----
namespace api_rows_gpu_buffer {
using ModuleClass = LuaLibKslGpuBuffer;
#define KSL_API_PASS DEFINE
#include "api/gpu/ksl_api_gpu_buffer_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_gpu_buffer

// Where a module name has several words, the namespace and the first argument keep its underscore
// (gpu_buffer), while the registration name and the class run the words together (GpuBuffer).
KSL_API_ROWS_MODULE_BEGIN(gpu_buffer, KSL_GpuBuffer, LuaLibKslGpuBuffer)
#define KSL_API_PASS TABLE
#include "api/gpu/ksl_api_gpu_buffer_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_texture ----
namespace api_rows_texture {
using ModuleClass = LuaLibKslTexture;
// The row lists are all expanded in this one source file, so a change to a single texture row
// recompiles the wrappers and tables of the other modules as well.
#define KSL_API_PASS DEFINE
#include "api/gpu/ksl_api_texture_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_texture

KSL_API_ROWS_MODULE_BEGIN(texture, KSL_Texture, LuaLibKslTexture)
#define KSL_API_PASS TABLE
#include "api/gpu/ksl_api_texture_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_render_target ----
namespace api_rows_render_target {
using ModuleClass = LuaLibKslRenderTarget;
#define KSL_API_PASS DEFINE
#include "api/gpu/ksl_api_render_target_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_render_target

// The table follows the order of the rows, so moving a row in the list also moves its entry in
// kz_render_target's table.
KSL_API_ROWS_MODULE_BEGIN(render_target, KSL_RenderTarget, LuaLibKslRenderTarget)
#define KSL_API_PASS TABLE
#include "api/gpu/ksl_api_render_target_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_renderer ----
namespace api_rows_renderer {
using ModuleClass = LuaLibKslRenderer;
#define KSL_API_PASS DEFINE
#include "api/gpu/ksl_api_renderer_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_renderer

KSL_API_ROWS_MODULE_BEGIN(renderer, KSL_Renderer, LuaLibKslRenderer)
#define KSL_API_PASS TABLE
#include "api/gpu/ksl_api_renderer_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_gpu_program ----
namespace api_rows_gpu_program {
using ModuleClass = LuaLibKslGpuProgram;
// An error in a row is reported inside the .inc file, which both passes include. The include chain
// in the message tells whether the wrapper or the table entry is at fault.
#define KSL_API_PASS DEFINE
#include "api/gpu/ksl_api_gpu_program_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_gpu_program

KSL_API_ROWS_MODULE_BEGIN(gpu_program, KSL_GpuProgram, LuaLibKslGpuProgram)
#define KSL_API_PASS TABLE
#include "api/gpu/ksl_api_gpu_program_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_utils ----
namespace api_rows_utils {
using ModuleClass = LuaLibKslUtils;
// The utility functions are declared in many headers, one per subject (ksl_api_utils_time.h,
// ksl_api_utils_math.h and so on), but there is one row list for the whole module. A new subject
// header needs an include at the top, not a block of its own.
#define KSL_API_PASS DEFINE
#include "api/utils/ksl_api_utils_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_utils

KSL_API_ROWS_MODULE_BEGIN(utils, KSL_Utils, LuaLibKslUtils)
#define KSL_API_PASS TABLE
#include "api/utils/ksl_api_utils_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_nvg ----
namespace api_rows_nvg {
using ModuleClass = LuaLibKslNanoVG;
#define KSL_API_PASS DEFINE
#include "api/ui/ksl_api_nvg_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_nvg

// The short form nvg is the one that follows kz_ in the module name; the registration name and the
// class spell out NanoVG.
KSL_API_ROWS_MODULE_BEGIN(nvg, KSL_NanoVG, LuaLibKslNanoVG)
#define KSL_API_PASS TABLE
#include "api/ui/ksl_api_nvg_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_vk ----
namespace api_rows_vk {
using ModuleClass = LuaLibKslVk;
#define KSL_API_PASS DEFINE
#include "api/gpu/ksl_api_vk_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_vk

// Another lower-case registration name: ksl_vk, beside the class LuaLibKslVk.
KSL_API_ROWS_MODULE_BEGIN(vk, ksl_vk, LuaLibKslVk)
#define KSL_API_PASS TABLE
#include "api/gpu/ksl_api_vk_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_light ----
namespace api_rows_light {
using ModuleClass = LuaLibKslLight;
// Nothing is carried over from the block before: the pass macro is undefined again and the alias
// stayed in its namespace. A block can therefore be moved as a whole, but not split.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_light_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_light

KSL_API_ROWS_MODULE_BEGIN(light, KSL_Light, LuaLibKslLight)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_light_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_material ----
namespace api_rows_material {
using ModuleClass = LuaLibKslMaterial;
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_material_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_material

// The TABLE pass is expanded inside the table that this line opens, so the row list can produce
// nothing but entries there; a declaration needed by a wrapper belongs to the DEFINE pass.
KSL_API_ROWS_MODULE_BEGIN(material, KSL_Material, LuaLibKslMaterial)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_material_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_polyline ----
namespace api_rows_polyline {
using ModuleClass = LuaLibKslPolyline;
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_polyline_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_polyline

KSL_API_ROWS_MODULE_BEGIN(polyline, KSL_Polyline, LuaLibKslPolyline)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_polyline_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_vertex_pool ----
namespace api_rows_vertex_pool {
using ModuleClass = LuaLibKslVertexPool;
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_vertex_pool_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_vertex_pool

// Easily confused with the next block: kz_vertex_pool and kz_vb have separate row lists, classes
// and registration names.
KSL_API_ROWS_MODULE_BEGIN(vertex_pool, KSL_VertexPool, LuaLibKslVertexPool)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_vertex_pool_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_vb ----
namespace api_rows_vb {
using ModuleClass = LuaLibKslVertexBuffer;
// The namespace suffix is the short module name, but the header and the row list are named after
// vertex_buffer, so a search for the module name alone does not find them.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_vertex_buffer_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_vb

// The registration name is the long, lower-case ksl_vertex_buffer and not a form of the first
// argument.
KSL_API_ROWS_MODULE_BEGIN(vb, ksl_vertex_buffer, LuaLibKslVertexBuffer)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_vertex_buffer_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_imgui ----
namespace api_rows_imgui {
using ModuleClass = LuaLibKslImGui;
// One row list serves the whole UI module, although its C functions are spread over five headers:
// the core one and those for editors, gizmo, nodes and plots.
#define KSL_API_PASS DEFINE
#include "api/ui/ksl_api_imgui_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_imgui

KSL_API_ROWS_MODULE_BEGIN(imgui, KSL_ImGui, LuaLibKslImGui)
#define KSL_API_PASS TABLE
#include "api/ui/ksl_api_imgui_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_audio ----
namespace api_rows_audio {
using ModuleClass = LuaLibKslAudio;
// The media modules, kz_audio and kz_av, take their rows from api/media.
#define KSL_API_PASS DEFINE
#include "api/media/ksl_api_audio_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_audio

KSL_API_ROWS_MODULE_BEGIN(audio, KSL_Audio, LuaLibKslAudio)
#define KSL_API_PASS TABLE
#include "api/media/ksl_api_audio_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_av ----
namespace api_rows_av {
using ModuleClass = LuaLibKslAV;
#define KSL_API_PASS DEFINE
#include "api/media/ksl_api_av_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_av

KSL_API_ROWS_MODULE_BEGIN(av, KSL_AV, LuaLibKslAV)
#define KSL_API_PASS TABLE
#include "api/media/ksl_api_av_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_skybox ----
namespace api_rows_skybox {
using ModuleClass = LuaLibKslSkybox;
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_skybox_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_skybox

KSL_API_ROWS_MODULE_BEGIN(skybox, KSL_Skybox, LuaLibKslSkybox)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_skybox_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_ps ----
namespace api_rows_ps {
using ModuleClass = LuaLibKslParticleSystem;
// As with kz_vb, the files carry the long name, particle_system, while the namespace and the first
// argument carry the short one.
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_particle_system_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_ps

KSL_API_ROWS_MODULE_BEGIN(ps, KSL_ParticleSystem, LuaLibKslParticleSystem)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_particle_system_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_input ----
namespace api_rows_input {
using ModuleClass = LuaLibKslInput;
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_input_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_input

KSL_API_ROWS_MODULE_BEGIN(input, KSL_Input, LuaLibKslInput)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_input_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_model ----
namespace api_rows_model {
using ModuleClass = LuaLibKslModel;
#define KSL_API_PASS DEFINE
#include "api/scene/ksl_api_model_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_model

KSL_API_ROWS_MODULE_BEGIN(model, KSL_Model, LuaLibKslModel)
#define KSL_API_PASS TABLE
#include "api/scene/ksl_api_model_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_box2d ----
namespace api_rows_box2d {
using ModuleClass = LuaLibKslBox2D;
// From here to the end the row lists come from api/plugins, except that of kz_rivatuner, which is
// in api/utils.
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_box2d_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_box2d

KSL_API_ROWS_MODULE_BEGIN(box2d, ksl_box2d, LuaLibKslBox2D)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_box2d_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_bullet3 ----
namespace api_rows_bullet3 {
using ModuleClass = LuaLibKslBullet3;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_bullet3_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_bullet3

KSL_API_ROWS_MODULE_BEGIN(bullet3, ksl_bullet3, LuaLibKslBullet3)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_bullet3_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_imagemagick ----
namespace api_rows_imagemagick {
using ModuleClass = LuaLibKslImageMagick;
// Not every wrapper of this module comes from a row: file_chop is written by hand as a member of
// LuaLibKslImageMagick in ksl_api_imagemagick_lua.cpp, because it answers a float. ModuleClass is
// the name by which code in this namespace can reach such a member.
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_imagemagick_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_imagemagick

// Registration does not depend on the optional plug-in being present, since the C functions
// acquire it on each call. Those functions come from a different table,
// iface/ksc_imagemagick_plugin.inc, so a new plug-in call needs an entry there before a row here
// can use it.
KSL_API_ROWS_MODULE_BEGIN(imagemagick, ksl_imagemagick, LuaLibKslImageMagick)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_imagemagick_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_asus_aura ----
namespace api_rows_asus_aura {
using ModuleClass = LuaLibKslAsusAura;
// As with kz_rpi, the block is unconditional: the module is compiled in whether or not the machine
// that runs the program has such a device.
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_asus_aura_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_asus_aura

KSL_API_ROWS_MODULE_BEGIN(asus_aura, ksl_asus_aura, LuaLibKslAsusAura)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_asus_aura_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_logiled ----
namespace api_rows_logiled {
using ModuleClass = LuaLibKslLogiLed;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_logiled_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_logiled

// The registration name, ksl_logitech_led_sdk, shares little with the module name logiled or the
// class, so look for it by its full spelling.
KSL_API_ROWS_MODULE_BEGIN(logiled, ksl_logitech_led_sdk, LuaLibKslLogiLed)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_logiled_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_as ----
namespace api_rows_as {
using ModuleClass = LuaLibKslArtifactScanner;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_as_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_as

// The short module name gives no hint of the class, LuaLibKslArtifactScanner; the row list follows
// the short name, the registration name follows the class.
KSL_API_ROWS_MODULE_BEGIN(as, KSL_ArtifactScanner, LuaLibKslArtifactScanner)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_as_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_dl ----
namespace api_rows_dl {
using ModuleClass = LuaLibKslDemoLib;
// Here the files follow the class and not the module: the rows are in ksl_api_demolib_lua.inc,
// while the namespace is api_rows_dl.
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_demolib_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_dl

KSL_API_ROWS_MODULE_BEGIN(dl, KSL_DemoLib, LuaLibKslDemoLib)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_demolib_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_tml ----
namespace api_rows_tml {
using ModuleClass = LuaLibKslTml;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_tml_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_tml

KSL_API_ROWS_MODULE_BEGIN(tml, KSL_TML, LuaLibKslTml)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_tml_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_gpumon ----
namespace api_rows_gpumon {
using ModuleClass = LuaLibKslGpumon;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_gpumon_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_gpumon

KSL_API_ROWS_MODULE_BEGIN(gpumon, KSL_Gpumon, LuaLibKslGpumon)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_gpumon_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_rivatuner ----
namespace api_rows_rivatuner {
using ModuleClass = LuaLibKslRivaTunerMonitoring;
#define KSL_API_PASS DEFINE
#include "api/utils/ksl_api_rivatuner_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_rivatuner

// The registration name and the class both end in RivaTunerMonitoring, while the module and its
// files are just rivatuner.
KSL_API_ROWS_MODULE_BEGIN(rivatuner, KSL_RivaTunerMonitoring, LuaLibKslRivaTunerMonitoring)
#define KSL_API_PASS TABLE
#include "api/utils/ksl_api_rivatuner_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_leap ----
namespace api_rows_leap {
using ModuleClass = LuaLibKslLeapMotion;
// The module is named leap, but its header and row list are named leapmotion.
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_leapmotion_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_leap

KSL_API_ROWS_MODULE_BEGIN(leap, KSL_LeapMotion, LuaLibKslLeapMotion)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_leapmotion_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_vr ----
namespace api_rows_vr {
using ModuleClass = LuaLibKslOpenVR;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_openvr_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_vr

// Module name and file name differ here as well: the scripts' kz_vr is built from the openvr files
// and registered as ksl_openvr.
KSL_API_ROWS_MODULE_BEGIN(vr, ksl_openvr, LuaLibKslOpenVR)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_openvr_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_opencl ----
namespace api_rows_opencl {
using ModuleClass = LuaLibKslOpenCL;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_opencl_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_opencl

KSL_API_ROWS_MODULE_BEGIN(opencl, KSL_OpenCL, LuaLibKslOpenCL)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_opencl_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_cuda ----
namespace api_rows_cuda {
using ModuleClass = LuaLibKslCUDA;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_cuda_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_cuda

KSL_API_ROWS_MODULE_BEGIN(cuda, KSL_CUDA, LuaLibKslCUDA)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_cuda_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_physx3 ----
namespace api_rows_physx3 {
using ModuleClass = LuaLibKslPhysX3;
// kz_physx3 and kz_physx4 are separate modules with separate row lists. Their namespaces let both
// versions offer wrappers of the same name, so a function added for one does not appear in the
// other.
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_physx3_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_physx3

KSL_API_ROWS_MODULE_BEGIN(physx3, KSL_PhysX3, LuaLibKslPhysX3)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_physx3_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_flex ----
namespace api_rows_flex {
using ModuleClass = LuaLibKslFleX;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_flex_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_flex

// Mind the mixed case: KSL_flex for registration, but LuaLibKslFleX with a capital X for the
// class.
KSL_API_ROWS_MODULE_BEGIN(flex, KSL_flex, LuaLibKslFleX)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_flex_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

// ---- kz_physx4 ----
namespace api_rows_physx4 {
using ModuleClass = LuaLibKslPhysX4;
#define KSL_API_PASS DEFINE
#include "api/plugins/ksl_api_physx4_lua.inc"
#undef KSL_API_PASS
} // namespace api_rows_physx4

// For a new module, repeat this pattern: include its C header at the top, open an api_rows_
// namespace with the module name, alias ModuleClass, run the DEFINE pass, close the namespace,
// then open the table with the same module name and class and run the TABLE pass. For this block
// the matching names are api_rows_physx4, physx4, KSL_PhysX4 and LuaLibKslPhysX4.
KSL_API_ROWS_MODULE_BEGIN(physx4, KSL_PhysX4, LuaLibKslPhysX4)
#define KSL_API_PASS TABLE
#include "api/plugins/ksl_api_physx4_lua.inc"
#undef KSL_API_PASS
KSL_API_LUA_MODULE_END

} // namespace ksl
