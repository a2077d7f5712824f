#include "ksl_node_reclaim.h"

#include "base/ksc_utils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace ksl {

namespace {

// What a thread shows the others: 0 while it holds no node, else the epoch its stretch began in.
struct Reader {
    std::atomic<uint64_t> epoch{0};
};

struct Waiting {
    uint64_t epoch;
    int window_id;
    ksc::Renderer* renderer;
    const void* thread; // the thread that killed it, null once that thread ended
    std::function<void(ksc::Renderer*)> free;
};

std::mutex g_mutex;
std::vector<Reader*> g_readers;
std::vector<Waiting> g_waiting;
std::atomic<unsigned> g_waiting_count{0};
// Moved on by every kill: a stretch that began after a kill never found the node.
std::atomic<uint64_t> g_epoch{1};

struct ThreadState {
    Reader* reader = nullptr;
    int depth = 0;
    int window_id = 0;
    bool passes = false;

    Reader* own_reader() {
        if (!reader) {
            reader = new Reader;
            std::lock_guard<std::mutex> hold(g_mutex);
            g_readers.push_back(reader);
        }
        return reader;
    }

    ~ThreadState() {
        std::lock_guard<std::mutex> hold(g_mutex);
        // What this thread killed and could not free is left to its window's thread.
        for (Waiting& w : g_waiting)
            if (w.thread == this) w.thread = nullptr;
        if (reader) {
            g_readers.erase(std::remove(g_readers.begin(), g_readers.end(), reader), g_readers.end());
            delete reader;
        }
    }
};

thread_local ThreadState t_state;

// Under the mutex: the oldest epoch a stretch of another thread began in (UINT64_MAX for none).
uint64_t oldest_other_stretch(const Reader* self) {
    uint64_t oldest = UINT64_MAX;
    for (const Reader* r : g_readers) {
        if (r == self) continue;
        const uint64_t e = r->epoch.load(std::memory_order_seq_cst);
        if (e != 0 && e < oldest) oldest = e;
    }
    return oldest;
}

// Frees, outside the mutex, what no other thread can hold any more and `mine` takes.
template <typename Mine> void collect(Mine mine) {
    std::vector<Waiting> ready;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        if (g_waiting.empty()) return;
        const uint64_t oldest = oldest_other_stretch(t_state.reader);
        // Kills are filed in the order of their epochs: only a first stretch of them can be ready.
        const auto ready_end = std::partition_point(g_waiting.begin(), g_waiting.end(),
                                                    [oldest](const Waiting& w) { return w.epoch < oldest; });
        if (ready_end == g_waiting.begin()) return;
        auto taken =
            std::stable_partition(g_waiting.begin(), ready_end, [&](const Waiting& w) { return !mine(w); });
        std::move(taken, ready_end, std::back_inserter(ready));
        g_waiting.erase(taken, ready_end);
        g_waiting_count.store(static_cast<unsigned>(g_waiting.size()), std::memory_order_relaxed);
    }
    for (Waiting& w : ready)
        w.free(w.renderer);
}

void collect_own(int window_id) {
    if (g_waiting_count.load(std::memory_order_relaxed) == 0) return;
    const void* self = &t_state;
    collect([self, window_id](const Waiting& w) {
        return w.thread == self || (window_id != 0 && w.window_id == window_id);
    });
}

void begin_stretch(int window_id, bool passes) {
    ThreadState& t = t_state;
    if (t.depth++ > 0) return;
    t.window_id = window_id;
    t.passes = passes;
    t.own_reader()->epoch.store(g_epoch.load(std::memory_order_seq_cst), std::memory_order_seq_cst);
}

void end_stretch() {
    ThreadState& t = t_state;
    if (t.depth == 0 || --t.depth > 0) return;
    const int window_id = t.window_id;
    t.reader->epoch.store(0, std::memory_order_seq_cst);
    t.window_id = 0;
    t.passes = false;
    collect_own(window_id);
}

// Waits, a little at most, until `done` holds after each round of freeing what `mine` takes.
template <typename Mine, typename Done> bool wait_and_collect(Mine mine, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        collect(mine);
        {
            std::lock_guard<std::mutex> hold(g_mutex);
            if (done()) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        ksc::ThreadSleep(1);
    }
}

} // namespace

NodeUseScope::NodeUseScope(int window_id) {
    begin_stretch(window_id, false);
}

NodeUseScope::~NodeUseScope() {
    end_stretch();
}

ScriptThreadNodeUse::ScriptThreadNodeUse(int window_id) {
    begin_stretch(window_id, true);
}

ScriptThreadNodeUse::~ScriptThreadNodeUse() {
    end_stretch();
}

void node_use_pass() {
    ThreadState& t = t_state;
    // Only a script thread's own stretch: a frame holds nodes across the Lua calls of its scripts.
    if (t.depth != 1 || !t.passes) return;
    const uint64_t now = g_epoch.load(std::memory_order_seq_cst);
    if (t.reader->epoch.load(std::memory_order_relaxed) != now)
        t.reader->epoch.store(now, std::memory_order_seq_cst);
    collect_own(0);
}

void retire_node(int window_id, ksc::Renderer* renderer, std::function<void(ksc::Renderer*)> free) {
    if (!free) return;
    // The node is out of every lookup already: a stretch begun from here on cannot find it.
    const uint64_t epoch = g_epoch.fetch_add(1, std::memory_order_seq_cst);
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        if (oldest_other_stretch(t_state.reader) <= epoch) {
            // In the order of their epochs, which two threads' kills may reach in turn.
            auto at = g_waiting.end();
            while (at != g_waiting.begin() && std::prev(at)->epoch > epoch)
                --at;
            g_waiting.insert(at, Waiting{epoch, window_id, renderer, &t_state, std::move(free)});
            g_waiting_count.store(static_cast<unsigned>(g_waiting.size()), std::memory_order_relaxed);
            free = nullptr;
        }
    }
    if (free) free(renderer);
    collect_own(window_id);
}

void retire_flush_renderer(ksc::Renderer* renderer) {
    if (!renderer || g_waiting_count.load(std::memory_order_relaxed) == 0) return;
    auto with_renderer = [renderer](const Waiting& w) { return w.renderer == renderer; };
    const bool all = wait_and_collect(
        with_renderer, [&] { return std::none_of(g_waiting.begin(), g_waiting.end(), with_renderer); });
    if (all) return;
    std::lock_guard<std::mutex> hold(g_mutex);
    for (Waiting& w : g_waiting)
        if (w.renderer == renderer) w.renderer = nullptr;
}

void retire_flush_all() {
    if (g_waiting_count.load(std::memory_order_relaxed) == 0) return;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        for (Waiting& w : g_waiting)
            w.renderer = nullptr;
    }
    const bool all = wait_and_collect([](const Waiting&) { return true; }, [] { return g_waiting.empty(); });
    if (all) return;
    // Another thread still holds nodes: what waits is left rather than freed under it.
    std::lock_guard<std::mutex> hold(g_mutex);
    for (Waiting& w : g_waiting)
        w.free = nullptr;
    g_waiting.clear();
    g_waiting_count.store(0, std::memory_order_relaxed);
}

unsigned retired_waiting() {
    return g_waiting_count.load(std::memory_order_relaxed);
}

uint64_t node_kill_epoch() {
    return g_epoch.load(std::memory_order_seq_cst);
}

} // namespace ksl
