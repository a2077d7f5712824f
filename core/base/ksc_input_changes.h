// Presses and releases of keys or buttons as a window's frames show them.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace ksc {

// The changes wait in the order they came, and each frame takes them up to the first change of a
// code that already changed in that frame: a tap shows down for one frame and up for at least one
// frame before the next press of that code shows, so a frame that polls never misses or merges taps.
// A frame's view is always the state after some first part of the changes, in their order.
class InputChanges {
public:
    explicit InputChanges(unsigned codes);
    InputChanges(const InputChanges&) = delete;
    InputChanges& operator=(const InputChanges&) = delete;

    // Any thread. A press of a code that is down, or a release of one that is up, changes nothing.
    void change(unsigned code, bool down);
    // The start of a frame, on the thread of the frames: the next changes show.
    void frame_begin();
    // What the current frame shows; codes out of range read up.
    bool is_down(unsigned code) const;
    // All up, no change waiting.
    void clear();

    // Changes that wait at most; past it a new change and the waiting one it undoes drop out together
    // (frames that stalled while keys went up and down), so the last state always shows in the end.
    static constexpr std::size_t kMaxWaiting = 1024;

private:
    const unsigned _codes;
    mutable std::mutex _lock;
    std::vector<unsigned char> _shown;   // the frame's view (written on the frames' thread)
    std::vector<unsigned char> _last;    // the state after the last change, shown or waiting
    std::vector<unsigned char> _changed; // the codes that changed in this frame_begin
    std::vector<std::pair<unsigned, unsigned char>> _waiting;
};

} // namespace ksc
