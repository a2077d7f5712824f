// What the tests' own X client does with the player's windows: find a top-level window by its name
// and send it a key press.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace kstest {

// WM_NAME of a window; empty when it has none.
inline std::string window_name(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(d, w, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data)
        text.assign(reinterpret_cast<const char*>(data));
    if (data) XFree(data);
    return text;
}

// The first top-level window whose name holds `part` (is `part` with `exact`); 0 when none.
inline Window find_top_level_window(Display* d, const std::string& part, bool exact = false) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            const std::string name = window_name(d, children[i]);
            if (exact ? name == part : name.find(part) != std::string::npos) found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

// A key press of `keysym` sent to the window, as the server would deliver it.
inline void send_key_press(Display* d, Window w, KeySym keysym) {
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = d;
    key.xkey.window = w;
    key.xkey.root = DefaultRootWindow(d);
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(d, keysym);
    XSendEvent(d, w, False, KeyPressMask, &key);
    XFlush(d);
}

} // namespace kstest
