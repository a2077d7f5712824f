// What the start-up and shutdown road needs of the demo player proper: the main loop, the end of the
// demo, the message box and the benchmark result; the demo-file loaders are in kestrun_demo_file.h.
#pragma once

class KSLAPP_Settings;

namespace ksl {
class AppEngine;
}

// Runs the demo until it ends.
void run_main_loop(KSLAPP_Settings& settings, ksl::AppEngine& app);
// Terminates and deletes the demo object in g_run.demo, and clears it.
void demo_terminate_and_delete(KSLAPP_Settings& settings);
// Shows a text in the player's message box and waits until it is closed.
void message_box_show(const char* text);
// The finished benchmark's score box and score file line.
void benchmark_report_result(KSLAPP_Settings& settings, ksl::AppEngine& app);
