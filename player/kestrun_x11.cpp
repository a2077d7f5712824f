#include "kestrun_x11.h"

#include "kestrun_app.h"
#include "kestrun_demo_management.h"
#include "kestrun_main_loop.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"

#include "ksl_app_engine.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

using S = KSLAPP_Settings;

// The drag-and-drop atoms of one display connection, interned on the first window creation.
struct XdndState {
    bool initialised = false;
    Display* display = nullptr;
    Window root = 0;
    Atom XdndAware, XdndSelection, XdndEnter, XdndLeave, XdndPosition, XdndDrop, XdndFinished, XdndStatus,
        XdndActionCopy, XdndActionMove, XdndActionLink, XdndActionAsk, XdndActionPrivate, XdndTypeList,
        XdndActionList, XdndActionDescription;
    int version = KSLAPP_XDND_VERSION;
};

XdndState g_xdnd;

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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XY" decoded where X and Y are hexadecimal digits; anything else is kept as it stands.
std::string decode_escapes(const char* begin, const char* end) {
    std::string out;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '%' && end - p >= 3) {
            const int hi = hex_value(p[1]), lo = hex_value(p[2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                p += 2;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

void send_xdnd_message(Display* display, Window target, Atom type, long w0, long w1, long w2, long w3,
                       long w4) {
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.display = display;
    m.xclient.window = target;
    m.xclient.message_type = type;
    m.xclient.format = 32;
    m.xclient.data.l[0] = w0;
    m.xclient.data.l[1] = w1;
    m.xclient.data.l[2] = w2;
    m.xclient.data.l[3] = w3;
    m.xclient.data.l[4] = w4;
    XSendEvent(display, target, False, NoEventMask, &m);
    XFlush(display);
}

void close_request(unsigned long x_window) {
    const S& s = g_settings;
    KSLAPP_Window* record = find_window_by_xwindow(x_window);
    if (s.threaded_rendering && record && record != g_run.main_window)
        close_window_by_xwindow(x_window);
    else
        request_quit(record);
}

void handle_key(XKeyEvent* e, unsigned long x_window, bool down) {
    char text[256] = {0};
    KeySym sym = 0;
    XLookupString(e, text, sizeof(text) - 1, &sym, nullptr);
    int key = static_cast<int>(sym);
    if (key >= 0x61 && key <= 0x7A) key -= 0x20;
    g_app->keyboard_set_virtual_key_state_current_wind3d(key, down ? 1 : 0);
    if (sym == 0xFFE3) g_run.ctrl_down = down;
    if (!down) return;
    if (sym == 0xFF1B && g_app->app_is_key_enabled(1)) close_request(x_window);
    if ((sym == 'R' || sym == 'r') && g_run.ctrl_down) g_run.reload_requested = true;
}

// Each window keeps its own last size: a size one window had says nothing about another.
void handle_size(unsigned long x_window, int width, int height) {
    KSLAPP_Window* record = find_window_by_xwindow(x_window);
    if (!record || (width == record->last_event_width && height == record->last_event_height)) return;
    record->last_event_width = width;
    record->last_event_height = height;
    resize_window_by_xwindow(x_window, width, height);
}

void handle_new_scene_request() {
    char file[1024] = {0};
    char msaa[64] = {0};
    int width = -1, height = -1, fullscreen = 0;
    g_app->load_new_scene_get_data(file, &width, &height, &fullscreen, msaa);
    g_app->load_new_scene_reset_data();
    file[sizeof(file) - 1] = 0;
    msaa[sizeof(msaa) - 1] = 0;
    g_run.new_scene.file = file;
    g_run.new_scene.width = width;
    g_run.new_scene.height = height;
    g_run.new_scene.msaa = msaa;
    g_run.new_scene.fullscreen = fullscreen != 0;
    g_run.new_scene_requested = true;
}

// Types offered by a drag: the type list property for more than three, else data words 2 to 4.
Atom find_uri_list_type(Display* display, const XClientMessageEvent& m, Atom uri_list) {
    if (m.data.l[1] & 1) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Atom found = 0;
        if (XGetWindowProperty(display, static_cast<Window>(m.data.l[0]), g_xdnd.XdndTypeList, 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count && !found; ++i)
                if (atoms[i] == uri_list) found = uri_list;
        }
        if (data) XFree(data);
        return found;
    }
    for (int i = 2; i <= 4; ++i)
        if (static_cast<Atom>(m.data.l[i]) == uri_list) return uri_list;
    return 0;
}

void handle_xdnd(Display* display, const XClientMessageEvent& m, unsigned long x_window) {
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w || !g_xdnd.initialised) return;
    const Window source = static_cast<Window>(m.data.l[0]);
    if (m.message_type == g_xdnd.XdndEnter) {
        w->xdnd_source = source;
        w->xdnd_version = static_cast<int>(static_cast<unsigned long>(m.data.l[1]) >> 24);
        w->xdnd_type = 0;
        if (w->xdnd_version > KSLAPP_XDND_VERSION) return;
        w->xdnd_type = find_uri_list_type(display, m, w->uri_list_atom);
        return;
    }
    // Only the source that entered the window may go on with the drag.
    const bool from_source = w->xdnd_source != 0 && source == w->xdnd_source;
    if (m.message_type == g_xdnd.XdndPosition) {
        if (w->xdnd_version > KSLAPP_XDND_VERSION || !from_source) return;
        send_xdnd_message(
            display, source, g_xdnd.XdndStatus, static_cast<long>(x_window), w->xdnd_type ? 1 : 0, 0, 0,
            w->xdnd_type && w->xdnd_version >= 2 ? static_cast<long>(g_xdnd.XdndActionCopy) : 0);
    } else if (m.message_type == g_xdnd.XdndDrop) {
        if (w->xdnd_version > KSLAPP_XDND_VERSION || !from_source) return;
        if (w->xdnd_type) {
            XConvertSelection(display, g_xdnd.XdndSelection, w->xdnd_type, g_xdnd.XdndSelection, x_window,
                              w->xdnd_version >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime);
        } else if (w->xdnd_version >= 2) {
            send_xdnd_message(display, source, g_xdnd.XdndFinished, static_cast<long>(x_window), 0, 0, 0, 0);
            w->xdnd_source = 0;
        }
    } else if (m.message_type == g_xdnd.XdndLeave) {
        if (from_source) w->xdnd_source = 0;
    }
}

void handle_drop_data(Display* display, const XSelectionEvent& e, unsigned long x_window) {
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w || !g_xdnd.initialised || e.property != g_xdnd.XdndSelection || !w->xdnd_source) return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool accepted = false;
    if (XGetWindowProperty(display, e.requestor, e.property, 0, 0x7FFFFFFF, False, e.target, &type, &format,
                           &count, &after, &data) == Success &&
        data && count > 0 && format == 8) {
        std::vector<std::string> names = parse_uri_list(reinterpret_cast<const char*>(data), count);
        accepted = !names.empty();
        clear_dropped_files();
        g_run.dropped_files = std::move(names);
    }
    if (data) XFree(data);
    // Bit 0 of word 1 is what the source reads as "accepted"; a byte count would say no for every even
    // length.
    if (w->xdnd_version >= 2)
        send_xdnd_message(display, w->xdnd_source, g_xdnd.XdndFinished, static_cast<long>(x_window),
                          accepted ? 1 : 0, static_cast<long>(g_xdnd.XdndActionCopy), 0, 0);
    w->xdnd_source = 0;
}

