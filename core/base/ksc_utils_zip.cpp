/*
 * Scrambles byte buffers and files with a keyed substitution, and pulls single entries out of zip
 * archives that lie on disk or in memory. Both extraction paths open an archive, then share one
 * routine that finds the entry, inflates it into a new buffer and deciphers it if a zip key is
 * set. Archives loaded into memory are kept as records in a process-wide list and reached by id
 * until they are closed. One recursive lock covers that list and the zip key; the default file key
 * has a lock of its own. Extracted buffers belong to the caller and outlive the archive they came
 * from.
 */
#include "base/ksc_utils_zip.h"

#include "base/ksc_global_id.h"
#include "base/ksc_utils_file.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

namespace ksc {

namespace utils {

// Holds each byte value once, which is what makes the substitution reversible. It forms a pair
// with crx_table_inverse: changing an entry in one table requires the matching change in the
// other, and data enciphered earlier would no longer decipher.
const unsigned char crx_table_codage[256] = {
    0x8D, 0x61, 0x08, 0x23, 0xE1, 0x37, 0xFC, 0x0B, 0xC1, 0x85, 0x53, 0x6B, 0xE9, 0x5A, 0xED, 0xD2,
    0x48, 0xBA, 0xE0, 0x62, 0xCF, 0xC8, 0x6C, 0x7E, 0x4E, 0xDC, 0x74, 0x83, 0xB6, 0xD8, 0xA1, 0xBE,
    0x75, 0x26, 0xD4, 0xBC, 0x93, 0xF6, 0x7A, 0x09, 0xD5, 0xDE, 0x43, 0x10, 0xC2, 0x47, 0x65, 0xEA,
    0xD7, 0xE6, 0x4A, 0x50, 0x5C, 0x30, 0x2A, 0xB1, 0x17, 0x51, 0xA4, 0x4B, 0x88, 0x35, 0x25, 0xE7,
    0x2B, 0x69, 0x5E, 0x9D, 0x7F, 0x42, 0xEF, 0xFF, 0x8E, 0x78, 0xE3, 0x04, 0x0C, 0x7B, 0x8B, 0x87,
    0x41, 0xAC, 0x72, 0xB8, 0xAD, 0x12, 0x03, 0x2D, 0xAF, 0xA5, 0x0A, 0xB0, 0x89, 0xA2, 0xBD, 0x76,
    0xE2, 0xC3, 0xB4, 0xB9, 0x73, 0xEB, 0x5F, 0x18, 0x02, 0x64, 0x84, 0x11, 0x54, 0x94, 0xD1, 0x58,
    0x46, 0x9A, 0x1A, 0x15, 0x1B, 0x3A, 0x19, 0xC9, 0xCD, 0xC0, 0x31, 0xFE, 0xB7, 0x60, 0xF4, 0x77,
    0x9B, 0x1E, 0x16, 0xC5, 0xF5, 0x3F, 0x6A, 0x32, 0xA8, 0x49, 0x80, 0xCB, 0x21, 0x22, 0x86, 0xF8,
    0xEC, 0x92, 0x34, 0x82, 0xC6, 0x1C, 0x3D, 0x29, 0x0E, 0x79, 0x6E, 0xCA, 0xE8, 0xF2, 0x7C, 0xAE,
    0x2F, 0xDD, 0x24, 0x4C, 0xDA, 0x1F, 0x9F, 0x99, 0x28, 0xF1, 0x20, 0x14, 0x71, 0x98, 0x6F, 0x13,
    0x95, 0xA0, 0xA9, 0x1D, 0x36, 0x91, 0x39, 0x3B, 0x0F, 0x9E, 0x44, 0x63, 0x8F, 0x66, 0xD0, 0xE4,
    0x57, 0x2C, 0x52, 0xCC, 0x56, 0xAA, 0xFD, 0x07, 0xE5, 0x6D, 0xB2, 0x59, 0xD6, 0x70, 0xC4, 0x4F,
    0xA3, 0x05, 0x4D, 0x3E, 0xC7, 0xA6, 0x8A, 0x9C, 0x81, 0xD3, 0x67, 0xB3, 0x38, 0xBF, 0x8C, 0x5B,
    0xB5, 0x3C, 0xEE, 0x2E, 0xA7, 0x01, 0x00, 0xFB, 0x68, 0x7D, 0xF3, 0xF0, 0xDB, 0x0D, 0xF9, 0xD9,
    0xCE, 0xFA, 0xF7, 0x27, 0xBB, 0x97, 0xAB, 0x40, 0x55, 0x96, 0x06, 0xDF, 0x90, 0x33, 0x45, 0x5D,
};

const unsigned char crx_table_inverse[256] = {
    0xE6, 0xE5, 0x68, 0x56, 0x4B, 0xD1, 0xFA, 0xC7, 0x02, 0x27, 0x5A, 0x07, 0x4C, 0xED, 0x98, 0xB8,
    0x2B, 0x6B, 0x55, 0xAF, 0xAB, 0x73, 0x82, 0x38, 0x67, 0x76, 0x72, 0x74, 0x95, 0xB3, 0x81, 0xA5,
    0xAA, 0x8C, 0x8D, 0x03, 0xA2, 0x3E, 0x21, 0xF3, 0xA8, 0x97, 0x36, 0x40, 0xC1, 0x57, 0xE3, 0xA0,
    0x35, 0x7A, 0x87, 0xFD, 0x92, 0x3D, 0xB4, 0x05, 0xDC, 0xB6, 0x75, 0xB7, 0xE1, 0x96, 0xD3, 0x85,
    0xF7, 0x50, 0x45, 0x2A, 0xBA, 0xFE, 0x70, 0x2D, 0x10, 0x89, 0x32, 0x3B, 0xA3, 0xD2, 0x18, 0xCF,
    0x33, 0x39, 0xC2, 0x0A, 0x6C, 0xF8, 0xC4, 0xC0, 0x6F, 0xCB, 0x0D, 0xDF, 0x34, 0xFF, 0x42, 0x66,
    0x7D, 0x01, 0x13, 0xBB, 0x69, 0x2E, 0xBD, 0xDA, 0xE8, 0x41, 0x86, 0x0B, 0x16, 0xC9, 0x9A, 0xAE,
    0xCD, 0xAC, 0x52, 0x64, 0x1A, 0x20, 0x5F, 0x7F, 0x49, 0x99, 0x26, 0x4D, 0x9E, 0xE9, 0x17, 0x44,
    0x8A, 0xD8, 0x93, 0x1B, 0x6A, 0x09, 0x8E, 0x4F, 0x3C, 0x5C, 0xD6, 0x4E, 0xDE, 0x00, 0x48, 0xBC,
    0xFC, 0xB5, 0x91, 0x24, 0x6D, 0xB0, 0xF9, 0xF5, 0xAD, 0xA7, 0x71, 0x80, 0xD7, 0x43, 0xB9, 0xA6,
    0xB1, 0x1E, 0x5D, 0xD0, 0x3A, 0x59, 0xD5, 0xE4, 0x88, 0xB2, 0xC5, 0xF6, 0x51, 0x54, 0x9F, 0x58,
    0x5B, 0x37, 0xCA, 0xDB, 0x62, 0xE0, 0x1C, 0x7C, 0x53, 0x63, 0x11, 0xF4, 0x23, 0x5E, 0x1F, 0xDD,
    0x79, 0x08, 0x2C, 0x61, 0xCE, 0x83, 0x94, 0xD4, 0x15, 0x77, 0x9B, 0x8B, 0xC3, 0x78, 0xF0, 0x14,
    0xBE, 0x6E, 0x0F, 0xD9, 0x22, 0x28, 0xCC, 0x30, 0x1D, 0xEF, 0xA4, 0xEC, 0x19, 0xA1, 0x29, 0xFB,
    0x12, 0x04, 0x60, 0x4A, 0xBF, 0xC8, 0x31, 0x3F, 0x9C, 0x0C, 0x2F, 0x65, 0x90, 0x0E, 0xE2, 0x46,
    0xEB, 0xA9, 0x9D, 0xEA, 0x7E, 0x84, 0x25, 0xF2, 0x8F, 0xEE, 0xF1, 0xE7, 0x06, 0xC6, 0x7B, 0x47,
};

namespace {

// Built-in default of the file key (119 characters); cipher_file_set_default_key replaces it.
const char kBuiltInFileKey[] = "Ob]~!MR.nX&]ow@Tx}g_p0b&vjs!QZKP1y6=f*+o~+]IC%gX+u/"
                               "Oq{+KhU0i3;SkDSp4!eQ>$1`Rk1=jUWd$5h*cVI-ug:HKyOR21*nkc>XE#:<Xp;MYS9|";
static_assert(sizeof(kBuiltInFileKey) - 1 == 119, "the default file key has 119 characters");

// Entries above this are refused before anything is allocated: a damaged or hostile directory entry
// must not make us reserve gigabytes.
const unsigned long long kMaxEntrySize = 1ull << 30;

// Guards the default file key. default_file_key hands out a reference to the shared vector, so
// callers take this lock first and keep it for as long as they use the reference.
std::mutex g_default_key_lock;
std::vector<unsigned char>& default_file_key() {
    // The range stops one short of sizeof, so the NUL of the literal does not become a key byte.
    // The vector is never deleted and so stays usable while the process exits.
    static std::vector<unsigned char>* key =
        new std::vector<unsigned char>(kBuiltInFileKey, kBuiltInFileKey + sizeof(kBuiltInFileKey) - 1);
    return *key;
}

// The zip key and the memory-zip list are meant for one thread at a time, but loading and script
// code may take turns on different threads: a lock keeps those turns apart. Recursive, because
// extraction from a memory zip reads the key while holding the list.
std::recursive_mutex g_zip_state_lock;
// Private copy of the zip key, changed together with its length under g_zip_state_lock. Null means
// that entries are returned just as they were inflated.
unsigned char* _zip_decypher_key = nullptr;
unsigned int _zip_decypher_key_len = 0;

// Never destroyed, so records still open at exit stay reachable and nothing runs after teardown.
std::vector<ksc_memory_zip_t*>& memory_zip_list() {
    static std::vector<ksc_memory_zip_t*>* list = new std::vector<ksc_memory_zip_t*>;
    return *list;
}

// First room given to an entry; it grows with the bytes actually inflated, so a directory that
// declares a huge size over a few real bytes costs no more than those bytes.
const zip_uint64_t kFirstRoom = 64 * 1024;

// Grows `buf` (holding `got` bytes, room for `*room` and a terminator) towards `limit`.
bool grow(unsigned char** buf, zip_uint64_t got, zip_uint64_t* room, zip_uint64_t limit) {
    // Doubles the room but stops at the limit. An entry of 200000 bytes goes through 65536, 131072
    // and 200000. The caller grows only while room is below the limit, so each call makes
    // progress.
    const zip_uint64_t next = std::min(limit, *room * 2);
    unsigned char* bigger = new (std::nothrow) unsigned char[next + 1];
    // On failure the old buffer is left in place and still belongs to the caller, which frees it
    // on its error path.
    if (!bigger) return false;
    unsigned char* old = *buf;
    if (got) memcpy(bigger, old, got);
    delete[] old;
    *buf = bigger;
    *room = next;
    return true;
}

// Reads the located entry whole. The extra one-byte read must meet the end of the entry: that is
// where the checksum is verified, and it catches an entry longer than its directory claims.
unsigned char* read_entry(zip_t* archive, zip_int64_t index, unsigned int* out_size) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) return nullptr;
    // The size is used only if the library marks it as known. The upper limit also keeps the later
    // narrowing to unsigned int and the doubling in grow from overflowing.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntrySize) return nullptr;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) return nullptr;

