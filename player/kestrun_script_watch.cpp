/*
 * Runs one background thread that wakes every 50 ms and compares the scripts' clock with moments
 * other threads leave in atomics: a stop signal, the end of the main loop, a benchmark deadline.
 * Once one is passed by enough, it has the engine interrupt the scripts that started before it, at
 * most once per started thread. Start and stop share a plain flag, so both belong to the main
 * thread.
 */
#include "kestrun_script_watch.h"

#include "kestrun_run_state.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "base/ksc_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <time.h>

namespace {

// A frame or a TERMINATE script that is merely slow (a busy machine, a sanitizer build) ends within
// this; only a stuck one does not.
constexpr uint64_t GRACE_US = 5000000;
constexpr auto LOOK_EVERY = std::chrono::milliseconds(50);

pthread_t g_thread{};
bool g_started = false; // the main thread's
std::mutex g_mutex;
std::condition_variable g_wake;
bool g_done = false; // guarded by g_mutex
std::atomic<uint64_t> g_benchmark_deadline_us{0};

std::atomic<uint64_t> g_run_end_us{0};
// Set in a signal handler: the monotonic clock, which script runs are stamped with too.
std::atomic<uint64_t> g_stop_signal_us{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the moment is set in a signal handler");
std::atomic<bool> g_benchmark_overdue{false};
void (*g_wake_main_loop)() = nullptr;

struct Watch {
    bool done = false;
};

void interrupt_runs_older_than(uint64_t moment, const char* why) {
    const int count = g_app->scripts_interrupt_runs_started_before(moment);
    if (count > 0) g_app->tracef_warning("%s: %d running script(s) interrupted.", why, count);
}

// The first moment the run was asked to end; 0 while it was not. Scripts that start later (the
// TERMINATE scripts) are never interrupted.
uint64_t stop_moment() {
    const uint64_t signal = g_stop_signal_us.load();
    const uint64_t end = g_run_end_us.load();
    // Zero means unset, so a plain minimum would hide the one moment that is set: signal 0 and end
    // 9000000 give 9000000, while 8000000 and 9000000 give 8000000.
    return signal && end ? std::min(signal, end) : signal ? signal : end;
}

void look(Watch& w) {
    if (w.done) return;
    const uint64_t now = ksl::AppEngine::scripts_clock_us();
    if (const uint64_t stop_at = stop_moment()) {
        if (now - stop_at < GRACE_US) return;
        w.done = true;
        interrupt_runs_older_than(stop_at, "The run ends but a script does not");
        return;
    }
    // Reached only while no stop was asked for; a stop moment takes precedence over the deadline.
    const uint64_t deadline = g_benchmark_deadline_us.load();
    if (!deadline || now < deadline) return;
    w.done = true;
    // Set before the wake, so the main loop finds it true when it looks.
    g_benchmark_overdue = true;
    if (g_wake_main_loop) g_wake_main_loop();
    interrupt_runs_older_than(now, "The benchmark's time is up while a script still runs");
}

void* watch(void*) {
    Watch w;
    std::unique_lock<std::mutex> hold(g_mutex);
    while (!g_done) {
        g_wake.wait_for(hold, LOOK_EVERY);
        if (!g_done) look(w);
    }
    return nullptr;
}

} // namespace

int script_watch_start(void (*wake_main_loop)()) {
    if (g_started) return 0;
    // Stored before the thread exists, so the thread reads it without a lock.
    g_wake_main_loop = wake_main_loop;
    g_done = false;
    g_benchmark_deadline_us = 0;
    g_run_end_us = 0;
    const int error = ksc::thread_start(&g_thread, watch, nullptr);
    // After a refused start this stays false, and script_watch_stop does not join a thread that
    // never ran.
    g_started = error == 0;
    return error;
}

void script_watch_stop() {
    if (!g_started) return;
    {
        // Under the lock the change cannot fall between the thread's check and its wait, where the
        // notification would be missed.
        std::lock_guard<std::mutex> hold(g_mutex);
        g_done = true;
    }
    g_wake.notify_all();
    pthread_join(g_thread, nullptr);
    g_started = false;
}

void script_watch_note_stop_signal() {
    timespec now{};
    if (g_stop_signal_us.load() == 0 && clock_gettime(CLOCK_MONOTONIC, &now) == 0)
        g_stop_signal_us =
            static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

bool script_watch_benchmark_overdue() {
    return g_benchmark_overdue;
}

void script_watch_run_ended() {
    uint64_t none = 0;
    // Succeeds only from 0, so a repeated call keeps the first moment.
    g_run_end_us.compare_exchange_strong(none, ksl::AppEngine::scripts_clock_us());
}

void script_watch_benchmark_part_ends() {
    g_benchmark_deadline_us = 0;
}

void script_watch_benchmark_part_begins() {
    const int32_t duration_ms = g_settings.benchmark_duration_ms;
    if (duration_ms <= 0) return;
    // The grace is already included: 10000 ms puts the deadline 15 seconds from now, so look()
    // adds none.
    g_benchmark_deadline_us =
        ksl::AppEngine::scripts_clock_us() + static_cast<uint64_t>(duration_ms) * 1000 + GRACE_US;
}
