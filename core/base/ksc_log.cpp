#include "base/ksc_log.h"

#include "base/ksc_thread.h"
#include "base/ksc_utils_c_numbers.h"
#include "base/ksc_utils_file_open.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace ksc {

namespace {

constexpr LOG_LEVEL kError = 1;
constexpr LOG_LEVEL kWarning = 2;
constexpr LOG_LEVEL kInfo = 3;
constexpr LOG_LEVEL kDebug = 4;

// Formatted messages are built in a fixed buffer; the limit passed to vsnprintf is one short of
// its size, so at most 8190 characters survive.
constexpr size_t kFormatBufferSize = 8192;
constexpr size_t kFormatLimit = kFormatBufferSize - 1;

__attribute__((format(printf, 2, 0))) void format_text(char* buffer, const char* format, va_list args) {
    buffer[0] = '\0';
    if (utils::c_vsnprintf(buffer, kFormatLimit, format, args) < 0) buffer[0] = '\0';
}

// Takes the lock only when asked; the flag is read once by the caller so a use_thread_lock call
// in the middle of a message cannot unbalance acquire and release.
class LockScope {
public:
    LockScope(ThreadLock& lock, bool take) : _lock(take ? &lock : nullptr) {
        if (_lock) _lock->acquire();
    }
    ~LockScope() {
        if (_lock) _lock->release();
    }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    ThreadLock* _lock;
};

struct tm local_now() {
    time_t now = time(nullptr);
    struct tm fields;
    memset(&fields, 0, sizeof(fields));
    localtime_r(&now, &fields);
    return fields;
}

const char* level_tag(LOG_LEVEL level) {
    switch (level) {
    case kInfo:
        return "[info ]\t";
    case kWarning:
        return "[warn ]\t";
    case kError:
        return "[error]\t";
    case kDebug:
        return "[debug]\t";
    default:
        return "";
    }
}

} // namespace

// Flags are atomic so setters from another thread never race a writer; they take effect at the
// next message.
struct Log::LogData {
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> file_buffer;
    std::ostream file{nullptr};
    std::string file_name;
    std::string lost_file_told; // the file whose open failure was said
    bool file_open = false;
    bool opened = false;
    std::atomic<bool> enabled{false};
    std::atomic<bool> append_mode{false};
    std::atomic<bool> terminal_echo{false};
    std::atomic<bool> errors_to_stderr{false};
    std::atomic<bool> to_file{true};
    // Unsigned so that an endless run wraps instead of overflowing.
    std::atomic<uint32_t> message_counter{0};
    std::atomic<LOG_LEVEL> threshold{kInfo};
    ThreadLock lock;
    std::atomic<bool> use_lock{true};
    TraceCallback callback = nullptr;
    void* callback_user = nullptr;
    std::atomic<int32_t> header_mode{0};
    // The local date of the last headed line, as yyyymmdd; 0 before the first.
    std::atomic<int32_t> last_day{0};

    // Serialises the open step, close and the file name: with the use-lock flag off, two first
    // messages at once must still open the file only once. Always taken after the log's lock.
    std::mutex open_guard;

    bool accepts(LOG_LEVEL level) const {
        return enabled.load(std::memory_order_relaxed) && level <= threshold.load(std::memory_order_relaxed);
    }

    void open_step() {
        std::lock_guard<std::mutex> guard(open_guard);
        if (opened) return;
        if (!file_name.empty()) {
            open_file();
            // Set even when the open failed: the lines are then lost, the other sinks go on.
            file_open = true;
        }
        opened = true;
    }

    // Never through a link planted at the log's name, and only a regular file: a FIFO or a device
    // is not written to. A file that cannot be opened is said on standard error, once for its name:
    // its lines are lost, and nothing else would tell.
    void open_file() {
        char why[utils::WHY_SIZE] = {0};
        const int fd = utils::open_regular_for_write_why(file_name.c_str(), append_mode, why, sizeof(why));
        if (fd < 0) {
            if (to_file.load(std::memory_order_relaxed) && lost_file_told != file_name) {
                lost_file_told = file_name;
                fprintf(stderr, "*** The log file cannot be opened, so its lines are lost: %s\n", why);
                fflush(stderr);
            }
            return;
        }
        const std::ios::openmode mode = std::ios::out | (append_mode ? std::ios::app : std::ios::openmode());
        file_buffer.reset(new __gnu_cxx::stdio_filebuf<char>(fd, mode));
        file.rdbuf(file_buffer.get());
    }

    void close_file() {
        std::lock_guard<std::mutex> guard(open_guard);
        file.rdbuf(nullptr);
        file_buffer.reset(); // closes the file
        file_open = false;
        opened = false;
    }

