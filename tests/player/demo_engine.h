// An engine core with one scene compiled into a real window under the test's X server, driven
// through the facade as the player drives it: what the player's periphery acts on while a demo
// runs. Frames are rendered on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "ksl_app_engine.h"
#include "ksl_core3d.h"
#include "ksl_kernel.h"
#include "ksl_window3d.h"

#include "kstest.h"
#include "kstest_x_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>

namespace kstest {

class DemoEngine {
public:
    ~DemoEngine() { close(); }

    // `scene`: the elements inside the root element; the window node "main" of that size comes first.
    // `compile` false: the window is made and bound to the scene, the compilation left to compile().
    void open(int width, int height, const std::string& scene, bool compile = true) {
        ksl::Kernel::get()->cleanup();
        display = open_display();
        ASSERT_NE(nullptr, display);
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        ASSERT_TRUE(x.open(display, width, height, attribs));
        app.setVersion(0, 46, 0, 0);
        app.set_app_name("Kestrun");
        app.set_xml_root_node_name("norrand");
        app.set_scripting_module_lib_prefix("kz_");
        ASSERT_EQ(1, app.init());
        ASSERT_EQ(1, app.core3d_start());
        const std::string xml = "<norrand><window name=\"main\" width=\"" + std::to_string(width) +
                                "\" height=\"" + std::to_string(height) + "\"/>" + scene + "</norrand>";
        ASSERT_EQ(1, app.core3d_load_xml_scene_graph_from_memory(
                         xml.c_str(), static_cast<unsigned>(xml.size()), width, height));
        id = app.core3d_create_window3d(display, x.xid(), false, -1, width, height, 32, 24, "Off", 2, 1,
                                        false, false, false);
        ASSERT_NE(0, id);
        ASSERT_EQ(1, app.core3d_connect_window3d_with_scene3d(id, 0));
        ASSERT_EQ(1, app.core3d_update_window3d_scene_data(id));
        if (compile) {
            ASSERT_EQ(1, app.core3d_compile_scene_window(id));
        }
    }

    int compile() { return app.core3d_compile_scene_window(id); }

    int frame() { return app.core3d_render_frame_v3(id, 0.016f, true, true, true); }

    ksl::Window3D* window() { return ksl::Kernel::get()->get_core3d()->get_window3d(id); }

    void close() {
        if (!display) return;
        app.core3d_stop();
        app.cleanup();
        x.close();
        XCloseDisplay(display);
        display = nullptr;
    }

    ksl::AppEngine app;
    Display* display = nullptr;
    XGlWindow x;
    int id = 0;
};

} // namespace kstest
