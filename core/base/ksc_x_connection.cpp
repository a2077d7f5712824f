#include "base/ksc_x_connection.h"

#include <X11/Xlib.h>

#include <pthread.h>

namespace ksc {

namespace {

// Writers first: windows swapping one after another must not keep a closing connection out.
struct ConnectionLock {
    pthread_rwlock_t rw;
    ConnectionLock() {
        pthread_rwlockattr_t kind;
        pthread_rwlockattr_init(&kind);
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

} // namespace

Display* x_open_display(const char* name) {
    const Exclusive hold;
    return XOpenDisplay(name && *name ? name : nullptr);
}

void x_close_display(Display* display) {
    if (!display) return;
    const Exclusive hold;
    XCloseDisplay(display);
}

XRecordsInUse::XRecordsInUse() {
    pthread_rwlock_rdlock(connection_lock());
}

XRecordsInUse::~XRecordsInUse() {
    pthread_rwlock_unlock(connection_lock());
}

} // namespace ksc