    const zip_uint64_t n = st.size;
    // An empty entry gives a room of 0 and a one-byte buffer. The read loop is then skipped and
    // the result is a non-null buffer holding just the terminator, so null still means failure.
    zip_uint64_t room = std::min(n, kFirstRoom);
    unsigned char* buf = new (std::nothrow) unsigned char[room + 1];
    bool ok = buf != nullptr;
    zip_uint64_t got = 0;
    while (ok && got < n) {
        if (got == room) ok = grow(&buf, got, &room, n);
        zip_int64_t r = ok ? zip_fread(file, buf + got, room - got) : -1;
        // A return of 0 here means the entry ended before its declared size, which counts as a
        // failure just like a read error.
        if (r <= 0)
            ok = false;
        else
            got += static_cast<zip_uint64_t>(r);
    }
    if (ok) {
        unsigned char extra;
        ok = zip_fread(file, &extra, 1) == 0;
    }
    // The entry is closed on the failure paths too, and an error reported by the close also
    // rejects the data.
    if (zip_fclose(file) != 0) ok = false;
    if (!ok) {
        delete[] buf;
        return nullptr;
    }
    // At this point got, room and n are equal, so the terminator lands in the extra byte that each
    // allocation reserves.
    buf[n] = 0;
    *out_size = static_cast<unsigned int>(n);
    return buf;
}

// Shared by the disk and the memory path; the caller keeps ownership of the archive. The size is
// written only after everything has succeeded, so a failed call leaves the caller's variable
// untouched.
unsigned char* extract_from(zip_t* archive, const char* entry, unsigned int* size) {
    // Exact name first; then any case, as archives made on case-blind systems need.
    zip_int64_t index = zip_name_locate(archive, entry, 0);
    if (index < 0) index = zip_name_locate(archive, entry, ZIP_FL_NOCASE);
    if (index < 0) return nullptr;
    unsigned int n = 0;
    unsigned char* buf = read_entry(archive, index, &n);
    if (!buf) return nullptr;
    {
        // zip_set_decypher_key may free the key on another thread, so the lock is held until
        // deciphering is done. Inflating happens before this and does not need it here.
        std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
        if (_zip_decypher_key) decypher_buffer_xor_rot(buf, n, _zip_decypher_key, _zip_decypher_key_len);
    }
    if (size) *size = n;
    return buf;
}

// Only a regular file: the archive is opened from the descriptor that was checked.
zip_t* open_regular_archive(const char* zip_path) {
    int fd = file_open_regular(zip_path, ~0ull, nullptr);
    if (fd < 0) return nullptr;
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
    // After a successful zip_fdopen the archive owns the descriptor and zip_discard closes it.
    // Only on failure must it be closed here.
    if (!archive) close(fd);
    return archive;
}

bool write_whole(const char* path, const unsigned char* data, unsigned int len) {
    FILE* f = file_fopen_regular_write(path);
    if (!f) return false;
    size_t written = fwrite(data, 1, len, f);
    // Buffered bytes may reach the disk only at fclose, so its result counts as much as that of
    // fwrite. It is called before the test so that a short write still closes the file.
    bool closed = fclose(f) == 0;
    return written == len && closed;
}

} // namespace

