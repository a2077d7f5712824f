// What the X events of the demo's windows do: keys (for the engine window and the UI), mouse buttons,
// motion and wheel, size changes, close requests, the render threads' new-scene request, the
// clipboard and dropped files.
#include "kestrun_x_events.h"

#include "kestrun_demo.h"
#include "kestrun_demo_management.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"
#include "kestrun_x11.h"

#include "api/ui/ksl_api_imgui.h"
#include "api/utils/ksl_api_twbar.h"
#include "api/utils/ksl_api_utils_clipboard.h"
#include "api/scene/ksl_api_window.h"
#include "ksl_app_engine.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

namespace {

using S = KSLAPP_Settings;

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

// Another program destroyed one of the demo's windows: it is closed as a close request closes it, so
// its TERMINATE scripts run, and the main window's loss ends the run. The player's own destroys come
// for records already gone.
void window_destroyed(unsigned long x_window) {
    KSLAPP_Window* record = find_window_by_xwindow(x_window);
    if (!record) return;
    mark_window_lost(record);
    close_request(x_window);
}

bool is_ascii_char(unsigned long c) {
    return c >= 0x20 && c <= 0x7F;
}

// The UI gets the engine key code of the key typed in the window it serves, and on a press the
// character it typed when that is a plain one (not a control character such as Ctrl+A gives).
void forward_key_to_ui(const KSLAPP_Window* record, int key, KeySym sym, const char* text, bool down) {
    if (!record) return;
    int code = 0;
    bool served = false;
    kslapp_on_engine_window(record, [&](int id) {
        code = ksl_window3d_keyboard_convert_vk_to_kc(id, key);
        served = id != 0 && ksl_imgui_window_is_served(id);
    });
    // The UI answers the keys of the window it serves.
    if (!served) return;
    ksl_imgui_set_key(static_cast<unsigned>(code), down ? 1 : 0);
    if (down && is_ascii_char(sym) && is_ascii_char(static_cast<unsigned char>(text[0])))
        ksl_imgui_add_input_char(static_cast<unsigned>(sym));
}

void handle_key(XKeyEvent* e, unsigned long x_window, bool down) {
    char text[256] = {0};
    KeySym sym = 0;
    XLookupString(e, text, sizeof(text) - 1, &sym, nullptr);
    int key = static_cast<int>(sym);
    if (key >= 0x61 && key <= 0x7A) key -= 0x20;
    // The key goes to the keyboard of the window it was typed in, whichever thread renders that
    // window (this thread renders none of them, or another one); a window whose engine window is not
    // made yet drops it.
    const KSLAPP_Window* record = find_window_by_xwindow(x_window);
    if (record)
        kslapp_on_engine_window(record, [&](int id) {
            if (id != 0) ksl_window3d_keyboard_set_virtual_key_state(id, key, down ? 1 : 0);
        });
    forward_key_to_ui(record, key, sym, text, down);
    if (sym == 0xFFE3) g_run.ctrl_down = down;
    if (!down) return;
    if (sym == 0xFF1B && g_app->app_is_key_enabled(1)) close_request(x_window);
    if ((sym == 'R' || sym == 'r') && g_run.ctrl_down) g_run.reload_requested = true;
}

// The engine window has the focus while its X window has it; the record keeps the state for an
// engine window made later.
void set_focus(unsigned long x_window, bool focused) {
    KSLAPP_Window* record = find_window_by_xwindow(x_window);
    if (!record) return;
    record->x_focus = focused;
    kslapp_on_engine_window(record, [&](int id) {
        if (id != 0) g_app->core3d_window3d_set_focus_state(id, focused);
    });
}

// With the focus on whatever window the pointer is in (no window manager sets it), entering a window
// gives it the focus and leaving it takes the focus away; with the focus on a window, leaving that
// window changes nothing. X marks the crossings of the focus window or of the pointer's focus.
void handle_crossing(Display* display, const XCrossingEvent& c, unsigned long x_window) {
    if (c.mode != NotifyNormal || c.detail == NotifyInferior || !c.focus) return;
    if (c.type == EnterNotify) {
        set_focus(x_window, true);
        return;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == PointerRoot) set_focus(x_window, false);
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
    char msaa[64] = {0};
    int width = -1, height = -1, fullscreen = 0;
    g_run.new_scene.file = g_app->load_new_scene_get_filename();
    g_app->load_new_scene_get_data(nullptr, &width, &height, &fullscreen, msaa);
    g_app->load_new_scene_reset_data();
    msaa[sizeof(msaa) - 1] = 0;
    g_run.new_scene.width = width;
    g_run.new_scene.height = height;
    g_run.new_scene.msaa = msaa;
    g_run.new_scene.fullscreen = fullscreen != 0;
    g_run.new_scene_requested = true;
}

// Types offered by a drag: the type list property for more than three, else data words 2 to 4.
Atom find_uri_list_type(Display* display, const XClientMessageEvent& m, Atom uri_list) {
    const KSLAPP_XdndAtoms& xdnd = xdnd_atoms();
    if (m.data.l[1] & 1) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Atom found = 0;
        if (XGetWindowProperty(display, static_cast<Window>(m.data.l[0]), xdnd.XdndTypeList, 0, 1024, False,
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
    const KSLAPP_XdndAtoms& xdnd = xdnd_atoms();
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w || !xdnd.initialised) return;
    const Window source = static_cast<Window>(m.data.l[0]);
    if (m.message_type == xdnd.XdndEnter) {
        w->xdnd_source = source;
        w->xdnd_version = static_cast<int>(static_cast<unsigned long>(m.data.l[1]) >> 24);
        w->xdnd_type = 0;
        if (w->xdnd_version > KSLAPP_XDND_VERSION) return;
        w->xdnd_type = find_uri_list_type(display, m, w->uri_list_atom);
        return;
    }
    // Only the source that entered the window may go on with the drag.
    const bool from_source = w->xdnd_source != 0 && source == w->xdnd_source;
    if (m.message_type == xdnd.XdndPosition) {
        if (w->xdnd_version > KSLAPP_XDND_VERSION || !from_source) return;
        send_xdnd_message(display, source, xdnd.XdndStatus, static_cast<long>(x_window), w->xdnd_type ? 1 : 0,
                          0, 0,
                          w->xdnd_type && w->xdnd_version >= 2 ? static_cast<long>(xdnd.XdndActionCopy) : 0);
    } else if (m.message_type == xdnd.XdndDrop) {
        if (w->xdnd_version > KSLAPP_XDND_VERSION || !from_source) return;
        if (w->xdnd_type) {
            XConvertSelection(display, xdnd.XdndSelection, w->xdnd_type, xdnd.XdndSelection, x_window,
                              w->xdnd_version >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime);
        } else if (w->xdnd_version >= 2) {
            send_xdnd_message(display, source, xdnd.XdndFinished, static_cast<long>(x_window), 0, 0, 0, 0);
            w->xdnd_source = 0;
        }
    } else if (m.message_type == xdnd.XdndLeave) {
        if (from_source) w->xdnd_source = 0;
    }
}

void handle_drop_data(Display* display, const XSelectionEvent& e, unsigned long x_window) {
    const KSLAPP_XdndAtoms& xdnd = xdnd_atoms();
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w || !xdnd.initialised || e.property != xdnd.XdndSelection || !w->xdnd_source) return;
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
        send_xdnd_message(display, w->xdnd_source, xdnd.XdndFinished, static_cast<long>(x_window),
                          accepted ? 1 : 0, static_cast<long>(xdnd.XdndActionCopy), 0, 0);
    w->xdnd_source = 0;
}

// The scripts' clipboard text, which the player's window owns: requests for a text target get a
// copy taken under the clipboard's lock, others are refused.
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
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const bool text_target =
        r.target == utf8 || r.target == XA_STRING || r.target == XInternAtom(display, "TEXT", False);
    if (text_target && r.property != None) {
        const std::string text = ksl::api::clipboard_data_copy();
        const long room =
            (XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display)) *
                4 -
            256;
        if (long(text.size()) <= room) {
            XChangeProperty(display, r.requestor, r.property, r.target == utf8 ? utf8 : XA_STRING, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                            int(text.size()));
            reply.xselection.property = r.property;
        }
    }
    XSendEvent(display, r.requestor, True, NoEventMask, &reply);
}

} // namespace

