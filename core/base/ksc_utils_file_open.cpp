#include "base/ksc_utils_file_open.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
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

int open_regular_for_write_why(const char* path, bool append, char* why, unsigned int why_size) {
    if (why && why_size) why[0] = '\0';
    if (!path) return -1;
    const auto refuse = [&](const char* format, const char* detail) {
        if (why && why_size) snprintf(why, why_size, format, path, detail);
        return -1;
    };
    unsigned int kind = 0;
    const int fd = open_regular_for_write(path, append, &kind);
    if (fd < 0) {
        if (kind) return refuse("the file %s is %s, not a regular file: refused.", file_kind_name(kind));
        return refuse("unable to create the file %s (%s).", errno_text(errno).c_str());
    }
    // Emptied only once it is known to be a regular file.
    if (!append && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        return refuse("unable to empty the file %s (%s).", errno_text(error).c_str());
    }
    return fd;
}

const char* file_kind_name(unsigned int mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

} // namespace utils

} // namespace ksc
