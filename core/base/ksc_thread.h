// Thread records and the system's lock.
#pragma once

#include <pthread.h>

#include <cstddef>

// For thread-local variables read on every draw. The engine's libraries are linked into the
// program, not opened later, so their variables may sit in the thread's static block, read without
// a call into the loader.
#define KSC_TLS_FAST __attribute__((tls_model("initial-exec")))

namespace ksc {

// The stack of a thread that runs scripts: deep enough that the script engines' own limits stop a
// deep script. A thread made with the system's defaults takes its stack from the account's stack
// limit (ulimit -s), where a small limit ended a deep script with a crash.
constexpr size_t SCRIPT_THREAD_STACK_BYTES = size_t(16) << 20;

// Starts body(argument) on a new joinable thread, with at least `stack_bytes` of stack (0: the
// system's default). 0, or the error number of the refusal; `thread_start_failure` says it in words.
int thread_start(pthread_t* thread, void* (*body)(void*), void* argument, size_t stack_bytes = 0);

// Why a thread did not start, for a line of the log: the system's text of `error` and, for a
// refusal for want of resources, which limit is met.
const char* thread_start_failure(int error);

// Records which thread made something, so GL work stays on the thread that owns the context.
class Thread {
public:
    Thread();

    void update();
    void set(const Thread& other);
    bool is_equal(const Thread& other) const;
    bool operator==(const Thread& other) const { return is_equal(other); }
    bool operator!=(const Thread& other) const { return !is_equal(other); }

private:
    pthread_t _id;
};

// Non-recursive mutex, created on the first acquire: a thread that acquires a lock it already
// holds blocks for ever.
class ThreadLock {
public:
    ThreadLock();
    ~ThreadLock();
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;

    void acquire();
    void release();

    // True once the first acquire has created the mutex.
    bool is_created() const;

private:
    struct ThreadLockData;
    ThreadLockData* _data;
};

// Holds an object's lock for a scope through the object's own take and give calls; a null object
// holds nothing.
template <class T, auto Take, auto Give> class ScopedHold {
public:
    explicit ScopedHold(T* object) : _object(object) {
        if (_object) (_object->*Take)();
    }
    ~ScopedHold() {
        if (_object) (_object->*Give)();
    }
    ScopedHold(const ScopedHold&) = delete;
    ScopedHold& operator=(const ScopedHold&) = delete;

private:
    T* _object;
};

} // namespace ksc
