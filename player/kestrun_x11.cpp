#include "kestrun_x11.h"

#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"

#include "api/utils/ksl_api_utils_clipboard.h"
#include "ksl_app_engine.h"

#include "base/ksc_repeated_line.h"
#include "base/ksc_x_connection.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

using S = KSLAPP_Settings;

bool names_a_lost_drawable(const XErrorEvent* e) {
    // GLX reports a lost drawable with an error code of its own, above the core protocol's.
    return e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code >= 128;
}

// A request the server refuses every frame (a window larger than it allows) would fill the log with
// the same line: each kind of error is told once, then counted and told with its count at most once
// every ten seconds.
constexpr uint64_t kXErrorSummaryPeriodUs = 10000000;

ksc::RepeatedLine& x_error_repeats(const XErrorEvent* e) {
    static std::mutex lock;
    // Never freed: a render thread may meet an X error while the process ends.
    static auto* kinds = new std::map<unsigned, std::unique_ptr<ksc::RepeatedLine>>;
    const unsigned kind = (unsigned(e->error_code) << 16) | (unsigned(e->request_code) << 8) | e->minor_code;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<ksc::RepeatedLine>& repeats = (*kinds)[kind];
    if (!repeats) repeats.reset(new ksc::RepeatedLine(kXErrorSummaryPeriodUs));
    return *repeats;
}

// Xlib's default handler ends the process at the first error, so one window destroyed by another
// program ended the whole run. The error is logged instead; a lost window is closed by its render
// thread and the main loop.
int on_x_error(Display* display, XErrorEvent* e) {
    // The handler runs on any thread holding a display's lock: it never walks the demo's window list,
    // which the main thread changes; it notes the lost window, which the render threads ask after.
    uint64_t untold = 0, seconds = 0;
    if (names_a_lost_drawable(e) && e->resourceid) {
        if (!note_lost_x_window(e->resourceid))
            return 0; // already told: drawing into it until the thread stops says nothing new
    } else if (!x_error_repeats(e).due(&untold, &seconds)) {
        return 0;
    }
    char text[256] = {0};
    XGetErrorText(display, e->error_code, text, sizeof(text));
    char line[512] = {0};
    const int n =
        snprintf(line, sizeof(line), "*** X error: %s (request %u.%u, resource 0x%lx)", text,
                 static_cast<unsigned>(e->request_code), static_cast<unsigned>(e->minor_code), e->resourceid);
    const size_t used = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof(line) - 1);
    if (untold)
        snprintf(line + used, sizeof(line) - used, ": %llu more in the last %llu s.",
                 static_cast<unsigned long long>(untold), static_cast<unsigned long long>(seconds));
    else
        snprintf(line + used, sizeof(line) - used, ".");
    if (g_app)
        g_app->tracef_error("%s", line);
    else
        fprintf(stderr, "%s\n", line);
    return 0;
}

KSLAPP_LostXConnection g_on_lost_connection = nullptr;

// Xlib ends the process when this handler returns, and its exit ran the GL library's destructors
// while render threads still drew. The first thread to meet the lost connection ends the run here;
// any other one that meets it waits for that end.
int on_x_io_error(Display* display) {
    static std::atomic<bool> ending{false};
    if (!ending.exchange(true) && g_on_lost_connection)
        g_on_lost_connection(display ? DisplayString(display) : "");
    for (;;)
        pause();
}

KSLAPP_XdndAtoms g_xdnd;

// An RGBA double-buffered visual with 8 bits a colour and a depth buffer, whatever the scene asks:
// the engine window's context chooses its own.
int kWindowVisual[] = {GLX_RGBA,
                       GLX_DOUBLEBUFFER,
                       GLX_RED_SIZE,
                       8,
                       GLX_GREEN_SIZE,
                       8,
                       GLX_BLUE_SIZE,
                       8,
                       GLX_DEPTH_SIZE,
                       16,
                       GLX_SAMPLES,
                       0,
                       None};

// Whether a window manager runs that says it takes the fullscreen state of a window.
bool window_manager_takes_fullscreen(Display* display, Window root) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || wanted == None) return false;
    const auto read_property = [&](Atom property, Atom type, long length, unsigned long* count) {
        Atom actual = None;
        int format = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        *count = 0;
        if (XGetWindowProperty(display, root, property, 0, length, False, type, &actual, &format, count,
                               &left, &data) != Success ||
            actual != type || format != 32) {
            if (data) XFree(data);
            *count = 0;
            return static_cast<unsigned char*>(nullptr);
        }
        return data;
    };
    unsigned long count = 0;
    unsigned char* wm = read_property(check, XA_WINDOW, 1, &count);
    const bool has_wm = wm && count == 1;
    if (wm) XFree(wm);
    if (!has_wm) return false;
    unsigned char* atoms = read_property(supported, XA_ATOM, 4096, &count);
    bool takes = false;
    for (unsigned long i = 0; atoms && i < count && !takes; ++i)
        takes = reinterpret_cast<const Atom*>(atoms)[i] == wanted;
    if (atoms) XFree(atoms);
    return takes;
}

