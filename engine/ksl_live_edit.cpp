#include "ksl_live_edit.h"

#include "ksl_utils.h"

#include "base/ksc_repeated_line.h"
#include "base/ksc_utils_file.h"

#include <chrono>
#include <map>

namespace ksl {

namespace {

// A refused watched file is polled as often as before: its count is told at most once a minute.
constexpr uint64_t kRefusalSummaryPeriodUs = 60000000;

} // namespace

unsigned char* read_watched_file(const char* path, unsigned* size) {
    if (!path) return nullptr;
    static std::mutex lock;
    // Never freed nor erased, one record per watched path: windows' threads poll the same file, and
    // may do so while the process ends.
    static auto* refusals = new std::map<std::string, ksc::RepeatedLine>;
    ksc::RepeatedLine* repeats = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        repeats = &refusals->try_emplace(path, kRefusalSummaryPeriodUs).first->second;
    }
    // A refused file leaves the size as it was.
    constexpr unsigned kRefused = ~0u;
    unsigned read = kRefused;
    unsigned char* bytes = ksc::utils::file_content_read_capped(path, Utils::MAX_TEXT_FILE_SIZE, &read, true,
                                                                nullptr, 0, repeats);
    // Read again (an empty file too): a later refusal is news.
    if (read != kRefused) repeats->reset();
    if (size) *size = read == kRefused ? 0 : read;
    return bytes;
}

bool LiveEditTicket::take() {
    std::lock_guard<std::mutex> hold(_mutex);
    if (_state != State::WAITING) return false;
    _state = State::TAKEN;
    return true;
}

void LiveEditTicket::answer(bool accepted, const std::string& why) {
    {
        std::lock_guard<std::mutex> hold(_mutex);
        if (_state == State::ANSWERED || _state == State::WITHDRAWN) return;
        _state = State::ANSWERED;
        _accepted = accepted;
        _why = why;
    }
    _answered.notify_all();
}

bool LiveEditTicket::wait(double seconds, std::string* why) {
    std::unique_lock<std::mutex> hold(_mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (_state == State::WAITING) {
        if (_answered.wait_until(hold, until) == std::cv_status::timeout && _state == State::WAITING) {
            _state = State::WITHDRAWN;
            _why = "no frame took the update within " + std::to_string(static_cast<int>(seconds)) +
                   " seconds: it is withdrawn";
            break;
        }
    }
    while (_state == State::TAKEN)
        _answered.wait(hold);
    if (why) *why = _why;
    return _state == State::ANSWERED && _accepted;
}

} // namespace ksl
