// Logs and the process-wide log manager: every diagnostic line of the system goes through here.
#pragma once

#include <cstdint>

namespace ksc {

// 1 error, 2 warning, 3 info, 4 debug; a smaller number is more severe. Other values are allowed and
// are written without a level tag.
typedef int32_t LOG_LEVEL;

// One log: a text file, an echo on the terminal and a user callback. A new log is disabled and
// creates no file until it is enabled and writes its first message.
class Log {
public:
    typedef void (*TraceCallback)(const char* text, void* user);

    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The callback runs under the log's lock, which is not recursive: from inside it, do not write to,
    // open, close or set the callback of the same log.
    void set_trace_callback(TraceCallback callback, void* user);
    void use_thread_lock(bool use);
    void enable();
    void disable();
    void send_to_terminal(bool on);
    // Error and warning messages also go to standard error, one line each, whatever the terminal echo.
    void send_errors_to_stderr(bool on);
    void write_to_file(bool on);
    void set_append_mode(bool append);
    // A null name keeps the stored one. The file is not reopened.
    void set_filename(const char* name);
    const char* get_filename() const;
    // Once the log has opened, only stores the name and mode: it keeps its old file until close.
    bool open(const char* name, bool append);
    bool close();
    void set_trace_level_threshold(LOG_LEVEL level);
    void set_trace_header_mode(int mode);

    void trace(LOG_LEVEL level, const char* message);
    void tracef(LOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void simple_trace(LOG_LEVEL level, const char* message);
    void simple_tracef(LOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    bool _open();

    struct LogData;
    LogData* _data;
};

// Owns the default log behind the one-call trace functions and every log made by create_log.
// start, stop, create_log and kill_log are not locked: call them while the system starts or stops.
class LogMgr {
public:
    static LogMgr* get();
    static LogMgr* getptr();
    static LogMgr* _singleton;

    bool start(const char* file, bool enable);
    bool stop();
    // A log registered under a name already in use replaces that log, which is deleted.
    Log* create_log(const char* file, bool enable);
    bool kill_log(Log* log);
    Log* get_default_log();

    void trace(const char* message);
    void trace_warning(const char* message);
    void trace_error(const char* message);
    void trace_debug(const char* message);
    void simple_trace(const char* message);
    void tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void tracef_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void simple_tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    LogMgr();
    ~LogMgr();
    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

    struct LogMgrData;
    LogMgrData* _data;
};

} // namespace ksc