void fill_xdnd_state(Display* display, Window root) {
    static const char* const names[] = {
        "XdndAware",         "XdndSelection",  "XdndEnter",      "XdndLeave",
        "XdndPosition",      "XdndDrop",       "XdndFinished",   "XdndStatus",
        "XdndActionCopy",    "XdndActionMove", "XdndActionLink", "XdndActionAsk",
        "XdndActionPrivate", "XdndTypeList",   "XdndActionList", "XdndActionDescription"};
    Atom* atoms[] = {&g_xdnd.XdndAware,         &g_xdnd.XdndSelection,
                     &g_xdnd.XdndEnter,         &g_xdnd.XdndLeave,
                     &g_xdnd.XdndPosition,      &g_xdnd.XdndDrop,
                     &g_xdnd.XdndFinished,      &g_xdnd.XdndStatus,
                     &g_xdnd.XdndActionCopy,    &g_xdnd.XdndActionMove,
                     &g_xdnd.XdndActionLink,    &g_xdnd.XdndActionAsk,
                     &g_xdnd.XdndActionPrivate, &g_xdnd.XdndTypeList,
                     &g_xdnd.XdndActionList,    &g_xdnd.XdndActionDescription};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        *atoms[i] = XInternAtom(display, names[i], False);
    g_xdnd.display = display;
    g_xdnd.root = root;
    g_xdnd.version = KSLAPP_XDND_VERSION;
    g_xdnd.initialised = true;
}

} // namespace

bool open_player_display(std::string* why) {
    if (g_run.x_display) return true;
    const S& s = g_settings;
    const char* environment = getenv("DISPLAY");
    const bool named = !s.x_display_name.empty();
    const std::string name = named ? s.x_display_name : environment ? environment : "";
    std::string reason;
    if (name.empty()) {
        reason = "no X display is named: DISPLAY is not set and no /x_display_name was given";
    } else {
        const std::string display_text =
            "the X display " + name + (named ? " (/x_display_name)" : " (DISPLAY)");
        Display* display = ksc::x_open_display(name.c_str());
        int error_base = 0, event_base = 0;
        XVisualInfo* vi = nullptr;
        if (!display)
            reason = display_text + " cannot be opened: no X server answers there, or it refused the player";
        else if (!glXQueryExtension(display, &error_base, &event_base))
            reason = display_text + " has no GLX extension, which an OpenGL window needs";
        else if (!(vi = glXChooseVisual(display, DefaultScreen(display), kWindowVisual)))
            reason = display_text +
                     " offers no RGBA double-buffered visual with 8 bits a colour and a depth buffer";
        if (vi) XFree(vi);
        if (reason.empty()) {
            // Whatever else opens the default display (message boxes, the desktop tools, the GL text's
            // library, programs the player starts) opens this one.
            if (named) setenv("DISPLAY", DisplayString(display), 1);
            g_run.x_display = display;
        } else if (display) {
            ksc::x_close_display(display);
        }
    }
    if (!reason.empty()) {
        if (why) *why = reason;
        return false;
    }
    // The scripts' clipboard is owned and served on this connection.
    ksl_utils_x11_set_global_display(g_run.x_display);
    // A held key repeats as presses alone: repeats as releases and presses would reach the
    // frames as taps, each shown (ksc::InputChanges).
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(g_run.x_display, True, &detectable);
    // Read once per connection: the render threads of the windows made so far read it to wake
    // their windows while later windows are made.
    g_run.wm_delete_window = XInternAtom(g_run.x_display, "WM_DELETE_WINDOW", False);
    return true;
}

