/*
 * Reads and writes demo archives: a plain eight-byte header, then a zip enciphered with one key
 * that both directions share. Reading goes from the file through the header check to a deciphered
 * buffer, either the settings record's or the caller's; the zip itself is not looked into here.
 * Writing takes two calls: build_zip_archive makes the plain zip in memory, then
 * write_scrambled_archive enciphers a copy and puts it on disk. The key is a global, so a changed
 * key applies to later reads and writes alike.
 */
#include "kestrun_archive.h"

#include "kestrun_settings.h"

#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const unsigned char ARCHIVE_MAGIC[4] = {'K', 'S', 'L', 'Z'};

// The key archives are read and written with; empty until build_archive_key runs.
std::vector<unsigned char> g_archive_key;

// The built-in key comes out of a small generator rather than a table, so it never sits whole in
// the program's data.
void fill_built_in_key(std::vector<unsigned char>& key) {
    key.resize(KSLAPP_ARCHIVE_KEY_SIZE);
    uint32_t state = 0x4B534C5Au;
    for (unsigned i = 0; i < KSLAPP_ARCHIVE_KEY_SIZE; ++i) {
        // The 32-bit unsigned product wraps modulo 2^32, so every machine makes the same bytes.
        // The constants, the shifts and the index in the mix belong to the format: change one and
        // archives written with the built-in key no longer decipher.
        state = state * 1664525u + 1013904223u;
        key[i] = static_cast<unsigned char>((state >> 24) ^ (state >> 11) ^ i);
    }
}

std::vector<unsigned char>& archive_key() {
    // Falls back to the built-in key, so reading and writing also work when neither
    // build_archive_key nor set_archive_key has run.
    if (g_archive_key.empty()) fill_built_in_key(g_archive_key);
    return g_archive_key;
}

// Reads exactly `size` bytes, or fails.
bool read_exactly(int fd, unsigned char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t r = read(fd, out + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the file: it became shorter after its size was taken.
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The whole file when it is an archive: a regular file whose type and size are checked before
// anything is read or allocated.
bool read_archive_file(const char* path, std::vector<unsigned char>& payload) {
    payload.clear();
    if (!path) return false;
    unsigned long long size = 0;
    const int fd = ksc::utils::file_open_regular(path, KSLAPP_ARCHIVE_MAX_SIZE, &size);
    if (fd < 0) return false;
    unsigned char header[KSLAPP_ARCHIVE_HEADER_SIZE] = {0};
    // The size test comes first and is strict, so the payload has at least one byte: a file of 9
    // bytes gives a payload of 1, one of 8 is refused.
    bool ok = size > KSLAPP_ARCHIVE_HEADER_SIZE && read_exactly(fd, header, sizeof(header)) &&
              memcmp(header, ARCHIVE_MAGIC, sizeof(ARCHIVE_MAGIC)) == 0;
    if (ok) {
        payload.resize(static_cast<size_t>(size) - KSLAPP_ARCHIVE_HEADER_SIZE);
        ok = read_exactly(fd, payload.data(), payload.size());
    }
    close(fd);
    if (!ok) {
        // Drops a half-read payload, so a failed call leaves the buffer empty.
        payload.clear();
        return false;
    }
    std::vector<unsigned char>& key = archive_key();
    // Deciphers in place. The length fits an unsigned because the file was opened with the limit
    // of 2^30 bytes. A wrong key is not noticed here: the result is then bytes that are no zip.
    ksc::utils::decypher_buffer_xor_rot(payload.data(), static_cast<unsigned>(payload.size()), key.data(),
                                        static_cast<unsigned>(key.size()));
    return true;
}

std::string zip_error_text(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown zip error";
}

// The bytes a finished in-memory zip source holds.
bool take_source_bytes(zip_source_t* source, std::vector<unsigned char>& out, std::string& error) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The size field counts only when its valid bit is set, hence the test between the two calls.
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0) {
        error = "cannot read back the zip archive: " + zip_error_text(zip_source_error(source));
        return false;
    }
    out.resize(static_cast<size_t>(st.size));
    // An empty vector may have a null data pointer, so the read is skipped for size 0. An error
    // returns -1, which differs from the size below just as a short read does.
    const zip_int64_t got = out.empty() ? 0 : zip_source_read(source, out.data(), out.size());
    zip_source_close(source);
    if (got != static_cast<zip_int64_t>(out.size())) {
        error = "cannot read back the zip archive";
        return false;
    }
    return true;
}

