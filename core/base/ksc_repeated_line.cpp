/*
 * Counting and timing share one mutex, so several threads may report through one object. No thread
 * runs here: a held-back count goes out only when a later complaint arrives.
 */
#include "base/ksc_repeated_line.h"

namespace ksc {

bool RepeatedLine::due(uint64_t* untold, uint64_t* seconds) {
    std::lock_guard<std::mutex> hold(_lock);
    if (untold) *untold = 0;
    if (seconds) *seconds = 0;
    if (!_first_told) {
        _first_told = true;
        _since_told.reset();
        return true;
    }
    // Counted before the period is checked, so the total includes the complaint that ends the
    // wait: four held back and this one give 5.
    ++_untold;
    const uint64_t period = _since_told.getMicroseconds64();
    if (period < _period_us) return false;
    if (untold) *untold = _untold;
    if (seconds) *seconds = period / 1000000;
    _untold = 0;
    _since_told.reset();
    return true;
}

void RepeatedLine::reset() {
    std::lock_guard<std::mutex> hold(_lock);
    _first_told = false;
    // Complaints counted but not yet told are dropped.
    _untold = 0;
}

} // namespace ksc
