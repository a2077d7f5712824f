// The window a process-wide drawing context serves (the UI, the vector layer): the one whose GL context
// was current, on the thread that made the drawing context. Its objects live in that GL context and its
// state is touched by one thread, so calls from another window, or from another thread, are refused,
// with one log line per window naming both.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ksc {

class RenderWindow;

// The render window whose context the renderer made current on the calling thread (its bind); null
// when none is.
RenderWindow* bound_render_window();
void set_bound_render_window(RenderWindow* window);
// The name log lines give a render window (its engine window's); "" until set, and after forget.
void set_render_window_name(const RenderWindow* window, const char* name);
void forget_render_window_name(const RenderWindow* window);

class WindowOwner {
public:
    // `what` starts the log lines ("The UI", "Vector drawing").
    explicit WindowOwner(const char* what);
    WindowOwner(const WindowOwner&) = delete;
    WindowOwner& operator=(const WindowOwner&) = delete;

    // The calling thread and `window` (null: none) become the owner when there is none: true then.
    bool try_claim(RenderWindow* window);
    void release();
    bool claimed() const;
    // True on the owner's thread while no other render window's context is current there; a claimed
    // owner refuses any other caller, with the caller's window's first refusal logged.
    bool admits();
    // True when `window` is the owner's render window.
    bool serves(const RenderWindow* window) const;
    // Taken by the owner's frames and its end.
    std::recursive_mutex& lock() { return _lock; }

private:
    const char* _what;
    std::atomic<bool> _claimed{false};
    std::atomic<std::thread::id> _thread{};
    std::atomic<RenderWindow*> _window{nullptr};
    std::string _name;
    std::mutex _log_lock; // the name and the windows already told
    std::vector<const RenderWindow*> _logged;
    std::recursive_mutex _lock;
};

} // namespace ksc
