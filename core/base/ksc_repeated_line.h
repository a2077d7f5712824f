// A complaint that can come many times a second (a library's message every frame, an X error every
// swap): the first one is told, the ones after it are counted and told in one line at most once a
// period, with the last of them.
#pragma once

#include "base/ksc_timer.h"

#include <cstdint>
#include <mutex>

namespace ksc {

class RepeatedLine {
public:
    explicit RepeatedLine(uint64_t period_us) : _period_us(period_us) {}

    // Whether to tell this complaint now. When it is told after others were only counted, `untold`
    // is how many were counted (this one included) and `seconds` the time since the last line told;
    // for the first complaint both are 0.
    bool due(uint64_t* untold, uint64_t* seconds);
    // The complaint is over: the next one is told as a first one.
    void reset();

private:
    std::mutex _lock;
    const uint64_t _period_us;
    bool _first_told = false;
    Timer _since_told;
    uint64_t _untold = 0;
};

} // namespace ksc
