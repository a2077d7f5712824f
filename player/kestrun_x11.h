// The player's window-system layer on X11: the X windows of the demo's window records on one shared
// display connection, and the drag-and-drop atoms of that connection. What the windows' events do is
// in kestrun_x_events.h.
#pragma once

#include <string>

typedef struct _XDisplay Display;

struct KSLAPP_Window;

// The drag-and-drop protocol version the player announces and takes.
constexpr int KSLAPP_XDND_VERSION = 5;

// Opens the shared display connection unless it is open: the display /x_display_name names, else
// $DISPLAY. False, with why in `why`, when no display is named, none can be opened there, or its
// server has no GLX or no visual an OpenGL window needs.
bool open_player_display(std::string* why);

// The X window of a record; the record's width and height become the size the server gave it. A
// fullscreen window covers the screen also where no window manager takes the fullscreen state.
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

// Ends the process after the connection to the X server named was lost; never returns.
using KSLAPP_LostXConnection = void (*)(const char* display_name);

// Installs the process's X error handlers: an error is logged, never ends the process; an error that
// names a window that cannot be drawn into any more (destroyed by another client) marks it lost. A
// lost connection to the X server ends the process through `on_lost_connection`, called once.
void install_x_error_handler(KSLAPP_LostXConnection on_lost_connection);
int get_window_position(unsigned long window, int* x_out, int* y_out);
void* return_handle(void* pointer);

// The drag-and-drop atoms of one display connection, interned on the first window creation.
struct KSLAPP_XdndAtoms {
    bool initialised = false;
    Display* display = nullptr;
    unsigned long root = 0;
    unsigned long XdndAware = 0, XdndSelection = 0, XdndEnter = 0, XdndLeave = 0, XdndPosition = 0,
                  XdndDrop = 0, XdndFinished = 0, XdndStatus = 0, XdndActionCopy = 0, XdndActionMove = 0,
                  XdndActionLink = 0, XdndActionAsk = 0, XdndActionPrivate = 0, XdndTypeList = 0,
                  XdndActionList = 0, XdndActionDescription = 0;
    int version = KSLAPP_XDND_VERSION;
};
const KSLAPP_XdndAtoms& xdnd_atoms();
