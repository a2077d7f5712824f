#include "kestrun_window.h"

#include "kestrun_messages.h"
#include "kestrun_run_state.h"
#include "kestrun_script_watch.h"
#include "kestrun_settings.h"
#include "kestrun_wait_screen.h"

#include "ksl_app_engine.h"
#include "api/scene/ksl_api_app.h"
#include "api/ui/ksl_api_imgui.h"

#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_thread.h"
#include "base/ksc_utils.h"
#include "base/ksc_utils_file.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// X windows another program destroyed, as the errors of drawing into them told.
std::mutex g_gone_lock;
std::vector<unsigned long> g_gone_windows;

using S = KSLAPP_Settings;

// The title property is always written as this many bytes: the text and the zeros behind it.
constexpr int TITLE_PROPERTY_BYTES = 255;

// The title a script set, copied at once: the engine keeps its text only until the next set.
bool copy_script_title(KSLAPP_Window* w) {
    const char* text = ksl_app_get_title_bar();
    if (!text || !*text) return false;
    snprintf(w->title_bar_text, sizeof(w->title_bar_text), "%s", text);
    return true;
}

// The frame rate is the run's own: a run of less than a second has none from the statistics yet. The
// duration is the benchmark's setting, as in the score box's settings (0: none).
void log_score_line(KSLAPP_Window* w) {
    if (std::exchange(w->score_logged, true)) return;
    const S& s = g_settings;
    g_app->tracef("[Benchmark_Score] - test: %s - Score: %lld points, %dFPS (%dx%d %s, duration:%d ms).",
                  w->get_title(), static_cast<long long>(s.benchmark_score),
                  static_cast<int>(s.benchmark_avg_fps), w->width, w->height,
                  w->fullscreen ? "fullscreen" : "windowed", static_cast<int>(s.benchmark_duration_ms));
}

// The average over the whole run, as it ends.
void take_run_frame_rate(const KSLAPP_Window* w) {
    if (w->elapsed_time > 0.0)
        g_settings.benchmark_avg_fps =
            static_cast<float>(static_cast<double>(w->frame_count) / w->elapsed_time);
}

// The run's score and frame rates are one record that every window's render thread writes: each
// window's score line is written under this lock, with that window's own figures.
std::mutex g_score_lock;

void record_window_score(KSLAPP_Window* w) {
    std::lock_guard<std::mutex> hold(g_score_lock);
    if (w->score_logged) return;
    g_settings.benchmark_score = w->frame_count;
    take_run_frame_rate(w);
    log_score_line(w);
}

void end_window(KSLAPP_Window* w) {
    if (w == g_run.main_window) script_watch_benchmark_part_ends();
    w->stop = true;
    w->exit_requested = true;
}

// The duration is compared in milliseconds, so a run of 2,500 ms lasts 2.5 s.
bool duration_reached(const KSLAPP_Window* w, int duration_ms) {
    return w->elapsed_time * 1000.0 >= static_cast<double>(duration_ms);
}

// Frame limit, duration and a script's stop request; true when the stop request ended the step.
bool check_benchmark_end(KSLAPP_Window* w) {
    S& s = g_settings;
    if (s.benchmark_max_frames > 0 && w->frame_count >= s.benchmark_max_frames) {
        save_end_screenshot(w);
        end_window(w);
        ksl_app_set_benchmark_completed_state(true);
        record_window_score(w);
    }
    if (s.benchmark_duration_ms > 0 && duration_reached(w, s.benchmark_duration_ms)) {
        end_window(w);
        ksl_app_set_benchmark_completed_state(true);
        record_window_score(w);
        save_end_screenshot(w);
    }
    if (!ksl_app_get_stop_demo_state()) return false;
    int score = 0, a = 0, b = 0, c = 0;
    ksl_app_get_benchmark_score(&score, &a, &b, &c);
    {
        std::lock_guard<std::mutex> hold(g_score_lock);
        s.benchmark_score = score;
        if (score > 0) {
            s.benchmark_avg_fps = static_cast<float>(a);
            s.benchmark_min_fps = static_cast<float>(b);
            s.benchmark_max_fps = static_cast<float>(c);
            ksl_app_set_benchmark_completed_state(true);
            log_score_line(w);
        }
    }
    end_window(w);
    return true;
}

