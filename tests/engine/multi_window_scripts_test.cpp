// A scene with two windows, each rendered by a thread of its own, as the player runs them: the second
// window is made and compiled while the first one keeps rendering, and the scripts of each window
// go on running in that window's Lua state.
#include <gtest/gtest.h>

#include "ksl_app_engine.h"
#include "ksl_kernel.h"

#include "kstest.h"
#include "kstest_log.h"
#include "kstest_wait.h"
#include "kstest_x_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ksl::AppEngine;
using kstest::wait_until;

// Each window's INIT script sets a global that its FRAME script prints with a frame count: the line
// shows up only while the script runs in the state its INIT script ran in.
const char kTwoWindowScene[] =
    "<norrand>"
    "<window name=\"first\" layer=\"1\" width=\"64\" height=\"48\"/>"
    "<window name=\"second\" layer=\"2\" width=\"64\" height=\"48\"/>"
    "<script name=\"start_a\" layer=\"1\" run_mode=\"INIT\" language=\"LUA\"><raw_data><![CDATA["
    "tag = 'alive-a'\nframes = 0]]></raw_data></script>"
    "<script name=\"tick_a\" layer=\"1\" run_mode=\"FRAME\" language=\"LUA\"><raw_data><![CDATA["
    "frames = frames + 1\nprint('first window frame ' .. frames .. ' ' .. tag)]]></raw_data></script>"
    "<script name=\"start_b\" layer=\"2\" run_mode=\"INIT\" language=\"LUA\"><raw_data><![CDATA["
    "tag = 'alive-b'\nframes = 0]]></raw_data></script>"
    "<script name=\"tick_b\" layer=\"2\" run_mode=\"FRAME\" language=\"LUA\"><raw_data><![CDATA["
    "frames = frames + 1\nprint('second window frame ' .. frames .. ' ' .. tag)]]></raw_data></script>"
    "</norrand>";

// One engine window on an X window of its own connection, driven by its own thread the way the
// player's render thread drives it.
struct WindowThread {
    Display* display = nullptr;
    kstest::XGlWindow x;
    std::thread thread;
    std::atomic<int> frames{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    int compiled = -1;
    int init = -1;
    int failed_frames = 0;

    bool open() {
        display = kstest::open_display();
        if (!display) return false;
        // The engine asks for 16 depth bits (and so 8 stencil bits): the X window has that visual.
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        return x.open(display, 64, 48, attribs);
    }
    void close() {
        x.close();
        if (display) XCloseDisplay(display);
        display = nullptr;
    }

    // Makes the engine window for scene window `index`, compiles the scene for it, runs its INIT
    // scripts, then renders until asked to stop (at least `min_frames`) and kills the window.
    void start(AppEngine& app, int index, bool update_before_compile, int min_frames) {
        thread = std::thread([this, &app, index, update_before_compile, min_frames] {
            const int id = app.core3d_create_window3d(display, x.xid(), false, -1, 64, 48, 32, 24, "Off", 2,
                                                      1, false, false, false);
            if (id != 0 && app.core3d_connect_window3d_with_scene3d(id, index) == 1) {
                if (update_before_compile) app.core3d_update_window3d_scene_data(id);
                compiled = app.core3d_compile_scene_window(id);
                app.core3d_update_window3d_scene_data(id);
                init = app.core3d_run_scripts_init(id);
                while (!stop || frames < min_frames) {
                    if (app.core3d_render_frame_v3(id, 0.016f, true, true, true) != 1) ++failed_frames;
                    ++frames;
                }
                app.core3d_kill_window3d(id);
            }
            finished = true;
        });
    }
};

// Each test starts from an engine kernel without an engine core and leaves it so.
template <typename Base> class TwoWindowScene : public Base {
protected:
    void SetUp() override { ksl::Kernel::get()->cleanup(); }
    void TearDown() override { ksl::Kernel::get()->cleanup(); }

    int start_engine() {
        app.setVersion(0, 46, 0, 0);
        app.set_app_name("Kestrun");
        app.set_xml_root_node_name("norrand");
        app.set_scripting_module_lib_prefix("kz_");
        return app.init() == 1 && app.core3d_start() == 1 ? 1 : 0;
    }

    kstest::LogCapture log;
    AppEngine app;
};

using MultiWindowScripts = TwoWindowScene<::testing::TestWithParam<bool>>;
using MultiWindowCompile = TwoWindowScene<::testing::Test>;

// The second window is compiled and started while the first one renders; the first window's frames
// keep running its own compiled scripts with the globals its INIT script set, to the last frame.
// The host either refreshes the window's scene data before the compile (as a facade host does) or
// only after it (as the player does).
TEST_P(MultiWindowScripts, CompilingASecondWindowLeavesTheFirstWindowsScriptsRunning) {
    const bool update_before_compile = GetParam();
    WindowThread first, second;
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());