// ---- Cipher ----

void cypher_buffer_xor_rot(unsigned char* buf, unsigned int len, unsigned char* key, unsigned int keylen) {
    if (!buf || !key || len == 0 || keylen == 0) return;
    // The index j & mask never exceeds keylen - 1, so the key is not read past its end. With a
    // 16-byte key the mask is 15, and byte 18 is combined with key[2].
    const unsigned int mask = keylen - 1;
    for (unsigned int j = 0; j < len; ++j)
        buf[j] = crx_table_codage[buf[j] ^ key[j & mask]];
}

// Undoes cypher_buffer_xor_rot by reversing its steps: the table lookup comes first, then the XOR
// with the same key byte. Swapping the two steps here would not restore the data. The key and its
// length must be those used for enciphering.
void decypher_buffer_xor_rot(unsigned char* buf, unsigned int len, unsigned char* key, unsigned int keylen) {
    if (!buf || !key || len == 0 || keylen == 0) return;
    const unsigned int mask = keylen - 1;
    for (unsigned int j = 0; j < len; ++j)
        buf[j] = crx_table_inverse[buf[j]] ^ key[j & mask];
}

bool cipher_file(const char* src_path, const char* dst_path, unsigned char* key, unsigned int keylen,
                 bool encipher) {
    if (!src_path || !dst_path) return false;
    unsigned int size = 0;
    unsigned char* data = file_content_read(src_path, &size);
    if (!data) return false;

    // Declared outside the branch because key points into it until the ciphering below is
    // finished.
    std::vector<unsigned char> fallback;
    if (!key) {
        std::lock_guard<std::mutex> held(g_default_key_lock);
        // Copies the key so that the lock is released before ciphering and writing, and a
        // concurrent change of the default cannot affect this run. The keylen passed along with a
        // null key is ignored.
        fallback = default_file_key();
        key = fallback.data();
        keylen = static_cast<unsigned int>(fallback.size());
    }
    if (encipher)
        cypher_buffer_xor_rot(data, size, key, keylen);
    else
        decypher_buffer_xor_rot(data, size, key, keylen);

    bool written = write_whole(dst_path, data, size);
    file_content_free(data);
    return written;
}

