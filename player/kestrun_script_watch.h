// A thread that keeps a stuck script from holding the run: once a stop was requested (a signal, the
// main window closed) and scripts that began before it still run a little later, or once a
// benchmark's time is well past while a script runs, those scripts are interrupted.
#pragma once

// `wake_main_loop` makes the main loop look at its stop requests. 0, or the error number of the
// thread's refused start (ksc::thread_start_failure says it).
int script_watch_start(void (*wake_main_loop)());
// A stop signal came: notes the moment (async-signal-safe).
void script_watch_note_stop_signal();
// True once a benchmark's time was well past while a script ran: the run ends as on a stop signal.
bool script_watch_benchmark_overdue();
// The main loop has ended: what runs from now on is the run's end (TERMINATE scripts), and a script
// that began before and still runs a little later is interrupted.
void script_watch_run_ended();
// Joins the thread; the run's end is past.
void script_watch_stop();
// A window of a benchmark begins a timed part (its INIT scripts, then its frames): a script still
// running well after the benchmark's duration from now is interrupted and the run ends.
void script_watch_benchmark_part_begins();
// The window's benchmark has ended: its TERMINATE scripts are the run's end, watched as such.
void script_watch_benchmark_part_ends();
