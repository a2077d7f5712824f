// What the drawing benchmarks share: an X window with the kernel's OpenGL renderer on it (vsync off)
// and a frames-per-second measurement of a frame function.
#pragma once

#include "ksc_kernel.h"
#include "ksc_renderer_opengl.h"
#include "kstest_x_window.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace bench {

struct GlWindow {
    Display* display = nullptr;
    kstest::XGlWindow x;
    ksc::RendererOpenGL* renderer = nullptr;
    ksc::RenderWindow* window = nullptr;

    bool open(const char* name, int width, int height) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            fprintf(stderr, "%s: no X display (set DISPLAY or run under tools/with-xvfb)\n", name);
            return false;
        }
        const int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
        if (!x.open(display, width, height, attribs)) {
            fprintf(stderr, "%s: no GLX visual\n", name);
            return false;
        }
        XStoreName(display, x.xwindow(), name);

        ksc::Kernel* kernel = ksc::Kernel::get();
        kernel->start();
        renderer = static_cast<ksc::RendererOpenGL*>(kernel->load_core_opengl_renderer_plugin(true));
        renderer->initialize();
        window = renderer->render_window_create();
        ksc::RenderWindowData request = x.request(width, height, 3, 3);
        if (renderer->render_window_initialize(window, &request, nullptr) != 1 || renderer->start() != 1) {
            fprintf(stderr, "%s: no OpenGL 3.3 context on the window\n", name);
            return false;
        }
        renderer->render_window_vsync(window, false);
        return true;
    }

    void display_frame() { renderer->render_window_display_framebuffer(nullptr, window); }

    void close() {
        ksc::Kernel* kernel = ksc::Kernel::get();
        if (renderer) kernel->unload_plugin(renderer); // stops and terminates it: its context goes
        renderer = nullptr;
        kernel->stop();
        if (display) {
            x.close();
            XCloseDisplay(display);
        }
        display = nullptr;
    }
};

// Frames per second of `frame` (drawing and showing one frame) over about `seconds`.
inline double measure(GlWindow& w, const std::function<void()>& frame, double seconds) {
    for (int i = 0; i < 3; ++i) {
        frame();
        w.display_frame();
    }
    glFinish();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    long frames = 0;
    double elapsed = 0.0;
    do {
        frame();
        w.display_frame();
        ++frames;
        if ((frames & 7) == 0) glFinish();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    glFinish();
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return elapsed > 0.0 ? double(frames) / elapsed : 0.0;
}

} // namespace bench
