// The player's window-system layer on X11: the X windows of the demo's window records on one shared
// display connection, the events turned into calls on the player and the engine (keys, mouse,
// resizes, close requests, clipboard, dropped files, the render threads' new-scene request), and the
// plain message box.
#pragma once

#include <string>
#include <vector>

typedef union _XEvent XEvent;
typedef struct _XDisplay Display;

struct KSLAPP_Window;

// Private client message a render thread sends to its own window when a script asks for a new scene.
constexpr long KSLAPP_NEW_SCENE_MESSAGE = 2047;
// The drag-and-drop protocol version the player announces and takes.
constexpr int KSLAPP_XDND_VERSION = 5;

int create_x_window(KSLAPP_Window* record, int width, int height, int x, int y, bool fullscreen,
                    bool map_now);
// A new record with its X window (the record is returned also when no X window could be made).
KSLAPP_Window* create_window_record(int width, int height, int x, int y, bool fullscreen,
                                    const char* shared_window_name, bool map_now);
int create_window_for_record(KSLAPP_Window* record, int width, int height, int x, int y, bool fullscreen,
                             const char* shared_window_name, bool map_now);
KSLAPP_Window* new_window_record();
int free_window_record(KSLAPP_Window* record);
int destroy_x_window(KSLAPP_Window* record);
void send_fullscreen_state(unsigned long window, bool on);
int get_window_position(unsigned long window, int* x_out, int* y_out);
void* return_handle(void* pointer);

void handle_x_event(XEvent* event, Display* display, unsigned long x_window);

// Local file names of a "text/uri-list": comment lines skipped, "file://" and the host part taken
// off, "%XY" escapes decoded. A malformed escape stays as it is written.
std::vector<std::string> parse_uri_list(const char* text, size_t length);

// Shows a text until the user closes the box; 0 for a null text or without a display.
int show_x11_message_box(const char* text);
