// The result of a completed benchmark: the score box and one line of the score file.
#pragma once

#include <string>

class KSLAPP_Settings;

// A text in double quotes for a CSV column: an embedded quote is doubled.
std::string csv_quoted(const std::string& text);
// The score line of the settings' benchmark result, ending with a line feed.
std::string benchmark_score_line(const KSLAPP_Settings& s);
// The text of the score box; lines are separated by CR LF.
std::string benchmark_score_box_text(const KSLAPP_Settings& s);
// Appends the score line to app_dir + "_kestrun_scores.csv", with the header when the file is new or
// empty. The line goes in whole or not at all: 1 when written; 0 when the file cannot be opened or
// the line cannot be written whole (a full disk), the file then cut back to its old size, with the
// reason naming the file in `why` when given.
int write_benchmark_score_file(const KSLAPP_Settings& s, std::string* why = nullptr);
