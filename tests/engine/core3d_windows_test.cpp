// The engine core's window array: registration limits, order after removal, the id-0 rule, the
// server and main windows, the context hand-over, memory buffers and the locks made by scripts.
#include "engine_fixture.h"

#include "ksl_scene3d.h"

#include "base/ksc_utils_file.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace {

using EngineWindows = kstest::EngineCoreTest;

// A thread that stays alive until the object goes: its record names no other live thread (an
// ended thread's identity may be given to the next one).
class ParkedThread {
public:
    ParkedThread() : _thread([this] { run(); }) {
        std::unique_lock<std::mutex> lk(_m);
        _cv.wait(lk, [this] { return _ready; });
    }
    ~ParkedThread() {
        {
            std::lock_guard<std::mutex> lk(_m);
            _finish = true;
        }
        _cv.notify_all();
        _thread.join();
    }
    const ksc::Thread& record() const { return _record; }

private:
    void run() {
        std::unique_lock<std::mutex> lk(_m);
        _record.update();
        _ready = true;
        _cv.notify_all();
        _cv.wait(lk, [this] { return _finish; });
    }
    std::mutex _m;
    std::condition_variable _cv;
    bool _ready = false, _finish = false;
    ksc::Thread _record;
    std::thread _thread;
};

TEST_F(EngineWindows, SixteenWindowsAreHeldAndASeventeenthIsRefused) {
    std::vector<ksl::Window3D*> windows;
    for (unsigned i = 0; i < ksl::Core3D::MAX_WINDOWS; ++i) {
        windows.push_back(add_window());
        ASSERT_NE(nullptr, windows.back()) << "window " << i;
    }
    ksl::Window3D extra;
    EXPECT_EQ(0, core->add_win3d(&extra));
    EXPECT_EQ(16u, core->get_num_win3d());
    EXPECT_EQ(nullptr, core->get_window3d(extra.getid()));
    for (unsigned i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i], core->get_win3d_by_index(i));

    EXPECT_EQ(0, core->add_win3d(nullptr));
    EXPECT_EQ(0, core->remove_win3d(&extra));
    EXPECT_EQ(0, core->remove_win3d(nullptr));
}

TEST_F(EngineWindows, RemovingTheMiddleWindowKeepsTheOthersInOrder) {
    ksl::Window3D* first = add_window();
    ksl::Window3D* second = add_window();
    ksl::Window3D* third = add_window();
    EXPECT_EQ(0, core->add_win3d(second)); // held at most once

    ASSERT_EQ(1, core->remove_win3d(second));
    EXPECT_EQ(2u, core->get_num_win3d());
    EXPECT_EQ(first, core->get_win3d_by_index(0));
    EXPECT_EQ(third, core->get_win3d_by_index(1));
    EXPECT_EQ(nullptr, core->get_win3d_by_index(2));
    EXPECT_EQ(first, core->get_window3d(first->getid()));
    EXPECT_EQ(third, core->get_window3d(third->getid()));
    EXPECT_EQ(nullptr, core->get_window3d(second->getid()));
    delete second;

    EXPECT_EQ(1, core->_optimize_window3d_array());
    EXPECT_EQ(2u, core->get_num_win3d());
    EXPECT_EQ(third, core->get_win3d_by_index(1));
}

TEST_F(EngineWindows, IdZeroIsTheOnlyWindowOrTheCallingThreadsWindow) {
    ParkedThread renderer;
    ksl::Window3D* only = add_window(renderer.record());
    // One window: found from any thread, also one that does not render it.
    EXPECT_EQ(only, core->get_window3d(0));
    ksl::Window3D* seen_elsewhere = nullptr;
    std::thread([&] { seen_elsewhere = core->get_window3d(0); }).join();
    EXPECT_EQ(only, seen_elsewhere);

    // Two windows: the calling thread's, or none on a thread that renders neither.
    ksl::Window3D* mine = add_window(ksc::Thread());
    EXPECT_EQ(mine, core->get_window3d(0));
    EXPECT_EQ(mine, core->get_window3d_in_current_thread());
    std::thread([&] { seen_elsewhere = core->get_window3d(0); }).join();
    EXPECT_EQ(nullptr, seen_elsewhere);
    EXPECT_EQ(nullptr, core->get_window3d(-5));
}

