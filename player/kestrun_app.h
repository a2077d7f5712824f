// The player's start-up and shutdown: from the command line to the running demo and back, with
// the one engine facade every part of the player uses, and the player's message functions.
#pragma once

// Exit statuses of the player.
constexpr int KSLAPP_EXIT_OK = 0;
constexpr int KSLAPP_EXIT_DEMO_NOT_LOADED = 1;

// The whole run of the player; main returns its status.
int kestrun_main(int argc, char** argv);
// The ordered shutdown; runs once, after a failed start-up load or after the main loop.
void app_shutdown();

// Log a text and show it in the message box. The formatted text is never used as a format again;
// at most 4095 characters are kept.
void show_info_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As show_info_message at error level, then "\nERROR: <text>" on standard output.
void show_error_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Show a text, then print it on standard output; nothing for a null text.
void show_text(const char* text);
void show_error_text(const char* text);
void show_warning_text(const char* text);