// The player never owns a clipboard text here: requests are answered with no data.
void handle_selection_request(Display* display, const XSelectionRequestEvent& r) {
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    if (r.selection != clipboard) return;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = r.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.property = None;
    reply.xselection.time = r.time;
    XSendEvent(display, r.requestor, True, NoEventMask, &reply);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (true) {
        const size_t next = text.find("\r\n", at);
        lines.push_back(
            text.substr(at, next == std::string::npos ? std::string::npos : next - at).substr(0, 255));
        if (next == std::string::npos) break;
        at = next + 2;
    }
    return lines;
}

} // namespace

int create_x_window(KSLAPP_Window* record, int width, int height, int x, int y, bool fullscreen,
                    bool map_now) {
    if (!record) return 0;
    S& s = g_settings;
    if (!g_run.x_display) {
        g_run.x_display = XOpenDisplay(s.x_display_name.empty() ? nullptr : s.x_display_name.c_str());
        if (!g_run.x_display) {
            g_app->tracef("%s", "Cannot open display!");
            return 0;
        }
    }
    Display* display = g_run.x_display;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    g_app->tracef("Display size: width=%d, height=%d", DisplayWidth(display, screen),
                  DisplayHeight(display, screen));
    g_run.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    x = x > 0 ? x : 0;
    y = y > 0 ? y : 0;
    int attribs[] = {GLX_RGBA,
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
    XVisualInfo* vi = glXChooseVisual(display, screen, attribs);
    if (!vi) {
        g_app->tracef_error("%s", "No RGBA double-buffered visual with a depth buffer on this display.");
        return 0;
    }
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(display, root, vi->visual, AllocNone);
    swa.background_pixel = 0;
    swa.border_pixel = 0;
    swa.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     ExposureMask | StructureNotifyMask;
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
    return 1;
}

KSLAPP_Window* new_window_record() {
    return new KSLAPP_Window;
}

int create_window_for_record(KSLAPP_Window* record, int width, int height, int x, int y, bool fullscreen,
                             const char* shared_window_name, bool map_now) {
    if (!record) return 0;
    create_x_window(record, width, height, x, y, fullscreen, map_now);
    record->set_shared_window_name(shared_window_name);
    record->width = width;
    record->height = height;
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
    XDestroyWindow(g_run.x_display, record->x_window);
    XFlush(g_run.x_display);
    record->x_window = 0;
    return 1;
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

void handle_x_event(XEvent* event, Display* display, unsigned long x_window) {
    if (!event || !display) return;
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
        handle_key(&event->xkey, x_window, event->type == KeyPress);
        break;
    case ButtonPress:
    case ButtonRelease: {
        const bool down = event->type == ButtonPress;
        const XButtonEvent& b = event->xbutton;
        if (b.button == 1 || b.button == 3)
            mouse_button_by_xwindow(x_window, b.button == 1 ? 1 : 2, down, b.x, b.y);
        else if (down && (b.button == 4 || b.button == 5))
            mouse_wheel_by_xwindow(x_window, b.x, b.y, b.button == 4 ? 1 : -1);
        break;
    }
    case MotionNotify:
        mouse_move_by_xwindow(x_window, event->xmotion.x, event->xmotion.y);
        break;
    case Expose: {
        // A closed window's X window is gone while its last events may still be queued.
        XWindowAttributes attributes{};
        if (find_window_by_xwindow(x_window) && XGetWindowAttributes(display, x_window, &attributes))
            handle_size(x_window, attributes.width, attributes.height);
        break;
    }
    case ConfigureNotify:
        handle_size(x_window, event->xconfigure.width, event->xconfigure.height);
        break;
    case ClientMessage: {
        const XClientMessageEvent& m = event->xclient;
        if (m.message_type == static_cast<Atom>(KSLAPP_NEW_SCENE_MESSAGE))
            handle_new_scene_request();
        else if (m.format == 32 && static_cast<unsigned long>(m.data.l[0]) == g_run.wm_delete_window &&
                 g_run.wm_delete_window)
            close_request(x_window);
        else
            handle_xdnd(display, m, x_window);
        break;
    }
    case SelectionRequest:
        handle_selection_request(display, event->xselectionrequest);
        break;
    case SelectionNotify:
        handle_drop_data(display, event->xselection, x_window);
        break;
    default:
        break;
    }
}

std::vector<std::string> parse_uri_list(const char* text, size_t length) {
    std::vector<std::string> names;
    if (!text) return names;
    const char* end = text + length;
    const char* line = text;
    while (line < end) {
        const char* stop = line;
        while (stop < end && *stop && *stop != '\r' && *stop != '\n')
            ++stop;
        const char* begin = line;
        const size_t size = static_cast<size_t>(stop - line);
        if (size > 0 && *begin != '#') {
            static const char prefix[] = "file://";
            const size_t prefix_size = sizeof(prefix) - 1;
            if (size >= prefix_size && strncmp(begin, prefix, prefix_size) == 0) {
                begin += prefix_size;
                while (begin < stop && *begin != '/')
                    ++begin; // the host part
            }
            if (begin < stop) names.push_back(decode_escapes(begin, stop));
        }
        if (stop < end && !*stop) break;
        line = stop + 1;
    }
    return names;
}

int show_x11_message_box(const char* text) {
    if (!text) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 2, 10, 300, 400, 1,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, ExposureMask | KeyPressMask);
    XStoreName(display, window, KSLAPP_PLAYER_NAME);
    XMapWindow(display, window);
    Atom close_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &close_atom, 1);
    const std::vector<std::string> lines = split_lines(text);
    for (bool open = true; open;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == Expose) {
            int y = 20;
            for (const std::string& line : lines) {
                XDrawString(display, window, DefaultGC(display, screen), 10, y, line.c_str(),
                            static_cast<int>(line.size()));
                y += 15;
            }
        } else if (e.type == KeyPress || (e.type == ClientMessage && e.xclient.format == 32 &&
                                          static_cast<Atom>(e.xclient.data.l[0]) == close_atom)) {
            open = false;
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 1;
}
