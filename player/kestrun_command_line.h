// The player's command line: one joined text of slash options, found by substring search anywhere
// in it (the program path included); only the first occurrence of an option counts.
#pragma once

#include <string>
#include <vector>

class KSLAPP_Settings;

// Every argument, the program path first, each followed by one blank. Grows with the arguments,
// so no argument list is ever cut or overruns a buffer. A quoted option's value given without its
// quotes (what a shell leaves of /demofile="...") is joined inside quotes.
std::string join_command_line(int argc, const char* const* argv);

// One line for each argument that is no option of the player and is near one ("did you mean
// /benchmark_max_frames?") or does not start with a slash. Other slash arguments are left alone:
// a demo's scripts read options of their own.
std::vector<std::string> command_line_mistakes(int argc, const char* const* argv);

// Prints the usage text on standard output when "/help", "-h" or "/?" occurs anywhere in the
// text; 1 when it printed, else 0 (also for a null text).
int print_usage(const char* cmdline);

// The options needed before anything else starts: log level and terminal echo.
void parse_command_line_early(KSLAPP_Settings& settings, const char* cmdline);

// Every other option, read after the start-up files so that options override them.
void parse_command_line(KSLAPP_Settings& settings, const char* cmdline);

// The name of every option the two passes read ("/width", "/demofile"...), without its "=" or quote.
std::vector<std::string> command_line_option_names();
