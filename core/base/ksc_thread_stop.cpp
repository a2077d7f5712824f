#include "base/ksc_thread_stop.h"

#include "base/ksc_utils.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ksc {

namespace {

thread_local const std::atomic<bool>* t_stop = nullptr;

// One wake-up for every sleeper: stops are rare, and a sleeper woken for another thread's stop
// sleeps on.
std::mutex g_sleep_mutex;
std::condition_variable g_sleep_wake;

} // namespace

void set_thread_stop_request(const std::atomic<bool>* stop) {
    t_stop = stop;
}

bool thread_stop_requested() {
    return t_stop && t_stop->load();
}

bool thread_sleep_unless_stopped(unsigned int ms) {
    // A thread no one asks to stop sleeps as every other sleep does.
    if (!t_stop) {
        utils::thread_sleep(ms);
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> hold(g_sleep_mutex);
    return !g_sleep_wake.wait_until(hold, until, [] { return thread_stop_requested(); });
}

void wake_stopped_threads() {
    // Taken and let go first: a sleeper that has just found no request is waiting by now.
    { const std::lock_guard<std::mutex> hold(g_sleep_mutex); }
    g_sleep_wake.notify_all();
}

} // namespace ksc