void update_statistics(KSLAPP_Window* w, uint64_t now, float frame_time) {
    S& s = g_settings;
    // The reading at set-up plus 1000 lies ahead of the first frames, which must not count as a
    // second gone by.
    if (now <= w->next_stats_us + 1000000) return;
    // The frames counted over the time they took: frames that come seldom (a run that renders only on
    // events) give a rate below 1, as their average does, not their count.
    const double period = static_cast<double>(now - w->next_stats_us) * 0.000001;
    w->next_stats_us = now;
    const int cur = w->frames_this_second;
    w->frames_this_second = 0;
    const float fcur = static_cast<float>(cur / period);
    w->avg_fps = w->elapsed_time > 0.0
                     ? static_cast<float>(static_cast<double>(w->frame_count) / w->elapsed_time)
                     : 0.0f;
    {
        std::lock_guard<std::mutex> hold(g_score_lock);
        if (s.benchmark_max_fps < fcur || s.benchmark_max_fps == -1.0f) s.benchmark_max_fps = fcur;
        if (s.benchmark_min_fps > fcur || s.benchmark_min_fps == -1.0f) s.benchmark_min_fps = fcur;
        s.benchmark_avg_fps = w->avg_fps;
    }
    if (s.log_framerate)
        g_app->tracef("3D window: %s - cur FPS: %d - avg FPS: %d - frames: %lld - time:%.6fsec",
                      w->get_title(), static_cast<int>(fcur + 0.5f), static_cast<int>(w->avg_fps),
                      static_cast<long long>(w->frame_count), w->elapsed_time);
    if (w->style != 1 || !w->update_title_bar || w->fullscreen || w->stop || w->render_timer_interval != -1)
        return;
    if (!copy_script_title(w))
        snprintf(w->title_bar_text, sizeof(w->title_bar_text), "%s | %dFPS (%.3fms) | %s", w->title_base,
                 static_cast<int>(fcur + 0.5f), static_cast<double>(frame_time) * 1000.0,
                 w->renderer_model.c_str());
    write_window_title_property(w->x_display, w->x_window, w->title_bar_text);
}

// Sent on the shared connection to the record's own window.
void send_client_message(KSLAPP_Window* w, long message_type) {
    Display* display = g_run.x_display;
    if (!display || !w->x_window) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    event.xclient.message_type = static_cast<Atom>(message_type);
    event.xclient.window = message_type == KSLAPP_NEW_SCENE_MESSAGE ? w->x_window : 0;
    XSendEvent(display, w->x_window, False, 0, &event);
    XFlush(display);
}

void send_wake_up(KSLAPP_Window* w) {
    send_client_message(w, static_cast<long>(g_run.wm_delete_window));
}

// The wait screen draws into the window while its scene compiles and its INIT scripts run.
void start_wait_screen(KSLAPP_Window* w, KSLAPP_WaitScreen& screen) {
    screen.x_window = static_cast<unsigned int>(w->x_window);
    screen.width = w->width;
    screen.height = w->height;
    screen.msaa = w->msaa;
    screen.vsync = w->vsync;
    screen.title = w->title;
    screen.scene_window_index = static_cast<int>(w->scene_window_index);
    w->wait_screen_stop = false;
    w->wait_screen_joined = false;
    if (const int error = start_wait_screen_thread(&screen))
        g_app->tracef_warning("Window %s - the wait screen is not shown: its thread cannot start: %s.",
                              w->get_name(), ksc::thread_start_failure(error));
    w->wait_screen_thread = screen.thread;
}

// The closing line of a window set-up that failed names what failed: the reason is in the lines
// above it, and "scripts" alone sent people to look at scripts for a shader's error.
std::string initialization_errors_text(int failed_steps, bool init_failed) {
    static const struct {
        int step;
        const char* text;
    } STEPS[] = {
        {1, "a GPU program (shader) failed to build"},
        {2, "a texture failed to load"},
        {4, "a script failed to load or compile"},
        {8, "the scene has no script"},
    };
    std::string text = "some errors have been detected in initialization:";
    const char* separator = " ";
    for (const auto& step : STEPS) {
        if (!(failed_steps & step.step)) continue;
        text += separator;
        text += step.text;
        separator = "; ";
    }
    if (init_failed) {
        text += separator;
        text += "an INIT script failed";
    }
    return text + ".";
}

