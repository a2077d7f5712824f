// Killed nodes wait for the threads that may still hold them: a node killed while another thread is
// within a stretch it began before is freed only once that thread left it (or, on a script thread,
// passed a point where it holds none); with no such thread it is freed at once.
#include "ksl_node_reclaim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int kHolderWindow = 7001;

// A thread that opens a stretch (a window's, or a script thread's) and runs the steps it is handed
// in it; `leave` ends the stretch, and the thread ends with the holder.
class Holder {
public:
    explicit Holder(bool script_thread) {
        thread_ = std::thread([this, script_thread] {
            if (script_thread) {
                const ksl::ScriptThreadNodeUse use(kHolderWindow);
                serve();
            } else {
                const ksl::NodeUseScope use(kHolderWindow);
                serve();
            }
            // Told only once the stretch has ended, and what its end frees is freed.
            mark_ready();
            serve();
            mark_ready();
        });
        wait_ready();
    }
    ~Holder() {
        if (in_stretch_) leave();
        post(nullptr);
        thread_.join();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Runs `step` on the holder's thread, within its stretch, and waits for it.
    void run(std::function<void()> step) { post(std::move(step)); }
    void leave() {
        post(nullptr);
        in_stretch_ = false;
    }

private:
    // A null step ends the current serving.
    void post(std::function<void()> step) {
        std::unique_lock<std::mutex> hold(mutex_);
        step_ = std::move(step);
        ready_ = false;
        pending_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return ready_; });
    }
    void mark_ready() {
        std::lock_guard<std::mutex> hold(mutex_);
        ready_ = true;
        changed_.notify_all();
    }
    void wait_ready() {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return ready_; });
    }
    void serve() {
        std::unique_lock<std::mutex> hold(mutex_);
        ready_ = true;
        changed_.notify_all();
        for (;;) {
            changed_.wait(hold, [this] { return pending_; });
            pending_ = false;
            std::function<void()> step = std::move(step_);
            if (!step) return;
            hold.unlock();
            step();
            hold.lock();
            ready_ = true;
            changed_.notify_all();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> step_;
    bool ready_ = false;
    bool pending_ = false;
    bool in_stretch_ = true;
};

struct Freed {
    std::atomic<int> count{0};
    std::atomic<ksc::Renderer*> renderer{nullptr};
    std::function<void(ksc::Renderer*)> free() {
        return [this](ksc::Renderer* r) {
            renderer = r;
            ++count;
        };
    }
};

TEST(NodeReclaim, AKillWithNoOtherThreadHoldingNodesIsFreedAtOnce) {
    Freed freed;
    ksl::retire_node(1, nullptr, freed.free());
    EXPECT_EQ(1, freed.count);
    {
        // The killing thread's own stretch does not hold back its own kills.
        const ksl::NodeUseScope use(1);
        ksl::retire_node(1, nullptr, freed.free());
        EXPECT_EQ(2, freed.count);
    }
    EXPECT_EQ(0u, ksl::retired_waiting());
}

TEST(NodeReclaim, AKillWaitsForAWindowsStretchBegunBeforeItAndGoesAtItsEnd) {
    Freed freed;
    Holder window(false);
    ksl::retire_node(kHolderWindow, nullptr, freed.free());
    EXPECT_EQ(0, freed.count);
    EXPECT_EQ(1u, ksl::retired_waiting());
    {
        // A stretch begun after the kill neither holds it back nor frees another window's kill.
        const ksl::NodeUseScope use(2);
    }
    EXPECT_EQ(0, freed.count);
    // The window's stretch ends: its window's kill is freed there.
    window.leave();
    EXPECT_EQ(1, freed.count);
    EXPECT_EQ(0u, ksl::retired_waiting());
}

TEST(NodeReclaim, AScriptThreadLetsGoOfEarlierKillsAtEachPass) {
    Freed freed;
    {
        Holder script(true);
        ksl::retire_node(1, nullptr, freed.free());
        EXPECT_EQ(0, freed.count);
        // At a pass the script thread holds nothing found before it: the next kill frees the first,
        // and itself waits, as the script thread may have found it since.
        script.run([] { ksl::node_use_pass(); });
        ksl::retire_node(1, nullptr, freed.free());
        EXPECT_EQ(1, freed.count);
        script.leave();
        ksl::retire_node(1, nullptr, freed.free());
        EXPECT_EQ(3, freed.count);
    }
    // A script thread's own kill that waits for a window goes at its next pass once the window left.
    Freed own;
    Holder script(true);
    {
        Holder window(false);
        script.run([&] { ksl::retire_node(1, nullptr, own.free()); });
        EXPECT_EQ(0, own.count);
    }
    EXPECT_EQ(0, own.count);
    script.run([] { ksl::node_use_pass(); });
    EXPECT_EQ(1, own.count);
    EXPECT_EQ(0u, ksl::retired_waiting());
}

TEST(NodeReclaim, AWindowsEndFreesWhatWaitsWithItsRendererAndTheCoresStopTheRest) {
    Freed with_renderer, without;
    auto* renderer = reinterpret_cast<ksc::Renderer*>(0x1000);
    {
        Holder window(false);
        ksl::retire_node(3, renderer, with_renderer.free());
        ksl::retire_node(4, renderer, without.free());
        EXPECT_EQ(2u, ksl::retired_waiting());
    }
    // The holder ended without freeing them: they are of other windows.
    EXPECT_EQ(2u, ksl::retired_waiting());
    ksl::retire_flush_renderer(renderer);
    EXPECT_EQ(1, with_renderer.count);
    EXPECT_EQ(renderer, with_renderer.renderer.load());
    EXPECT_EQ(1, without.count);
    EXPECT_EQ(0u, ksl::retired_waiting());

    // What still waits at the core's stop is freed without a renderer.
    Freed last;
    {
        Holder window(false);
        ksl::retire_node(5, renderer, last.free());
    }
    ksl::retire_flush_all();
    EXPECT_EQ(1, last.count);
    EXPECT_EQ(nullptr, last.renderer.load());
    EXPECT_EQ(0u, ksl::retired_waiting());
}

} // namespace
