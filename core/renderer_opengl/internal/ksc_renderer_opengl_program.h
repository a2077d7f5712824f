// Helpers shared by the GPU-program and uniform sources of the OpenGL renderer. Internal.
#pragma once

#include <GL/gl.h>

namespace ksc {

// GL shader type of a stage; every stage outside vertex to task maps to the fragment shader.
GLenum _get_GL_shader_type(int stage);

} // namespace ksc