void set_first_title(KSLAPP_Window* w) {
    if (!copy_script_title(w)) {
        compose_title_base(w);
        snprintf(w->title_bar_text, sizeof(w->title_bar_text), "%s | %s", w->title_base,
                 w->renderer_model.c_str());
    }
    if (!w->x_display || !w->x_window) return;
    XSetStandardProperties(w->x_display, w->x_window, w->title_bar_text, w->title_bar_text, None, nullptr, 0,
                           nullptr);
    write_window_title_property(w->x_display, w->x_window, w->title_bar_text);
}

} // namespace

KSLAPP_Window::KSLAPP_Window() {
    snprintf(msaa, sizeof(msaa), "%s", "Off");
}

void KSLAPP_Window::set_name(const char* text) {
    if (text) name = text;
}

void KSLAPP_Window::set_shared_window_name(const char* text) {
    if (text) shared_window_name = text;
}

void KSLAPP_Window::set_title(const char* text) {
    if (text) title = text;
}

void write_window_title_property(Display* display, unsigned long x_window, const char* text) {
    if (!display || !x_window) return;
    unsigned char bytes[TITLE_PROPERTY_BYTES + 1] = {0};
    snprintf(reinterpret_cast<char*>(bytes), sizeof(bytes), "%s", text ? text : "");
    XChangeProperty(display, x_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes,
                    TITLE_PROPERTY_BYTES);
    // Window managers show _NET_WM_NAME as UTF-8, so a title such as "café" reads as written; the cut
    // above may split a character, this one keeps whole ones.
    size_t length = strlen(reinterpret_cast<const char*>(bytes));
    if (text && text[length] != '\0')
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    XChangeProperty(display, x_window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace, bytes,
                    static_cast<int>(length));
    XFlush(display);
}

void compose_title_base(KSLAPP_Window* w) {
    if (!w) return;
    const S& s = g_settings;
    if (w->errors)
        snprintf(w->title_base, sizeof(w->title_base), "%s | %s | %s %d.%d.%d.%d", KSLAPP_ERRORS_TITLE_PREFIX,
                 w->get_title(), s.app_name.c_str(), KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR,
                 KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD);
    else if (w->title.empty())
        snprintf(w->title_base, sizeof(w->title_base), "%s %d.%d.%d.%d", s.app_name.c_str(),
                 KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD);
    else
        snprintf(w->title_base, sizeof(w->title_base), "%s | %s %d.%d.%d.%d", w->get_title(),
                 s.app_name.c_str(), KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH,
                 KSLAPP_VERSION_BUILD);
}