// Lookups repeat thousands of times a frame; every change of the array, of the main window or of
// the engine core asked gives the current answer at once.
TEST_F(EngineWindows, RepeatedLookupsFollowEveryChange) {
    ksl::Window3D* only = add_window();
    const int id = only->getid();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(only, core->get_window3d(0)) << round;
        EXPECT_EQ(only, core->get_window3d(id)) << round;
    }
    ksl::Core3D other;
    EXPECT_EQ(nullptr, other.get_window3d(id)) << "another core, same thread";
    EXPECT_EQ(nullptr, other.get_window3d(0));

    ASSERT_EQ(1, core->remove_win3d(only));
    EXPECT_EQ(nullptr, core->get_window3d(0));
    EXPECT_EQ(nullptr, core->get_window3d(id));
    ASSERT_EQ(1, core->add_win3d(only));
    EXPECT_EQ(only, core->get_window3d(0));
    EXPECT_EQ(only, core->get_window3d(id));

    ksl::Window3D* second = add_window(ksc::Thread());
    EXPECT_EQ(only, core->get_window3d(0)) << "the first registered window of this thread";
    ASSERT_EQ(1, core->kill_window3d(id));
    EXPECT_EQ(nullptr, core->get_window3d(id));
    EXPECT_EQ(nullptr, core->get_window3d(0)) << "the main window is gone: no other takes its place";
    EXPECT_EQ(second, core->get_window3d(second->getid()));
}

TEST_F(EngineWindows, LookupsByHandleAndKind) {
    int handle_a = 0, handle_b = 0;
    ksl::Window3D* a = add_window(ksc::Thread(), &handle_a);
    ksl::Window3D* worker = new ksl::Window3D;
    worker->set_worker_state(true);
    worker->set_native_handles(ksc::Thread(), nullptr, &handle_b);
    ASSERT_EQ(1, core->_file_new_window3d(worker, false));

    EXPECT_EQ(a, core->get_window3d_from_handle(nullptr, &handle_a));
    EXPECT_EQ(worker, core->get_window3d_from_handle(&handle_a, &handle_b)); // display not compared
    EXPECT_EQ(nullptr, core->get_window3d_from_handle(nullptr, &handle_a + 1));
    EXPECT_EQ(a, core->get_first_window3d(false));
    EXPECT_EQ(worker, core->get_first_window3d(true));
    EXPECT_EQ(a, core->get_main_window3d());
    EXPECT_TRUE(std::string(a->get_name()).rfind("window3d_", 0) == 0);
}

TEST_F(EngineWindows, KillingAWindowClearsTheMainAndServerReferences) {
    ksl::Window3D* main = add_window();
    ksl::Window3D* other = add_window();
    ASSERT_EQ(main, core->get_main_window3d());
    EXPECT_EQ(0, core->set_server_window3d(12345));
    ASSERT_EQ(1, core->set_server_window3d(main->getid()));
    EXPECT_EQ(main, core->get_server_window3d());

    const int main_id = main->getid();
    EXPECT_EQ(1, core->kill_window3d(main_id));
    EXPECT_EQ(nullptr, core->get_main_window3d());
    EXPECT_EQ(nullptr, core->get_server_window3d());
    EXPECT_EQ(1, core->cleanup_server_scene_graph()); // without a renderer
    EXPECT_EQ(0, core->kill_window3d(main_id));
    EXPECT_EQ(0, core->kill_window3d(static_cast<ksl::Window3D*>(nullptr)));
    EXPECT_EQ(1, core->set_server_window3d(other->getid()));
    EXPECT_EQ(1, core->set_server_window3d(-1));
    EXPECT_EQ(nullptr, core->get_server_window3d());

    EXPECT_EQ(1, core->kill_all_window3d());
    EXPECT_EQ(0u, core->get_num_win3d());
}

