/*
 * Carries the scripting API's SQLite calls to the core's sqlite3db, which finds the database and
 * its current statement by integer id. The usual order is open, prepare, bind, step, read columns,
 * finalize, close. Most calls only check pointers and turn the core's answer into 0 or 1; the real
 * work here is who owns blob bytes. Blobs read out are copied whole before use, and a copy handed
 * out as a pointer stays in a list of the calling thread until that thread replaces it, finalizes
 * or closes.
 */
#include "api/utils/ksl_api_sqlite3.h"

#include "base/ksc_limits.h"
#include "base/ksc_utils_file.h"
#include "periphery/ksc_utils_sqlite.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace db = ksc::sqlite3db;

namespace {

// A blob copy handed to the calling thread as a pointer.
struct HeldBlob {
    // The id and column together are the key: a thread holds at most one copy for each pair.
    int id;
    int column;
    std::vector<unsigned char> bytes;
};

// The copies the calling thread was handed: no other thread's step, finalize or close can free one.
std::vector<HeldBlob>& held_blobs() {
    // Each thread has its own list, destroyed when the thread ends, so a pointer handed out must
    // not outlive the thread that asked for it.
    thread_local std::vector<HeldBlob> held;
    return held;
}

// Finds the slot for this pair or adds an empty one. The reference is good only until the list
// next grows or shrinks, so use it at once.
std::vector<unsigned char>& held_blob(int id, int column) {
    std::vector<HeldBlob>& held = held_blobs();
    for (HeldBlob& h : held)
        if (h.id == id && h.column == column) return h.bytes;
    // Growing the list moves its entries, and a moved vector keeps its buffer, so pointers already
    // handed out for other columns stay valid.
    held.push_back({id, column, {}});
    return held.back().bytes;
}

void drop_held_blobs(int id) {
    std::vector<HeldBlob>& held = held_blobs();
    // Going backwards, an erase shifts only entries already looked at, so none is skipped.
    for (size_t i = held.size(); i-- > 0;)
        if (held[i].id == id) held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace

int ksl_sqlite3_get_version(char* text) {
    // The core fills a local buffer, so a null `text` still gets the version number.
    char version[128] = {};
    const int number = db::get_version(version);
    if (text) snprintf(text, 128, "%s", version);
    return number;
}

int ksl_sqlite3_db_open(const char* filename, int* id) {
    if (!id) return 0;
    return db::open_v1(filename, id);
}

int ksl_sqlite3_db_open_v2(const char* filename, int* id, int flags) {
    if (!id) return 0;
    return db::open_v2(filename, id, flags);
}

int ksl_sqlite3_db_close(int id) {
    // The calling thread's copies go whatever close answers: pointers from column_get_blob for
    // this id are dead after this call.
    drop_held_blobs(id);
    return db::close(id);
}
int ksl_sqlite3_db_exec(int id, const char* sql) {
    return db::exec(id, sql);
}
int ksl_sqlite3_db_prepare(int id, const char* sql) {
    return db::prepare(id, sql);
}

int ksl_sqlite3_db_finalize(int id) {
    // The statement is finalized before its blobs are freed, so it cannot refer to released
    // memory. Its code is kept first because the clean-up follows.
    const int result = db::finalize(id);
    db::free_all_blobs(id);
    drop_held_blobs(id);
    return result;
}

int ksl_sqlite3_db_get_column_count(int id, int* count) {
    // The answers follow SQLite's codes here, unlike the column readers: 1 is the error and 0 is
    // success.
    if (!count) return 1;
    *count = db::get_column_count(id);
    return 0;
}

int ksl_sqlite3_db_enable_extended_result_codes(int id, int on) {
    return db::enable_extended_result_codes(id, on);
}
int ksl_sqlite3_db_get_extended_errcode(int id) {
    return db::get_extended_errcode(id);
}
int ksl_sqlite3_db_get_errcode(int id) {
    return db::get_errcode(id);
}
long long ksl_sqlite3_db_get_last_insert_rowid(int id) {
    return db::get_last_insert_rowid(id);
}

int ksl_sqlite3_db_get_column_name(int id, int column, char* name) {
    return name && db::get_column_name(id, column, name) ? 1 : 0;
}

int ksl_sqlite3_db_get_column_type(int id, int column) {
    return db::get_column_type(id, column);
}
int ksl_sqlite3_db_step(int id) {
    return db::step(id);
}

// `text` must have room for max_len + 1 bytes: with max_len 10 the core gets a limit of 11, ten
// bytes and the terminator. At UINT_MAX the limit is left alone, since adding 1 would wrap to 0.
int ksl_sqlite3_db_column_get_text(int id, int column, char* text, unsigned max_len) {
    if (!text) return 0;
    // The core writes a terminator within its limit: the caller's buffer has the byte for it.
    const unsigned limit = max_len < UINT_MAX ? max_len + 1 : UINT_MAX;
    return db::column_get_text(id, column, text, limit) ? 1 : 0;
}

int ksl_sqlite3_db_column_get_int(int id, int column, int* value) {
    return db::column_get_int(id, column, value) ? 1 : 0;
}

int ksl_sqlite3_db_column_get_double(int id, int column, double* value) {
    return db::column_get_double(id, column, value) ? 1 : 0;
}

int ksl_sqlite3_db_column_get_blob(int id, int column, unsigned char** data, unsigned* size) {
    // With a null `data` this is only a size query, and no copy is made or held.
    if (!data) return db::column_get_blob(id, column, nullptr, size) ? 1 : 0;
    // SQLite's own bytes go with another thread's next step: the caller gets a copy taken whole.
    std::vector<unsigned char> bytes;
    // The copy is taken before the held slot is touched, so a failure leaves the pointer from an
    // earlier call usable.
    if (!db::column_copy_blob(id, column, &bytes)) return 0;
    std::vector<unsigned char>& held = held_blob(id, column);
    // The slot's former bytes move into the local vector and are freed on return, which ends any
    // pointer given earlier for the same id and column.
    held.swap(bytes);
    *data = held.empty() ? nullptr : held.data();
    if (size) *size = static_cast<unsigned>(held.size());
    return 1;
}

int ksl_sqlite3_db_bind_text(int id, int index, const char* text) {
    return text && db::bind_text(id, index, text) ? 1 : 0;
}

int ksl_sqlite3_db_bind_int(int id, int index, int value) {
    return db::bind_int(id, index, value) ? 1 : 0;
}

int ksl_sqlite3_db_bind_double(int id, int index, double value) {
    return db::bind_double(id, index, value) ? 1 : 0;
}

int ksl_sqlite3_db_bind_blob(int id, int index, unsigned char* data, unsigned size) {
    return data && db::bind_blob(id, index, data, size) ? 1 : 0;
}

int ksl_sqlite3_db_bind_blob_from_file(int id, int index, const char* filename) {
    if (!filename) return 0;
    // A regular file of at most a script buffer's size: never a FIFO, folder or device.
    unsigned long long length = 0;
    // The length found on opening fixes both the allocation and the number of bytes that must be
    // read.
    const int fd = ksc::utils::file_open_regular(filename, ksc::SCRIPT_BUFFER_MAX_BYTES, &length);
    if (fd < 0) return 0;
    unsigned char* blob = db::alloc_blob(id, static_cast<unsigned>(length));
    size_t got = 0;
    // A read may deliver less than asked, so the loop goes on until the full length is in. An
    // interrupted read is tried again; an error, or an end of file before that length, gives the
    // blob up so that a partial one is never bound.
    while (blob && got < length) {
        const ssize_t r = read(fd, blob + got, static_cast<size_t>(length) - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0)
            blob = nullptr; // released with the others at finalize
        else
            got += static_cast<size_t>(r);
    }
    // Closing before the blob is tested releases the descriptor on the failure path too.
    close(fd);
    if (!blob) return 0;
    return db::bind_blob(id, index, blob, static_cast<unsigned>(length)) ? 1 : 0;
}

// The bytes are copied into memory the core keeps for this id, so the caller may reuse its buffer
// as soon as this returns.
int ksl_sqlite3_db_bind_blob_from_buffer(int id, int index, unsigned char* data, unsigned size) {
    if (!data) return 0;
    unsigned char* blob = db::alloc_blob(id, size);
    if (!blob) return 0;
    memcpy(blob, data, size);
    return db::bind_blob(id, index, blob, size) ? 1 : 0;
}

int ksl_sqlite3_db_bind_blob_from_buffer_v2(int id, int index, unsigned char* data, unsigned size) {
    if (!data || size == 0) return 0;
    return db::bind_blob(id, index, data, size) ? 1 : 0;
}

int ksl_sqlite3_db_column_blob_to_file(int id, int column, const char* filename) {
    std::vector<unsigned char> bytes;
    // An empty blob answers 0 before the file is touched.
    if (!filename || !db::column_copy_blob(id, column, &bytes) || bytes.empty()) return 0;
    // Whole or not at all: a failed write leaves the old file as it was.
    return ksc::utils::file_content_replace(filename, bytes.data(), static_cast<unsigned>(bytes.size())) ? 1
                                                                                                         : 0;
}

int ksl_sqlite3_db_column_blob_to_buffer(int id, int column, unsigned char* dest, unsigned* size) {
    std::vector<unsigned char> bytes;
    if (!db::column_copy_blob(id, column, &bytes) || bytes.empty()) return 0;
    // `size` is read as the room before the next line overwrites it with the size needed. With
    // room 16 and a blob of 40 bytes, `size` becomes 40, nothing is copied and the answer is 0. A
    // null `size` counts as no room.
    const unsigned room = size ? *size : 0;
    if (size) *size = static_cast<unsigned>(bytes.size());
    if (!dest) return 1;
    if (bytes.size() > room) return 0;
    memcpy(dest, bytes.data(), bytes.size());
    return 1;
}

namespace ksl::api {

bool sqlite3_column_blob_copy(int id, int column, std::vector<unsigned char>* bytes) {
    return bytes && db::column_copy_blob(id, column, bytes);
}

} // namespace ksl::api
