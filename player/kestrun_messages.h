// The player's messages: texts for the user in the log, in the plain X11 message box and on standard
// output.
#pragma once

// Log a text and show it in the message box. The formatted text is never used as a format again;
// at most 4095 characters are kept.
void show_info_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As show_info_message at error level, then "\nERROR: <text>" on standard output.
void show_error_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Show a text, then print it on standard output; nothing for a null text.
void show_text(const char* text);
void show_error_text(const char* text);
void show_warning_text(const char* text);
// Shows a text in the player's message box and waits until it is closed.
void message_box_show(const char* text);
// Shows a text until the user closes the box; 0 for a null text or without a display.
int show_x11_message_box(const char* text);
