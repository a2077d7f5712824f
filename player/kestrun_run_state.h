// The player's running state: what exists only while the player runs (the engine facade, the current
// demo and its main window, the shared X display connection, the threads the start-up road starts and
// the requests the X events and render threads leave for the main loop). The settings record holds
// what the start-up files and the command line set; this record holds what the run makes.
#pragma once

#include "base/ksc_thread.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace ksc {
class TcpServer;
}

namespace ksl {
class AppEngine;
}

class KSLAPP_Demo;
struct KSLAPP_Window;

// The engine facade: made by kestrun_main, deleted by app_shutdown; null outside that span.
extern ksl::AppEngine* g_app;

// A new scene a script asked for: the main loop loads it with these window overrides, which the next
// window build takes and resets.
struct KSLAPP_NewSceneRequest {
    std::string file;
    int32_t width = -1;
    int32_t height = -1;
    std::string msaa;
    bool fullscreen = false;
};

// The record owns its lists, strings and the lock; the demo objects, windows, the display and the
// server belong to the parts of the player that create them.
struct KSLAPP_RunState {
    KSLAPP_RunState() = default;
    KSLAPP_RunState(const KSLAPP_RunState&) = delete;
    KSLAPP_RunState& operator=(const KSLAPP_RunState&) = delete;

    KSLAPP_Demo* demo = nullptr;
    KSLAPP_Window* main_window = nullptr;
    std::vector<KSLAPP_Demo*> demos; // guarded by demos_lock
    ksc::ThreadLock demos_lock;

    // The connection the X windows of the demo are made on and their events read from.
    Display* x_display = nullptr;
    unsigned long wm_delete_window = 0;
    bool fullscreen_active = false;

    ksc::TcpServer* tcp_server = nullptr;
    pthread_t online_check_thread{};
    int32_t online_check_thread_running = 0;

    // Requests for the main loop. `quit` is set by the main thread and by the main window's end on
    // its render thread; only the main thread clears it.
    std::atomic<bool> quit{false};
    bool reload_requested = false;
    bool new_scene_requested = false;
    KSLAPP_NewSceneRequest new_scene;
    // Files dropped on a window; the count is the vector's size.
    std::vector<std::string> dropped_files;

    // Whether the left Ctrl key is held, for Ctrl+R.
    bool ctrl_down = false;

    // A thread the run needs (a render thread, the script watch) could not start: the run ends with
    // its own status, not as a demo that failed to load.
    std::atomic<bool> thread_refused{false};

    // A window of the run had errors (compilation, INIT or frame scripts); set by the render threads.
    std::atomic<bool> demo_errors{false};
};

// The player's one running state; empty until the run starts.
extern KSLAPP_RunState g_run;

// Asks the main loop to end the run; the window is handed back.
KSLAPP_Window* request_quit(KSLAPP_Window* window);
void clear_dropped_files();
