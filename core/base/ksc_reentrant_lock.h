// A recursive lock whose holder takes it again without reaching the mutex.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace ksc {

// Every step of a draw takes the lock of the program and of the geometry it draws, nested in the
// draw's own hold: only a thread's first take locks the mutex, the nested ones compare the owner
// and count. The owner is read relaxed: a thread finds its own id there only while it holds the
// lock, since only the holder writes it.
class ReentrantLock {
public:
    ReentrantLock() = default;
    ReentrantLock(const ReentrantLock&) = delete;
    ReentrantLock& operator=(const ReentrantLock&) = delete;

    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (_owner.load(std::memory_order_relaxed) == self) {
            ++_depth;
            return;
        }
        _mutex.lock();
        _owner.store(self, std::memory_order_relaxed);
        _depth = 1;
    }
    void unlock() {
        if (--_depth > 0) return;
        _owner.store(std::thread::id(), std::memory_order_relaxed);
        _mutex.unlock();
    }

private:
    std::mutex _mutex;
    std::atomic<std::thread::id> _owner{std::thread::id()};
    unsigned _depth = 0;
};

} // namespace ksc
