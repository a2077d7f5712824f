// A GL test window made, used and destroyed on a thread of its own, as an engine window's render
// thread does; run() hands it a step and waits for it, start() and finish() let steps of several
// windows run at the same time. Include gtest before this header.
#pragma once

#include "gl_test_window.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace kstest {

class WindowOnThread {
public:
    explicit WindowOnThread(const GLWindowOptions& options) {
        _thread = std::thread([this, options] {
            GLTestWindow window(options);
            std::unique_lock<std::mutex> hold(_lock);
            _window = &window;
            _ok = window.ok();
            _wake.notify_all();
            for (;;) {
                _wake.wait(hold, [this] { return _stop || _step; });
                if (!_step) break;
                std::function<void(GLTestWindow&)> step = std::move(_step);
                _step = nullptr;
                hold.unlock();
                step(window);
                hold.lock();
                _done = true;
                _wake.notify_all();
            }
            _window = nullptr;
        });
        std::unique_lock<std::mutex> hold(_lock);
        _wake.wait(hold, [this] { return _window != nullptr; });
    }
    ~WindowOnThread() {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    WindowOnThread(const WindowOnThread&) = delete;
    WindowOnThread& operator=(const WindowOnThread&) = delete;

    bool ok() const { return _ok; }
    ksc::RenderWindow* render_window() const { return _window->window(); }
    void start(std::function<void(GLTestWindow&)> step) {
        std::lock_guard<std::mutex> hold(_lock);
        _step = std::move(step);
        _done = false;
        _wake.notify_all();
    }
    void finish() {
        std::unique_lock<std::mutex> hold(_lock);
        _wake.wait(hold, [this] { return _done; });
    }
    void run(std::function<void(GLTestWindow&)> step) {
        start(std::move(step));
        finish();
    }

private:
    std::thread _thread;
    std::mutex _lock;
    std::condition_variable _wake;
    GLTestWindow* _window = nullptr;
    bool _ok = false;
    bool _stop = false;
    bool _done = false;
    std::function<void(GLTestWindow&)> _step;
};

} // namespace kstest
