/*
 * Formats trace texts and routes them to the core's log manager, the scripting traces and the
 * scripting log, and wraps the core's file reading and checksums. The printf-style methods share
 * one formatting step that gives each call a buffer of its own. Log texts reach the collected
 * traces through _traces_callback, which the default log calls once it is installed and which adds
 * them only while G.trace_collection is on; the v2 traces turn that flag off around their call.
 */
#include "ksl_utils.h"

#include "ksl_globals.h"

#include "base/ksc_log.h"
#include "base/ksc_utils_c_numbers.h"
#include "kernel/ksc_utils_desktop.h"
#include "base/ksc_utils_digest.h"
#include "base/ksc_utils_file.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace ksl {

namespace {

// The shared trace buffer step: refuses a null format or one of TRACE_BUFFER_SIZE characters or
// more, else formats into a zeroed buffer, cutting what does not fit.
std::unique_ptr<char[]> format_trace(const char* format, va_list args) {
    // strnlen stops at TRACE_BUFFER_SIZE, so an overlong format is found without reading on to its
    // end: 15999 characters pass, 16000 are refused.
    if (!format || strnlen(format, Utils::TRACE_BUFFER_SIZE) >= Utils::TRACE_BUFFER_SIZE) return nullptr;
    std::unique_ptr<char[]> buffer(new char[Utils::TRACE_BUFFER_SIZE]());
    ksc::utils::c_vsnprintf(buffer.get(), Utils::TRACE_BUFFER_SIZE, format, args);
    return buffer;
}

// A macro, since va_start has to run in the variadic function itself and the closing return has to
// leave that function. va_end comes before the check, so a refused format ends the list too.
#define KSL_FORMAT_TRACE(buffer, format)                                                                     \
    va_list args_;                                                                                           \
    va_start(args_, format);                                                                                 \
    std::unique_ptr<char[]> buffer = format_trace(format, args_);                                            \
    va_end(args_);                                                                                           \
    if (!buffer) return

ksc::LogMgr* logmgr() {
    return ksc::LogMgr::get();
}

// The text goes through "%s", so a percent sign in script output is printed and not read as a
// conversion.
void scripting_log_trace(const char* text) {
    if (G.scripting_log) G.scripting_log->tracef(3, "%s", text);
}

// The collected traces are kept here for get_traces, which hands out a pointer.
thread_local std::string t_traces_copy;

} // namespace

void _traces_callback(const char* text, void*) {
    if (G.trace_collection) G.add_trace(text, false);
}

int Utils::gen_id() {
    return G.gen_id();
}

void Utils::tracef(const char* format, ...) {
    KSL_FORMAT_TRACE(buffer, format);
    logmgr()->tracef(" %s", buffer.get());
}

void Utils::tracef_debug(const char* format, ...) {
    KSL_FORMAT_TRACE(buffer, format);
    logmgr()->tracef_debug("%s", buffer.get());
}

void Utils::tracef_warning(const char* format, ...) {
    KSL_FORMAT_TRACE(buffer, format);
    logmgr()->tracef_warning("%s", buffer.get());
}

void Utils::tracef_error(const char* format, ...) {
    KSL_FORMAT_TRACE(buffer, format);
    logmgr()->tracef_error("%s", buffer.get());
}

void Utils::trace_simple(const char* text) {
    if (text) logmgr()->simple_trace(text);
}

void Utils::trace_simplef(const char* format, ...) {
    KSL_FORMAT_TRACE(buffer, format);
    logmgr()->simple_trace(buffer.get());
}

int Utils::trace(const char* text) {
    if (!text) return 0;
    logmgr()->trace(text);
    G.add_scripting_trace(text, true);
    scripting_log_trace(text);
    return 1;
}

// With the flag off, _traces_callback drops the text when the log hands it over. The earlier value
// is put back rather than true, so collection that was off stays off.
int Utils::trace_v2(const char* text) {
    const bool collecting = G.trace_collection;
    G.trace_collection = false;
    int result = trace(text);
    G.trace_collection = collecting;
    return result;
}

void Utils::trace_mt(const char* text) {
    if (!text) return;
    if (ksc::Log* log = logmgr()->get_default_log()) log->trace(3, text);
}

void Utils::tracef_scripting(const char* format, ...) {
    KSL_FORMAT_TRACE(buffer, format);
    logmgr()->tracef("%s", buffer.get());
    G.add_scripting_trace(buffer.get(), true);
    scripting_log_trace(buffer.get());
}

void Utils::tracef_v2(const char* format, ...) {
    KSL_FORMAT_TRACE(buffer, format);
    const bool collecting = G.trace_collection;
    G.trace_collection = false;
    logmgr()->trace(buffer.get());
    G.trace_collection = collecting;
}

// Null means the built-in callback here, not none: trace_uninstall_callback removes one. Without a
// default log nothing changes, not even the collected traces.
void Utils::trace_install_callback(TraceCallback callback, void* user) {
    ksc::Log* log = logmgr()->get_default_log();
    if (!log) return;
    if (!callback) {
        G.clear_traces();
        callback = &_traces_callback;
    }
    log->set_trace_callback(callback, user);
}

void Utils::trace_uninstall_callback() {
    if (ksc::Log* log = logmgr()->get_default_log()) log->set_trace_callback(nullptr, nullptr);
}

const char* Utils::get_traces() {
    t_traces_copy = G.get_traces();
    return t_traces_copy.c_str();
}

void Utils::clear_traces() {
    G.clear_traces();
}

// Digits subtract 48 and the rest 55, so '7' gives 7 and 'a', raised to 'A' (65), gives 10. Other
// characters are not refused: a blank (32) gives -23, which the last line wraps to 233, within 0
// to 255.
int Utils::to_hex(char c) {
    int upper = toupper(static_cast<unsigned char>(c));
    int value = (upper >= '0' && upper <= '9') ? upper - 48 : upper - 55;
    return ((value % 256) + 256) % 256;
}

char* Utils::read_file_content(const char* path) {
    if (!path) return nullptr;
    unsigned size = UINT_MAX; // the reader sets 0 for an empty file and leaves it for a refused one
    unsigned char* bytes = ksc::utils::file_content_read_capped(path, MAX_TEXT_FILE_SIZE, &size, true);
    // Null bytes alone do not mean failure: with a size of 0 the file was empty, and the result is
    // a one-byte buffer holding just the terminator.
    if (!bytes && size != 0) return nullptr;
    char* buffer = new char[size_t(size) + 1];
    if (size) memcpy(buffer, bytes, size);
    buffer[size] = 0;
    ksc::utils::file_content_free(bytes);
    return buffer;
}

// 0 stands for a file that could not be read as well as for content whose checksum is 0.
int Utils::get_file_checksum(const char* path) {
    unsigned int size = 0;
    unsigned char* data = ksc::utils::file_content_read(path, &size);
    if (!data) return 0;
    int sum = get_buffer_checksum(data, size);
    ksc::utils::file_content_free(data);
    return sum;
}

int Utils::get_buffer_checksum(const unsigned char* bytes, unsigned length) {
    return ksc::utils::checksum_v1(const_cast<unsigned char*>(bytes), length);
}

int Utils::get_buffer_checksum_v2(const unsigned char* bytes, unsigned length) {
    return ksc::utils::checksum_v2(const_cast<unsigned char*>(bytes), length);
}

int Utils::sys_exec(const char*, const char*, const char*) {
    return 0;
}

int Utils::shellexe(const char*, const char*, const char*, int, int) {
    return 0;
}

int Utils::open_url(const char* url) {
    return ksc::utils::open_url(url) ? 1 : 0;
}

} // namespace ksl
