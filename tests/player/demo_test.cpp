// The demo object and demo management in the test process: a scene loaded through the XML-text road
// builds its X windows, each rendered by its own render thread, and deleting the demo stops and joins
// them.
#include "player_demo_fixture.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace {

using kstest::PlayerDemo;

const std::string kBrokenShader =
    "<gpu_program name=\"broken\">"
    "<raw_data_vs><![CDATA[#version 120\nvoid main() { gl_Position = not_declared; }]]></raw_data_vs>"
    "<raw_data_ps><![CDATA[#version 120\nvoid main() { gl_FragColor = vec4(1.0); }]]></raw_data_ps>"
    "</gpu_program>";

TEST_F(PlayerDemo, ADemoRendersOnItsRenderThreadAndItsTitleLaterShowsTheFrameRate) {
    ASSERT_EQ(1, load(scene(window("main", "Blue hour"))));
    KSLAPP_Demo* demo = g_run.demo;
    ASSERT_NE(nullptr, demo);
    ASSERT_EQ(1u, demo->windows.size());
    KSLAPP_Window* w = demo->windows[0];
    EXPECT_EQ(w, g_run.main_window);
    EXPECT_TRUE(w->render_thread_started);
    EXPECT_FALSE(pthread_equal(w->render_thread, pthread_self()));
    EXPECT_NE(0ul, w->x_window);

    // Frames go on while this thread only waits.
    ASSERT_TRUE(wait_until([&] { return w->frame_count >= 5; }));
    const std::string first = title_of(w->x_window);
    EXPECT_EQ(0u, first.find("Blue hour | Kestrun Player 0.46.0.0 | ")) << first;
    EXPECT_EQ(std::string::npos, first.find("FPS")) << first;

    ASSERT_TRUE(wait_until([&] { return title_of(w->x_window).find("FPS (") != std::string::npos; }));
    const std::string later = title_of(w->x_window);
    EXPECT_EQ(0u, later.find("Blue hour | Kestrun Player 0.46.0.0 | ")) << later;
    EXPECT_FALSE(w->errors);

    EXPECT_EQ(1, demo_delete(demo));
    EXPECT_EQ(nullptr, g_run.demo);
    EXPECT_TRUE(log.contains("Scene statistics:"));
    EXPECT_TRUE(g_run.demos.empty());
}

TEST_F(PlayerDemo, DeletingADemoRightAfterItsWindowsAreBuiltDoesNotWaitForEver) {
    // The render thread runs the INIT scripts after the build returns: a stop asked then must hold.
    const std::string slow_init =
        "<script name=\"slow\" run_mode=\"INIT\"><raw_data><![CDATA["
        "local t = os.clock() while os.clock() - t < 0.3 do end]]></raw_data></script>";
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, load(scene(window("main", "Quick"), slow_init)));
        auto deleted = std::async(std::launch::async, [] { return demo_delete(g_run.demo); });
        if (deleted.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "deleting the demo waits for ever (round " << i << ")";
            std::_Exit(1);
        }
        EXPECT_EQ(1, deleted.get());
    }
}

TEST_F(PlayerDemo, ABrokenShaderShowsTheRedErrorImageAndTheErrorTitle) {
    ASSERT_EQ(1, load(scene(window("main", "Broken"), kBrokenShader)));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(wait_until([&] { return w->frame_count >= 3; }));
    EXPECT_TRUE(w->errors);
    EXPECT_TRUE(log.contains("Scene compilation: FAILED."));
    EXPECT_EQ(0u, title_of(w->x_window).find("*** ERRORS detected *** | Broken | Kestrun Player 0.46.0.0"))
        << title_of(w->x_window);
    // 0.9, 0.25, 0.25 in 8-bit channels, once a frame has reached the screen.
    unsigned long pixel = 0;
    wait_until(
        [&] {
            pixel = centre_pixel(w->x_window, 64, 48);
            return std::abs(static_cast<int>((pixel >> 16) & 0xFF) - 230) <= 1;
        },
        5000);
    EXPECT_NEAR(230, static_cast<int>((pixel >> 16) & 0xFF), 1);
    EXPECT_NEAR(64, static_cast<int>((pixel >> 8) & 0xFF), 1);
    EXPECT_NEAR(64, static_cast<int>(pixel & 0xFF), 1);
}

