// The frame timer of the windows the main loop renders (those without a render thread of their own):
// SIGALRM notes a tick, and the main loop renders the tick's frames on the main thread.
#pragma once

#include <sys/time.h>

#include <vector>

class KSLAPP_Demo;
struct KSLAPP_Window;

// The windows the main loop renders, as a copy: a close request may remove a record while the loop
// goes over them.
std::vector<KSLAPP_Window*> main_thread_windows();
// The first of them decides whether the frame timer or each X event drives their frames.
KSLAPP_Window* timed_window(const KSLAPP_Demo* demo);

// SIGALRM in timer mode: it only notes the tick; the main loop renders the frame.
void on_alarm_signal(int signal_number);
// Renders the frame of a noted tick on the calling thread; 1 when a frame ran.
int run_pending_timer_frame();
// The descriptor that becomes readable on a tick, for the main loop's wait; -1 before the first arming.
int frame_timer_tick_fd();
// Takes a noted tick and renders its frames; false when no tick was noted.
bool take_timer_tick();
// Interval timer value of a frame timer of `interval_ms` milliseconds (first expiry and period).
itimerval frame_timer_value(int interval_ms);
// Arms the frame timer of the demo's main window once; disarms it again.
void arm_frame_timer(KSLAPP_Demo* demo);
void disarm_frame_timer(KSLAPP_Demo* demo);
