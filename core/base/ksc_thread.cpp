/*
 * Starts pthreads with a minimum stack, puts start errors into words, compares thread identities
 * and wraps a mutex that is made on first use. thread_start hands back the pthread error number,
 * which thread_start_failure turns into text. A lock's state lives in a heap record owned by the
 * ThreadLock; its created flag tells acquire, release and the destructor whether there is a mutex
 * to work on.
 */
#include "base/ksc_thread.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace ksc {

int thread_start(pthread_t* thread, void* (*body)(void*), void* argument, size_t stack_bytes) {
    if (!thread || !body) return EINVAL;
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error) return error;
    // Stays at the default if the size cannot be read. With 16 MiB asked for, a default of 8 MiB
    // is raised and one of 32 MiB is kept.
    size_t stack = 0;
    // Never less than the default: an account that gives threads more keeps it.
    if (stack_bytes && pthread_attr_getstacksize(&attributes, &stack) == 0 && stack < stack_bytes)
        error = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (!error) error = pthread_create(thread, &attributes, body, argument);
    // pthread_create has read the attributes by now, so they are destroyed whether or not the
    // thread started.
    pthread_attr_destroy(&attributes);
    return error;
}

const char* thread_start_failure(int error) {
    switch (error) {
    case EAGAIN:
        return "the system refused a new thread (the account's limit of processes and threads, ulimit -u, "
               "or the system's is reached, or no memory is left for its stack)";
    case ENOMEM:
        return "no memory is left for a new thread";
    case EPERM:
        return "the player may not start a thread with these settings";
    case EINVAL:
        return "the thread's settings were refused";
    default:
        return strerror(error);
    }
}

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
    // Destroying a mutex that was never initialised is undefined, so a lock nobody acquired frees
    // only its record. No thread may hold or await the lock here.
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
            // Stored last, with release order: a thread that reads true with acquire order also
            // sees the finished mutex and may skip call_once.
            d->created.store(true, std::memory_order_release);
        });
    }
    pthread_mutex_lock(&d->mutex);
}

void ThreadLock::release() {
    // Does nothing before the first acquire. After that, the caller must be the thread that holds
    // the mutex.
    if (_data->created.load(std::memory_order_acquire)) pthread_mutex_unlock(&_data->mutex);
}

bool ThreadLock::is_created() const {
    return _data->created.load(std::memory_order_acquire);
}

} // namespace ksc
