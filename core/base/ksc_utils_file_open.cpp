#include "base/ksc_utils_file_open.h"

#include <cerrno>
#include <fcntl.h>

namespace ksc {

namespace utils {

int open_existing_or_new(const char* path, int flags) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path, flags | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST; // made and removed again and again meanwhile
    return -1;
}

} // namespace utils

} // namespace ksc
