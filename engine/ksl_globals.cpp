/*
 * Defines the one G object and the code that fills it: version and build text, the application
 * directory, two bounded trace texts and three heap arrays for scripts. The trace methods take
 * their own locks and hand out copies, so different threads can call them. The array methods take
 * no lock themselves, so the caller must hold the lock of the array it allocates or frees. An
 * allocation frees the old array first, and the destructor frees all three.
 */
#include "ksl_globals.h"

#include "base/ksc_global_id.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace ksl {

KslGlobals G;

KslGlobals::KslGlobals() : version{1, 1, 0, 0} {
    memset(build_date, 0, sizeof(build_date));
    // The date and time are those at which this source file was compiled, so they change only when
    // it is rebuilt.
    snprintf(build_date, sizeof(build_date), "%s@%s", __DATE__, __TIME__);
}

KslGlobals::~KslGlobals() {
    kill_script_array_char();
    kill_script_array_int();
    kill_script_array_float();
}

int KslGlobals::get_ksl_version(int index) const {
    if (index < 0 || index > 3) return -1;
    return version[index];
}

void KslGlobals::set_ksl_version(int major, int minor, int patch, int build) {
    version[0] = major;
    version[1] = minor;
    version[2] = patch;
    version[3] = build;
}

void KslGlobals::set_ksl_build_date(const char* date) {
    if (!date) return;
    memset(build_date, 0, sizeof(build_date));
    snprintf(build_date, sizeof(build_date), "%s", date);
}

const char* KslGlobals::get_ksl_build_date() const {
    return build_date;
}

int KslGlobals::gen_id() {
    return ksc::GenId();
}

const char* KslGlobals::get_app_directory() const {
    return app_directory.c_str();
}

void KslGlobals::init_app_directory(const char* dir) {
    if (dir) app_directory = dir;
}

namespace {

// Past the bound the oldest lines go, down to three quarters of it, so a trim happens once per
// quarter of the bound written and the text starts at a line.
void keep_recent_lines(std::string& text) {
    const size_t bound = KslGlobals::TRACES_MAX_BYTES;
    if (text.size() <= bound) return;
    // With 65600 bytes, cut is 65600 - 49152 = 16448. The search starts one byte earlier, so when
    // byte 16447 is a newline the kept text begins exactly at 16448 and no whole line is lost.
    const size_t cut = text.size() - bound * 3 / 4;
    const size_t line_end = text.find('\n', cut - 1);
    // Without a later newline there is no line to start at, and with one only as the last byte
    // nothing would remain, so the text is then cut in mid-line.
    text.erase(0, line_end == std::string::npos || line_end + 1 >= text.size() ? cut : line_end + 1);
}

} // namespace

int KslGlobals::add_trace(const char* text, bool newline) {
    _traces_lock.acquire();
    if (text) _traces += text;
    if (newline) _traces += "\n";
    keep_recent_lines(_traces);
    _traces_lock.release();
    return 1;
}

void KslGlobals::clear_traces() {
    _traces_lock.acquire();
    _traces.clear();
    _traces_lock.release();
}

std::string KslGlobals::get_traces() {
    _traces_lock.acquire();
    // Copied under the lock, since the next add_trace could invalidate a pointer into _traces.
    std::string copy = _traces;
    _traces_lock.release();
    return copy;
}

int KslGlobals::add_scripting_trace(const char* text, bool crlf) {
    if (!text) return 0;
    time_t now = time(nullptr);
    struct tm local;
    // localtime_r fills the caller's struct, where localtime would share one static buffer between
    // threads.
    localtime_r(&now, &local);
    char line[4096] = {0};
    snprintf(line, sizeof(line), "%02d:%02d:%02d - %s%s", local.tm_hour, local.tm_min, local.tm_sec, text,
             crlf ? "\r\n" : "");
    _scripting_traces_lock.acquire();
    _scripting_traces += line;
    keep_recent_lines(_scripting_traces);
    _scripting_traces_lock.release();
    return 1;
}

int KslGlobals::clear_scripting_traces() {
    _scripting_traces_lock.acquire();
    _scripting_traces.clear();
    _scripting_traces_lock.release();
    return 1;
}

std::string KslGlobals::get_scripting_traces() {
    _scripting_traces_lock.acquire();
    std::string copy = _scripting_traces;
    _scripting_traces_lock.release();
    return copy;
}

void KslGlobals::alloc_script_array_int(unsigned count) {
    if (count == 0) return;
    // Reached only for a non-zero count, so a request for 0 elements keeps the current array.
    kill_script_array_int();
    int_array = new int[count + 1](); // the last element is a 0 terminator
    int_count = count;
}

void KslGlobals::alloc_script_array_float(unsigned count) {
    if (count == 0) return;
    kill_script_array_float();
    float_array = new float[count + 1]();
    float_count = count;
}

void KslGlobals::alloc_script_array_char(unsigned count, unsigned length) {
    // A zero length is refused because Kernel subtracts 1 from the unsigned char_length, which
    // would wrap around.
    if (count == 0 || length == 0) return;
    kill_script_array_char();
    char_array = new char*[count];
    for (unsigned i = 0; i < count; ++i)
        char_array[i] = new char[length + 1]();
    char_count = count;
    char_length = length;
}

void KslGlobals::kill_script_array_int() {
    delete[] int_array;
    int_array = nullptr;
    int_count = 0;
}

void KslGlobals::kill_script_array_float() {
    delete[] float_array;
    float_array = nullptr;
    float_count = 0;
}

void KslGlobals::kill_script_array_char() {
    if (char_array) {
        // The loop relies on char_count still matching the array, so the count is reset only
        // afterwards.
        for (unsigned i = 0; i < char_count; ++i)
            delete[] char_array[i];
        delete[] char_array;
    }
    char_array = nullptr;
    char_count = 0;
    char_length = 0;
}

} // namespace ksl
