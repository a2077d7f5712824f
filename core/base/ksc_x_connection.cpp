#include "base/ksc_x_connection.h"

#include <X11/Xlib.h>

#include <mutex>

namespace ksc {

namespace {

std::mutex& connection_lock() {
    static std::mutex lock;
    return lock;
}

} // namespace

Display* x_open_display(const char* name) {
    std::lock_guard<std::mutex> hold(connection_lock());
    return XOpenDisplay(name && *name ? name : nullptr);
}

void x_close_display(Display* display) {
    if (!display) return;
    std::lock_guard<std::mutex> hold(connection_lock());
    XCloseDisplay(display);
}

} // namespace ksc
