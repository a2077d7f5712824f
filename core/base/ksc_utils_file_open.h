// The one way the system's writers open a file by name without following a link planted there.
#pragma once

namespace ksc {

namespace utils {

// Opens the file at `path` with `flags` (O_WRONLY and the like, never O_CREAT), or creates it (mode
// 0666 less the umask) where nothing is, never through a symbolic link at its name: an existing
// file is opened O_NOFOLLOW, a new one created O_EXCL|O_NOFOLLOW, so a link put there between the
// two steps is refused too. Its descriptor, or -1 with errno set (ELOOP for a link). What kind of
// file it opened is the caller's to check.
int open_existing_or_new(const char* path, int flags);

} // namespace utils

} // namespace ksc
