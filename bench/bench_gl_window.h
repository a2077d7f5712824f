// What the drawing benchmarks share: an X window (the tests' own) with the kernel's OpenGL renderer on
// it (vsync off) and a frames-per-second measurement of a frame function.
#pragma once

#include "geometry/ksc_geometry_core.h"
#include "kernel/ksc_kernel.h"
#include "renderer_opengl/ksc_renderer_opengl.h"
#include "geometry/ksc_vertex.h"
#include "kstest_x_window.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace bench {

// The optional first argument, the seconds of each measurement: above 0 and at most 600, 1 when
// absent. False, with the usage on stderr, when it is no such number.
inline bool seconds_per_measurement(int argc, char** argv, double* seconds) {
    *seconds = 1.0;
    if (argc < 2) return true;
    char* end = nullptr;
    *seconds = strtod(argv[1], &end);
    if (!end || *end != '\0' || !(*seconds > 0.0) || *seconds > 600.0) {
        fprintf(stderr, "usage: %s [seconds per measurement, above 0 and at most 600]\n", argv[0]);
        return false;
    }
    return true;
}

// A mapped window named after the benchmark; false, said on stderr, when the display has no such visual.
inline bool open_named_window(kstest::XGlWindow& x, Display* display, const char* name, int width, int height,
                              const int* attribs) {
    if (!x.open(display, width, height, attribs)) {
        fprintf(stderr, "%s: no GLX visual\n", name);
        return false;
    }
    XStoreName(display, x.xwindow(), name);
    return true;
}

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
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
        if (!open_named_window(x, display, name, width, height, attribs)) return false;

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

// A program of two stages with the position at attribute 0 and, when `color` is given, the vertex
// colour at attribute 3; 0 when it does not link (the compile log goes to stderr).
inline GLuint link_program(const char* name, const char* vertex, const char* pixel, const char* color) {
    auto compile = [name](GLenum stage, const char* text) {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            fprintf(stderr, "%s: shader: %s\n", name, log);
        }
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint ps = compile(GL_FRAGMENT_SHADER, pixel);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glBindAttribLocation(program, 0, "ksl3d_Position");
    if (color) glBindAttribLocation(program, 3, color);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    glDeleteProgram(program);
    return 0;
}

// A core mesh store's vertices and faces in GL buffers of their own, drawn by hand.
struct GlMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei index_count = 0;
    GLenum index_type = GL_UNSIGNED_INT;

    bool create(ksc::GeometryCore* store, bool with_color) {
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(store->get_num_vertices()) * sizeof(ksc::Vertex),
                     store->get_vertex_ptr(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ksc::Vertex),
                              reinterpret_cast<const void*>(offsetof(ksc::Vertex, position)));
        glEnableVertexAttribArray(0);
        if (with_color) {
            glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(ksc::Vertex),
                                  reinterpret_cast<const void*>(offsetof(ksc::Vertex, color)));
            glEnableVertexAttribArray(3);
        }
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, store->get_total_index_buffer_size(),
                     store->get_index_buffer_data_ptr(), GL_STATIC_DRAW);
        index_type = store->get_index_type_bits() == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        index_count = GLsizei(store->get_num_faces() * 3);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return glGetError() == GL_NO_ERROR;
    }

    void destroy() {
        if (ibo) glDeleteBuffers(1, &ibo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        ibo = vbo = vao = 0;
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
