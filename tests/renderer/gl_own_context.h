// A bare GLX window and context made current on the calling thread, for tests of GL-level code that
// runs before (or without) a started renderer. Include gtest before this header.
#pragma once

#include "kstest.h"
#include "kstest_x_window.h"

#include "renderer_opengl/internal/ksc_renderer_opengl_contexts.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace kstest {

class OwnGlContext {
public:
    // major 0: a legacy glXCreateContext context (Mesa gives its highest compatibility version).
    // Otherwise a versioned context through glXCreateContextAttribsARB with the profile bit given.
    bool open(int major = 0, int minor = 0, int profile_bit = 0, int flags = 0) {
        display_ = open_display();
        if (!display_) return false;
        int visual_attribs[] = {GLX_RGBA,
                                GLX_DOUBLEBUFFER,
                                GLX_RED_SIZE,
                                8,
                                GLX_GREEN_SIZE,
                                8,
                                GLX_BLUE_SIZE,
                                8,
                                GLX_DEPTH_SIZE,
                                24,
                                GLX_STENCIL_SIZE,
                                8,
                                None};
        if (!window_.open(display_, 320, 240, visual_attribs, false)) return false;
        XVisualInfo* vi = window_.visual();
        if (major == 0) {
            context_ = glXCreateContext(display_, vi, nullptr, True);
        } else {
            int fb_attribs[] = {GLX_RENDER_TYPE,
                                GLX_RGBA_BIT,
                                GLX_DRAWABLE_TYPE,
                                GLX_WINDOW_BIT,
                                GLX_DOUBLEBUFFER,
                                True,
                                GLX_DEPTH_SIZE,
                                24,
                                None};
            int count = 0;
            GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), fb_attribs, &count);
            auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
            if (configs && count > 0 && create) {
                int attribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                 major,
                                 GLX_CONTEXT_MINOR_VERSION_ARB,
                                 minor,
                                 GLX_CONTEXT_PROFILE_MASK_ARB,
                                 profile_bit,
                                 GLX_CONTEXT_FLAGS_ARB,
                                 flags,
                                 None};
                context_ = create(display_, configs[0], nullptr, True, attribs);
            }
            if (configs) XFree(configs);
        }
        // Made current as the engine does, so that the renderer knows the context.
        return context_ && ksc::gl_contexts::make_current(display_, window_.xwindow(), context_);
    }

    ~OwnGlContext() {
        if (!display_) return;
        ksc::gl_contexts::make_current(display_, None, nullptr);
        if (context_) {
            ksc::gl_contexts::forget(context_);
            glXDestroyContext(display_, context_);
        }
        window_.close();
        XCloseDisplay(display_);
    }

    Display* display() const { return display_; }

private:
    Display* display_ = nullptr;
    XGlWindow window_;
    GLXContext context_ = nullptr;
};

} // namespace kstest
