/*
 * Opens and closes X connections under one process-wide read-write lock, taken exclusively here
 * and shared by XRecordsInUse. A separate mutex guards a table of hold counts: closing a held
 * display only marks it, and the last release does the real close. Both paths drop that mutex
 * before taking the exclusive lock, so a close waiting for readers doesn't stall other threads'
 * holds and releases.
 */
#include "base/ksc_x_connection.h"

#include <X11/Xlib.h>

#include <pthread.h>

#include <mutex>
#include <unordered_map>

namespace ksc {

namespace {

// Writers first: windows swapping one after another must not keep a closing connection out.
struct ConnectionLock {
    pthread_rwlock_t rw;
    ConnectionLock() {
        pthread_rwlockattr_t kind;
        pthread_rwlockattr_init(&kind);
        // With this kind, a thread that takes a second read lock while a writer waits can
        // deadlock.
        pthread_rwlockattr_setkind_np(&kind, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&rw, &kind);
        pthread_rwlockattr_destroy(&kind);
    }
};

pthread_rwlock_t* connection_lock() {
    static ConnectionLock lock;
    return &lock.rw;
}

struct Exclusive {
    Exclusive() { pthread_rwlock_wrlock(connection_lock()); }
    ~Exclusive() { pthread_rwlock_unlock(connection_lock()); }
};

// Connections held open, and whether their owner closed them meanwhile.
struct Held {
    int holds = 0;
    bool closed = false;
};

struct HeldConnections {
    std::mutex lock;
    std::unordered_map<Display*, Held> held;
};

HeldConnections& held_connections() {
    static HeldConnections* h = new HeldConnections; // used by threads that outlive statics
    return *h;
}

void close_now(Display* display) {
    const Exclusive hold;
    XCloseDisplay(display);
}

} // namespace

Display* x_open_display(const char* name) {
    const Exclusive hold;
    return XOpenDisplay(name && *name ? name : nullptr);
}

void x_close_display(Display* display) {
    if (!display) return;
    {
        HeldConnections& h = held_connections();
        std::lock_guard<std::mutex> guard(h.lock);
        auto found = h.held.find(display);
        if (found != h.held.end()) {
            // The entry stays in the table so that the last x_release_display sees the mark.
            found->second.closed = true;
            return;
        }
    }
    close_now(display);
}

void x_hold_display(Display* display) {
    if (!display) return;
    HeldConnections& h = held_connections();
    std::lock_guard<std::mutex> guard(h.lock);
    ++h.held[display].holds;
}

void x_release_display(Display* display) {
    if (!display) return;
    {
        HeldConnections& h = held_connections();
        std::lock_guard<std::mutex> guard(h.lock);
        auto found = h.held.find(display);
        // With two holds, the first release leaves 1 and returns, the second reaches 0 and goes
        // on; a display without an entry is ignored.
        if (found == h.held.end() || --found->second.holds > 0) return;
        const bool closed = found->second.closed;
        // Erased even if still open, so a later x_close_display finds no entry and closes at once.
        h.held.erase(found);
        if (!closed) return;
    }
    close_now(display);
}

XRecordsInUse::XRecordsInUse() {
    pthread_rwlock_rdlock(connection_lock());
}

XRecordsInUse::~XRecordsInUse() {
    pthread_rwlock_unlock(connection_lock());
}

} // namespace ksc
