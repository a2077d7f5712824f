// The abstract renderer every drawing goes through, with its render targets and render windows.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_plugin.h"
#include "gpu/ksc_renderer_types.h"
#include "base/ksc_vec.h"

#include <cstdint>

namespace ksc {

// GL names and enums of one render target. A render target has at most 8 colour attachments.
struct GpuRenderTargetDataGL {
    unsigned int fbo;
    unsigned int texture_target;
    bool is_rectangle;
    unsigned int color_renderbuffers[8];
    unsigned int num_color_renderbuffers;
    unsigned int depth_renderbuffer;
    unsigned int color_textures[8];
    unsigned int color_texture; // copy of color_textures[0], or the array texture of an array target
    int color_filter;
    int color_wrap;
    int color_internal_format;
    int color_format;
    int color_type;
    int depth_internal_format;
    unsigned int depth_cube_texture;
    unsigned int color_cube_texture;
    unsigned int depth_texture;
    int depth_filter;
    int depth_wrap;

    GpuRenderTargetDataGL();
};

// Kept for renderers of explicit APIs; nothing in this library reads them.
struct GpuRenderTargetDataD3D12 {
    int words[29];
    vec4 clear_color;

    GpuRenderTargetDataD3D12();
};

struct GpuRenderTargetDataVK {
    unsigned int word;

    GpuRenderTargetDataVK() : word(0) {}
};

// An off-screen render target. The renderer that allocated it owns it and releases its GPU objects;
// the record itself never touches the GPU.
class GpuRenderTarget {
public:
    GpuRenderTarget();
    ~GpuRenderTarget();
    GpuRenderTarget(const GpuRenderTarget&) = delete;
    GpuRenderTarget& operator=(const GpuRenderTarget&) = delete;

    int getid() const { return id; }
    // 0 for an index above 7.
    unsigned int gl_get_color_texture(unsigned int index) const;
    unsigned int gl_get_depth_texture() const { return gl.depth_texture; }
    unsigned int gl_get_color_cube_texture() const { return gl.color_cube_texture; }
    unsigned int gl_get_depth_cube_texture() const { return gl.depth_cube_texture; }
    // Makes `record` stand for one of this target's GL textures: a 2D texture of the target's size
    // and format, without a CPU buffer (one left from before would no longer match that size).
    // The record only names the texture: the target keeps owning it.
    void name_texture(TextureData* record, unsigned int gl_texture) const;

    // Settings an explicit-API renderer reads; stored in the Direct3D 12 record.
    // 0 and nothing stored for an index above 7.
    int d3d12_set_color_handle_index(unsigned int index, unsigned int value);
    unsigned int d3d12_get_color_handle_index(unsigned int index) const;
    void d3d12_set_depth_handle_index(unsigned int value);
    unsigned int d3d12_get_depth_handle_index() const;
    void d3d12_set_texture_update_options(unsigned int a, unsigned int b);
    void d3d12_set_optimized_clear_color(const vec4& color);

    char name[128];
    int id;
    unsigned int num_color_targets;
    int width;
    int height;
    unsigned int num_layers;
    PIXEL_FORMAT pixel_format;
    int samples; // 0: no multisampling
    bool depth_renderbuffer_flag;
    bool linear_filtering;
    bool clamp_to_edge;
    bool mipmaps;
    GpuRenderTargetDataGL gl;
    GpuRenderTargetDataD3D12 d3d12;
    GpuRenderTargetDataVK vk;
};

// The request for a render window's context; copied whole into the window.
struct RenderWindowData {
    unsigned int gpu_index;
    void* native_display;        // the X display connection
    unsigned int* native_window; // where the X window id is stored
    int width;
    int height;
    int gl_version_major; // the renderer writes the version it got into the window's copy
    int gl_version_minor;
    bool core_profile;
    bool debug_context;
    bool forward_compatible;
    // Engine-window settings passed through; the OpenGL renderer does not read them.
    bool double_buffer;
    bool vsync;
    bool window_flag_2;
    bool window_flag_3;
    bool window_flag_4;
    unsigned int window_setting;
    bool software_renderer;
    int depth_bits; // the stencil size asked for is 32 minus this, at most 8
    int color_bits;
    char msaa_mode[64]; // "Off", "2X MSAA", "4X MSAA" or "8X MSAA"

    RenderWindowData();
};

// The renderer-side record of one native window and its context.
class RenderWindow {
public:
    RenderWindow();
    virtual ~RenderWindow();
    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;

    int getid() const;

    // The request copy; it also holds the current size.
    RenderWindowData& get_request();
    const RenderWindowData& get_request() const;
    void update_size(int width, int height);
    int get_width() const;
    int get_height() const;
    bool is_size_valid() const;

    // The renderer's own per-window record.
    void* getrdata() const;
    void setrdata(void* data);

