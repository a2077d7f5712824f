// The engine library's process-wide values: version, directories, traces and the global script arrays.
#pragma once

#include "base/ksc_thread.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace ksc {
class Log;
class Plugin;
} // namespace ksc

namespace ksl {

class KslGlobals {
public:
    KslGlobals();
    ~KslGlobals();
    KslGlobals(const KslGlobals&) = delete;
    KslGlobals& operator=(const KslGlobals&) = delete;

    // 0 major, 1 minor, 2 patch, 3 build; -1 for any other index.
    int get_ksl_version(int index) const;
    void set_ksl_version(int major, int minor, int patch, int build);
    // Null is ignored; at most 127 characters are kept.
    void set_ksl_build_date(const char* date);
    const char* get_ksl_build_date() const;

    int gen_id();

    const char* get_app_directory() const;
    void init_app_directory(const char* dir); // null is ignored

    // The collected texts keep only their most recent lines, at most this many bytes each: a run of
    // days that traces every frame keeps its memory.
    static constexpr size_t TRACES_MAX_BYTES = 64 * 1024;

    // Texts collected from the default log by _traces_callback. Serialised here: the log calls the
    // callback from whichever thread traces.
    int add_trace(const char* text, bool newline);
    void clear_traces();
    std::string get_traces();

    // "hh:mm:ss - text" (and "\r\n" with crlf) appended under the scripting-trace lock; 0 for null.
    int add_scripting_trace(const char* text, bool crlf);
    int clear_scripting_traces();
    std::string get_scripting_traces();

    // The three global script arrays; callers hold the array's lock (see Kernel).
    void alloc_script_array_int(unsigned count);
    void alloc_script_array_float(unsigned count);
    void alloc_script_array_char(unsigned count, unsigned length);
    void kill_script_array_int();
    void kill_script_array_float();
    void kill_script_array_char();

    int version[4];
    char build_date[128];
    std::string app_directory;
    std::string scripting_libs_directory;
    std::string command_line;
    // Cleared and restored by trace_v2 and tracef_v2 while other threads may trace.
    std::atomic<bool> trace_collection{true};
    bool main_player = false;
    std::string hw_platform = "pc";
    ksc::Log* scripting_log = nullptr;
    ksc::Plugin* imagemagick_plugin = nullptr;

    ksc::ThreadLock int_array_lock;
    int* int_array = nullptr;
    unsigned int_count = 0;
    ksc::ThreadLock float_array_lock;
    float* float_array = nullptr;
    unsigned float_count = 0;
    ksc::ThreadLock char_array_lock;
    char** char_array = nullptr;
    unsigned char_count = 0;
    unsigned char_length = 0;

private:
    ksc::ThreadLock _traces_lock;
    std::string _traces;
    ksc::ThreadLock _scripting_traces_lock;
    std::string _scripting_traces;
};

extern KslGlobals G;

} // namespace ksl
