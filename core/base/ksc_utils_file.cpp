#include "base/ksc_utils_file.h"

#include "base/ksc_log.h"
#include "base/ksc_repeated_line.h"
#include "base/ksc_utils_file_open.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <new>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ksc {

namespace {

using utils::errno_text;

// The reason into `why` when given; logged as an error when the file exists but is refused, through
// `repeats` when given (told once, then counted).
void refuse(char* why, unsigned int why_size, bool log, const char* text, RepeatedLine* repeats = nullptr) {
    if (why && why_size) snprintf(why, why_size, "%s", text);
    if (!log) return;
    uint64_t untold = 0, seconds = 0;
    if (repeats && !repeats->due(&untold, &seconds)) return;
    if (untold)
        LogMgr::get()->tracef_error("File reader - %s (%llu more in the last %llu s)", text,
                                    static_cast<unsigned long long>(untold),
                                    static_cast<unsigned long long>(seconds));
    else
        LogMgr::get()->tracef_error("File reader - %s", text);
}

// A writer's refusal: into `why` when given, else logged.
void refuse_writer(char* why, unsigned int why_size, const char* text) {
    if (why && why_size)
        snprintf(why, why_size, "%s", text);
    else
        LogMgr::get()->tracef_error("File writer - %s", text);
}

// The refusal of a path that names something other than a regular file, or a link to one.
bool refuse_non_regular(const char* path, char* why, unsigned int why_size) {
    struct stat st = {};
    if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return false;
    char text[utils::WHY_SIZE];
    snprintf(text, sizeof(text), "the file %s is %s, not a regular file: refused.", path,
             utils::file_kind_name(st.st_mode));
    refuse_writer(why, why_size, text);
    return true;
}

// Reads n bytes from the start of the descriptor; a file that shrank since it was measured leaves
// the rest of the (zeroed) buffer as it was.
void read_all(int fd, unsigned char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
}

unsigned char* read_whole(const char* path, unsigned long long max_size, unsigned int* size,
                          bool zero_terminate, char* why, unsigned int why_size,
                          RepeatedLine* repeats = nullptr) {
    if (!path) return nullptr;
    if (max_size > utils::FILE_CONTENT_MAX_SIZE) max_size = utils::FILE_CONTENT_MAX_SIZE;
    unsigned long long length = 0;
    int fd = utils::file_open_regular(path, max_size, &length, why, why_size, repeats);
    if (fd < 0) return nullptr;
    unsigned int n = static_cast<unsigned int>(length);
    if (size) *size = n;
    if (n == 0) {
        close(fd);
        return nullptr;
    }
    // Zero-filled, so a file that shrank since it was measured leaves zeros, not stale heap bytes.
    unsigned char* buf = new (std::nothrow) unsigned char[size_t(n) + (zero_terminate ? 1 : 0)]();
    if (buf) read_all(fd, buf, n);
    close(fd);
    return buf;
}

void copy_bounded(char* dst, unsigned int dst_size, const char* src, size_t count) {
    if (!dst || dst_size == 0) return;
    if (count > dst_size - 1) count = dst_size - 1;
    if (count) memcpy(dst, src, count);
    dst[count] = '\0';
}

char* cleanup_char(char* s, char target) {
    if (!s) return s;
    for (size_t i = 0; s[i]; ++i) {
        if (s[i] != target) continue;
        if (i > 0 && s[i - 1] == '\\') {
            s[i - 1] = ' ';
            s[i] = '\\';
        } else {
            s[i] = ' ';
        }
    }
    return s;
}

std::atomic<std::uint64_t> _hash_value{0};

} // namespace