    void write_headed(LOG_LEVEL level, const char* message, bool line_to_callback) {
        LockScope held(lock, use_lock.load());
        open_step();

        const struct tm now = local_now();
        const int mode = header_mode.load(std::memory_order_relaxed);
        // Headers 1 and 2 give the time without the date: a log that spans days gives it in a line
        // of its own whenever it changes.
        const int32_t day = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
        const int32_t before = last_day.exchange(day);
        if ((mode == 1 || mode == 2) && before != 0 && before != day) {
            char date[48];
            snprintf(date, sizeof(date), "Date: %04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1,
                     now.tm_mday);
            write_line(kInfo, date, line_to_callback, now, mode);
        }
        write_line(level, message, line_to_callback, now, mode);
    }

    void write_line(LOG_LEVEL level, const char* message, bool line_to_callback, const struct tm& now,
                    int mode) {
        int32_t counter = static_cast<int32_t>(message_counter.fetch_add(1) + 1);

        char header[96];
        header[0] = '\0';
        switch (mode) {
        case 0:
            snprintf(header, sizeof(header), "%02d:%02d:%02d@%02d:%02d:%02d(%07d)\t", now.tm_year + 1900,
                     now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, counter);
            break;
        case 1:
            snprintf(header, sizeof(header), "(%02d:%02d:%02d)\t", now.tm_hour, now.tm_min, now.tm_sec);
            break;
        case 2:
            snprintf(header, sizeof(header), "%02d:%02d:%02d(%07d)\t", now.tm_hour, now.tm_min, now.tm_sec,
                     counter);
            break;
        default:
            break;
        }

        std::string line;
        line.reserve(sizeof(header) + strlen(message));
        line += header;
        if (mode == 0 || mode == 2) line += level_tag(level);
        line += message;

        if (callback) callback(line_to_callback ? line.c_str() : message, callback_user);
        if (file_open && to_file.load(std::memory_order_relaxed)) {
            file << line << '\n';
            file.flush();
        }
        if (terminal_echo.load(std::memory_order_relaxed))
            printf("\n[%02d:%02d:%02d] %s", now.tm_hour, now.tm_min, now.tm_sec, message);
        echo_error(level, message);
    }

    // The person at the shell learns of an error or a warning without opening the log file.
    void echo_error(LOG_LEVEL level, const char* message) {
        if ((level != kError && level != kWarning) || !errors_to_stderr.load(std::memory_order_relaxed))
            return;
        fprintf(stderr, "%s\n", message);
        fflush(stderr);
    }

    void write_plain(LOG_LEVEL level, const char* message) {
        LockScope held(lock, use_lock.load());
        open_step();

        std::string line(message);
        line += '\n';

        if (callback) callback(line.c_str(), callback_user);
        if (file_open && to_file.load(std::memory_order_relaxed)) {
            file << line;
            file.flush();
        }
        if (terminal_echo.load(std::memory_order_relaxed)) printf("\n%s", message);
        echo_error(level, message);
    }
};

Log::Log() : _data(new LogData) {}

Log::~Log() {
    delete _data;
}

void Log::set_trace_callback(TraceCallback callback, void* user) {
    // A writer holding the lock must never see a callback paired with another's user pointer.
    LockScope held(_data->lock, _data->use_lock.load());
    _data->callback = callback;
    _data->callback_user = user;
}

void Log::use_thread_lock(bool use) {
    _data->use_lock = use;
}

void Log::enable() {
    _data->enabled = true;
}

void Log::disable() {
    _data->enabled = false;
}

void Log::send_to_terminal(bool on) {
    _data->terminal_echo = on;
}

void Log::send_errors_to_stderr(bool on) {
    _data->errors_to_stderr = on;
}

void Log::write_to_file(bool on) {
    _data->to_file = on;
}

void Log::set_append_mode(bool append) {
    _data->append_mode = append;
}

void Log::set_filename(const char* name) {
    if (!name) return;
    std::lock_guard<std::mutex> guard(_data->open_guard);
    _data->file_name = name;
}

const char* Log::get_filename() const {
    return _data->file_name.c_str();
}

bool Log::open(const char* name, bool append) {
    set_filename(name);
    set_append_mode(append);
    LockScope held(_data->lock, _data->use_lock.load());
    return _open();
}

bool Log::_open() {
    _data->open_step();
    return true;
}

bool Log::close() {
    LockScope held(_data->lock, _data->use_lock.load());
    _data->close_file();
    return true;
}

void Log::set_trace_level_threshold(LOG_LEVEL level) {
    _data->threshold = level;
}

void Log::set_trace_header_mode(int mode) {
    _data->header_mode = mode;
}

void Log::trace(LOG_LEVEL level, const char* message) {
    if (!message || !_data->accepts(level)) return;
    _data->write_headed(level, message, false);
}

void Log::tracef(LOG_LEVEL level, const char* format, ...) {
    if (!format || !_data->accepts(level)) return;
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    format_text(buffer, format, args);
    va_end(args);
    _data->write_headed(level, buffer, true);
}

void Log::simple_trace(LOG_LEVEL level, const char* message) {
    if (!message || !_data->accepts(level)) return;
    _data->write_plain(level, message);
}

void Log::simple_tracef(LOG_LEVEL level, const char* format, ...) {
    if (!format || !_data->accepts(level)) return;
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    format_text(buffer, format, args);
    va_end(args);
    _data->write_plain(level, buffer);
}