// Copies the bytes, so the caller may release its own buffer afterwards. The stored key is never
// left empty, as an empty argument brings back the built-in one.
void cipher_file_set_default_key(const unsigned char* key, unsigned int len) {
    std::lock_guard<std::mutex> held(g_default_key_lock);
    std::vector<unsigned char>& stored = default_file_key();
    if (key && len)
        stored.assign(key, key + len);
    else
        stored.assign(kBuiltInFileKey, kBuiltInFileKey + sizeof(kBuiltInFileKey) - 1);
}

// Returns the full length even when the copy is cut short: with the built-in key and an out_size
// of 16, it copies 16 bytes and returns 119. A null out therefore serves to ask for the length. No
// terminator is added.
unsigned int cipher_file_get_default_key(unsigned char* out, unsigned int out_size) {
    std::lock_guard<std::mutex> held(g_default_key_lock);
    const std::vector<unsigned char>& stored = default_file_key();
    if (out) memcpy(out, stored.data(), std::min<size_t>(out_size, stored.size()));
    return static_cast<unsigned int>(stored.size());
}

// ---- Zip extraction ----

void zip_set_decypher_key(unsigned char* key, unsigned int len) {
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    // The old key is dropped before the new one is allocated, so if the allocation fails no key is
    // set at all. The length is stored last, once the bytes are in place.
    delete[] _zip_decypher_key;
    _zip_decypher_key = nullptr;
    _zip_decypher_key_len = 0;
    if (!key || len == 0) return;
    _zip_decypher_key = new (std::nothrow) unsigned char[len];
    if (!_zip_decypher_key) return;
    memcpy(_zip_decypher_key, key, len);
    _zip_decypher_key_len = len;
}

