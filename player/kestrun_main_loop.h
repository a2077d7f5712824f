// The player's main loop on the main thread: X events to the event handler, the requests the handler
// and the render threads leave in the running state (dropped files, reload, new scene, quit), and
// the frames of the main window when no render threads are used.
#pragma once

class KSLAPP_Demo;

void run_main_loop(KSLAPP_Demo* demo);
// SIGINT, SIGTERM and SIGHUP end the run as closing the main window does (its scripts end, conf.xml is
// written, exit status 0); a second one ends the process at once. Installed once, early in start-up,
// so a signal that arrives while the demo loads is kept for the main loop.
void install_stop_signal_handlers();
// Wakes the main loop to look at the stop requests (any thread, a signal handler too).
void wake_main_loop();
int process_dropped_files();
int run_event_loop_basic(KSLAPP_Demo* demo);
int event_hook_stub();
int poll_new_scene_request();
