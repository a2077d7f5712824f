/*
 * Joins the start-up and shutdown road to the player by passing the current demo in g_run.demo, or
 * the given settings, on to the main loop, demo management, X11 and benchmark functions.
 */
#include "kestrun_demo_hooks.h"

#include "kestrun_app.h"
#include "kestrun_benchmark.h"
#include "kestrun_demo_management.h"
#include "kestrun_main_loop.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_x11.h"

#include "ksl_app_engine.h"
#include "ksl_api_app.h"

void run_main_loop(KSLAPP_Settings&, ksl::AppEngine&) { run_main_loop(g_run.demo); }

void demo_terminate_and_delete(KSLAPP_Settings&) {
    if (g_run.demo) demo_delete(g_run.demo);
    g_run.demo = nullptr;
}

void message_box_show(const char* text) { show_x11_message_box(text); }

void benchmark_report_result(KSLAPP_Settings& settings, ksl::AppEngine&) {
    if (settings.benchmark_duration_ms <= 0 || !ksl_app_is_benchmark_completed()) return;
    // The score text goes through "%s" so that a percent sign in it is not read as a format.
    if (settings.benchmark_display_score_box) show_info_message("%s", benchmark_score_box_text(settings).c_str());
    if (settings.benchmark_log_score) write_benchmark_score_file(settings);
}