int create_x_window(KSLAPP_Window* record, int width, int height, int x, int y, bool fullscreen,
                    bool map_now) {
    if (!record) return 0;
    std::string why;
    if (!open_player_display(&why)) {
        g_app->tracef_error("*** Cannot open display: %s.", why.c_str());
        return 0;
    }
    Display* display = g_run.x_display;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    g_app->tracef("Display size: width=%d, height=%d", DisplayWidth(display, screen),
                  DisplayHeight(display, screen));
    x = x > 0 ? x : 0;
    y = y > 0 ? y : 0;
    // Without a window manager that takes the fullscreen state, nobody else would make the window
    // cover the screen.
    if (fullscreen && !window_manager_takes_fullscreen(display, root)) {
        x = y = 0;
        width = DisplayWidth(display, screen);
        height = DisplayHeight(display, screen);
    }
    XVisualInfo* vi = glXChooseVisual(display, screen, kWindowVisual);
    if (!vi) {
        g_app->tracef_error("%s", "No RGBA double-buffered visual with a depth buffer on this display.");
        return 0;
    }
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(display, root, vi->visual, AllocNone);
    swa.background_pixel = 0;
    swa.border_pixel = 0;
    // The focus and crossing events tell which window has the keyboard focus.
    swa.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     ExposureMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask | LeaveWindowMask;
    const Window window =
        XCreateWindow(display, root, x, y, static_cast<unsigned>(width > 0 ? width : 1),
                      static_cast<unsigned>(height > 0 ? height : 1), 0, vi->depth, InputOutput, vi->visual,
                      CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &swa);
    XFree(vi);
    if (!g_xdnd.initialised || g_xdnd.display != display) fill_xdnd_state(display, root);
    record->uri_list_atom = XInternAtom(display, "text/uri-list", False);
    const unsigned long version = KSLAPP_XDND_VERSION;
    XChangeProperty(display, window, g_xdnd.XdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    Atom protocols[] = {static_cast<Atom>(g_run.wm_delete_window)};
    XSetWMProtocols(display, window, protocols, 1);
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetNormalHints(display, window, &hints);
    if (fullscreen) {
        XMapRaised(display, window);
        XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XGrabPointer(display, window, True, ButtonPressMask, GrabModeAsync, GrabModeAsync, window, None,
                     CurrentTime);
    } else {
        const char* name = "Dunmora Kestrun - Scriptable Proto-Engine (Lua, Python, GLSL, OpenGL, Vulkan)";
        XSetStandardProperties(display, window, name, name, None, nullptr, 0, nullptr);
        XMapRaised(display, window);
    }
    if (map_now) {
        XMapWindow(display, window);
        XFlush(display);
    }
    if (fullscreen) {
        send_fullscreen_state(window, true);
        g_run.fullscreen_active = true;
    }
    record->x_window = window;
    // The server keeps 16 bits of a side and may give the window another size than asked: the
    // record takes the size the window has, so that frames and pictures of it agree with the server.
    Window root_back = 0;
    int x_back = 0, y_back = 0;
    unsigned width_back = 0, height_back = 0, border = 0, depth = 0;
    if (XGetGeometry(display, window, &root_back, &x_back, &y_back, &width_back, &height_back, &border,
                     &depth)) {
        record->width = static_cast<int>(width_back);
        record->height = static_cast<int>(height_back);
    } else {
        record->width = width;
        record->height = height;
    }
    return 1;
}

KSLAPP_Window* new_window_record() {
    return new KSLAPP_Window;
}

int create_window_for_record(KSLAPP_Window* record, int width, int height, int x, int y, bool fullscreen,
                             const char* shared_window_name, bool map_now) {
    if (!record) return 0;
    // The window's own size when it was made, else the size asked.
    if (!create_x_window(record, width, height, x, y, fullscreen, map_now)) {
        record->width = width;
        record->height = height;
    }
    record->set_shared_window_name(shared_window_name);
    record->fullscreen = fullscreen;
    return 1;
}

KSLAPP_Window* create_window_record(int width, int height, int x, int y, bool fullscreen,
                                    const char* shared_window_name, bool map_now) {
    KSLAPP_Window* record = new_window_record();
    create_window_for_record(record, width, height, x, y, fullscreen, shared_window_name, map_now);
    record->creator_thread = pthread_self();
    return record;
}

int destroy_x_window(KSLAPP_Window* record) {
    if (!record || !g_run.x_display || !record->x_window) return 0;
    if (g_run.fullscreen_active) {
        send_fullscreen_state(record->x_window, false);
        g_run.fullscreen_active = false;
    }
    if (!record->x_window_gone) {
        XDestroyWindow(g_run.x_display, record->x_window);
        XFlush(g_run.x_display);
    }
    forget_lost_x_window(record->x_window);
    record->x_window = 0;
    return 1;
}

void install_x_error_handler(KSLAPP_LostXConnection on_lost_connection) {
    g_on_lost_connection = on_lost_connection;
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
}

int free_window_record(KSLAPP_Window* record) {
    if (!record) return 0;
    if (record == g_run.main_window) g_run.main_window = nullptr;
    destroy_x_window(record);
    record->x_window = 0;
    delete record;
    return 1;
}

void send_fullscreen_state(unsigned long window, bool on) {
    Display* display = g_run.x_display;
    if (!display) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.send_event = True;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
}

int get_window_position(unsigned long window, int* x_out, int* y_out) {
    if (!window) return 0;
    if (x_out) *x_out = -1;
    if (y_out) *y_out = -1;
    return 1;
}

void* return_handle(void* pointer) {
    return pointer;
}

const KSLAPP_XdndAtoms& xdnd_atoms() {
    return g_xdnd;
}
