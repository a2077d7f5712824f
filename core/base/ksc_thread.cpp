#include "base/ksc_thread.h"

#include <atomic>
#include <mutex>

namespace ksc {

Thread::Thread() : _id(pthread_self()) {}

void Thread::update() {
    _id = pthread_self();
}

void Thread::set(const Thread& other) {
    _id = other._id;
}

bool Thread::is_equal(const Thread& other) const {
    return pthread_equal(_id, other._id) != 0;
}

struct ThreadLock::ThreadLockData {
    std::atomic<bool> created{false};
    pthread_mutex_t mutex;
    pthread_mutexattr_t attributes;
    // Two threads making the first acquire at once must create the mutex only once.
    std::once_flag create_once;
};

ThreadLock::ThreadLock() : _data(new ThreadLockData) {}

ThreadLock::~ThreadLock() {
    if (_data->created.load(std::memory_order_acquire)) {
        pthread_mutex_destroy(&_data->mutex);
        pthread_mutexattr_destroy(&_data->attributes);
    }
    delete _data;
}

void ThreadLock::acquire() {
    ThreadLockData* d = _data;
    // call_once costs a thread-local lookup on every call: only the first acquires go through it.
    if (!d->created.load(std::memory_order_acquire)) {
        std::call_once(d->create_once, [d] {
            pthread_mutexattr_init(&d->attributes);
            pthread_mutex_init(&d->mutex, &d->attributes);
            d->created.store(true, std::memory_order_release);
        });
    }
    pthread_mutex_lock(&d->mutex);
}

void ThreadLock::release() {
    if (_data->created.load(std::memory_order_acquire)) pthread_mutex_unlock(&_data->mutex);
}

bool ThreadLock::is_created() const {
    return _data->created.load(std::memory_order_acquire);
}

} // namespace ksc
