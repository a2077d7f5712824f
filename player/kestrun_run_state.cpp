// The player's running state and the engine facade.
#include "kestrun_run_state.h"

ksl::AppEngine* g_app = nullptr;

KSLAPP_RunState g_run;

KSLAPP_Window* request_quit(KSLAPP_Window* window) {
    g_run.quit = true;
    return window;
}

void clear_dropped_files() {
    g_run.dropped_files.clear();
}
