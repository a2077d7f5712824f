// The player's main loop on the main thread: X events to the event handler, the requests the handler
// and the render threads leave in the settings record (dropped files, reload, new scene, quit), and
// the frames of the main window when no render threads are used.
#pragma once

#include <sys/time.h>

class KSLAPP_Demo;
struct KSLAPP_Window;

void run_main_loop(KSLAPP_Demo* demo);
// SIGALRM in timer mode: it only notes the tick; the main loop renders the frame.
void on_alarm_signal(int signal_number);
// Renders the frame of a noted tick on the calling thread; 1 when a frame ran.
int run_pending_timer_frame();
// Interval timer value of a frame timer of `interval_ms` milliseconds (first expiry and period).
itimerval frame_timer_value(int interval_ms);
// Arms the frame timer of the demo's main window once; disarms it again.
void arm_frame_timer(KSLAPP_Demo* demo);
void disarm_frame_timer(KSLAPP_Demo* demo);
int process_dropped_files();
int run_event_loop_basic(KSLAPP_Demo* demo);
int event_hook_stub();
int poll_new_scene_request();
