// Scene-initialisation messages: compile and start-up errors of GPU programs and scripts collected
// while a scene loads, and the log file they are written to, one section per kind.
#include "ksl_core3d_data.h"

#include "ksl_utils.h"

#include "base/ksc_log.h"
#include "base/ksc_utils_c_numbers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ksl {

namespace {

// Collects formatted messages in one list per kind and writes them to a log on request. The
// variadic methods format through record, and some also trace the stored text at once. Readers ask
// for a count and then fetch by index. The log has its own life: log_messages_init creates it and
// remembers its file name, the open and close methods work on that file,
// log_messages_write_to_file copies the lists into it, and log_messages_free clears the lists and
// gives the log back to its manager.
constexpr size_t kMaxFormat = 64000;
constexpr ksc::LOG_LEVEL kInfo = 3;
constexpr size_t kMaxMessage = 65535;

// Formats into the list; false when nothing was recorded.
bool record(std::vector<std::string>& list, const char* format, va_list args) {
    // strnlen returns kMaxFormat when it meets no terminator in that range, so a format of 63999
    // characters passes and one of 64000 is refused.
    if (!format || strnlen(format, kMaxFormat) >= kMaxFormat) return false;
    // 65536 characters: the longest message and its terminator.
    std::vector<char> text(kMaxMessage + 1);
    ksc::utils::c_vsnprintf(text.data(), text.size(), format, args);
    list.emplace_back(text.data());
    return true;
}

// The pointer belongs to the stored string: it is good until the list is cleared or another
// message is added, which may move the strings. An index past the end gives null.
const char* message_at(const std::vector<std::string>& list, unsigned index) {
    return index < list.size() ? list[index].c_str() : nullptr;
}

} // namespace

void Core3D::log_message_gpu_program(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool recorded = record(_data->messages_gpu_program, format, args);
    va_end(args);
    // back() is this call's message only if one was recorded; after a refusal it would be an older
    // one, or undefined on an empty list.
    if (recorded) Utils::trace(_data->messages_gpu_program.back().c_str());
}

void Core3D::log_message_gpu_program_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool recorded = record(_data->messages_gpu_program, format, args);
    va_end(args);
    // The finished text goes in as an argument, so a percent sign in a shader error is not read as
    // a format.
    if (recorded) Utils::tracef_error("%s", _data->messages_gpu_program.back().c_str());
}

void Core3D::log_message_script_lua(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Recorded without a trace, unlike the GPU program and Python messages.
    record(_data->messages_lua, format, args);
    va_end(args);
}

void Core3D::log_message_script_wren(const char* format, ...) {
    va_list args;
    va_start(args, format);
    record(_data->messages_wren, format, args);
    va_end(args);
}

void Core3D::log_message_script_python(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool recorded = record(_data->messages_python, format, args);
    va_end(args);
    if (recorded) Utils::trace(_data->messages_python.back().c_str());
}

unsigned Core3D::log_message_gpu_program_get_num() const {
    return static_cast<unsigned>(_data->messages_gpu_program.size());
}

const char* Core3D::log_message_gpu_program_get(unsigned index) const {
    return message_at(_data->messages_gpu_program, index);
}

unsigned Core3D::log_message_script_lua_get_num() const {
    return static_cast<unsigned>(_data->messages_lua.size());
}

const char* Core3D::log_message_script_lua_get(unsigned index) const {
    return message_at(_data->messages_lua, index);
}

unsigned Core3D::log_message_script_python_get_num() const {
    return static_cast<unsigned>(_data->messages_python.size());
}

const char* Core3D::log_message_script_python_get(unsigned index) const {
    return message_at(_data->messages_python, index);
}

void Core3D::log_message_clear_all() {
    // Wren messages are never written or read: they stay.
    _data->messages_gpu_program.clear();
    _data->messages_lua.clear();
    _data->messages_python.clear();
}

int Core3D::log_messages_init(const char* filename, bool enabled) {
    // A second call succeeds and changes nothing: the first log and its file name stay until
    // log_messages_free.
    if (_data->scene_init_log) return 1;
    if (!filename) return 0;
    _data->scene_init_log_filename = filename;
    ksc::Log* log = ksc::LogMgr::get()->create_log(filename, enabled);
    if (!log) return 0;
    log->set_trace_level_threshold(kInfo);
    // Time of day and a tab, no level tag.
    log->set_trace_header_mode(1);
    _data->scene_init_log = log;
    return 1;
}

int Core3D::log_messages_free() {
    log_message_clear_all();
    if (ksc::Log* log = _data->scene_init_log) {
        log->close();
        // The manager created the log, so the manager disposes of it. Clearing the pointer
        // afterwards makes a repeated free harmless and lets log_messages_init create a new log.
        ksc::LogMgr::get()->kill_log(log);
        _data->scene_init_log = nullptr;
    }
    return 1;
}

int Core3D::log_messages_open_file() {
    if (!_data->scene_init_log) return 0;
    return _data->scene_init_log->open(_data->scene_init_log_filename.c_str(), false) ? 1 : 0;
}

int Core3D::log_messages_close_file() {
    if (!_data->scene_init_log) return 0;
    return _data->scene_init_log->close() ? 1 : 0;
}

// The lists are left as they are, so a second call writes the same messages again unless
// log_message_clear_all came between.
void Core3D::log_messages_write_to_file() {
    ksc::Log* log = _data->scene_init_log;
    if (!log) return;
    static const char kRule[] = "-------------------------------------------------------------";
    static_assert(sizeof(kRule) == 62, "61 minus signs");
    const struct {
        const char* title;
        const std::vector<std::string>& list;
    } sections[] = {
        {">>> GPU Programs", _data->messages_gpu_program},
        {">>> Lua scripts", _data->messages_lua},
        {">>> Python scripts", _data->messages_python},
    };
    for (const auto& section : sections) {
        // A kind with no messages gets no heading either.
        if (section.list.empty()) continue;
        log->trace(kInfo, kRule);
        log->trace(kInfo, section.title);
        log->trace(kInfo, kRule);
        for (const std::string& message : section.list)
            log->trace(kInfo, message.c_str());
    }
}

} // namespace ksl
