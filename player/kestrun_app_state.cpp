/*
 * Keeps one process-wide record of how the run stands, for threads that set it and others that
 * poll it. Each public call hands a small function to locked(), which runs it on the record while
 * holding the record's lock. Values go in and out as copies, so no caller keeps a pointer into the
 * record.
 */
#include "kestrun_app_state.h"

#include "ksc_thread.h"

#include <cstdio>
#include <string>

namespace {

// Written by the render threads and the scripts, read by the main thread at exit.
struct AppState {
    ksc::ThreadLock lock;
    int run_mode = 0;
    bool completed = false;
    bool stop_demo = false;
    int score[4] = {0, 0, 0, 0};
    std::string title_bar;
};

AppState& state() {
    // Built on the first call; the language lets one thread build it while others wait.
    static AppState s;
    return s;
}

template <typename F>
auto locked(F f) {
    AppState& s = state();
    s.lock.acquire();
    auto result = f(s);
    s.lock.release();
    return result;
}

} // namespace

int kslapp_state_set_run_mode(int mode) {
    return locked([mode](AppState& s) { return s.run_mode = mode, 1; });
}

int kslapp_state_set_benchmark_completed_state(bool on) {
    return locked([on](AppState& s) { return s.completed = on, 1; });
}

bool kslapp_state_is_benchmark_completed() {
    return locked([](AppState& s) { return s.completed; });
}

int kslapp_state_set_stop_demo_state(bool on) {
    return locked([on](AppState& s) { return s.stop_demo = on, 1; });
}

bool kslapp_state_get_stop_demo_state() {
    return locked([](AppState& s) { return s.stop_demo; });
}

int kslapp_state_set_benchmark_score(int score, int fps_avg, int fps_min, int fps_max) {
    return locked([=](AppState& s) {
        s.score[0] = score;
        s.score[1] = fps_avg;
        s.score[2] = fps_min;
        s.score[3] = fps_max;
        // Set under the same lock as the numbers, so whoever sees the completed state also finds
        // the score.
        s.completed = true;
        return 1;
    });
}

int kslapp_state_get_benchmark_score(int* score, int* fps_avg, int* fps_min, int* fps_max) {
    return locked([=](AppState& s) {
        int* out[4] = {score, fps_avg, fps_min, fps_max};
        // A null pointer skips that number, so a caller can ask for just the ones it needs.
        for (int i = 0; i < 4; ++i)
            if (out[i]) *out[i] = s.score[i];
        return 1;
    });
}

int kslapp_state_copy_title_bar(char* dst, unsigned size) {
    if (!dst || size == 0) return 0;
    return locked([=](AppState& s) {
        if (s.title_bar.empty()) return 0;
        snprintf(dst, size, "%s", s.title_bar.c_str());
        return 1;
    });
}

int kslapp_state_set_title_bar(const char* text) {
    // A null text clears the title, after which kslapp_state_copy_title_bar returns 0 again.
    return locked([text](AppState& s) { return s.title_bar = text ? text : "", 1; });
}
