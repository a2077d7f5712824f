// A first-in first-out queue of non-zero ints that any thread may post to and take from.
#pragma once

#include "base/ksc_thread.h"

#include <deque>

namespace ksl {

class SignalQueue {
public:
    // 0 is refused: it is the answer for an empty queue.
    int post(int value);
    int peek();
    int take();
    void clear();

private:
    ksc::ThreadLock _lock;
    std::deque<int> _values;
};

} // namespace ksl
