// The start-up files of the application directory: conf.xml, which the player rewrites at every
// exit, and init0.xml, which the user or a demo package writes.
#pragma once

#include <functional>
#include <string>

class KSLAPP_Settings;

// Largest conf.xml or init0.xml read: each holds one element of a few dozen attributes. A larger
// file, or one that is not a regular file, is refused before it is read.
constexpr unsigned long long KSLAPP_STARTUP_FILE_MAX_SIZE = 256 * 1024;

// Receives each problem of a start-up file as finished text; the text is never a format.
using StartupErrorLog = std::function<void(const char* text)>;

// Operations only: the files' contents live in the settings record.
class StartupFiles {
public:
    // Both files are read alike: 1 when the file was read and its root element applied, else 0 with
    // the problems handed to log_error.
    static int load_conf(KSLAPP_Settings& settings, const char* path, const StartupErrorLog& log_error);
    static int parse_conf(KSLAPP_Settings& settings, const char* text, const StartupErrorLog& log_error);
    // 1 when written; 0 for a null path or a file that cannot be written whole, which leaves the old
    // file as it was (no message: the reason, naming the file, goes to `why` when given).
    static int save_conf(const KSLAPP_Settings& settings, const char* path, std::string* why = nullptr);

    static int load_init0(KSLAPP_Settings& settings, const char* path, const StartupErrorLog& log_error);
    static int parse_init0(KSLAPP_Settings& settings, const char* text, const StartupErrorLog& log_error);
};
