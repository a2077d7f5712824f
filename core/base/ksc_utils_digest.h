// CRC-32 (the zip/PNG checksum) and MD5 digests over memory, strings and whole files.
// Text outputs are lower-case hexadecimal: 9 bytes for a CRC-32, 33 for an MD5 digest.
#pragma once

#include <cstdint>

namespace ksc {

// Byte-wise lookup table of the reflected CRC-32, polynomial 0x04C11DB7.
extern std::uint32_t crc32_table[256];
// 0 until crc32_table has been built, then 1.
extern std::uint32_t g_init_CRC32_Table;

// The low `bits` bits of `value` in reverse order; higher bits are dropped.
unsigned int reflection(unsigned int value, char bits);
// Builds crc32_table once; later and concurrent calls wait for the first one and return.
void init_CRC32_Table();
// Runs the table over the bytes from register value `start`; returns the complemented register.
// The CRC of a message in chunks: pass ~(previous result) as the next start.
unsigned int get_CRC32(unsigned char* data, int length, unsigned int start);
// get_CRC32 with the table built first; writes 8 digits and a NUL to `hex` when given.
unsigned int calc_crc32_from_buffer(unsigned char* data, unsigned int length, unsigned int start, char* hex);
// Over the text without its NUL, start 0xFFFFFFFF. A null text is the empty message.
unsigned int calc_crc32_from_str(const char* text, char* hex);
// Whole file, start 0xFFFFFFFF; 0 and no text when it cannot be read or is empty.
unsigned int calc_crc32_from_file(char* path, char* hex);

} // namespace ksc

namespace md5 {

struct md5_state_s {
    std::uint32_t count[2]; // message bits so far, low word first
    std::uint32_t abcd[4];  // chaining words A, B, C, D
    std::uint8_t buf[64];   // bytes of the incomplete block
};

void init(md5_state_s* state);
// A length of 0 or less adds nothing.
void append(md5_state_s* state, const unsigned char* data, int length);
void finish(md5_state_s* state, unsigned char digest[16]);
// Compresses one 64-byte block; the block may sit at any address.
void md5_process(md5_state_s* state, const unsigned char* block);
// Digest of the bytes into `digest` (16 bytes) and `hex` (33 bytes), each when not null.
void get_from_memory(unsigned char* data, unsigned int length, unsigned char* digest, char* hex);
// Whole file through get_from_memory; writes nothing when the file cannot be read or is empty.
void get_from_file(char* path, unsigned char* digest, char* hex);

} // namespace md5
