// CPU and wall-clock timer. Readings measure from the last reset; the 32-bit ones wrap.
#pragma once

#include <cstdint>
#include <ctime>

namespace ksc {

// The wall readings come from the monotonic clock: a clock set by hand or by NTP after start-up
// never moves them. The unsigned 32-bit readings wrap (microseconds after about 71.6 minutes,
// milliseconds after about 49.7 days), so callers subtract them as unsigned 32-bit values; frame
// times and elapsed times are taken from the 64-bit reading, which is right at any length of run.
class Timer {
public:
    Timer();
    ~Timer() {}

    void reset();
    unsigned int getMillisecondsCPU();
    unsigned int getMicrosecondsCPU();
    unsigned int getMilliseconds();
    unsigned int getMicroseconds();
    uint64_t getMicroseconds64();

    // Moves the clock of every timer forward, as if that many microseconds had gone by at once:
    // tests play hours and days in a moment. Nothing else calls it.
    static void skip_ahead(uint64_t microseconds);

private:
    clock_t _cpu_start;
    uint64_t _wall_start; // monotonic microseconds at the last reset
};

} // namespace ksc
