// The frame timer of the windows the main loop renders.
#include "kestrun_frame_timer.h"

#include "kestrun_demo.h"
#include "kestrun_run_state.h"
#include "kestrun_window.h"

#include "ksl_app_engine.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Ticks of the frame timer travel from the signal handler to the main loop through this pipe: the
// handler may interrupt the X library or a held log lock, so the frame itself runs in the loop.
int g_tick_pipe[2] = {-1, -1};
// The kernel runs the handler on any thread that does not block the signal (a script watcher's, a
// window's), so the mark is an atomic, not a `volatile sig_atomic_t` that only the interrupted thread
// may share; a lock-free atomic is safe in a handler.
std::atomic<int> g_tick_pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets the tick mark");

bool open_tick_pipe() {
    if (g_tick_pipe[0] >= 0) return true;
    if (pipe2(g_tick_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_tick_pipe[0] = g_tick_pipe[1] = -1;
        return false;
    }
    return true;
}

void drain_tick_pipe() {
    char bytes[64];
    if (g_tick_pipe[0] < 0) return;
    while (read(g_tick_pipe[0], bytes, sizeof(bytes)) > 0) {
    }
}

} // namespace

// The windows the main loop renders: those without a render thread of their own. A copy, as a
// close request may remove a record while the loop goes over them.
std::vector<KSLAPP_Window*> main_thread_windows() {
    std::vector<KSLAPP_Window*> found;
    if (const KSLAPP_Demo* demo = g_run.demo)
        for (KSLAPP_Window* w : demo->windows)
            if (w->main_thread) found.push_back(w);
    return found;
}

// The first of them decides whether the frame timer or each X event drives their frames.
KSLAPP_Window* timed_window(const KSLAPP_Demo* demo) {
    if (demo)
        for (KSLAPP_Window* w : demo->windows)
            if (w->main_thread) return w;
    return nullptr;
}

int frame_timer_tick_fd() {
    return g_tick_pipe[0];
}

bool take_timer_tick() {
    if (!g_tick_pending.load()) return false;
    drain_tick_pipe();
    run_pending_timer_frame();
    return true;
}

itimerval frame_timer_value(int interval_ms) {
    itimerval value{};
    value.it_value.tv_sec = interval_ms / 1000;
    value.it_value.tv_usec = (interval_ms * 1000) % 1000000;
    value.it_interval = value.it_value;
    return value;
}

void arm_frame_timer(KSLAPP_Demo* demo) {
    const KSLAPP_Window* timed = timed_window(demo);
    if (!demo || demo->timer_armed || !timed || timed->render_timer_interval <= 0) return;
    if (!open_tick_pipe()) return;
    signal(SIGALRM, on_alarm_signal);
    const itimerval value = frame_timer_value(timed->render_timer_interval);
    setitimer(ITIMER_REAL, &value, nullptr);
    demo->timer_armed = true;
}

void disarm_frame_timer(KSLAPP_Demo* demo) {
    if (!demo || !demo->timer_armed) return;
    const itimerval zero{};
    setitimer(ITIMER_REAL, &zero, nullptr);
    signal(SIGALRM, SIG_DFL);
    demo->timer_armed = false;
    g_tick_pending.store(0);
    drain_tick_pipe();
}

void on_alarm_signal(int signal_number) {
    if (g_run.quit || signal_number != SIGALRM) return;
    const int saved = errno;
    g_tick_pending.store(1);
    if (g_tick_pipe[1] >= 0) {
        const char byte = 1;
        if (write(g_tick_pipe[1], &byte, 1) < 0) {
            // A full pipe already holds a tick for the loop.
        }
    }
    errno = saved;
}

int run_pending_timer_frame() {
    if (g_tick_pending.exchange(0) == 0) return 0;
    if (g_run.quit) return 0;
    int rendered = 0;
    for (KSLAPP_Window* w : main_thread_windows()) {
        if (!w->ready || w->stop) continue;
        g_app->core3d_render_frame_can_run_scripts_timer(w->window3d_id);
        if (Benchmark_Score(w, true)) rendered = 1;
    }
    return rendered;
}
