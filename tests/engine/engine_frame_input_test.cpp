// What a frame hands its scripts: the wheel delta of one frame, signals and dropped file names in
// order, and a frame that gave its context away runs no script and no swap.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine_gl_fixture.h"

#include "ksl_scene_data.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A script host that compiles everything and runs a probe for each script it is asked to run.
class ProbeHost : public kstest::RecordingHost {
public:
    ProbeHost() : RecordingHost(ksl::SCRIPT_LANGUAGE_WREN) {}
    int compile_script(ksl::Script*, bool) override { return 1; }
    int execute_script(ksl::Script* script, bool) override {
        runs.push_back(script->get_name());
        if (probe) probe();
        return 1;
    }
    std::function<void()> probe;
    std::vector<std::string> runs;
};

class FrameInputTest : public kstest::EngineGlTest {
protected:
    // A scene whose one script of `mode` runs through the probe host.
    void SetUp() override {
        EngineGlTest::SetUp();
        window->set_wren_module(&host);
        add_window_node();
    }
    void compile_with(ksl::SCRIPT_RUN_MODE mode) {
        add_script("probe", mode, "-", ksl::SCRIPT_LANGUAGE_WREN);
        ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    }
    ProbeHost host;
};

TEST_F(FrameInputTest, WheelDeltaIsSeenForExactlyOneFrame) {
    std::vector<int> seen;
    host.probe = [&] { seen.push_back(core->get_mouse_wheel_delta()); };
    compile_with(ksl::SCRIPT_RUN_MODE_FRAME);
    ASSERT_EQ(1, frame());
    // Steps that come between two frames add up.
    core->event_mouse_wheel(window->getid(), 5, 5, 3, 0);
    core->event_mouse_wheel(window->getid(), 5, 5, 2, 0);
    ASSERT_EQ(1, frame());
    ASSERT_EQ(1, frame());
    EXPECT_EQ((std::vector<int>{0, 5, 0}), seen);
    EXPECT_EQ(0, core->get_mouse_wheel_delta());
}

// A second engine window on an X window of its own, made, rendered and killed by a thread of its own.
class OtherWindowThread {
public:
    explicit OtherWindowThread(ksl::Core3D* core) : _core(core) {
        _display = kstest::open_display();
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        if (!_display || !_x.open(_display, 64, 48, attribs)) return;
        _thread = std::thread([this] { run(); });
    }
    ~OtherWindowThread() {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _stop = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
        _x.close();
        if (_display) XCloseDisplay(_display);
    }
    // The window, once its thread made it (null when it could not).
    ksl::Window3D* window() {
        std::unique_lock<std::mutex> hold(_lock);
        _wake.wait(hold, [this] { return _made; });
        return _window;
    }
    // Has the thread render one whole frame of its window and waits for it.
    int render_one_frame() {
        std::unique_lock<std::mutex> hold(_lock);
        const int target = _frames_done + 1;
        _frames_asked = target;
        _wake.notify_all();
        _wake.wait(hold, [&] { return _frames_done >= target || !_window; });
        return _frames_done >= target ? _last_result : 0;
    }

private:
    void run() {
        ksl::Window3D* made = _core->create_window3d(ksc::Thread(), _display, _x.xid(), false, 64, 48, 32, 24,
                                                     "Off", nullptr, 2, 1, false, false, false);
        std::unique_lock<std::mutex> hold(_lock);
        _window = made;
        _made = true;
        _wake.notify_all();
        while (_window) {
            _wake.wait(hold, [this] { return _stop || _frames_asked > _frames_done; });
            if (_stop) break;
            hold.unlock();
            const int result = _core->render_frame_v2(made, 0.016f, false);
            hold.lock();
            _last_result = result;
            ++_frames_done;
            _wake.notify_all();
        }
        hold.unlock();
        if (made) _core->kill_window3d(made);
    }

    ksl::Core3D* _core;
    Display* _display = nullptr;
    kstest::XGlWindow _x;
    std::thread _thread;
    std::mutex _lock;
    std::condition_variable _wake;
    ksl::Window3D* _window = nullptr;
    bool _made = false;
    bool _stop = false;
    int _frames_asked = 0;
    int _frames_done = 0;
    int _last_result = 0;
};