unsigned char* zip_extract_file(const char* zip_path, const char* entry, unsigned int* size) {
    if (!zip_path || !entry) return nullptr;
    zip_t* archive = open_regular_archive(zip_path);
    if (!archive) return nullptr;
    unsigned char* buf = extract_from(archive, entry, size);
    // zip_discard closes the archive without writing anything to it. The extracted buffer is
    // separate memory and stays valid.
    zip_discard(archive);
    return buf;
}

bool zip_file_opens(const char* zip_path) {
    if (!zip_path) return false;
    zip_t* archive = open_regular_archive(zip_path);
    if (!archive) return false;
    zip_discard(archive);
    return true;
}

namespace {

// The archive held in memory, read-only; null when the bytes are not one. zip_discard releases it
// with its source.
zip_t* open_memory_zip(unsigned char* data, unsigned int data_size) {
    if (!data || data_size == 0) return nullptr;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells the library not to free the bytes. They remain the caller's and must stay valid
    // until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(data, data_size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    // A failed open leaves the source with the caller, while a successful one passes it to the
    // archive. Freeing it in both cases would release it twice.
    if (!archive) zip_source_free(source);
    return archive;
}

} // namespace

unsigned char* zip_extract_file_from_memory(unsigned char* data, unsigned int data_size, const char* entry,
                                            unsigned int* size) {
    if (!entry) return nullptr;
    zip_t* archive = open_memory_zip(data, data_size);
    if (!archive) return nullptr;
    unsigned char* buf = extract_from(archive, entry, size);
    zip_discard(archive); // also releases the source
    return buf;
}