struct LogMgr::LogMgrData {
    bool started = false;
    std::string default_file_name;
    // Read by the trace functions from any thread.
    std::atomic<Log*> default_log{nullptr};
    std::map<std::string, Log*> logs;
    // Logs replaced by a create_log of the same name: their holders may still write to them, so
    // they live on, unnamed, until the manager stops.
    std::vector<Log*> replaced;

    Log* current() const { return default_log.load(std::memory_order_acquire); }
};

namespace {

// Formats into the fixed buffer and hands the text to the default log, when there is one.
__attribute__((format(printf, 4, 0))) void manager_tracef(Log* log, LOG_LEVEL level, bool simple,
                                                          const char* format, va_list args) {
    if (!log || !format) return;
    char buffer[kFormatBufferSize];
    format_text(buffer, format, args);
    if (simple)
        log->simple_trace(level, buffer);
    else
        log->trace(level, buffer);
}

} // namespace

LogMgr* LogMgr::_singleton = nullptr;

LogMgr::LogMgr() : _data(new LogMgrData) {}

LogMgr::~LogMgr() {
    stop();
    delete _data;
}

LogMgr* LogMgr::get() {
    return getptr();
}

LogMgr* LogMgr::getptr() {
    // Function-local static: created exactly once even when the first calls race.
    static LogMgr* instance = _singleton = new LogMgr();
    return instance;
}

bool LogMgr::start(const char* file, bool enable) {
    // Started but without a default log (kill_log took it): make a new one rather than stay mute.
    if (_data->started && _data->current()) return true;
    if (file) _data->default_file_name = file;
    if (!_data->current()) {
        Log* log = create_log(_data->default_file_name.c_str(), enable);
        if (!file) log->write_to_file(false);
        _data->default_log.store(log, std::memory_order_release);
    }
    _data->started = _data->current() != nullptr;
    return _data->started;
}

bool LogMgr::stop() {
    if (!_data->started) return true;
    _data->default_log.store(nullptr, std::memory_order_release);
    for (auto& entry : _data->logs) {
        entry.second->close();
        delete entry.second;
    }
    _data->logs.clear();
    for (Log* log : _data->replaced) {
        log->close();
        delete log;
    }
    _data->replaced.clear();
    _data->default_file_name.clear();
    _data->started = false;
    return true;
}

Log* LogMgr::create_log(const char* file, bool enable) {
    if (!file) return _data->current();

    Log* log = new Log();
    if (enable)
        log->enable();
    else
        log->disable();
    log->set_filename(file);
    log->set_append_mode(false);

    Log*& slot = _data->logs[file];
    if (slot) {
        // The default log moves on to the new one. The old one stays alive for whoever holds it,
        // but the file now belongs to the new log: two writers would overwrite each other's lines.
        if (slot == _data->current()) _data->default_log.store(log, std::memory_order_release);
        slot->write_to_file(false);
        slot->set_append_mode(true); // reopening must not truncate the new log's lines either
        slot->close();
        _data->replaced.push_back(slot);
    }
    slot = log;
    return log;
}

bool LogMgr::kill_log(Log* log) {
    if (!log) return false;
    // Matched by identity, not by name: a renamed log stays findable, and a log that only shares
    // a registered name is not ours to delete.
    for (auto it = _data->logs.begin(); it != _data->logs.end(); ++it) {
        if (it->second != log) continue;
        _data->logs.erase(it);
        if (log == _data->current()) _data->default_log.store(nullptr, std::memory_order_release);
        log->close();
        delete log;
        return true;
    }
    return false;
}

Log* LogMgr::get_default_log() {
    return _data->current();
}

void LogMgr::trace(const char* message) {
    Log* log = _data->current();
    if (log && message) log->trace(kInfo, message);
}

void LogMgr::trace_warning(const char* message) {
    Log* log = _data->current();
    if (log && message) log->trace(kWarning, message);
}

void LogMgr::trace_error(const char* message) {
    Log* log = _data->current();
    if (log && message) log->trace(kError, message);
}

void LogMgr::trace_debug(const char* message) {
    Log* log = _data->current();
    if (log && message) log->trace(kDebug, message);
}

void LogMgr::simple_trace(const char* message) {
    Log* log = _data->current();
    if (log && message) log->simple_trace(kInfo, message);
}

void LogMgr::tracef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    manager_tracef(_data->current(), kInfo, false, format, args);
    va_end(args);
}

void LogMgr::tracef_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    manager_tracef(_data->current(), kWarning, false, format, args);
    va_end(args);
}

void LogMgr::tracef_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    manager_tracef(_data->current(), kError, false, format, args);
    va_end(args);
}

void LogMgr::tracef_debug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    manager_tracef(_data->current(), kDebug, false, format, args);
    va_end(args);
}

void LogMgr::simple_tracef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    manager_tracef(_data->current(), kInfo, true, format, args);
    va_end(args);
}

} // namespace ksc
