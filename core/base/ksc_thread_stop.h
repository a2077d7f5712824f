// A thread's stop request as the code it runs sees it: the long waits of a thread asked to stop (its
// sleeps, its database queries) end early, so that whoever waits for the thread waits briefly.
#pragma once

#include <atomic>

namespace ksc {

// The calling thread's stop request from now on (null: none). The request outlives the thread's use.
void set_thread_stop_request(const std::atomic<bool>* stop);
// Whether the calling thread was asked to stop.
bool thread_stop_requested();
// Sleeps `ms` milliseconds, or less when the calling thread is asked to stop meanwhile (woken by
// wake_stopped_threads): false when cut short.
bool thread_sleep_unless_stopped(unsigned int ms);
// Wakes the sleeps of the threads whose stop request was just set.
void wake_stopped_threads();

} // namespace ksc
