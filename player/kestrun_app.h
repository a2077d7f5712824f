// The player's start-up and shutdown: from the command line to the running demo and back.
#pragma once

// Exit statuses of the player.
constexpr int KSLAPP_EXIT_OK = 0;
constexpr int KSLAPP_EXIT_DEMO_NOT_LOADED = 1;
// A benchmark run (a duration or a frame limit) of a demo whose compilation or scripts failed.
constexpr int KSLAPP_EXIT_DEMO_ERRORS = 3;
// A benchmark whose score line could not be written to the score file.
constexpr int KSLAPP_EXIT_SCORE_NOT_WRITTEN = 4;
// The connection to the X server was lost (the server ended, or xkill).
constexpr int KSLAPP_EXIT_X_CONNECTION_LOST = 5;
// No window can be shown: no X display is named, none answers at the name, or its server has no GLX
// or no fitting visual.
constexpr int KSLAPP_EXIT_NO_DISPLAY = 6;
// A thread the run needs (the script watch, a window's render thread) could not start: the system
// refused it (the account's limit of processes and threads, or memory). The cause is logged.
constexpr int KSLAPP_EXIT_NO_THREAD = 7;

// The whole run of the player; main returns its status. Under a small stack limit of the account it
// runs on a thread whose stack is a script thread's (ksc::SCRIPT_THREAD_STACK_BYTES).
int kestrun_main(int argc, char** argv);
// The ordered shutdown; runs once, after a failed start-up load or after the main loop.
void app_shutdown();
// The end of a run whose connection to the X server was lost (the server ended, or xkill): the loss
// and the log's closing line are logged, conf.xml is written and the process ends at once with
// KSLAPP_EXIT_X_CONNECTION_LOST. The demo is not shut down: its scripts and render threads need the
// connection, and the libraries' exit handlers would run under threads that still draw.
[[noreturn]] void app_exit_after_lost_x_connection(const char* display_name);
