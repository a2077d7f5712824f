// The player's start-up and shutdown: from the command line to the running demo and back.
#pragma once

// Exit statuses of the player.
constexpr int KSLAPP_EXIT_OK = 0;
constexpr int KSLAPP_EXIT_DEMO_NOT_LOADED = 1;
// A benchmark run (a duration or a frame limit) of a demo whose compilation or scripts failed.
constexpr int KSLAPP_EXIT_DEMO_ERRORS = 3;

// The whole run of the player; main returns its status.
int kestrun_main(int argc, char** argv);
// The ordered shutdown; runs once, after a failed start-up load or after the main loop.
void app_shutdown();