TEST_F(PlayerDemo, DeletingAThreeWindowDemoStopsAndJoinsTheRenderThreadsLastFirst) {
    // No scripts: a script of the first window is compiled again while that window already renders
    // when the next window compiles (the engine's master-state reset), which the engine does not lock.
    ASSERT_EQ(1, load("<norrand>" + window("w1", "one") + window("w2", "two") + window("w3", "three") +
                      "</norrand>"));
    KSLAPP_Demo* demo = g_run.demo;
    ASSERT_NE(nullptr, demo);
    ASSERT_EQ(3u, demo->windows.size());
    for (KSLAPP_Window* w : demo->windows)
        ASSERT_TRUE(wait_until([w] { return w->frame_count > 0; }));
    EXPECT_EQ(demo->windows[0], g_run.main_window);

    EXPECT_EQ(1, demo_delete(demo));
    const std::vector<std::string> lines = log.lines();
    std::vector<std::string> joined;
    for (const std::string& l : lines)
        if (l.find("render thread joined") != std::string::npos) joined.push_back(l);
    ASSERT_EQ(3u, joined.size());
    EXPECT_NE(std::string::npos, joined[0].find("w3"));
    EXPECT_NE(std::string::npos, joined[1].find("w2"));
    EXPECT_NE(std::string::npos, joined[2].find("w1"));
}

// A record of a scene built without render threads never had a thread to wait for.
TEST_F(PlayerDemo, StoppingAWindowWhoseRenderThreadNeverStartedReturnsAtOnce) {
    ASSERT_EQ(1, demo_create_and_start());
    KSLAPP_Demo* demo = g_run.demo;
    KSLAPP_Window* w = new_window_record();
    demo->windows.push_back(w);
    auto done = std::async(std::launch::async, [&] { return demo_stop_window_thread(demo, w); });
    ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(2)));
    EXPECT_EQ(1, done.get());
    EXPECT_TRUE(w->stop);
    EXPECT_EQ(1, demo_remove_window(demo, w));
    EXPECT_TRUE(demo->windows.empty());
    // Not a record of the demo.
    KSLAPP_Window other;
    EXPECT_EQ(0, demo_stop_window_thread(demo, &other));
    EXPECT_EQ(0, close_window_by_xwindow(123456));
}

// A window that asks for the wait screen shows it while it compiles, then renders its frames; with
// glinfo the log holds the GLX and OpenGL information and every hardware limit.
TEST_F(PlayerDemo, TheWaitScreenRunsDuringTheSetUpAndGlinfoLogsTheContext) {
    g_settings.glinfo = true;
    ASSERT_EQ(1, load(scene(window("main", "Waiting", true, "display_progress_bar=\"1\""))));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->display_wait_screen);
    ASSERT_TRUE(wait_until([w] { return w->frame_count >= 3; }));
    EXPECT_TRUE(w->wait_screen_joined);
    EXPECT_FALSE(w->errors);
    EXPECT_TRUE(log.contains("Kestrun Player - GLinfo"));
    EXPECT_TRUE(log.contains("GL_RENDERER: "));
    EXPECT_TRUE(log.contains("OpenGL hardware limits:"));
    g_settings.glinfo = false;
}

