/*
 * Measures elapsed wall time and process CPU time as differences from the values stored at the
 * last reset. Wall readings all derive from the 64-bit microsecond one, and a process-wide offset
 * lets skip_ahead move them together; CPU readings ignore it.
 */
#include "base/ksc_timer.h"

#include <atomic>

namespace ksc {

namespace {

std::atomic<uint64_t> g_skipped_us{0};

uint64_t monotonic_microseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 5,000,000 ns give 2,005,000 microseconds, plus the offset.
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u +
           g_skipped_us.load(std::memory_order_relaxed);
}

// The process CPU clock since the reset, in its ticks (1,000,000 a second on this platform).
uint64_t cpu_ticks_since(clock_t start) {
    return static_cast<uint64_t>(clock() - start);
}

} // namespace

Timer::Timer() {
    reset();
}

void Timer::reset() {
    _cpu_start = clock();
    // The start includes earlier skips, so they cancel out and only a skip made after this reset
    // shows in the readings.
    _wall_start = monotonic_microseconds();
}

unsigned int Timer::getMillisecondsCPU() {
    return static_cast<unsigned int>(cpu_ticks_since(_cpu_start) / 1000u);
}

unsigned int Timer::getMicrosecondsCPU() {
    return static_cast<unsigned int>(cpu_ticks_since(_cpu_start));
}

unsigned int Timer::getMilliseconds() {
    // Divided before narrowing, so the millisecond value does not wrap along with the 32-bit
    // microseconds.
    return static_cast<unsigned int>(getMicroseconds64() / 1000u);
}

unsigned int Timer::getMicroseconds() {
    return static_cast<unsigned int>(getMicroseconds64());
}

uint64_t Timer::getMicroseconds64() {
    return monotonic_microseconds() - _wall_start;
}

void Timer::skip_ahead(uint64_t microseconds) {
    g_skipped_us.fetch_add(microseconds, std::memory_order_relaxed);
}

} // namespace ksc