int resize_window_by_xwindow(unsigned long x_window, int width, int height) {
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w) return 0;
    g_run.demo->request_window_resize(w, width, height);
    return 1;
}

int mouse_button_by_xwindow(unsigned long x_window, int button, bool pressed, int x, int y) {
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w) return 0;
    if (pressed)
        g_run.demo->forward_mouse_down(w, button, x, y, 0);
    else
        g_run.demo->forward_mouse_up(w, button, x, y, 0);
    return 1;
}

int mouse_move_by_xwindow(unsigned long x_window, int x, int y) {
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w) return 0;
    g_run.demo->forward_mouse_move(w, x, y, 0);
    return 1;
}

int mouse_wheel_by_xwindow(unsigned long x_window, int x, int y, int delta) {
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w) return 0;
    g_run.demo->forward_mouse_wheel(w, x, y, delta, 0);
    return 1;
}

void handle_x_event(XEvent* event, Display* display, unsigned long x_window) {
    if (!event || !display) return;
    // A tweak bar that takes the event ends its handling here.
    if (ksl_twbar_process_messages(event)) return;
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
    case FocusIn:
    case FocusOut:
        // The focus moving into a window inside this one leaves it in this one.
        if (event->type == FocusIn || event->xfocus.detail != NotifyInferior)
            set_focus(x_window, event->type == FocusIn);
        break;
    case EnterNotify:
    case LeaveNotify:
        handle_crossing(display, event->xcrossing, x_window);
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
    case DestroyNotify:
        window_destroyed(event->xdestroywindow.window);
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
    case SelectionClear:
        // Another client took the clipboard: the scripts' text is forgotten.
        ksl_utils_clipboard_set_data("");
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
