// How the command server's messages are framed, both ways: each is a netstring, the payload's
// length in decimal digits, ':', the payload's bytes and ','. A reader assembles a message across
// any number of receives, and a command is only ever the start of a message.
#pragma once

#include <cstddef>
#include <string>

enum class KSLAPP_FrameStatus {
    more,    // no whole message yet: feed more bytes
    message, // one message taken
    broken,  // the stream breaks the framing; nothing more can be read from it
};

class KSLAPP_FrameReader {
public:
    // Messages longer than `max_payload` bytes break the stream as soon as their length is read.
    explicit KSLAPP_FrameReader(size_t max_payload);

    // Applies to the messages not taken yet.
    void set_max_payload(size_t max_payload);
    // Received bytes, in order.
    void feed(const char* data, size_t size);
    // The next whole message into `payload`, when one has come.
    KSLAPP_FrameStatus next(std::string* payload);
    // Why the stream broke; empty while it holds.
    const std::string& error() const;

private:
    KSLAPP_FrameStatus fail(const std::string& why);

    std::string _buffer;
    size_t _start = 0; // the first byte not taken yet
    size_t _max_payload;
    std::string _error;
};

// `payload` as one framed message.
std::string kslapp_frame(const char* payload, size_t size);
inline std::string kslapp_frame(const std::string& payload) {
    return kslapp_frame(payload.data(), payload.size());
}
