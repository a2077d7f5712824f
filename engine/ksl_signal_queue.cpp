/*
 * Runs each queue operation whole under one lock, so of two threads taking at once no value goes
 * to both; peek leaves the front value in place, and take removes it.
 */
#include "ksl_signal_queue.h"

namespace ksl {

int SignalQueue::post(int value) {
    if (value == 0) return 0;
    _lock.acquire();
    _values.push_back(value);
    _lock.release();
    return 1;
}

int SignalQueue::peek() {
    _lock.acquire();
    int value = _values.empty() ? 0 : _values.front();
    _lock.release();
    return value;
}

int SignalQueue::take() {
    _lock.acquire();
    int value = 0;
    if (!_values.empty()) {
        value = _values.front();
        _values.pop_front();
    }
    _lock.release();
    return value;
}

void SignalQueue::clear() {
    _lock.acquire();
    _values.clear();
    _lock.release();
}

} // namespace ksl
