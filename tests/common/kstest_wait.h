// Waiting for what another thread or process does: a condition polled against a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kstest {

// Polls `done` every `step_ms` until it holds or `timeout_ms` passed; true when it held.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 60000, int step_ms = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    return true;
}

// Lets at least `ms` of wall time pass, for checks that something does NOT change meanwhile.
inline void let_time_pass(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    wait_until([&] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

} // namespace kstest
