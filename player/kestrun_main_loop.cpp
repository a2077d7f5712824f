#include "kestrun_main_loop.h"

#include "kestrun_app.h"
#include "kestrun_demo.h"
#include "kestrun_demo_file.h"
#include "kestrun_demo_hooks.h"
#include "kestrun_demo_management.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"
#include "kestrun_x11.h"

#include "ksl_app_engine.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace {

using S = KSLAPP_Settings;

// Ticks of the frame timer travel from the signal handler to the main loop through this pipe: the
// handler may interrupt the X library or a held log lock, so the frame itself runs in the loop.
int g_tick_pipe[2] = {-1, -1};
volatile sig_atomic_t g_tick_pending = 0;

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

// Waits for the next X event; between events, ticks of the frame timer render their frames. False
// when a tick frame ended the run.
bool next_event(Display* display, XEvent* event) {
    while (true) {
        if (XPending(display)) {
            XNextEvent(display, event);
            return true;
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {g_tick_pipe[0], POLLIN, 0}};
        const int n = poll(fds, g_tick_pipe[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return false;
        if (g_tick_pending) {
            drain_tick_pipe();
            run_pending_timer_frame();
            if (g_run.quit || (g_run.main_window && g_run.main_window->stop)) return false;
        }
    }
}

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

// The X window an event is for: every event the player selects names it in the same place.
unsigned long event_window(const XEvent& event) {
    return event.xany.window;
}

// The running demo goes first (its render threads are joined); a file that cannot be loaded is
// replaced by the built-in error scene.
void load_requested(const std::string& path) {
    S& s = g_settings;
    const std::string copy = path;
    if (g_run.demo) demo_delete(g_run.demo);
    g_run.demo = nullptr;
    if (!load_demo_file(s, *g_app, copy.c_str())) demo_start_with_error_scene();
}

void handle_dropped_files(KSLAPP_Demo*& demo) {
    if (g_run.dropped_files.empty()) return;
    if (process_dropped_files() == 1) demo = g_run.demo;
    clear_dropped_files();
}

void run_threaded_pass(KSLAPP_Demo*& demo) {
    S& s = g_settings;
    XEvent event;
    XNextEvent(g_run.x_display, &event);
    handle_x_event(&event, g_run.x_display, event_window(event));
    handle_dropped_files(demo);
    if (g_run.reload_requested) {
        g_run.reload_requested = false;
        if (!s.reload_demo_file.empty()) {
            load_requested(s.reload_demo_file);
            demo = g_run.demo;
        }
    }
    if (g_run.new_scene_requested) {
        g_run.new_scene_requested = false;
        load_requested(g_run.new_scene.file);
        demo = g_run.demo;
    }
}

// False when the loop is to end.
bool run_unthreaded_pass(KSLAPP_Demo*& demo) {
    arm_frame_timer(demo);
    XEvent event;
    if (!next_event(g_run.x_display, &event)) {
        if (g_run.main_window && g_run.main_window->stop) g_run.quit = true;
        return false;
    }
    if (demo) handle_x_event(&event, g_run.x_display, event_window(event));
    g_run.reload_requested = false;
    handle_dropped_files(demo);
    KSLAPP_Window* main = g_run.main_window;
    if (!main) return true;
    const KSLAPP_Window* timed = timed_window(demo);
    if (timed && timed->render_timer_interval <= 0)
        for (KSLAPP_Window* w : main_thread_windows())
            if (!w->stop) Benchmark_Score(w, true);
    if (main->stop) {
        g_run.quit = true;
        return false;
    }
    return true;
}

} // namespace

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
    g_tick_pending = 0;
    drain_tick_pipe();
}

void on_alarm_signal(int signal_number) {
    if (g_run.quit || signal_number != SIGALRM) return;
    const int saved = errno;
    g_tick_pending = 1;
    if (g_tick_pipe[1] >= 0) {
        const char byte = 1;
        if (write(g_tick_pipe[1], &byte, 1) < 0) {
            // A full pipe already holds a tick for the loop.
        }
    }
    errno = saved;
}

int run_pending_timer_frame() {
    if (!g_tick_pending) return 0;
    g_tick_pending = 0;
    if (g_run.quit) return 0;
    int rendered = 0;
    for (KSLAPP_Window* w : main_thread_windows()) {
        if (!w->ready || w->stop) continue;
        g_app->core3d_render_frame_can_run_scripts_timer(w->window3d_id);
        if (Benchmark_Score(w, true)) rendered = 1;
    }
    return rendered;
}

void run_main_loop(KSLAPP_Demo* demo) {
    S& s = g_settings;
    if (!g_run.x_display) return;
    while (!g_run.quit) {
        if (s.render_thread_per_window)
            run_threaded_pass(demo);
        else if (!run_unthreaded_pass(demo))
            break;
    }
    if (s.render_thread_per_window || !g_run.main_window) return;
    const KSLAPP_Window* timed = timed_window(g_run.demo);
    if (timed && timed->render_timer_interval > 0) {
        const itimerval zero{};
        setitimer(ITIMER_REAL, &zero, nullptr);
        signal(SIGALRM, SIG_DFL);
    }
    // The render threads of the other windows end themselves on the quit.
    for (KSLAPP_Window* w : main_thread_windows())
        RenderThread(w);
}

// Dropped names go to the engine core, whose DRAG_N_DROP scripts run in the next frame.
int process_dropped_files() {
    if (g_run.dropped_files.empty()) return 0;
    for (const std::string& name : g_run.dropped_files)
        g_app->core3d_drop_files_add(name.c_str());
    g_app->core3d_drop_files_notify();
    return 2;
}

int run_event_loop_basic(KSLAPP_Demo* demo) {
    if (!demo || !g_run.x_display) return 0;
    while (!g_run.quit) {
        XEvent event;
        XNextEvent(g_run.x_display, &event);
        handle_x_event(&event, g_run.x_display, event_window(event));
        for (KSLAPP_Window* w : demo->windows)
            if (w->closed) w->stop = true;
    }
    return 1;
}

int event_hook_stub() {
    return 0;
}

int poll_new_scene_request() {
    g_app->load_new_scene_get_filename_len();
    return 0;
}