    ASSERT_EQ(1, start_engine());
    const std::string xml = kTwoWindowScene;
    ASSERT_EQ(1, app.core3d_load_xml_scene_graph_from_memory(xml.c_str(), static_cast<unsigned>(xml.size()),
                                                             640, 480));
    ASSERT_EQ(2, app.core3d_get_num_window3d());

    first.start(app, 0, update_before_compile, 1);
    const bool first_running = wait_until([&] { return first.frames >= 2 || first.finished; });
    // The second window is made and compiled while the first one goes on rendering.
    if (first_running) second.start(app, 1, update_before_compile, 3);
    const bool second_started =
        first_running && wait_until([&] { return second.frames >= 3 || second.finished; });
    const int first_frames_then = first.frames;
    const bool first_went_on =
        wait_until([&] { return first.frames >= first_frames_then + 3 || first.finished; });
    first.stop = second.stop = true;
    if (first.thread.joinable()) first.thread.join();
    if (second.thread.joinable()) second.thread.join();
    EXPECT_EQ(1, app.core3d_stop());
    EXPECT_EQ(1, app.cleanup());
    first.close();
    second.close();

    ASSERT_TRUE(first_running);
    ASSERT_TRUE(second_started);
    EXPECT_TRUE(first_went_on);
    const struct {
        const WindowThread& window;
        const char* frame_line;
        const char* tag;
    } windows[] = {{first, "first window frame ", " alive-a"}, {second, "second window frame ", " alive-b"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.frame_line);
        EXPECT_EQ(1, w.window.compiled);
        EXPECT_EQ(1, w.window.init);
        EXPECT_EQ(0, w.window.failed_frames);
        // Every frame ran the window's FRAME script, in the state its INIT script ran in.
        const int frames = w.window.frames;
        EXPECT_TRUE(log.contains(w.frame_line + std::to_string(frames) + w.tag)) << frames;
        EXPECT_EQ(frames, log.count(w.tag));
    }
}

INSTANTIATE_TEST_SUITE_P(SceneDataRefresh, MultiWindowScripts, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("BeforeCompile") : std::string("AfterCompile");
                         });

// Windows that share a layer, or have none (as every window of a binary scene), each running on a
// thread of its own: the first window's compile takes every script, and only the first window runs
// them, once per frame, in its own state; the other windows run none of them.
struct SharedLayerCase {
    const char* name;
    const char* layer; // the attribute every window and script gets; empty: none
    int windows;
};

class SharedLayerScripts : public TwoWindowScene<::testing::TestWithParam<SharedLayerCase>> {};

TEST_P(SharedLayerScripts, OnlyTheFirstWindowRunsTheScriptsEachFrameOnce) {
    const SharedLayerCase& c = GetParam();
    std::string xml = "<norrand>";
    for (int i = 0; i < c.windows; ++i)
        xml += "<window name=\"w" + std::to_string(i) + "\" " + c.layer + " width=\"64\" height=\"48\"/>";
    xml +=
        std::string("<script name=\"start\" ") + c.layer +
        " run_mode=\"INIT\" language=\"LUA\"><raw_data><![CDATA["
        "frames = 0\nbase = kz_utils.get_frame_counter()]]></raw_data></script>"
        "<script name=\"tick\" " +
        c.layer +
        " run_mode=\"FRAME\" language=\"LUA\"><raw_data><![CDATA["
        "frames = frames + 1\n"
        "print('tick ' .. frames .. ' at ' .. (kz_utils.get_frame_counter() - base))]]></raw_data></script>"
        "</norrand>";
    std::vector<std::unique_ptr<WindowThread>> windows;
    for (int i = 0; i < c.windows; ++i) {
        windows.push_back(std::make_unique<WindowThread>());
        ASSERT_TRUE(windows.back()->open());
    }
    ASSERT_EQ(1, start_engine());
    ASSERT_EQ(1, app.core3d_load_xml_scene_graph_from_memory(xml.c_str(), static_cast<unsigned>(xml.size()),
                                                             640, 480));
    ASSERT_EQ(c.windows, app.core3d_get_num_window3d());

    // Each window is started while the ones before it render, as the player starts them.
    bool all_running = true;
    for (int i = 0; i < c.windows && all_running; ++i) {
        WindowThread& w = *windows[i];
        w.start(app, i, false, 20);
        all_running = wait_until([&] { return w.frames >= 3 || w.finished; }) && !w.finished;
    }
    for (auto& w : windows)
        w->stop = true;
    for (auto& w : windows)
        if (w->thread.joinable()) w->thread.join();
    EXPECT_EQ(1, app.core3d_stop());
    EXPECT_EQ(1, app.cleanup());
    for (auto& w : windows)
        w->close();

    ASSERT_TRUE(all_running);
    for (auto& w : windows) {
        EXPECT_EQ(1, w->compiled);
        EXPECT_EQ(1, w->init);
        EXPECT_EQ(0, w->failed_frames);
    }
    // One run of the FRAME script per frame of the first window, each in the frame it counts.
    const int frames = windows[0]->frames;
    int ticks = 0;
    for (const std::string& line : log.lines()) {
        int run = 0, frame = 0;
        if (sscanf(line.c_str(), "tick %d at %d", &run, &frame) != 2) continue;
        ++ticks;
        EXPECT_EQ(ticks, run) << line;
        EXPECT_EQ(run, frame) << line;
    }
    EXPECT_EQ(frames, ticks);
}

