// An X window with a GLX visual, for the tests to give a GL context to: created on a display its
// owner keeps open, mapped and waited for unless asked otherwise.
#pragma once

#include "gpu/ksc_renderer.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace kstest {

class XGlWindow {
public:
    XGlWindow() = default;
    ~XGlWindow() { close(); }
    XGlWindow(const XGlWindow&) = delete;
    XGlWindow& operator=(const XGlWindow&) = delete;

    // `visual_attribs`: a glXChooseVisual list. False, with nothing made, when the display has no
    // such visual. A renderer later chooses its visual from the same request, so that its context
    // can be made current on this window.
    bool open(Display* display, int width, int height, const int* visual_attribs, bool map = true) {
        close();
        XVisualInfo* vi = glXChooseVisual(display, DefaultScreen(display), const_cast<int*>(visual_attribs));
        if (!vi) return false;
        display_ = display;
        visual_ = vi;
        Window root = RootWindow(display, vi->screen);
        colormap_ = XCreateColormap(display, root, vi->visual, AllocNone);
        XSetWindowAttributes swa{};
        swa.colormap = colormap_;
        swa.event_mask = StructureNotifyMask;
        window_ = XCreateWindow(display, root, 0, 0, static_cast<unsigned int>(width),
                                static_cast<unsigned int>(height), 0, vi->depth, InputOutput, vi->visual,
                                CWColormap | CWEventMask, &swa);
        xid_ = static_cast<unsigned int>(window_);
        if (map) {
            XMapWindow(display, window_);
            XEvent event;
            do {
                XNextEvent(display, &event);
            } while (event.type != MapNotify || event.xmap.window != window_);
        }
        return true;
    }

    // Releases the window before its display closes.
    void close() {
        if (!display_) return;
        if (visual_) XFree(visual_);
        if (window_) XDestroyWindow(display_, window_);
        if (colormap_) XFreeColormap(display_, colormap_);
        display_ = nullptr;
        visual_ = nullptr;
        window_ = 0;
        colormap_ = 0;
        xid_ = 0;
    }

    bool ok() const { return window_ != 0; }
    Display* display() const { return display_; }
    Window xwindow() const { return window_; }
    XVisualInfo* visual() const { return visual_; }
    // Where a render-window request points its native window.
    unsigned int* xid() { return &xid_; }

    // A render-window request for this window: its size, a GL version, 24 depth bits, no MSAA.
    ksc::RenderWindowData request(int width, int height, int gl_major, int gl_minor) {
        ksc::RenderWindowData r;
        r.native_display = display_;
        r.native_window = &xid_;
        r.width = width;
        r.height = height;
        r.gl_version_major = gl_major;
        r.gl_version_minor = gl_minor;
        r.depth_bits = 24;
        snprintf(r.msaa_mode, sizeof(r.msaa_mode), "%s", "Off");
        return r;
    }

private:
    Display* display_ = nullptr;
    XVisualInfo* visual_ = nullptr;
    Window window_ = 0;
    Colormap colormap_ = 0;
    unsigned int xid_ = 0;
};

} // namespace kstest
