#include "ksl_live_edit.h"

#include <chrono>

namespace ksl {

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
