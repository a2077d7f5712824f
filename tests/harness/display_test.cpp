// The test run's display: an X server with GLX on which a context can draw and be read back.
// gtest first: Xlib defines Bool as a macro.
#include <gtest/gtest.h>

#include "kstest.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstring>

TEST(Display, GlxContextClearsAndReadsBack) {
    Display* dpy = kstest::open_display();
    ASSERT_NE(dpy, nullptr);

    int error_base = 0, event_base = 0;
    ASSERT_TRUE(glXQueryExtension(dpy, &error_base, &event_base)) << "the display has no GLX";

    // GLX_RGBA and GLX_DOUBLEBUFFER are flags that stand alone, while the sizes take the value
    // after them as a minimum; None ends the list.
    int attribs[] = {GLX_RGBA, GLX_RED_SIZE,   8,  GLX_GREEN_SIZE,   8,   GLX_BLUE_SIZE,
                     8,        GLX_DEPTH_SIZE, 24, GLX_DOUBLEBUFFER, None};
    XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), attribs);
    ASSERT_NE(vi, nullptr);

    Window root = RootWindow(dpy, vi->screen);
    XSetWindowAttributes swa{};
    // The chosen visual may differ from the root window's, and then a colormap inherited from the
    // parent would make XCreateWindow fail, so one is made for this visual.
    swa.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
    Window win =
        XCreateWindow(dpy, root, 0, 0, 64, 48, 0, vi->depth, InputOutput, vi->visual, CWColormap, &swa);
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(glXMakeCurrent(dpy, win, ctx));

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);

    glViewport(0, 0, 64, 48);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char px[4] = {0, 0, 0, 0};
    // Nothing swaps the buffers, so the cleared red is in the back buffer and has to be read from
    // there.
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);

    // The context is released first, so that it is no longer current when it and its window are
    // destroyed.
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, ctx);
    XDestroyWindow(dpy, win);
    XFreeColormap(dpy, swa.colormap);
    XFree(vi);
    XCloseDisplay(dpy);
}
