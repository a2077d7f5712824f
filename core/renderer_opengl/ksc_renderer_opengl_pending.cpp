// Temporary bodies of the operations whose families are built by later work: each does nothing and
// answers failure (0, null, false). Remove an entry when its family gets its real bodies.
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

namespace ksc {

// X(result type, name, parameter list, failure answer)
#define KSC_PENDING_OPS(X) \
    /* User-interface set-up */ \
    X(int, imgui_initialize, (RenderWindow* window), 0) \
    X(int, imgui_terminate, (), 0) \
    X(void, imgui_build_fonts_texture, (), void()) \
    /* User-interface draw lists (an ImDrawData*) */ \
    X(void, imgui_render_draw_lists, (void* draw_data), void())

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define KSC_PENDING_BODY(ret, name, params, result) \
    ret RendererOpenGL::name params { return result; }
KSC_PENDING_OPS(KSC_PENDING_BODY)
#undef KSC_PENDING_BODY
#pragma GCC diagnostic pop

} // namespace ksc
