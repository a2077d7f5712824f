// A hex editor over a byte block that the caller owns: rows of addresses, bytes in hexadecimal and
// their characters, with a byte chosen by the mouse or the arrow keys and written by typing two hex
// digits. The editor never reads or writes beyond the size it is given.
#pragma once

#include <cstddef>

namespace kme {

class MemoryEditor {
public:
    // Settings, with their defaults.
    int columns = 16;
    bool read_only = false;
    bool show_ascii = true;
    bool grey_out_zeroes = true;

    // A window of its own holding the contents; false when the window is collapsed or hidden.
    bool DrawWindow(const char* title, void* data, size_t size, size_t base_address = 0);
    // The contents in the current window.
    void DrawContents(void* data, size_t size, size_t base_address = 0);

    // The byte being edited, or size when none; callers may move it.
    size_t selected = static_cast<size_t>(-1);

private:
    int _pending_nibble = -1; // the first hex digit typed into the selected byte
    bool _scroll_to_selected = false;
};

} // namespace kme
