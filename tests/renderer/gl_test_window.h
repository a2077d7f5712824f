// An X window on the test display with an OpenGL renderer whose render window is created,
// initialised (its context current on the calling thread) and, unless asked otherwise, started.
// Include gtest before this header.
#pragma once

#include "kstest.h"
#include "kstest_x_window.h"

#include "renderer_opengl/ksc_renderer_opengl.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace kstest {

struct GLWindowOptions {
    int gl_major = 2;
    int gl_minor = 1;
    bool core_profile = false;
    bool forward_compatible = false;
    bool debug_context = false;
    int width = 64;
    int height = 48;
    int depth_bits = 24;
    const char* msaa_mode = "Off";
    bool start = true;
    ksc::RenderWindow* share_window = nullptr;
};

class GLTestWindow {
public:
    explicit GLTestWindow(const GLWindowOptions& options = GLWindowOptions()) {
        display_ = open_display();
        if (!display_) return;
        renderer_ = new ksc::RendererOpenGL;
        renderer_->initialize();
        Target* main = add_target(options);
        if (!main) return;
        window_ = main->window;
        initialized_ = main->initialized;
        start_requested_ = options.start;
        if (initialized_ && options.start) started_ = renderer_->start() == 1;
    }

    // The renderer goes first: its windows' contexts need the display and the X windows.
    ~GLTestWindow() {
        if (renderer_) {
            renderer_->stop();
            renderer_->terminate();
            delete renderer_;
        }
        if (!display_) return;
        targets_.clear();
        XCloseDisplay(display_);
    }

    GLTestWindow(const GLTestWindow&) = delete;
    GLTestWindow& operator=(const GLTestWindow&) = delete;

    // True when the window got its context and, if asked, the renderer started.
    bool ok() const { return initialized_ && (started_ || !start_requested_); }
    bool initialized() const { return initialized_; }
    bool started() const { return started_; }

    ksc::RendererOpenGL* renderer() const { return renderer_; }
    ksc::RenderWindow* window() const { return window_; }
    Display* display() const { return display_; }
    Window xwindow() const { return targets_.empty() ? 0 : targets_[0]->x.xwindow(); }
    ksc::RenderWindowData& request() { return targets_[0]->request; }

    // A further render window of the same renderer on its own X window of the same display,
    // initialised with the options (start is not used). Null when it got no context.
    ksc::RenderWindow* add_window(const GLWindowOptions& options) {
        Target* t = add_target(options);
        return t && t->initialized ? t->window : nullptr;
    }

    // The GLX context of a render window, to compare with glXGetCurrentContext.
    GLXContext context_of(ksc::RenderWindow* window) const {
        void* field = renderer_->render_window_opengl_get_ctx(window);
        return field ? *static_cast<GLXContext*>(field) : nullptr;
    }
    GLXContext context() const { return context_of(window_); }

private:
    struct Target {
        XGlWindow x;
        ksc::RenderWindowData request;
        ksc::RenderWindow* window = nullptr;
        bool initialized = false;
    };

    Target* add_target(const GLWindowOptions& o) {
        std::unique_ptr<Target> t(new Target);
        // The X window takes the visual the renderer chooses for the same request, so that the
        // context can be made current on it.
        int stencil = 32 - o.depth_bits;
        if (stencil > 8) stencil = 8;
        if (stencil < 0) stencil = 0;
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, o.depth_bits, GLX_STENCIL_SIZE, stencil,
                         None};
        if (!t->x.open(display_, o.width, o.height, attribs)) {
            ADD_FAILURE() << "no GLX visual with depth " << o.depth_bits << " for the test window";
            return nullptr;
        }

        t->window = renderer_->render_window_create();
        ksc::RenderWindowData& r = t->request;
        r.native_display = display_;
        r.native_window = t->x.xid();
        r.width = o.width;
        r.height = o.height;
        r.gl_version_major = o.gl_major;
        r.gl_version_minor = o.gl_minor;
        r.core_profile = o.core_profile;
        r.forward_compatible = o.forward_compatible;
        r.debug_context = o.debug_context;
        r.depth_bits = o.depth_bits;
        snprintf(r.msaa_mode, sizeof(r.msaa_mode), "%s", o.msaa_mode);
        t->initialized = renderer_->render_window_initialize(t->window, &r, o.share_window) == 1;
        targets_.push_back(std::move(t));
        return targets_.back().get();
    }

    Display* display_ = nullptr;
    std::vector<std::unique_ptr<Target>> targets_;
    ksc::RendererOpenGL* renderer_ = nullptr;
    ksc::RenderWindow* window_ = nullptr;
    bool start_requested_ = true;
    bool initialized_ = false;
    bool started_ = false;
};

} // namespace kstest