bool init_render_window(KSLAPP_Window* w) {
    if (!w) return false;
    S& s = g_settings;
    ksl::AppEngine& app = *g_app;
    KSLAPP_WindowHost* host = w->host;
    app.tracef("%s", "...");
    if (w->render_ready) return true;
    // `stop` is cleared by whoever starts the rendering: a stop asked during the set-up must hold.
    // `g_run.quit` is the main thread's: a set-up never undoes the end of the run.
    w->ready = false;
    w->init_done = false;
    w->render_end = false;
    w->init_failed = false;
    app.clear_scripting_traces();
    app.tracef_debug("Render thread - window %s - init render window...", w->get_name());

    if (!host || !host->init_window3d(w)) {
        // The main thread reads init_failed once it sees init_done: init_done goes last.
        w->init_failed = true;
        w->ready = true;
        w->render_end = true;
        w->init_done = true;
        if (host) host->kill_window3d(w);
        app.tracef_warning("Render thread - window %s - window3d init failed.", w->get_name());
        show_error_message("%s", w->last_error.c_str());
        app.tracef_warning("%s", "Render thread - ExitThread()...");
        return false;
    }
    w->init_done = true;
    app.tracef("Render window (%s) initialized (renderer type: %s)", w->get_title(),
               w->renderer_type.c_str());
    KSLAPP_WaitScreen wait_screen;
    if (w->display_wait_screen) start_wait_screen(w, wait_screen);

    app.core3d_abort_compile_at_first_error(true);
    int failed_steps = 0;
    const bool compiled = app.core3d_compile_scene_window_v2(w->window3d_id, &failed_steps) == 1;
    if (!compiled) {
        app.trace("Scene compilation: FAILED.");
        w->errors = true;
        if (s.traces_enabled) app.log_messages_write_to_file();
    }
    w->compile_done = true;
    if (compiled) app.tracef("%s", "Scene compilation: SUCCESS.");

    ksl_app_set_run_mode(1);
    ksl_app_set_benchmark_display_score_state(s.benchmark_display_score_box);
    ksl_app_set_benchmark_duration(s.benchmark_duration_ms);
    ksl_app_set_benchmark_params(s.requested_width, s.requested_height, s.antialiasing.c_str());
    ksl_app_set_tessellation_levels(static_cast<float>(s.tess_level_outer),
                                    static_cast<float>(s.tess_level_inner));
    s.benchmark_module = w->title;
    s.window_width = w->width;
    s.window_height = w->height;
    s.fullscreen = w->fullscreen;
    const char* model = w->renderer ? w->renderer->get_renderer_model() : nullptr;
    const char* version = w->renderer ? w->renderer->get_api_version() : nullptr;
    s.benchmark_renderer = model ? model : "";
    s.benchmark_gl_version = version ? version : "";
    {
        std::lock_guard<std::mutex> hold(g_score_lock);
        s.benchmark_avg_fps = 0.0f;
        s.benchmark_max_fps = s.benchmark_min_fps = -1.0f;
    }

    w->render_end = false;
    app.core3d_update_window3d_scene_data(w->window3d_id);
    app.tracef_debug("%s", "Render thread - core3d_run_scripts_init...");
    bool init_failed = false;
    if (w == g_run.main_window) script_watch_benchmark_part_begins();
    if (!w->errors && app.core3d_run_scripts_init(w->window3d_id) != 1) {
        w->errors = init_failed = true;
        if (s.traces_enabled) app.log_messages_write_to_file();
    }
    if (w->renderer && (w->renderer->get_api_type() == 12 || w->renderer->get_api_type() == 5))
        w->renderer->wait_for_gpu(w->renderer_gpu);
    if (w->errors) {
        app.tracef_error("%s", initialization_errors_text(failed_steps, init_failed).c_str());
    } else {
        app.tracef_debug("%s", "Render thread - core3d_run_scripts_init OK.");
        app.tracef("%s", "scripts INIT execution: OK.");
        if (s.traces_enabled) {
            app.log_messages_close_file();
            app.log_messages_open_file();
            app.log_messages_close_file();
        }
    }
    w->resize_pending = 0;
    if (w->display_wait_screen) {
        join_wait_screen_thread(&wait_screen);
        w->wait_screen_joined = wait_screen.joined;
    }
    w->ready = true;

    start_frame_clock(w);
    w->end_screenshot_saved = false;
    w->score_logged = false;
    ksl_app_set_benchmark_completed_state(false);
    ksl_app_set_stop_demo_state(false);
    s.benchmark_duration_s = static_cast<int>(static_cast<float>(s.benchmark_duration_ms) * 0.001f);

    w->render_ready = true;
    set_first_title(w);
    return true;
}

void start_frame_clock(KSLAPP_Window* w) {
    if (w == g_run.main_window) script_watch_benchmark_part_begins();
    w->timer.reset();
    const uint64_t now = w->timer.getMicroseconds64();
    w->last_frame_us = now;
    w->next_stats_us = now + 1000;
    w->elapsed_time = 0.0;
    w->frame_count = 0;
    w->frames_this_second = 0;
    w->avg_fps = 0.0f;
}

void* render_thread_main(void* arg) {
    KSLAPP_Window* w = static_cast<KSLAPP_Window*>(arg);
    if (!init_render_window(w)) {
        printf("\nThe scene graph contains errors. Check the log file for more details.");
        fflush(stdout);
        RenderThread(w);
        return nullptr;
    }
    bool new_scene_sent = false;
    while (!w->stop && !g_run.quit) {
        Benchmark_Score(w, true);
        if (!new_scene_sent && g_app->load_new_scene_get_filename_len() != 0) {
            new_scene_sent = true;
            w->stop = true;
            send_client_message(w, KSLAPP_NEW_SCENE_MESSAGE);
        }
    }
    g_app->scripting_tracef("Exit from render thread - frames: %lld - elapsed time: %.3f sec",
                            static_cast<long long>(w->frame_count), w->elapsed_time);
    RenderThread(w);
    return nullptr;
}