// The wheel steps sent to one window are its scripts' for the whole of its frame: another window's
// frames, rendered meanwhile on their own thread, neither clear them nor take them.
TEST_F(FrameInputTest, WheelDeltaBelongsToItsWindowWhileAnotherWindowRenders) {
    OtherWindowThread other(core.get());
    ksl::Window3D* second = other.window();
    ASSERT_NE(nullptr, second);
    std::vector<int> before, after;
    host.probe = [&] {
        before.push_back(core->get_mouse_wheel_delta());
        // The other window ends a whole frame in the middle of this window's script.
        EXPECT_EQ(1, other.render_one_frame());
        after.push_back(core->get_mouse_wheel_delta());
    };
    compile_with(ksl::SCRIPT_RUN_MODE_FRAME);
    core->event_mouse_wheel(window->getid(), 5, 5, 3, 0);
    ASSERT_EQ(1, frame());
    // A step sent to the other window is never this window's.
    core->event_mouse_wheel(second->getid(), 5, 5, -2, 0);
    ASSERT_EQ(1, frame());
    EXPECT_EQ((std::vector<int>{3, 0}), before);
    EXPECT_EQ((std::vector<int>{3, 0}), after);
}

TEST_F(FrameInputTest, SignalsReachScriptsInOrder) {
    std::vector<int> seen;
    host.probe = [&] {
        while (int s = window->get_signal())
            seen.push_back(s);
    };
    compile_with(ksl::SCRIPT_RUN_MODE_FRAME);
    window->post_signal(7);
    window->post_signal(9);
    EXPECT_EQ(0, window->post_signal(0));
    ASSERT_EQ(1, frame());
    EXPECT_EQ((std::vector<int>{7, 9}), seen);
}

TEST_F(FrameInputTest, DroppedNamesReachTheDropScriptsOnceInOrder) {
    std::vector<std::string> seen;
    host.probe = [&] {
        char name[64];
        for (unsigned i = 0; i < core->drop_files_get_num_files(); ++i)
            if (core->drop_files_get_file_by_index(i, name, sizeof(name))) seen.push_back(name);
    };
    compile_with(ksl::SCRIPT_RUN_MODE_DRAG_N_DROP);
    ASSERT_EQ(1, frame()); // nothing dropped: no pass
    EXPECT_TRUE(host.runs.empty());
    core->drop_files_add("/tmp/a.png");
    core->drop_files_add("/tmp/b.obj");
    core->notify_drop_files();
    ASSERT_EQ(1, frame());
    ASSERT_EQ(1, frame());
    EXPECT_EQ((std::vector<std::string>{"/tmp/a.png", "/tmp/b.obj"}), seen);
    EXPECT_EQ(1u, host.runs.size());
    EXPECT_EQ(0u, core->drop_files_get_num_files()); // the pass cleared the lists
}

TEST(DroppedFiles, CopiesEndInsideTheCallersLength) {
    ksl::Core3D core;
    core.drop_files_add("0123456789");
    core.drop_files_add_w(std::wstring(2000, L'x').c_str());
    char narrow[8];
    memset(narrow, '#', sizeof(narrow));
    ASSERT_EQ(1, core.drop_files_get_file_by_index(0, narrow, sizeof(narrow)));
    EXPECT_STREQ("0123456", narrow);
    char roomy[16];
    memset(roomy, '#', sizeof(roomy));
    ASSERT_EQ(1, core.drop_files_get_file_by_index(0, roomy, sizeof(roomy)));
    EXPECT_STREQ("0123456789", roomy);
    EXPECT_EQ(0, roomy[15]); // the rest is zero-filled
    std::vector<wchar_t> wide(4096, L'#');
    ASSERT_EQ(1, core.drop_files_get_file_by_index_w(0, wide.data(), 4096));
    EXPECT_EQ(1023u, wcslen(wide.data())); // stored cut to 1023 characters
    EXPECT_EQ(0, core.drop_files_get_file_by_index(1, narrow, sizeof(narrow)));
    EXPECT_EQ(0, core.drop_files_get_file_by_index(0, nullptr, 8));
    core.drop_files_cleanup();
    EXPECT_EQ(0u, core.drop_files_get_num_files_w());
}

TEST_F(FrameInputTest, FrameThatGaveItsContextAwayRunsNoScript) {
    compile_with(ksl::SCRIPT_RUN_MODE_FRAME);
    ASSERT_EQ(1, frame());
    ASSERT_EQ(1u, host.runs.size());

    std::atomic<int> dropped{-1};
    std::thread requester([&] { dropped = core->drop_win3d_ctx(window, true); });
    while (!window->get_drop_ctx_request() && dropped < 0)
        std::this_thread::yield();
    while (dropped < 0)
        ASSERT_EQ(1, frame());
    requester.join();
    ASSERT_EQ(1, dropped.load());
    EXPECT_EQ(nullptr, glXGetCurrentContext());
    // Frames that released the context ran nothing.
    EXPECT_EQ(1u, host.runs.size());

    core->drop_win3d_ctx(window, false);
    ASSERT_EQ(1, frame());
    EXPECT_EQ(2u, host.runs.size());
    EXPECT_NE(nullptr, glXGetCurrentContext());
}

} // namespace
