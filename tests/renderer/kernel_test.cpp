// The kernel's OpenGL renderer on a real window: made by the kernel, drawn with, unloaded, and made
// again after the kernel was stopped and started.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "kstest.h"
#include "kstest_x_window.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin_mgr.h"
#include "renderer_opengl/ksc_renderer_opengl.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

const int kWidth = 32, kHeight = 24;

// A mapped X window with the visual the renderer will choose, for a renderer the test did not make.
class XWindow {
public:
    explicit XWindow(Display* display) {
        const int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
        window_.open(display, kWidth, kHeight, attribs);
    }

    bool ok() const { return window_.ok(); }

    // The render window's request for this X window.
    ksc::RenderWindowData request() { return window_.request(kWidth, kHeight, 2, 1); }

private:
    kstest::XGlWindow window_;
};

// Clears the window's back buffer to a colour through the renderer and reads the middle pixel back.
void clear_and_check(ksc::RendererOpenGL* r, float red, float green, float blue) {
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    ASSERT_EQ(1, r->get_color_buffer_v2(px, kWidth / 2, kHeight / 2, 1, 1));
    EXPECT_EQ(static_cast<int>(red * 255 + 0.5f), px[0]);
    EXPECT_EQ(static_cast<int>(green * 255 + 0.5f), px[1]);
    EXPECT_EQ(static_cast<int>(blue * 255 + 0.5f), px[2]);
}

} // namespace

TEST(KernelGl, RendererOnAWindowAcrossAStopAndAStart) {
    Display* display = kstest::open_display();
    ASSERT_NE(nullptr, display);
    kstest::LogCapture log;
    ksc::Kernel* kernel = ksc::Kernel::get();
    ksc::PluginMgr* plugins = ksc::PluginMgr::get();
    const float colours[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first start" : "after a stop and a start");
        ASSERT_EQ(1, kernel->start());
        const unsigned int listed_before = plugins->get_num_plugins();

        ksc::Plugin* plugin = kernel->load_core_opengl_renderer_plugin(true);
        ASSERT_NE(nullptr, plugin);
        EXPECT_EQ(ksc::PLUGIN_TYPE_RENDERER, plugin->get_type());
        EXPECT_EQ(listed_before + 1, plugins->get_num_plugins());
        EXPECT_FALSE(plugin->is_initialized()); // the caller initialises and starts it
        EXPECT_FALSE(plugin->is_started());
        // Asked without creating: only a renderer that set its core flag answers.
        EXPECT_EQ(nullptr, kernel->load_core_opengl_renderer_plugin(false));
        plugin->set_core_plugin_state(true);
        EXPECT_EQ(plugin, kernel->load_core_opengl_renderer_plugin(false));

        ksc::RendererOpenGL* r = static_cast<ksc::RendererOpenGL*>(plugin);
        XWindow x(display);
        ASSERT_TRUE(x.ok());
        {
            ASSERT_EQ(1, r->initialize());
            ksc::RenderWindow* window = r->render_window_create();
            ksc::RenderWindowData request = x.request();
            ASSERT_EQ(1, r->render_window_initialize(window, &request, nullptr));
            ASSERT_EQ(1, r->start());
            clear_and_check(r, colours[round][0], colours[round][1], colours[round][2]);
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        }
        // The renderer goes before its X window; unloading stops and terminates it.
        EXPECT_EQ(0, kernel->unload_plugin(plugin));
        EXPECT_EQ(listed_before, plugins->get_num_plugins());
        ASSERT_EQ(1, kernel->stop());
    }
    int inits = 0;
    for (const std::string& line : log.lines())
        if (line.find("Tarvix Core 0.45.0.0 (codename: Halvor) initialization ok.") != std::string::npos)
            ++inits;
    EXPECT_EQ(2, inits);
    XCloseDisplay(display);
}