bool Benchmark_Score(KSLAPP_Window* w, bool swap) {
    if (!w || !w->render_ready || w->in_frame) return false;
    // A window another program destroyed ends as a closed one: nothing is drawn into it any more.
    if (!w->x_window_gone && is_lost_x_window(w->x_window)) mark_window_lost(w);
    if (w->x_window_gone) {
        end_window(w);
        return true;
    }
    w->in_frame = true;
    const uint64_t now = w->timer.getMicroseconds64();
    const double step = static_cast<double>(now - w->last_frame_us) * 0.000001;
    const float frame_time = static_cast<float>(step);
    w->last_frame_us = now;
    w->elapsed_time += step;

    KSLAPP_WindowHost* host = w->host;
    if (!host || !host->render_frame(w, swap, w->errors, frame_time)) {
        g_app->scripting_trace("runtime error detected.");
        // The scripting trace has no file in the player: the user learns here why the window is red.
        if (!w->errors)
            g_app->tracef_error(
                "Window %s - frame %lld failed: %s, so the window shows the red error image and runs "
                "no script from now on (the error is logged above).",
                w->get_name(), static_cast<long long>(w->frame_count + 1),
                g_settings.scripting_error_level != 0
                    ? "a script or the renderer reported an error while every error stops the "
                      "demo (/scripting_error_level_high)"
                    : "a script or the renderer reported an error in the first frame");
        w->errors = true;
        compose_title_base(w);
    }
    w->frames_this_second += 1;
    w->frame_count += 1;

    if (check_benchmark_end(w)) {
        w->in_frame = false;
        return true;
    }
    update_statistics(w, now, frame_time);
    if (w->frame_count == 1 && g_settings.scripting_error_level == 0)
        g_app->core3d_abort_compile_at_first_error(false);
    sched_yield();
    w->in_frame = false;
    return true;
}

int RenderThread(KSLAPP_Window* w) {
    if (!w) return 0;
    ksl::AppEngine& app = *g_app;
    w->render_end = true;
    // A run the user ends by closing the window is pictured as a benchmark's end is.
    if (!w->end_screenshot_saved && !w->x_window_gone && w->render_ready && w->frame_count > 0)
        save_end_screenshot(w);
    // A benchmark of a demo that did not build or whose scripts failed must not pass for a good run.
    if (w->errors) g_run.demo_errors = true;
    app.tracef("%s", "Scene statistics:");
    app.tracef("- %lld frames rendered during %.3f seconds", static_cast<long long>(w->frame_count),
               w->elapsed_time);
    if (w->elapsed_time > 0.0) {
        const double average = static_cast<double>(w->frame_count) / w->elapsed_time;
        if (average > 0.0) app.tracef("- average framerate: %.1f FPS", average);
    }
    ksc::utils::thread_sleep(20);
    // The UI is the process's one: it ends with the window it serves, on that window's thread and in
    // its context, which holds the UI's GPU objects; the main window's end frees what a UI never
    // started left.
    if (w == g_run.main_window || ksl_imgui_window_is_served(w->window3d_id))
        ksl_imgui_terminate(w->window3d_id);
    app.tracef_debug("Window %s - cleaning up window3d...", w->get_name());
    if (w->host) w->host->kill_window3d(w);
    // A script that failed after the first frame leaves the window running, not the run good.
    if (app.core3d_get_num_script_failures() > 0) g_run.demo_errors = true;
    w->render_ready = false;
    if (w->exit_requested) {
        app.tracef_debug("RenderThread - Window %s - window->quit = true", w->get_name());
        w->closed = true;
        if (w == g_run.main_window) g_run.quit = true;
        if (!w->main_thread && g_run.x_display && !w->x_window_gone) send_wake_up(w);
    }
    app.tracef_debug("Window %s - exit from render thread", w->get_name());
    return 0;
}

void exit_render_thread(KSLAPP_Window* w, bool quit) {
    S& s = g_settings;
    if (w ? w->main_thread : !s.render_thread_per_window) return;
    if (quit) {
        g_run.quit = true;
        if (g_run.x_display && w) send_wake_up(w);
    }
    pthread_exit(nullptr);
}