namespace utils {

// ---- Files from outside ----

int file_open_regular(const char* path, unsigned long long max_size, unsigned long long* size, char* why,
                      unsigned int why_size, RepeatedLine* repeats) {
    if (why && why_size) why[0] = '\0';
    if (!path) return -1;
    char text[WHY_SIZE];
    auto refuse_kind = [&](mode_t mode) {
        snprintf(text, sizeof(text), "the file %s is %s, not a regular file: refused.", path,
                 utils::file_kind_name(mode));
        refuse(why, why_size, true, text, repeats);
        return -1;
    };
    // A device is not even opened: opening some has effects of its own.
    struct stat st = {};
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return refuse_kind(st.st_mode);
    // Non-blocking, and checked again once open: a FIFO put there meanwhile would otherwise hold the
    // open until a writer comes.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        snprintf(text, sizeof(text), "unable to open the file %s (%s).", path, errno_text(errno).c_str());
        refuse(why, why_size, false, text); // the callers tell missing files their own way
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse_kind(st.st_mode);
    }
    const unsigned long long length = static_cast<unsigned long long>(st.st_size);
    if (length > max_size) {
        snprintf(text, sizeof(text), "the file %s holds %llu bytes, more than the %llu taken: refused.", path,
                 length, max_size);
        close(fd);
        refuse(why, why_size, true, text, repeats);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) *size = length;
    return fd;
}

bool file_writable(const char* path, char* why, unsigned int why_size) {
    if (why && why_size) why[0] = '\0';
    if (!path || !*path) return false;
    char text[WHY_SIZE];
    struct stat st = {};
    if (lstat(path, &st) == 0) {
        if (S_ISREG(st.st_mode)) return true;
        snprintf(text, sizeof(text), "the file %s is %s, not a regular file: refused.", path,
                 utils::file_kind_name(st.st_mode));
        refuse_writer(why, why_size, text);
        return false;
    }
    // Nothing there yet: its folder must exist and take new files.
    std::vector<char> copy(path, path + strlen(path) + 1); // dirname may write into its argument
    const char* dir = dirname(copy.data());
    int error = 0;
    if (stat(dir, &st) != 0)
        error = errno;
    else if (!S_ISDIR(st.st_mode))
        error = ENOTDIR;
    else if (access(dir, W_OK | X_OK) != 0)
        error = errno;
    if (!error) return true;
    snprintf(text, sizeof(text), "unable to create the file %s (%s).", path, errno_text(error).c_str());
    refuse_writer(why, why_size, text);
    return false;
}

int file_open_regular_write(const char* path, bool append, char* why, unsigned int why_size) {
    char text[WHY_SIZE];
    const int fd = open_regular_for_write_why(path, append, text, sizeof(text));
    if (why && why_size) why[0] = '\0';
    if (fd < 0 && path) refuse_writer(why, why_size, text);
    return fd;
}

FILE* file_fopen_regular_write(const char* path, bool append, char* why, unsigned int why_size) {
    const int fd = file_open_regular_write(path, append, why, why_size);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, append ? "ab" : "wb");
    if (!f) close(fd);
    return f;
}

bool file_regular_or_absent(const char* path) {
    if (!path) return false;
    struct stat st = {};
    if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return true;
    char text[WHY_SIZE];
    snprintf(text, sizeof(text), "the file %s is %s, not a regular file: refused.", path,
             utils::file_kind_name(st.st_mode));
    refuse(nullptr, 0, true, text);
    return false;
}

