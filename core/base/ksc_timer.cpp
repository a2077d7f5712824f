#include "base/ksc_timer.h"

namespace ksc {

namespace {

// Truncates towards zero; a negative difference (the clock went back) reads as 0.
unsigned int to_u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<unsigned int>(v);
}

} // namespace

Timer::Timer() {
    reset();
}

void Timer::reset() {
    _cpu_start = clock();
    gettimeofday(&_wall_start, nullptr);
}

// The CPU clock counts 1,000,000 ticks per second (CLOCKS_PER_SEC on this platform).
unsigned int Timer::getMillisecondsCPU() {
    return to_u32(static_cast<double>(clock() - _cpu_start) / 1000.0);
}

unsigned int Timer::getMicrosecondsCPU() {
    return to_u32(static_cast<double>(clock() - _cpu_start));
}

unsigned int Timer::getMilliseconds() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    double sec = static_cast<double>(now.tv_sec - _wall_start.tv_sec);
    double usec = static_cast<double>(now.tv_usec - _wall_start.tv_usec);
    return to_u32(sec * 1000.0 + usec * 0.001);
}

unsigned int Timer::getMicroseconds() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    double sec = static_cast<double>(now.tv_sec - _wall_start.tv_sec);
    double usec = static_cast<double>(now.tv_usec - _wall_start.tv_usec);
    return to_u32(sec * 1000000.0 + usec);
}

} // namespace ksc
