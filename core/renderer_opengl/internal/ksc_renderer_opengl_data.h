// The record shared by the source files of the OpenGL renderer. Internal: only the renderer's own
// sources (and its tests) include it.
#pragma once

#include "renderer_opengl/ksc_renderer_opengl.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_ctx.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_func.h"

#include <string>
#include <vector>

struct __GLXcontextRec; // GLXContext points to one

namespace ksc {

// The UI's GL objects of one renderer, in its own context.
struct UiGlObjects {
    bool initialized = false;
    unsigned int program = 0, vertex_shader = 0, fragment_shader = 0;
    int loc_tex = 0, loc_proj = 0, loc_position = 0, loc_uv = 0, loc_color = 0;
    unsigned int vbo = 0, elements = 0, vao = 0;
    unsigned int font_texture = 0;
    unsigned int font_generation = 0; // which upload of the font atlas the texture holds; 0 none
};

// The rasterizer state, applied to GL only on request.
struct Renderer_Rasterizer_State {
    int polygon_mode;      // 0 points, 1 lines, 2 fill
    int polygon_mode_face; // 1 back, 2 front, other: both
    int cull_face;         // 1 back, 2 front, other: both
    bool cull_enabled;
    bool front_face_ccw;
    float depth_bias_units;  // second argument of the polygon offset
    float depth_bias_factor; // first argument
    bool multisampling_enabled;

    Renderer_Rasterizer_State() { init(); }
    Renderer_Rasterizer_State& init();
};

// Per-GPU data of the OpenGL renderer.
struct gl_gpu_data {
    std::string name; // the GL_RENDERER text
};

// One extension name.
class OpenGLExtension {
public:
    explicit OpenGLExtension(const char* name) : _name(name ? name : "") {}
    const char* get_name() const { return _name.c_str(); }
    bool operator==(const OpenGLExtension& other) const { return _name == other._name; }

private:
    std::string _name;
};

// Appends one entry per blank-separated name of text, each cut to 127 characters; empty names add
// nothing, and a last name without a blank after it counts too. Null adds nothing.
void _split_extension_string(const char* text, std::vector<OpenGLExtension*>& list);

// The OpenGL renderer's record of one render window, kept in the window's API data.
struct RenderWindowOpenGL {
    unsigned int drawable; // the X window swapped by display_framebuffer
    __GLXcontextRec* context;

    RenderWindowOpenGL() : drawable(0), context(nullptr) {}
};

struct RendererOpenGL::RendererOpenGLData {
    std::vector<unsigned int> texture_ids;
};

// GLX facts gathered when the extension lists are built; indices into glx_info_int and
// glx_info_str.
enum GLX_INFO_INT_INDEX {
    GLX_INFO_INT_MAJOR = 0,
    GLX_INFO_INT_MINOR,
    GLX_INFO_INT_RENDERER_VENDOR_ID,
    GLX_INFO_INT_RENDERER_DEVICE_ID,
    GLX_INFO_INT_RENDERER_VERSION_MAJOR,
    GLX_INFO_INT_RENDERER_VERSION_MINOR,
    GLX_INFO_INT_RENDERER_VERSION_PATCH,
    GLX_INFO_INT_RENDERER_ACCELERATED,
    GLX_INFO_INT_RENDERER_VIDEO_MEMORY,
    GLX_INFO_INT_RENDERER_UNIFIED_MEMORY,
    GLX_INFO_INT_COUNT
};

enum GLX_INFO_STR_INDEX {
    GLX_INFO_STR_SERVER_VENDOR = 0,
    GLX_INFO_STR_SERVER_VERSION,
    GLX_INFO_STR_CLIENT_VENDOR,
    GLX_INFO_STR_CLIENT_VERSION,
    GLX_INFO_STR_RENDERER_VENDOR_ID,
    GLX_INFO_STR_RENDERER_DEVICE_ID,
    GLX_INFO_STR_COUNT
};

struct RendererOpenGL::Record {
    KSC_Renderer_OpenGL_Func gl_funcs;
    RendererOpenGLCtx ctx;
    Renderer_Rasterizer_State rasterizer_applied;
    Renderer_Rasterizer_State rasterizer_pending;
    RendererGpu* current_gpu = nullptr;
    std::vector<RendererGpu*> gpus;
    std::vector<OpenGLExtension*> gl_extensions;
    int num_gl_extensions = 0;
    int num_wgl_extensions = 0; // always 0 on this platform
    int num_glx_extensions = 0;
    std::vector<OpenGLExtension*> glx_server_extensions;
    std::vector<OpenGLExtension*> glx_client_extensions;
    int glx_info_int[GLX_INFO_INT_COUNT] = {};
    char glx_info_str[GLX_INFO_STR_COUNT][128] = {};
    std::vector<OpenGLCap*> caps;
    std::vector<RenderWindow*> render_windows;
    RendererOpenGLData* data = nullptr;
    int api_version_major = 0;
    int api_version_minor = 0;
    bool initialized = false;
    bool started = false;
    bool log_gl_fetch = false;
    char* shader_log = nullptr;
    int shader_log_size = 0;
    char* program_log = nullptr;
    int program_log_size = 0;
    int s3tc_supported = -1; // -1 not determined yet
    // What the context offers, read when the renderer starts (see check_feature).
    bool features[RENDERER_FEATURE_COUNT] = {};
    bool subroutines_supported = false;
    int rgtc_supported = -1;
    bool vao_supported = false;
    // The geometry whose vertex layout and index buffer are bound for drawing (0 for none): a draw of
    // any other would read the arrays bound for something else, or client memory.
    unsigned int bound_geometry_id = 0;
    // A geometry's vertex array is left bound after its draw, so that the next geometry's draw binds
    // its own without a trip through array 0 (a bind costs the driver a state validation).
    bool vertex_array_left_bound = false;
    int max_vertex_attribs = 0;
    char* log_buf = nullptr;
    int log_buf_size = 0;
    int viewport[4] = {};
    std::vector<GpuRenderTarget*> render_target_stack; // top is back()
    int buffer_usage[7] = {};                          // forced usage per GPU_BUFFER_TYPE, 0 = none
    bool imgui_use_gl2 = false;
    bool imgui_use_glsl130 = false;
    bool imgui_use_glsl150 = false;
    bool imgui_use_gles2 = false;
    UiGlObjects ui;
};

// Puts vertex array 0 back when a geometry's array was left bound: done before anything that sets
// vertex state, binds an index buffer, draws from other arrays, hands GL to other code or reads
// the bindings, so that none of it writes into or reads from the geometry's array.
inline void release_vertex_array(RendererOpenGL::Record& r) {
    if (!r.vertex_array_left_bound) return;
    r.vertex_array_left_bound = false;
    r.gl_funcs.glBindVertexArray(0);
}

} // namespace ksc