INSTANTIATE_TEST_SUITE_P(Layers, SharedLayerScripts,
                         ::testing::Values(SharedLayerCase{"TwoWindowsWithoutLayers", "", 2},
                                           SharedLayerCase{"ThreeWindowsWithoutLayers", "", 3},
                                           SharedLayerCase{"TwoWindowsOnOneLayer", "layer=\"1\"", 2}),
                         [](const ::testing::TestParamInfo<SharedLayerCase>& info) {
                             return std::string(info.param.name);
                         });

// The source of a script whose file was missing is loaded again by the compile of its own window
// only: the other window's compile leaves it alone. A script without a layer goes to the first
// window, whose compile loads it too.
TEST_F(MultiWindowCompile, ACompileLoadsTheScriptSourcesOfItsOwnWindowOnly) {
    kstest::TempDir dir;
    const std::string scene_file = dir.file("main.xml");
    {
        FILE* f = fopen(scene_file.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fputs("<norrand>"
              "<window name=\"first\" layer=\"1\"/><window name=\"second\" layer=\"2\"/>"
              "<script name=\"late\" layer=\"1\" run_mode=\"FRAME\" language=\"LUA\" filename=\"late.lua\"/>"
              "<script name=\"own\" layer=\"2\" run_mode=\"INIT\" language=\"LUA\">"
              "<raw_data><![CDATA[x = 1]]></raw_data></script>"
              "<script name=\"shared\" run_mode=\"FRAME\" language=\"LUA\" filename=\"shared.lua\"/>"
              "</norrand>",
              f);
        fclose(f);
    }
    Display* display = kstest::open_display();
    ASSERT_NE(nullptr, display);
    {
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        kstest::XGlWindow x[2];
        ASSERT_TRUE(x[0].open(display, 64, 48, attribs));
        ASSERT_TRUE(x[1].open(display, 64, 48, attribs));
        ASSERT_EQ(1, start_engine());
        ASSERT_EQ(1, app.core3d_load_xml_scene_graph(scene_file.c_str(), 640, 480));
        int ids[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            ids[i] = app.core3d_create_window3d(display, x[i].xid(), false, -1, 64, 48, 32, 24, "Off", 2, 1,
                                                false, false, false);
            ASSERT_NE(0, ids[i]);
            ASSERT_EQ(1, app.core3d_connect_window3d_with_scene3d(ids[i], i));
            ASSERT_EQ(1, app.core3d_update_window3d_scene_data(ids[i]));
        }
        int late = 0;
        char name[8] = {0};
        ASSERT_EQ(1, app.core3d_get_script_info_by_index(0, &late, nullptr, name, sizeof(name)));
        ASSERT_STREQ("late", name);
        int shared = 0;
        ASSERT_EQ(1, app.core3d_get_script_info_by_index(2, &shared, nullptr, name, sizeof(name)));
        ASSERT_STREQ("shared", name);
        {
            FILE* f = fopen(dir.file("shared.lua").c_str(), "wb");
            ASSERT_NE(nullptr, f);
            fputs("z = 3", f);
            fclose(f);
        }

        EXPECT_EQ(0, app.core3d_compile_scene_window(ids[0]));
        EXPECT_EQ(5, app.core3d_get_script_source_code(shared, nullptr, 0));
        {
            FILE* f = fopen(dir.file("late.lua").c_str(), "wb");
            ASSERT_NE(nullptr, f);
            fputs("y = 2", f);
            fclose(f);
        }
        EXPECT_EQ(1, app.core3d_compile_scene_window(ids[1]));
        EXPECT_EQ(0, app.core3d_get_script_source_code(late, nullptr, 0));
        EXPECT_EQ(1, app.core3d_compile_scene_window(ids[0]));
        EXPECT_EQ(5, app.core3d_get_script_source_code(late, nullptr, 0));

        EXPECT_EQ(1, app.core3d_stop());
        EXPECT_EQ(1, app.cleanup());
    }
    XCloseDisplay(display);
}

} // namespace
