// The player's command line: slash options, each read only where an argument starts (never inside
// the program's path or a quoted value); only the first occurrence of an option counts, and an
// option's search text may be the start of a longer one ("/benchmark" of "/benchmark_log_score").
#pragma once

#include <string>
#include <vector>

class KSLAPP_Settings;

// Every argument, the program path first, each followed by one blank. Grows with the arguments,
// so no argument list is ever cut or overruns a buffer. A quoted option's value given without its
// quotes (what a shell leaves of /demofile="...") is joined inside quotes.
std::string join_command_line(int argc, const char* const* argv);

// One line for each argument that is no option of the player and is near one ("did you mean
// /benchmark_max_frames?") or does not start with a slash, and for each value refused as too long.
// Other slash arguments are left alone: a demo's scripts read options of their own.
std::vector<std::string> command_line_mistakes(int argc, const char* const* argv);

// Prints the usage text on standard output when an argument starts with "/help", "-h" or "/?"; 1
// when it printed, else 0.
int print_usage(int argc, const char* const* argv);

// The options needed before anything else starts: log level and terminal echo.
void parse_command_line_early(KSLAPP_Settings& settings, int argc, const char* const* argv);

// Every other option, read after the start-up files so that options override them.
void parse_command_line(KSLAPP_Settings& settings, int argc, const char* const* argv);

// The name of every option the two passes read ("/width", "/demofile"...), without its "=" or quote.
std::vector<std::string> command_line_option_names();
