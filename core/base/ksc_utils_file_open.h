// The one way the system's writers open a file by name without following a link planted there.
#pragma once

#include <climits>
#include <string>

namespace ksc {

namespace utils {

// Bytes of a `why` buffer that holds every reason of the file calls whole: a sentence that names a
// path as long as the system allows, and its part file's name beside it.
constexpr unsigned int WHY_SIZE = 2 * PATH_MAX + 256;

// Opens `path` for writing (appending when `append`) when it names a regular file or nothing yet,
// then created (mode 0666 less the umask): an existing file is opened O_NOFOLLOW, a new one created
// O_EXCL|O_NOFOLLOW, so a link put at the name between the two steps is refused too. The open never
// blocks, and a FIFO, folder, device or link at the name is never opened for writing (a device is
// not even opened: opening some has effects of its own). The descriptor of the regular file, in
// blocking mode and not emptied (that is the caller's), or -1 with errno set; `kind`, when given,
// then gets the type bits of what stands at the name when that is not a regular file (S_IFLNK for a
// link, S_IFMT when it cannot be told), else 0.
int open_regular_for_write(const char* path, bool append, unsigned int* kind = nullptr);
// As open_regular_for_write, emptied unless `append`. On failure -1, and the reason, a sentence in
// lower case naming the file, in `why` (why_size bytes): "unable to create the file ... (Permission
// denied).", "the file ... is a FIFO, not a regular file: refused.". Nothing is logged: the log opens
// its own file through here.
int open_regular_for_write_why(const char* path, bool append, char* why, unsigned int why_size);
// What a file of these type bits is, for a refusal: "a FIFO", "a folder", "a device", ...
const char* file_kind_name(unsigned int mode);
// Why a call failed, from its errno, without the thread-unsafe strerror.
std::string errno_text(int error);

} // namespace utils

} // namespace ksc
