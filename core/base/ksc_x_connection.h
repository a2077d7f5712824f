// Connections to the X server, opened and closed one at a time over the whole process.
#pragma once

struct _XDisplay; // Xlib's Display

namespace ksc {

// The X extension library keeps per-process records of the open connections and sets them up and
// tears them down without a lock of its own: two connections closed at once on two threads (windows
// ending on their render threads) free one record twice. Every connection the system opens goes
// through these two calls, which hold one lock. Null when the server cannot be reached; `name` null
// or empty names the default display. Closing null does nothing.
_XDisplay* x_open_display(const char* name);
void x_close_display(_XDisplay* display);

} // namespace ksc
