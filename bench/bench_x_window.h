// A mapped X window with a GLX visual, for the benchmarks to give a GL context to.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace bench {

struct XWindow {
    Display* display = nullptr;
    Window xwindow = 0;
    Colormap colormap = 0;
    unsigned int xid = 0; // where a render-window request points its native window

    // `attribs`: a glXChooseVisual list, which a renderer later chooses its visual from again.
    bool open(Display* on, const char* name, int width, int height, int* attribs) {
        display = on;
        XVisualInfo* vi = glXChooseVisual(display, DefaultScreen(display), attribs);
        if (!vi) {
            fprintf(stderr, "%s: no GLX visual\n", name);
            return false;
        }
        Window root = RootWindow(display, vi->screen);
        colormap = XCreateColormap(display, root, vi->visual, AllocNone);
        XSetWindowAttributes swa{};
        swa.colormap = colormap;
        swa.event_mask = StructureNotifyMask;
        xwindow = XCreateWindow(display, root, 0, 0, unsigned(width), unsigned(height), 0, vi->depth,
                                InputOutput, vi->visual, CWColormap | CWEventMask, &swa);
        XFree(vi);
        xid = static_cast<unsigned int>(xwindow);
        XStoreName(display, xwindow, name);
        XMapWindow(display, xwindow);
        XEvent event;
        do {
            XNextEvent(display, &event);
        } while (event.type != MapNotify || event.xmap.window != xwindow);
        return true;
    }

    // Before the display closes.
    void close() {
        if (!display) return;
        if (xwindow) XDestroyWindow(display, xwindow);
        if (colormap) XFreeColormap(display, colormap);
        xwindow = 0;
        colormap = 0;
        xid = 0;
        display = nullptr;
    }
};

} // namespace bench
