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

// The GL driver keeps, per connection, the screen that the textures and buffers a context on it made
// point to for as long as they live, in every context that shares them: a connection closed while
// they live leaves them pointing at freed memory. A held connection stays open past x_close_display
// until its last hold is released, and closes then. Holds are counted.
void x_hold_display(_XDisplay* display);
// Never called while this thread holds an XRecordsInUse: the close waits for every such hold.
void x_release_display(_XDisplay* display);

// The GL driver reads those records on swaps and context changes (its shared-memory images), through
// a cache the library reads without its lock: a connection closed meanwhile on another thread frees
// the record being read. Each such GL call holds one of these for its length; any number may be held
// at once, a closing connection waits for them and new ones wait for it. Never held twice by a thread.
class XRecordsInUse {
public:
    XRecordsInUse();
    ~XRecordsInUse();
    XRecordsInUse(const XRecordsInUse&) = delete;
    XRecordsInUse& operator=(const XRecordsInUse&) = delete;
};

} // namespace ksc
