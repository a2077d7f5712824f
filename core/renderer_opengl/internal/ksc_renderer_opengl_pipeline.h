// Internal: the renderer's pipeline-state codes as GL enums, shared by the pipeline-state and
// fixed-function sources of the OpenGL renderer.
#pragma once

namespace ksc {

// GL blend factor of a RENDERER_BLEND_FACTOR; GL_ONE for unknown values.
unsigned int _get_GL_blend_factor(int factor);
// GL blend equation of a RENDERER_BLEND_EQUATION; GL_FUNC_ADD for unknown values.
unsigned int _get_GL_blend_equation(int equation);
// GL comparison of a RENDERER_CMP_FUNC; GL_LESS for unknown values.
unsigned int _get_GL_cmp_func(int func);
// GL face of a RENDERER_POLYGON_FACE; GL_FRONT_AND_BACK for anything but back (1) and front (2).
unsigned int _get_GL_polygon_face(int face);
// GL polygon mode of a RENDERER_POLYGON_MODE; GL_FILL for anything but points (0) and lines (1).
unsigned int _get_GL_polygon_mode(int mode);
// GL barrier bits of the renderer's barrier bits; 0x2000 on its own means every barrier.
unsigned int _convert_memory_barrier_type(unsigned int barriers);
// GL capability of a state name of enable_state / disable_state (exact match); 0 when unlisted.
unsigned int _get_GL_state_by_name(const char* name);

} // namespace ksc
