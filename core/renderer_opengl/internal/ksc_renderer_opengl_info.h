// GL facts of the OpenGL renderer: named limits read once and cached, and the debug-output logger.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace ksc {

// One named GL limit of the renderer's capability registry.
struct OpenGLCap {
    int gl_enum;
    bool cached;
    std::string name;
    int values[4];
    bool indexed;
    // How many indexed values to read (at most 4).
    int num_values;

    OpenGLCap() : gl_enum(-1), cached(false), values{0, 0, 0, 0}, indexed(false), num_values(4) {}
};

// Writes a driver's debug message to the log at info level.
void GL_DEBUG_LOG_Proc(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                       const GLchar* message, const void* user_data);

// Names of the debug-output source and type codes; the empty string for anything else.
const char* _get_GL_DEBUG_Source_str(unsigned int source);
const char* _get_GL_DEBUG_Type_str(unsigned int type);

} // namespace ksc
