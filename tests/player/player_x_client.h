// What the tests' own X client does with the player's windows: find a top-level window by its name,
// wait for it to render, and send it a key press, client messages and the window manager's close
// request; and keys typed through the XTEST extension as a user types them.
#pragma once

#include "kstest_wait.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// A key of the test display's keyboard pressed or released as the user would (through XTEST), with
// Shift where the key symbol needs it. The keys go to the window that has the input focus.
inline void fake_key(Display* d, KeySym sym, bool down) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    if (shifted && down) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    if (shifted && !down) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XFlush(d);
}

inline void type_text(Display* d, const std::string& text) {
    for (char c : text) {
        fake_key(d, static_cast<KeySym>(static_cast<unsigned char>(c)), true);
        fake_key(d, static_cast<KeySym>(static_cast<unsigned char>(c)), false);
    }
}

// The player's window of this demo title once its title bar shows the frame rate; 0 when it did not
// within `timeout_ms`.
inline Window wait_for_rendering_window(Display* d, const std::string& title, int timeout_ms = 20000) {
    Window w = 0;
    const bool rendering = wait_until(
        [&] {
            w = find_top_level_window(d, title + " | Kestrun Player 0.46.0.0 | ");
            return w && window_name(d, w).find("FPS (") != std::string::npos;
        },
        timeout_ms);
    return rendering ? w : 0;
}

// The player's window of this demo title once it is shown; 0 when it was not within `timeout_ms`. A
// window on a render timer never shows the rate in its title: its frames are seen by what they do.
inline Window wait_for_window(Display* d, const std::string& title, int timeout_ms = 20000) {
    Window w = 0;
    wait_until(
        [&] {
            w = find_top_level_window(d, title + " | Kestrun Player 0.46.0.0 | ");
            return w != 0;
        },
        timeout_ms);
    return w;
}

// A client message of 32-bit words for the window, as another client sends it.
inline XEvent client_message(Window target, Atom type, long w0, long w1 = 0, long w2 = 0, long w3 = 0,
                             long w4 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    const long words[5] = {w0, w1, w2, w3, w4};
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = words[i];
    return e;
}

// The window manager's close request (its close button) for the window.
inline XEvent close_request(Display* d, Window target) {
    return client_message(target, XInternAtom(d, "WM_PROTOCOLS", False),
                          static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)));
}

// The event sent to the window with no event mask, as a client message goes.
inline void send_event(Display* d, Window target, XEvent e) {
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

inline void send_client_message(Display* d, Window target, Atom type, long w0, long w1 = 0, long w2 = 0,
                                long w3 = 0, long w4 = 0) {
    send_event(d, target, client_message(target, type, w0, w1, w2, w3, w4));
}

inline void send_close_request(Display* d, Window target) {
    send_event(d, target, close_request(d, target));
}

} // namespace kstest
