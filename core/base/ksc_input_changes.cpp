/*
 * Queues state changes and releases them to a polled view one frame at a time. change appends
 * under the lock, frame_begin moves the leading entries into _shown, and is_down reads _shown
 * without the lock. Since clear writes _shown too, it belongs on the frames' thread like the
 * reads.
 */
#include "base/ksc_input_changes.h"

#include <algorithm>

namespace ksc {

InputChanges::InputChanges(unsigned codes)
    : _codes(codes), _shown(codes, 0), _last(codes, 0), _changed(codes, 0) {}

void InputChanges::change(unsigned code, bool down) {
    if (code >= _codes) return;
    const unsigned char state = down ? 1 : 0;
    std::lock_guard<std::mutex> guard(_lock);
    if (_last[code] == state) return;
    _last[code] = state;
    if (_waiting.size() >= kMaxWaiting) {
        // Waiting changes of one code alternate, so the last of them is the one this change undoes.
        for (std::size_t i = _waiting.size(); i-- > 0;) {
            if (_waiting[i].first == code) {
                _waiting.erase(_waiting.begin() + std::ptrdiff_t(i));
                return;
            }
        }
    }
    // At the limit, a code with nothing waiting is still appended.
    _waiting.emplace_back(code, state);
}

void InputChanges::frame_begin() {
    std::lock_guard<std::mutex> guard(_lock);
    std::size_t taken = 0;
    // With A down, A up, B down waiting, this frame shows only A down; the next shows A up and B
    // down.
    for (; taken < _waiting.size(); ++taken) {
        const unsigned code = _waiting[taken].first;
        if (_changed[code]) break;
        _changed[code] = 1;
        _shown[code] = _waiting[taken].second;
    }
    for (std::size_t i = 0; i < taken; ++i)
        _changed[_waiting[i].first] = 0;
    _waiting.erase(_waiting.begin(), _waiting.begin() + std::ptrdiff_t(taken));
}

bool InputChanges::is_down(unsigned code) const {
    return code < _codes && _shown[code] != 0;
}

void InputChanges::clear() {
    std::lock_guard<std::mutex> guard(_lock);
    _waiting.clear();
    std::fill(_shown.begin(), _shown.end(), 0);
    std::fill(_last.begin(), _last.end(), 0);
}

} // namespace ksc