FILE* file_fopen_regular(const char* path, unsigned long long max_size, unsigned long long* size) {
    const int fd = file_open_regular(path, max_size, size);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

unsigned char* file_content_read_capped(const char* path, unsigned long long max_size, unsigned int* size,
                                        bool zero_terminate, char* why, unsigned int why_size,
                                        RepeatedLine* repeats) {
    return read_whole(path, max_size, size, zero_terminate, why, why_size, repeats);
}

// ---- Whole files ----

int file_size(const char* path) {
    unsigned long long length = 0;
    int fd = file_open_regular(path, ~0ull, &length);
    if (fd < 0) return 0;
    close(fd);
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

unsigned char* file_content_read(const char* path, unsigned int* size) {
    return read_whole(path, FILE_CONTENT_MAX_SIZE, size, false, nullptr, 0);
}

unsigned char* read_file_content(const char* path, unsigned int* size) {
    return read_whole(path, FILE_CONTENT_MAX_SIZE, size, false, nullptr, 0);
}

unsigned char* file_content_read_v2(const char* path, unsigned int* size, bool zero_terminate) {
    return read_whole(path, FILE_CONTENT_MAX_SIZE, size, zero_terminate, nullptr, 0);
}

void file_content_free(unsigned char* buf) {
    delete[] buf;
}

bool file_content_write(const char* path, unsigned char* data, unsigned int len, bool log) {
    if (!path || !data || len == 0) return false;
    // Without `log` the reason goes to a buffer left unread.
    char why[16];
    FILE* f = log ? file_fopen_regular_write(path) : file_fopen_regular_write(path, false, why, sizeof(why));
    if (!f) return false;
    size_t written = fwrite(data, 1, len, f);
    // A full disk often shows only when the buffered bytes are flushed at close.
    bool closed = fclose(f) == 0;
    return written == len && closed;
}

bool file_content_replace(const char* path, const unsigned char* data, unsigned int len, char* why,
                          unsigned int why_size) {
    if (why && why_size) why[0] = '\0';
    if (!path || !*path || (!data && len > 0)) return false;
    const int fd = file_part_create(path, why, why_size);
    if (fd < 0) return false;
    size_t done = 0;
    int error = 0;
    while (done < len && !error) {
        const ssize_t n = write(fd, data + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    if (!error) return file_part_commit(fd, path, why, why_size);
    file_part_discard(fd, path);
    char text[WHY_SIZE];
    snprintf(text, sizeof(text), "unable to write the file %s (%s).", path, errno_text(error).c_str());
    refuse_writer(why, why_size, text);
    return false;
}

// ---- Part files ----

namespace {

// Creates `path` where nothing is; a failure is said naming `named`, the file the caller writes.
int create_exclusive_named(const char* path, const char* named, char* why, unsigned int why_size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    char text[WHY_SIZE];
    snprintf(text, sizeof(text), "unable to create the file %s (%s).", named, errno_text(error).c_str());
    refuse_writer(why, why_size, text);
    return -1;
}

} // namespace

int file_create_exclusive(const char* path, char* why, unsigned int why_size) {
    if (why && why_size) why[0] = '\0';
    if (!path || !*path) return -1;
    return create_exclusive_named(path, path, why, why_size);
}

std::string file_part_name(const char* path) {
    // Beside the file, so the rename stays within one file system; the process id keeps two
    // programs writing the same file apart.
    return std::string(path ? path : "") + "." + std::to_string(getpid()) + ".part";
}

int file_part_create(const char* path, char* why, unsigned int why_size) {
    if (why && why_size) why[0] = '\0';
    if (!path || !*path) return -1;
    if (refuse_non_regular(path, why, why_size)) return -1;
    const std::string part = file_part_name(path);
    // One of this name is left by an earlier process of the same id, which was killed: only its
    // name is removed, whatever it is (a link is not followed). What cannot be removed makes the
    // exclusive create fail, which says why.
    unlink(part.c_str());
    // The reader of the line knows the file, not its part file.
    return create_exclusive_named(part.c_str(), path, why, why_size);
}

bool file_part_commit(int fd, const char* path, char* why, unsigned int why_size) {
    if (fd < 0 || !path) return false;
    const std::string part = file_part_name(path);
    char text[WHY_SIZE];
    // The name must still be the file made for it: whatever was put in its place meanwhile is
    // neither renamed over `path` nor removed.
    struct stat mine = {}, named = {};
    if (fstat(fd, &mine) != 0 || lstat(part.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
        mine.st_ino != named.st_ino) {
        close(fd);
        snprintf(text, sizeof(text), "unable to write the file %s (its part file %s was replaced meanwhile).",
                 path, part.c_str());
        refuse_writer(why, why_size, text);
        return false;
    }
    int error = 0;
    // On disk before it takes the old file's name, or a power cut could leave an empty file there.
    if (fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(part.c_str(), path) != 0) error = errno;
    if (!error) return true;
    unlink(part.c_str());
    snprintf(text, sizeof(text), "unable to write the file %s (%s).", path, errno_text(error).c_str());
    refuse_writer(why, why_size, text);
    return false;
}

void file_part_discard(int fd, const char* path) {
    if (fd >= 0) close(fd);
    if (path) unlink(file_part_name(path).c_str());
}

int file_part_remove_stale(const char* path) {
    if (!path || !*path) return 0;
    std::vector<char> copy(path, path + strlen(path) + 1); // dirname and basename may write into it
    const std::string dir = dirname(copy.data());
    copy.assign(path, path + strlen(path) + 1);
    const std::string prefix = std::string(basename(copy.data())) + ".";
    DIR* folder = opendir(dir.c_str());
    if (!folder) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        const size_t suffix = name.size() > prefix.size() + 5 ? name.size() - 5 : std::string::npos;
        if (suffix == std::string::npos || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(suffix, 5, ".part") != 0)
            continue;
        const std::string id = name.substr(prefix.size(), suffix - prefix.size());
        if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(strtol(id.c_str(), nullptr, 10));
        // A process of another user answers EPERM: it is alive, its file stays.
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        if (unlink((dir + "/" + name).c_str()) == 0) ++removed;
    }
    closedir(folder);
    return removed;
}

// ---- Paths ----

const char* extract_file_name(const char* path) {
    if (!path) return nullptr;
    size_t len = strlen(path);
    if (len < 2) return path;
    for (size_t i = len - 2; i >= 1; --i) {
        if (path[i] == '/' || path[i] == '\\') return path + i + 1;
    }
    return path;
}

std::string extract_dir_from_filename(const char* path) {
    if (!path || !*path) return std::string();
    std::vector<char> copy(path, path + strlen(path) + 1); // dirname may write into its argument
    return std::string(dirname(copy.data())) + '/';
}

bool extract_dir_from_filename(const char* path, char* out, unsigned int max) {
    if (!path || !out || !*path) return false;
    const std::string dir = extract_dir_from_filename(path);
    copy_bounded(out, max, dir.c_str(), dir.size());
    return true;
}

// ---- Strings ----

char* cleanup_crlf(char* s) {
    return cleanup_char(s, '\r');
}

char* cleanup_lf(char* s) {
    return cleanup_char(s, '\n');
}

unsigned short tohex(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 'a' + 'A');
    if (u >= '0' && u <= '9') return static_cast<unsigned short>(u - '0');
    return static_cast<unsigned short>(u - 55);
}

int strtohex(char a, char b, char c, char d) {
    return 4096 * tohex(a) + 256 * tohex(b) + 16 * tohex(c) + tohex(d);
}

void strtolower(const char* src, char* dst) {
    if (!src || !dst) return;
    size_t i = 0;
    for (; src[i]; ++i) {
        unsigned char u = static_cast<unsigned char>(src[i]);
        dst[i] = static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
    }
    dst[i] = '\0';
}

bool sanitize_string(const char* src, char* dst, unsigned int max, int flags) {
    if (!src || !dst) return false;
    if (max == 0) return true;
    const unsigned int limit = max - 1; // room for the terminator
    const unsigned low = (flags == 0 || (flags & 2)) ? 32 : 0;
    const unsigned high = (flags == 0 || (flags & 4)) ? 127 : 255;
    unsigned int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p && n < limit; ++p) {
        unsigned char c = *p;
        if (flags & 1) {
            bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
            if (keep) dst[n++] = static_cast<char>(c);
        } else if (flags & 8) {
            if (c == '%') {
                // Half of a doubled '%' would turn the next character into a format directive.
                if (n + 2 > limit) break;
                dst[n++] = '%';
                dst[n++] = '%';
            } else {
                dst[n++] = static_cast<char>(c);
            }
        } else if (c >= low && c < high) {
            dst[n++] = static_cast<char>(c);
        }
    }
    dst[n] = '\0';
    return true;
}

char* widechar_to_utf8(const unsigned short* src, char* dst, unsigned int n) {
    if (!src || !dst || n == 0) return nullptr;
    const unsigned int room = n - 1;
    unsigned int i = 0;
    while (*src) {
        std::uint32_t c = *src++;
        if (c >= 0xD800 && c < 0xDC00) {
            // A high surrogate needs its low half next; the terminator is not one.
            std::uint32_t low = *src;
            if (low < 0xDC00 || low >= 0xE000) return nullptr;
            ++src;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        } else if (c >= 0xDC00 && c < 0xE000) {
            return nullptr;
        }
        unsigned need = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (need > room - i) return nullptr;
        switch (need) {
        case 1:
            dst[i++] = static_cast<char>(c);
            break;
        case 2:
            dst[i++] = static_cast<char>(0xC0 | (c >> 6));
            dst[i++] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        case 3:
            dst[i++] = static_cast<char>(0xE0 | (c >> 12));
            dst[i++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            dst[i++] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        default:
            dst[i++] = static_cast<char>(0xF0 | (c >> 18));
            dst[i++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            dst[i++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            dst[i++] = static_cast<char>(0x80 | (c & 0x3F));
            break;
        }
    }
    dst[i] = '\0';
    return dst;
}

unsigned short* utf8_to_widechar(const char* src, unsigned short* dst, unsigned int n) {
    if (!src || !dst || n == 0) return nullptr;
    const unsigned int room = n - 1;
    unsigned int i = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    while (*s) {
        unsigned char lead = *s++;
        std::uint32_t c;
        unsigned extra;
        std::uint32_t smallest; // below this the sequence is overlong
        if (lead < 0x80) {
            c = lead;
            extra = 0;
            smallest = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1Fu;
            extra = 1;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0Fu;
            extra = 2;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07u;
            extra = 3;
            smallest = 0x10000;
        } else {
            return nullptr;
        }
        for (unsigned k = 0; k < extra; ++k, ++s) {
            // Also stops at the terminator, which is no continuation byte.
            if ((*s & 0xC0) != 0x80) return nullptr;
            c = (c << 6) | (*s & 0x3Fu);
        }
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return nullptr;
        if (c >= 0x10000) {
            if (room - i < 2) return nullptr;
            c -= 0x10000;
            dst[i++] = static_cast<unsigned short>(0xD800 | (c >> 10));
            dst[i++] = static_cast<unsigned short>(0xDC00 | (c & 0x3FF));
        } else {
            if (room - i < 1) return nullptr;
            dst[i++] = static_cast<unsigned short>(c);
        }
    }
    dst[i] = 0;
    return dst;
}

void hash_begin() {
    _hash_value.store(0);
}

void hash_process_v1(const unsigned char*, std::uint64_t) {}

void hash_process_v2(const char*) {}

std::uint64_t hash_end() {
    return _hash_value.load();
}

} // namespace utils

int ExtractFilenameFromPath(const char* path, char* dir, unsigned int dir_size, char* name,
                            unsigned int name_size) {
    if (!path) return 1;
    const char* sep = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') sep = p;
    if (!sep) return 0;
    size_t len = strlen(path);
    if (name) {
        size_t count = static_cast<size_t>(path + len - (sep + 1));
        if (count > 0 && path[len - 1] == '"') --count;
        copy_bounded(name, name_size, sep + 1, count);
    }
    if (dir) {
        const char* start = path;
        size_t count = static_cast<size_t>(sep - path) + 1;
        if (*path == '"') {
            ++start;
            --count;
        }
        copy_bounded(dir, dir_size, start, count);
    }
    return 1;
}

} // namespace ksc
