// The player's demo parts inside the test process: the player's facade and settings record as the
// program has them, a log capture, and helpers to load a scene, wait for frames and look at the X
// window the player made.
#pragma once

#include "kestrun_app.h"
#include "kestrun_demo.h"
#include "kestrun_demo_management.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"
#include "kestrun_x11.h"
#include "kestrun_x_events.h"

#include "ksl_app_engine.h"
#include "ksl_kernel.h"

#include "kstest.h"
#include "kstest_log.h"
#include "kstest_wait.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "player_x_client.h"

#include <functional>
#include <string>

namespace kstest {

class PlayerDemo : public ::testing::Test {
protected:
    void SetUp() override {
        display = open_display();
        ASSERT_NE(nullptr, display);
        ksl::Kernel::get()->cleanup();
        reset_settings();
        g_app = new ksl::AppEngine;
        g_app->setVersion(0, 46, 0, 0);
        g_app->set_app_name("Kestrun");
        g_app->set_xml_root_node_name("norrand");
        g_app->set_scripting_module_lib_prefix("kz_");
        ASSERT_EQ(1, g_app->init());
    }

    void TearDown() override {
        if (g_run.demo) demo_delete(g_run.demo);
        destroy_all_demos();
        if (g_run.x_display) XCloseDisplay(g_run.x_display);
        g_run.x_display = nullptr;
        if (g_app) {
            g_app->cleanup();
            delete g_app;
            g_app = nullptr;
        }
        if (display) XCloseDisplay(display);
    }

    // The fields the demo parts read, back to their defaults.
    void reset_settings() {
        KSLAPP_Settings& s = g_settings;
        g_run.demo = nullptr;
        g_run.main_window = nullptr;
        s.render_thread_per_window = true;
        s.free_running_frames = true;
        s.threaded_rendering = true;
        g_run.quit = false;
        s.app_dir = dir.path() + "/";
        s.sw_platform = "Test platform";
        s.benchmark_duration_ms = 0;
        s.benchmark_max_frames = 0;
        s.benchmark_score = 0;
        s.screenshot_at_demo_end = false;
        s.benchmark_screenshots_folder.clear();
        s.traces_enabled = false;
        s.requested_width = s.requested_height = -1;
        g_run.new_scene.width = g_run.new_scene.height = -1;
        g_run.dropped_files.clear();
        s.last_window_width = s.last_window_height = 0;
    }

    // A scene of windows with an INIT and a FRAME script; `body` holds further elements.
    static std::string scene(const std::string& windows, const std::string& body = "") {
        return "<norrand>" + windows + body +
               "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[frames = 0]]></raw_data></script>"
               "<script name=\"frame\" run_mode=\"FRAME\"><raw_data><![CDATA[frames = frames + "
               "1]]></raw_data>"
               "</script></norrand>";
    }

    static std::string window(const std::string& name, const std::string& title, bool threaded = true,
                              const std::string& more = "") {
        return "<window name=\"" + name + "\" title=\"" + title +
               "\" width=\"64\" height=\"48\" separate_render_thread=\"" + (threaded ? "1" : "0") +
               "\" update_title_bar=\"1\" " + more + "/>";
    }

    int load(const std::string& xml) {
        return demo_load_xml_text(xml.c_str(), static_cast<unsigned>(xml.size()));
    }

    // Polls until the condition holds or the time is up: the in-process player's frames come within
    // ten seconds.
    static bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
        return kstest::wait_until(done, timeout_ms, 10);
    }

    // WM_NAME of a window, read on the test's own connection.
    std::string title_of(unsigned long window) { return window_name(display, window); }

    // Colour of the window's centre pixel as 0xRRGGBB.
    unsigned long centre_pixel(unsigned long window, int width, int height) {
        XImage* image = XGetImage(display, window, width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFFul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    TempDir dir;
    LogCapture log{4};
    Display* display = nullptr;
};

} // namespace kstest