bool add_members(zip_t* archive, const std::vector<KSLAPP_ArchiveMember>& members, std::string& error) {
    for (const KSLAPP_ArchiveMember& m : members) {
        // The last argument 0 leaves the bytes with the caller: libzip reads them from the members
        // during zip_close, so the members must live until then.
        zip_source_t* data =
            zip_source_buffer(archive, m.data.empty() ? nullptr : m.data.data(), m.data.size(), 0);
        if (!data || zip_file_add(archive, m.name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive owns the source only once zip_file_add has succeeded; after a failure it
            // must be freed here.
            if (data) zip_source_free(data);
            error = "cannot add " + m.name + " to the zip archive: " + zip_error_text(zip_get_error(archive));
            return false;
        }
    }
    return true;
}

} // namespace

void build_archive_key() {
    // Also discards a key put in place by set_archive_key, so it has to run before that call.
    fill_built_in_key(g_archive_key);
}

void set_archive_key(const unsigned char* key, unsigned length) {
    if (key && length)
        g_archive_key.assign(key, key + length);
    else
        fill_built_in_key(g_archive_key);
}

unsigned char* alloc_archive_buffer(KSLAPP_Settings& settings, unsigned size) {
    // The old buffer goes before the new one is made, so the two never take up memory together;
    // pointers into the old one are invalid from here on.
    free_archive_buffer(settings);
    settings.archive_buffer.assign(size, 0);
    return settings.archive_buffer.empty() ? nullptr : settings.archive_buffer.data();
}

void free_archive_buffer(KSLAPP_Settings& settings) {
    settings.archive_buffer.clear();
    // clear() alone would keep the memory allocated.
    settings.archive_buffer.shrink_to_fit();
}

unsigned char* read_scrambled_archive(KSLAPP_Settings& settings, const char* path, unsigned* length) {
    free_archive_buffer(settings);
    if (!read_archive_file(path, settings.archive_buffer)) return nullptr;
    // Written on success alone; a caller must test the returned pointer before it uses the length.
    if (length) *length = static_cast<unsigned>(settings.archive_buffer.size());
    return settings.archive_buffer.data();
}

bool read_scrambled_archive_copy(const char* path, std::vector<unsigned char>& payload) {
    return read_archive_file(path, payload);
}

bool build_zip_archive(const std::vector<KSLAPP_ArchiveMember>& members, std::vector<unsigned char>& zip,
                       std::string& error) {
    zip.clear();
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &zerror) : nullptr;
    if (!archive) {
        // The text is taken before zip_error_fini, which releases the error's own storage.
        error = "cannot create a zip archive: " + zip_error_text(&zerror);
        zip_error_fini(&zerror);
        if (source) zip_source_free(source);
        return false;
    }
    zip_error_fini(&zerror);
    // Kept alive past zip_close, which would otherwise free the source holding the result.
    zip_source_keep(source);
    bool ok = add_members(archive, members, error);
    if (!ok) {
        // Drops the archive without writing it. A failed zip_close leaves the archive open, so
        // that branch discards it as well.
        zip_discard(archive);
    } else if (zip_close(archive) != 0) {
        error = "cannot finish the zip archive: " + zip_error_text(zip_get_error(archive));
        zip_discard(archive);
        ok = false;
    }
    ok = ok && take_source_bytes(source, zip, error);
    // Gives back the reference taken by zip_source_keep, on success and on failure.
    zip_source_free(source);
    return ok;
}

bool write_scrambled_archive(const char* path, const std::vector<unsigned char>& zip, std::string& error) {
    if (!path || !*path) {
        error = "no output file given";
        return false;
    }
    std::vector<unsigned char> bytes(ARCHIVE_MAGIC, ARCHIVE_MAGIC + sizeof(ARCHIVE_MAGIC));
    // Pads the four magic bytes with zeros to 8. A zip of 100 bytes then makes a file of 108,
    // enciphered from byte 8 on; the caller's zip stays plain.
    bytes.resize(KSLAPP_ARCHIVE_HEADER_SIZE, 0);
    bytes.insert(bytes.end(), zip.begin(), zip.end());
    std::vector<unsigned char>& key = archive_key();
    ksc::utils::cypher_buffer_xor_rot(bytes.data() + KSLAPP_ARCHIVE_HEADER_SIZE,
                                      static_cast<unsigned>(zip.size()), key.data(),
                                      static_cast<unsigned>(key.size()));

    // The same limit the reader applies to the whole file, header included.
    if (bytes.size() > KSLAPP_ARCHIVE_MAX_SIZE) {
        error = std::string("cannot write ") + path + ": the archive is larger than the player reads";
        return false;
    }
    // Through a part file created where nothing is, never through a link another user planted at its
    // name, and renamed over the output once whole.
    char why[ksc::utils::WHY_SIZE] = {0};
    if (!ksc::utils::file_content_replace(path, bytes.data(), static_cast<unsigned>(bytes.size()), why,
                                          sizeof(why))) {
        error = std::string("cannot write ") + path + ": " + why;
        return false;
    }
    return true;
}
