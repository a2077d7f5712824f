// The built-in OpenGL renderer (GL 2.x to 4.x through GLX): one instance per engine window.
#pragma once

#include "gpu/ksc_renderer.h"

#include <cstdarg>

namespace ksc {

struct OpenGLCap;

// All of its state is per window and per GL context, used only on the thread that owns the
// context. Its operations are spread over several source files, one per family; they reach the
// shared record through _rec (defined in ksc_renderer_opengl_data.h).
class RendererOpenGL : public Renderer {
public:
    RendererOpenGL();
    ~RendererOpenGL() override;

    int initialize() override;
    int terminate() override;
    int start() override;
    int stop() override;

#define KSC_OP(ret, name, params) ret name params override;
#define KSC_OP_BASE(ret, name, params)
#define KSC_OP_BASE_FIXED(ret, name, params, result)
#include "gpu/ksc_renderer_ops.inc"

    // Operations of this renderer after the interface's, in this order.
    virtual int index_buffer_gcore_bind(GeometryCore* geometry);
    virtual int index_buffer_gcore_unbind(GeometryCore* geometry);
    virtual unsigned int gl_texture_get_current(unsigned int unit);

    // The store's vertex-array object in the context current on the calling thread; 0 when that
    // context has none.
    unsigned int get_vertex_array_object(GeometryCore* geometry);

    // The texture-id list: ids of the GL textures this renderer created.
    struct RendererOpenGLData;

    // GPU list: frees the GPU and its data without touching the list; 0 for null.
    int _renderer_gpu_release(RendererGpu* gpu);

    int _add_texture_id(unsigned int id);
    // 0 when the id is not listed.
    int _remove_texture_id(unsigned int id);

    // "<API name> renderer - <text>" at info, warning, error and debug level; the text is cut at
    // 16383 characters.
    void k_log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void k_log_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void k_log_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void k_log_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Platform work behind the render-window operations.
    int render_window_create_opengl_context_linux(RenderWindow* window, RenderWindowData* request,
                                                  RenderWindow* share_window);
    int render_window_cleanup_linux(RenderWindow* window);
    int render_window_bind_opengl_context_linux(RenderWindow* window, bool make_current);
    int render_window_display_framebuffer_linux(RenderWindow* window);
    int render_window_vsync_linux(RenderWindow* window, bool on);
    int render_window_delay_before_swap_linux(RenderWindow* window, float seconds);
    void* render_window_get_opengl_ctx_linux(RenderWindow* window);
    int render_window_share_opengl_context_linux(RenderWindow* window, RenderWindow* share_window);
    int build_opengl_extensions_list_linux(RenderWindow* window);

    // Version helpers and the capability registry.
    void _gl_version_max(int major1, int minor1, int major2, int minor2, int* major, int* minor);
    bool _is_gl_version_supported(int major1, int minor1, int major2, int minor2);
    OpenGLCap* capability_register(const char* name, int gl_enum);
    OpenGLCap* capability_get(const char* name);
    int register_all_capabilities();
    int unregister_all_capabilities();
    // Fills the record's feature answers from the context's version, extensions and entry points.
    void read_features();
    // The renderer's feature_check (see Renderer::feature_check), from the features read at start.
    int check_feature(RENDERER_FEATURE feature, const char* who);

    // The shared record; its type is complete only in ksc_renderer_opengl_data.h.
    struct Record;
    Record* get_record() {
        return _rec;
    }

private:
    void _k_log(int level, const char* format, va_list args);

    Record* _rec;
};

} // namespace ksc