    bool get_core_profile_state() const;
    void set_core_profile_state(bool state);
    bool check_GL_ATI_meminfo() const;
    void set_GL_ATI_meminfo(bool state);
    bool is_initialized() const;
    void set_initialized(bool state);
    void* get_native_display() const;
    void set_native_display(void* display);
    unsigned int get_native_window() const;
    void set_native_window(unsigned int window);

private:
    struct RenderWindowRecord;
    RenderWindowRecord* _rec;
};

// One GPU seen by a renderer.
class RendererGpu {
public:
    RendererGpu();
    virtual ~RendererGpu();
    RendererGpu(const RendererGpu&) = delete;
    RendererGpu& operator=(const RendererGpu&) = delete;

    int getid() const;
    unsigned int getindex() const;
    void setindex(unsigned int index);
    // Per-GPU data of the renderer that made the GPU; the renderer owns it.
    void* getdata() const;
    void setdata(void* data);

private:
    struct RendererGpuRecord;
    RendererGpuRecord* _rec;
};

// Objects of explicit-API renderers. The OpenGL renderer never makes one; a renderer that does
// derives from them to keep its own handles, and owns and frees what it made.

// A command list (kind 1 is a bundle).
class GpuCommandList {
public:
    GpuCommandList();
    virtual ~GpuCommandList();
    GpuCommandList(const GpuCommandList&) = delete;
    GpuCommandList& operator=(const GpuCommandList&) = delete;

    int getid() const { return id; }

    int id;
};

class TextureSampler {
public:
    TextureSampler();
    virtual ~TextureSampler();
    TextureSampler(const TextureSampler&) = delete;
    TextureSampler& operator=(const TextureSampler&) = delete;

    int getid() const { return id; }

    int id;
};

// The fixed-function part of a pipeline: callers write the fields, building the state again
// (pipeline_state_init_v2 / _v3) makes them take effect.
class GpuPipelineStateData {
public:
    GpuPipelineStateData();
    virtual ~GpuPipelineStateData();
    GpuPipelineStateData(const GpuPipelineStateData&) = delete;
    GpuPipelineStateData& operator=(const GpuPipelineStateData&) = delete;

    int getid() const { return id; }

    int id;
    char name[128];
    int primitive_type; // PRIMITIVE_TYPE
    bool blending;
    int blend_src_factor; // RENDERER_BLEND_FACTOR
    int blend_dst_factor;
    int fill_mode;
    int cull_mode;
    bool ccw;
    float line_width;
    float depth_bias;
    float depth_bias_clamp;
    float depth_bias_slope_scaled;
    bool depth_test;
    bool depth_read_only;
    bool has_vertex_binding;
    GpuProgramData* program; // not owned
};

// Plug-in type 1. One renderer serves one native window; all use happens on the thread that owns
// its context. The operations of explicit APIs are part of the interface so that such a renderer
// plug-in can stand in for the built-in one.
class Renderer : public Plugin {
public:
    Renderer();
    ~Renderer() override;

    void set_current_render_window(RenderWindow* window);
    RenderWindow* get_current_render_window() const;
    void enable_init_detailed_info(bool state);
    bool is_init_detailed_info_enabled() const;

    // Option words, each followed by one blank. Null is ignored.
    void set_options(const char* options);
    void add_option(const char* option);
    void clear_options();
    const char* get_options() const;
    // Plain substring search; false for null.
    bool find_option(const char* text) const;

    // At most 127 characters; null leaves the name empty.
    void set_api_name(const char* name);
    const char* get_api_name() const;
    void set_api_type(KSC_API3D type);
    int get_api_type() const;

    void set_app_version(int major, int minor, int patch, int build);
    // Writes four numbers: major, minor, patch, build.
    void get_app_version(int* version) const;

    // Projection times view, which every object draw multiplies by its transform. Not one of the
    // virtual operations, so outside renderer plug-ins keep their table: a renderer that says when
    // its matrices change keeps the product until then, any other has it worked out on each call.
    const mat4& get_view_projection_matrix();

    // What a GPU object needs of a context. For RENDERER_FEATURE_CONTEXT: 1 when the calling thread
    // has a current GL context; for a feature: 1 when the renderer's context offers it (read once,
    // when the renderer starts). Else one error line naming `who` and the cause (the thread has no GL
    // context, or the feature, what it needs and the version the context gives), and 0. Not one of
    // the virtual operations either: a renderer that never says how to check answers 1.
    int feature_check(RENDERER_FEATURE feature, const char* who);

protected:
    using FeatureCheck = int (*)(Renderer* self, RENDERER_FEATURE feature, const char* who);
    // From now on feature_check asks `check`.
    void _set_feature_check(FeatureCheck check);
    // From now on this renderer calls _view_projection_changed whenever either matrix is set or
    // handed out for writing.
    void _track_view_projection();
    void _view_projection_changed();

public:
#define KSC_OP(ret, name, params) virtual ret name params = 0;
#define KSC_OP_BASE(ret, name, params) virtual ret name params;
#define KSC_OP_BASE_FIXED(ret, name, params, result) virtual ret name params;
#define KSC_OP_BASE_GL(ret, name, params, result) virtual ret name params;
#include "gpu/ksc_renderer_ops.inc"

private:
    struct RendererData;
    RendererData* _data;
};

} // namespace ksc
