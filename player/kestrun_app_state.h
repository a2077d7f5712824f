// The scripts' application state as the player's frame step uses it: the benchmark-completed and
// stop-demo states, the benchmark result a script may set, and the title-bar text. The engine's
// shared application record will hold these; until it is in the engine library the player keeps
// them here, with the same meaning, and the frame step reaches them only through these calls.
#pragma once

int kslapp_state_set_run_mode(int mode);
int kslapp_state_set_benchmark_completed_state(bool state);
bool kslapp_state_is_benchmark_completed();
int kslapp_state_set_stop_demo_state(bool state);
bool kslapp_state_get_stop_demo_state();
// Also marks the benchmark completed.
int kslapp_state_set_benchmark_score(int score, int fps_avg, int fps_min, int fps_max);
int kslapp_state_get_benchmark_score(int* score, int* fps_avg, int* fps_min, int* fps_max);
// Copies the title a script set into dst (at most size - 1 characters and a terminator); 0 with dst
// untouched while no title is set.
int kslapp_state_copy_title_bar(char* dst, unsigned size);
int kslapp_state_set_title_bar(const char* text);