TEST_F(EngineWindows, ContextDropIsAcknowledgedByTheRenderingThread) {
    ksl::Window3D* window = add_window();
    std::atomic<bool> running{true};
    // Stands for the frame's begin step: release the context when asked, then acknowledge.
    std::thread render([&] {
        while (running) {
            if (window->get_drop_ctx_request() && !window->get_drop_ctx_ack()) window->set_drop_ctx_ack(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_EQ(1, core->drop_win3d_ctx(window, true));
    EXPECT_TRUE(window->get_drop_ctx_request());
    EXPECT_EQ(1, core->drop_win3d_ctx(window, false));
    EXPECT_FALSE(window->get_drop_ctx_request());
    EXPECT_FALSE(window->get_drop_ctx_ack());
    running = false;
    render.join();
    EXPECT_EQ(0, core->drop_win3d_ctx(nullptr, true));
}

TEST_F(EngineWindows, AnUnansweredContextDropFailsWithALogLine) {
    ksl::Window3D* window = add_window(); // no thread renders it
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(0, core->drop_win3d_ctx(window, true));
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(ksl::Core3D::DROP_CTX_TIMEOUT_MS));
    EXPECT_FALSE(window->get_drop_ctx_request()); // withdrawn, so no late drop surprises the frame
    EXPECT_EQ(1, log.count_containing("[error]\t*** Core3D - window " + std::to_string(window->getid()) +
                                      " did not release its GL context"));
}

TEST_F(EngineWindows, StopEmptiesTheCoreAndStartMakesANewScene) {
    add_window();
    ASSERT_NE(nullptr, core->get_scene3d());
    const int scene_id = core->get_scene3d()->getid();
    EXPECT_EQ(1, core->stop());
    EXPECT_EQ(1, core->stop());
    EXPECT_EQ(nullptr, core->get_scene3d());
    EXPECT_EQ(0u, core->get_num_win3d());
    EXPECT_EQ(1, core->start());
    ASSERT_NE(nullptr, core->get_scene3d());
    EXPECT_NE(scene_id, core->get_scene3d()->getid());
}

TEST_F(EngineWindows, AppNameKeepsALowerCaseCopyOf127Characters) {
    EXPECT_STREQ("Kestrun", core->get_app_name(false));
    EXPECT_STREQ("kestrun", core->get_app_name(true));
    const std::string name = "AB" + std::string(198, 'Q');
    core->set_app_name(name.c_str());
    EXPECT_EQ(name, core->get_app_name(false));
    EXPECT_EQ("ab" + std::string(125, 'q'), core->get_app_name(true));
    core->set_app_name(nullptr);
    EXPECT_EQ(name, core->get_app_name(false));

    EXPECT_EQ(-1, core->get_engine_version_required_major());
    EXPECT_TRUE(core->get_state_quit_demo_at_first_error());
    core->abort_scene_compile_at_first_error(false);
    EXPECT_FALSE(core->get_state_quit_demo_at_first_error());
    EXPECT_EQ(0, core->_set_scenegraph_directory(nullptr));
    EXPECT_EQ(1, core->_set_scenegraph_directory("/demo/"));
    EXPECT_STREQ("/demo/", core->get_demo_dir());
}

TEST_F(EngineWindows, MemoryBuffersAreFreedByTheirKind) {
    kstest::TempDir dir;
    const std::string path = dir.file("data.bin");
    FILE* f = fopen(path.c_str(), "wb");
    fputs("payload", f);
    fclose(f);

    ksl::ksl_Memory_Buffer* array = core->memory_buffer_new();
    array->data = new unsigned char[16];
    array->size = 16;
    array->kind = 1;
    ksl::ksl_Memory_Buffer* file = core->memory_buffer_new();
    file->data = ksc::utils::file_content_read(path.c_str(), &file->size);
    file->kind = 2;
    ASSERT_NE(nullptr, file->data);

    unsigned char not_held = 0;
    core->memory_buffer_del(&not_held); // nothing happens
    core->memory_buffer_del(array->data);
    core->memory_buffer_del(file->data);
    // A buffer left in the list is freed by stop; the sanitizer reports any mismatched release.
    ksl::ksl_Memory_Buffer* left = core->memory_buffer_new();
    left->data = new unsigned char[4];
    left->kind = 1;
    core->stop();
}

TEST_F(EngineWindows, ScriptLocksAreOnlyUnlockedByTheirHolder) {
    unsigned first = 99, second = 99;
    ASSERT_EQ(1, core->thread_lock_create(&first));
    ASSERT_EQ(1, core->thread_lock_create(&second));
    EXPECT_EQ(0u, first);
    EXPECT_EQ(1u, second);
    EXPECT_EQ(0, core->thread_lock_acquire(7));
    EXPECT_EQ(0, core->thread_lock_release(7));
    // Not recursive: a second acquire by the holder is refused instead of waiting for ever.
    ASSERT_EQ(1, core->thread_lock_acquire(1));
    EXPECT_EQ(0, core->thread_lock_acquire(1));
    EXPECT_EQ(1, core->thread_lock_release(1));

    std::mutex m;
    std::condition_variable cv;
    bool held = false, finish = false;
    std::thread holder([&] {
        core->thread_lock_acquire(0);
        std::unique_lock<std::mutex> lk(m);
        held = true;
        cv.notify_all();
        cv.wait(lk, [&] { return finish; });
        core->thread_lock_release(0);
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return held; });
    }
    // This thread does not hold lock 0: it may not unlock it, and a third thread still waits.
    EXPECT_EQ(0, core->thread_lock_release(0));
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        core->thread_lock_acquire(0);
        got = true;
        core->thread_lock_release(0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got);
    {
        std::lock_guard<std::mutex> lk(m);
        finish = true;
    }
    cv.notify_all();
    holder.join();
    waiter.join();
    EXPECT_TRUE(got);
}

TEST_F(EngineWindows, KillingAllScriptLocksLeavesOtherThreadsLocksAlone) {
    unsigned index = 0;
    core->thread_lock_create(&index);
    core->thread_lock_create(&index);
    // Lock 0 is left held by a thread that has ended; lock 1 is held by this thread.
    std::thread([&] { core->thread_lock_acquire(0); }).join();
    ASSERT_EQ(1, core->thread_lock_acquire(1));
    EXPECT_EQ(1, core->thread_lock_kill_all());
    EXPECT_EQ(0u, core->thread_lock_get_num());
    core->thread_lock_create(&index);
    EXPECT_EQ(0u, index);
}

// A thread that waits for a lock whose holder has ended gives up when the table is torn down, and
// the table's new lock 0 is free.
TEST_F(EngineWindows, KillingAllScriptLocksLetsAThreadWaitingForOneGo) {
    unsigned index = 0;
    core->thread_lock_create(&index);
    // Owned by the waiter too: a waiter that never returns outlives the test.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> answered = answer->get_future();
    std::promise<void> go;
    std::shared_future<void> gone = go.get_future().share();
    ksl::Core3D* engine = core.get();
    std::thread waiter([answer, engine, gone] {
        gone.wait();
        answer->set_value(engine->thread_lock_acquire(0));
    });
    // The waiter lives while the holder takes the lock and ends: it is not taken for the holder (an
    // ended thread's identity may be given to the next one).
    std::thread([&] { core->thread_lock_acquire(0); }).join();
    go.set_value();
    // Most often the waiter waits by now; either way it gets the lock no more.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, core->thread_lock_kill_all());
    if (answered.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        waiter.detach();
        FAIL() << "the waiter still waits";
    }
    waiter.join();
    EXPECT_EQ(0, answered.get());
    core->thread_lock_create(&index);
    EXPECT_EQ(0u, index);
    EXPECT_EQ(1, core->thread_lock_acquire(0));
    EXPECT_EQ(1, core->thread_lock_release(0));
}

} // namespace
