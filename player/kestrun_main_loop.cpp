#include "kestrun_main_loop.h"

#include "kestrun_demo.h"
#include "kestrun_demo_file.h"
#include "kestrun_demo_management.h"
#include "kestrun_frame_timer.h"
#include "kestrun_run_state.h"
#include "kestrun_script_watch.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"
#include "kestrun_x_events.h"

#include "api/utils/ksl_api_utils_clipboard.h"
#include "ksl_app_engine.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

using S = KSLAPP_Settings;

void drain_pipe(int fd) {
    char bytes[64];
    if (fd < 0) return;
    while (read(fd, bytes, sizeof(bytes)) > 0) {
    }
}

// A stop signal travels as the frame timer's ticks do: the handler only notes it and wakes the loop
// through a pipe.
int g_stop_pipe[2] = {-1, -1};
// A closed terminal or ssh session (SIGHUP) ends the run as Ctrl+C and SIGTERM do.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// Lock-free, so the handler may set it; the script watch reads it from its thread.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop signal is set in a signal handler");

void on_stop_signal(int signal_number) {
    const int saved = errno;
    // Whichever of them comes next ends the process at once.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int stop : STOP_SIGNALS)
        sigaction(stop, &fallback, nullptr);
    script_watch_note_stop_signal();
    g_stop_signal = signal_number;
    wake_main_loop();
    errno = saved;
}

// True once a stop signal came: the run then ends as a close of the main window ends it.
bool take_stop_signal() {
    if (!g_stop_signal && !script_watch_benchmark_overdue()) return false;
    drain_pipe(g_stop_pipe[0]);
    if (!g_run.quit && g_stop_signal)
        g_app->tracef("%s - signal %d received: the run ends as when its window is closed.",
                      KSLAPP_PLAYER_NAME, static_cast<int>(g_stop_signal));
    request_quit(g_run.main_window);
    return true;
}

// Main-thread windows without a render timer draw a frame only when an X event comes, so with no
// event their benchmark would never end: once its time is up they draw one more frame, whose
// benchmark end ends the run as it always does. True when that frame stopped the main window.
bool free_running_benchmark_over() {
    const S& s = g_settings;
    if (s.render_thread_per_window || s.benchmark_duration_ms <= 0 || !g_run.main_window) return false;
    KSLAPP_Window* timed = timed_window(g_run.demo);
    if (!timed || !timed->render_ready || timed->stop || timed->render_timer_interval > 0) return false;
    if (static_cast<double>(timed->timer.getMicroseconds64()) < s.benchmark_duration_ms * 1000.0)
        return false;
    for (KSLAPP_Window* w : main_thread_windows())
        if (!w->stop) Benchmark_Score(w, true);
    return g_run.main_window && g_run.main_window->stop;
}

// A benchmark limited by frames whose main-thread windows have no render timer: frames come only
// with X events there, so with none the run would never reach its count; it draws them one after
// another instead. True when it drew a frame.
bool frame_limited_benchmark_step() {
    const S& s = g_settings;
    if (s.render_thread_per_window || s.benchmark_max_frames <= 0 || !g_run.main_window) return false;
    const KSLAPP_Window* timed = timed_window(g_run.demo);
    if (!timed || !timed->render_ready || timed->stop || timed->render_timer_interval > 0) return false;
    for (KSLAPP_Window* w : main_thread_windows())
        if (!w->stop) Benchmark_Score(w, true);
    return true;
}

// Waits for the next X event; between events, ticks of the frame timer render their frames. False
// when a tick frame, a benchmark's time limit or a stop signal ended the run.
bool next_event(Display* display, XEvent* event) {
    while (true) {
        if (take_stop_signal()) return false;
        if (free_running_benchmark_over()) return false;
        if (XPending(display)) {
            XNextEvent(display, event);
            return true;
        }
        if (frame_limited_benchmark_step()) {
            if (g_run.main_window && g_run.main_window->stop) return false;
            continue;
        }
        const int tick_fd = frame_timer_tick_fd();
        pollfd fds[3] = {
            {ConnectionNumber(display), POLLIN, 0}, {g_stop_pipe[0], POLLIN, 0}, {tick_fd, POLLIN, 0}};
        // Another thread's call on the connection may read an event into the queue without waking
        // this poll: the queue is looked at again now and then.
        const int n = poll(fds, tick_fd >= 0 ? 3 : 2, 100);
        if (n < 0 && errno != EINTR) return false;
        if (take_timer_tick() && (g_run.quit || (g_run.main_window && g_run.main_window->stop))) return false;
    }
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
    if (!next_event(g_run.x_display, &event)) return;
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

void wake_main_loop() {
    if (g_stop_pipe[1] >= 0) {
        const char byte = 1;
        if (write(g_stop_pipe[1], &byte, 1) < 0) {
            // A full pipe already wakes the loop.
        }
    }
}

void install_stop_signal_handlers() {
    if (g_stop_pipe[0] >= 0) return;
    if (pipe2(g_stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_stop_pipe[0] = g_stop_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int stop : STOP_SIGNALS)
        sigaddset(&action.sa_mask, stop);
    action.sa_flags = SA_RESTART;
    for (int stop : STOP_SIGNALS)
        sigaction(stop, &action, nullptr);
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

// A dropped demo replaces the running one when the scripts let it (1, the later names are dropped);
// other names go to the engine core, whose DRAG_N_DROP scripts run in the next frame (2).
int process_dropped_files() {
    if (g_run.dropped_files.empty()) return 0;
    for (const std::string& name : g_run.dropped_files) {
        if (ksl_utils_drag_n_drop_get_check_scene_file() &&
            is_loadable_demo_file(g_settings, *g_app, name.c_str())) {
            load_requested(name);
            return 1;
        }
        g_app->core3d_drop_files_add(name.c_str());
    }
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
