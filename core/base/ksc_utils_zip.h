// The byte cipher of demo data (a scrambling, not a protection), extraction of one entry from a zip
// archive on disk or in memory, and the registry of zip archives loaded into memory under an id.
#pragma once

#include <string>

namespace ksc {

namespace utils {

// ---- Cipher ----

// Byte substitution of the cipher and its inverse: crx_table_inverse[crx_table_codage[b]] == b.
extern const unsigned char crx_table_codage[256];
extern const unsigned char crx_table_inverse[256];

// In place; nothing happens for a null buffer or key or a length of 0. Byte j is combined with
// key[j & (keylen - 1)], so with a key length that is not a power of two some key bytes are unused.
void cypher_buffer_xor_rot(unsigned char* buf, unsigned int len, unsigned char* key, unsigned int keylen);
void decypher_buffer_xor_rot(unsigned char* buf, unsigned int len, unsigned char* key, unsigned int keylen);
// Whole file into another file. A null key means the default file key; a key with keylen 0 copies
// the bytes unchanged. False for a null path, an unreadable or empty source, or a failed write.
bool cipher_file(const char* src_path, const char* dst_path, unsigned char* key, unsigned int keylen,
                 bool encipher);
// The default file key used by cipher_file; a null key or length 0 restores the built-in one.
void cipher_file_set_default_key(const unsigned char* key, unsigned int len);
// Copies up to out_size bytes of the default file key into `out` (when given); returns its length.
unsigned int cipher_file_get_default_key(unsigned char* out, unsigned int out_size);

// ---- Zip extraction: buffers are released with zip_free; they hold `size` bytes and a 0 after ----

// Key applied (deciphering) to every extracted entry while set; a null key or length 0 clears it.
void zip_set_decypher_key(unsigned char* key, unsigned int len);
// The named entry (exact name first, then ignoring case). Null, with `size` untouched, when the
// archive or entry cannot be read, the entry fails its checks, or it is larger than 1 GiB.
unsigned char* zip_extract_file(const char* zip_path, const char* entry, unsigned int* size);
// Whether the file is a regular file that opens as a zip archive.
bool zip_file_opens(const char* zip_path);
// The same from an archive held in memory; the archive bytes are not changed.
unsigned char* zip_extract_file_from_memory(unsigned char* data, unsigned int data_size, const char* entry,
                                            unsigned int* size);
bool zip_free(unsigned char* buf); // false for null
// Whether an archive held in memory lists the entry, named as the extraction finds it: 1 listed,
// 0 not listed, -1 when the bytes are not a zip archive that opens (a cut or damaged one).
int zip_has_entry_from_memory(unsigned char* data, unsigned int data_size, const char* entry);

// ---- Memory zips: a process-wide list under a lock ----

struct ksc_memory_zip_t {
    int id;
    unsigned char* data; // the whole archive file plus one 0 byte, not counted in size
    unsigned int size;
    std::string filename;
};

// Loads the whole file, deciphered with (key, keylen) when both are given; 0 for a null path or a file
// that cannot be read or is empty.
int memory_zip_open(const char* path, unsigned char* key, unsigned int keylen);
int memory_zip_get(const char* filename); // first record opened under that name; 0 when none
unsigned char* memory_zip_extract(int id, const char* entry, unsigned int* size);
bool memory_zip_close(int id);
void memory_zip_close_all();
ksc_memory_zip_t* _memory_zip_get(int id);
bool _memory_zip_remove(int id); // takes the record out of the list without releasing it

} // namespace utils

unsigned char* ZipExtractFile(const char* zip_path, const char* entry, unsigned int* size);
bool ZipFree(unsigned char* buf);

} // namespace ksc
