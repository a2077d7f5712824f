// An engine core with one engine window made on a real X window of the test display: the window's
// GL context is current on the test thread, and a scene can be built, compiled and run frame by
// frame with pixels read back. Include gtest before this header.
#pragma once

#include "ksl_core3d.h"
#include "ksl_kmod_script.h"
#include "ksl_scene3d.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_window.h"
#include "ksl_window3d.h"

#include "base/ksc_thread.h"
#include "kstest.h"
#include "kstest_log.h"
#include "kstest_x_window.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <array>
#include <cstring>
#include <memory>

namespace kstest {

class EngineGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        display = open_display();
        ASSERT_NE(nullptr, display);
        // The engine asks for 16 depth bits (and so 8 stencil bits): the X window has that visual.
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        ASSERT_TRUE(x.open(display, kWidth, kHeight, attribs));
        core = std::make_unique<ksl::Core3D>();
        core->start();
        window = core->create_window3d(ksc::Thread(), display, x.xid(), false, kWidth, kHeight, 32, 24, "Off",
                                       nullptr, 2, 1, false, false, false);
        ASSERT_NE(nullptr, window);
    }

    // The core goes first: its windows' contexts need the X window and the display.
    void TearDown() override {
        core.reset();
        x.close();
        if (display) XCloseDisplay(display);
    }

    ksl::Scene3D* scene() { return core->get_scene3d(); }

    // The scene's window node, bound to the engine window.
    ksl::SceneNodeWindow* add_window_node() {
        ksl::SceneNodeWindow* node = core->_scene_graph_create_default_node_window(scene());
        window->bind_scene_node(node);
        return node;
    }

    ksl::SceneNodeScript* add_script(const char* name, ksl::SCRIPT_RUN_MODE mode, const char* source,
                                     ksl::SCRIPT_LANGUAGE language = ksl::SCRIPT_LANGUAGE_LUA) {
        ksl::SceneNodeScript* node = core->_scene_graph_create_default_node_script(scene());
        node->set_name(name);
        node->get_script()->set_name(name);
        node->set_run_mode(mode);
        node->set_language(language);
        node->set_source_code(source);
        return node;
    }

    ksl::SceneNodeGpuProgram* add_program(const char* name, const char* vs, const char* ps) {
        ksl::SceneNodeGpuProgram* node = core->_scene_graph_create_default_node_gpu_program(scene());
        node->set_name(name);
        if (vs) node->set_source_code(vs, static_cast<unsigned>(strlen(vs)), 0);
        if (ps) node->set_source_code(ps, static_cast<unsigned>(strlen(ps)), 1);
        return node;
    }

    // Runs a frame without the swap, so that the back buffer can be read.
    int frame(float dt = 0.016f) { return core->render_frame_v2(window, dt, false); }

    std::array<unsigned char, 4> pixel(int px, int py) {
        std::array<unsigned char, 4> rgba{};
        glReadBuffer(GL_BACK);
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    LogCapture log;
    Display* display = nullptr;
    XGlWindow x;
    std::unique_ptr<ksl::Core3D> core;
    ksl::Window3D* window = nullptr;
};

} // namespace kstest
