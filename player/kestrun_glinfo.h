// The GLX information that "/glinfo" adds to the log: versions, vendors and extension lists of the
// GLX server, the client library and the display's screen.
#pragma once

#include <functional>

typedef struct _XDisplay Display;

namespace ksc {
class Renderer;
class RenderWindow;
} // namespace ksc

// Writes the GLX information of `display` to the log; with a null display through a connection of
// its own to the default display. 0, with "Cannot open display!" in the log, when none can be
// opened; else 1.
int dump_glx_information(Display* display);

// Hands each blank-ended name of a space-separated extension string to `write` as "<li>name</li>"
// (names cut to 127 characters) and returns how many were written; a last name without a blank
// after it is left out.
int write_extension_list(const char* extensions, const std::function<void(const char* line)>& write);

// The capabilities the log lists without "/glinfo", in their order.
constexpr const char* QUICK_GL_LIMITS[] = {"GL_MAX_VERTEX_ATTRIBS",
                                           "GL_MAX_VERTEX_UNIFORM_COMPONENTS",
                                           "GL_MAX_FRAGMENT_UNIFORM_COMPONENTS",
                                           "GL_MAX_TEXTURE_SIZE",
                                           "GL_MAX_VIEWPORT_DIMS",
                                           "GL_MAX_TEXTURE_IMAGE_UNITS",
                                           "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS"};

// Hands `write` the lines both OpenGL information blocks share: renderer, vendor, version, shading
// language version, the version detected and the number of extensions of the window's context.
// Returns that number.
int write_opengl_summary(ksc::Renderer* renderer, ksc::RenderWindow* window,
                         const std::function<void(const char* line)>& write);
