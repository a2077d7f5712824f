// Whole files, paths, string clean-up and conversion.
// Every text copied into a caller's buffer is NUL-terminated within the size given for it.
#pragma once

#include "base/ksc_utils_file_open.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ksc {

class RepeatedLine;

namespace utils {

// ---- Files from outside: every reader of a file it did not write checks it through here ----

// Largest file the whole-file readers take: its size and a terminator fit an unsigned int.
constexpr unsigned long long FILE_CONTENT_MAX_SIZE = 0xFFFFFFFEull;

// Opens `path` for reading when it names a regular file of at most `max_size` bytes: its descriptor
// (closed with close), its size through `size` when given. -1 otherwise, with the reason naming the
// file in `why` (why_size bytes) when given, a sentence in lower case ("unable to open the file
// ... (No such file or directory)."); a file that is opened but refused (a FIFO, a folder, a device, one
// larger than max_size) is also logged as an error, through `repeats` when given (a file polled many times a
// second: the first refusal is told, the ones after it counted). The open never blocks, and nothing is read
// before the type and size are checked.
int file_open_regular(const char* path, unsigned long long max_size, unsigned long long* size,
                      char* why = nullptr, unsigned int why_size = 0, RepeatedLine* repeats = nullptr);
// For paths handed to a library that opens them itself (which may also take addresses): true when
// `path` names a regular file or nothing on disk; false, logged as file_open_regular logs it, for a
// FIFO, folder or device, which such a library would wait on or read for ever.
bool file_regular_or_absent(const char* path);
// As file_open_regular, as a stream for binary reading (closed with fclose); null when refused.
FILE* file_fopen_regular(const char* path, unsigned long long max_size, unsigned long long* size = nullptr);
// The whole regular file, as file_content_read_v2, when it holds at most `max_size` bytes. For an
// empty file: null with `size` set to 0; for a refused one: null, `size` untouched, `why` as above.
unsigned char* file_content_read_capped(const char* path, unsigned long long max_size, unsigned int* size,
                                        bool zero_terminate, char* why = nullptr, unsigned int why_size = 0,
                                        RepeatedLine* repeats = nullptr);

// Opens `path` for writing when it names a regular file or nothing yet (then created, mode 0666
// less the umask), truncated unless `append`: its descriptor (closed with close), or -1. The open
// never blocks and a FIFO, folder or device is never opened for writing, nor is a symbolic link at
// the name followed (a new file is created O_EXCL|O_NOFOLLOW), so a link another user planted there
// cannot send the bytes to a file of the caller's elsewhere. The reason a path is refused goes to
// `why` (why_size bytes) when given, a sentence in lower case naming the file ("the file ... is a
// FIFO, not a regular file: refused.", "... is a symbolic link, ..."); without `why` it is logged as
// an error instead.
int file_open_regular_write(const char* path, bool append, char* why = nullptr, unsigned int why_size = 0);
// Whether file_open_regular_write would take `path` now, without opening or creating anything: a
// regular file, or nothing yet in an existing folder that can be written. The reason and the log as
// file_open_regular_write's.
bool file_writable(const char* path, char* why = nullptr, unsigned int why_size = 0);
// As file_open_regular_write, as a stream for binary writing (closed with fclose); null when refused.
FILE* file_fopen_regular_write(const char* path, bool append = false, char* why = nullptr,
                               unsigned int why_size = 0);

// ---- Whole files: buffers of the readers are released with file_content_free only ----

// Size of a regular file in bytes (INT_MAX for larger ones); 0 for a null path, a file that cannot
// be opened or one that is not a regular file.
int file_size(const char* path);
// The whole file in a new buffer of exactly its size; the size goes through `size` when given, also
// when it is 0. Null for a null path, a file that cannot be opened or read, an empty file, or one
// that file_open_regular refuses with FILE_CONTENT_MAX_SIZE.
unsigned char* file_content_read(const char* path, unsigned int* size);
unsigned char* read_file_content(const char* path, unsigned int* size); // the same
// As file_content_read; with zero_terminate the buffer has one more byte, 0, not counted in `size`.
unsigned char* file_content_read_v2(const char* path, unsigned int* size, bool zero_terminate);
void file_content_free(unsigned char* buf); // null is ignored
// Creates or truncates the file and writes the bytes; false for a null path or data, len 0, a file
// that cannot be created, or one that is not a regular file (a FIFO is never waited on). With `log`
// the reason a file is refused or cannot be made is logged as file_open_regular_write logs it (the
// writers of files a script names); without, nothing is logged (it also runs after the logs closed).
bool file_content_write(const char* path, unsigned char* data, unsigned int len, bool log = false);
// Replaces the file with these bytes, whole or not at all: they are written to its part file
// (file_part_create), flushed to the disk and renamed over it, so a full disk, a killed process or a
// power cut leaves the old file as it was (or none when there was none). False for a null or empty
// path, a path that is not a regular file, or a failed step, which removes the part file; the
// reason, naming the file, goes to `why` (why_size bytes) when given, else to the log as an error.
// len 0 makes an empty file.
bool file_content_replace(const char* path, const unsigned char* data, unsigned int len, char* why = nullptr,
                          unsigned int why_size = 0);

// ---- Part files: a file written whole or not at all is written beside its place and renamed there ----
// The reasons of these calls name the file written (never its part file) and go to `why` (why_size
// bytes) when given, else to the log as an error.

// Creates `path` for writing (mode 0666 less the umask) only where nothing is, never through a link
// at its name (O_CREAT|O_EXCL|O_NOFOLLOW): its descriptor, or -1.
int file_create_exclusive(const char* path, char* why = nullptr, unsigned int why_size = 0);
// The part file of `path` in this process: `path`.<process id>.part, beside it so that the rename
// stays within one file system.
std::string file_part_name(const char* path);
// Creates the part file of `path` with file_create_exclusive, after removing what an earlier process
// of the same id left at its name: its descriptor, or -1. Refused when `path` names something other
// than a regular file (a link at `path` is replaced by the rename, not followed).
int file_part_create(const char* path, char* why = nullptr, unsigned int why_size = 0);
// Flushes the part file `fd` (which it closes) to the disk and renames it over `path`, when the part
// file's name still names the file of `fd`. False when a step fails: the part file is removed, and
// what another process put at its name is left alone.
bool file_part_commit(int fd, const char* path, char* why = nullptr, unsigned int why_size = 0);
// Closes `fd` (when not -1) and removes the part file of `path`.
void file_part_discard(int fd, const char* path);
// Removes the part files of `path` (`path`.<process id>.part) whose process is gone, as a killed
// run leaves them; those of running processes stay. The number removed.
int file_part_remove_stale(const char* path);

// ---- Paths ----

// Pointer into `path` after its last slash or backslash found between index 1 and the second-to-last
// character; the whole path when there is none or it is shorter than 2 characters; null for null.
const char* extract_file_name(const char* path);
// The directory part (as dirname gives it) followed by "/", whole; empty for a null or empty path.
std::string extract_dir_from_filename(const char* path);
// The same into `out` of `max` bytes. False for a null path or out, or an empty path.
bool extract_dir_from_filename(const char* path, char* out, unsigned int max);

// ---- Strings ----

// In place: carriage returns (line feeds) become spaces; a backslash followed by one becomes a space
// followed by the backslash. Returns s.
char* cleanup_crlf(char* s);
char* cleanup_lf(char* s);
// Value of a hexadecimal digit, upper or lower case; other characters are not checked.
unsigned short tohex(char c);
// Four hexadecimal digits, most significant first.
int strtohex(char a, char b, char c, char d);
// Lower-case copy of `src` into `dst`, which must hold strlen(src) + 1 bytes.
void strtolower(const char* src, char* dst);
// Filtered copy into `dst` of `max` bytes. flags & 1: only A-Z a-z 0-9 _ -; else flags & 8: all,
// each '%' written twice (both or neither); else bytes low <= c < high, low 32 when flags is 0 or
// has 2 (else 0), high 127 when flags is 0 or has 4 (else 255). False for a null src or dst.
bool sanitize_string(const char* src, char* dst, unsigned int max, int flags);
// UTF-16 to UTF-8 into `dst` of `n` bytes. Returns dst, or null when the text does not fit or holds
// an unpaired surrogate.
char* widechar_to_utf8(const unsigned short* src, char* dst, unsigned int n);
// UTF-8 to UTF-16 into `dst` of `n` units; code points above U+FFFF become surrogate pairs. Returns
// dst, or null for malformed, overlong or surrogate-encoding sequences, code points above U+10FFFF,
// or text that does not fit.
unsigned short* utf8_to_widechar(const char* src, unsigned short* dst, unsigned int n);

// Running hash: a placeholder interface whose value stays 0.
void hash_begin();
void hash_process_v1(const unsigned char* data, std::uint64_t len);
void hash_process_v2(const char* text);
std::uint64_t hash_end();

} // namespace utils

// Splits `path` at its last slash or backslash: the text after it (less a closing double quote) into
// `name` of name_size bytes, the text up to and including it (less an opening double quote) into
// `dir` of dir_size bytes, each when given. 1 for a null path (nothing written) or a split, 0 when the
// path has no separator (nothing written).
int ExtractFilenameFromPath(const char* path, char* dir, unsigned int dir_size, char* name,
                            unsigned int name_size);

} // namespace ksc
