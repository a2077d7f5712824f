#include "base/ksc_utils_file_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksc {

namespace utils {

namespace {

// Opens the file at `path` with `flags`, or creates it where nothing is, never through a symbolic
// link at its name: its descriptor, or -1 with errno set (ELOOP for a link).
int open_existing_or_new(const char* path, int flags) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path, flags | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST; // made and removed again and again meanwhile
    return -1;
}

} // namespace

int open_regular_for_write(const char* path, bool append, unsigned int* kind) {
    if (kind) *kind = 0;
    const auto refuse_kind = [kind](unsigned int type) {
        if (kind) *kind = type ? type : S_IFMT;
        errno = EINVAL;
        return -1;
    };
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    struct stat st = {};
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return refuse_kind(st.st_mode & S_IFMT);
    // Non-blocking, and checked again once open: a FIFO put there meanwhile would otherwise hold the
    // open until a reader comes.
    const int fd =
        open_existing_or_new(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
    if (fd < 0) return errno == ELOOP ? refuse_kind(S_IFLNK) : -1; // a link put there meanwhile
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse_kind(known ? st.st_mode & S_IFMT : S_IFMT);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace utils

} // namespace ksc
