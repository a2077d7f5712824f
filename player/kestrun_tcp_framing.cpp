#include "kestrun_tcp_framing.h"

namespace {

// Digits of a length: enough for any length a reader accepts, few enough that the value cannot
// overflow.
constexpr size_t MAX_LENGTH_DIGITS = 10;
// Taken bytes are dropped from the front once they pass this size, not on every message.
constexpr size_t COMPACT_SIZE = 64 * 1024;

} // namespace

KSLAPP_FrameReader::KSLAPP_FrameReader(size_t max_payload) : _max_payload(max_payload) {}

void KSLAPP_FrameReader::set_max_payload(size_t max_payload) {
    _max_payload = max_payload;
}

void KSLAPP_FrameReader::feed(const char* data, size_t size) {
    if (!_error.empty() || !data || size == 0) return;
    if (_start == _buffer.size()) {
        _buffer.clear();
        _start = 0;
    } else if (_start >= COMPACT_SIZE) {
        _buffer.erase(0, _start);
        _start = 0;
    }
    _buffer.append(data, size);
}

const std::string& KSLAPP_FrameReader::error() const {
    return _error;
}

KSLAPP_FrameStatus KSLAPP_FrameReader::fail(const std::string& why) {
    _error = why;
    _buffer.clear();
    _start = 0;
    return KSLAPP_FrameStatus::broken;
}

KSLAPP_FrameStatus KSLAPP_FrameReader::next(std::string* payload) {
    if (!_error.empty()) return KSLAPP_FrameStatus::broken;
    // The length: digits up to ':', no sign, no blank, no leading zero.
    size_t at = _start;
    size_t length = 0;
    for (;; ++at) {
        if (at == _buffer.size()) return KSLAPP_FrameStatus::more;
        const char ch = _buffer[at];
        if (ch == ':' && at > _start) break;
        if (ch < '0' || ch > '9') return fail("a message does not start with its length and ':'");
        if (at > _start && _buffer[_start] == '0') return fail("a message's length has a leading zero");
        if (at - _start == MAX_LENGTH_DIGITS) return fail("a message's length has too many digits");
        length = length * 10 + static_cast<size_t>(ch - '0');
        // Refused before its bytes come: a reader never waits for more than it takes.
        if (length > _max_payload)
            return fail("a message is longer than " + std::to_string(_max_payload) + " bytes");
    }
    const size_t begin = at + 1;
    if (_buffer.size() - begin < length + 1) return KSLAPP_FrameStatus::more;
    if (_buffer[begin + length] != ',') return fail("a message does not end with ','");
    if (payload) payload->assign(_buffer, begin, length);
    _start = begin + length + 1;
    return KSLAPP_FrameStatus::message;
}

std::string kslapp_frame(const char* payload, size_t size) {
    if (!payload) size = 0;
    std::string framed = std::to_string(size);
    framed.reserve(framed.size() + size + 2);
    framed += ':';
    framed.append(payload ? payload : "", size);
    framed += ',';
    return framed;
}
