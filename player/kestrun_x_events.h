// What the X events of the demo's windows do: each event goes to the window record it names and
// becomes a call on the demo or the engine (keys, mouse, size changes, close requests), a request for
// the main loop (quit, reload, new scene, dropped files), or an answer to another client (drag and
// drop, clipboard). The player's keyboard and mouse input starts here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

typedef union _XEvent XEvent;
typedef struct _XDisplay Display;

void handle_x_event(XEvent* event, Display* display, unsigned long x_window);

// Input for the window record of an X window, forwarded to the demo; 0 when no record has it.
int resize_window_by_xwindow(unsigned long x_window, int width, int height);
int mouse_button_by_xwindow(unsigned long x_window, int button, bool pressed, int x, int y);
int mouse_move_by_xwindow(unsigned long x_window, int x, int y);
int mouse_wheel_by_xwindow(unsigned long x_window, int x, int y, int delta);

// Local file names of a "text/uri-list": comment lines skipped, "file://" and the host part taken
// off, "%XY" escapes decoded. A malformed escape stays as it is written.
std::vector<std::string> parse_uri_list(const char* text, size_t length);