// The built-in scenes drawn: no path gives the grey null scene, the error road the red error scene.
TEST_F(PlayerDemo, TheBuiltInScenesClearTheirWindowsGreyAndRed) {
    struct Case {
        const char* what;
        std::function<int()> road;
        const char* title;
        unsigned long colour;
    };
    const Case cases[] = {
        {"null scene", [] { return demo_load_xml_file(nullptr); }, "##null_scene", 0x666666},
        {"error scene", [] { return demo_start_with_error_scene(); }, "ERROR detected", 0xFF1A1A},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, c.road()) << c.what;
        KSLAPP_Window* w = g_run.main_window;
        ASSERT_NE(nullptr, w) << c.what;
        EXPECT_EQ(400, w->width);
        EXPECT_STREQ(c.title, w->get_title());
        ASSERT_TRUE(wait_until([w] { return w->frame_count >= 3; })) << c.what;
        EXPECT_FALSE(w->errors) << c.what;
        // The picture on screen may trail the frame counter by a swap.
        unsigned long pixel = 0;
        const auto near = [&] {
            pixel = centre_pixel(w->x_window, 400, 300);
            for (int shift : {16, 8, 0})
                if (std::abs(static_cast<int>((c.colour >> shift) & 0xFF) -
                             static_cast<int>((pixel >> shift) & 0xFF)) > 1)
                    return false;
            return true;
        };
        EXPECT_TRUE(wait_until(near)) << c.what << " " << std::hex << pixel;
        EXPECT_EQ(1, demo_delete(g_run.demo));
    }
}

TEST_F(PlayerDemo, TheBuiltInScenesAreTheGreyNullSceneAndTheRedErrorScene) {
    const std::string null_scene = kslapp_null_scene_text();
    const std::string error_scene = kslapp_error_scene_text();
    EXPECT_NE(std::string::npos, null_scene.find("title=\"##null_scene\""));
    EXPECT_NE(std::string::npos, null_scene.find("clear_color_depth_buffers(0.4, 0.4, 0.4, 1.0, 1.0)"));
    EXPECT_NE(std::string::npos, error_scene.find("title=\"ERROR detected\""));
    EXPECT_NE(std::string::npos, error_scene.find("clear_color_depth_buffers(1.0, 0.1, 0.1, 1.0, 1.0)"));

    ASSERT_EQ(1, demo_create_and_start());
    KSLAPP_Demo* demo = g_run.demo;
    ASSERT_TRUE(demo->load_xml_scene_file(nullptr));
    EXPECT_STREQ("##null_scene", g_app->core3d_get_window3d_title_by_index(0));
    EXPECT_EQ(400, g_app->core3d_get_window3d_width_by_index(0));
    // Starting twice and stopping twice change nothing.
    EXPECT_TRUE(demo->start());
    EXPECT_TRUE(demo->stop());
    EXPECT_TRUE(demo->stop());
    EXPECT_EQ(1, demo_delete(demo));

    ASSERT_EQ(1, demo_create_and_start());
    ASSERT_TRUE(g_run.demo->load_error_scene(1, 0, 47, 0, 0));
    EXPECT_STREQ("ERROR detected", g_app->core3d_get_window3d_title_by_index(0));
}

// A window the renderer cannot start says so with its whole name, however long, in the log line and
// in the text shown to the user.
TEST_F(PlayerDemo, AWindowThatCannotStartNamesItselfWhole) {
    ASSERT_EQ(1, demo_create_and_start());
    KSLAPP_Demo* demo = g_run.demo;
    const std::string name = "window-" + std::string(150, 'n') + "-end";
    struct Case {
        const char* renderer_type;
        const char* plugin_file;
        std::string text;
    };
    const Case cases[] = {
        {"Direct3D12", "",
         "Renderer (Direct3D12) is not supported - unable to initialize the 3d window " + name + "."},
        {"OpenGL", "no_such_renderer_plugin.so",
         demo->name + " - Unable to initialize the 3d window " + name + " (renderer type: OpenGL)."},
    };
    for (const Case& c : cases) {
        KSLAPP_Window w;
        w.set_name(name.c_str());
        w.renderer_type = c.renderer_type;
        w.renderer_plugin_file = c.plugin_file;
        log.clear();
        EXPECT_FALSE(demo->init_window3d(&w)) << c.renderer_type;
        EXPECT_EQ(c.text, w.last_error) << c.renderer_type;
        EXPECT_EQ(1, log.count(c.text)) << c.renderer_type << "\n" << log.text();
        EXPECT_TRUE(log.has("[error]\t" + c.text)) << c.renderer_type;
        EXPECT_TRUE(demo->kill_window3d(&w));
    }
}

} // namespace