namespace {

// The window's part of its end screenshot's name: its name (main.xml's, or the engine's for a window
// main.xml names not) with every character but letters, digits, '-' and '_' made '_', so that the
// name stays in the folder; "window<N>", N its place in main.xml counted from 1, for an empty name.
std::string end_screenshot_label(const KSLAPP_Window* w) {
    std::string label = w->name.substr(0, 64);
    for (char& c : label)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    return label.empty() ? "window" + std::to_string(w->scene_window_index + 1) : label;
}

// Moves the whole picture to the first free name of stem.bmp, stem-2.bmp, stem-3.bmp ...: no picture
// replaces another, of another window or of another run in the same second. `file` gets the name.
bool place_end_screenshot(const std::string& part, const std::string& stem, std::string& file) {
    for (int n = 1; n <= 1000; ++n) {
        file = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".bmp";
        if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
        // A file system without the renaming that refuses a taken name: looked at first.
        if (access(file.c_str(), F_OK) == 0) continue;
        return rename(part.c_str(), file.c_str()) == 0;
    }
    return false;
}

} // namespace

// Saved through the engine's built-in codec on the thread that holds the window's context.
void save_end_screenshot(KSLAPP_Window* w) {
    const S& s = g_settings;
    if (!s.screenshot_at_demo_end || !w || w->end_screenshot_saved) return;
    w->end_screenshot_saved = true;
    char date[64] = {0};
    ksc::utils::date_to_str_v1(date);
    // Windows end on threads of their own: the setting is read, never filled in.
    const std::string& folder =
        s.benchmark_screenshots_folder.empty() ? s.app_dir : s.benchmark_screenshots_folder;
    const std::string stem = folder + "img_" + date + "_" + end_screenshot_label(w);
    std::string file = stem + ".bmp";
    // Written beside its place and moved there once whole: a full disk or a killed run never leaves
    // a cut picture under the screenshot's name. The part's name is this process's and this window's
    // alone: what is at its name was left by an earlier process of the same id or planted, and is
    // removed (a link, not what it points to). It is then made where nothing is, and the codec's writer
    // follows no link, so a link planted meanwhile is never written through. The built-in codec writes
    // the picture upright.
    const std::string part =
        stem + "." + std::to_string(getpid()) + "." + std::to_string(w->scene_window_index) + ".part";
    unlink(part.c_str());
    const int made = ksc::utils::file_create_exclusive(part.c_str());
    bool saved = false;
    if (made >= 0) {
        close(made);
        // The picture is read from the window's own context: windows the main thread renders take
        // turns, and the last frame may have been another's.
        if (w->renderer && w->render_window) w->renderer->render_window_bind(w->render_window, true);
        saved =
            ksc::TextureMgr::get()->do_screenshot_v3(w->renderer, "stb", part.c_str(), 0, 0, w->render_width,
                                                     w->render_height, false, "bmp", "default") == 1 &&
            place_end_screenshot(part, stem, file);
        if (!saved) unlink(part.c_str());
    }
    if (saved) {
        g_app->tracef("End screenshot written: %s", file.c_str());
        return;
    }
    g_app->tracef_error("*** The end screenshot %s could not be written whole: no file of it is left.",
                        file.c_str());
}

uint64_t kslapp_pack_size(int32_t width, int32_t height) {
    const auto held = [](int32_t v) { return static_cast<uint64_t>(v < 0 ? 0 : v); };
    return (uint64_t(1) << 63) | (held(width) << 32) | held(height);
}

void kslapp_unpack_size(uint64_t packed, int32_t* width, int32_t* height) {
    *width = static_cast<int32_t>((packed >> 32) & 0x7FFFFFFFu);
    *height = static_cast<int32_t>(packed & 0x7FFFFFFFu);
}

bool is_lost_x_window(unsigned long x_window) {
    if (!x_window) return false;
    std::lock_guard<std::mutex> hold(g_gone_lock);
    return std::find(g_gone_windows.begin(), g_gone_windows.end(), x_window) != g_gone_windows.end();
}

bool note_lost_x_window(unsigned long x_window) {
    if (!x_window) return false;
    std::lock_guard<std::mutex> hold(g_gone_lock);
    if (std::find(g_gone_windows.begin(), g_gone_windows.end(), x_window) != g_gone_windows.end())
        return false;
    g_gone_windows.push_back(x_window);
    return true;
}

void mark_window_lost(KSLAPP_Window* record) {
    if (!record || record->x_window_gone.exchange(true)) return;
    note_lost_x_window(record->x_window);
    g_app->tracef("Window %s - its X window was destroyed by another program: the window is closed.",
                  record->get_name());
}

void forget_lost_x_window(unsigned long x_window) {
    std::lock_guard<std::mutex> hold(g_gone_lock);
    g_gone_windows.erase(std::remove(g_gone_windows.begin(), g_gone_windows.end(), x_window),
                         g_gone_windows.end());
}
