// Static utilities of the engine library: ids, traces into the core's logging manager and the
// scripting traces, whole files, hex digits and byte checksums.
#pragma once

namespace ksl {

// The trace callback that collects the default log's texts into the globals while collection is on.
void _traces_callback(const char* text, void* user);

class Utils {
public:
    typedef void (*TraceCallback)(const char* text, void* user);

    // Formats of this many characters or more are refused; longer output is cut to one less.
    static constexpr unsigned TRACE_BUFFER_SIZE = 16000;

    static int gen_id();

    template <typename T> static void safe_delete(T* p) { delete p; }
    template <typename T> static void safe_delete_array(T* p) { delete[] p; }

    static void tracef(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void tracef_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void tracef_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void tracef_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void trace_simple(const char* text);
    static void trace_simplef(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Script output: the default log, the scripting traces and the scripting log. 0 for null.
    static int trace(const char* text);
    // As trace, without feeding the collected traces.
    static int trace_v2(const char* text);
    // The default log only.
    static void trace_mt(const char* text);
    static void tracef_scripting(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void tracef_v2(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // A null callback installs _traces_callback after emptying the collected traces.
    static void trace_install_callback(TraceCallback callback, void* user);
    static void trace_uninstall_callback();
    // A copy of the collected traces, valid on the calling thread until its next call.
    static const char* get_traces();
    static void clear_traces();

    static int to_hex(char c);

    // Largest text file read whole: scene texts, shader stages, scripts.
    static constexpr unsigned long long MAX_TEXT_FILE_SIZE = 64ull << 20;
    // Largest binary scene file.
    static constexpr unsigned long long MAX_BINARY_SCENE_FILE_SIZE = 1ull << 30;

    // The whole file plus a terminating 0 byte; release with safe_delete_array. Null for a null path, a
    // file that cannot be opened, or one the core's reader refuses (not a regular file, or larger than
    // MAX_TEXT_FILE_SIZE; the refusal names the file in the log).
    static char* read_file_content(const char* path);
    static int get_file_checksum(const char* path);
    static int get_buffer_checksum(const unsigned char* bytes, unsigned length);    // sum of bytes
    static int get_buffer_checksum_v2(const unsigned char* bytes, unsigned length); // Fletcher-16

    // Nothing runs on this platform: both return 0.
    static int sys_exec(const char* a, const char* b, const char* c);
    static int shellexe(const char* a, const char* b, const char* c, int d, int e);
    // Hands the URL to the desktop opener as one argument, never through a shell. A text starting
    // with '-' is refused: the opener would read it as an option.
    static int open_url(const char* url);
};

} // namespace ksl
