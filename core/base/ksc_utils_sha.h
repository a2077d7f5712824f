// SHA-1, SHA-256 and SHA-512 digests in their calling forms: streaming contexts and one-call forms.
// Every form of one algorithm gives the same digest. Raw digests are 20, 32 and 64 bytes; the text
// forms are lower-case hexadecimal with a NUL (41, 65 and 129 bytes). No function checks its data
// pointer; the text writers write nothing when either pointer is null.
#pragma once

#include <cstdint>

namespace sha1 {

// A negative length hashes nothing.
void calc(const void* data, int length, unsigned char* digest);
void toHexString(const unsigned char* digest, char* text);

} // namespace sha1

namespace sha1_v2 {

struct SHA1_CTX {
    std::uint32_t state[5];
    std::uint32_t count[2]; // message bits, low word first
    unsigned char buffer[64];
};

void SHA1Init(SHA1_CTX* context);
void SHA1Update(SHA1_CTX* context, const unsigned char* data, unsigned int length);
// Writes the digest, then clears the whole context.
void SHA1Final(unsigned char digest[20], SHA1_CTX* context);
void SHA1Transform(std::uint32_t state[5], const unsigned char buffer[64]);
// One call: writes the 20 raw bytes. A negative length hashes nothing.
void SHA1(char* digest, const char* data, int length);
void toHexString(const unsigned char* digest, char* text);

} // namespace sha1_v2

namespace sha256 {

struct SHA256_CTX {
    unsigned char data[64];
    std::uint32_t datalen;   // bytes pending in data
    std::uint32_t bitlen[2]; // bits of the blocks already compressed, low word first
    std::uint32_t state[8];
};

void init(SHA256_CTX* ctx);
void update(SHA256_CTX* ctx, const unsigned char* data, unsigned int length);
void final(SHA256_CTX* ctx, unsigned char* digest);
void transform(SHA256_CTX* ctx, const unsigned char* block);
void tohexastr(const unsigned char* digest, char* text);

} // namespace sha256

namespace sha256_v2 {

struct sha256_ctx {
    std::uint64_t tot_len; // bytes of the whole blocks already compressed
    std::uint32_t len;     // bytes pending in block
    unsigned char block[128];
    std::uint32_t h[8];
};

extern const std::uint32_t sha256_h0[8];
extern const std::uint32_t sha256_k[64];

void process(const unsigned char* data, unsigned int length, unsigned char* digest);
void _init(sha256_ctx* ctx);
void _update(sha256_ctx* ctx, const unsigned char* data, unsigned int length);
void _final(sha256_ctx* ctx, unsigned char* digest);
void sha256_transf(sha256_ctx* ctx, const unsigned char* blocks, unsigned int block_count);

} // namespace sha256_v2

namespace sha256_v3 {

void process(const unsigned char* data, unsigned int length, unsigned char* digest);
// Compresses the length / 64 whole blocks of the data into the state.
void sha256_process(std::uint32_t state[8], const unsigned char* data, unsigned int length);
// The byte shifted left as a 32-bit word; 0 for shifts of 32 or more.
std::uint32_t B2U32(unsigned char byte, unsigned char shift);

} // namespace sha256_v3

namespace sha512_v3 {

void process(const unsigned char* data, unsigned int length, unsigned char* digest);
// Compresses the length / 128 whole blocks of the data into the state.
void sha512_process(std::uint64_t state[8], const unsigned char* data, std::uint64_t length);
// The byte shifted left as a 64-bit word; 0 for shifts of 64 or more.
std::uint64_t B2U64(unsigned char byte, unsigned char shift);
void tohexastr(const unsigned char* digest, char* text);

} // namespace sha512_v3