// The archive is opened before entry is looked at, so a null entry gives 0 for a readable archive
// and -1 for bytes that do not open. Only the directory is searched; a result of 1 does not
// promise that the entry's data can be extracted.
int zip_has_entry_from_memory(unsigned char* data, unsigned int data_size, const char* entry) {
    zip_t* archive = open_memory_zip(data, data_size);
    if (!archive) return -1;
    const bool listed = entry && (zip_name_locate(archive, entry, 0) >= 0 ||
                                  zip_name_locate(archive, entry, ZIP_FL_NOCASE) >= 0);
    zip_discard(archive);
    return listed ? 1 : 0;
}

// Only for buffers returned by the extraction functions, which allocate with new[]. Data from the
// file reading functions goes to file_content_free instead.
bool zip_free(unsigned char* buf) {
    if (!buf) return false;
    delete[] buf;
    return true;
}

// ---- Memory zips ----

int memory_zip_open(const char* path, unsigned char* key, unsigned int keylen) {
    if (!path) return 0;
    // Once the ids are spent nothing is opened (the id source says so).
    const int id = GenId();
    // The id is taken before the file is read, so a load that fails afterwards has used one up.
    if (id <= 0) return 0;
    unsigned int size = 0;
    unsigned char* data = file_content_read_v2(path, &size, true);
    if (!data) return 0;
    ksc_memory_zip_t* record = new (std::nothrow) ksc_memory_zip_t;
    if (!record) {
        file_content_free(data);
        return 0;
    }
    // Deciphers the archive file as a whole. This is separate from the zip key, which is applied
    // later to each extracted entry, so an archive may need both.
    if (key && keylen) decypher_buffer_xor_rot(data, size, key, keylen);
    record->id = id;
    record->data = data;
    record->size = size;
    record->filename = path;
    // Loading and deciphering run without the lock, since no other thread can see the record until
    // it is added to the list.
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    memory_zip_list().push_back(record);
    return record->id;
}

// Compares the name exactly as it was given to memory_zip_open, so two spellings of one path do
// not match. Opening the same path twice makes two records; the older one is found until it is
// closed.
int memory_zip_get(const char* filename) {
    if (!filename) return 0;
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    for (ksc_memory_zip_t* record : memory_zip_list())
        if (record->filename == filename) return record->id;
    return 0;
}

unsigned char* memory_zip_extract(int id, const char* entry, unsigned int* size) {
    // Held through the extraction: the record cannot be closed under it.
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    ksc_memory_zip_t* record = _memory_zip_get(id);
    if (!record) return nullptr;
    return zip_extract_file_from_memory(record->data, record->size, entry, size);
}

bool memory_zip_close(int id) {
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    ksc_memory_zip_t* record = _memory_zip_get(id);
    if (!record) return false;
    // The record leaves the list before it is released, so the list never holds a dangling
    // pointer. The helpers take the same lock again, which works because it is recursive.
    _memory_zip_remove(id);
    file_content_free(record->data);
    delete record;
    return true;
}

void memory_zip_close_all() {
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    std::vector<ksc_memory_zip_t*>& list = memory_zip_list();
    for (ksc_memory_zip_t* record : list) {
        // Deleting a record does not free its archive bytes, so they are released first.
        file_content_free(record->data);
        delete record;
    }
    list.clear();
}

// The lock is released on return. A caller that goes on to use the record must already hold
// g_zip_state_lock, as extraction and closing do, or another thread could delete it meanwhile.
ksc_memory_zip_t* _memory_zip_get(int id) {
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    for (ksc_memory_zip_t* record : memory_zip_list())
        if (record->id == id) return record;
    return nullptr;
}

bool _memory_zip_remove(int id) {
    std::lock_guard<std::recursive_mutex> held(g_zip_state_lock);
    std::vector<ksc_memory_zip_t*>& list = memory_zip_list();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->id == id) {
            list.erase(it);
            // Returns at once because the erase invalidates the iterator. The record itself is
            // still alive, and whoever fetched its pointer beforehand has to release it.
            return true;
        }
    }
    return false;
}

} // namespace utils

unsigned char* ZipExtractFile(const char* zip_path, const char* entry, unsigned int* size) {
    return utils::zip_extract_file(zip_path, entry, size);
}

bool ZipFree(unsigned char* buf) {
    return utils::zip_free(buf);
}

} // namespace ksc
