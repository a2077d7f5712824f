// The GLX information that "/glinfo" adds to the log: versions, vendors and extension lists of the
// GLX server, the client library and the display's screen.
#pragma once

#include <functional>

typedef struct _XDisplay Display;

// Writes the GLX information of `display` to the log; with a null display through a connection of
// its own to the default display. 0, with "Cannot open display!" in the log, when none can be
// opened; else 1.
int dump_glx_information(Display* display);

// Hands each blank-ended name of a space-separated extension string to `write` as "<li>name</li>"
// (names cut to 127 characters) and returns how many were written; a last name without a blank
// after it is left out.
int write_extension_list(const char* extensions, const std::function<void(const char* line)>& write);
