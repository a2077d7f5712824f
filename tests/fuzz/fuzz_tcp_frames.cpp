// The command server's framed reader, fed a stream in pieces as the network cuts it. The first
// byte picks the piece size and whether the message limit is small (before the token) or large.
#include "kestrun_tcp_framing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> read_all(const uint8_t* data, size_t size, size_t piece, size_t limit,
                                  bool* broken) {
    KSLAPP_FrameReader reader(limit);
    std::vector<std::string> messages;
    std::string message;
    *broken = false;
    for (size_t at = 0; at < size && !*broken; at += piece) {
        reader.feed(reinterpret_cast<const char*>(data) + at, size - at < piece ? size - at : piece);
        KSLAPP_FrameStatus status;
        while ((status = reader.next(&message)) == KSLAPP_FrameStatus::message) {
            if (message.size() > limit) __builtin_trap();
            messages.push_back(message);
        }
        *broken = status == KSLAPP_FrameStatus::broken;
        if (*broken && reader.error().empty()) __builtin_trap();
    }
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + (data[0] & 0x3F);
    const size_t limit = data[0] & 0x40 ? 263 : 1u << 20;
    ++data;
    --size;
    bool broken = false;
    const std::vector<std::string> messages = read_all(data, size, piece, limit, &broken);
    // Read in one piece, the same stream gives the same messages up to where it breaks.
    bool broken_whole = false;
    const std::vector<std::string> whole = read_all(data, size, size ? size : 1, limit, &broken_whole);
    if (broken != broken_whole || messages != whole) __builtin_trap();
    // The messages framed again read back as they were.
    std::string again;
    for (const std::string& m : messages)
        again += kslapp_frame(m);
    bool broken_again = false;
    const std::vector<std::string> reread =
        read_all(reinterpret_cast<const uint8_t*>(again.data()), again.size(), piece, limit, &broken_again);
    if (broken_again || reread != messages) __builtin_trap();
    return 0;
}
