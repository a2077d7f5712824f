// CPU and wall-clock timer. Readings are unsigned 32-bit and measure from the last reset.
#pragma once

#include <ctime>
#include <sys/time.h>

namespace ksc {

class Timer {
public:
    Timer();
    ~Timer() {}

    void reset();
    unsigned int getMillisecondsCPU();
    unsigned int getMicrosecondsCPU();
    unsigned int getMilliseconds();
    unsigned int getMicroseconds();

private:
    clock_t _cpu_start;
    struct timeval _wall_start;
};

} // namespace ksc
