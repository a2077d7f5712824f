// The one way the system's writers open a file by name without following a link planted there.
#pragma once

namespace ksc {

namespace utils {

// Opens `path` for writing (appending when `append`) when it names a regular file or nothing yet,
// then created (mode 0666 less the umask): an existing file is opened O_NOFOLLOW, a new one created
// O_EXCL|O_NOFOLLOW, so a link put at the name between the two steps is refused too. The open never
// blocks, and a FIFO, folder, device or link at the name is never opened for writing (a device is
// not even opened: opening some has effects of its own). The descriptor of the regular file, in
// blocking mode and not emptied (that is the caller's), or -1 with errno set; `kind`, when given,
// then gets the type bits of what stands at the name when that is not a regular file (S_IFLNK for a
// link, S_IFMT when it cannot be told), else 0.
int open_regular_for_write(const char* path, bool append, unsigned int* kind = nullptr);

} // namespace utils

} // namespace ksc
